// Argument reduction of the sine and cosine: x = k pi/64 + r with k an integer and |r| <= pi/128, so that
// sin(x) and cos(x) follow from a table of sin(j pi/64) and short polynomials in r.
#ifndef GNSENSORS_PORTABLE_MATH_TRIG_REDUCTION_H
#define GNSENSORS_PORTABLE_MATH_TRIG_REDUCTION_H

#include <cstdint>

#include "portable_math/double_double.h"

namespace gnsensors::portable_math {

// k mod 128 (the multiple of pi/64 within one turn) and r = x - k pi/64 as r.hi + r.lo, with
// |r.hi| <= pi/128 * (1 + 2^-40) and r within 2^-100 |r| + 2^-123 of the exact remainder.
struct TrigReduced {
    uint32_t n;
    DoubleDouble r;
};

// Below this |x| the reduction is Cody and Waite's, above it Payne and Hanek's.
constexpr double kCodyWaiteLimit = 0x1p9;

// Either reduction as the magnitude of x demands; for finite x with |x| >= 2^-27.
TrigReduced ReduceTrigArgument(double x);

// Subtraction of k times pi/64 held in three parts; for 2^-27 <= |x| < kCodyWaiteLimit.
TrigReduced ReduceCodyWaite(double x);

// Exact multiplication by 2/pi in integer arithmetic; for any finite x with |x| >= 2^-27.
TrigReduced ReducePayneHanek(double x);

}  // namespace gnsensors::portable_math

#endif  // GNSENSORS_PORTABLE_MATH_TRIG_REDUCTION_H

// SPDX-License-Identifier: Apache-2.0
// Argument reduction of the sine and cosine: x = k pi/64 + r with k an integer and |r| <= pi/128, so that
// sin(x) and cos(x) follow from a table of sin(j pi/64) and short polynomials in r. Cody and Waite's
// reduction, inline here, serves |x| < 2^9; Payne and Hanek's (trig_reduction.cpp) all larger arguments.
//
// What accuracy the remainder needs: the result is about |r| only where x is near a multiple of pi/2 (k mod 32
// is 0), and no double comes closer to a multiple of pi/2 than about 2^-61 (the closest is near
// 6381956970095103 * 2^797; below 2^24 it is 2^-60.5, at x = 0x1.6c6cbc45dc8dep+5). Elsewhere the result is at
// least sin(pi/128) = 0.0245 in magnitude. An absolute error of 2^-123 in r therefore costs at most 2^-9 ulp.
#ifndef GNSENSORS_PORTABLE_MATH_TRIG_REDUCTION_H
#define GNSENSORS_PORTABLE_MATH_TRIG_REDUCTION_H

#include <cstdint>

#include "portable_math/double_double.h"
#include "portable_math/float_bits.h"

namespace gnsensors::portable_math {

// k mod 128 (the multiple of pi/64 within one turn) and r = x - k pi/64 as r.hi + r.lo, with
// |r.hi| <= pi/128 * (1 + 2^-40), |r.lo| <= 2^-53 |r.hi| + 2^-70 and r within 2^-100 |r| + 2^-123 of the exact
// remainder.
struct TrigReduced {
    uint32_t n;
    DoubleDouble r;
};

// Below this |x| the reduction is Cody and Waite's, above it Payne and Hanek's.
constexpr double kCodyWaiteLimit = 0x1p9;

namespace reduction {

constexpr double kSixtyFourOverPi = 0x1.45f306dc9c883p+4;

// pi/64 = kPiOver64Hi + kPiOver64Mid + kPiOver64Lo + 2^-140 (rounded to nearest in 39, 39 and 53
// bits). For |x| < 2^9, |k| <= 10430 < 2^14, so k times either 39-bit constant is exact.
constexpr double kPiOver64Hi = 0x1.921fb54444p-5;
constexpr double kPiOver64Mid = -0x1.2e7b967674p-45;
constexpr double kPiOver64Lo = 0x1.8a2e03707344ap-86;

// Adding 1.5 * 2^52 rounds a value below 2^51 in magnitude to an integer, held in the low mantissa bits.
constexpr double kRoundingShift = 0x1.8p52;

constexpr uint32_t kTurnMask = 127;  // k mod 128: one turn is 128 steps of pi/64

}  // namespace reduction

// Subtraction of k times pi/64 held in three parts; for 2^-27 <= |x| < kCodyWaiteLimit.
__attribute__((always_inline)) inline TrigReduced ReduceCodyWaite(double x)
{
    using namespace reduction;
    // k = x * 64/pi rounded to an integer. Rounding the product first can move k by one near a half-integer,
    // which only lets |r| exceed pi/128 by 2^-40 of it.
    const double shifted = x * kSixtyFourOverPi + kRoundingShift;
    const double k = shifted - kRoundingShift;
    // The low mantissa bits of the shifted sum are 2^51 + k, so its low 7 bits are k mod 128.
    const uint32_t n = static_cast<uint32_t>(BitsOf(shifted)) & kTurnMask;
    // x - k * hi is exact: both are multiples of ulp(x), and the difference (at most about pi/128 when k is
    // not 0, when |x| >= pi/128 too) is below 2^53 ulp(x). k * mid is exact and so is its subtraction as a
    // double-double; k * lo (below 2^-71) is rounded by 2^-125 and the three miss pi/64 by 2^-140,
    // together below 2^-123 in r.
    // The remainder is left as the unevaluated sum of middle.hi and the small rest, not renormalised: the
    // evaluation takes r.hi for the polynomials and its products and r.lo only in small terms, so the final
    // FastTwoSum would only lengthen the chain of dependent operations.
    const double head = x - k * kPiOver64Hi;
    const DoubleDouble middle = TwoSum(head, -(k * kPiOver64Mid));
    return {n, {middle.hi, middle.lo - k * kPiOver64Lo}};
}

// Exact multiplication by 2/pi in integer arithmetic; for any finite x with |x| >= 2^-27.
TrigReduced ReducePayneHanek(double x);

// Either reduction as the magnitude of x demands; for finite x with |x| >= 2^-27.
inline TrigReduced ReduceTrigArgument(double x)
{
    if (AbsBitsOf(x) < BitsOf(kCodyWaiteLimit)) {
        return ReduceCodyWaite(x);
    }
    return ReducePayneHanek(x);
}

}  // namespace gnsensors::portable_math

#endif  // GNSENSORS_PORTABLE_MATH_TRIG_REDUCTION_H

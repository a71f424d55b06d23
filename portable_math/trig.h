// SPDX-License-Identifier: Apache-2.0
// The one choice of sine, cosine and arctangents for the numeric families: the C library's by default; with
// the build option GNSENSORS_PORTABLE_MATH (a compile definition of the family that includes this header)
// the library's own of this folder, whose results are the same bits with every C library and on every
// architecture. Header-only, so a family built either way includes it; the portable functions' objects are
// always part of the library.
#ifndef GNSENSORS_PORTABLE_MATH_TRIG_H
#define GNSENSORS_PORTABLE_MATH_TRIG_H

#if defined(GNSENSORS_PORTABLE_MATH) && GNSENSORS_PORTABLE_MATH
#include "portable_math/portable_math.h"
#include "portable_math/sin_cos.h"
#else
#include <cmath>
#endif

namespace gnsensors::trig {

#if defined(GNSENSORS_PORTABLE_MATH) && GNSENSORS_PORTABLE_MATH
// Callers take the sine and the cosine of most angles they use: inline, the two share one reduction and one
// evaluation, as the compiler makes one sincos call of the C library's sin and cos.
__attribute__((always_inline)) inline double Sin(double x) { return portable_math::InlineSin(x); }
__attribute__((always_inline)) inline double Cos(double x) { return portable_math::InlineCos(x); }
inline double Atan(double x) { return portable_math::Atan(x); }
inline double Atan2(double y, double x) { return portable_math::Atan2(y, x); }
#else
inline double Sin(double x) { return std::sin(x); }
inline double Cos(double x) { return std::cos(x); }
inline double Atan(double x) { return std::atan(x); }
inline double Atan2(double y, double x) { return std::atan2(y, x); }
#endif

}  // namespace gnsensors::trig

#endif  // GNSENSORS_PORTABLE_MATH_TRIG_H

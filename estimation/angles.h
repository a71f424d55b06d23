// SPDX-License-Identifier: Apache-2.0
// The sine and cosine of the dilutions from azimuth and elevation: the C library's by default; with the build
// option GNSENSORS_PORTABLE_MATH the library's own (portable_math/), the same bits on every C library.
#ifndef GNSENSORS_ESTIMATION_ANGLES_H
#define GNSENSORS_ESTIMATION_ANGLES_H

#if defined(GNSENSORS_PORTABLE_MATH) && GNSENSORS_PORTABLE_MATH
#include "portable_math/portable_math.h"
#include "portable_math/sin_cos.h"
#else
#include <cmath>
#endif

namespace gnsensors::estimation {

#if defined(GNSENSORS_PORTABLE_MATH) && GNSENSORS_PORTABLE_MATH
__attribute__((always_inline)) inline double Sin(double x) { return portable_math::InlineSin(x); }
__attribute__((always_inline)) inline double Cos(double x) { return portable_math::InlineCos(x); }
#else
inline double Sin(double x) { return std::sin(x); }
inline double Cos(double x) { return std::cos(x); }
#endif

}  // namespace gnsensors::estimation

#endif  // GNSENSORS_ESTIMATION_ANGLES_H

// The sine, cosine and arctangents of the coordinate conversions: the C library's by default; with the build
// option GNSENSORS_PORTABLE_MATH the library's own (portable_math/), whose results are the same bits with
// every C library and on every architecture.
#ifndef GNSENSORS_GEODESY_TRIG_H
#define GNSENSORS_GEODESY_TRIG_H

#if defined(GNSENSORS_PORTABLE_MATH) && GNSENSORS_PORTABLE_MATH
#include "portable_math/portable_math.h"
#else
#include <cmath>
#endif

namespace gnsensors::geodesy {

#if defined(GNSENSORS_PORTABLE_MATH) && GNSENSORS_PORTABLE_MATH
inline double Sin(double x) { return portable_math::Sin(x); }
inline double Cos(double x) { return portable_math::Cos(x); }
inline double Atan(double x) { return portable_math::Atan(x); }
inline double Atan2(double y, double x) { return portable_math::Atan2(y, x); }
#else
inline double Sin(double x) { return std::sin(x); }
inline double Cos(double x) { return std::cos(x); }
inline double Atan(double x) { return std::atan(x); }
inline double Atan2(double y, double x) { return std::atan2(y, x); }
#endif

}  // namespace gnsensors::geodesy

#endif  // GNSENSORS_GEODESY_TRIG_H

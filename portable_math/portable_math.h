// SPDX-License-Identifier: Apache-2.0
// The library's own sine, cosine and arctangents, built from +, -, *, / and exact bit operations alone, in a
// fixed order of operations: each result is a function of the argument's bits only, the same on x86-64 and
// arm64, at every optimisation level and with any C library (the build keeps -ffp-contract=off, which this
// code needs). They do not replace the C library's functions: the names are in this namespace and hidden.
//
// Accuracy, as error against the exact value in units in the last place of the result (ulp):
//  - Sin, Cos, SinCos: below 0.51 ulp for every finite argument. The argument reduction is exact for all of
//    them (Cody and Waite's below 2^9, Payne and Hanek's with 1184 bits of 2/pi above), so the bound does not
//    weaken for large arguments. Measured against MPFR over [-pi, pi], pi < |x| < 2^9, 2^9 <= |x| < 2^1024 and
//    the doubles nearest to multiples of pi/2 that are hardest to reduce (tests/portable_math/).
//  - Atan: below 0.51 ulp for every double. Atan2: below 0.51 ulp for all arguments; measured on
//    ECEF-sized arguments (|x| and |y| in 2^-10 .. 2^27, about 1e-3 .. 1.3e8, any signs), on y and x in
//    [-1, 1], on one ECEF-sized argument with the other any finite double, on two arbitrary finite doubles,
//    and on the ratios at the table's breakpoints and thresholds at scales from 2^-1060 to 2^1000, in all
//    four quadrants.
// The bound follows from the error analysis in sin_cos.h and atan.cpp (every step but the last rounding is
// carried to 2^-60 or better); the tests measure it with millions of arguments and fail above it. Measured
// with 50 million arguments per function: at most 0.5013 ulp for Sin and Cos, 0.5001 ulp for Atan and Atan2,
// and 99.98% or more of all results correctly rounded.
//
// Special values, as C99 Annex F defines them for the C library's functions:
//  - sin(+-0) = +-0, cos(+-0) = 1; sin, cos of +-inf or NaN is NaN;
//  - atan(+-0) = +-0, atan(+-inf) = +-pi/2 (rounded), atan(NaN) = NaN;
//  - atan2: NaN if either argument is NaN; atan2(+-0, +0) = +-0, atan2(+-0, -0) = +-pi, atan2(+-0, x < 0) = +-pi,
//    atan2(+-0, x > 0) = +-0, atan2(y, +-0) = +-pi/2 for y != 0, atan2(+-y, +inf) = +-0 and atan2(+-y, -inf) = +-pi
//    for finite y > 0, atan2(+-inf, x) = +-pi/2 for finite x, atan2(+-inf, +inf) = +-pi/4,
//    atan2(+-inf, -inf) = +-3pi/4.
// NaN results are quiet; their sign and payload follow the processor's arithmetic (as for any NaN the
// library computes).
#ifndef GNSENSORS_PORTABLE_MATH_PORTABLE_MATH_H
#define GNSENSORS_PORTABLE_MATH_PORTABLE_MATH_H

namespace gnsensors::portable_math {

// Declared const (the result depends on the argument alone; nothing else is read or written), so that the
// compiler may merge calls with equal arguments as it does for the C library's functions.
__attribute__((const)) double Sin(double x);
__attribute__((const)) double Cos(double x);
__attribute__((const)) double Atan(double x);
// The angle of the point (x, y) from the positive x axis, in [-pi, pi].
__attribute__((const)) double Atan2(double y, double x);
// Sin(x) and Cos(x), bit for bit, from one argument reduction. (A caller that takes both as Sin and Cos can
// have them merged the same way with InlineSin and InlineCos of portable_math/sin_cos.h.)
void SinCos(double x, double *s, double *c);

}  // namespace gnsensors::portable_math

#endif  // GNSENSORS_PORTABLE_MATH_PORTABLE_MATH_H

// SPDX-License-Identifier: Apache-2.0
// Sine and cosine, inline. After the reduction x = k pi/64 + r, |r| <= pi/128, with a = j pi/64 for
// j = k mod 32 and the quadrant q = k / 32 mod 4, sin(x) is +-sin(a + r) or +-cos(a + r), both from a table of
// sin(j pi/64) (cos(j pi/64) is entry 32 - j) and two polynomials:
//   sin(a + r) = sin(a) cos(r) + cos(a) sin(r),   cos(a + r) = cos(a) cos(r) - sin(a) sin(r).
//
// Polynomials, minimax fits of the error weighted as it enters the result (Remez's algorithm, coefficients
// rounded to double: portable_math/tools/fit_polynomials.py), on |r| <= pi/128:
//   sin(r) = r + r^3 (S1 + S2 r^2 + S3 r^4)  relative error below 2^-66.7,
//   cos(r) = 1 + r^2 (C1 + C2 r^2 + C3 r^4)  absolute error below 2^-64.7.
// The leading product cos(j pi/64) * r and its sum with sin(j pi/64) are carried exactly, so the only large
// error is the final rounding: with the table's 2^-106 and the small terms' own roundings (each below 2^-62 of
// the result) the error stays below 0.51 ulp.
//
// InlineSin and InlineCos are for callers that take the sine and the cosine of one angle: every step up to
// the table lookup is computed before the one test of the argument's range, so the compiler merges the two
// copies into one reduction and one evaluation of the polynomials. Arguments outside Cody and Waite's range
// (and tiny, infinite or NaN ones) leave through that test to the out-of-line Sin and Cos; the results are
// the same bits either way.
#ifndef GNSENSORS_PORTABLE_MATH_SIN_COS_H
#define GNSENSORS_PORTABLE_MATH_SIN_COS_H

#include <cstdint>

#include "portable_math/double_double.h"
#include "portable_math/float_bits.h"
#include "portable_math/portable_math.h"
#include "portable_math/tables.h"
#include "portable_math/trig_reduction.h"

namespace gnsensors::portable_math {

namespace sin_cos {

constexpr double kS1 = -0x1.5555555555551p-3;
constexpr double kS2 = 0x1.11111110745cap-7;
constexpr double kS3 = -0x1.a0184b606806p-13;
constexpr double kC1 = -0x1.fffffffffffeep-2;
constexpr double kC2 = 0x1.55555553f4bf9p-5;
constexpr double kC3 = -0x1.6c14d464a59b5p-10;

// Below 2^-27, sin(x) = x and cos(x) = 1 after rounding (x^3/6 and x^2/2 are below a quarter ulp); the
// early return also keeps the sign of a zero.
constexpr uint64_t kTinyBits = static_cast<uint64_t>(kExponentBias - 27) << kMantissaBits;

// The parts of sin(r) and cos(r) shared by every table point: sin(r) = r.hi + sinLow, cos(r) = 1 + cosLow,
// with r.lo to first order. The polynomials are evaluated in r.hi alone (r.lo changes them by less than
// 2^-70 of r) and in Estrin's order, which keeps them off the longest chain of dependent operations.
struct RemainderTerms {
    double rHi;
    double sinLow;
    double cosLow;
};

__attribute__((always_inline)) inline RemainderTerms TermsOf(const DoubleDouble &r)
{
    const double r2 = r.hi * r.hi;
    const double r4 = r2 * r2;
    const double sinPoly = (kS1 + r2 * kS2) + r4 * kS3;
    const double cosPoly = (kC1 + r2 * kC2) + r4 * kC3;
    const double sinLow = r.lo + (r.hi * r2) * sinPoly;
    const double cosLow = r2 * cosPoly - r.hi * r.lo;
    return {r.hi, sinLow, cosLow};
}

// a cos(r) + b sin(r) for table points a and b (each times sign +-1) and |r| <= pi/128: the leading
// a.hi + b.head * rHi is exact (b.head times either half of rHi is exact, and FastTwoSum holds since
// |b.head * rHi| <= pi/128 < sin(pi/64) <= |a.hi| unless a.hi = 0); every other term is below 0.02 of the
// result and is rounded by at most 2^-53 of itself. a.lo * cosLow and the error of b.hi for b in b * sinLow
// (below 2^-64 of the result) are left out.
__attribute__((always_inline)) inline double Combine(const SinTablePoint &a, double aSign, const SinTablePoint &b,
                                                     double bSign, const RemainderTerms &t)
{
    const double aHi = aSign * a.hi;
    const double bHead = bSign * b.head;
    const DoubleDouble r = Split(t.rHi);
    const DoubleDouble lead = FastTwoSum(aHi, bHead * r.hi);
    const double rest = ((aSign * a.lo + (bSign * b.tail) * t.rHi) + (bHead * r.lo + lead.lo)) +
                        ((bSign * b.hi) * t.sinLow + aHi * t.cosLow);
    return lead.hi + rest;
}

constexpr double kSigns[2] = {1.0, -1.0};

// sin(n pi/64 + r) with the quadrant q = n / 32 mod 4 and the table point j = n mod 32: sin(q pi/2 + a + r)
// is sin(a + r), cos(a + r), -sin(a + r), -cos(a + r) for q = 0, 1, 2, 3. The table points and signs are
// chosen without branches, which random quadrants would mispredict.
__attribute__((always_inline)) inline double SinOfReduced(uint32_t n, const RemainderTerms &t)
{
    const uint32_t j = n & 31;
    const uint32_t odd = (n >> 5) & 1;
    const uint32_t q = (n >> 5) & 3;
    const uint32_t point = j ^ ((j ^ (32 - j)) & (0u - odd));
    return Combine(kSinOfPiOver64[point], kSigns[q >> 1], kSinOfPiOver64[32 - point], kSigns[(q ^ (q >> 1)) & 1], t);
}

// Whether Cody and Waite's reduction and the evaluation above serve x: 2^-27 <= |x| < 2^9 (one unsigned
// comparison of the encoding, false for infinities and NaN).
inline bool InFastRange(double x)
{
    return AbsBitsOf(x) - kTinyBits < BitsOf(kCodyWaiteLimit) - kTinyBits;
}

}  // namespace sin_cos

__attribute__((always_inline)) inline double InlineSin(double x)
{
    const TrigReduced reduced = ReduceCodyWaite(x);
    const double s = sin_cos::SinOfReduced(reduced.n, sin_cos::TermsOf(reduced.r));
    return sin_cos::InFastRange(x) ? s : Sin(x);
}

__attribute__((always_inline)) inline double InlineCos(double x)
{
    // cos(x) = sin(x + pi/2): a quarter turn is 32 steps of pi/64.
    const TrigReduced reduced = ReduceCodyWaite(x);
    const double c = sin_cos::SinOfReduced(reduced.n + 32, sin_cos::TermsOf(reduced.r));
    return sin_cos::InFastRange(x) ? c : Cos(x);
}

}  // namespace gnsensors::portable_math

#endif  // GNSENSORS_PORTABLE_MATH_SIN_COS_H

// Sine and cosine. After the reduction x = k pi/64 + r, |r| <= pi/128, the angle j pi/64 + r with j = k mod 32
// is taken from a table and two polynomials:
//   sin(j pi/64 + r) = sin(j pi/64) cos(r) + cos(j pi/64) sin(r),
// and the quadrant k / 32 mod 4 maps it to sin or cos of x (cos(j pi/64 + r) = sin((32 - j) pi/64 - r)).
//
// Polynomials, minimax fits of the error weighted as it enters the result (Remez in MPFR, coefficients
// rounded to double), on |r| <= pi/128:
//   sin(r) = r + r^3 (S1 + S2 r^2 + S3 r^4)  relative error below 2^-66.7,
//   cos(r) = 1 + r^2 (C1 + C2 r^2 + C3 r^4)  absolute error below 2^-64.7.
// The leading product cos(j pi/64) * r.hi and its sum with sin(j pi/64) are carried exactly (TwoProduct and
// FastTwoSum), so the only large error is the final rounding: with the table's 2^-106 and the small terms' own
// roundings (each below 2^-62 of the result) the error stays below 0.51 ulp.
#include <cstdint>

#include "portable_math/double_double.h"
#include "portable_math/float_bits.h"
#include "portable_math/portable_math.h"
#include "portable_math/tables.h"
#include "portable_math/trig_reduction.h"

namespace gnsensors::portable_math {

namespace {

constexpr double kS1 = -0x1.5555555555551p-3;
constexpr double kS2 = 0x1.11111110745cap-7;
constexpr double kS3 = -0x1.a0184b606806p-13;
constexpr double kC1 = -0x1.fffffffffffeep-2;
constexpr double kC2 = 0x1.55555553f4bf9p-5;
constexpr double kC3 = -0x1.6c14d464a59b5p-10;

// Below 2^-27, sin(x) = x and cos(x) = 1 after rounding (x^3/6 and x^2/2 are below a quarter ulp); the
// early return also keeps the sign of a zero.
constexpr uint64_t kTinyBits = static_cast<uint64_t>(kExponentBias - 27) << kMantissaBits;

// sin(j pi/64 + r) for 0 <= j <= 32 and |r| <= pi/128, r = rHi + rLo.
double SinOfSum(uint32_t j, double rHi, double rLo)
{
    const DoubleDouble sinA = kSinOfPiOver64[j];
    const DoubleDouble cosA = kSinOfPiOver64[32 - j];
    const double r2 = rHi * rHi;
    // sin(r) = rHi + sinLow and cos(r) = 1 + cosLow; rLo enters to first order.
    const double sinLow = rLo + rHi * (r2 * (kS1 + r2 * (kS2 + r2 * kS3)));
    const double cosLow = r2 * (kC1 + r2 * (kC2 + r2 * kC3)) - rHi * rLo;
    // sinA.hi + cosA.hi * rHi exactly; FastTwoSum holds since |cosA.hi * rHi| <= pi/128 < sin(pi/64) when j > 0,
    // and sinA.hi = 0 when j = 0.
    const DoubleDouble product = TwoProduct(cosA.hi, rHi);
    const DoubleDouble lead = FastTwoSum(sinA.hi, product.hi);
    // The rest, each term below 0.02 of the result: sinA.lo * cosLow and cosA.lo * sinLow (below 2^-64 of it)
    // are left out.
    const double rest = (sinA.lo + cosA.lo * rHi) + (cosA.hi * sinLow + sinA.hi * cosLow) + (lead.lo + product.lo);
    return lead.hi + rest;
}

// sin(n pi/64 + r) for any n (taken mod 128).
double SinOfReduced(uint32_t n, const DoubleDouble &r)
{
    const uint32_t quadrant = (n >> 5) & 3;
    const uint32_t j = n & 31;
    // sin(q pi/2 + a) is sin(a), cos(a), -sin(a), -cos(a) for q = 0, 1, 2, 3.
    const double s = (quadrant & 1) != 0 ? SinOfSum(32 - j, -r.hi, -r.lo) : SinOfSum(j, r.hi, r.lo);
    return (quadrant & 2) != 0 ? -s : s;
}

}  // namespace

double Sin(double x)
{
    const uint64_t abs = AbsBitsOf(x);
    if (abs < kTinyBits) {
        return x;
    }
    if (abs >= kInfinityBits) {
        return x - x;  // NaN for an infinity; a NaN stays NaN
    }
    const TrigReduced reduced = ReduceTrigArgument(x);
    return SinOfReduced(reduced.n, reduced.r);
}

double Cos(double x)
{
    const uint64_t abs = AbsBitsOf(x);
    if (abs < kTinyBits) {
        return 1.0;
    }
    if (abs >= kInfinityBits) {
        return x - x;
    }
    // cos(x) = sin(x + pi/2): a quarter turn is 32 steps of pi/64.
    const TrigReduced reduced = ReduceTrigArgument(x);
    return SinOfReduced(reduced.n + 32, reduced.r);
}

void SinCos(double x, double *s, double *c)
{
    const uint64_t abs = AbsBitsOf(x);
    if (abs < kTinyBits) {
        *s = x;
        *c = 1.0;
        return;
    }
    if (abs >= kInfinityBits) {
        *s = x - x;
        *c = x - x;
        return;
    }
    const TrigReduced reduced = ReduceTrigArgument(x);
    *s = SinOfReduced(reduced.n, reduced.r);
    *c = SinOfReduced(reduced.n + 32, reduced.r);
}

}  // namespace gnsensors::portable_math

// Arctangents. Both reduce to atan(n/d) for 0 <= n <= d, added to a multiple of pi/2:
//   atan(x) = atan(|x|/1) for |x| <= 1, pi/2 - atan(1/|x|) above, with the sign of x;
//   atan2(y, x) from n/d = min(|x|, |y|) / max(|x|, |y|): atan(n/d), pi/2 -+ atan(n/d) or pi - atan(n/d)
//   by octant, with the sign of y.
// Then, with c = i/64 the table point nearest n/d and u = (n - c d) / (d + c n) = tan(atan(n/d) - atan(c)),
//   atan(n/d) = atan(c) + atan(u),  |u| <= 1/128,
//   atan(u) = u + u^3 (A1 + A2 u^2 + A3 u^4)  relative error below 2^-65.8 (minimax fit of the relative
//   error in MPFR by Remez, coefficients rounded to double).
// u is formed from n and d themselves (not from the rounded ratio) as a double-double to about 2^-100, and
// the table value, the offset and u.hi are added exactly, so the only large error is the final rounding:
// below 0.51 ulp.
#include <cmath>
#include <cstdint>

#include "portable_math/double_double.h"
#include "portable_math/portable_math.h"
#include "portable_math/tables.h"

namespace gnsensors::portable_math {

namespace {

constexpr double kA1 = -0x1.5555555555502p-2;
constexpr double kA2 = 0x1.99999989c3f1bp-3;
constexpr double kA3 = -0x1.248b74d93e3e2p-3;

constexpr DoubleDouble kZero = {0.0, 0.0};
constexpr DoubleDouble kHalfPi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr DoubleDouble kPi = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};

// Below this ratio atan(t) = t - t^3/3 differs from t by less than 2^-80 t: the result is offset +- t, and
// the ratio's rounding and anything left out stay far below an ulp. It also keeps every product below out
// of the subnormal range.
constexpr double kTinyRatio = 0x1p-40;

// offset + sign * atan(n / d), for 0 <= n <= d, given t = fl(n / d) (0 when n = d = 0). offset is 0, pi/2 or
// pi and sign +-1, with sign = +1 when the offset is 0. Unless t < kTinyRatio, n and d must lie within
// 2^-700 .. 2^700 (Atan2 scales them).
double OffsetAtan(double n, double d, double t, const DoubleDouble &offset, double sign)
{
    if (t < kTinyRatio) {
        return offset.hi + (offset.lo + sign * t);
    }
    // i = 64 t rounded half up, exactly: t * 64 and its fraction are exact, where t * 64 + 0.5 could round up
    // to the next integer. t <= 1, so i <= 64, and |t - c| <= 1/128.
    const double scaled = t * 64.0;
    const int whole = static_cast<int>(scaled);
    const int i = whole + (scaled - whole >= 0.5 ? 1 : 0);
    const double c = static_cast<double>(i) * 0x1p-6;
    // Numerator n - c d with c d = cd.hi + cd.lo exactly. n - cd.hi is exact (Sterbenz): for i >= 2, n/d is
    // within a factor 3/4 .. 3/2 of c; for i = 1, c d = d/64 is exact and n >= d/128 because t rounded up to
    // at least 1/128; for i = 0, cd.hi = 0.
    const DoubleDouble cd = TwoProduct(c, d);
    const double num = n - cd.hi;
    // Denominator d + c n >= d, as den.hi + denLo.
    const DoubleDouble cn = TwoProduct(c, n);
    const DoubleDouble den = FastTwoSum(d, cn.hi);
    const double denLo = den.lo + cn.lo;
    // u = (num - cd.lo) / (den.hi + denLo): a first quotient uHi through the reciprocal (within 2 ulp), then
    // the exact residual num - uHi * den.hi (Sterbenz again) corrects it.
    const double recip = 1.0 / den.hi;
    const double uHi = num * recip;
    const DoubleDouble back = TwoProduct(uHi, den.hi);
    const double uLo = ((((num - back.hi) - back.lo) - cd.lo) - uHi * denLo) * recip;
    // atan(u) = uHi + atanLow; uLo enters to first order (its u^2 term is below 2^-66 of u).
    const double v = uHi * uHi;
    const double atanLow = uLo + uHi * (v * (kA1 + v * (kA2 + v * kA3)));
    // offset + sign * (atan(c) + atan(u)). The leading sums are exact: FastTwoSum holds since the offset, when
    // not 0, exceeds atan(c) <= pi/4, and base.hi, when not 0, is at least atan(1/64) > 1/128 >= |uHi|.
    const DoubleDouble a = kAtanOfSixtyFourths[i];
    const DoubleDouble base = FastTwoSum(offset.hi, sign * a.hi);
    const DoubleDouble lead = FastTwoSum(base.hi, sign * uHi);
    return lead.hi + ((lead.lo + (base.lo + (offset.lo + sign * a.lo))) + sign * atanLow);
}

}  // namespace

double Atan(double x)
{
    if (std::isnan(x)) {
        return x + x;
    }
    const double ax = std::fabs(x);
    double result;
    if (ax <= 1.0) {
        result = OffsetAtan(ax, 1.0, ax, kZero, 1.0);
    } else {
        // Also for the infinities: 1/inf = 0 gives pi/2.
        result = OffsetAtan(1.0, ax, 1.0 / ax, kHalfPi, -1.0);
    }
    return std::copysign(result, x);
}

double Atan2(double y, double x)
{
    if (std::isnan(x) || std::isnan(y)) {
        return x + y;
    }
    double ax = std::fabs(x);
    double ay = std::fabs(y);
    if (std::isinf(ax) && std::isinf(ay)) {
        // The diagonals: pi/4 or 3pi/4, as for |x| = |y| = 1.
        ax = 1.0;
        ay = 1.0;
    }
    // West of the y axis (x < 0 or x = -0) the angle is measured from pi.
    const bool west = std::signbit(x);
    double n;
    double d;
    DoubleDouble offset;
    double sign;
    if (ay <= ax) {
        n = ay;
        d = ax;
        offset = west ? kPi : kZero;
        sign = west ? -1.0 : 1.0;
    } else {
        n = ax;
        d = ay;
        offset = kHalfPi;
        sign = west ? 1.0 : -1.0;
    }
    // d = 0 only when both are zero: atan2(+-0, +0) = +-0 and atan2(+-0, -0) = +-pi through t = 0. An
    // infinite d gives t = 0 too: +-0, +-pi or +-pi/2.
    const double t = (d == 0.0) ? 0.0 : n / d;
    if (t >= kTinyRatio) {
        // Bring d within 2^-600 .. 2^600 by an exact power of two; n >= 2^-40 d follows it without underflow.
        if (d > 0x1p600) {
            n *= 0x1p-700;
            d *= 0x1p-700;
        } else if (d < 0x1p-600) {
            n *= 0x1p700;
            d *= 0x1p700;
        }
    }
    return std::copysign(OffsetAtan(n, d, t, offset, sign), y);
}

}  // namespace gnsensors::portable_math

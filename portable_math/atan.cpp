// SPDX-License-Identifier: Apache-2.0
// Arctangents. Both reduce to atan(n/d) for 0 <= n <= d, added to a multiple of pi/2:
//   atan(x) = atan(|x|/1) for |x| <= 1, pi/2 - atan(1/|x|) above, with the sign of x;
//   atan2(y, x) from n/d = min(|x|, |y|) / max(|x|, |y|): atan(n/d), pi/2 -+ atan(n/d) or pi - atan(n/d)
//   by octant, with the sign of y.
// Then, with c = i/64 the table point nearest n/d and u = (n - c d) / (d + c n) = tan(atan(n/d) - atan(c)),
//   atan(n/d) = atan(c) + atan(u),  |u| <= 1/128,
//   atan(u) = u + u^3 (A1 + A2 u^2 + A3 u^4)  relative error below 2^-65.8 (minimax fit of the error as it
//   enters the result by Remez's algorithm, coefficients rounded to double: portable_math/tools/).
// u is formed from n and d themselves (not from the rounded ratio) as a double-double to about 2^-100, and
// the table value, the offset and u.hi are added exactly, so the only large error is the final rounding:
// below 0.51 ulp.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "portable_math/double_double.h"
#include "portable_math/float_bits.h"
#include "portable_math/portable_math.h"
#include "portable_math/tables.h"

namespace gnsensors::portable_math {

namespace {

constexpr double kA1 = -0x1.5555555555502p-2;
constexpr double kA2 = 0x1.99999989c3f1bp-3;
constexpr double kA3 = -0x1.248b74d93e3e2p-3;

// The offsets 0, pi/2 and pi, to 107 bits.
constexpr DoubleDouble kOffsets[3] = {
    {0.0, 0.0},
    {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54},
    {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53},
};
// The sign atan(n/d) takes after the offset, chosen by a 0/1 index: + after 0 and above the diagonal west
// of the y axis, - otherwise.
constexpr double kSigns[2] = {1.0, -1.0};

// Below this ratio atan(t) = t - t^3/3 differs from t by less than 2^-80 t: the result is offset +- t, and
// the ratio's rounding and anything left out stay far below an ulp. It also keeps every product below out
// of the subnormal range.
constexpr double kTinyRatio = 0x1p-40;

// Adding 1.5 * 2^52 rounds a value below 2^51 in magnitude to an integer, held in the low mantissa bits.
constexpr double kRoundingShift = 0x1.8p52;

// offset + sign * atan(n / d), for 0 <= n <= d, given t = fl(n / d) (0 when n = d = 0). offset is 0, pi/2 or
// pi and sign +-1, with sign = +1 when the offset is 0. Unless t < kTinyRatio, n and d must lie within
// 2^-700 .. 2^700 (Atan2 scales them).
inline double OffsetAtan(double n, double d, double t, const DoubleDouble &offset, double sign)
{
    if (t < kTinyRatio) {
        return offset.hi + (offset.lo + sign * t);
    }
    // i = 64 t rounded to the nearest integer (ties to even) by the shift, whose low mantissa bits then hold
    // it. t <= 1, so i <= 64, and |t - c| <= 1/128.
    const double shifted = t * 64.0 + kRoundingShift;
    const int i = static_cast<int>(BitsOf(shifted) & 127);
    const double c = (shifted - kRoundingShift) * 0x1p-6;
    // Numerator n - c d with c d = cd.hi + cd.lo exactly (c has at most 7 significant bits). n - cd.hi is
    // exact (Sterbenz): for i >= 2, n/d is within a factor 3/4 .. 3/2 of c; for i = 1, c d = d/64 is exact and
    // n >= d/128 because t > 1/128 (a tie at 1/128 rounds to 0); for i = 0, cd.hi = 0. Both carry the sign,
    // so that u below is sign * u.
    const DoubleDouble cd = TwoProductShort(c, d);
    const double num = sign * (n - cd.hi);
    const double numLo = sign * cd.lo;
    // Denominator d + c n >= d, as den.hi + denLo.
    const DoubleDouble cn = TwoProductShort(c, n);
    const DoubleDouble den = FastTwoSum(d, cn.hi);
    const double denLo = den.lo + cn.lo;
    // u = (num - numLo) / (den.hi + denLo): a first quotient uHi through the reciprocal (within 2 ulp), then
    // the exact residual num - uHi * den.hi (Sterbenz again) corrects it. The residual's small terms are added
    // before back.lo, the last to be ready.
    const double recip = 1.0 / den.hi;
    const double uHi = num * recip;
    const DoubleDouble back = TwoProduct(uHi, den.hi);
    const double uLo = ((((num - back.hi) - numLo) - uHi * denLo) - back.lo) * recip;
    // atan(u) = uHi + uHi^3 P(uHi^2) + uLo (uLo's u^2 term is below 2^-66 of u), P in Estrin's order.
    const double v = uHi * uHi;
    const double cubic = (uHi * v) * ((kA1 + v * kA2) + (v * v) * kA3);
    // offset + sign * (atan(c) + atan(u)), where uHi, uLo and cubic already carry the sign. The leading sums
    // are exact: FastTwoSum holds since the offset, when not 0, exceeds atan(c) <= pi/4, and base.hi, when not
    // 0, is at least atan(1/64) > 1/128 >= |uHi|.
    const DoubleDouble a = kAtanOfSixtyFourths[i];
    const DoubleDouble base = FastTwoSum(offset.hi, sign * a.hi);
    const DoubleDouble lead = FastTwoSum(base.hi, uHi);
    return lead.hi + (((lead.lo + (base.lo + (offset.lo + sign * a.lo))) + cubic) + uLo);
}

}  // namespace

double Atan(double x)
{
    if (std::isnan(x)) {
        return x + x;
    }
    // atan(|x|) up to 1, pi/2 - atan(1/|x|) above (an infinite |x| gives t = 0 and pi/2), chosen without a
    // branch, which arguments on both sides of 1 would mispredict.
    const double ax = std::fabs(x);
    const int inverted = ax > 1.0 ? 1 : 0;
    const double n = std::min(ax, 1.0);
    const double d = std::max(ax, 1.0);
    const double result = OffsetAtan(n, d, n / d, kOffsets[inverted], kSigns[inverted]);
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
    // n/d = min/max of |x| and |y|. Below the diagonal the angle is atan(n/d), or pi - atan(n/d) west of the
    // y axis (x < 0 or x = -0); above it pi/2 -+ atan(n/d). Chosen without branches.
    const int steep = ay > ax ? 1 : 0;
    const int west = std::signbit(x) ? 1 : 0;
    double n = std::min(ax, ay);
    double d = std::max(ax, ay);
    const DoubleDouble &offset = kOffsets[steep + 2 * (west & (1 - steep))];
    const double sign = kSigns[steep ^ west];
    if (d == 0.0) {
        // Both zero: atan2(+-0, +0) = +-0, atan2(+-0, -0) = +-pi.
        return std::copysign(offset.hi, y);
    }
    // An infinite d gives t = 0: +-0, +-pi or +-pi/2.
    const double t = n / d;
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

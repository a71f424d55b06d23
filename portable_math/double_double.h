// SPDX-License-Identifier: Apache-2.0
// Error-free transformations from +, - and * alone: the rounding error of a sum or a product of two doubles is
// itself a double, and these functions return it beside the rounded result. They need round-to-nearest and no
// fused multiply-add (the build keeps -ffp-contract=off); with them a value can be carried as an unevaluated
// sum hi + lo of two doubles, about 106 bits.
#ifndef GNSENSORS_PORTABLE_MATH_DOUBLE_DOUBLE_H
#define GNSENSORS_PORTABLE_MATH_DOUBLE_DOUBLE_H

namespace gnsensors::portable_math {

// The unevaluated sum hi + lo.
struct DoubleDouble {
    double hi;
    double lo;
};

// hi = fl(a + b) and hi + lo = a + b exactly, for any a and b whose sum does not overflow (Knuth).
inline DoubleDouble TwoSum(double a, double b)
{
    const double s = a + b;
    const double bRounded = s - a;
    const double aRounded = s - bRounded;
    return {s, (a - aRounded) + (b - bRounded)};
}

// The same in three operations, valid when a == 0 or |a| >= |b| (Dekker).
inline DoubleDouble FastTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

// a = hi + lo exactly with hi and lo of at most 26 significant bits each, so that products of halves are
// exact (Veltkamp's splitting by 2^27 + 1), for |a| < 2^995.
inline DoubleDouble Split(double a)
{
    constexpr double kSplitter = 0x1p27 + 1.0;
    const double scaled = kSplitter * a;
    const double hi = scaled - (scaled - a);
    return {hi, a - hi};
}

// hi = fl(a * b) and hi + lo = a * b exactly (Dekker's product, no fused multiply-add), for |a|, |b| < 2^995
// while no partial product underflows: about |a * b| >= 2^-960.
inline DoubleDouble TwoProduct(double a, double b)
{
    const DoubleDouble as = Split(a);
    const DoubleDouble bs = Split(b);
    const double p = a * b;
    return {p, ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
}

// The same for a short factor s of at most 27 significant bits: only b is split, and s times either half is
// exact; the error is (s * b.hi - p) + s * b.lo, the first difference exact by Sterbenz's lemma.
inline DoubleDouble TwoProductShort(double s, double b)
{
    const DoubleDouble bs = Split(b);
    const double p = s * b;
    return {p, (s * bs.hi - p) + s * bs.lo};
}

}  // namespace gnsensors::portable_math

#endif  // GNSENSORS_PORTABLE_MATH_DOUBLE_DOUBLE_H

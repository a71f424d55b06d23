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
    const double bPart = s - a;
    const double aPart = s - bPart;
    return {s, (a - aPart) + (b - bPart)};
}

// The same in three operations, valid when a == 0 or |a| >= |b| (Dekker).
inline DoubleDouble FastTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

// hi = fl(a * b) and hi + lo = a * b exactly (Dekker's product with Veltkamp's splitting, no fused
// multiply-add), for |a|, |b| < 2^995 while no partial product underflows: about |a * b| >= 2^-960.
inline DoubleDouble TwoProduct(double a, double b)
{
    // Splitting by 2^27 + 1 leaves halves of at most 26 significant bits, whose products are exact.
    constexpr double kSplitter = 0x1p27 + 1.0;
    const double aScaled = kSplitter * a;
    const double aHi = aScaled - (aScaled - a);
    const double aLo = a - aHi;
    const double bScaled = kSplitter * b;
    const double bHi = bScaled - (bScaled - b);
    const double bLo = b - bHi;
    const double p = a * b;
    return {p, ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo};
}

}  // namespace gnsensors::portable_math

#endif  // GNSENSORS_PORTABLE_MATH_DOUBLE_DOUBLE_H

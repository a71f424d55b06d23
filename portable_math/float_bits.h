// SPDX-License-Identifier: Apache-2.0
// Exact operations on the bits of a double: its encoding as an integer and powers of two.
#ifndef GNSENSORS_PORTABLE_MATH_FLOAT_BITS_H
#define GNSENSORS_PORTABLE_MATH_FLOAT_BITS_H

#include <cstdint>
#include <cstring>

namespace gnsensors::portable_math {

constexpr uint64_t kSignBit = 0x8000000000000000u;
constexpr uint64_t kMantissaMask = 0x000fffffffffffffu;
constexpr uint64_t kImplicitBit = 0x0010000000000000u;
constexpr uint64_t kInfinityBits = 0x7ff0000000000000u;
constexpr int kMantissaBits = 52;
// The biased exponent field, as it stands after a shift right by kMantissaBits.
constexpr uint64_t kExponentField = 0x7ff;
constexpr int kExponentBias = 1023;

inline uint64_t BitsOf(double x)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

inline double FromBits(uint64_t bits)
{
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// The encoding of |x|: compares like |x| for all non-NaN x, and is at least kInfinityBits for infinities and NaN.
inline uint64_t AbsBitsOf(double x)
{
    return BitsOf(x) & ~kSignBit;
}

// 2^e for a normal exponent, -1022 <= e <= 1023.
inline double PowerOfTwo(int e)
{
    return FromBits(static_cast<uint64_t>(e + kExponentBias) << kMantissaBits);
}

}  // namespace gnsensors::portable_math

#endif  // GNSENSORS_PORTABLE_MATH_FLOAT_BITS_H

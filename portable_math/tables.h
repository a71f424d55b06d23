// SPDX-License-Identifier: Apache-2.0
// Constant tables of the portable sine, cosine and arctangents. Each was produced once with MPFR from 1600-bit
// values (mpfr_const_pi, mpfr_sin, mpfr_atan) and is checked against MPFR again by the accuracy test.
#ifndef GNSENSORS_PORTABLE_MATH_TABLES_H
#define GNSENSORS_PORTABLE_MATH_TABLES_H

#include <cstdint>

#include "portable_math/double_double.h"

namespace gnsensors::portable_math {

// The binary digits of 2/pi = 0.101000101111..., 32 to a word, most significant first: word w holds bits
// 32w + 1 to 32w + 32 after the binary point. 1184 bits reach the reduction of the largest double.
constexpr int kTwoOverPiWordCount = 37;
extern const uint32_t kTwoOverPiWords[kTwoOverPiWordCount];

// A value v twice over: v = hi + lo (hi rounded to nearest, lo the remainder rounded to nearest, together
// within 2^-106 |v|) and v = head + tail (head rounded to nearest in 26 significant bits, tail the remainder
// rounded to nearest, within 2^-79 |v|). head times a 26-bit half of a double is exact.
struct SinTablePoint {
    double hi;
    double lo;
    double head;
    double tail;
};

// sin(j pi/64) for j = 0..32; cos(j pi/64) is entry 32 - j.
constexpr int kSinTableSize = 33;
extern const SinTablePoint kSinOfPiOver64[kSinTableSize];

// atan(i/64) for i = 0..64, rounded the same way.
constexpr int kAtanTableSize = 65;
extern const DoubleDouble kAtanOfSixtyFourths[kAtanTableSize];

}  // namespace gnsensors::portable_math

#endif  // GNSENSORS_PORTABLE_MATH_TABLES_H

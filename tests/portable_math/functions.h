// SPDX-License-Identifier: Apache-2.0
// The portable functions under test, by name, and the record of one reference value.
#ifndef GNSENSORS_TESTS_PORTABLE_MATH_FUNCTIONS_H
#define GNSENSORS_TESTS_PORTABLE_MATH_FUNCTIONS_H

#include <cstdint>

#include "portable_math/float_bits.h"
#include "portable_math/portable_math.h"

namespace gnsensors::portable_math::test {

enum class Function { kSin, kCos, kAtan, kAtan2 };

constexpr Function kSin = Function::kSin;
constexpr Function kCos = Function::kCos;
constexpr Function kAtan = Function::kAtan;
constexpr Function kAtan2 = Function::kAtan2;

inline const char *NameOf(Function f)
{
    switch (f) {
        case Function::kSin:
            return "Sin";
        case Function::kCos:
            return "Cos";
        case Function::kAtan:
            return "Atan";
        case Function::kAtan2:
            return "Atan2";
    }
    return "?";
}

// f(a), or Atan2(a, b): a is y and b is x there.
inline double Evaluate(Function f, double a, double b)
{
    switch (f) {
        case Function::kSin:
            return Sin(a);
        case Function::kCos:
            return Cos(a);
        case Function::kAtan:
            return Atan(a);
        case Function::kAtan2:
            return Atan2(a, b);
    }
    return 0.0;
}

// Distance in representable doubles between two non-NaN doubles (+0 and -0 are one double apart).
inline uint64_t DoublesBetween(double p, double q)
{
    // Map the encodings to a monotonic scale: negative doubles below the positive ones.
    const auto ordered = [](double v) {
        const uint64_t bits = BitsOf(v);
        return (bits >> 63) != 0 ? 0x8000000000000000u - (bits & 0x7fffffffffffffffu) - 1 : bits + 0x8000000000000000u;
    };
    const uint64_t a = ordered(p);
    const uint64_t b = ordered(q);
    return a > b ? a - b : b - a;
}

// One reference value: the arguments' bits (b only for Atan2), the correctly rounded result's bits (MPFR)
// and the bits the portable function returned when the table was written.
struct ReferenceValue {
    Function function;
    uint64_t a;
    uint64_t b;
    uint64_t correctlyRounded;
    uint64_t portable;
};

}  // namespace gnsensors::portable_math::test

#endif  // GNSENSORS_TESTS_PORTABLE_MATH_FUNCTIONS_H

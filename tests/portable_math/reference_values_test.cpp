// SPDX-License-Identifier: Apache-2.0
// Covers portable_math/sin_cos.cpp, atan.cpp, trig_reduction.cpp and tables.cpp together.
// The portable functions against a committed table of reference values (reference_values.inc), on every
// build and architecture: they must return exactly the bits recorded when the table was written (their
// results are a function of the argument bits alone), and be within one double of the correctly rounded
// result that MPFR gave. The MPFR test writes the table: portable_math_mpfr_test --write-reference=FILE.
#include <cstdint>
#include <cstdio>

#include <gtest/gtest.h>

#include "tests/portable_math/functions.h"

namespace {

using namespace gnsensors::portable_math;
using namespace gnsensors::portable_math::test;

const ReferenceValue kReferenceValues[] = {
#include "tests/portable_math/reference_values.inc"
};

TEST(PortableMathReference, SameBitsAsRecordedAndWithinOneDoubleOfCorrectRounding)
{
    size_t sameAsCorrectlyRounded = 0;
    for (const ReferenceValue &ref : kReferenceValues) {
        const double a = FromBits(ref.a);
        const double b = FromBits(ref.b);
        const double got = Evaluate(ref.function, a, b);
        char call[96];
        std::snprintf(call, sizeof call, ref.function == kAtan2 ? "%s(%a, %a)" : "%s(%a)", NameOf(ref.function), a, b);
        SCOPED_TRACE(call);
        EXPECT_EQ(BitsOf(got), ref.portable)
            << std::hexfloat << "got " << got << ", recorded " << FromBits(ref.portable);
        EXPECT_LE(DoublesBetween(got, FromBits(ref.correctlyRounded)), 1u)
            << std::hexfloat << "got " << got << ", correctly rounded " << FromBits(ref.correctlyRounded);
        if (ref.function == kSin || ref.function == kCos) {
            double s = 0.0;
            double c = 0.0;
            SinCos(a, &s, &c);
            EXPECT_EQ(BitsOf(ref.function == kSin ? s : c), ref.portable);
        }
        sameAsCorrectlyRounded += BitsOf(got) == ref.correctlyRounded ? 1u : 0u;
    }
    std::printf("reference values: %zu, correctly rounded: %zu\n", sizeof kReferenceValues / sizeof kReferenceValues[0],
                sameAsCorrectlyRounded);
}

}  // namespace

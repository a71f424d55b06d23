// SPDX-License-Identifier: Apache-2.0
// Covers portable_math/sin_cos.cpp, atan.cpp, trig_reduction.cpp and tables.cpp together.
// The portable functions' defined results at zeros, subnormals, the extremes, infinities and NaN, the
// symmetries they keep bit for bit, and SinCos against Sin and Cos.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "portable_math/sin_cos.h"
#include "tests/portable_math/functions.h"

namespace {

using namespace gnsensors::portable_math;
using namespace gnsensors::portable_math::test;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kTrueMin = 0x1p-1074;
// pi, pi/2, pi/4 and 3pi/4 rounded to nearest.
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;
constexpr double kThreeQuarterPi = 0x1.2d97c7f3321d2p+1;
constexpr uint32_t kSeed = 20240613;
constexpr uint64_t kQuietBit = 0x0008000000000000u;

// Same value and the same sign of zero; any NaN matches a NaN.
::testing::AssertionResult SameResult(double expected, double actual)
{
    if (std::isnan(expected) && std::isnan(actual)) {
        return ::testing::AssertionSuccess();
    }
    if (BitsOf(expected) == BitsOf(actual)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected " << std::hexfloat << expected << ", got " << actual;
}

TEST(PortableSinCos, SpecialArguments)
{
    struct Row {
        const char *name;
        double x;
        double sin;
        double cos;
    };
    const Row rows[] = {
        {"+0", 0.0, 0.0, 1.0},
        {"-0", -0.0, -0.0, 1.0},
        {"smallest subnormal", kTrueMin, kTrueMin, 1.0},
        {"negative subnormal", -0x1.8p-1060, -0x1.8p-1060, 1.0},
        {"-DBL_MIN", -DBL_MIN, -DBL_MIN, 1.0},
        {"just below 2^-27", 0x1.fffffffffffffp-28, 0x1.fffffffffffffp-28, 1.0},
        // Correctly rounded values (MPFR) of the largest arguments, which take the whole table of 2/pi.
        {"DBL_MAX", DBL_MAX, 0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},
        {"-DBL_MAX", -DBL_MAX, -0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},
        {"2^1023", 0x1p1023, 0x1.205248cbdb76p-1, -0x1.a719f26c232bfp-1},
        {"+inf", kInf, kNan, kNan},
        {"-inf", -kInf, kNan, kNan},
        {"NaN", kNan, kNan, kNan},
        {"-NaN", -kNan, kNan, kNan},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(SameResult(row.sin, Sin(row.x)));
        EXPECT_TRUE(SameResult(row.cos, Cos(row.x)));
        double s = 1.25;
        double c = 1.25;
        SinCos(row.x, &s, &c);
        EXPECT_TRUE(SameResult(row.sin, s));
        EXPECT_TRUE(SameResult(row.cos, c));
    }
}

TEST(PortableAtan, SpecialArguments)
{
    struct Row {
        const char *name;
        double x;
        double atan;
    };
    const Row rows[] = {
        {"+0", 0.0, 0.0},
        {"-0", -0.0, -0.0},
        {"smallest subnormal", kTrueMin, kTrueMin},
        {"negative subnormal", -0x1.8p-1060, -0x1.8p-1060},
        {"DBL_MIN", DBL_MIN, DBL_MIN},
        {"1", 1.0, kQuarterPi},
        {"-1", -1.0, -kQuarterPi},
        {"2^53", 0x1p53, kHalfPi},
        {"DBL_MAX", DBL_MAX, kHalfPi},
        {"-DBL_MAX", -DBL_MAX, -kHalfPi},
        {"+inf", kInf, kHalfPi},
        {"-inf", -kInf, -kHalfPi},
        {"NaN", kNan, kNan},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(SameResult(row.atan, Atan(row.x)));
    }
}

TEST(PortableAtan2, SpecialArguments)
{
    struct Row {
        double y;
        double x;
        double atan2;
    };
    const Row rows[] = {
        // Zeros: the sign of y, and pi west of the y axis (x < 0 or x = -0).
        {0.0, 0.0, 0.0},
        {-0.0, 0.0, -0.0},
        {0.0, -0.0, kPi},
        {-0.0, -0.0, -kPi},
        {0.0, -1.0, kPi},
        {-0.0, -1.0, -kPi},
        {0.0, 1.0, 0.0},
        {-0.0, 1.0, -0.0},
        {0.0, -kTrueMin, kPi},
        {1.0, 0.0, kHalfPi},
        {1.0, -0.0, kHalfPi},
        {-1.0, 0.0, -kHalfPi},
        {-1.0, -0.0, -kHalfPi},
        {kTrueMin, 0.0, kHalfPi},
        // Infinities.
        {1.0, kInf, 0.0},
        {-1.0, kInf, -0.0},
        {1.0, -kInf, kPi},
        {-1.0, -kInf, -kPi},
        {0.0, -kInf, kPi},
        {-0.0, kInf, -0.0},
        {kInf, 1.0, kHalfPi},
        {-kInf, 1.0, -kHalfPi},
        {kInf, -1.0, kHalfPi},
        {kInf, 0.0, kHalfPi},
        {-kInf, -0.0, -kHalfPi},
        {kInf, kInf, kQuarterPi},
        {-kInf, kInf, -kQuarterPi},
        {kInf, -kInf, kThreeQuarterPi},
        {-kInf, -kInf, -kThreeQuarterPi},
        // The diagonals and the axes at every scale.
        {1.0, 1.0, kQuarterPi},
        {-1.0, -1.0, -kThreeQuarterPi},
        {DBL_MAX, DBL_MAX, kQuarterPi},
        {-DBL_MAX, DBL_MAX, -kQuarterPi},
        {kTrueMin, kTrueMin, kQuarterPi},
        {kTrueMin, -kTrueMin, kThreeQuarterPi},
        {DBL_MAX, kTrueMin, kHalfPi},
        {DBL_MAX, -kTrueMin, kHalfPi},
        // Tiny ratios: the quotient itself, or pi less it.
        {kTrueMin, 1.0, kTrueMin},
        {-kTrueMin, 1.0, -kTrueMin},
        {kTrueMin, -1.0, kPi},
        {DBL_MIN, 4.0, 0x1p-1024},
        {1e-300, 1e300, 0.0},
        {-1e-300, 1e300, -0.0},
        {1e-300, -1e300, kPi},
        // NaN in either place.
        {kNan, 1.0, kNan},
        {1.0, kNan, kNan},
        {kNan, kNan, kNan},
        {kNan, kInf, kNan},
        {kInf, kNan, kNan},
        {0.0, kNan, kNan},
        {kNan, 0.0, kNan},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << "atan2(" << row.y << ", " << row.x << ")");
        EXPECT_TRUE(SameResult(row.atan2, Atan2(row.y, row.x)));
    }
}

TEST(PortableMath, NanResultsAreQuiet)
{
    const double signalling = FromBits(0x7ff0000000000001u);
    const double results[] = {Sin(signalling), Cos(signalling), Sin(kInf), Cos(-kInf), Atan(signalling),
                              Atan2(signalling, 1.0), Atan2(1.0, signalling)};
    for (const double r : results) {
        EXPECT_TRUE(std::isnan(r));
        EXPECT_NE(BitsOf(r) & kQuietBit, 0u) << std::hex << BitsOf(r);
    }
}

// Arguments over the ranges of both reductions and both arctangent branches, and every sign combination.
std::vector<double> MixedArguments()
{
    std::mt19937_64 rng(kSeed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-40, 1023);
    std::vector<double> xs;
    for (int i = 0; i < 20000; ++i) {
        xs.push_back(unit(rng) * 4.0);
        xs.push_back(unit(rng) * 600.0);
        xs.push_back(std::ldexp(unit(rng), exponent(rng)));
    }
    return xs;
}

TEST(PortableMath, OddAndEvenBitForBit)
{
    for (const double x : MixedArguments()) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << x);
        ASSERT_EQ(BitsOf(Sin(-x)), BitsOf(-Sin(x)));
        ASSERT_EQ(BitsOf(Cos(-x)), BitsOf(Cos(x)));
        ASSERT_EQ(BitsOf(Atan(-x)), BitsOf(-Atan(x)));
    }
}

TEST(PortableMath, Atan2IsOddInYAndSymmetricInTheDiagonal)
{
    const std::vector<double> xs = MixedArguments();
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
        const double y = xs[i];
        const double x = xs[i + 1];
        SCOPED_TRACE(::testing::Message() << std::hexfloat << "y = " << y << ", x = " << x);
        ASSERT_EQ(BitsOf(Atan2(-y, x)), BitsOf(-Atan2(y, x)));
        // In the first quadrant the angles of (x, y) and (y, x) add up to pi/2, to within their roundings.
        const double ax = std::fabs(x);
        const double ay = std::fabs(y);
        ASSERT_NEAR(Atan2(ay, ax) + Atan2(ax, ay), kHalfPi, 0x1p-51);
        // For x a power of two, atan2(y, x) and atan(y / x) are the same computation scaled by x: the same bits.
        const double p = std::ldexp(1.0, std::ilogb(ax));
        ASSERT_EQ(BitsOf(Atan2(y, p)), BitsOf(Atan(y / p)));
    }
}

TEST(PortableMath, SinCosEqualsSinAndCos)
{
    for (const double x : MixedArguments()) {
        double s = 0.0;
        double c = 0.0;
        SinCos(x, &s, &c);
        ASSERT_EQ(BitsOf(s), BitsOf(Sin(x))) << std::hexfloat << x;
        ASSERT_EQ(BitsOf(c), BitsOf(Cos(x))) << std::hexfloat << x;
    }
}

// The inline forms, which serve the fast range themselves and leave for Sin and Cos outside it.
TEST(PortableMath, InlineSinAndCosEqualSinAndCos)
{
    std::vector<double> xs = MixedArguments();
    for (const double x : {0.0, -0.0, kTrueMin, 0x1.fffffffffffffp-28, 0x1p-27, 0x1.fffffffffffffp+8, 512.0, DBL_MAX,
                           kInf, -kInf, kNan}) {
        xs.push_back(x);
        xs.push_back(-x);
    }
    for (const double x : xs) {
        ASSERT_TRUE(SameResult(Sin(x), InlineSin(x))) << std::hexfloat << x;
        ASSERT_TRUE(SameResult(Cos(x), InlineCos(x))) << std::hexfloat << x;
    }
}

TEST(PortableMath, ResultsStayInTheirRanges)
{
    for (const double x : MixedArguments()) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << x);
        ASSERT_LE(std::fabs(Sin(x)), 1.0);
        ASSERT_LE(std::fabs(Cos(x)), 1.0);
        ASSERT_LE(std::fabs(Atan(x)), kHalfPi);
        ASSERT_LE(std::fabs(Atan2(x, -x)), kPi);
    }
}

}  // namespace

// SPDX-License-Identifier: Apache-2.0
// The run-time choice of kernel path: GNSENSORS_SIMD's values, the warning for an unusable one, and that a
// process started with a forced path runs that path (the identity tests are registered once per path with the
// variable set, and run this file's checks too).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/matrix.h"
#include "matrix/kernel_variants.h"
#include "matrix/sparse_products.h"

namespace {

using gnsensors::matrix::Avx2Available;
using gnsensors::matrix::ChooseSimdPath;
using gnsensors::matrix::SimdPath;
using gnsensors::matrix::SimdPathName;

std::vector<std::string> g_warnings;

void Collect(const char *text)
{
    g_warnings.emplace_back(text);
}

TEST(SimdPath, ValuesOfTheVariable)
{
    const std::string lanes = gnsensors::matrix::KernelLanes();
    const bool lanesNamed = lanes == "sse2" || lanes == "neon";
    const std::string otherLanes = lanes == "neon" ? "sse2" : "neon";
    struct Case {
        const char *value;
        bool avx2;
        SimdPath expected;
        bool warns;
    };
    const std::vector<Case> cases = {
        {nullptr, true, SimdPath::kAvx2, false},
        {nullptr, false, SimdPath::kLanes2, false},
        {"", true, SimdPath::kAvx2, false},
        {"scalar", true, SimdPath::kScalar, false},
        {"scalar", false, SimdPath::kScalar, false},
        {"avx2", true, SimdPath::kAvx2, false},
        {"avx2", false, SimdPath::kLanes2, true},
        {lanes.c_str(), true, lanesNamed ? SimdPath::kLanes2 : SimdPath::kAvx2, !lanesNamed},
        {otherLanes.c_str(), true, SimdPath::kAvx2, true},
        {otherLanes.c_str(), false, SimdPath::kLanes2, true},
        {"AVX2", true, SimdPath::kAvx2, true},
        {"avx2 ", false, SimdPath::kLanes2, true},
        {"plain", false, SimdPath::kLanes2, true},
        {"avx512", true, SimdPath::kAvx2, true},
    };
    for (const Case &c : cases) {
        const std::string shown = c.value == nullptr ? "(unset)" : c.value;
        g_warnings.clear();
        EXPECT_EQ(ChooseSimdPath(c.value, c.avx2, &Collect), c.expected) << shown << " avx2 " << c.avx2;
        ASSERT_EQ(g_warnings.size(), c.warns ? 1u : 0u) << shown << " avx2 " << c.avx2;
        if (c.warns) {
            // The warning names the variable, the value and the path kept.
            const std::string &w = g_warnings.front();
            EXPECT_NE(w.find(std::string("GNSENSORS_SIMD=") + c.value + " ignored"), std::string::npos) << w;
            EXPECT_NE(w.find(std::string("using ") + SimdPathName(c.expected)), std::string::npos) << w;
        }
    }
    // A long value is cut in the warning, never overrun.
    const std::string longValue(500, 'x');
    g_warnings.clear();
    EXPECT_EQ(ChooseSimdPath(longValue.c_str(), false, &Collect), SimdPath::kLanes2);
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_LT(g_warnings.front().size(), 160u);
}

// A value from the environment is shown escaped, so that it can neither end the warning's line and forge
// another nor hide a control character; a backslash is escaped too, so that no escape is forged either.
TEST(SimdPath, UnusableValueIsShownEscaped)
{
    struct Case {
        const char *value;
        const char *shown;
    };
    const Case cases[] = {
        {"sse3\nW D002302/TavoLog: forged", "sse3\\nW D002302/TavoLog: forged"},
        {"a\rb\tc", "a\\rb\\tc"},
        {"x\\ny", "x\\\\ny"},                      /* a backslash that would read as an escape */
        {"\x1b[2Jfast\x7f", "\\x1b[2Jfast\\x7f"},  /* a terminal control sequence and DEL */
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},  /* UTF-8 is not a control byte */
    };
    for (const Case &c : cases) {
        g_warnings.clear();
        EXPECT_EQ(ChooseSimdPath(c.value, false, &Collect), SimdPath::kLanes2) << c.shown;
        ASSERT_EQ(g_warnings.size(), 1u) << c.shown;
        const std::string &w = g_warnings.front();
        EXPECT_EQ(w.find_first_of("\n\r"), std::string::npos) << c.shown;
        EXPECT_EQ(w.rfind(std::string("GNSENSORS_SIMD=") + c.shown + " ignored: ", 0), 0u) << w;
    }
    // 32 bytes are shown, each escape whole: 32 newlines fit as 64 characters.
    g_warnings.clear();
    (void)ChooseSimdPath(std::string(40, '\n').c_str(), false, &Collect);
    ASSERT_EQ(g_warnings.size(), 1u);
    std::string newlines;
    for (int i = 0; i < 32; ++i) {
        newlines += "\\n";
    }
    EXPECT_EQ(g_warnings.front().rfind("GNSENSORS_SIMD=" + newlines + " ignored: ", 0), 0u) << g_warnings.front();
}

// What every path has in common, in one process: each result that is not a NaN has the same bits on the scalar,
// two-lane and AVX2 paths, and an element is a NaN on one path exactly where it is on the others. A NaN's sign
// and payload are not promised: each instruction order picks a NaN operand, or the processor's default NaN for
// inf - inf and 0 * inf, in its own way (docs/matrix.md). Products of every mode and tiling, specials throughout.
TEST(SimdPath, EveryPathGivesTheSameBitsExceptANaNsSignAndPayload)
{
    namespace m = gnsensors::matrix;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double specials[] = {nan, -nan, inf, -inf, 0.0, -0.0, 1e300, -1e300};
    std::mt19937_64 rng(20270104);
    auto fill = [&](std::vector<double> &v) {
        for (double &e : v) {
            const uint64_t pick = rng() % 24;
            e = pick < 8 ? specials[pick] : std::uniform_real_distribution<double>(-2.0, 2.0)(rng);
        }
    };
    // Same bits, or NaN on both sides; the index of the first element that breaks it, or -1.
    auto firstMismatch = [](const std::vector<double> &a, const std::vector<double> &b) -> long {
        for (size_t i = 0; i < a.size(); ++i) {
            const bool same = std::isnan(a[i]) ? std::isnan(b[i]) : std::memcmp(&a[i], &b[i], sizeof a[i]) == 0;
            if (!same) {
                return static_cast<long>(i);
            }
        }
        return -1;
    };
    const bool avx2 = Avx2Available();
    const size_t shapes[][3] = {{3, 3, 3}, {4, 4, 4}, {7, 5, 8}, {9, 9, 9}, {17, 13, 11}, {33, 9, 40}, {12, 40, 70}};
    for (const auto &shape : shapes) {
        const size_t n = shape[0];
        const size_t k = shape[1];
        const size_t depth = shape[2];
        for (int mode = 0; mode < 4; ++mode) {
            const bool ta = (mode & 2) != 0;
            const bool tb = (mode & 1) != 0;
            for (const auto update : {m::ProductUpdate::kOverwrite, m::ProductUpdate::kScale}) {
                SCOPED_TRACE(testing::Message() << n << "x" << k << "x" << depth << " mode " << mode << " update "
                                                << static_cast<int>(update));
                std::vector<double> a(n * depth);
                std::vector<double> b(depth * k);
                std::vector<double> r0(n * k);
                fill(a);
                fill(b);
                fill(r0);
                const double alpha = std::uniform_real_distribution<double>(-2.0, 2.0)(rng);
                const double beta = rng() % 4 == 0 ? nan : 0.5;
                std::vector<double> scalar = r0;
                std::vector<double> lanes = r0;
                std::vector<double> wide = r0;
                m::plain::Product(ta, tb, n, k, depth, a.data(), b.data(), scalar.data(), alpha, beta, update, false);
                m::lanes2::Product(ta, tb, n, k, depth, a.data(), b.data(), lanes.data(), alpha, beta, update, false);
                EXPECT_EQ(firstMismatch(scalar, lanes), -1);
                if (avx2) {
                    m::lanes2::Product(ta, tb, n, k, depth, a.data(), b.data(), wide.data(), alpha, beta, update,
                                       true);
                    EXPECT_EQ(firstMismatch(scalar, wide), -1);
                }
            }
        }
    }
    // The products that skip a sparse operand's zeros: A finite, as their callers ensure, B with NaNs.
    for (const size_t n : {size_t{5}, size_t{12}, size_t{31}}) {
        const size_t k = 9;
        const size_t depth = 14;
        std::vector<double> a(n * depth);
        std::vector<double> b(depth * k, 0.0);
        for (double &e : a) {
            e = std::uniform_real_distribution<double>(-2.0, 2.0)(rng);
        }
        for (size_t e = 0; e < b.size(); e += 5) {
            b[e] = e % 3 == 0 ? specials[rng() % 4] : 1.5;
        }
        std::vector<size_t> index(depth);
        std::vector<double> values(depth);
        std::vector<double> scalar(n * k, 1.0);
        std::vector<double> lanes = scalar;
        std::vector<double> wide = scalar;
        m::plain::SparseRightProduct(false, n, k, depth, a.data(), b.data(), scalar.data(), 1.0, 1.0,
                                     m::ProductUpdate::kScale, index.data(), values.data());
        m::lanes2::SparseRightProduct(false, n, k, depth, a.data(), b.data(), lanes.data(), 1.0, 1.0,
                                      m::ProductUpdate::kScale, index.data(), values.data());
        EXPECT_EQ(firstMismatch(scalar, lanes), -1) << n;
#if defined(__x86_64__)
        if (avx2) {
            m::avx2::SparseRightProduct(false, n, k, depth, a.data(), b.data(), wide.data(), 1.0, 1.0,
                                        m::ProductUpdate::kScale, index.data(), values.data());
            EXPECT_EQ(firstMismatch(scalar, wide), -1) << n;
        }
#endif
    }
}

TEST(SimdPath, ThePathNames)
{
    EXPECT_STREQ(SimdPathName(SimdPath::kScalar), "scalar");
    EXPECT_STREQ(SimdPathName(SimdPath::kAvx2), "avx2");
    EXPECT_STREQ(SimdPathName(SimdPath::kLanes2), gnsensors::matrix::KernelLanes());
#if !defined(__x86_64__)
    EXPECT_FALSE(Avx2Available());
#endif
}

// The process runs the path its environment asks for, or the automatic one.
TEST(SimdPath, ForcedPathIsTaken)
{
    const char *value = std::getenv("GNSENSORS_SIMD");
    const SimdPath active = gnsensors::matrix::ActiveSimdPath();
    EXPECT_EQ(active, gnsensors::matrix::ActiveSimdPath());  // chosen once
    if (value == nullptr || value[0] == '\0') {
        EXPECT_EQ(active, Avx2Available() ? SimdPath::kAvx2 : SimdPath::kLanes2);
        return;
    }
    if (std::strcmp(value, "avx2") == 0 && !Avx2Available()) {
        EXPECT_EQ(active, SimdPath::kLanes2);
        GTEST_SKIP() << "AVX2 unavailable on this CPU: the automatic path ran instead";
    }
    EXPECT_EQ(active, ChooseSimdPath(value, Avx2Available(), [](const char *) {}));
    if (std::strcmp(value, "scalar") == 0 || std::strcmp(value, "avx2") == 0 ||
        std::strcmp(value, gnsensors::matrix::KernelLanes()) == 0) {
        EXPECT_STREQ(SimdPathName(active), value);
    }
}

// The process-wide warning: once at the first kernel call for an unusable value (the registration that sets
// one sets GNS_EXPECT_SIMD_WARNING as well and runs this test alone, so that it is the first call), never
// for a usable one or when the choice was made already.
TEST(SimdPath, UnusableValueWarnsOnce)
{
    g_warnings.clear();
    gnsensors::matrix::SetSimdWarningSink(&Collect);
    const double a[4] = {1.0, 2.0, 3.0, 4.0};
    double r[4] = {};
    for (int call = 0; call < 3; ++call) {
        (void)gnsensors::matrix::ActiveSimdPath();
        MatMul(0, 2, 2, 2, a, a, r, 1.0, 0.0);
    }
    gnsensors::matrix::SetSimdWarningSink(nullptr);
    const char *expect = std::getenv("GNS_EXPECT_SIMD_WARNING");
    if (expect != nullptr && std::strcmp(expect, "1") == 0) {
        ASSERT_EQ(g_warnings.size(), 1u);
        EXPECT_NE(g_warnings.front().find("GNSENSORS_SIMD="), std::string::npos) << g_warnings.front();
    } else {
        EXPECT_TRUE(g_warnings.empty()) << g_warnings.front();
    }
    EXPECT_EQ(r[0], 7.0);
}

}  // namespace

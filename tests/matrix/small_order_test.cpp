// SPDX-License-Identifier: Apache-2.0
// The small paths (every product dimension at most 8; LU decomposition, substitution and inversion of order at
// most 8 with the order fixed at compile time) against the in-order reference, bit for bit: every shape on
// both sides of the limit, every mode and update rule, and matrices rich in exact zeros, negative zeros and
// special values, where a skipped or reordered term would show.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/matrix.h"
#include "matrix/mat_kernels.h"
#include "tests/matrix/matrix_oracle.h"
#include "tests/reference/matrix_reference.h"
#include "tests/support/bit_compare.h"

namespace ref = gnsensors::reference;

namespace {

using gnsensors::test::Flat;
using gnsensors::test::kMatrixTestSeed;

using gnsensors::test::SameOrBothNan;

struct Values {
    std::mt19937_64 rng{kMatrixTestSeed + 20};

    // Entries drawn from a mix: ordinary values, exact zeros of both signs, and (with specials) infinities and
    // NaN.
    Flat Matrix(size_t count, bool specials)
    {
        std::uniform_real_distribution<double> uniform(-2.0, 2.0);
        std::uniform_int_distribution<int> kind(0, specials ? 9 : 7);
        Flat f(count);
        for (double &v : f) {
            switch (kind(rng)) {
                case 0:
                    v = 0.0;
                    break;
                case 1:
                    v = -0.0;
                    break;
                case 8:
                    v = std::numeric_limits<double>::infinity();
                    break;
                case 9:
                    v = std::numeric_limits<double>::quiet_NaN();
                    break;
                default:
                    v = uniform(rng);
                    break;
            }
        }
        return f;
    }
};

TEST(SmallOrder, ProductsOfEveryShapeUpToNineEqualTheReference)
{
    Values values;
    for (int n = 1; n <= 9; ++n) {
        for (int k = 1; k <= 9; ++k) {
            for (int m = 0; m <= 9; ++m) {
                const bool specials = (n + k + m) % 5 == 0;
                SCOPED_TRACE(testing::Message() << n << " x " << m << " x " << k);
                const auto nn = static_cast<size_t>(n);
                const auto kk = static_cast<size_t>(k);
                const auto mm = static_cast<size_t>(m);
                const Flat a = values.Matrix(nn * mm, specials);
                const Flat b = values.Matrix(mm * kk, specials);
                const Flat r0 = values.Matrix(nn * kk, specials);
                for (int mode = 0; mode < 4; ++mode) {
                    for (const double beta : {0.0, -1.5}) {
                        Flat actual = r0;
                        Flat expected = r0;
                        MatMul(mode, n, k, m, a.data(), b.data(), actual.data(), 0.75, beta);
                        ref::MatMul(mode, n, k, m, a.data(), b.data(), expected.data(), 0.75, beta);
                        EXPECT_TRUE(SameOrBothNan(actual, expected)) << "mode " << mode << " beta " << beta;
                    }
                }
                if (m >= 1) {
                    Flat actual = r0;
                    Flat expected = r0;
                    MatMulPvtAB(n, k, m, a.data(), b.data(), actual.data());
                    ref::MatMulPvtAB(n, k, m, a.data(), b.data(), expected.data());
                    EXPECT_TRUE(SameOrBothNan(actual, expected)) << "MatMulPvtAB";
                    const Flat s0 = values.Matrix(mm * mm, specials);
                    Flat gramActual = s0;
                    Flat gramExpected = s0;
                    MatMulPvtATA(n, m, a.data(), gramActual.data());
                    ref::MatMulPvtATA(n, m, a.data(), gramExpected.data());
                    EXPECT_TRUE(SameOrBothNan(gramActual, gramExpected)) << "MatMulPvtATA";
                }
            }
        }
    }
}

TEST(SmallOrder, DecompositionsInversesAndSolutionsEqualTheReference)
{
    Values values;
    for (int n = 1; n <= 9; ++n) {
        const auto nn = static_cast<size_t>(n);
        for (int trial = 0; trial < 60; ++trial) {
            SCOPED_TRACE(testing::Message() << "n " << n << " trial " << trial);
            Flat a = values.Matrix(nn * nn, trial % 10 == 9);
            // Mostly invertible: a heavy diagonal on three trials in four.
            if (trial % 4 != 0) {
                for (size_t i = 0; i < nn; ++i) {
                    a[i * (nn + 1)] += 8.0;
                }
            }
            Flat luActual = a;
            Flat luExpected = a;
            std::vector<int> pivotActual(nn, -7);
            std::vector<int> pivotExpected(nn, -7);
            const int status = LuDecomp(luActual.data(), n, pivotActual.data());
            EXPECT_EQ(status, ref::LuDecomp(luExpected.data(), n, pivotExpected.data()));
            EXPECT_TRUE(SameOrBothNan(luActual, luExpected));
            EXPECT_EQ(pivotActual, pivotExpected);
            if (status == GNSENSORS_MATRIX_OK) {
                // Right-hand sides with leading zeros, where the substitution's start rule matters.
                Flat bActual = values.Matrix(nn, false);
                bActual[0] = 0.0;
                Flat bExpected = bActual;
                LuBackSub(luActual.data(), n, pivotActual.data(), bActual.data());
                ref::LuBackSub(luExpected.data(), n, pivotExpected.data(), bExpected.data());
                EXPECT_TRUE(SameOrBothNan(bActual, bExpected));
            }
            Flat invActual = a;
            Flat invExpected = a;
            EXPECT_EQ(MatInv(invActual.data(), n), ref::MatInv(invExpected.data(), n));
            EXPECT_TRUE(SameOrBothNan(invActual, invExpected));
            const Flat y = values.Matrix(nn * 2, false);
            for (const int mode : {0, 2}) {
                Flat xActual(nn * 2, -7.0);
                Flat xExpected = xActual;
                EXPECT_EQ(SolveLinearEq(mode, a.data(), y.data(), n, 2, xActual.data()),
                          ref::SolveLinearEq(mode, a.data(), y.data(), n, 2, xExpected.data()));
                EXPECT_TRUE(SameOrBothNan(xActual, xExpected)) << "mode " << mode;
            }
        }
    }
}

TEST(SmallOrder, PermutationsAndSignedZerosInvertExactly)
{
    // Permutation matrices with negative zeros off the pattern: the inverse is the transpose, and every zero of
    // it must come out as the reference's.
    std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 7};
    std::mt19937_64 rng(kMatrixTestSeed + 21);
    for (int n = 1; n <= 8; ++n) {
        const auto nn = static_cast<size_t>(n);
        for (int trial = 0; trial < 10; ++trial) {
            std::shuffle(order.begin(), order.begin() + n, rng);
            Flat a(nn * nn, trial % 2 == 0 ? -0.0 : 0.0);
            for (size_t j = 0; j < nn; ++j) {
                a[static_cast<size_t>(order[j]) + j * nn] = trial % 3 == 0 ? -1.0 : 1.0;
            }
            Flat actual = a;
            Flat expected = a;
            ASSERT_EQ(MatInv(actual.data(), n), GNSENSORS_MATRIX_OK);
            ASSERT_EQ(ref::MatInv(expected.data(), n), GNSENSORS_MATRIX_OK);
            EXPECT_TRUE(SameOrBothNan(actual, expected)) << "n " << n << " trial " << trial;
        }
    }
}

#if defined(GNS_EXPECTED_LANES)
TEST(SmallOrder, KernelsAreBuiltOnTheExpectedLanes)
{
    // The build that sets GNSENSORS_SIMD2_PLAIN tests the plain pair; every other the target's vectors.
    EXPECT_STREQ(gnsensors::matrix::KernelLanes(), GNS_EXPECTED_LANES);
}
#endif

}  // namespace

// SPDX-License-Identifier: Apache-2.0
// Infinite entries and overflow in the LU decomposition, the inversion and the solver: each is refused as
// singular (3), with the outputs as they were, rather than reported as success with inf or NaN results.
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/matrix.h"
#include "tests/matrix/matrix_oracle.h"

namespace {

using gnsensors::test::Flat;
using gnsensors::test::kMatrixTestSeed;
using gnsensors::test::SameBytes;
using gnsensors::test::ToFlat;
using gnsensors::test::WellConditioned;

// Feeds matrices with infinite or NaN entries, and finite ones whose elimination or solution
// overflows, to the decomposition, the inversions and the solver. One table runs the same 2 x 2
// matrix through the four entry points, because a matrix that decomposes can still have an inverse
// or a solution that overflows. A second test puts an infinity at many positions of larger
// matrices. Outputs are filled beforehand and compared byte for byte afterwards.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The matrix family's results (gnsensors/matrix.h), short for the tables.
constexpr int kOk = GNSENSORS_MATRIX_OK;
constexpr int kSingular = GNSENSORS_MATRIX_SINGULAR;

TEST(NonFiniteMatrices, RefusedAsSingularWithOutputsUntouched)
{
    struct Row {
        const char *name;
        Flat a;          // 2 x 2, column-major
        Flat y;          // 2 x 2 right-hand sides of SolveLinearEq
        int luStatus;    // LuDecomp
        bool luUntouched;
        int invStatus;   // MatInv
        int solveStatus; // SolveLinearEq
    };
    const Flat ones = {1, 2, 3, 4};
    const Row rows[] = {
        {"[[inf, 1], [1, 1]]", {kInf, 1, 1, 1}, ones, kSingular, true, kSingular, kSingular},
        {"-inf in the last place", {1, 2, 3, -kInf}, ones, kSingular, true, kSingular, kSingular},
        {"NaN below the diagonal", {1, NAN, 3, 4}, ones, kSingular, true, kSingular, kSingular},
        {"invertible, but the second pivot overflows: [[1e308, 1e308], [1e308, -1e308]]",
         {1e308, 1e308, 1e308, -1e308}, ones, kSingular, false, kSingular, kSingular},
        {"a row scale overflows: the row's largest entry is subnormal", {1, 0, 0, 1e-310}, ones, kSingular, true,
         kSingular, kSingular},
        {"a factor below the pivot overflows: 1e299 / 1e-11", {1e-11, 1e299, 1e-11, 1e300}, ones, kSingular, false,
         kSingular, kSingular},
        {"finite factors, but the inverse overflows: [[1, 1e308], [0, 1e-11]]", {1, 0, 1e308, 1e-11}, ones, kOk,
         false, kSingular, kSingular},
        {"invertible A, infinite right-hand side", {2, 0, 0, 2}, {1, kInf, 3, 4}, kOk, false, kOk, kSingular},
        {"invertible A, the solution overflows: 1.5e308 / 0.5", {0.5, 0, 0, 0.5}, {1.5e308, 1, 1, 1}, kOk, false, kOk,
         kSingular},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Flat lu = row.a;
        std::vector<int> pivot(2, -7);
        EXPECT_EQ(LuDecomp(lu.data(), 2, pivot.data()), row.luStatus);
        if (row.luUntouched) {
            EXPECT_TRUE(SameBytes(lu, row.a));
            EXPECT_EQ(pivot, std::vector<int>(2, -7));
        }
        Flat inv = row.a;
        EXPECT_EQ(MatInv(inv.data(), 2), row.invStatus);
        if (row.invStatus != kOk) {
            EXPECT_TRUE(SameBytes(inv, row.a));
        }
        Flat x(4, -7.0);
        EXPECT_EQ(SolveLinearEq(0, row.a.data(), row.y.data(), 2, 2, x.data()), row.solveStatus);
        EXPECT_TRUE(SameBytes(x, Flat(4, -7.0)));
        // The row-major inversion goes through MatInv and refuses alike.
        const Flat src = {row.a[0], row.a[2], row.a[1], row.a[3]};
        Flat dst(4, -7.0);
        EXPECT_EQ(MatInvPVT(2, 2, src.data(), dst.data()), row.invStatus);
        if (row.invStatus != kOk) {
            EXPECT_TRUE(SameBytes(dst, Flat(4, -7.0)));
        }
    }
}

TEST(NonFiniteMatrices, AnInfinityAnywhereIsRefusedBeforeAnyChange)
{
    std::mt19937_64 rng(kMatrixTestSeed + 12);
    // Orders on both sides of the stack storage's limit of 8.
    for (int n : {1, 2, 3, 5, 8, 9, 12}) {
        for (int at = 0; at < n * n; at += n == 12 ? 7 : 1) {
            for (const double special : {kInf, -kInf}) {
                SCOPED_TRACE(testing::Message() << "n " << n << " at " << at << " " << special);
                Flat a = ToFlat(WellConditioned(rng, n));
                a[static_cast<size_t>(at)] = special;
                const Flat original = a;
                std::vector<int> pivot(static_cast<size_t>(n), -7);
                EXPECT_EQ(LuDecomp(a.data(), n, pivot.data()), GNSENSORS_MATRIX_SINGULAR);
                EXPECT_TRUE(SameBytes(a, original));
                EXPECT_EQ(pivot, std::vector<int>(static_cast<size_t>(n), -7));
                EXPECT_EQ(MatInv(a.data(), n), GNSENSORS_MATRIX_SINGULAR);
                EXPECT_TRUE(SameBytes(a, original));
            }
        }
    }
}

}  // namespace

// SPDX-License-Identifier: Apache-2.0
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/estimation.h"
#include "tests/estimation/test_problems.h"
#include "tests/matrix/scratch_keeping.h"
#include "tests/support/alloc_failure.h"

namespace {

using gnsensors::test::ForEachAllocationFailure;
using gnsensors::test::Matrix;
using gnsensors::test::SameBits;
using gnsensors::test::SatelliteGeometry;
using gnsensors::test::Strided;

constexpr double kTolerance = 1e-12;  // relative; these geometries are well conditioned
constexpr uint8_t kDirectWeights = 1;
// The estimation family's results (gnsensors/estimation.h), short for the tables.
constexpr double kTraceDegenerate = GNSENSORS_ESTIMATION_TRACE_DEGENERATE;
constexpr double kTraceBadSize = GNSENSORS_ESTIMATION_TRACE_BAD_SIZE;

TEST(SolveDop, ResultsOnSmallAndDegenerateGeometries)
{
    struct Row {
        const char *name;
        int32_t stride;
        int32_t n;
        int32_t m;
        std::vector<double> h;  // rows with the given stride; a single element where it must not be read
        double result;
    };
    const Row rows[] = {
        // H^T H = [4]
        {"one column of ones", 1, 1, 4, {1.0, 1.0, 1.0, 1.0}, 0.25},
        {"4 x 4 identity", 4, 4, 4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 4.0},
        // diag(1/4, 1/16, 1)
        {"scaled axes", 3, 3, 3, {2, 0, 0, 0, 4, 0, 0, 0, 1}, 0.25 + 0.0625 + 1.0},
        // fewer rows than columns, the last column all zeros
        {"three rows, four columns", 4, 4, 3, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, kTraceDegenerate},
        {"two identical rows", 2, 2, 2, {1.0, 2.0, 1.0, 2.0}, kTraceDegenerate},
        {"no rows", 4, 4, 0, {1.0}, kTraceBadSize},
        {"no columns", 1, 0, 4, {1.0}, kTraceBadSize},
        {"negative rows", 4, 4, -1, {1.0}, kTraceBadSize},
        {"negative columns", 4, -4, 4, {1.0}, kTraceBadSize},
        {"no rows, negative columns", 4, -4, 0, {1.0}, kTraceBadSize},
        // both sizes negative: the products that size the blocks are positive, and the inversion is reached
        // with a negative order, which it refuses
        {"both sizes negative", 1, -2, -3, {1.0}, -1.0},
        {"both sizes negative, more columns", 1, -7, -1, {1.0}, -1.0},
        // ... unless those products do not fit
        {"both negative, normal matrix too large", 1, -46341, -46341, {1.0}, -2.0},
        {"both negative, copy of H too large", 1, -2, INT32_MIN, {1.0}, -2.0},
        {"most negative sizes", 1, INT32_MIN, INT32_MIN, {1.0}, -2.0},
        // element counts beyond INT32_MAX, refused before anything is read
        {"normal matrix too large", 46341, 46341, 46341, {1.0}, -2.0},
        {"copy of H too large", 2, 2, INT32_MAX, {1.0}, -2.0},
        {"largest sizes", INT32_MAX, INT32_MAX, INT32_MAX, {1.0}, -2.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SolveDop(row.stride, row.h.data(), row.n, row.m), row.result);
    }
}

// Position and clock geometries: the figure is trace((H^T H)^-1), does not depend on the row stride, and is
// exactly the trace that LsqWeightSolve returns with unit weights (the same products in the same order).
TEST(SolveDop, MatchesEigenAndLsqWeightSolveOnSatelliteGeometries)
{
    struct Row {
        const char *name;
        int satellites;
        int clocks;  // one clock column per constellation
    };
    const Row rows[] = {
        {"four satellites, the fewest for a fix", 4, 1},
        {"eight satellites", 8, 1},
        {"twelve satellites", 12, 1},
        {"two constellations, nine satellites", 9, 2},
        {"three constellations, fifteen satellites", 15, 3},
    };
    std::mt19937 rng(1980);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Matrix h = SatelliteGeometry(rng, row.satellites, row.clocks);
        const int n = static_cast<int>(h.cols());
        const int m = row.satellites;
        const double expected = (h.transpose() * h).inverse().trace();

        const std::vector<double> dense = Strided(h, n, 0.0);
        const double dop = SolveDop(n, dense.data(), n, m);
        EXPECT_GT(dop, 0.0);
        EXPECT_NEAR(dop, expected, kTolerance * expected);

        // NaN between the rows poisons the figure if the padding is ever read.
        const std::vector<double> padded = Strided(h, n + 3, nan);
        EXPECT_TRUE(SameBits(SolveDop(n + 3, padded.data(), n, m), dop));

        const std::vector<double> ones(static_cast<size_t>(m), 1.0);
        const std::vector<double> y(static_cast<size_t>(m), 0.0);
        std::vector<double> x(static_cast<size_t>(n));
        EXPECT_TRUE(SameBits(LsqWeightSolve(kDirectWeights, n, n, dense.data(), y.data(), ones.data(), x.data(),
                                            nullptr, n, m),
                             dop));
    }
}

TEST(SolveDop, HeapExhaustionAtEachAllocation)
{
    const gnsensors::test::ScratchNotKept notKept;  // one heap block per scratch, freed in the call
    // 20 satellites and one clock fit the stack buffer: no heap block. 60 satellites and six clocks (nine
    // parameters) do not, and take one block of scratch, then one for the inversion of order 9.
    struct Geometry {
        int satellites;
        int clocks;
        size_t blocks;
    };
    for (const Geometry &geometry : {Geometry{20, 1, 0}, Geometry{60, 6, 2}}) {
        SCOPED_TRACE(geometry.clocks);
        std::mt19937 rng(7);
        const Matrix h = SatelliteGeometry(rng, geometry.satellites, geometry.clocks);
        const int n = static_cast<int>(h.cols());
        const int m = geometry.satellites;
        const std::vector<double> rows = Strided(h, n, 0.0);
        const size_t clean = ForEachAllocationFailure([&] { return SolveDop(n, rows.data(), n, m); },
                                                      [&](size_t k, double result,
                                                          const gnsensors::test::AllocationReport &report) {
                                                          SCOPED_TRACE(k);
                                                          EXPECT_EQ(result, kTraceBadSize);
                                                          EXPECT_EQ(report.outstanding, 0);
                                                      });
        EXPECT_EQ(clean, geometry.blocks);
        EXPECT_GT(SolveDop(n, rows.data(), n, m), 0.0);
    }
}

}  // namespace

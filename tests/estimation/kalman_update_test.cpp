// SPDX-License-Identifier: Apache-2.0
#include <cmath>
#include <cstdint>
#include <ios>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/estimation.h"
#include "gnsensors/matrix.h"
#include "tests/estimation/test_problems.h"
#include "tests/matrix/scratch_keeping.h"
#include "tests/support/alloc_failure.h"

namespace {

using gnsensors::test::ColumnMajor;
using gnsensors::test::ForEachAllocationFailure;
using gnsensors::test::FromColumnMajor;
using gnsensors::test::Matrix;
using gnsensors::test::RandomCovariance;
using gnsensors::test::RandomMatrix;
using gnsensors::test::RelativeError;
using gnsensors::test::SameBits;
using gnsensors::test::Vector;

using UpdateFunction = int32_t (*)(double *, double *, const double *, const double *, const double *, int32_t,
                                   int32_t);

constexpr double kTolerance = 1e-10;  // relative to the reference's largest entry; the problems are well posed
// The estimation family's results (gnsensors/estimation.h), short for the tables.
constexpr int32_t kOk = GNSENSORS_ESTIMATION_OK;
constexpr int32_t kBadSize = GNSENSORS_ESTIMATION_BAD_SIZE;
constexpr int32_t kDegenerate = GNSENSORS_ESTIMATION_DEGENERATE;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One update problem in the library's storage: x (n), P (n x n), H (n x m, the transposed design matrix),
// v (m), R (m x m), all column-major.
struct Problem {
    int32_t n;
    int32_t m;
    std::vector<double> x;
    std::vector<double> p;
    std::vector<double> h;
    std::vector<double> v;
    std::vector<double> r;

    int32_t Run(UpdateFunction update) { return update(x.data(), p.data(), h.data(), v.data(), r.data(), n, m); }
};

Problem RandomProblem(std::mt19937 &rng, int n, int m)
{
    return {n,
            m,
            ColumnMajor(RandomMatrix(rng, n, 1, 1.0, 5.0)),
            ColumnMajor(RandomCovariance(rng, n)),
            ColumnMajor(RandomMatrix(rng, n, m)),
            ColumnMajor(RandomMatrix(rng, m, 1, -3.0, 3.0)),
            ColumnMajor(RandomCovariance(rng, m))};
}

// The textbook update: S = H^T P H + R, K = P H S^-1, x + K v, (I - K H^T) P.
struct Updated {
    Matrix x;
    Matrix p;
};

Updated TextbookUpdate(const Problem &prob)
{
    const Matrix x = FromColumnMajor(prob.x, prob.n, 1);
    const Matrix p = FromColumnMajor(prob.p, prob.n, prob.n);
    const Matrix h = FromColumnMajor(prob.h, prob.n, prob.m);
    const Matrix v = FromColumnMajor(prob.v, prob.m, 1);
    const Matrix r = FromColumnMajor(prob.r, prob.m, prob.m);
    const Matrix s = h.transpose() * p * h + r;
    const Matrix k = p * h * s.inverse();
    return {x + k * v, (Matrix::Identity(prob.n, prob.n) - k * h.transpose()) * p};
}

TEST(KalmanUpdate, ScalarCaseForBothFunctions)
{
    for (const UpdateFunction update : {FilterSolution, KalmanFilter}) {
        // Q = 1 + 1 = 2, K = 0.5: x = 1 + 0.5 * 2, P = (1 - 0.5) * 1
        Problem prob{1, 1, {1.0}, {1.0}, {1.0}, {2.0}, {1.0}};
        EXPECT_EQ(prob.Run(update), 0);
        EXPECT_EQ(prob.x[0], 2.0);
        EXPECT_EQ(prob.p[0], 0.5);
    }
}

TEST(FilterSolution, MatchesTheTextbookUpdate)
{
    struct Shape {
        int n;
        int m;
    };
    const Shape shapes[] = {{1, 1}, {1, 4}, {4, 2}, {6, 6}, {5, 9}, {9, 3}};
    std::mt19937 rng(31337);
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.n) + " states, " + std::to_string(shape.m) + " measurements");
        Problem prob = RandomProblem(rng, shape.n, shape.m);
        const Updated ref = TextbookUpdate(prob);
        ASSERT_EQ(prob.Run(FilterSolution), 0);
        EXPECT_LT(RelativeError(FromColumnMajor(prob.x, shape.n, 1), ref.x), kTolerance);
        EXPECT_LT(RelativeError(FromColumnMajor(prob.p, shape.n, shape.n), ref.p), kTolerance);
    }
}

// Results must not depend on the compiler or the machine: the update gives exactly the bits of its defined
// sequence of products and sums. The expected bits were taken from the in-order loops on decimal inputs with
// full-length mantissas, where a fused multiply-add or a reordered sum changes the last bits of most
// outputs (a build with -ffp-contract=fast and FMA instructions fails here on 8 of the 12).
TEST(FilterSolution, GivesThePinnedBitsOfItsDefinedOrder)
{
    Problem prob{3,
                 2,
                 {1.1, -2.3, 0.7},
                 {2.1, 0.3, -0.2, 0.3, 1.7, 0.4, -0.2, 0.4, 3.3},
                 {0.6, -0.8, 0.1, 0.3, 0.9, -0.7},
                 {0.25, -1.3},
                 {0.5, 0.1, 0.1, 0.9}};
    const std::vector<double> x = {0x1.91a35928823fdp-1, -0x1.64b22e5c9ea08p+1, 0x1.5eb7bfb2c335ep+0};
    // Not quite symmetric: each element rounds in its own sum.
    const std::vector<double> p = {0x1.214d788f5d94bp+0, 0x1.0128ed61f9957p-1, 0x1.2b668389599f7p-1,
                                   0x1.0128ed61f9956p-1, 0x1.86d594f9d3bd2p-1, 0x1.d0bd487a516b8p-1,
                                   0x1.2b668389599f8p-1, 0x1.d0bd487a516b7p-1, 0x1.14a0a45799a01p+1};
    ASSERT_EQ(prob.Run(FilterSolution), 0);
    for (size_t i = 0; i < x.size(); ++i) {
        EXPECT_TRUE(SameBits(prob.x[i], x[i])) << "x " << i << ": " << std::hexfloat << prob.x[i];
    }
    for (size_t i = 0; i < p.size(); ++i) {
        EXPECT_TRUE(SameBits(prob.p[i], p[i])) << "p " << i << ": " << std::hexfloat << prob.p[i];
    }
}

TEST(KalmanUpdate, NaNInTheInnovationCovarianceIsSingular)
{
    // A NaN pivot used to pass as regular and fill x and p with NaN; now the update is refused.
    for (const UpdateFunction update : {FilterSolution, KalmanFilter}) {
        std::mt19937 rng(5);
        const Problem input = RandomProblem(rng, 4, 3);
        Problem prob = input;
        prob.r[4] = kNaN;
        EXPECT_EQ(prob.Run(update), 3);
        EXPECT_TRUE(SameBits(prob.x, input.x));
        EXPECT_TRUE(SameBits(prob.p, input.p));
    }
}

TEST(KalmanUpdate, FailuresLeaveStateAndCovarianceUntouched)
{
    struct Row {
        const char *name;
        Problem prob;
        int32_t filterStatus;
        int32_t kalmanStatus;
    };
    const std::vector<double> one{1.0};
    const Row rows[] = {
        // Q = 0: singular for the full update; no variance is positive, so no state takes part
        {"P and R zero", {2, 2, {1.0, 2.0}, std::vector<double>(4, 0.0), {1.0, 0.0, 0.0, 1.0}, {1.0, 1.0},
                          std::vector<double>(4, 0.0)}, kDegenerate, kBadSize},
        // active states, but H and R zero: the packed update is singular and scattering restores the input
        {"H and R zero", {2, 1, {1.0, 2.0}, {2.0, 0.5, 0.5, 3.0}, {0.0, 0.0}, {1.0}, {0.0}}, kDegenerate,
         kDegenerate},
        // the full update takes these states; the selection leaves none
        {"every state at zero", {2, 1, {0.0, -0.0}, {2.0, 0.5, 0.5, 3.0}, {1.0, 1.0}, {1.0}, {1.0}}, kOk, kBadSize},
        {"every variance non-positive", {2, 1, {1.0, 2.0}, {0.0, 0.5, 0.5, -3.0}, {1.0, 1.0}, {1.0}, {1.0}}, kOk,
         kBadSize},
        {"no measurements", {1, 0, one, one, one, one, one}, kBadSize, kBadSize},
        {"no states", {0, 1, one, one, one, one, one}, kBadSize, kBadSize},
        {"negative sizes", {-1, -1, one, one, one, one, one}, kBadSize, kBadSize},
        // element counts beyond INT32_MAX, refused before anything is read
        {"covariance too large", {46341, 1, one, one, one, one, one}, kBadSize, kBadSize},
        {"noise matrix too large", {1, 46341, one, one, one, one, one}, kBadSize, kBadSize},
        {"largest sizes", {INT32_MAX, INT32_MAX, one, one, one, one, one}, kBadSize, kBadSize},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const struct {
            const char *name;
            UpdateFunction update;
            int32_t status;
        } calls[] = {{"FilterSolution", FilterSolution, row.filterStatus},
                     {"KalmanFilter", KalmanFilter, row.kalmanStatus}};
        for (const auto &call : calls) {
            SCOPED_TRACE(call.name);
            Problem prob = row.prob;
            const int32_t status = prob.Run(call.update);
            EXPECT_EQ(status, call.status);
            if (status != kOk) {
                EXPECT_TRUE(SameBits(prob.x, row.prob.x));
                EXPECT_TRUE(SameBits(prob.p, row.prob.p));
            }
        }
    }
}

TEST(KalmanFilter, SelectsStatesByValueAndVariance)
{
    struct Row {
        const char *name;
        double value;
        double variance;
        bool active;
        int32_t status = kOk;  // of an active state's update: a non-finite value is selected, then refused
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {"zero", 0.0, 1.0, false},
        {"negative zero", -0.0, 1.0, false},
        {"1e-13", 1e-13, 1.0, false},
        {"upper bound itself", 1e-12, 1.0, false},
        {"lower bound itself", -1e-12, 1.0, false},
        {"just above the bound", std::nextafter(1e-12, 1.0), 1.0, true},
        {"-2e-12", -2e-12, 1.0, true},
        {"NaN value counts as outside", kNaN, 1.0, true, kDegenerate},
        {"infinite value", inf, 1.0, true, kDegenerate},
        {"zero variance", 3.0, 0.0, false},
        {"negative variance", 3.0, -1.0, false},
        {"NaN variance", 3.0, kNaN, false},
        {"smallest positive variance", 3.0, std::numeric_limits<double>::denorm_min(), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Problem input{1, 1, {row.value}, {row.variance}, {1.0}, {2.0}, {1.0}};
        Problem prob = input;
        const int32_t status = prob.Run(KalmanFilter);
        if (row.active) {
            Problem full = input;
            ASSERT_EQ(full.Run(FilterSolution), row.status);
            EXPECT_EQ(status, row.status);
            EXPECT_TRUE(SameBits(prob.x, full.x));
            EXPECT_TRUE(SameBits(prob.p, full.p));
        } else {
            EXPECT_EQ(status, kBadSize);
            EXPECT_TRUE(SameBits(prob.x, input.x));
            EXPECT_TRUE(SameBits(prob.p, input.p));
        }
    }
}

// Inactive states keep every bit of their value, variance and covariances; the active ones receive exactly
// what FilterSolution computes on the packed problem, which in turn is the textbook update of that problem.
TEST(KalmanFilter, UpdatesThePackedActiveProblemOnly)
{
    enum Mark { kActive, kZeroValue, kTinyValue, kZeroVariance, kNegativeVariance, kNaNVariance };
    struct Row {
        const char *name;
        int m;
        std::vector<Mark> marks;
    };
    const Row rows[] = {
        {"state 1 of 3 at zero", 2, {kActive, kZeroValue, kActive}},
        {"every way of switching a state off", 4,
         {kActive, kZeroValue, kActive, kZeroVariance, kActive, kTinyValue, kNaNVariance, kNegativeVariance}},
        {"inactive first and last", 3, {kZeroVariance, kActive, kActive, kActive, kTinyValue}},
        {"one active state among many", 2, {kZeroValue, kZeroValue, kActive, kNaNVariance}},
        {"all active", 3, {kActive, kActive, kActive, kActive}},
    };
    std::mt19937 rng(4242);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const int n = static_cast<int>(row.marks.size());
        Problem input = RandomProblem(rng, n, row.m);
        std::vector<int> active;
        for (int i = 0; i < n; ++i) {
            double &value = input.x[static_cast<size_t>(i)];
            double &variance = input.p[static_cast<size_t>(i + i * n)];
            switch (row.marks[static_cast<size_t>(i)]) {
                case kActive: active.push_back(i); break;
                case kZeroValue: value = 0.0; break;
                case kTinyValue: value = -1e-13; break;
                case kZeroVariance: variance = 0.0; break;
                case kNegativeVariance: variance = -variance; break;
                case kNaNVariance: variance = kNaN; break;
            }
        }
        const int k = static_cast<int>(active.size());
        Problem packed{k, row.m, {}, {}, {}, input.v, input.r};
        for (const int sa : active) {
            packed.x.push_back(input.x[static_cast<size_t>(sa)]);
        }
        for (const int sb : active) {
            for (const int sa : active) {
                packed.p.push_back(input.p[static_cast<size_t>(sa + sb * n)]);
            }
        }
        for (int l = 0; l < row.m; ++l) {
            for (const int sa : active) {
                packed.h.push_back(input.h[static_cast<size_t>(sa + l * n)]);
            }
        }
        const Updated ref = TextbookUpdate(packed);
        ASSERT_EQ(packed.Run(FilterSolution), 0);
        EXPECT_LT(RelativeError(FromColumnMajor(packed.x, k, 1), ref.x), kTolerance);
        EXPECT_LT(RelativeError(FromColumnMajor(packed.p, k, k), ref.p), kTolerance);

        Problem prob = input;
        ASSERT_EQ(prob.Run(KalmanFilter), 0);
        std::vector<int> slot(static_cast<size_t>(n), -1);  // position of each active state in the packed problem
        for (int a = 0; a < k; ++a) {
            slot[static_cast<size_t>(active[static_cast<size_t>(a)])] = a;
        }
        for (int i = 0; i < n; ++i) {
            const int a = slot[static_cast<size_t>(i)];
            const double expected = a < 0 ? input.x[static_cast<size_t>(i)] : packed.x[static_cast<size_t>(a)];
            EXPECT_TRUE(SameBits(prob.x[static_cast<size_t>(i)], expected)) << i;
            for (int j = 0; j < n; ++j) {
                const int b = slot[static_cast<size_t>(j)];
                const size_t ij = static_cast<size_t>(i + j * n);
                const double e = a < 0 || b < 0 ? input.p[ij] : packed.p[static_cast<size_t>(a + b * k)];
                EXPECT_TRUE(SameBits(prob.p[ij], e)) << i << ", " << j;
            }
        }
    }
}

TEST(KalmanUpdate, HeapExhaustionAtEachAllocation)
{
    const gnsensors::test::ScratchNotKept notKept;  // one heap block per scratch, freed in the call
    std::mt19937 rng(99);
    Problem input = RandomProblem(rng, 5, 3);
    input.x[2] = 0.0;  // one inactive state, so that KalmanFilter packs a smaller problem
    const struct {
        const char *name;
        UpdateFunction update;
        size_t leastAllocations;  // scratch blocks: the update's one; the selection's two before it
    } calls[] = {{"FilterSolution", FilterSolution, 1}, {"KalmanFilter", KalmanFilter, 3}};  // see below
    for (const auto &call : calls) {
        SCOPED_TRACE(call.name);
        Problem prob = input;
        const size_t clean = ForEachAllocationFailure(
            [&] {
                prob = input;
                return prob.Run(call.update);
            },
            [&](size_t k, int32_t status, const gnsensors::test::AllocationReport &report) {
                SCOPED_TRACE(k);
                EXPECT_EQ(status, kBadSize);
                EXPECT_EQ(report.outstanding, 0);
                EXPECT_TRUE(SameBits(prob.x, input.x));
                EXPECT_TRUE(SameBits(prob.p, input.p));
            });
        EXPECT_EQ(clean, call.leastAllocations);  // the inversion of an order up to 8 takes none
        EXPECT_FALSE(SameBits(prob.p, input.p));
    }
}

}  // namespace

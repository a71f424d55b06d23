// SPDX-License-Identifier: Apache-2.0
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/estimation.h"
#include "tests/estimation/test_problems.h"
#include "tests/matrix/scratch_keeping.h"
#include "tests/support/alloc_failure.h"

namespace {

using gnsensors::test::ColumnMajor;
using gnsensors::test::ForEachAllocationFailure;
using gnsensors::test::FromColumnMajor;
using gnsensors::test::Matrix;
using gnsensors::test::RandomMatrix;
using gnsensors::test::RelativeError;
using gnsensors::test::SameBits;
using gnsensors::test::Strided;
using gnsensors::test::Vector;

constexpr double kSentinel = -7.25;  // marks output entries that must stay untouched
constexpr double kTolerance = 1e-10;  // relative to the reference's largest entry; the problems are well posed
constexpr uint8_t kDirect = 1;        // weight-form flag: v holds the weights
constexpr uint8_t kSquareRoots = 0;   // weight-form flag: v holds the square roots of the weights
// The estimation family's results (gnsensors/estimation.h), short for the tables.
constexpr int32_t kOk = GNSENSORS_ESTIMATION_OK;
constexpr int32_t kBadSize = GNSENSORS_ESTIMATION_BAD_SIZE;
constexpr int32_t kDegenerate = GNSENSORS_ESTIMATION_DEGENERATE;
constexpr double kTraceDegenerate = GNSENSORS_ESTIMATION_TRACE_DEGENERATE;
constexpr double kTraceBadSize = GNSENSORS_ESTIMATION_TRACE_BAD_SIZE;

// Oracle for weighted least squares: the cofactor matrix by Eigen's LU inverse of H^T W H, the solution by a
// QR decomposition of sqrt(W) H, which never forms the normal matrix.
struct WeightedReference {
    Matrix q;
    Vector x;
};

WeightedReference SolveWeighted(const Matrix &h, const Vector &y, const Vector &w)
{
    const Matrix normal = h.transpose() * w.asDiagonal() * h;
    const Vector root = w.cwiseSqrt();
    return {normal.inverse(), (root.asDiagonal() * h).colPivHouseholderQr().solve(root.asDiagonal() * y)};
}

TEST(Lsq, ResultsAndUntouchedOutputs)
{
    struct Row {
        const char *name;
        int32_t n;
        int32_t m;
        std::vector<double> a;  // n x m column-major; a single element where the call must not read it
        std::vector<double> y;
        int32_t status;
        std::vector<double> x;  // expected leading entries of x; empty when x must stay untouched
        std::vector<double> q;  // expected leading entries of q; empty when q must stay untouched
    };
    const Row rows[] = {
        // 2 x = 4 with one parameter and one measurement
        {"scalar", 1, 1, {2.0}, {4.0}, kOk, {2.0}, {0.25}},
        {"fewer measurements than parameters", 4, 3, std::vector<double>(12, 1.0), {1.0, 2.0, 3.0}, kDegenerate, {},
         {}},
        // m < n is tested before n < 1
        {"m < n with no parameters", 0, -1, {1.0}, {1.0}, kDegenerate, {}, {}},
        {"m < n with negative sizes", -2, -3, {1.0}, {1.0}, kDegenerate, {}, {}},
        {"no parameters, no measurements", 0, 0, {1.0}, {1.0}, kBadSize, {}, {}},
        {"no parameters", 0, 5, {1.0}, {1.0}, kBadSize, {}, {}},
        {"negative sizes with m >= n", -3, -1, {1.0}, {1.0}, kBadSize, {}, {}},
        // parameter 1 has no derivative: A A^T = [[14, 0], [0, 0]] is kept uninverted in q
        {"zero row of A", 2, 3, {1.0, 0.0, 2.0, 0.0, 3.0, 0.0}, {1.0, 2.0, 3.0}, kDegenerate, {},
         {14.0, 0.0, 0.0, 0.0}},
        // element counts beyond INT32_MAX, refused before anything is read
        {"normal matrix too large", 46341, 46341, {1.0}, {1.0}, kBadSize, {}, {}},
        {"design matrix too large", 2, INT32_MAX, {1.0}, {1.0}, kBadSize, {}, {}},
        {"largest sizes", INT32_MAX, INT32_MAX, {1.0}, {1.0}, kBadSize, {}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<double> x(16, kSentinel);
        std::vector<double> q(16, kSentinel);
        EXPECT_EQ(Lsq(row.a.data(), row.y.data(), row.n, row.m, x.data(), q.data()), row.status);
        for (size_t i = 0; i < x.size(); ++i) {
            EXPECT_EQ(x[i], i < row.x.size() ? row.x[i] : kSentinel) << i;
        }
        for (size_t i = 0; i < q.size(); ++i) {
            EXPECT_EQ(q[i], i < row.q.size() ? row.q[i] : kSentinel) << i;
        }
    }
}

TEST(Lsq, MatchesEigenOnOverdeterminedProblems)
{
    struct Shape {
        int n;
        int m;
    };
    const Shape shapes[] = {{1, 1}, {1, 6}, {3, 3}, {4, 9}, {7, 30}};
    std::mt19937 rng(20240511);
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.n) + " x " + std::to_string(shape.m));
        const Matrix h = RandomMatrix(rng, shape.m, shape.n);
        const Vector y = RandomMatrix(rng, shape.m, 1, -10.0, 10.0);
        const WeightedReference ref = SolveWeighted(h, y, Vector::Ones(shape.m));

        const std::vector<double> a = ColumnMajor(h.transpose());
        std::vector<double> x(static_cast<size_t>(shape.n), kSentinel);
        std::vector<double> q(static_cast<size_t>(shape.n * shape.n), kSentinel);
        ASSERT_EQ(Lsq(a.data(), y.data(), shape.n, shape.m, x.data(), q.data()), GNSENSORS_ESTIMATION_OK);
        EXPECT_LT(RelativeError(FromColumnMajor(x, shape.n, 1), ref.x), kTolerance);
        EXPECT_LT(RelativeError(FromColumnMajor(q, shape.n, shape.n), ref.q), kTolerance);
    }
}

TEST(LsqWeightSolve, MatchesEigenWithBothWeightFormsAndStrides)
{
    struct Row {
        const char *name;
        int n;
        int m;
        int strideH;
        int strideQ;
        uint8_t flag;
        bool withQ;
    };
    const Row rows[] = {
        {"direct weights, dense rows", 4, 8, 4, 4, kDirect, true},
        {"square-root weights, padded rows", 4, 10, 6, 5, kSquareRoots, true},
        {"flag 2 squares v like flag 0", 3, 5, 3, 7, 2, true},
        {"flag 255 squares v like flag 0", 5, 12, 8, 5, 255, true},
        {"null Q", 5, 12, 9, 5, kDirect, false},
        {"one parameter, one measurement", 1, 1, 1, 1, kSquareRoots, true},
        {"as many measurements as parameters", 6, 6, 7, 8, kDirect, true},
    };
    std::mt19937 rng(77);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Matrix h = RandomMatrix(rng, row.m, row.n);
        const Vector y = RandomMatrix(rng, row.m, 1, -100.0, 100.0);
        const Vector v = RandomMatrix(rng, row.m, 1, 0.5, 2.0);
        const Vector w = row.flag == kDirect ? v : Vector(v.cwiseProduct(v));
        const WeightedReference ref = SolveWeighted(h, y, w);

        // NaN between the rows of H poisons the result if the padding is ever read.
        const std::vector<double> hs = Strided(h, row.strideH, nan);
        std::vector<double> x(static_cast<size_t>(row.n), kSentinel);
        std::vector<double> q(static_cast<size_t>(row.n * row.strideQ), kSentinel);
        const double trace = LsqWeightSolve(row.flag, row.strideH, row.strideQ, hs.data(), y.data(), v.data(),
                                            x.data(), row.withQ ? q.data() : nullptr, row.n, row.m);

        EXPECT_NEAR(trace, ref.q.trace(), kTolerance * ref.q.trace());
        EXPECT_LT(RelativeError(FromColumnMajor(x, row.n, 1), ref.x), kTolerance);
        for (int i = 0; i < row.n; ++i) {
            for (int j = 0; j < row.strideQ; ++j) {
                const double value = q[static_cast<size_t>(i * row.strideQ + j)];
                if (!row.withQ || j >= row.n) {
                    EXPECT_TRUE(SameBits(value, kSentinel)) << i << ", " << j;
                } else {
                    EXPECT_NEAR(value, ref.q(i, j), kTolerance * ref.q.cwiseAbs().maxCoeff()) << i << ", " << j;
                }
            }
        }
    }
}

// The forms of the weights and the two functions agree exactly: the same products are summed in the same order.
TEST(LsqWeightSolve, AgreesWithLsqAndBetweenWeightForms)
{
    constexpr int n = 4;
    constexpr int m = 9;
    std::mt19937 rng(5);
    const Matrix h = RandomMatrix(rng, m, n);
    const Vector y = RandomMatrix(rng, m, 1, -50.0, 50.0);
    const std::vector<double> hs = Strided(h, n, 0.0);

    const std::vector<double> a = ColumnMajor(h.transpose());
    std::vector<double> lsqX(n);
    std::vector<double> lsqQ(n * n);
    ASSERT_EQ(Lsq(a.data(), y.data(), n, m, lsqX.data(), lsqQ.data()), GNSENSORS_ESTIMATION_OK);
    double lsqTrace = 0.0;
    for (int k = 0; k < n; ++k) {
        lsqTrace += lsqQ[static_cast<size_t>(k + k * n)];
    }

    const std::vector<double> ones(m, 1.0);
    std::vector<double> unitX(n);
    std::vector<double> unitQ(n * n);
    const double unitTrace = LsqWeightSolve(kDirect, n, n, hs.data(), y.data(), ones.data(), unitX.data(),
                                            unitQ.data(), n, m);
    EXPECT_TRUE(SameBits(unitX, lsqX));
    EXPECT_TRUE(SameBits(unitTrace, lsqTrace));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            EXPECT_TRUE(SameBits(unitQ[static_cast<size_t>(i * n + j)], lsqQ[static_cast<size_t>(i + j * n)]))
                << i << ", " << j;
        }
    }

    // Square roots of 2 are weights of 4: the same solution, and a cofactor matrix a quarter of the unit one.
    const std::vector<double> twos(m, 2.0);
    const std::vector<double> fours(m, 4.0);
    std::vector<double> rootX(n);
    std::vector<double> directX(n);
    const double rootTrace = LsqWeightSolve(kSquareRoots, n, n, hs.data(), y.data(), twos.data(), rootX.data(),
                                            nullptr, n, m);
    const double directTrace = LsqWeightSolve(kDirect, n, n, hs.data(), y.data(), fours.data(), directX.data(),
                                              nullptr, n, m);
    EXPECT_TRUE(SameBits(rootX, directX));
    EXPECT_TRUE(SameBits(rootTrace, directTrace));
    EXPECT_DOUBLE_EQ(rootTrace, unitTrace / 4.0);
    EXPECT_LT(RelativeError(FromColumnMajor(rootX, n, 1), FromColumnMajor(unitX, n, 1)), kTolerance);
}

TEST(LsqWeightSolve, FailuresAndWhatTheyWrite)
{
    struct Row {
        const char *name;
        int32_t n;
        int32_t m;
        int32_t strideQ;
        std::vector<double> h;  // rows of n doubles, stride n; a single element where it must not be read
        std::vector<double> v;  // direct weights
        bool withQ;
        double result;
        std::vector<double> q;  // expected leading entries of q (stride strideQ); empty when untouched
    };
    const Row rows[] = {
        {"fewer measurements than parameters", 3, 2, 3, std::vector<double>(6, 1.0), {1.0, 1.0}, true,
         kTraceDegenerate, {}},
        // m < n is tested before n < 1
        {"m < n with no parameters", 0, -1, 1, {1.0}, {1.0}, true, kTraceDegenerate, {}},
        {"no parameters, no measurements", 0, 0, 1, {1.0}, {1.0}, true, kTraceBadSize, {}},
        {"no parameters", 0, 4, 1, {1.0}, {1.0}, true, kTraceBadSize, {}},
        {"negative sizes with m >= n", -4, -2, 1, {1.0}, {1.0}, true, kTraceBadSize, {}},
        // parameter 1 has no derivative: H^T W H = [[1 + 4 + 18, 0], [0, 0]], copied out uninverted
        {"zero column of H", 2, 3, 3, {1.0, 0.0, 2.0, 0.0, 3.0, 0.0}, {1.0, 1.0, 2.0}, true, kTraceDegenerate,
         {23.0, 0.0, kSentinel, 0.0, 0.0}},
        {"zero column of H, null Q", 2, 3, 3, {1.0, 0.0, 2.0, 0.0, 3.0, 0.0}, {1.0, 1.0, 2.0}, false, kTraceDegenerate,
         {}},
        {"all weights zero", 2, 2, 2, {1.0, 2.0, 3.0, 5.0}, {0.0, 0.0}, true, kTraceDegenerate, {0.0, 0.0, 0.0, 0.0}},
        // element counts beyond INT32_MAX, refused before anything is read
        {"normal matrix too large", 46341, 46341, 46341, {1.0}, {1.0}, true, kTraceBadSize, {}},
        {"design matrix too large", 2, INT32_MAX, 2, {1.0}, {1.0}, true, kTraceBadSize, {}},
        {"largest sizes", INT32_MAX, INT32_MAX, INT32_MAX, {1.0}, {1.0}, true, kTraceBadSize, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<double> y(row.v.size(), 1.0);
        std::vector<double> x(16, kSentinel);
        std::vector<double> q(16, kSentinel);
        const double result = LsqWeightSolve(kDirect, row.n, row.strideQ, row.h.data(), y.data(), row.v.data(),
                                             x.data(), row.withQ ? q.data() : nullptr, row.n, row.m);
        EXPECT_EQ(result, row.result);
        for (size_t i = 0; i < x.size(); ++i) {
            EXPECT_TRUE(SameBits(x[i], kSentinel)) << i;
        }
        for (size_t i = 0; i < q.size(); ++i) {
            EXPECT_EQ(q[i], i < row.q.size() ? row.q[i] : kSentinel) << i;
        }
    }
}

// Small integers keep every product and sum exact, so the normal matrix is known bit for bit.
struct IntegerProblem {
    static constexpr int n = 3;
    static constexpr int m = 6;
    Matrix h = (Matrix(m, n) << 1, 2, 0, -1, 0, 3, 2, 2, 1, 0, 1, -2, 3, -1, 1, 1, 1, 1).finished();
    Vector y = (Vector(m) << 4, -2, 7, 1, 0, 3).finished();
};

TEST(Lsq, HeapExhaustionAtEachAllocation)
{
    const gnsensors::test::ScratchNotKept notKept;  // one heap block per scratch, freed in the call
    const IntegerProblem p;
    const std::vector<double> a = ColumnMajor(p.h.transpose());
    const std::vector<double> normal = ColumnMajor(p.h.transpose() * p.h);
    std::vector<double> x;
    std::vector<double> q;
    const size_t clean = ForEachAllocationFailure(
        [&] {
            x.assign(p.n, kSentinel);
            q.assign(p.n * p.n, kSentinel);
            return Lsq(a.data(), p.y.data(), p.n, p.m, x.data(), q.data());
        },
        [&](size_t k, int32_t status, const gnsensors::test::AllocationReport &report) {
            SCOPED_TRACE(k);
            EXPECT_EQ(status, kBadSize);
            EXPECT_EQ(report.outstanding, 0);
            EXPECT_TRUE(SameBits(x, std::vector<double>(p.n, kSentinel)));
            // The scratch block is the only one: the inversion of an order up to 8 takes none.
            EXPECT_TRUE(SameBits(q, k == 1 ? std::vector<double>(p.n * p.n, kSentinel) : normal));
        });
    EXPECT_EQ(clean, 1u);
    EXPECT_LT(RelativeError(FromColumnMajor(q, p.n, p.n), (p.h.transpose() * p.h).inverse()), kTolerance);
}

TEST(LsqWeightSolve, HeapExhaustionAtEachAllocation)
{
    const gnsensors::test::ScratchNotKept notKept;  // one heap block per scratch, freed in the call
    const IntegerProblem p;
    const std::vector<double> hs = Strided(p.h, p.n + 1, 0.0);
    const std::vector<double> v(p.m, 2.0);
    // Square roots of 2 are weights of 4; H^T W H is symmetric and exact, so its rows are its columns.
    const std::vector<double> normal = ColumnMajor(4.0 * p.h.transpose() * p.h);
    constexpr size_t kOwnBlocks = 1;  // w, H^T, H^T W, u and the normal matrix in one; the inversion's follow
    for (const bool withQ : {true, false}) {
        SCOPED_TRACE(withQ ? "with Q" : "null Q");
        std::vector<double> x;
        std::vector<double> q;
        const size_t clean = ForEachAllocationFailure(
            [&] {
                x.assign(p.n, kSentinel);
                q.assign(p.n * p.n, kSentinel);
                return LsqWeightSolve(kSquareRoots, p.n + 1, p.n, hs.data(), p.y.data(), v.data(), x.data(),
                                      withQ ? q.data() : nullptr, p.n, p.m);
            },
            [&](size_t k, double result, const gnsensors::test::AllocationReport &report) {
                SCOPED_TRACE(k);
                EXPECT_EQ(result, kTraceBadSize);
                EXPECT_EQ(report.outstanding, 0);
                EXPECT_TRUE(SameBits(x, std::vector<double>(p.n, kSentinel)));
                // A failure of the function's own blocks writes nothing; the inversion's leaves the normal
                // matrix uninverted, and q receives it as after any failed inversion.
                const bool inversionFailed = withQ && k > kOwnBlocks;
                EXPECT_TRUE(SameBits(q, inversionFailed ? normal : std::vector<double>(p.n * p.n, kSentinel)));
            });
        EXPECT_EQ(clean, kOwnBlocks);  // the inversion of an order up to 8 takes none
        const WeightedReference ref = SolveWeighted(p.h, p.y, Vector::Constant(p.m, 4.0));
        EXPECT_LT(RelativeError(FromColumnMajor(x, p.n, 1), ref.x), kTolerance);
    }
}

}  // namespace

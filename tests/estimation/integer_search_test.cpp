// SPDX-License-Identifier: Apache-2.0
// IntegerLeastSquares against an exhaustive search over a box that provably holds the two best vectors
// (squared norms from Eigen's inverse of Q), against its own invariances on problems too large to enumerate,
// on a published worked example, and on every refusal with the outputs left as they were.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/estimation.h"
#include "tests/estimation/test_problems.h"

namespace {

using gnsensors::test::ColumnMajor;
using gnsensors::test::Matrix;
using gnsensors::test::RandomCovariance;
using gnsensors::test::RandomMatrix;
using gnsensors::test::Vector;
using Flat = std::vector<double>;

struct Answer {
    int32_t status = -1;
    Flat fixed;
    double norms[2] = {0.0, 0.0};
    double ratio = 0.0;
};

Answer Solve(const Vector &a, const Matrix &q)
{
    const auto n = static_cast<int32_t>(a.size());
    Flat work(static_cast<size_t>(GNSENSORS_ILS_WORK_DOUBLES(n)));
    Answer answer;
    answer.fixed.assign(2 * static_cast<size_t>(n), 0.0);
    const Flat qf = ColumnMajor(q);
    answer.status = IntegerLeastSquares(a.data(), qf.data(), n, work.data(), static_cast<int32_t>(work.size()),
                                        answer.fixed.data(), answer.norms, &answer.ratio);
    return answer;
}

double Norm(const Vector &a, const Matrix &qInverse, const Vector &z)
{
    const Vector e = a - z;
    return e.dot(qInverse * e);
}

Vector Candidate(const Answer &answer, size_t which, size_t n)
{
    Vector z(static_cast<Eigen::Index>(n));
    for (size_t i = 0; i < n; ++i) {
        z(static_cast<Eigen::Index>(i)) = answer.fixed[which * n + i];
    }
    return z;
}

struct Exhaustive {
    Vector best, second;
    double bestNorm = std::numeric_limits<double>::infinity();
    double secondNorm = std::numeric_limits<double>::infinity();
};

// Every integer vector in the box |a_i - z_i| <= sqrt(chi2 q_ii), which holds every vector of norm <= chi2;
// chi2 is the second smallest norm among rounding and its 2n unit neighbours, so the two best lie inside.
Exhaustive Enumerate(const Vector &a, const Matrix &q)
{
    const Eigen::Index n = a.size();
    const Matrix qi = q.inverse();
    const Vector rounded = a.array().round().matrix();
    std::vector<double> seeds{Norm(a, qi, rounded)};
    for (Eigen::Index i = 0; i < n; ++i) {
        for (double s : {-1.0, 1.0}) {
            Vector z = rounded;
            z(i) += s;
            seeds.push_back(Norm(a, qi, z));
        }
    }
    std::sort(seeds.begin(), seeds.end());
    const double chi2 = seeds[1] * (1.0 + 1e-9);
    Vector lo(n), hi(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double r = std::sqrt(chi2 * q(i, i));
        lo(i) = std::ceil(a(i) - r);
        hi(i) = std::floor(a(i) + r);
    }
    Exhaustive out;
    Vector z = lo;
    for (;;) {
        const double norm = Norm(a, qi, z);
        if (norm < out.bestNorm) {
            out.second = out.best;
            out.secondNorm = out.bestNorm;
            out.best = z;
            out.bestNorm = norm;
        } else if (norm < out.secondNorm) {
            out.second = z;
            out.secondNorm = norm;
        }
        Eigen::Index i = 0;
        while (i < n && z(i) == hi(i)) {
            z(i) = lo(i);
            ++i;
        }
        if (i == n) {
            break;
        }
        z(i) += 1.0;
    }
    return out;
}

// A covariance shaped like single-epoch float ambiguities: a few directions (position) carry most of the
// variance and the rest is small, so the ambiguities are strongly correlated and rounding is a poor guess.
Matrix ElongatedCovariance(std::mt19937 &rng, int n, double spread, double floor)
{
    const Matrix g = RandomMatrix(rng, n, 3);
    return spread * g * g.transpose() + floor * Matrix::Identity(n, n);
}

// A random unimodular matrix of small entries (so that U^T Q U stays well conditioned): a permutation times n
// elementary column operations, each adding or subtracting one column to another.
Matrix Unimodular(std::mt19937 &rng, int n)
{
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        order[static_cast<size_t>(i)] = i;
    }
    std::shuffle(order.begin(), order.end(), rng);
    Matrix u = Matrix::Zero(n, n);
    for (int i = 0; i < n; ++i) {
        u(i, order[static_cast<size_t>(i)]) = 1.0;
    }
    std::uniform_int_distribution<int> column(0, n - 1);
    std::bernoulli_distribution sign(0.5);
    for (int step = 0; step < n; ++step) {
        const int from = column(rng);
        const int to = column(rng);
        if (from != to) {
            u.col(to) += (sign(rng) ? 1.0 : -1.0) * u.col(from);
        }
    }
    return u;
}

TEST(IntegerLeastSquares, MatchesExhaustiveSearchOnSmallProblems)
{
    std::mt19937 rng(20240527);
    std::uniform_real_distribution<double> amb(-40.0, 40.0);
    std::uniform_real_distribution<double> scale(0.02, 0.6);
    for (int n = 1; n <= 6; ++n) {
        for (int trial = 0; trial < 40; ++trial) {
            SCOPED_TRACE(testing::Message() << "n " << n << " trial " << trial);
            const Matrix q = scale(rng) * RandomCovariance(rng, n);
            Vector a(n);
            for (int i = 0; i < n; ++i) {
                a(i) = amb(rng);
            }
            const Answer got = Solve(a, q);
            ASSERT_EQ(got.status, GNSENSORS_ILS_OK);
            const Exhaustive want = Enumerate(a, q);
            const auto size = static_cast<size_t>(n);
            EXPECT_EQ(Candidate(got, 0, size), want.best);
            EXPECT_EQ(Candidate(got, 1, size), want.second);
            EXPECT_NEAR(got.norms[0], want.bestNorm, 1e-9 * (1.0 + want.bestNorm));
            EXPECT_NEAR(got.norms[1], want.secondNorm, 1e-9 * (1.0 + want.secondNorm));
            EXPECT_EQ(got.ratio, got.norms[1] / got.norms[0]);
        }
    }
}

// Strongly correlated problems of up to 6 ambiguities, where decorrelation and the shrinking ellipsoid do the
// work; the box is larger, so fewer trials.
TEST(IntegerLeastSquares, MatchesExhaustiveSearchOnCorrelatedProblems)
{
    std::mt19937 rng(4711);
    std::uniform_real_distribution<double> amb(-5.0, 5.0);
    for (int n = 2; n <= 6; ++n) {
        for (int trial = 0; trial < 6; ++trial) {
            SCOPED_TRACE(testing::Message() << "n " << n << " trial " << trial);
            const Matrix q = ElongatedCovariance(rng, n, 0.6, 0.02);
            Vector a(n);
            for (int i = 0; i < n; ++i) {
                a(i) = amb(rng);
            }
            const Answer got = Solve(a, q);
            ASSERT_EQ(got.status, GNSENSORS_ILS_OK);
            const Exhaustive want = Enumerate(a, q);
            const auto size = static_cast<size_t>(n);
            EXPECT_EQ(Candidate(got, 0, size), want.best);
            EXPECT_EQ(Candidate(got, 1, size), want.second);
            EXPECT_NEAR(got.norms[0], want.bestNorm, 1e-8 * (1.0 + want.bestNorm));
            EXPECT_NEAR(got.norms[1], want.secondNorm, 1e-8 * (1.0 + want.secondNorm));
        }
    }
}

// The three-ambiguity example of de Jonge and Tiberius (1996): its integer least-squares solution is (5, 3, 4),
// far from the rounded (5, 3, 3).
TEST(IntegerLeastSquares, PublishedThreeDimensionalExample)
{
    Matrix q(3, 3);
    q << 6.290, 5.978, 0.544, 5.978, 6.292, 2.340, 0.544, 2.340, 6.288;
    Vector a(3);
    a << 5.45, 3.10, 2.97;
    const Answer got = Solve(a, q);
    ASSERT_EQ(got.status, GNSENSORS_ILS_OK);
    Vector want(3);
    want << 5.0, 3.0, 4.0;
    EXPECT_EQ(Candidate(got, 0, 3), want);
    EXPECT_NEAR(got.norms[0], Norm(a, q.inverse(), want), 1e-12);
}

// One ambiguity: the nearest integer and the next one on the side of the float value, norms (a - z)^2 / q.
TEST(IntegerLeastSquares, OneAmbiguity)
{
    struct Row {
        double a, q, best, second;
    } rows[] = {
        {0.3, 0.01, 0.0, 1.0},      // nearer to 0, then 1
        {-2.7, 4.0, -3.0, -2.0},    // nearer to -3, then -2
        {7.0, 0.25, 7.0, 8.0},      // on an integer: norm 0, ratio infinite; of the tied neighbours the upper is tried first
        {-1e9, 1.0, -1e9, -1e9 + 1.0},  // at the float limit
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.a);
        Vector a(1);
        a << row.a;
        Matrix q(1, 1);
        q << row.q;
        const Answer got = Solve(a, q);
        ASSERT_EQ(got.status, GNSENSORS_ILS_OK);
        EXPECT_EQ(got.fixed[0], row.best);
        EXPECT_EQ(got.fixed[1], row.second);
        EXPECT_DOUBLE_EQ(got.norms[0], (row.a - row.best) * (row.a - row.best) / row.q);
        EXPECT_DOUBLE_EQ(got.norms[1], (row.a - row.second) * (row.a - row.second) / row.q);
        if (got.norms[0] == 0.0) {
            EXPECT_EQ(got.ratio, std::numeric_limits<double>::infinity());
        }
    }
}

// Integer least squares commutes with unimodular changes of the ambiguities (a' = U^T a, Q' = U^T Q U gives
// z' = U^T z with the same norms) and with integer shifts (a + k gives z + k). Checked up to the largest
// dimension, where nothing can be enumerated; the upper triangle of q is filled with garbage to show that it
// is never read.
TEST(IntegerLeastSquares, InvariantUnderIntegerTransformsUpToTheLargestDimension)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> amb(-30.0, 30.0);
    std::uniform_int_distribution<int> shift(-1000, 1000);
    std::normal_distribution<double> unit(0.0, 1.0);
    for (int n : {7, 12, 24, 40, GNSENSORS_ILS_MAX_DIMENSION}) {
        SCOPED_TRACE(n);
        // Float ambiguities as an epoch gives them: integers plus noise drawn with covariance Q.
        const Matrix q = ElongatedCovariance(rng, n, 4.0, 0.002);
        const Matrix chol = q.llt().matrixL();
        Vector noise(n);
        Vector a(n);
        Vector k(n);
        for (int i = 0; i < n; ++i) {
            noise(i) = unit(rng);
            a(i) = std::round(amb(rng));
            k(i) = shift(rng);
        }
        a += chol * noise;
        const Answer base = Solve(a, q);
        ASSERT_EQ(base.status, GNSENSORS_ILS_OK);
        const auto size = static_cast<size_t>(n);
        const Matrix qi = q.inverse();
        EXPECT_NEAR(base.norms[0], Norm(a, qi, Candidate(base, 0, size)), 1e-7 * (1.0 + base.norms[0]));
        EXPECT_NEAR(base.norms[1], Norm(a, qi, Candidate(base, 1, size)), 1e-7 * (1.0 + base.norms[1]));
        EXPECT_LE(base.norms[0], Norm(a, qi, a.array().round().matrix()));
        EXPECT_LE(base.norms[0], base.norms[1]);

        const Answer shifted = Solve(a + k, q);
        ASSERT_EQ(shifted.status, GNSENSORS_ILS_OK);
        EXPECT_EQ(Candidate(shifted, 0, size), Candidate(base, 0, size) + k);
        EXPECT_EQ(Candidate(shifted, 1, size), Candidate(base, 1, size) + k);

        const Matrix u = Unimodular(rng, n);
        Matrix qu = u.transpose() * q * u;
        qu = 0.5 * (qu + qu.transpose()).eval();
        for (int j = 1; j < n; ++j) {
            for (int i = 0; i < j; ++i) {
                qu(i, j) = -1e300;  // upper triangle: never read
            }
        }
        const Answer moved = Solve(u.transpose() * a, qu);
        ASSERT_EQ(moved.status, GNSENSORS_ILS_OK);
        EXPECT_EQ(Candidate(moved, 0, size), u.transpose() * Candidate(base, 0, size));
        EXPECT_NEAR(moved.norms[0], base.norms[0], 1e-6 * (1.0 + base.norms[0]));
        EXPECT_NEAR(moved.norms[1], base.norms[1], 1e-6 * (1.0 + base.norms[1]));
    }
}

// Float values far from every lattice point in each of the largest number of dimensions, with an elongated
// covariance: the ellipsoid of
// the best pair holds far too many vectors, and the call gives up at its node budget without writing.
TEST(IntegerLeastSquares, GivesUpAtTheNodeBudget)
{
    constexpr int32_t n = GNSENSORS_ILS_MAX_DIMENSION;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> amb(-30.0, 30.0);
    const Matrix q = ElongatedCovariance(rng, n, 4.0, 0.002);
    Vector a(n);
    for (int i = 0; i < n; ++i) {
        a(i) = amb(rng);
    }
    const Flat qf = ColumnMajor(q);
    Flat work(static_cast<size_t>(GNSENSORS_ILS_WORK_DOUBLES(n)));
    Flat fixed(2 * n, 0.5);
    double norms[2] = {-1.0, -1.0};
    double ratio = -1.0;
    EXPECT_EQ(IntegerLeastSquares(a.data(), qf.data(), n, work.data(), static_cast<int32_t>(work.size()),
                                  fixed.data(), norms, &ratio),
              GNSENSORS_ILS_SEARCH_LIMIT);
    EXPECT_EQ(fixed, Flat(2 * n, 0.5));
    EXPECT_EQ(norms[0], -1.0);
    EXPECT_EQ(ratio, -1.0);
}

TEST(IntegerLeastSquares, RefusesAndLeavesOutputsUntouched)
{
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Row {
        const char *name;
        int32_t n;
        int32_t workShort;  // doubles fewer than the documented workspace
        Flat a, q;          // q column-major
        int32_t status;
    } rows[] = {
        {"no ambiguity", 0, 0, {0.0}, {1.0}, GNSENSORS_ILS_BAD_SIZE},
        {"negative dimension", -3, 0, {0.0}, {1.0}, GNSENSORS_ILS_BAD_SIZE},
        {"one beyond the largest", GNSENSORS_ILS_MAX_DIMENSION + 1, 0, {}, {}, GNSENSORS_ILS_BAD_SIZE},
        {"workspace one short", 2, 1, {0.2, 0.4}, {1, 0, 0, 1}, GNSENSORS_ILS_BAD_SIZE},
        {"NaN ambiguity", 2, 0, {kNan, 0.4}, {1, 0, 0, 1}, GNSENSORS_ILS_BAD_INPUT},
        {"infinite ambiguity", 2, 0, {0.1, -kInf}, {1, 0, 0, 1}, GNSENSORS_ILS_BAD_INPUT},
        {"beyond the float limit", 1, 0, {1.5e9}, {1}, GNSENSORS_ILS_BAD_INPUT},
        {"bad size checked before bad input", 0, 0, {kNan}, {1}, GNSENSORS_ILS_BAD_SIZE},
        {"negative variance", 2, 0, {0.2, 0.4}, {1, 0, 0, -1}, GNSENSORS_ILS_NOT_POSITIVE_DEFINITE},
        {"zero variance", 2, 0, {0.2, 0.4}, {0, 0, 0, 1}, GNSENSORS_ILS_NOT_POSITIVE_DEFINITE},
        {"indefinite (correlation above 1)", 2, 0, {0.2, 0.4}, {1, 2, 0, 1}, GNSENSORS_ILS_NOT_POSITIVE_DEFINITE},
        {"singular (rank one)", 2, 0, {0.2, 0.4}, {1, 2, 2, 4}, GNSENSORS_ILS_NOT_POSITIVE_DEFINITE},
        {"NaN covariance", 2, 0, {0.2, 0.4}, {1, kNan, 0, 1}, GNSENSORS_ILS_NOT_POSITIVE_DEFINITE},
        {"infinite variance", 2, 0, {0.2, 0.4}, {kInf, 0, 0, 1}, GNSENSORS_ILS_NOT_POSITIVE_DEFINITE},
        // Positive definite in exact arithmetic but conditioned beyond 1e12: refused as nearly singular.
        {"nearly singular", 2, 0, {0.2, 0.4}, {1, 1, 1, 1 + 1e-13}, GNSENSORS_ILS_NOT_POSITIVE_DEFINITE},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const int32_t size = std::max(row.n, 1);
        const auto count = static_cast<size_t>(size);
        Flat a = row.a;
        a.resize(count, 0.0);
        Flat q = row.q;
        if (q.size() < count * count) {
            q.assign(count * count, 0.0);
            for (size_t i = 0; i < count; ++i) {
                q[i * (count + 1)] = 1.0;
            }
        }
        const int32_t need = GNSENSORS_ILS_WORK_DOUBLES(size);
        Flat work(static_cast<size_t>(need), 0.0);
        Flat fixed(2 * count, -7.5);
        double norms[2] = {-1.25, -2.5};
        double ratio = -3.75;
        const int32_t status = IntegerLeastSquares(a.data(), q.data(), row.n, work.data(), need - row.workShort,
                                                   fixed.data(), norms, &ratio);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(fixed, Flat(2 * count, -7.5));
        EXPECT_EQ(norms[0], -1.25);
        EXPECT_EQ(norms[1], -2.5);
        EXPECT_EQ(ratio, -3.75);
    }
}

}  // namespace

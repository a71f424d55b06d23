// SPDX-License-Identifier: Apache-2.0
// The estimation family (least_squares.cpp, kalman_update.cpp, dilution_of_precision.cpp, normal_matrix.h),
// now built on the matrix kernels, against its in-order reference: every result and output bit for bit (any
// two NaNs count as equal), on random shapes, odd sizes, inactive states and special entries.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/estimation.h"
#include "tests/reference/estimation_reference.h"
#include "tests/support/bit_compare.h"

namespace ref = gnsensors::reference;

namespace {

using Flat = std::vector<double>;

// Bit for bit, any two NaNs equal.
bool Same(double a, double b)
{
    return gnsensors::test::SameOrBothNan(a, b);
}

bool Same(const Flat &a, const Flat &b)
{
    return gnsensors::test::SameOrBothNan(a, b);
}

// One engine with a fixed seed feeds every draw, so the order of calls fixes all later shapes and
// values: an extra or moved draw changes every case after it. Each test builds its own Source, so
// neither depends on whether the other ran.
struct Source {
    std::mt19937_64 rng{20251224};

    // Both bounds are inclusive.
    int Size(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    Flat Values(size_t count, double lo, double hi, bool specials = false)
    {
        std::uniform_real_distribution<double> uniform(lo, hi);
        Flat f(count);
        for (double &v : f) {
            v = uniform(rng);
            // The short circuit skips the extra draw when specials is false. Otherwise about one
            // entry in 61 is replaced, by NaN or positive infinity with equal chance.
            if (specials && Size(0, 60) == 0) {
                v = Size(0, 1) == 0 ? std::numeric_limits<double>::quiet_NaN()
                                    : std::numeric_limits<double>::infinity();
            }
        }
        return f;
    }

    // Symmetric positive definite n x n, column-major.
    Flat Covariance(int n)
    {
        const auto nn = static_cast<size_t>(n);
        const Flat a = Values(nn * nn, -1.0, 1.0);
        Flat c(nn * nn);
        for (size_t j = 0; j < nn; ++j) {
            for (size_t i = 0; i < nn; ++i) {
                // The sum becomes A A^T + 0.5 I. The 0.5 on the diagonal keeps the matrix positive
                // definite even if A is singular: for n = 1 and a = 0.5 the entry is 0.75.
                double s = i == j ? 0.5 : 0.0;
                for (size_t x = 0; x < nn; ++x) {
                    // Entries (i, j) and (j, i) add the same products in the same order, so the
                    // result is exactly symmetric.
                    s += a[i + x * nn] * a[j + x * nn];
                }
                c[i + j * nn] = s;
            }
        }
        return c;
    }
};

TEST(EstimationIdentity, KalmanUpdatesEqualTheReference)
{
    Source src;
    for (int trial = 0; trial < 40; ++trial) {
        // Thirty small problems, then ten with 30 to 70 states. m is drawn independently of n, so
        // there can be more measurements than states.
        const int n = trial < 30 ? src.Size(1, 13) : src.Size(30, 70);
        const int m = src.Size(1, trial < 30 ? 9 : 33);
        const auto nn = static_cast<size_t>(n);
        const auto mm = static_cast<size_t>(m);
        // Trials 4, 9, ..., 39. Specials reach x, h and v, while p and r stay finite.
        const bool specials = trial % 5 == 4;
        SCOPED_TRACE(testing::Message() << "n " << n << " m " << m << (specials ? " with specials" : ""));
        Flat x = src.Values(nn, 1.0, 5.0, specials);
        // Some states switched off by value or variance, for KalmanFilter's packing.
        Flat p = src.Covariance(n);
        for (size_t i = 0; i < nn; ++i) {
            // A quarter of the states get value zero; a sixth of the rest, one in eight overall,
            // get a negative variance. A small problem can lose all its states, in which case the
            // comparison covers the refusal.
            if (src.Size(0, 3) == 0) {
                x[i] = 0.0;
            } else if (src.Size(0, 5) == 0) {
                p[i + i * nn] = -1.0;
            }
        }
        const Flat h = src.Values(nn * mm, -1.0, 1.0, specials);
        const Flat v = src.Values(mm, -3.0, 3.0, specials);
        const Flat r = src.Covariance(m);
        for (auto update : {&FilterSolution, &KalmanFilter}) {
            const auto reference = update == &FilterSolution ? &ref::FilterSolution : &ref::KalmanFilter;
            // The updates work in place, so each side needs its own copy of the same input.
            Flat xa = x;
            Flat pa = p;
            Flat xe = x;
            Flat pe = p;
            // The status is compared rather than required to be 0, and x and P are compared after
            // failures too.
            EXPECT_EQ(update(xa.data(), pa.data(), h.data(), v.data(), r.data(), n, m),
                      reference(xe.data(), pe.data(), h.data(), v.data(), r.data(), n, m));
            EXPECT_TRUE(Same(xa, xe));
            EXPECT_TRUE(Same(pa, pe));
        }
    }
}

TEST(EstimationIdentity, LeastSquaresAndDopEqualTheReference)
{
    Source src;
    for (int trial = 0; trial < 60; ++trial) {
        const int n = src.Size(1, 9);
        // m is at least n, so no trial is refused for having too few measurements.
        const int m = n + src.Size(0, 30);
        const auto nn = static_cast<size_t>(n);
        const auto mm = static_cast<size_t>(m);
        const bool specials = trial % 6 == 5;
        SCOPED_TRACE(testing::Message() << "n " << n << " m " << m << (specials ? " with specials" : ""));
        const Flat a = src.Values(nn * mm, -1.0, 1.0, specials);
        const Flat y = src.Values(mm, -10.0, 10.0, specials);
        // The prefill exposes an output entry that only one side writes, since the other side
        // still holds -7.
        Flat xa(nn, -7.0);
        Flat qa(nn * nn, -7.0);
        Flat xe = xa;
        Flat qe = qa;
        EXPECT_EQ(Lsq(a.data(), y.data(), n, m, xa.data(), qa.data()),
                  ref::Lsq(a.data(), y.data(), n, m, xe.data(), qe.data()));
        EXPECT_TRUE(Same(xa, xe));
        EXPECT_TRUE(Same(qa, qe));

        // Strides exceed n by up to 2. The padding in H holds random values, so using it on one
        // side only would show in the results.
        const int strideH = n + src.Size(0, 2);
        const int strideQ = n + src.Size(0, 2);
        const Flat h = src.Values(mm * static_cast<size_t>(strideH), -1.0, 1.0, specials);
        const Flat w = src.Values(mm, 0.1, 2.0, specials);
        // Form 0 takes w as square roots of the weights, form 1 as the weights themselves.
        for (const uint8_t form : {uint8_t{0}, uint8_t{1}}) {
            for (const bool withQ : {true, false}) {
                Flat x1(nn, -7.0);
                Flat q1(nn * static_cast<size_t>(strideQ), -7.0);
                Flat x2 = x1;
                Flat q2 = q1;
                // The result is a double that may be NaN, which EXPECT_EQ would reject even when
                // both sides agree.
                EXPECT_TRUE(Same(LsqWeightSolve(form, strideH, strideQ, h.data(), y.data(), w.data(), x1.data(),
                                                withQ ? q1.data() : nullptr, n, m),
                                 ref::LsqWeightSolve(form, strideH, strideQ, h.data(), y.data(), w.data(), x2.data(),
                                                     withQ ? q2.data() : nullptr, n, m)));
                EXPECT_TRUE(Same(x1, x2));
                EXPECT_TRUE(Same(q1, q2));
            }
        }
        EXPECT_TRUE(Same(SolveDop(strideH, h.data(), n, m), ref::SolveDop(strideH, h.data(), n, m)));
    }
}

}  // namespace

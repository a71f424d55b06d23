// SPDX-License-Identifier: Apache-2.0
// The Kalman updates with a sparse H (as in precise positioning: a few states per measurement), which take the
// products that skip H's zeros, against the in-order reference: every status and output bit for bit, with zeros
// of both signs in H, states no measurement sees, and special values wherever the sparse products must fall
// back to the dense ones (a non-finite P, or an F or K that overflows).
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/estimation.h"
#include "tests/matrix/scratch_keeping.h"
#include "tests/reference/estimation_reference.h"
#include "tests/support/alloc_failure.h"
#include "tests/support/bit_compare.h"

namespace ref = gnsensors::reference;

namespace {

using Flat = std::vector<double>;

using gnsensors::test::SameOrBothNan;

struct Source {
    std::mt19937_64 rng{20261225};

    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    size_t Index(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }

    // H (n x m, column j the derivatives of measurement j): states 0-3 in every measurement, `own` more
    // states per measurement, zeros of both signs elsewhere. Layout 0 draws the own states from all the rest;
    // layout 1 from the states up to n/2 (the rest, seen by no measurement, one run at the end); layout 2 from
    // the second and fourth quarters (runs of unseen states between runs of seen ones).
    Flat SparseDesign(size_t n, size_t m, size_t own, int layout)
    {
        Flat h(n * m);
        for (double &v : h) {
            v = Index(3) == 0 ? -0.0 : 0.0;
        }
        for (size_t j = 0; j < m; ++j) {
            for (size_t i = 0; i < 4 && i < n; ++i) {
                h[i + j * n] = Uniform(-1.0, 1.0);
            }
            for (size_t e = 0; e < own && n > 8; ++e) {
                size_t state = 4 + Index(n - 4);
                if (layout == 1) {
                    state = 4 + Index(n / 2 - 4);
                } else if (layout == 2) {
                    state = n / 4 + Index(n / 4) + (Index(2) == 0 ? 0 : n / 2);
                }
                h[state + j * n] = Uniform(-1.0, 1.0);
            }
        }
        return h;
    }

    Flat Covariance(size_t n)
    {
        Flat a(n * n);
        for (double &v : a) {
            v = Uniform(-1.0, 1.0);
        }
        Flat c(n * n);
        for (size_t j = 0; j < n; ++j) {
            for (size_t i = 0; i < n; ++i) {
                double s = i == j ? 0.5 : 0.0;
                for (size_t x = 0; x < n; ++x) {
                    s += a[i + x * n] * a[j + x * n];
                }
                c[i + j * n] = s;
            }
        }
        return c;
    }
};

TEST(SparseUpdate, EqualsTheReferenceBitForBit)
{
    Source src;
    const double inf = std::numeric_limits<double>::infinity();
    for (int trial = 0; trial < 40; ++trial) {
        const size_t n = trial < 30 ? 20 + src.Index(60) : 200;
        const size_t m = 4 + src.Index(trial < 30 ? 20 : 60);
        const size_t own = 1 + src.Index(3);
        const int layout = trial % 3;
        SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n << " m " << m << " layout "
                                        << trial % 3);
        Flat x(n);
        for (double &v : x) {
            v = src.Uniform(1.0, 5.0);
        }
        for (size_t i = 0; i < n; i += 7) {
            x[i] = 0.0;  // inactive for KalmanFilter
        }
        Flat p = src.Covariance(n);
        Flat h = src.SparseDesign(n, m, own, layout);
        Flat v(m);
        for (double &e : v) {
            e = src.Uniform(-3.0, 3.0);
        }
        const Flat r = src.Covariance(m);
        switch (trial % 8) {
            case 5:  // a non-finite P: the dense products, and a refusal
                p[src.Index(n * n)] = trial % 16 == 5 ? inf : std::nan("");
                break;
            case 6:  // an F that overflows: the dense Q
                for (size_t i = 0; i < n; ++i) {
                    p[i + 0 * n] = 1e300;
                    p[0 + i * n] = 1e300;
                }
                h[0] = 1e10;
                break;
            case 7:  // tiny and huge entries, underflowing products that round to zeros
                h[1] = 1e-300;
                p[1 + 1 * n] = 1e-20;
                v[0] = 1e200;
                break;
            default:
                break;
        }
        for (auto update : {&FilterSolution, &KalmanFilter}) {
            const auto reference = update == &FilterSolution ? &ref::FilterSolution : &ref::KalmanFilter;
            Flat xa = x;
            Flat pa = p;
            Flat xe = x;
            Flat pe = p;
            const auto nn = static_cast<int32_t>(n);
            const auto mm = static_cast<int32_t>(m);
            EXPECT_EQ(update(xa.data(), pa.data(), h.data(), v.data(), r.data(), nn, mm),
                      reference(xe.data(), pe.data(), h.data(), v.data(), r.data(), nn, mm));
            EXPECT_TRUE(SameOrBothNan(xa, xe));
            EXPECT_TRUE(SameOrBothNan(pa, pe));
        }
    }
}

// The sparse products' row lists live in a block of their own (size_t), apart from the doubles: a refusal of
// that block too is reported with nothing written and nothing left taken, and the update that gets every block
// gives the reference's bits.
TEST(SparseUpdate, HeapExhaustionAtEachBlock)
{
    const gnsensors::test::ScratchNotKept notKept;  // one heap block per scratch, freed in the call
    Source src;
    const size_t n = 64;  // 12 measurements of about 6 states each: sparse enough, with a state left out too
    const size_t m = 12;
    Flat x(n, 2.0);
    x[5] = 0.0;  // inactive for KalmanFilter
    const Flat p = src.Covariance(n);
    const Flat h = src.SparseDesign(n, m, 2, 1);
    const Flat v(m, 0.5);
    const Flat r = src.Covariance(m);
    const auto nn = static_cast<int32_t>(n);
    const auto mm = static_cast<int32_t>(m);
    // Blocks: the update's doubles, its row lists, the inversion's; KalmanFilter's selection and packing first.
    const struct {
        const char *name;
        int32_t (*update)(double *, double *, const double *, const double *, const double *, int32_t, int32_t);
        int32_t (*reference)(double *, double *, const double *, const double *, const double *, int32_t, int32_t);
        size_t blocks;
    } calls[] = {{"FilterSolution", &FilterSolution, &ref::FilterSolution, 3},
                 {"KalmanFilter", &KalmanFilter, &ref::KalmanFilter, 5}};
    for (const auto &call : calls) {
        SCOPED_TRACE(call.name);
        Flat xa = x;  // sized before the counting, so that refilling them takes no block
        Flat pa = p;
        const size_t clean = gnsensors::test::ForEachAllocationFailure(
            [&] {
                xa = x;
                pa = p;
                return call.update(xa.data(), pa.data(), h.data(), v.data(), r.data(), nn, mm);
            },
            [&](size_t k, int32_t status, const gnsensors::test::AllocationReport &report) {
                SCOPED_TRACE(k);
                EXPECT_EQ(status, 1);
                EXPECT_EQ(report.outstanding, 0);
                EXPECT_TRUE(gnsensors::test::SameBits(xa, x));
                EXPECT_TRUE(gnsensors::test::SameBits(pa, p));
            });
        EXPECT_EQ(clean, call.blocks);
        Flat xe = x;
        Flat pe = p;
        ASSERT_EQ(call.reference(xe.data(), pe.data(), h.data(), v.data(), r.data(), nn, mm), 0);
        EXPECT_TRUE(gnsensors::test::SameBits(xa, xe));
        EXPECT_TRUE(gnsensors::test::SameBits(pa, pe));
    }
}

}  // namespace

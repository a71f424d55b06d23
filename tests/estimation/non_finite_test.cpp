// SPDX-License-Identifier: Apache-2.0
// Non-finite input and overflow in the estimation functions: refused (3 for the updates and Lsq, -1 for the
// figures) with the outputs as they were, rather than reported as success with inf or NaN results.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/estimation.h"
#include "tests/estimation/test_problems.h"

namespace {

using gnsensors::test::SameBits;
using Flat = std::vector<double>;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A well-posed update of two states from two measurements, column-major.
struct Update {
    Flat x{1.0, 2.0};
    Flat p{2.0, 0.5, 0.5, 3.0};
    Flat h{1.0, 0.0, 0.5, 1.0};
    Flat v{0.3, -0.2};
    Flat r{1.0, 0.1, 0.1, 2.0};
};

TEST(NonFiniteEstimation, UpdatesRefuseAndLeaveStateAndCovariance)
{
    struct Row {
        const char *name;
        Flat Update::*field;
        size_t at;
        double value;
    };
    const Row rows[] = {
        {"infinite variance in R", &Update::r, 0, kInf},
        {"infinite covariance in R", &Update::r, 2, -kInf},
        {"NaN in R", &Update::r, 3, kNaN},
        {"infinite entry in P", &Update::p, 1, kInf},
        {"infinite entry in H", &Update::h, 2, kInf},
        {"infinite innovation", &Update::v, 1, kInf},
        {"NaN innovation", &Update::v, 0, kNaN},
        {"infinite state", &Update::x, 0, kInf},
        {"the updated state overflows", &Update::x, 1, 1.7e308},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Update input;
        (input.*row.field)[row.at] = row.value;
        if (row.value == 1.7e308) {
            input.v = {-1e308, 1.7e308};  // K v about 1.13e308: x + K v beyond the largest double
        }
        for (auto update : {&FilterSolution, &KalmanFilter}) {
            SCOPED_TRACE(update == &FilterSolution ? "FilterSolution" : "KalmanFilter");
            Update u = input;
            EXPECT_EQ(update(u.x.data(), u.p.data(), u.h.data(), u.v.data(), u.r.data(), 2, 2), 3);
            EXPECT_TRUE(SameBits(u.x, input.x));
            EXPECT_TRUE(SameBits(u.p, input.p));
        }
    }
    // The clean problem updates.
    Update u;
    EXPECT_EQ(FilterSolution(u.x.data(), u.p.data(), u.h.data(), u.v.data(), u.r.data(), 2, 2),
              GNSENSORS_ESTIMATION_OK);
}

TEST(NonFiniteEstimation, LeastSquaresAndDopRefuse)
{
    // Three measurements of two parameters; A is the transposed design matrix (2 x 3), h its rows (3 x 2).
    const Flat a = {1.0, 0.0, 0.0, 1.0, 1.0, 1.0};
    const Flat h = {1.0, 0.0, 0.0, 1.0, 1.0, 1.0};
    const Flat w = {1.0, 2.0, 1.0};
    struct Row {
        const char *name;
        Flat y;
        size_t hAt;  // an entry of h and a set to hValue; 6 for none
        double hValue;
    };
    const Row rows[] = {
        {"infinite measurement", {1.0, kInf, 2.0}, 6, 0.0},
        {"NaN measurement", {kNaN, 1.0, 2.0}, 6, 0.0},
        {"infinite design entry", {1.0, 2.0, 3.0}, 3, kInf},
        {"A y overflows", {1.7e308, 1.7e308, 1.7e308}, 6, 0.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Flat ar = a;
        Flat hr = h;
        if (row.hAt < 6) {
            ar[row.hAt] = row.hValue;
            hr[row.hAt] = row.hValue;
        }
        Flat x(2, -7.0);
        Flat q(4, -7.0);
        EXPECT_EQ(Lsq(ar.data(), row.y.data(), 2, 3, x.data(), q.data()), GNSENSORS_ESTIMATION_DEGENERATE);
        EXPECT_TRUE(SameBits(x, Flat(2, -7.0)));
        for (const uint8_t form : {uint8_t{0}, uint8_t{1}}) {
            Flat xw(2, -7.0);
            EXPECT_EQ(LsqWeightSolve(form, 2, 2, hr.data(), row.y.data(), w.data(), xw.data(), nullptr, 2, 3),
                      GNSENSORS_ESTIMATION_TRACE_DEGENERATE);
            EXPECT_TRUE(SameBits(xw, Flat(2, -7.0)));
        }
        EXPECT_EQ(SolveDop(2, hr.data(), 2, 3), row.hAt < 6 ? -1.0 : SolveDop(2, h.data(), 2, 3));
    }
}

}  // namespace

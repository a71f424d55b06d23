// SPDX-License-Identifier: Apache-2.0
// Dilutions from azimuth and elevation: the five figures against Eigen's inverse of the same design matrix,
// GDOP against SolveDop, the elevation mask as removal of the satellites below it, a textbook geometry,
// refusals that leave the record alone, and heap exhaustion at every allocation.
#include "gnsensors/estimation.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include "tests/support/alloc_failure.h"

namespace {

using gnsensors::test::ForEachAllocationFailure;

constexpr double kPi = 3.14159265358979323846;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr uint32_t kSeed = 1225;
// The estimation family's results (gnsensors/estimation.h), short for the tables.
constexpr int32_t kOk = GNSENSORS_ESTIMATION_OK;
constexpr int32_t kBadSize = GNSENSORS_ESTIMATION_BAD_SIZE;
constexpr int32_t kDegenerate = GNSENSORS_ESTIMATION_DEGENERATE;

DopSet Sentinel()
{
    DopSet d;
    std::memset(&d, 0x3C, sizeof d);
    return d;
}

bool Untouched(const DopSet &d)
{
    const DopSet s = Sentinel();
    return std::memcmp(&d, &s, sizeof d) == 0;
}

// The east-north-up-clock rows of the satellites at or above the mask.
Eigen::MatrixXd Design(const std::vector<double> &azEl, double mask)
{
    std::vector<size_t> used;
    for (size_t i = 0; i < azEl.size() / 2; ++i) {
        if (azEl[2 * i + 1] >= mask) {
            used.push_back(i);
        }
    }
    Eigen::MatrixXd h(static_cast<Eigen::Index>(used.size()), 4);
    for (Eigen::Index r = 0; r < h.rows(); ++r) {
        const double az = azEl[2 * used[static_cast<size_t>(r)]];
        const double el = azEl[2 * used[static_cast<size_t>(r)] + 1];
        h(r, 0) = -std::cos(el) * std::sin(az);
        h(r, 1) = -std::cos(el) * std::cos(az);
        h(r, 2) = -std::sin(el);
        h(r, 3) = 1.0;
    }
    return h;
}

TEST(SolveDopAzEl, AgreesWithEigenAndSolveDop)
{
    std::mt19937_64 rng(kSeed);
    std::uniform_real_distribution<double> az(0.0, 2.0 * kPi);
    std::uniform_real_distribution<double> el(-0.2, 0.5 * kPi);
    int checked = 0;
    for (int trial = 0; trial < 500; ++trial) {
        const int count = 4 + trial % 20;
        std::vector<double> azEl;
        for (int i = 0; i < count; ++i) {
            azEl.push_back(az(rng));
            azEl.push_back(el(rng));
        }
        const double mask = 0.1 * (trial % 4);
        const Eigen::MatrixXd h = Design(azEl, mask);
        DopSet dop = Sentinel();
        const int32_t rc = SolveDopAzEl(azEl.data(), count, mask, &dop);
        if (h.rows() < 4) {
            EXPECT_EQ(rc, kDegenerate);
            EXPECT_TRUE(Untouched(dop));
            continue;
        }
        const Eigen::Matrix4d q = (h.transpose() * h).inverse();
        if (q(3, 3) > 1e4) {
            continue;  // too close to singular for a fair comparison
        }
        ASSERT_EQ(rc, kOk);
        ++checked;
        EXPECT_EQ(dop.used, h.rows());
        EXPECT_EQ(dop.valid, 1);
        const double tol = 1e-10;
        EXPECT_NEAR(dop.gdop, std::sqrt(q.trace()), tol * dop.gdop);
        EXPECT_NEAR(dop.pdop, std::sqrt(q(0, 0) + q(1, 1) + q(2, 2)), tol * dop.pdop);
        EXPECT_NEAR(dop.hdop, std::sqrt(q(0, 0) + q(1, 1)), tol * dop.hdop);
        EXPECT_NEAR(dop.vdop, std::sqrt(q(2, 2)), tol * dop.vdop);
        EXPECT_NEAR(dop.tdop, std::sqrt(q(3, 3)), tol * dop.tdop);
        // SolveDop's trace of the same rows (row-major, stride 4).
        std::vector<double> rows(static_cast<size_t>(h.rows()) * 4);
        for (Eigen::Index r = 0; r < h.rows(); ++r) {
            for (int c = 0; c < 4; ++c) {
                rows[static_cast<size_t>(r) * 4 + static_cast<size_t>(c)] = h(r, c);
            }
        }
        const double trace = SolveDop(4, rows.data(), 4, static_cast<int32_t>(h.rows()));
        EXPECT_NEAR(dop.gdop * dop.gdop, trace, 1e-12 * trace);
    }
    EXPECT_GT(checked, 300);
}

// The mask removes satellites: the figures equal those of the list without them, bit for bit.
TEST(SolveDopAzEl, MaskRemovesTheLowSatellites)
{
    const std::vector<double> all = {0.1, 0.9, 1.2, 0.05, 2.0, 0.4, 3.0, 0.2613, 3.9, 1.3, 5.0, 0.7, 5.9, 0.26};
    const double mask = 15.0 * kPi / 180.0;  // 0.2618: keeps 0.9, 0.4, 1.3, 0.7
    const std::vector<double> kept = {0.1, 0.9, 2.0, 0.4, 3.9, 1.3, 5.0, 0.7};
    DopSet a{};
    DopSet b{};
    ASSERT_EQ(SolveDopAzEl(all.data(), 7, mask, &a), GNSENSORS_ESTIMATION_OK);
    ASSERT_EQ(SolveDopAzEl(kept.data(), 4, -kPi, &b), GNSENSORS_ESTIMATION_OK);
    EXPECT_EQ(a.used, 4);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    // A satellite exactly at the mask is used (0.26 keeps 0.2613 and 0.26 as well).
    DopSet c{};
    ASSERT_EQ(SolveDopAzEl(all.data(), 7, 0.26, &c), GNSENSORS_ESTIMATION_OK);
    EXPECT_EQ(c.used, 6);
}

// One satellite at zenith and three on the horizon 120 degrees apart, in closed form: H^T H has east and north
// entries 1.5 (uncoupled), so HDOP = sqrt(2 / 1.5); its (up, clock) block is [[1, -1], [-1, 4]], whose inverse
// [[4, 1], [1, 1]] / 3 gives VDOP = sqrt(4/3) and TDOP = sqrt(1/3).
TEST(SolveDopAzEl, TextbookGeometry)
{
    const std::vector<double> azEl = {0.0, 0.5 * kPi, 0.0, 0.0, 2.0 * kPi / 3.0, 0.0, 4.0 * kPi / 3.0, 0.0};
    DopSet dop{};
    ASSERT_EQ(SolveDopAzEl(azEl.data(), 4, 0.0, &dop), GNSENSORS_ESTIMATION_OK);
    // Inverse of [[1, -1], [-1, 4]] is [[4, 1], [1, 1]] / 3.
    EXPECT_NEAR(dop.hdop, std::sqrt(2.0 / 1.5), 1e-12);
    EXPECT_NEAR(dop.vdop, std::sqrt(4.0 / 3.0), 1e-12);
    EXPECT_NEAR(dop.tdop, std::sqrt(1.0 / 3.0), 1e-12);
    EXPECT_NEAR(dop.pdop, std::sqrt(2.0 / 1.5 + 4.0 / 3.0), 1e-12);
    EXPECT_NEAR(dop.gdop, std::sqrt(2.0 / 1.5 + 4.0 / 3.0 + 1.0 / 3.0), 1e-12);
}

TEST(SolveDopAzEl, RefusalsLeaveTheRecordAlone)
{
    const std::vector<double> good = {0.1, 0.9, 2.0, 0.4, 3.9, 1.3, 5.0, 0.7};
    std::vector<double> nanAz = good;
    nanAz[4] = kNan;
    std::vector<double> nanLow = good;
    nanLow.push_back(kNan);  // a fifth satellite's azimuth, below any mask's use
    nanLow.push_back(-1.0);
    const std::vector<double> sameDirection = {1.0, 0.5, 1.0, 0.5, 1.0, 0.5, 1.0, 0.5};
    struct Row {
        const char *name;
        const std::vector<double> *azEl;
        int32_t count;
        double mask;
        int32_t expected;
    };
    const Row rows[] = {
        {"no satellites", &good, 0, 0.0, kBadSize},
        {"negative count", &good, -3, 0.0, kBadSize},
        {"more than 2^24", &good, (1 << 24) + 1, 0.0, kBadSize},
        {"three satellites", &good, 3, 0.0, kDegenerate},
        {"four, one below the mask", &good, 4, 0.5, kDegenerate},
        {"a NaN azimuth", &nanAz, 4, 0.0, kDegenerate},
        {"a NaN angle of a masked satellite", &nanLow, 5, 0.0, kDegenerate},
        {"a NaN mask", &good, 4, kNan, kDegenerate},
        {"all in one direction", &sameDirection, 4, 0.0, kDegenerate},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DopSet dop = Sentinel();
        EXPECT_EQ(SolveDopAzEl(row.azEl->data(), row.count, row.mask, &dop), row.expected);
        EXPECT_TRUE(Untouched(dop));
    }
}

TEST(SolveDopAzEl, HeapExhaustionAtEveryAllocation)
{
    const std::vector<double> azEl = {0.1, 0.9, 2.0, 0.4, 3.9, 1.3, 5.0, 0.7, 1.0, 0.3};
    const size_t clean = ForEachAllocationFailure(
        [&] {
            DopSet dop = Sentinel();
            const int32_t rc = SolveDopAzEl(azEl.data(), 5, 0.0, &dop);
            return std::make_pair(rc, Untouched(dop));
        },
        [&](size_t k, std::pair<int32_t, bool> result, const gnsensors::test::AllocationReport &report) {
            SCOPED_TRACE(k);
            EXPECT_EQ(result.first, kBadSize);
            EXPECT_TRUE(result.second);
            EXPECT_EQ(report.outstanding, 0);
        });
    EXPECT_EQ(clean, 1u);  // H^T; the normal matrix and its order-4 inversion stay on the stack
}

}  // namespace

// SPDX-License-Identifier: Apache-2.0
// Ecef2AzElFrame against Ecef2AzEl: the same bits for random receivers and satellites (GNSS orbits, nearby
// points, the poles, overhead), and the same refusals.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "gnsensors/geodesy.h"
#include "tests/support/bit_compare.h"

namespace {

using gnsensors::test::SameBits;

// Both functions get the same satellite. One takes the receiver's geodetic position and the other
// a frame made from that position, so a difference in even the last bit fails the test.
TEST(AzElFrame, SameBitsAsEcef2AzEl)
{
    std::mt19937_64 rng(20260104);
    std::uniform_real_distribution<double> lat(-1.5707963267948966, 1.5707963267948966);
    // Runs past plus and minus pi, so longitudes outside the usual single turn are compared as
    // well.
    std::uniform_real_distribution<double> lon(-7.0, 7.0);
    std::uniform_real_distribution<double> height(-500.0, 20000.0);
    std::uniform_real_distribution<double> coord(-4.2e7, 4.2e7);
    std::uniform_real_distribution<double> near(-50.0, 50.0);
    for (int i = 0; i < 20000; ++i) {
        Coord3 lla{{lat(rng), lon(rng), height(rng)}, 1};
        // Every 97th receiver sits on a pole, the parity of i choosing which: i = 0 gives north,
        // 97 south, 194 north.
        if (i % 97 == 0) {
            lla.v[0] = i % 2 == 0 ? 1.5707963267948966 : -1.5707963267948966;
        }
        EnuFrame frame{};
        ASSERT_EQ(Ecef2EnuFrame(&lla, &frame), 1);
        for (int s = 0; s < 8; ++s) {
            Coord3 sat{{coord(rng), coord(rng), coord(rng)}, 1};
            if (s == 0) {
                // A few metres off: the nearby branch of the arctangents.
                for (int k = 0; k < 3; ++k) {
                    sat.v[k] = frame.origin[k] + near(rng);
                }
            } else if (s == 1) {
                // Straight up.
                for (int k = 0; k < 3; ++k) {
                    // East and north parts are left to rounding here, so the azimuth hangs on the
                    // last bits of the arithmetic.
                    sat.v[k] = frame.origin[k] + 2e7 * frame.up[k];
                }
            }
            // Both outputs start alike, so if both calls refuse the comparison below still holds,
            // while a write by only one of them shows.
            Coord3 a{{-1.0, -1.0, -1.0}, 0};
            Coord3 b{{-1.0, -1.0, -1.0}, 0};
            const int32_t ra = Ecef2AzEl(&sat, &lla, &a);
            const int32_t rb = Ecef2AzElFrame(&sat, &frame, &b);
            ASSERT_EQ(ra, rb) << i << " " << s;
            for (int k = 0; k < 3; ++k) {
                ASSERT_TRUE(SameBits(a.v[k], b.v[k])) << i << " " << s << " " << k;
            }
            ASSERT_EQ(a.valid, b.valid);
        }
    }
}

TEST(AzElFrame, RefusalsLeaveTheOutputs)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Coord3 lla{{0.6, 2.4, 100.0}, 1};
    EnuFrame frame{};
    ASSERT_EQ(Ecef2EnuFrame(&lla, &frame), 1);
    EnuFrame untouched;
    std::memset(&untouched, 0x3C, sizeof untouched);
    EnuFrame copy = untouched;
    Coord3 bad{{nan, 2.4, 100.0}, 1};
    EXPECT_EQ(Ecef2EnuFrame(&bad, &copy), 0);
    EXPECT_EQ(std::memcmp(&copy, &untouched, sizeof copy), 0);

    // In turn: a NaN coordinate, a satellite at the frame's origin, which has no direction, and
    // coordinates whose squares (1e600) overflow a double.
    const Coord3 cases[] = {
        {{nan, 1.0, 1.0}, 1}, {{frame.origin[0], frame.origin[1], frame.origin[2]}, 1}, {{1e300, 1e300, 0.0}, 1}};
    for (const Coord3 &sat : cases) {
        // A valid of 5 is neither 0 nor 1, so writing either flag would be noticed.
        Coord3 out{{7.0, 8.0, 9.0}, 5};
        EXPECT_EQ(Ecef2AzElFrame(&sat, &frame, &out), 0);
        EXPECT_EQ(out.v[0], 7.0);
        EXPECT_EQ(out.valid, 5);
    }
    // A frame that Ecef2EnuFrame did not make.
    EnuFrame zero{};
    // Finite and far from the zero origin, so only the frame can cause the refusal.
    const Coord3 sat{{2e7, 1e7, 1e7}, 1};
    Coord3 out{{7.0, 8.0, 9.0}, 5};
    EXPECT_EQ(Ecef2AzElFrame(&sat, &zero, &out), 0);
    EXPECT_EQ(out.valid, 5);
}

}  // namespace

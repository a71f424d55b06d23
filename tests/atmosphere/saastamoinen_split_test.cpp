// SPDX-License-Identifier: Apache-2.0
// SaastamoinenZenithDelay and SaastamoinenSlantDelay against SaastamoinenTropoDelay: the same bits over the
// whole valid range, and the same refusals.
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "gnsensors/atmosphere.h"
#include "tests/support/bit_compare.h"

namespace {

using gnsensors::test::SameBits;

// Each random site gets one zenith delay, which is then mapped to six elevations and compared with
// the whole model run on the same inputs, so a single zenith value must serve every elevation. The
// second test gives both routes inputs out of range and expects the same refusal code.
TEST(SaastamoinenSplit, ZenithThenSlantGivesTheBitsOfTheWholeModel)
{
    std::mt19937_64 rng(146);
    std::uniform_real_distribution<double> lat(-1.5707963267948966, 1.5707963267948966);
    std::uniform_real_distribution<double> height(-1000.0, 11000.0);
    std::uniform_real_distribution<double> humidity(0.0, 1.0);
    std::uniform_real_distribution<double> elevation(1e-6, 1.5707963267948966);
    for (int i = 0; i < 20000; ++i) {
        // Every 50th site sits exactly on a height limit, which random draws would hardly ever
        // hit: i = 0 and 100 give -1000 m, i = 50 and 150 give 11000 m.
        const Coord3 lla{{lat(rng), 0.0, i % 50 == 0 ? (i % 100 == 0 ? -1000.0 : 11000.0) : height(rng)}, 1};
        // The distribution excludes its upper bound, so saturated air is set by hand.
        const double h = i % 33 == 0 ? 1.0 : humidity(rng);
        double zenith = -1.0;
        ASSERT_EQ(SaastamoinenZenithDelay(&lla, h, &zenith), GNSENSORS_ATMOSPHERE_OK);
        for (int s = 0; s < 6; ++s) {
            const double el = s == 0 ? 1.5707963267948966 : elevation(rng);
            double whole = -1.0;
            // Starts at a different value from whole, so two outputs left unwritten cannot compare
            // equal.
            double slant = -2.0;
            ASSERT_EQ(SaastamoinenTropoDelay(&lla, el, h, &whole), GNSENSORS_ATMOSPHERE_OK);
            ASSERT_EQ(SaastamoinenSlantDelay(zenith, el, &slant), GNSENSORS_ATMOSPHERE_OK);
            ASSERT_TRUE(SameBits(whole, slant)) << i << " " << s;
        }
    }
}

TEST(SaastamoinenSplit, RefusalsAreThoseOfTheWholeModel)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        // Each row spoils one input and keeps the others valid; 1.6 lies just past pi/2.
        double lat, h, humidity;
    } sites[] = {{nan, 0.0, 0.5},  {1.6, 0.0, 0.5}, {0.5, -1000.5, 0.5}, {0.5, 11000.5, 0.5},
                 {0.5, 0.0, -0.1}, {0.5, 0.0, 1.1}, {0.5, inf, 0.5},     {0.5, 0.0, nan}};
    for (const auto &s : sites) {
        const Coord3 lla{{s.lat, 0.0, s.h}, 1};
        double zenith = 7.0;
        double whole = 7.0;
        EXPECT_EQ(SaastamoinenZenithDelay(&lla, s.humidity, &zenith), GNSENSORS_ATMOSPHERE_BAD_INPUT);
        EXPECT_EQ(SaastamoinenTropoDelay(&lla, 0.5, s.humidity, &whole), GNSENSORS_ATMOSPHERE_BAD_INPUT);
        EXPECT_EQ(zenith, 7.0);
    }
    // The last row has a positive elevation within range, but 2.4 / sin(1e-320) is about 2.4e320,
    // beyond the largest double.
    const struct {
        double zenith, el;
    } slants[] = {{2.4, 0.0}, {2.4, -0.1}, {2.4, 1.6}, {2.4, nan}, {nan, 0.5}, {-1.0, 0.5}, {inf, 0.5}, {2.4, 1e-320}};
    for (const auto &s : slants) {
        double delay = 7.0;
        EXPECT_EQ(SaastamoinenSlantDelay(s.zenith, s.el, &delay), GNSENSORS_ATMOSPHERE_BAD_INPUT);
        EXPECT_EQ(delay, 7.0);
    }
}

}  // namespace

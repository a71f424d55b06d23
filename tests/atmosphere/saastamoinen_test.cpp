// SPDX-License-Identifier: Apache-2.0
// The Saastamoinen delay: the zenith delays of the standard atmosphere at sea level, the model against its
// formulas written with the C library's pow and exp at every height, the mapping function, the series that
// stand in for pow and exp, and refusals.
#include "gnsensors/atmosphere.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "atmosphere/series.h"

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

double Zenith(double lat, double h, double humidity)
{
    const Coord3 lla = {{lat, 0.0, h}, 1};
    double d = -1.0;
    EXPECT_EQ(SaastamoinenTropoDelay(&lla, kHalfPi, humidity, &d), GNSENSORS_ATMOSPHERE_OK);
    return d;
}

// At sea level and 45 degrees the hydrostatic delay is 0.0022768 * 1013.25 = 2.3070 m; with 50% humidity
// (8.57 hPa of water vapour at 15 degrees C) the wet delay adds 8.6 cm.
TEST(SaastamoinenTropoDelay, StandardAtmosphereAtSeaLevel)
{
    EXPECT_NEAR(Zenith(0.7853981633974483, 0.0, 0.0), 2.30697, 1e-5);
    EXPECT_NEAR(Zenith(0.7853981633974483, 0.0, 0.5), 2.30697 + 0.0860, 1e-3);
    // The height dependence: about 12% less pressure per kilometre near the ground, a quarter left at 11 km.
    EXPECT_NEAR(Zenith(0.7853981633974483, 1000.0, 0.0) / Zenith(0.7853981633974483, 0.0, 0.0), 0.887, 1e-3);
}

// The model as the header writes it, with the C library's pow and exp: the library's own series agree to
// 1e-13 relative over the whole height range, latitudes and humidities.
TEST(SaastamoinenTropoDelay, AgreesWithItsFormulasOverTheRange)
{
    for (double h = -1000.0; h <= 11000.0; h += 250.0) {
        for (double lat : {-1.5, -0.7, 0.0, 0.3, 1.1, kHalfPi}) {
            for (double humidity : {0.0, 0.5, 1.0}) {
                const double p = 1013.25 * std::pow(1.0 - 2.2557e-5 * h, 5.2568);
                const double t = 288.15 - 6.5e-3 * h;
                const double e = humidity * 6.108 * std::exp((17.15 * t - 4684.0) / (t - 38.45));
                const double zhd = 0.0022768 * p / (1.0 - 0.00266 * std::cos(2.0 * lat) - 0.28e-6 * h);
                const double zwd = 0.002277 * (1255.0 / t + 0.05) * e;
                const double expected = (zhd + zwd) / std::sin(0.4);
                const Coord3 lla = {{lat, 0.0, h}, 1};
                double d = -1.0;
                ASSERT_EQ(SaastamoinenTropoDelay(&lla, 0.4, humidity, &d), GNSENSORS_ATMOSPHERE_OK);
                EXPECT_NEAR(d, expected, 1e-13 * expected) << h << " " << lat << " " << humidity;
            }
        }
    }
}

// Mapping 1 / sin(elevation) for both parts: 2 at 30 degrees, 3.86 at 15.
TEST(SaastamoinenTropoDelay, MapsWithTheSecantOfTheZenithAngle)
{
    const Coord3 lla = {{0.6, 0.0, 120.0}, 1};
    double zenith = 0.0;
    ASSERT_EQ(SaastamoinenTropoDelay(&lla, kHalfPi, 0.5, &zenith), GNSENSORS_ATMOSPHERE_OK);
    for (double el : {0.05, 0.2617993877991494, 0.5235987755982988, 1.2}) {
        double d = 0.0;
        ASSERT_EQ(SaastamoinenTropoDelay(&lla, el, 0.5, &d), GNSENSORS_ATMOSPHERE_OK);
        EXPECT_NEAR(d, zenith / std::sin(el), 1e-12 * d);
    }
}

TEST(SaastamoinenTropoDelay, RefusesBadInputs)
{
    struct Row {
        const char *name;
        double lat, h, el, humidity;
    };
    const Row rows[] = {
        {"NaN latitude", kNan, 0.0, 1.0, 0.5},
        {"latitude beyond the pole", -1.6, 0.0, 1.0, 0.5},
        {"NaN height", 0.0, kNan, 1.0, 0.5},
        {"below 1 km under the sea", 0.0, -1000.5, 1.0, 0.5},
        {"above the troposphere", 0.0, 11000.5, 1.0, 0.5},
        {"infinite height", 0.0, kInf, 1.0, 0.5},
        {"zero elevation", 0.0, 0.0, 0.0, 0.5},
        {"negative elevation", 0.0, 0.0, -0.1, 0.5},
        {"elevation beyond zenith", 0.0, 0.0, 1.6, 0.5},
        {"NaN elevation", 0.0, 0.0, kNan, 0.5},
        {"an elevation whose delay overflows", 0.0, 0.0, 1e-310, 0.5},
        {"negative humidity", 0.0, 0.0, 1.0, -0.01},
        {"humidity above 1", 0.0, 0.0, 1.0, 1.01},
        {"NaN humidity", 0.0, 0.0, 1.0, kNan},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Coord3 lla = {{row.lat, kNan, row.h}, 1};  // the longitude is not read
        double d = 123.0;
        EXPECT_EQ(SaastamoinenTropoDelay(&lla, row.el, row.humidity, &d), GNSENSORS_ATMOSPHERE_BAD_INPUT);
        EXPECT_EQ(d, 123.0);
    }
    const Coord3 lla = {{0.0, kNan, 0.0}, 1};
    double d = 0.0;
    EXPECT_EQ(SaastamoinenTropoDelay(&lla, 1.0, 0.5, &d), GNSENSORS_ATMOSPHERE_OK);
}

// The series on the ranges they serve, against the C library: within 1e-14 relative.
TEST(AtmosphereSeries, MatchTheCLibraryOnTheirRanges)
{
    using gnsensors::atmosphere::SeriesExp;
    using gnsensors::atmosphere::SeriesLog;
    for (double y = -8.0; y <= 8.0; y += 0.0137) {
        EXPECT_NEAR(SeriesExp(y), std::exp(y), 1e-14 * std::exp(y)) << y;
    }
    for (double b = 0.7; b <= 1.1; b += 0.00173) {
        EXPECT_NEAR(SeriesLog(b), std::log(b), 1e-14 * std::fabs(std::log(b)) + 1e-17) << b;
    }
    EXPECT_EQ(SeriesExp(0.0), 1.0);
    EXPECT_EQ(SeriesLog(1.0), 0.0);
}

}  // namespace

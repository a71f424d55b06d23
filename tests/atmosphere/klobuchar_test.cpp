// SPDX-License-Identifier: Apache-2.0
// The broadcast ionosphere model: the night-time floor with the obliquity factor, the daytime peak at 14:00
// local time at the pierce point, the diurnal symmetry, the clamps of amplitude, period and pierce latitude,
// the frequency scaling, and refusals that leave the output alone.
#include "gnsensors/atmosphere.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr double kGpsPi = 3.1415926535898;
constexpr double kC = 299792458.0;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The coefficients of the navigation file of 1 July 2010 (brdc1820.10n).
const KlobucharCoeffs kCoeffs = {{0.4657e-08, 0.1490e-07, -0.5960e-07, -0.1192e-06},
                                 {0.8192e+05, 0.8192e+05, -0.6554e+05, -0.5243e+06}};

double Obliquity(double elevationRad)
{
    const double w = 0.53 - elevationRad / kGpsPi;
    return 1.0 + 16.0 * w * w * w;
}

double Delay(const KlobucharCoeffs &c, double latRad, double lonRad, double azRad, double elRad, double gpsSec,
             double frequencyHz = 1575.42e6)
{
    const Coord3 lla = {{latRad, lonRad, 0.0}, 1};
    const Coord3 azEl = {{azRad, elRad, 0.0}, 1};
    double d = -1.0;
    EXPECT_EQ(KlobucharIonoDelay(&c, &lla, &azEl, gpsSec, frequencyHz, &d), GNSENSORS_ATMOSPHERE_OK);
    return d;
}

// At zenith the pierce point is the receiver's own point (psi = 0.0137 / 0.61 - 0.022 = 4.6e-4 semi-circles
// away only in the azimuth's direction). Seen straight up at 02:00 local time it is night: F * 5 ns.
TEST(KlobucharIonoDelay, NightFloorWithTheObliquityFactor)
{
    for (double el : {kHalfPi, 1.0, 0.5, 0.2, 0.0}) {
        SCOPED_TRACE(el);
        // Local time 02:00 at the pierce point of a receiver on the Greenwich meridian (lambda_i near 0).
        const double d = Delay(kCoeffs, 0.6, 0.0, 0.0, el, 7200.0);
        EXPECT_NEAR(d, Obliquity(el) * 5e-9 * kC, 1e-12);
    }
    // 1.5 m at zenith, 5.07 m at the horizon: the factor 1 + 16 (0.53 - E)^3 grows to 3.38.
    EXPECT_NEAR(Delay(kCoeffs, 0.6, 0.0, 0.0, kHalfPi, 7200.0), 1.4996, 1e-3);
    EXPECT_NEAR(Delay(kCoeffs, 0.6, 0.0, 0.0, 0.0, 7200.0), 5.0695, 1e-3);
}

// The peak: local time 14:00 and a geomagnetic latitude of 0, where AMP = alpha_0 and the cosine's series is 1:
// delay = F (5 ns + alpha_0). The receiver sits on the equator at the longitude where cos(lambda_i - 1.617) = 0,
// looking east at zenith so that the pierce point lies psi further east.
TEST(KlobucharIonoDelay, DaytimePeakAndDiurnalSymmetry)
{
    const double psi = 0.0137 / (0.5 + 0.11) - 0.022;
    const double lambdaI = 1.617 - 0.5;  // semi-circles
    const double lon = (lambdaI - psi) * kGpsPi;
    const double tPeak = 50400.0 - 4.32e4 * lambdaI;  // GPS time of 14:00 local time at the pierce point
    const double peak = Delay(kCoeffs, 0.0, lon, kHalfPi, kHalfPi, tPeak);
    EXPECT_NEAR(peak, Obliquity(kHalfPi) * (5e-9 + kCoeffs.alpha[0]) * kC, 1e-9);

    // Symmetric about the peak, lower on either side, and the same a week later (only the time of day counts).
    for (double dt : {600.0, 3600.0, 10800.0}) {
        const double before = Delay(kCoeffs, 0.0, lon, kHalfPi, kHalfPi, tPeak - dt);
        const double after = Delay(kCoeffs, 0.0, lon, kHalfPi, kHalfPi, tPeak + dt);
        EXPECT_NEAR(before, after, 1e-9);
        EXPECT_LT(after, peak);
        EXPECT_NEAR(Delay(kCoeffs, 0.0, lon, kHalfPi, kHalfPi, tPeak + dt + 604800.0), after, 1e-9);
        EXPECT_NEAR(Delay(kCoeffs, 0.0, lon, kHalfPi, kHalfPi, tPeak + dt - 86400.0), after, 1e-9);
    }
}

// A negative amplitude counts as 0 (night value all day); a period below 72000 s counts as 72000 s; the pierce
// latitude stops at 0.416 semi-circles, so the polar receivers see the same ionosphere.
TEST(KlobucharIonoDelay, ClampsAmplitudePeriodAndPierceLatitude)
{
    KlobucharCoeffs negative = kCoeffs;
    negative.alpha[0] = -1e-7;
    negative.alpha[1] = negative.alpha[2] = negative.alpha[3] = 0.0;
    EXPECT_NEAR(Delay(negative, 0.0, 0.0, 0.0, kHalfPi, 50400.0), Obliquity(kHalfPi) * 5e-9 * kC, 1e-12);

    KlobucharCoeffs shortPeriod = kCoeffs;
    shortPeriod.beta[0] = 1000.0;
    shortPeriod.beta[1] = shortPeriod.beta[2] = shortPeriod.beta[3] = 0.0;
    KlobucharCoeffs floorPeriod = shortPeriod;
    floorPeriod.beta[0] = 72000.0;
    for (double t : {30000.0, 45000.0, 60000.0}) {
        EXPECT_EQ(Delay(shortPeriod, 0.3, 0.5, 1.0, 0.7, t), Delay(floorPeriod, 0.3, 0.5, 1.0, 0.7, t));
    }

    // 80 and 89 degrees north looking north: both pierce latitudes clamp to 0.416.
    EXPECT_EQ(Delay(kCoeffs, 80.0 * kGpsPi / 180.0, 0.3, 0.0, 0.8, 40000.0),
              Delay(kCoeffs, 89.0 * kGpsPi / 180.0, 0.3, 0.0, 0.8, 40000.0));
}

// The delay scales with the inverse square of the frequency (L2, L5, E5b, B1I).
TEST(KlobucharIonoDelay, ScalesWithTheInverseSquareOfTheFrequency)
{
    const double l1 = Delay(kCoeffs, 0.62, 2.4, 0.8, 0.6, 20000.0);
    for (double f : {1227.60e6, 1176.45e6, 1207.14e6, 1561.098e6}) {
        const double ratio = 1575.42e6 / f;
        EXPECT_NEAR(Delay(kCoeffs, 0.62, 2.4, 0.8, 0.6, 20000.0, f), l1 * ratio * ratio, 1e-12 * l1);
    }
}

TEST(KlobucharIonoDelay, RefusesBadInputs)
{
    struct Row {
        const char *name;
        double lat, lon, az, el, t, f;
    };
    const Row rows[] = {
        {"NaN latitude", kNan, 0.0, 0.0, 1.0, 0.0, 1.5e9},
        {"latitude beyond the pole", 1.6, 0.0, 0.0, 1.0, 0.0, 1.5e9},
        {"infinite longitude", 0.0, kInf, 0.0, 1.0, 0.0, 1.5e9},
        {"NaN azimuth", 0.0, 0.0, kNan, 1.0, 0.0, 1.5e9},
        {"negative elevation", 0.0, 0.0, 0.0, -0.01, 0.0, 1.5e9},
        {"elevation beyond zenith", 0.0, 0.0, 0.0, 1.6, 0.0, 1.5e9},
        {"NaN time", 0.0, 0.0, 0.0, 1.0, kNan, 1.5e9},
        {"zero frequency", 0.0, 0.0, 0.0, 1.0, 0.0, 0.0},
        {"negative frequency", 0.0, 0.0, 0.0, 1.0, 0.0, -1.5e9},
        {"infinite frequency", 0.0, 0.0, 0.0, 1.0, 0.0, kInf},
        {"a frequency so low the delay overflows", 0.0, 0.0, 0.0, 1.0, 0.0, 1e-160},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Coord3 lla = {{row.lat, row.lon, 0.0}, 1};
        const Coord3 azEl = {{row.az, row.el, 0.0}, 1};
        double d = 123.0;
        EXPECT_EQ(KlobucharIonoDelay(&kCoeffs, &lla, &azEl, row.t, row.f, &d), GNSENSORS_ATMOSPHERE_BAD_INPUT);
        EXPECT_EQ(d, 123.0);
    }
    KlobucharCoeffs bad = kCoeffs;
    bad.beta[3] = kNan;
    const Coord3 lla = {{0.5, 0.5, 0.0}, 1};
    const Coord3 azEl = {{0.0, 1.0, 0.0}, 1};
    double d = 123.0;
    EXPECT_EQ(KlobucharIonoDelay(&bad, &lla, &azEl, 0.0, 1.5e9, &d), GNSENSORS_ATMOSPHERE_BAD_INPUT);
    EXPECT_EQ(d, 123.0);
}

}  // namespace

// SPDX-License-Identifier: Apache-2.0
// Line-of-sight geometry: local east-north-up positions and azimuth/elevation against GeographicLib's
// LocalCartesian where it is available, round trips and fixed directions everywhere, the covariance rotation
// against rotating its columns with Ecef2EnuSpeeds, the Sagnac correction against an exact rotation of the
// Earth during the signal's travel, and refusals that leave the outputs alone.
#include "gnsensors/geodesy.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#if GNS_HAVE_GEOGRAPHICLIB
#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadPerDeg = kPi / 180.0;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr uint32_t kSeed = 20261225;

Coord3 Lla(double latDeg, double lonDeg, double h) { return Coord3{{latDeg * kRadPerDeg, lonDeg * kRadPerDeg, h}, 1}; }

Coord3 Ecef(const Coord3 &lla)
{
    Coord3 out;
    Lla2Ecef(&lla, &out);
    return out;
}

Coord3 Sentinel() { return Coord3{{1.25, -2.5, 3.75}, 7}; }

bool Untouched(const Coord3 &c)
{
    const Coord3 s = Sentinel();
    return std::memcmp(c.v, s.v, sizeof c.v) == 0 && c.valid == s.valid;
}

// A satellite in a given direction from a receiver: east, north, up of a unit direction times a distance,
// built through Enu2EcefSpeeds (an independently tested rotation).
Coord3 SatelliteAt(const Coord3 &rcvLla, double azRad, double elRad, double dist)
{
    const Coord3 enu = {
        {dist * std::cos(elRad) * std::sin(azRad), dist * std::cos(elRad) * std::cos(azRad), dist * std::sin(elRad)},
        1};
    Coord3 d;
    Enu2EcefSpeeds(&enu, &d, &rcvLla);
    const Coord3 r = Ecef(rcvLla);
    return Coord3{{r.v[0] + d.v[0], r.v[1] + d.v[1], r.v[2] + d.v[2]}, 1};
}

// Fixed directions: north is azimuth 0 (never 2 pi), east pi/2, south pi, west 3 pi/2; the elevation and the
// distance come back.
TEST(Ecef2AzEl, FixedDirections)
{
    struct Row {
        const char *name;
        double az, el;
    };
    const Row rows[] = {{"north, on the horizon", 0.0, 0.0},
                        {"east, 30 degrees up", 0.5 * kPi, kPi / 6.0},
                        {"south, 60 degrees", kPi, kPi / 3.0},
                        {"west, 10 degrees", 1.5 * kPi, kPi / 18.0},
                        {"north-west, below the horizon", 1.75 * kPi, -0.1},
                        {"nearly straight up", 0.3, 1.5707}};
    for (const Coord3 &rcv : {Lla(35.7, 139.7, 40.0), Lla(-33.9, -70.6, 520.0), Lla(89.0, 10.0, 0.0)}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            const Coord3 sat = SatelliteAt(rcv, row.az, row.el, 2.2e7);
            Coord3 azEl = Sentinel();
            ASSERT_EQ(Ecef2AzEl(&sat, &rcv, &azEl), GNSENSORS_GEOMETRY_OK);
            EXPECT_EQ(azEl.valid, 1);
            EXPECT_NEAR(azEl.v[1], row.el, 1e-12);
            EXPECT_NEAR(std::remainder(azEl.v[0] - row.az, 2.0 * kPi), 0.0, 1e-11);
            EXPECT_GE(azEl.v[0], 0.0);
            EXPECT_LT(azEl.v[0], 2.0 * kPi);
            EXPECT_NEAR(azEl.v[2], 2.2e7, 1e-6);
        }
    }
    // Due north exactly: a -0 east component gives +0, not 2 pi.
    const Coord3 rcv = Lla(0.0, 0.0, 0.0);
    const Coord3 sat = {{6378137.0, -0.0, 1e7}, 1};
    Coord3 azEl = Sentinel();
    ASSERT_EQ(Ecef2AzEl(&sat, &rcv, &azEl), GNSENSORS_GEOMETRY_OK);
    EXPECT_EQ(azEl.v[0], 0.0);
    EXPECT_FALSE(std::signbit(azEl.v[0]));
}

// Local positions: ECEF to ENU and back agree to rounding over GNSS distances, and the position vector's length
// is kept.
TEST(Ecef2EnuPos, RoundTripsAndKeepsLengths)
{
    std::mt19937_64 rng(kSeed);
    std::uniform_real_distribution<double> lat(-90.0, 90.0);
    std::uniform_real_distribution<double> lon(-180.0, 180.0);
    std::uniform_real_distribution<double> coord(-2.7e7, 2.7e7);
    for (int i = 0; i < 2000; ++i) {
        const Coord3 origin = Lla(lat(rng), lon(rng), 100.0);
        const Coord3 p = {{coord(rng), coord(rng), coord(rng)}, 0};
        Coord3 enu = Sentinel();
        ASSERT_EQ(Ecef2EnuPos(&p, &origin, &enu), GNSENSORS_GEOMETRY_OK);
        EXPECT_EQ(enu.valid, 1);
        Coord3 back = Sentinel();
        ASSERT_EQ(Enu2EcefPos(&enu, &origin, &back), GNSENSORS_GEOMETRY_OK);
        const Coord3 o = Ecef(origin);
        const double d[3] = {p.v[0] - o.v[0], p.v[1] - o.v[1], p.v[2] - o.v[2]};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(back.v[k], p.v[k], 2e-8);
        }
        EXPECT_NEAR(std::hypot(std::hypot(enu.v[0], enu.v[1]), enu.v[2]), std::hypot(std::hypot(d[0], d[1]), d[2]),
                    2e-8);
    }
    // The origin itself is (0, 0, 0); a point 10 m up is (0, 0, 10).
    const Coord3 origin = Lla(52.0, 5.0, 30.0);
    const Coord3 up = Ecef(Lla(52.0, 5.0, 40.0));
    Coord3 enu;
    ASSERT_EQ(Ecef2EnuPos(&up, &origin, &enu), GNSENSORS_GEOMETRY_OK);
    EXPECT_NEAR(enu.v[0], 0.0, 1e-9);
    EXPECT_NEAR(enu.v[1], 0.0, 1e-9);
    EXPECT_NEAR(enu.v[2], 10.0, 1e-9);
}

#if GNS_HAVE_GEOGRAPHICLIB
// GeographicLib's LocalCartesian (exact WGS-84) as the reference for ENU positions and the angles formed from
// them, over receivers everywhere and satellites at GNSS distances.
TEST(Ecef2EnuPos, AgreesWithGeographicLibLocalCartesian)
{
    const GeographicLib::Geocentric &earth = GeographicLib::Geocentric::WGS84();
    std::mt19937_64 rng(kSeed + 1);
    std::uniform_real_distribution<double> lat(-89.9, 89.9);
    std::uniform_real_distribution<double> lon(-180.0, 180.0);
    std::uniform_real_distribution<double> h(-100.0, 9000.0);
    std::uniform_real_distribution<double> satLat(-60.0, 60.0);
    std::uniform_real_distribution<double> satH(1.9e7, 2.4e7);
    for (int i = 0; i < 2000; ++i) {
        const double lat0 = lat(rng);
        const double lon0 = lon(rng);
        const double h0 = h(rng);
        const GeographicLib::LocalCartesian local(lat0, lon0, h0, earth);
        const double sLat = satLat(rng);
        const double sLon = lon(rng);
        const double sH = satH(rng);
        double x;
        double y;
        double z;
        earth.Forward(sLat, sLon, sH, x, y, z);
        double e;
        double n;
        double u;
        local.Forward(sLat, sLon, sH, e, n, u);

        const Coord3 origin = Lla(lat0, lon0, h0);
        const Coord3 sat = {{x, y, z}, 1};
        Coord3 enu;
        ASSERT_EQ(Ecef2EnuPos(&sat, &origin, &enu), GNSENSORS_GEOMETRY_OK);
        EXPECT_NEAR(enu.v[0], e, 1e-6);
        EXPECT_NEAR(enu.v[1], n, 1e-6);
        EXPECT_NEAR(enu.v[2], u, 1e-6);

        Coord3 azEl;
        ASSERT_EQ(Ecef2AzEl(&sat, &origin, &azEl), GNSENSORS_GEOMETRY_OK);
        double az = std::atan2(e, n);
        if (az < 0.0) {
            az += 2.0 * kPi;
        }
        EXPECT_NEAR(std::remainder(azEl.v[0] - az, 2.0 * kPi), 0.0, 1e-12);
        EXPECT_NEAR(azEl.v[1], std::atan2(u, std::hypot(e, n)), 1e-12);
        EXPECT_NEAR(azEl.v[2], std::hypot(std::hypot(e, n), u), 1e-6);
    }
}
#endif

// R C R^T against rotating C's columns and then its rows with Ecef2EnuSpeeds; exactly symmetric; the trace is
// kept; only the upper triangle is read.
TEST(Ecef2EnuCov, RotatesLikeItsColumnsAndRows)
{
    std::mt19937_64 rng(kSeed + 2);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    for (int i = 0; i < 500; ++i) {
        const Coord3 lla = Lla(entry(rng) * 90.0, entry(rng) * 180.0, 0.0);
        // C = A A^T, a covariance.
        double a[9];
        for (double &v : a) {
            v = entry(rng) * 3.0;
        }
        double c[9];
        for (int r = 0; r < 3; ++r) {
            for (int s = 0; s < 3; ++s) {
                c[r + 3 * s] = a[r] * a[s] + a[r + 3] * a[s + 3] + a[r + 6] * a[s + 6];
            }
        }
        // Reference: B = R C column by column, then R B^T column by column, which is (R C R^T)^T = R C R^T.
        double b[9];
        for (int s = 0; s < 3; ++s) {
            const Coord3 col = {{c[3 * s], c[1 + 3 * s], c[2 + 3 * s]}, 1};
            Coord3 rot;
            double speed;
            Ecef2EnuSpeeds(&col, &lla, &rot, &speed);
            for (int r = 0; r < 3; ++r) {
                b[r + 3 * s] = rot.v[r];
            }
        }
        double expected[9];
        for (int r = 0; r < 3; ++r) {
            const Coord3 row = {{b[r], b[r + 3], b[r + 6]}, 1};
            Coord3 rot;
            double speed;
            Ecef2EnuSpeeds(&row, &lla, &rot, &speed);
            for (int s = 0; s < 3; ++s) {
                expected[s + 3 * r] = rot.v[s];
            }
        }
        double lowerSpoiled[9];
        std::memcpy(lowerSpoiled, c, sizeof c);
        lowerSpoiled[1] = lowerSpoiled[2] = lowerSpoiled[5] = kNan;  // (1,0), (2,0), (2,1): not read
        double out[9];
        ASSERT_EQ(Ecef2EnuCov(lowerSpoiled, &lla, out), GNSENSORS_GEOMETRY_OK);
        for (int k = 0; k < 9; ++k) {
            EXPECT_NEAR(out[k], expected[k], 1e-13 * 10.0);
        }
        EXPECT_EQ(out[1], out[3]);
        EXPECT_EQ(out[2], out[6]);
        EXPECT_EQ(out[5], out[7]);
        EXPECT_NEAR(out[0] + out[4] + out[8], c[0] + c[4] + c[8], 1e-12);
        // In place.
        ASSERT_EQ(Ecef2EnuCov(c, &lla, c), GNSENSORS_GEOMETRY_OK);
        EXPECT_EQ(std::memcmp(c, out, sizeof c), 0);
    }
}

// The first-order Sagnac term against the exact geometry: the receiver's frame turns by omega_e * tau while the
// signal travels, so the satellite, fixed in the frame of transmission, lies at R_z(omega_e tau) s in that of
// reception; tau solved by iteration.
TEST(GeometricRange, SagnacAgreesWithTheRotatedGeometry)
{
    constexpr double kOmega = 7.2921151467e-5;
    constexpr double kC = 299792458.0;
    std::mt19937_64 rng(kSeed + 3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 1000; ++i) {
        const Coord3 rcvLla = Lla(unit(rng) * 180.0 - 90.0, unit(rng) * 360.0 - 180.0, 50.0);
        const Coord3 rcv = Ecef(rcvLla);
        const Coord3 sat = SatelliteAt(rcvLla, unit(rng) * 2.0 * kPi, unit(rng) * 1.5, 2.0e7 + unit(rng) * 5e6);
        double tau = 0.07;
        double exact = 0.0;
        for (int k = 0; k < 5; ++k) {
            const double a = kOmega * tau;
            const double x = std::cos(a) * sat.v[0] + std::sin(a) * sat.v[1];
            const double y = -std::sin(a) * sat.v[0] + std::cos(a) * sat.v[1];
            exact = std::hypot(std::hypot(x - rcv.v[0], y - rcv.v[1]), sat.v[2] - rcv.v[2]);
            tau = exact / kC;
        }
        double range = 0.0;
        Coord3 los = Sentinel();
        ASSERT_EQ(GeometricRange(&sat, &rcv, &range, &los), GNSENSORS_GEOMETRY_OK);
        EXPECT_NEAR(range, exact, 1e-3);
        const double d[3] = {sat.v[0] - rcv.v[0], sat.v[1] - rcv.v[1], sat.v[2] - rcv.v[2]};
        const double dist = std::hypot(std::hypot(d[0], d[1]), d[2]);
        EXPECT_GT(std::fabs(range - dist), 0.0);
        EXPECT_LT(std::fabs(range - dist), 40.0);  // the correction reaches some 30 m
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(los.v[k], d[k] / dist, 1e-15);
        }
        EXPECT_NEAR(std::hypot(std::hypot(los.v[0], los.v[1]), los.v[2]), 1.0, 5e-16);
        EXPECT_EQ(los.valid, 1);
    }
}

// Non-finite inputs and coincident points are refused; nothing is written.
TEST(LineOfSight, RefusalsLeaveTheOutputsAlone)
{
    const Coord3 good = Lla(10.0, 20.0, 30.0);
    const Coord3 sat = {{1.5e7, 1.5e7, 1.0e7}, 1};
    const Coord3 bad[] = {{{kNan, 0.0, 0.0}, 1}, {{0.0, kInf, 0.0}, 1}, {{0.0, 0.0, -kInf}, 1}};
    for (const Coord3 &b : bad) {
        Coord3 out = Sentinel();
        EXPECT_EQ(Ecef2AzEl(&b, &good, &out), GNSENSORS_GEOMETRY_REFUSED);
        EXPECT_EQ(Ecef2AzEl(&sat, &b, &out), GNSENSORS_GEOMETRY_REFUSED);
        EXPECT_EQ(Ecef2EnuPos(&b, &good, &out), GNSENSORS_GEOMETRY_REFUSED);
        EXPECT_EQ(Ecef2EnuPos(&sat, &b, &out), GNSENSORS_GEOMETRY_REFUSED);
        EXPECT_EQ(Enu2EcefPos(&b, &good, &out), GNSENSORS_GEOMETRY_REFUSED);
        EXPECT_EQ(Enu2EcefPos(&sat, &b, &out), GNSENSORS_GEOMETRY_REFUSED);
        double range = 5.0;
        EXPECT_EQ(GeometricRange(&b, &sat, &range, &out), GNSENSORS_GEOMETRY_REFUSED);
        EXPECT_EQ(GeometricRange(&sat, &b, &range, &out), GNSENSORS_GEOMETRY_REFUSED);
        EXPECT_EQ(range, 5.0);
        EXPECT_TRUE(Untouched(out));
    }
    // Coincident within a millimetre: no direction.
    const Coord3 here = Ecef(good);
    const Coord3 nearby = {{here.v[0] + 5e-4, here.v[1], here.v[2]}, 1};
    Coord3 out = Sentinel();
    double range = 5.0;
    EXPECT_EQ(Ecef2AzEl(&nearby, &good, &out), GNSENSORS_GEOMETRY_REFUSED);
    EXPECT_EQ(GeometricRange(&nearby, &here, &range, &out), GNSENSORS_GEOMETRY_REFUSED);
    EXPECT_EQ(range, 5.0);
    EXPECT_TRUE(Untouched(out));
    // Finite but too far apart to square: refused, not infinite.
    const Coord3 far = {{1e300, 1e300, 0.0}, 1};
    EXPECT_EQ(GeometricRange(&far, &here, &range, &out), GNSENSORS_GEOMETRY_REFUSED);
    EXPECT_EQ(Ecef2AzEl(&far, &good, &out), GNSENSORS_GEOMETRY_REFUSED);
    EXPECT_TRUE(Untouched(out));

    double cov[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double outCov[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    cov[3] = kNan;  // (0, 1): read
    EXPECT_EQ(Ecef2EnuCov(cov, &good, outCov), GNSENSORS_GEOMETRY_REFUSED);
    cov[3] = 0.0;
    const Coord3 badLla = {{kNan, 0.0, 0.0}, 1};
    EXPECT_EQ(Ecef2EnuCov(cov, &badLla, outCov), GNSENSORS_GEOMETRY_REFUSED);
    for (double v : outCov) {
        EXPECT_EQ(v, 7.0);
    }
}

}  // namespace

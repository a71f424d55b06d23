// SPDX-License-Identifier: Apache-2.0
// ECEF, geodetic and east-north-up conversions: fixed points, refusals, round trips, signed zeros and
// non-finite inputs everywhere, GeographicLib's exact conversions from a committed table on every build, and
// GeographicLib itself as the reference where it is available.
#include "gnsensors/geodesy.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geodesy/wgs84.h"
#include "tests/support/bit_compare.h"

#if GNS_HAVE_GEOGRAPHICLIB
#include <GeographicLib/Geocentric.hpp>
#endif

namespace {

using namespace gnsensors::wgs84;

// Checks ECEF, geodetic and east-north-up conversions by filling an output record with a known
// pattern, calling one conversion, then looking at the valid flag and the three components. A
// success must overwrite the pattern, while a refusal must leave the unwritten components bit for
// bit as they were. Exact results are compared with equality or bit patterns, and rounded ones
// with tolerances in radians, metres or metres per second. Fixed rows cover the boundaries, seeded
// random points cover the space between them, and reference values bound the absolute error that a
// round trip could hide.
constexpr double kPi = 3.14159265358979323846;
constexpr double kRadPerDeg = kPi / 180.0;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
// Tests that draw random numbers seed their own generator with this value, so running one test
// alone draws the same points as running the whole set. The loop index printed on failure
// therefore identifies the failing point.
constexpr uint32_t kSeed = 20240611;

// An output record whose every field a conversion would visibly change.
Coord3 Sentinel()
{
    // The valid value 7 is neither the 1 of a success nor the 0 of a refusal, so a conversion that
    // forgets to write the flag fails both kinds of check.
    return Coord3{{1.25, -2.5, 3.75}, 7};
}

using gnsensors::test::SameBits;

bool AnyNonFinite(const Coord3 &c)
{
    // Looks at the components and ignores valid, because a conversion may report valid = 1 and
    // still carry NaN or infinity in v[].
    return !std::isfinite(c.v[0]) || !std::isfinite(c.v[1]) || !std::isfinite(c.v[2]);
}

TEST(Ecef2Lla, PointsOnTheEquator)
{
    // The 135 deg west row needs the signs of both coordinates: y / x is +1 there, which on its
    // own would give pi / 4 instead of -3 pi / 4. Scaling both coordinates by sqrt(0.5) keeps the
    // point at distance a, so the expected height stays 0.
    struct Row {
        const char *name;
        double x, y;
        double lon;
    };
    const Row rows[] = {
        {"prime meridian", kSemiMajorAxisM, 0.0, 0.0},
        {"90 deg east", 0.0, kSemiMajorAxisM, kPi / 2},
        {"90 deg west", 0.0, -kSemiMajorAxisM, -kPi / 2},
        {"antimeridian", -kSemiMajorAxisM, 0.0, kPi},
        {"135 deg west: x < 0, y < 0", -kSemiMajorAxisM * std::sqrt(0.5), -kSemiMajorAxisM * std::sqrt(0.5),
         -3 * kPi / 4},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Coord3 ecef{{row.x, row.y, 0.0}, 0};
        Coord3 lla = Sentinel();
        Ecef2Lla(&ecef, &lla);
        EXPECT_EQ(lla.valid, 1);
        // Equality treats +0.0 and -0.0 as the same value; SignedZerosKeepTheirSign checks the
        // sign separately.
        EXPECT_EQ(lla.v[0], 0.0);
        EXPECT_NEAR(lla.v[1], row.lon, 1e-15);
        // Neighbouring doubles near 6.4e6 m lie about 9.3e-10 m apart, so 1e-8 m allows roughly
        // ten steps of rounding in the height.
        EXPECT_NEAR(lla.v[2], 0.0, 1e-8);
    }
}

TEST(Ecef2Lla, RefusesNearThePolarAxis)
{
    // Two thresholds are exercised. At 0.9 um from the axis nothing in v[] is written, at 5 um
    // latitude and longitude are written but the height is not, and at 10 um the conversion
    // succeeds. The lat and lon of rows with latLonStored false are placeholders that no check
    // reads.
    struct Row {
        const char *name;
        double x, y, z;
        bool latLonStored;  // refused only at the height step: latitude and longitude written
        double lat, lon;
    };
    const Row rows[] = {
        {"north pole on the surface", 0.0, 0.0, kSemiMinorAxisM, false, 0, 0},
        {"south pole, 22 m up", 0.0, 0.0, -kSemiMinorAxisM - 22.0, false, 0, 0},
        {"centre of the Earth", 0.0, 0.0, 0.0, false, 0, 0},
        {"0.9 um from the axis", 9e-7, 0.0, kSemiMinorAxisM, false, 0, 0},
        {"5 um from the axis, north", 5e-6, 0.0, kSemiMinorAxisM, true, kPi / 2, 0.0},
        {"5 um from the axis, south, y < 0", 0.0, -5e-6, -kSemiMinorAxisM, true, -kPi / 2, -kPi / 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The input is marked valid so that a conversion merely copying the flag through would
        // fail the check for 0.
        const Coord3 ecef{{row.x, row.y, row.z}, 1};
        const Coord3 before = Sentinel();
        Coord3 lla = before;
        Ecef2Lla(&ecef, &lla);
        // The flag is written even when v[] is left alone, so a caller has to test valid before
        // using the components: after a refusal they may be old values, or a new latitude and
        // longitude beside an old height.
        EXPECT_EQ(lla.valid, 0);
        if (row.latLonStored) {
            // A point 5e-6 m from the axis at about 6.36e6 m from the centre is some 8e-13 rad
            // from the pole, well inside the 1e-11 tolerance around pi / 2.
            EXPECT_NEAR(lla.v[0], row.lat, 1e-11);
            EXPECT_EQ(lla.v[1], row.lon);
        } else {
            EXPECT_TRUE(SameBits(lla.v[0], before.v[0]));
            EXPECT_TRUE(SameBits(lla.v[1], before.v[1]));
        }
        EXPECT_TRUE(SameBits(lla.v[2], before.v[2]));
    }

    // Twice as far out, the point converts.
    const Coord3 ecef{{1e-5, 0.0, kSemiMinorAxisM}, 0};
    Coord3 lla = Sentinel();
    Ecef2Lla(&ecef, &lla);
    EXPECT_EQ(lla.valid, 1);
}

// Within 2 e^2 a (85.4 km) of the centre the single Bowring step's latitude can leave [-pi/2, pi/2] (inside
// e^2 a = 42.7 km) or is far off: refused with v[] untouched, as on the axis. Finite coordinates whose height
// overflows are refused at the height step: latitude and longitude written, the height untouched.
TEST(Ecef2Lla, RefusesNearTheCentreAndAnOverflowingHeight)
{
    // The row off the planes lies at 49000 * sqrt(3) = 84.9 km, just under the 85.4 km bound
    // although no single coordinate is near it. The row with coordinates of 1e200 passes the
    // centre check but has squares of 1e400, above the largest double of about 1.8e308.
    struct Row {
        const char *name;
        double x, y, z;
        bool latLonStored;
    };
    const Row rows[] = {
        {"1 m from the centre", 1.0, 0.0, 0.0, false},
        {"30 km out on the equatorial plane: latitude pi there", -30000.0, 0.0, 0.0, false},
        {"40 km out, 10 deg above the equator", 40000.0 * std::cos(0.17), 0.0, 40000.0 * std::sin(0.17), false},
        {"just inside the bound", 0.0, -kMinCentreDistanceM * 0.999999, 0.0, false},
        {"just inside the bound, off the planes", 49000.0, 49000.0, 49000.0, false},
        {"squares beyond the double range", 1e200, -1e200, 1e200, true},
        {"largest doubles", DBL_MAX, DBL_MAX, 0.0, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Coord3 ecef{{row.x, row.y, row.z}, 1};
        const Coord3 before = Sentinel();
        Coord3 lla = before;
        Ecef2Lla(&ecef, &lla);
        EXPECT_EQ(lla.valid, 0);
        // Comparing against !latLonStored tests both directions: a full refusal fails if the
        // component changed, and a refusal at the height step fails if it did not.
        EXPECT_EQ(SameBits(lla.v[0], before.v[0]), !row.latLonStored);
        EXPECT_EQ(SameBits(lla.v[1], before.v[1]), !row.latLonStored);
        EXPECT_TRUE(SameBits(lla.v[2], before.v[2]));
    }

    // Beyond the bound the latitude stays within [-pi/2, pi/2], in every direction and at every distance out
    // to 10 times the bound; within it every point is refused.
    std::mt19937_64 random(kSeed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> scale(1.0, 10.0);
    for (int i = 0; i < 200000; ++i) {
        double d[3] = {unit(random), unit(random), unit(random)};
        const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Even indices put the point at 1 to 10 times the bound and odd ones at a tenth of it up
        // to the bound, so half of the samples exercise each outcome.
        const double r = kMinCentreDistanceM * (i % 2 == 0 ? scale(random) : 1.0 / scale(random));
        const Coord3 ecef{{d[0] / n * r, d[1] / n * r, d[2] / n * r}, 0};
        // The squared distance is recomputed from the coordinates actually passed in, because
        // scaling the direction rounds them and a point drawn very near the bound may end up on
        // the other side of it from r.
        const double r2 = ecef.v[0] * ecef.v[0] + ecef.v[1] * ecef.v[1] + ecef.v[2] * ecef.v[2];
        Coord3 lla = Sentinel();
        Ecef2Lla(&ecef, &lla);
        if (r2 < kMinCentreDistanceSqM2) {
            ASSERT_EQ(lla.valid, 0) << i;
            ASSERT_TRUE(SameBits(lla.v[0], Sentinel().v[0])) << i;
        } else {
            ASSERT_EQ(lla.valid, 1) << i;
            ASSERT_LE(std::fabs(lla.v[0]), kPi / 2) << i;
            ASSERT_TRUE(std::isfinite(lla.v[2])) << i;
        }
    }
}

// The longitude is atan2(y, x) as it stands: -pi, not pi, for x < 0 and y = -0.0, and for y < 0 so small
// beside |x| (below about 3.4e-16 |x|) that -pi + |y / x| rounds to the double -pi.
TEST(Ecef2Lla, LongitudeMinusPiCases)
{
    // The switch between the last two negative rows comes from rounding. True pi exceeds the
    // double kPi by about 1.22e-16, and doubles near pi are 4.44e-16 apart, so -pi + q rounds to
    // -kPi while q stays below 1.22e-16 + 2.22e-16 = 3.44e-16. Hence 3.4e-16 still gives -kPi and
    // 3.5e-16 gives the next double towards zero.
    struct Row {
        const char *name;
        double y;
        double lon;
    };
    const double x = -kSemiMajorAxisM;
    const Row rows[] = {
        {"y = +0", 0.0, kPi},
        {"y = -0", -0.0, -kPi},
        {"y = -1e-300", -1e-300, -kPi},
        {"y = -3.4e-16 |x|", -3.4e-16 * kSemiMajorAxisM, -kPi},
        {"y = -3.5e-16 |x|", -3.5e-16 * kSemiMajorAxisM, std::nextafter(-kPi, 0.0)},
        {"y = +1e-300", 1e-300, kPi},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Coord3 ecef{{x, row.y, 0.0}, 0};
        Coord3 lla = Sentinel();
        Ecef2Lla(&ecef, &lla);
        EXPECT_EQ(lla.valid, 1);
        // Exact equality is needed here: the neighbouring result differs by a single step of
        // 4.44e-16, which a tolerance such as 1e-15 would accept.
        EXPECT_EQ(lla.v[1], row.lon);
    }
}

TEST(Lla2Ecef, OriginOnTheEquator)
{
    // With both angles zero the sines are exactly 0 and the cosines exactly 1, so the result can
    // be compared without a tolerance.
    const Coord3 lla{{0.0, 0.0, 0.0}, 0};
    Coord3 ecef = Sentinel();
    Lla2Ecef(&lla, &ecef);
    EXPECT_EQ(ecef.valid, 1);
    EXPECT_EQ(ecef.v[0], kSemiMajorAxisM);
    EXPECT_EQ(ecef.v[1], 0.0);
    EXPECT_EQ(ecef.v[2], 0.0);
}

TEST(GeodeticConversions, RoundTripNearTheSurface)
{
    std::mt19937 rng(kSeed);
    // Stopping at 1.5 rad (about 86 deg) keeps the points hundreds of kilometres from the polar
    // axis, where the height error grows with the inverse of the distance. Together with heights
    // of at most 10 km this permits a height tolerance of 1e-5 m.
    std::uniform_real_distribution<double> latDist(-1.5, 1.5);
    std::uniform_real_distribution<double> lonDist(-kPi, kPi);
    std::uniform_real_distribution<double> hDist(-500.0, 10000.0);
    for (int i = 0; i < 20000; ++i) {
        const Coord3 lla{{latDist(rng), lonDist(rng), hDist(rng)}, 0};
        Coord3 ecef = Sentinel();
        Lla2Ecef(&lla, &ecef);
        Coord3 back = Sentinel();
        Ecef2Lla(&ecef, &back);
        ASSERT_EQ(back.valid, 1) << i;
        ASSERT_NEAR(back.v[0], lla.v[0], 1e-12) << i;
        ASSERT_NEAR(back.v[1], lla.v[1], 1e-15) << i;
        ASSERT_NEAR(back.v[2], lla.v[2], 1e-5) << i;
    }
}

TEST(CoordFrames, SameRecordAsInputAndOutput)
{
    // Results written to separate records serve as the expected values for the aliased calls. A
    // conversion that stored one component before it had finished reading its input would give
    // different bits when both pointers name the same record.
    const Coord3 lla{{0.7, -2.1, 1234.5}, 0};
    Coord3 ecef{};
    Lla2Ecef(&lla, &ecef);
    Coord3 inPlace = lla;
    Lla2Ecef(&inPlace, &inPlace);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(SameBits(inPlace.v[i], ecef.v[i])) << i;
    }

    Coord3 back{};
    Ecef2Lla(&ecef, &back);
    // inPlace already holds the ECEF result of the first aliased call, so this one record goes
    // from geodetic to ECEF and back.
    Ecef2Lla(&inPlace, &inPlace);
    EXPECT_EQ(inPlace.valid, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(SameBits(inPlace.v[i], back.v[i])) << i;
    }

    // The velocity rotations too, with the output over the velocity or over the position.
    const Coord3 vel{{10.0, -20.0, 30.0}, 0};
    Coord3 enu{};
    double speed = 0.0;
    Ecef2EnuSpeeds(&vel, &lla, &enu, &speed);
    Coord3 velInPlace = vel;
    Ecef2EnuSpeeds(&velInPlace, &lla, &velInPlace, &speed);
    Coord3 llaInPlace = lla;
    Ecef2EnuSpeeds(&vel, &llaInPlace, &llaInPlace, &speed);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(SameBits(velInPlace.v[i], enu.v[i])) << i;
        EXPECT_TRUE(SameBits(llaInPlace.v[i], enu.v[i])) << i;
    }
    Coord3 ecefVel{};
    Enu2EcefSpeeds(&enu, &ecefVel, &lla);
    Enu2EcefSpeeds(&velInPlace, &velInPlace, &lla);
    // The position has to be restored first, since the earlier aliased call replaced it with an
    // east-north-up velocity.
    llaInPlace = lla;
    Enu2EcefSpeeds(&enu, &llaInPlace, &llaInPlace);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(SameBits(velInPlace.v[i], ecefVel.v[i])) << i;
        EXPECT_TRUE(SameBits(llaInPlace.v[i], ecefVel.v[i])) << i;
    }
}

// Inputs documented as "components read" are given as exactly three doubles on the heap, so that a read
// past them shows under AddressSanitizer.
TEST(CoordFrames, ReadOnlyTheComponentsOfInputs)
{
    auto *raw = static_cast<double *>(std::malloc(3 * sizeof(double)));
    ASSERT_NE(raw, nullptr);
    const auto *in = reinterpret_cast<const Coord3 *>(raw);

    // The same three doubles are read first as the ECEF point (a, 0, 0) and then, once raw[0] is
    // cleared, as latitude, longitude and height all zero. A Coord3 also has a valid field, for
    // which this allocation has no room.
    raw[0] = kSemiMajorAxisM;
    raw[1] = 0.0;
    raw[2] = 0.0;
    Coord3 out = Sentinel();
    Ecef2Lla(in, &out);
    EXPECT_EQ(out.valid, 1);
    EXPECT_EQ(out.v[0], 0.0);

    raw[0] = 0.0;
    Lla2Ecef(in, &out);
    EXPECT_EQ(out.v[0], kSemiMajorAxisM);

    // The geodetic position of the velocity rotations is read only in latitude and longitude.
    const Coord3 vel{{1.0, 2.0, 3.0}, 1};
    double speed = -1.0;
    // All three doubles are zero by now, so they serve both as a zero velocity and as the position
    // at the origin.
    Ecef2EnuSpeeds(in, in, &out, &speed);
    EXPECT_EQ(out.v[2], 0.0);
    Enu2EcefSpeeds(&vel, &out, in);
    // At latitude and longitude zero the ECEF z axis points north, so the north component 2.0 of
    // vel must arrive in v[2].
    EXPECT_EQ(out.v[2], 2.0);
    std::free(raw);

    Coord3 llaWithNanHeight{{0.3, 0.4, kNan}, 0};
    Ecef2EnuSpeeds(&vel, &llaWithNanHeight, &out, &speed);
    EXPECT_FALSE(AnyNonFinite(out));
    Enu2EcefSpeeds(&vel, &out, &llaWithNanHeight);
    EXPECT_FALSE(AnyNonFinite(out));
}

TEST(VelocityRotations, AtTheOriginTheAxesPermute)
{
    const Coord3 origin{{0.0, 0.0, 0.0}, 0};
    const Coord3 ecefVel{{3.0, -4.0, 12.0}, 0};  // input valid is not consulted
    Coord3 enu = Sentinel();
    double speed = -1.0;
    Ecef2EnuSpeeds(&ecefVel, &origin, &enu, &speed);
    EXPECT_EQ(enu.valid, 1);
    EXPECT_EQ(enu.v[0], -4.0);  // east = vy
    EXPECT_EQ(enu.v[1], 12.0);  // north = vz
    EXPECT_EQ(enu.v[2], 3.0);   // up = vx
    // Speed is horizontal: 4^2 + 12^2 = 160 leaves out the upward 3, which would have made it 13.
    EXPECT_EQ(speed, std::sqrt(160.0));

    // Enu2EcefSpeeds passes the input flag through, unlike Ecef2EnuSpeeds above, which reports 1
    // for an input flag of 0. The value 5 tells a plain copy from a conversion to 0 or 1.
    for (int32_t valid : {0, 1, 5}) {
        SCOPED_TRACE(valid);
        Coord3 in = enu;
        in.valid = valid;
        Coord3 back = Sentinel();
        Enu2EcefSpeeds(&in, &back, &origin);
        EXPECT_EQ(back.valid, valid);
        EXPECT_EQ(back.v[0], 3.0);
        EXPECT_EQ(back.v[1], -4.0);
        EXPECT_EQ(back.v[2], 12.0);
    }
}

TEST(VelocityRotations, AreEachOthersInverse)
{
    std::mt19937 rng(kSeed);
    std::uniform_real_distribution<double> latDist(-kPi / 2, kPi / 2);
    std::uniform_real_distribution<double> lonDist(-kPi, kPi);
    std::uniform_real_distribution<double> velDist(-8000.0, 8000.0);
    for (int i = 0; i < 20000; ++i) {
        const Coord3 lla{{latDist(rng), lonDist(rng), 0.0}, 1};
        const Coord3 ecefVel{{velDist(rng), velDist(rng), velDist(rng)}, 1};
        const double norm = std::sqrt(ecefVel.v[0] * ecefVel.v[0] + ecefVel.v[1] * ecefVel.v[1] +
                                      ecefVel.v[2] * ecefVel.v[2]);
        // Rounding errors in a rotation scale with the length of the vector, so the tolerance does
        // too. The longest velocity drawn, 8000 * sqrt(3) = 13856 m/s, gets about 5.5e-11 m/s.
        const double tol = 4e-15 * norm;
        Coord3 enu = Sentinel();
        double speed = -1.0;
        Ecef2EnuSpeeds(&ecefVel, &lla, &enu, &speed);
        ASSERT_NEAR(speed, std::hypot(enu.v[0], enu.v[1]), tol) << i;
        // A rotation keeps length, so horizontal speed and up component must combine to the
        // original norm; this catches a scaling error that the inverse rotation might undo.
        ASSERT_NEAR(std::sqrt(speed * speed + enu.v[2] * enu.v[2]), norm, tol) << i;

        Coord3 back = Sentinel();
        Enu2EcefSpeeds(&enu, &back, &lla);
        ASSERT_EQ(back.valid, 1) << i;
        for (int k = 0; k < 3; ++k) {
            ASSERT_NEAR(back.v[k], ecefVel.v[k], tol) << i << " " << k;
        }
    }
}

TEST(CoordFrames, SignedZerosKeepTheirSign)
{
    // Ecef2Lla: the sign of a zero z or y shows in the latitude or longitude.
    struct Row {
        const char *name;
        Coord3 in;
        double lat, lon;
    };
    const Row rows[] = {
        {"z = +0", {{kSemiMajorAxisM, 0.0, 0.0}, 0}, 0.0, 0.0},
        {"z = -0", {{kSemiMajorAxisM, 0.0, -0.0}, 0}, -0.0, 0.0},
        {"y = -0 east", {{kSemiMajorAxisM, -0.0, 0.0}, 0}, 0.0, -0.0},
        {"y = +0 west", {{-kSemiMajorAxisM, 0.0, 0.0}, 0}, 0.0, kPi},
        {"y = -0 west: atan2 gives -pi", {{-kSemiMajorAxisM, -0.0, 0.0}, 0}, 0.0, -kPi},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Coord3 lla = Sentinel();
        Ecef2Lla(&row.in, &lla);
        EXPECT_EQ(lla.valid, 1);
        // Bits are compared because +0.0 == -0.0 would let a lost sign pass.
        EXPECT_TRUE(SameBits(lla.v[0], row.lat)) << lla.v[0];
        EXPECT_TRUE(SameBits(lla.v[1], row.lon)) << lla.v[1];
    }

    const Coord3 southOfEquator{{-0.0, -0.0, 0.0}, 0};
    Coord3 ecef = Sentinel();
    Lla2Ecef(&southOfEquator, &ecef);
    EXPECT_EQ(ecef.v[0], kSemiMajorAxisM);
    // sin(-0.0) is -0.0 and multiplying by a positive factor keeps that sign, whereas adding +0.0
    // along the way would turn it into +0.0.
    EXPECT_TRUE(std::signbit(ecef.v[1]));
    EXPECT_TRUE(std::signbit(ecef.v[2]));
}

TEST(CoordFrames, NonFiniteInputsGiveNonFiniteOrRefusedOutputs)
{
    struct Row {
        const char *name;
        Coord3 in;
    };
    // Read as ECEF position, geodetic position, and velocity in either frame.
    const Row rows[] = {
        {"NaN first", {{kNan, 0.0, 0.0}, 1}},
        {"NaN second", {{kSemiMajorAxisM, kNan, 0.0}, 1}},
        {"NaN third", {{kSemiMajorAxisM, 0.0, kNan}, 1}},
        {"+inf first", {{kInf, 0.0, 0.0}, 1}},
        {"-inf first", {{-kInf, 0.0, 0.0}, 1}},
        {"+inf second", {{1.0, kInf, 0.0}, 1}},
        {"+inf third", {{kSemiMajorAxisM, 0.0, kInf}, 1}},
        {"-inf third", {{kSemiMajorAxisM, 0.0, -kInf}, 1}},
        {"all +inf", {{kInf, kInf, kInf}, 1}},
        {"inf and NaN", {{-kInf, kNan, kInf}, 1}},
    };
    const Coord3 finiteLla{{0.5, 0.5, 100.0}, 1};
    const Coord3 finiteVel{{1.0, -2.0, 3.0}, 1};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Coord3 out = Sentinel();
        Ecef2Lla(&row.in, &out);
        // Either outcome is accepted, since a refusal leaves the finite sentinel in v[]; what must
        // not happen is valid = 1 beside three finite numbers.
        EXPECT_TRUE(out.valid == 0 || AnyNonFinite(out));

        out = Sentinel();
        Lla2Ecef(&row.in, &out);
        // Lla2Ecef reports success even for these inputs, so its flag does not tell a caller that
        // the result is finite.
        EXPECT_EQ(out.valid, 1);
        EXPECT_TRUE(AnyNonFinite(out));

        double speed = 0.0;
        out = Sentinel();
        Ecef2EnuSpeeds(&row.in, &finiteLla, &out, &speed);
        EXPECT_TRUE(AnyNonFinite(out));
        out = Sentinel();
        Ecef2EnuSpeeds(&finiteVel, &row.in, &out, &speed);
        // Height takes no part in the rotation, so rows whose only bad value is the third must
        // give finite output, and a bad latitude or longitude must show in it. Comparing the two
        // conditions checks both cases at once.
        EXPECT_EQ(std::isfinite(row.in.v[0]) && std::isfinite(row.in.v[1]), !AnyNonFinite(out));
        EXPECT_EQ(std::isfinite(speed), std::isfinite(out.v[0]) && std::isfinite(out.v[1]));

        out = Sentinel();
        Enu2EcefSpeeds(&row.in, &out, &finiteLla);
        EXPECT_TRUE(AnyNonFinite(out));
        out = Sentinel();
        Enu2EcefSpeeds(&finiteVel, &out, &row.in);
        EXPECT_EQ(std::isfinite(row.in.v[0]) && std::isfinite(row.in.v[1]), !AnyNonFinite(out));
    }
}

// GeographicLib's conversions at fixed points, committed as data so that every build checks the bounds,
// the arm64 one included (see coord_frames_reference_gen.cpp for how the table is made).
struct GeodeticRow {
    // Angles are in degrees and lengths in metres. Each row serves both directions: the first
    // three values are the input of the forward test and the expected output of the reverse one.
    double latDeg, lonDeg, h;
    double x, y, z;
};
struct AxisRow {
    double x, y, z;
    double d;  // distance from the polar axis
    double h;
};
#include "tests/geodesy/coord_frames_reference.inc"

// The accuracy bounds of geodesy.h, as stated there.
constexpr double kHeaderLatBoundRad = 1.5e-11;
// About one step between doubles near pi (4.44e-16), so the longitude has almost no room beyond
// rounding.
constexpr double kHeaderLonBoundRad = 4.5e-16;
constexpr double kHeaderHeightBoundM = 1.1e-4;
constexpr double kHeaderAxisHeightM2 = 4.5e-3;  // height error times the distance from the axis
constexpr double kForwardBoundM = 5e-9;         // Lla2Ecef (measured: 1.9e-9 m)

TEST(GeodeticConversionsVsReferenceTable, ForwardAgrees)
{
    for (const GeodeticRow &row : kGeodeticRows) {
        const Coord3 lla{{row.latDeg * kRadPerDeg, row.lonDeg * kRadPerDeg, row.h}, 0};
        Coord3 ecef = Sentinel();
        Lla2Ecef(&lla, &ecef);
        ASSERT_EQ(ecef.valid, 1);
        ASSERT_NEAR(ecef.v[0], row.x, kForwardBoundM) << row.latDeg << " " << row.lonDeg << " " << row.h;
        ASSERT_NEAR(ecef.v[1], row.y, kForwardBoundM) << row.latDeg << " " << row.lonDeg << " " << row.h;
        ASSERT_NEAR(ecef.v[2], row.z, kForwardBoundM) << row.latDeg << " " << row.lonDeg << " " << row.h;
    }
}

TEST(GeodeticConversionsVsReferenceTable, ReverseWithinTheHeaderBounds)
{
    for (const GeodeticRow &row : kGeodeticRows) {
        // Starting from the reference coordinates and not from the output of Lla2Ecef keeps
        // forward errors out of the reverse measurement.
        const Coord3 ecef{{row.x, row.y, row.z}, 0};
        Coord3 lla = Sentinel();
        Ecef2Lla(&ecef, &lla);
        ASSERT_EQ(lla.valid, 1) << row.latDeg << " " << row.lonDeg << " " << row.h;
        ASSERT_NEAR(lla.v[0], row.latDeg * kRadPerDeg, kHeaderLatBoundRad)
            << row.latDeg << " " << row.lonDeg << " " << row.h;
        // The remainder folds the difference into [-pi, pi], so a result of +pi for a row at -180
        // deg counts as a match instead of an error of 2 pi.
        ASSERT_NEAR(std::remainder(lla.v[1] - row.lonDeg * kRadPerDeg, 2 * kPi), 0.0, kHeaderLonBoundRad)
            << row.latDeg << " " << row.lonDeg << " " << row.h;
        ASSERT_NEAR(lla.v[2], row.h, kHeaderHeightBoundM) << row.latDeg << " " << row.lonDeg << " " << row.h;
    }
}

TEST(GeodeticConversionsVsReferenceTable, HeightNearTheAxisWithinTheHeaderBound)
{
    for (const AxisRow &row : kAxisRows) {
        const Coord3 ecef{{row.x, row.y, row.z}, 0};
        Coord3 lla = Sentinel();
        Ecef2Lla(&ecef, &lla);
        ASSERT_EQ(lla.valid, 1) << row.d << " " << row.z;
        // The allowance grows towards the axis: at d = 0.01 m it is 1.1e-4 + 4.5e-3 / 0.01, about
        // 0.45 m.
        ASSERT_NEAR(lla.v[2], row.h, kHeaderHeightBoundM + kHeaderAxisHeightM2 / row.d) << row.d << " " << row.z;
    }
}

#if GNS_HAVE_GEOGRAPHICLIB

// GeographicLib on the ellipsoid of a and e^2 (its flattening f = e^2 / (1 + sqrt(1 - e^2))).
const GeographicLib::Geocentric &Earth()
{
    // This form equals 1 - sqrt(1 - e^2) but avoids subtracting two nearly equal numbers, which
    // would cost digits in a flattening of about 0.00335.
    static const GeographicLib::Geocentric earth(kSemiMajorAxisM,
                                                 kFirstEccSq / (1.0 + std::sqrt(kOneMinusFirstEccSq)));
    return earth;
}

// Heights the engine meets, -1 km to 100 km, over latitudes to 0.01 deg (1.1 km) from the poles.
const double kHeightsM[] = {-1000.0, -250.0, 0.0, 500.0, 3000.0, 10000.0, 35000.0, 100000.0};

std::vector<double> LatitudesDeg()
{
    std::vector<double> lats;
    // The step of 0.173 lands on few round angles and its last value is 89.93, so the list below
    // adds the northern limit, the equator and the 45 deg parallels explicitly.
    for (double lat = -89.99; lat <= 89.99; lat += 0.173) {
        lats.push_back(lat);
    }
    for (double lat : {-89.99, -89.9, -45.0, 0.0, 45.0, 89.9, 89.99}) {
        lats.push_back(lat);
    }
    return lats;
}

TEST(GeodeticConversionsVsGeographicLib, ForwardAgrees)
{
    for (double h : kHeightsM) {
        // Steps of 0.5 and 2.5 are exact in binary, so the loops reach both poles and the
        // antimeridian exactly. The forward direction has no refusal there.
        for (double lat = -90.0; lat <= 90.0; lat += 0.5) {
            for (double lon = -180.0; lon <= 180.0; lon += 2.5) {
                double x = 0, y = 0, z = 0;
                Earth().Forward(lat, lon, h, x, y, z);
                const Coord3 lla{{lat * kRadPerDeg, lon * kRadPerDeg, h}, 0};
                Coord3 ecef = Sentinel();
                Lla2Ecef(&lla, &ecef);
                ASSERT_EQ(ecef.valid, 1);
                // measured: 1.9e-9 m
                ASSERT_NEAR(ecef.v[0], x, 5e-9) << lat << " " << lon << " " << h;
                ASSERT_NEAR(ecef.v[1], y, 5e-9) << lat << " " << lon << " " << h;
                ASSERT_NEAR(ecef.v[2], z, 5e-9) << lat << " " << lon << " " << h;
            }
        }
    }
}

TEST(GeodeticConversionsVsGeographicLib, ReverseWithinTheDocumentedBound)
{
    // Measured maxima: latitude 1.5e-11 rad, longitude 4.5e-16 rad, height 1.1e-4 m.
    constexpr double kLatTolRad = 2e-11;
    // Set at roughly twice the measured maximum, looser than the bounds applied to the committed
    // table.
    constexpr double kLonTolRad = 1e-15;
    constexpr double kHeightTolM = 2e-4;
    const std::vector<double> lats = LatitudesDeg();
    for (double h : kHeightsM) {
        for (double lat : lats) {
            for (double lon = -180.0; lon < 180.0; lon += 4.7) {
                double x = 0, y = 0, z = 0;
                Earth().Forward(lat, lon, h, x, y, z);
                const Coord3 ecef{{x, y, z}, 0};
                Coord3 lla = Sentinel();
                Ecef2Lla(&ecef, &lla);
                ASSERT_EQ(lla.valid, 1) << lat << " " << lon << " " << h;
                ASSERT_NEAR(lla.v[0], lat * kRadPerDeg, kLatTolRad) << lat << " " << lon << " " << h;
                ASSERT_NEAR(std::remainder(lla.v[1] - lon * kRadPerDeg, 2 * kPi), 0.0, kLonTolRad)
                    << lat << " " << lon << " " << h;
                ASSERT_NEAR(lla.v[2], h, kHeightTolM) << lat << " " << lon << " " << h;
            }
        }
    }
}

TEST(GeodeticConversionsVsGeographicLib, HeightNearTheAxisWithinTheDocumentedBound)
{
    // Near the axis the height error grows as 1 / (distance d from the axis): measured at most 4.5e-3 m^2 / d,
    // on top of the 1.1e-4 m that holds away from the poles.
    constexpr double kHeightErrorTimesDistanceM2 = 6e-3;
    constexpr double kHeightTolM = 2e-4;
    for (double d : {1000.0, 10.0, 1.0, 0.01, 1e-3, 1e-5}) {
        for (double z : {kSemiMinorAxisM - 1000.0, kSemiMinorAxisM, -kSemiMinorAxisM - 100000.0}) {
            for (double lonDeg = -180.0; lonDeg < 180.0; lonDeg += 11.3) {
                const Coord3 ecef{{d * std::cos(lonDeg * kRadPerDeg), d * std::sin(lonDeg * kRadPerDeg), z}, 0};
                double lat = 0, lon = 0, h = 0;
                Earth().Reverse(ecef.v[0], ecef.v[1], ecef.v[2], lat, lon, h);
                Coord3 lla = Sentinel();
                Ecef2Lla(&ecef, &lla);
                ASSERT_EQ(lla.valid, 1) << d << " " << z << " " << lonDeg;
                // At the smallest distance, 1e-5 m, the allowance is 6e-3 / 1e-5 = 600 m; at 1000
                // m the second term has shrunk to 6e-6 m.
                ASSERT_NEAR(lla.v[2], h, kHeightTolM + kHeightErrorTimesDistanceM2 / d)
                    << d << " " << z << " " << lonDeg;
            }
        }
    }
}

TEST(GeodeticConversionsVsGeographicLib, DeepPointsWithinTheDocumentedBound)
{
    // Measured maxima over all directions: just beyond the refusal (85.4 km from the centre) latitude
    // 2.8e-2 rad and height 3.1 km; at 854 km, 1.8e-5 rad and 18 m.
    struct Row {
        double radiusM, latTolRad, heightTolM;
    };
    // The factor 1.000001 places the points about 8.5 cm outside the refusal bound, enough that
    // rounding of the coordinates cannot push one inside.
    const Row rows[] = {{kMinCentreDistanceM * 1.000001, 3e-2, 3.2e3}, {kMinCentreDistanceM * 10, 2e-5, 20.0}};
    for (const Row &row : rows) {
        for (double g = -89.99; g <= 89.99; g += 0.0731) {
            for (double lonDeg : {0.0, 47.0, -133.0}) {
                // g is the angle at the Earth's centre and not the geodetic latitude, so the
                // expected latitude and height have to come from the reference's reverse
                // conversion.
                const double p = row.radiusM * std::cos(g * kRadPerDeg);
                const Coord3 ecef{{p * std::cos(lonDeg * kRadPerDeg), p * std::sin(lonDeg * kRadPerDeg),
                                   row.radiusM * std::sin(g * kRadPerDeg)}, 0};
                double lat = 0, lon = 0, h = 0;
                Earth().Reverse(ecef.v[0], ecef.v[1], ecef.v[2], lat, lon, h);
                Coord3 lla = Sentinel();
                Ecef2Lla(&ecef, &lla);
                ASSERT_EQ(lla.valid, 1) << row.radiusM << " " << g;
                ASSERT_NEAR(lla.v[0], lat * kRadPerDeg, row.latTolRad) << row.radiusM << " " << g;
                ASSERT_NEAR(lla.v[2], h, row.heightTolM) << row.radiusM << " " << g;
            }
        }
    }
}

TEST(VelocityRotationsVsGeographicLib, MatchTheLocalFrameRotation)
{
    std::mt19937 rng(kSeed);
    std::uniform_real_distribution<double> latDist(-90.0, 90.0);
    std::uniform_real_distribution<double> lonDist(-180.0, 180.0);
    std::uniform_real_distribution<double> velDist(-8000.0, 8000.0);
    for (int i = 0; i < 5000; ++i) {
        const double latDeg = latDist(rng);
        const double lonDeg = lonDist(rng);
        // rot maps local east-north-up to ECEF, row-major.
        std::vector<double> rot(9);
        double x = 0, y = 0, z = 0;
        // GeographicLib fills the matrix only when the vector passed has exactly nine elements.
        Earth().Forward(latDeg, lonDeg, 0.0, x, y, z, rot);
        const Coord3 lla{{latDeg * kRadPerDeg, lonDeg * kRadPerDeg, 0.0}, 1};
        const Coord3 vel{{velDist(rng), velDist(rng), velDist(rng)}, 1};
        const double tol = 2e-15 * std::sqrt(vel.v[0] * vel.v[0] + vel.v[1] * vel.v[1] + vel.v[2] * vel.v[2]);

        Coord3 enu = Sentinel();
        double speed = -1.0;
        Ecef2EnuSpeeds(&vel, &lla, &enu, &speed);
        Coord3 ecef = Sentinel();
        // The same numbers are now taken as an east-north-up velocity, not the result of the
        // previous call, so errors in the two functions cannot cancel.
        Enu2EcefSpeeds(&vel, &ecef, &lla);
        for (int r = 0; r < 3; ++r) {
            const auto c = static_cast<size_t>(r);
            // The inverse of a rotation is its transpose, so going to the local frame reads down a
            // column, for east rot[0], rot[3] and rot[6], while the line below reads along a row,
            // for x rot[0], rot[1] and rot[2].
            const double toEnu = rot[c] * vel.v[0] + rot[3 + c] * vel.v[1] + rot[6 + c] * vel.v[2];
            const double toEcef = rot[3 * c] * vel.v[0] + rot[3 * c + 1] * vel.v[1] + rot[3 * c + 2] * vel.v[2];
            ASSERT_NEAR(enu.v[r], toEnu, tol) << i << " " << r;
            ASSERT_NEAR(ecef.v[r], toEcef, tol) << i << " " << r;
        }
    }
}

#endif  // GNS_HAVE_GEOGRAPHICLIB

}  // namespace

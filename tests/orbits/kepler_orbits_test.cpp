// SPDX-License-Identifier: Apache-2.0
// GPS, QZSS, Galileo and BDS states from Keplerian ephemerides: real GPS broadcast records against the IGS
// final orbits and clocks of the same day; velocities against the positions' own central differences; the
// relativistic term against -2 r.v / c^2; a BDS GEO that must stand still over the Earth; fit intervals,
// week crossings and refusals.
#include "gnsensors/orbits.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "broadcast_fixture.h"

namespace {

using namespace gnsensors::orbits_test;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kGpsPi = 3.1415926535898;  // the documents' pi, as a navigation file's radians are divided
constexpr double kC = 299792458.0;
constexpr double kDay = 86400.0;
// 2010-07-01 00:00 GPS: Thursday of GPS week 1590.
constexpr int32_t kFixtureWeek = 1590;
constexpr double kFixtureDayStart = 4.0 * kDay;

GpsEphemeris FromRinex(const BroadcastGps &r)
{
    const double *v = r.v;
    GpsEphemeris e{};
    e.prn = r.prn;
    e.week = static_cast<int32_t>(v[21]);
    e.toe = v[11];
    e.toc = v[11];  // every chosen record has its clock epoch at toe (14:00)
    e.af0 = v[0];
    e.af1 = v[1];
    e.af2 = v[2];
    e.tgd = v[25];
    e.kepler.sqrtA = v[10];
    e.kepler.e = v[8];
    e.kepler.m0 = v[6] / kGpsPi;
    e.kepler.deltaN = v[5] / kGpsPi;
    e.kepler.omega0 = v[13] / kGpsPi;
    e.kepler.i0 = v[15] / kGpsPi;
    e.kepler.omega = v[17] / kGpsPi;
    e.kepler.omegaDot = v[18] / kGpsPi;
    e.kepler.idot = v[19] / kGpsPi;
    e.kepler.cuc = v[7];
    e.kepler.cus = v[9];
    e.kepler.crc = v[16];
    e.kepler.crs = v[4];
    e.kepler.cic = v[12];
    e.kepler.cis = v[14];
    e.fitIntervalHours = v[28];
    e.accuracyM = v[23];
    e.iode = static_cast<int32_t>(v[3]);
    e.iodc = static_cast<int32_t>(v[26]);
    e.health = static_cast<uint32_t>(v[24]);
    return e;
}

GpsTime At(int32_t fullWeek, double sec)
{
    GpsTime t{};
    t.rollover = static_cast<uint32_t>(fullWeek / 1024);
    t.week = fullWeek % 1024;
    t.sec = sec;
    return t;
}

const GpsEphemeris *Find(const std::vector<GpsEphemeris> &all, int prn)
{
    for (const GpsEphemeris &e : all) {
        if (e.prn == prn) {
            return &e;
        }
    }
    return nullptr;
}

std::vector<GpsEphemeris> FixtureEphemerides()
{
    std::vector<GpsEphemeris> out;
    for (const BroadcastGps &r : kGpsRecords) {
        out.push_back(FromRinex(r));
    }
    return out;
}

double Norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// A state record that any write would change.
SatState Sentinel()
{
    SatState s;
    std::memset(&s, 0x5A, sizeof s);
    return s;
}

bool Untouched(const SatState &s)
{
    const SatState sentinel = Sentinel();
    return std::memcmp(&s, &sentinel, sizeof s) == 0;
}

// The broadcast orbits of 2010-07-01 14:00 against the IGS final orbits from 12:00 to 16:00. The broadcast
// positions are the antenna phase centre's and the precise ones the centre of mass', a metre or two apart
// (no offset is applied; the broadcast radii are 0-1.7 m short), and the broadcast orbits of that day err by
// up to 4 m along track: the 3D RMS over the whole four hours is 2.0 m, flat in time (1.94-2.09 m at each
// epoch), the largest error 5.3 m. A wrong constant, a missing correction term or a wrongly turned node
// is off by tens of metres to kilometres, and one that grows with t - toe shows at the window's ends.
TEST(GpsEph2SatState, AgreesWithIgsFinalOrbitsAndClocks)
{
    const std::vector<GpsEphemeris> eph = FixtureEphemerides();
    ASSERT_GE(eph.size(), 25u);
    double sumSq = 0.0;
    double maxErr = 0.0;
    double maxClockErr = 0.0;
    int count = 0;
    for (const PreciseEpoch &p : kGpsPrecise) {
        const GpsEphemeris *e = Find(eph, p.sat);
        ASSERT_NE(e, nullptr);
        const GpsTime t = At(kFixtureWeek, kFixtureDayStart + p.secondOfDay);
        SatState s{};
        ASSERT_EQ(GpsEph2SatState(e, &t, &s), GNSENSORS_ORBIT_OK) << "PRN " << p.sat << " at " << p.secondOfDay;
        EXPECT_EQ(s.valid, 1);
        const double d[3] = {s.pos[0] - p.xKm * 1e3, s.pos[1] - p.yKm * 1e3, s.pos[2] - p.zKm * 1e3};
        const double err = Norm(d);
        sumSq += err * err;
        maxErr = std::fmax(maxErr, err);
        ++count;
        // The precise clocks leave out the periodic relativistic term, as the broadcast polynomial does.
        if (p.clockUs < 999999.0) {
            const double clockErr = std::fabs(s.clockBias - s.relativity - p.clockUs * 1e-6);
            maxClockErr = std::fmax(maxClockErr, clockErr);
        }
        EXPECT_EQ(s.groupDelay, e->tgd);
    }
    const double rms = std::sqrt(sumSq / count);
    EXPECT_LT(rms, 2.2);
    EXPECT_GT(rms, 0.3);  // the phase-centre offset alone is this large: a smaller figure means no real comparison
    EXPECT_LT(maxErr, 6.0);
    EXPECT_LT(maxClockErr, 20e-9);  // broadcast clocks are good to a few ns
    RecordProperty("gps_rms_3d_m", std::to_string(rms));
}

// The velocity is the rate of the position: compared with a central difference over +-0.5 s, whose error
// (a^(3) h^2 / 6, a few 1e-6 m/s for these orbits) is far below what a wrong rate term would give.
TEST(GpsEph2SatState, VelocityIsTheRateOfThePosition)
{
    for (const GpsEphemeris &e : FixtureEphemerides()) {
        for (double dt : {-7000.0, -1234.5, 0.0, 3600.0, 7000.0}) {
            const GpsTime t = At(kFixtureWeek, e.toe + dt);
            const GpsTime before = At(kFixtureWeek, e.toe + dt - 0.5);
            const GpsTime after = At(kFixtureWeek, e.toe + dt + 0.5);
            SatState s{};
            SatState s0{};
            SatState s1{};
            ASSERT_EQ(GpsEph2SatState(&e, &t, &s), GNSENSORS_ORBIT_OK);
            ASSERT_EQ(GpsEph2SatState(&e, &before, &s0), GNSENSORS_ORBIT_OK);
            ASSERT_EQ(GpsEph2SatState(&e, &after, &s1), GNSENSORS_ORBIT_OK);
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(s.vel[i], s1.pos[i] - s0.pos[i], 1e-4) << "PRN " << e.prn << " axis " << i;
            }
            EXPECT_NEAR(s.clockDrift, s1.clockBias - s0.clockBias, 1e-15);
            // Delta t_r = F e sqrt(A) sin E_k equals -2 r.v / c^2 of the Keplerian orbit; the harmonic terms and
            // the mean motion's correction change it by up to 5e-11 s (1.5 cm), the term itself reaching 2e-8 s.
            const double rv = s.pos[0] * s.vel[0] + s.pos[1] * s.vel[1] + s.pos[2] * s.vel[2];
            EXPECT_NEAR(s.relativity, -2.0 * rv / (kC * kC), 1e-10);
        }
    }
}

// The same instant written in other week-and-second forms gives the same bits: rollover and week, a second
// beyond the week's end, a negative second.
TEST(GpsEph2SatState, WeekAndRolloverFormsAgree)
{
    const GpsEphemeris e = FixtureEphemerides().front();
    const GpsTime plain = At(kFixtureWeek, e.toe + 100.0);
    GpsTime unsplit{};
    unsplit.rollover = 0;
    unsplit.week = kFixtureWeek;
    unsplit.sec = e.toe + 100.0;
    GpsTime previousWeek = At(kFixtureWeek - 1, e.toe + 100.0 + 604800.0);
    SatState a{};
    SatState b{};
    SatState c{};
    ASSERT_EQ(GpsEph2SatState(&e, &plain, &a), GNSENSORS_ORBIT_OK);
    ASSERT_EQ(GpsEph2SatState(&e, &unsplit, &b), GNSENSORS_ORBIT_OK);
    ASSERT_EQ(GpsEph2SatState(&e, &previousWeek, &c), GNSENSORS_ORBIT_OK);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(std::memcmp(&a, &c, sizeof a), 0);
}

// An ephemeris of toe 00:00 Sunday serves the last hours of the previous week, and a toc in the previous week
// (23:59:44 Saturday, as a clock epoch may be) is read as 16 s before toe, not as most of a week after it.
TEST(GpsEph2SatState, CrossesTheWeekBoundary)
{
    GpsEphemeris e = FixtureEphemerides().front();
    e.toe = 0.0;
    e.toc = 604784.0;
    e.af1 = 1e-9;
    e.af2 = 0.0;
    const GpsTime late = At(kFixtureWeek - 1, 604800.0 - 3600.0);  // an hour before toe
    SatState s{};
    ASSERT_EQ(GpsEph2SatState(&e, &late, &s), GNSENSORS_ORBIT_OK);
    // t - toc = -3600 + 16 s.
    EXPECT_NEAR(s.clockBias - s.relativity, e.af0 + e.af1 * (-3584.0), 1e-18);
}

// |t - toe| <= fitIntervalHours * 1800 s, with the defaults of each system; beyond it nothing is written.
TEST(GpsEph2SatState, RefusesTimesOutsideTheFitInterval)
{
    const GpsEphemeris base = FixtureEphemerides().front();
    struct Row {
        const char *name;
        int32_t prn;
        double fitHours;
        double dt;
        int32_t expected;
    };
    const Row rows[] = {
        {"GPS default, 2 h after toe", 5, 0.0, 7200.0, GNSENSORS_ORBIT_OK},
        {"GPS default, 2 h before toe", 5, 0.0, -7200.0, GNSENSORS_ORBIT_OK},
        {"GPS default, just past 2 h", 5, 0.0, 7200.001, GNSENSORS_ORBIT_OUTSIDE_FIT},
        {"GPS default, just before -2 h", 5, 0.0, -7200.001, GNSENSORS_ORBIT_OUTSIDE_FIT},
        {"GPS 4 h as the file gives it", 5, 4.0, 7200.001, GNSENSORS_ORBIT_OUTSIDE_FIT},
        {"GPS 6 h (fit flag 1)", 5, 6.0, 10800.0, GNSENSORS_ORBIT_OK},
        {"GPS 6 h, past 3 h", 5, 6.0, -10800.5, GNSENSORS_ORBIT_OUTSIDE_FIT},
        {"QZSS default, 1 h", 193, 0.0, 3600.0, GNSENSORS_ORBIT_OK},
        {"QZSS default, past 1 h", 193, 0.0, 3600.5, GNSENSORS_ORBIT_OUTSIDE_FIT},
        {"a week later", 5, 0.0, 604800.0, GNSENSORS_ORBIT_OUTSIDE_FIT},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        GpsEphemeris e = base;
        e.prn = row.prn;
        e.fitIntervalHours = row.fitHours;
        const GpsTime t = At(kFixtureWeek, e.toe + row.dt);
        SatState s = Sentinel();
        EXPECT_EQ(GpsEph2SatState(&e, &t, &s), row.expected);
        if (row.expected != GNSENSORS_ORBIT_OK) {
            EXPECT_TRUE(Untouched(s));
        }
    }
}

// Fields out of range or not finite are refused and nothing is written.
TEST(GpsEph2SatState, RefusesBadRecordsAndTimes)
{
    const GpsEphemeris base = FixtureEphemerides().front();
    struct Row {
        const char *name;
        void (*spoil)(GpsEphemeris *, GpsTime *);
        int32_t expected;
    };
    const Row rows[] = {
        {"NaN second", [](GpsEphemeris *, GpsTime *t) { t->sec = kNan; }, GNSENSORS_ORBIT_BAD_INPUT},
        {"infinite second", [](GpsEphemeris *, GpsTime *t) { t->sec = kInf; }, GNSENSORS_ORBIT_BAD_INPUT},
        {"NaN sqrtA", [](GpsEphemeris *e, GpsTime *) { e->kepler.sqrtA = kNan; }, GNSENSORS_ORBIT_BAD_INPUT},
        {"zero sqrtA", [](GpsEphemeris *e, GpsTime *) { e->kepler.sqrtA = 0.0; }, GNSENSORS_ORBIT_BAD_INPUT},
        // A semi-major axis near zero overflows the mean motion; below 1000 km it is no orbit either.
        {"sqrtA near zero", [](GpsEphemeris *e, GpsTime *) { e->kepler.sqrtA = 1e-160; }, GNSENSORS_ORBIT_BAD_INPUT},
        {"A just below 1000 km", [](GpsEphemeris *e, GpsTime *) { e->kepler.sqrtA = 999.999; },
         GNSENSORS_ORBIT_BAD_INPUT},
        {"negative sqrtA", [](GpsEphemeris *e, GpsTime *) { e->kepler.sqrtA = -5153.6; }, GNSENSORS_ORBIT_BAD_INPUT},
        {"A of 1000 km", [](GpsEphemeris *e, GpsTime *) { e->kepler.sqrtA = 1000.0; }, GNSENSORS_ORBIT_OK},
        {"eccentricity 1", [](GpsEphemeris *e, GpsTime *) { e->kepler.e = 1.0; }, GNSENSORS_ORBIT_BAD_INPUT},
        {"negative eccentricity", [](GpsEphemeris *e, GpsTime *) { e->kepler.e = -1e-3; }, GNSENSORS_ORBIT_BAD_INPUT},
        {"infinite cis", [](GpsEphemeris *e, GpsTime *) { e->kepler.cis = kInf; }, GNSENSORS_ORBIT_BAD_INPUT},
        {"NaN af2", [](GpsEphemeris *e, GpsTime *) { e->af2 = kNan; }, GNSENSORS_ORBIT_BAD_INPUT},
        {"NaN TGD", [](GpsEphemeris *e, GpsTime *) { e->tgd = kNan; }, GNSENSORS_ORBIT_BAD_INPUT},
        {"NaN toc", [](GpsEphemeris *e, GpsTime *) { e->toc = kNan; }, GNSENSORS_ORBIT_BAD_INPUT},
        {"toe of a whole week", [](GpsEphemeris *e, GpsTime *) { e->toe = 604800.0; }, GNSENSORS_ORBIT_BAD_INPUT},
        {"negative week", [](GpsEphemeris *e, GpsTime *) { e->week = -1; }, GNSENSORS_ORBIT_BAD_INPUT},
        {"negative fit", [](GpsEphemeris *e, GpsTime *) { e->fitIntervalHours = -4.0; }, GNSENSORS_ORBIT_BAD_INPUT},
        {"NaN fit", [](GpsEphemeris *e, GpsTime *) { e->fitIntervalHours = kNan; }, GNSENSORS_ORBIT_BAD_INPUT},
        {"a rate that overflows", [](GpsEphemeris *e, GpsTime *) { e->af2 = 1e308; }, GNSENSORS_ORBIT_BAD_INPUT},
        // Not read: health, accuracy, issues of data.
        {"unhealthy", [](GpsEphemeris *e, GpsTime *) { e->health = 63; }, GNSENSORS_ORBIT_OK},
        {"NaN accuracy", [](GpsEphemeris *e, GpsTime *) { e->accuracyM = kNan; }, GNSENSORS_ORBIT_OK},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        GpsEphemeris e = base;
        GpsTime t = At(kFixtureWeek, e.toe + 60.0);
        row.spoil(&e, &t);
        SatState s = Sentinel();
        EXPECT_EQ(GpsEph2SatState(&e, &t, &s), row.expected);
        if (row.expected != GNSENSORS_ORBIT_OK) {
            EXPECT_TRUE(Untouched(s));
        }
    }
}

// Newton's iteration converges for any eccentricity below 1, and gives E_k - e sin E_k = M_k.
TEST(GpsEph2SatState, SolvesKeplerForEccentricOrbits)
{
    GpsEphemeris e = FixtureEphemerides().front();
    e.kepler.cuc = e.kepler.cus = e.kepler.crc = e.kepler.crs = e.kepler.cic = e.kepler.cis = 0.0;
    for (double ecc : {0.0, 0.3, 0.8, 0.95, 0.999}) {
        for (double m0 : {-0.999, -0.5, 0.0, 0.25, 0.999}) {
            e.kepler.e = ecc;
            e.kepler.m0 = m0;
            const GpsTime t = At(kFixtureWeek, e.toe);
            SatState s{};
            ASSERT_EQ(GpsEph2SatState(&e, &t, &s), GNSENSORS_ORBIT_OK) << ecc << " " << m0;
            // Without harmonic terms the radius is A (1 - e cos E); the relativistic term gives sin E.
            const double a = e.kepler.sqrtA * e.kepler.sqrtA;
            const double sinE = s.relativity / (-4.442807633e-10 * ecc * e.kepler.sqrtA);
            const double r = Norm(s.pos);
            const double cosE = (1.0 - r / a) / (ecc > 0.0 ? ecc : 1.0);
            if (ecc > 0.0) {
                const double ek = std::atan2(sinE, cosE);
                double m = m0 * kGpsPi;
                EXPECT_NEAR(std::remainder(ek - ecc * std::sin(ek) - m, 2.0 * kGpsPi), 0.0, 1e-7);
            } else {
                EXPECT_NEAR(r, a, 1e-6);
            }
        }
    }
}

// Galileo: its own week, its constants, and the group delay of the message the clock came from.
TEST(GalEph2SatState, UsesItsWeekConstantsAndGroupDelay)
{
    const GpsEphemeris g = FixtureEphemerides().front();
    GalEphemeris e{};
    e.svid = 11;
    e.week = kFixtureWeek - 1024;
    e.toe = g.toe;
    e.toc = g.toc;
    e.af0 = g.af0;
    e.af1 = g.af1;
    e.bgdE1E5a = 3e-9;
    e.bgdE1E5b = 4e-9;
    e.kepler = g.kepler;
    e.kepler.sqrtA = 5440.6;  // a Galileo orbit
    e.navType = GNSENSORS_GAL_INAV;
    GalTime t{};
    t.week = e.week;
    t.sec = e.toe + 10000.0;
    SatState inav{};
    ASSERT_EQ(GalEph2SatState(&e, &t, &inav), GNSENSORS_ORBIT_OK);
    EXPECT_EQ(inav.groupDelay, 4e-9);
    e.navType = GNSENSORS_GAL_FNAV;
    SatState fnav{};
    ASSERT_EQ(GalEph2SatState(&e, &t, &fnav), GNSENSORS_ORBIT_OK);
    EXPECT_EQ(fnav.groupDelay, 3e-9);
    EXPECT_EQ(std::memcmp(inav.pos, fnav.pos, sizeof inav.pos), 0);

    // Galileo's mu differs from GPS': the same elements give a slightly different orbit (2.8 m after
    // 10000 s from the mean motion's relative change of 7e-8).
    GpsEphemeris asGps = g;
    asGps.kepler = e.kepler;
    asGps.fitIntervalHours = 6.0;
    const GpsTime gt = At(kFixtureWeek, t.sec);
    SatState gps{};
    ASSERT_EQ(GpsEph2SatState(&asGps, &gt, &gps), GNSENSORS_ORBIT_OK);
    double d[3] = {gps.pos[0] - fnav.pos[0], gps.pos[1] - fnav.pos[1], gps.pos[2] - fnav.pos[2]};
    EXPECT_GT(Norm(d), 1.0);
    EXPECT_LT(Norm(d), 1000.0);

    // Velocity against the central difference, 4 h either side.
    for (double dt : {-14399.0, 0.0, 14399.0}) {
        GalTime a = t;
        GalTime b = t;
        GalTime c = t;
        a.sec = e.toe + dt - 0.5;
        b.sec = e.toe + dt;
        c.sec = e.toe + dt + 0.5;
        SatState sa{};
        SatState sb{};
        SatState sc{};
        ASSERT_EQ(GalEph2SatState(&e, &a, &sa), GNSENSORS_ORBIT_OK);
        ASSERT_EQ(GalEph2SatState(&e, &b, &sb), GNSENSORS_ORBIT_OK);
        ASSERT_EQ(GalEph2SatState(&e, &c, &sc), GNSENSORS_ORBIT_OK);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(sb.vel[i], sc.pos[i] - sa.pos[i], 1e-4);
        }
    }
    t.sec = e.toe + 14400.5;
    SatState s = Sentinel();
    EXPECT_EQ(GalEph2SatState(&e, &t, &s), GNSENSORS_ORBIT_OUTSIDE_FIT);
    t.sec = e.toe;
    e.navType = 3;
    EXPECT_EQ(GalEph2SatState(&e, &t, &s), GNSENSORS_ORBIT_BAD_INPUT);
    EXPECT_TRUE(Untouched(s));
}

// A BDS GEO satellite on an ideal geostationary orbit stays over one point of the Earth: its elements in the
// document's frame (inclined by 5 degrees) put it on the true equator, and the rotation by Omega_e t_k turns
// the inertial orbit into a fixed position. A wrong sign of either rotation moves it by kilometres in an hour.
TEST(BdsEph2SatState, GeoStandsStillOverTheEarth)
{
    constexpr double kOmegaE = 7.2921150e-5;
    constexpr double kMu = 3.986004418e14;
    BdsEphemeris e{};
    e.prn = 3;
    e.week = 800;
    e.toe = 86400.0;
    e.toc = e.toe;
    e.geo = 1;
    e.kepler.sqrtA = std::sqrt(std::cbrt(kMu / (kOmegaE * kOmegaE)));
    e.kepler.i0 = 5.0 / 180.0;  // the equator, seen from the document's frame
    // Node at Omega_k = pi at toe: Omega_0 - Omega_e toe = pi.
    e.kepler.omega0 = (kGpsPi + kOmegaE * e.toe) / kGpsPi;
    e.kepler.m0 = 0.3;
    GpsTime t{};
    t.week = e.week;
    SatState first{};
    for (double dt : {-3600.0, 0.0, 1800.0, 3600.0}) {
        t.sec = e.toe + dt;
        SatState s{};
        ASSERT_EQ(BdsEph2SatState(&e, &t, &s), GNSENSORS_ORBIT_OK);
        EXPECT_NEAR(s.pos[2], 0.0, 1e-3);
        EXPECT_NEAR(Norm(s.pos), e.kepler.sqrtA * e.kepler.sqrtA, 1e-3);
        EXPECT_LT(Norm(s.vel), 1e-6);
        if (dt == -3600.0) {
            first = s;
        } else {
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(s.pos[i], first.pos[i], 1e-3);
            }
        }
    }
    // Read as a MEO, the same elements move at the inertial speed of 3 km/s in a frame tilted by 5 degrees.
    e.geo = 0;
    t.sec = e.toe;
    SatState meo{};
    ASSERT_EQ(BdsEph2SatState(&e, &t, &meo), GNSENSORS_ORBIT_OK);
    EXPECT_GT(std::fabs(meo.pos[2]), 1e5);
    e.geo = 2;
    SatState s = Sentinel();
    EXPECT_EQ(BdsEph2SatState(&e, &t, &s), GNSENSORS_ORBIT_BAD_INPUT);
    EXPECT_TRUE(Untouched(s));
}

// BDS MEO and GEO velocities against central differences; T_GD1 as the group delay; an hour either side.
TEST(BdsEph2SatState, VelocityGroupDelayAndFit)
{
    const GpsEphemeris g = FixtureEphemerides().back();
    for (int32_t geo : {0, 1}) {
        BdsEphemeris e{};
        e.prn = geo == 1 ? 1 : 20;
        e.week = 800;
        e.toe = g.toe;
        e.toc = g.toc;
        e.a0 = g.af0;
        e.a1 = g.af1;
        e.tgd1 = 2.5e-9;
        e.tgd2 = -1e-9;
        e.kepler = g.kepler;
        e.kepler.sqrtA = geo == 1 ? 6493.4 : 5282.6;
        e.geo = geo;
        GpsTime t{};
        t.week = e.week;
        for (double dt : {-3599.0, 0.0, 3599.0}) {
            SatState s[3];
            for (int k = 0; k < 3; ++k) {
                t.sec = e.toe + dt + 0.5 * (k - 1);
                ASSERT_EQ(BdsEph2SatState(&e, &t, &s[k]), GNSENSORS_ORBIT_OK) << geo << " " << dt;
            }
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(s[1].vel[i], s[2].pos[i] - s[0].pos[i], 1e-4);
            }
            EXPECT_EQ(s[1].groupDelay, 2.5e-9);
        }
        t.sec = e.toe - 3600.5;
        SatState s = Sentinel();
        EXPECT_EQ(BdsEph2SatState(&e, &t, &s), GNSENSORS_ORBIT_OUTSIDE_FIT);
        EXPECT_TRUE(Untouched(s));
    }
}

}  // namespace

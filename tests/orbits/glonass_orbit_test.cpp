// SPDX-License-Identifier: Apache-2.0
// GLONASS states from broadcast state vectors: real records against the IGS final orbits of the same day, the
// Jacobi integral of the rotating frame (conserved without the luni-solar term), the velocity as the rate of
// the position, integrations chained through an intermediate record, the clock, the fit interval and refusals.
#include "gnsensors/orbits.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "broadcast_fixture.h"
#include "gnsensors/gnss_time.h"

namespace {

using namespace gnsensors::orbits_test;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kGpsMinusUtc = 15.0;  // 1 April 2009

GloTime FromUtc(int hour, int minute, double second)
{
    const Epoch utc = {2009, 4, 1, static_cast<uint32_t>(hour), static_cast<uint32_t>(minute), second, 1};
    GloTime t{};
    Utc2GloTime(&utc, &t);
    return t;
}

// A GPS second of 1 April 2009 as GLONASS time.
GloTime FromGpsSecondOfDay(double gpsSod)
{
    const double utcSod = gpsSod - kGpsMinusUtc;
    const int hour = static_cast<int>(utcSod / 3600.0);
    const int minute = static_cast<int>((utcSod - hour * 3600.0) / 60.0);
    return FromUtc(hour, minute, utcSod - hour * 3600.0 - minute * 60.0);
}

GloEphemeris FromRinex(const BroadcastGlonass &r)
{
    const double *v = r.v;
    const GloTime tb = FromUtc(r.hour, r.minute, 0.0);
    GloEphemeris e{};
    e.slot = r.slot;
    e.freqNum = static_cast<int32_t>(v[10]);
    e.n4 = tb.fourYearNum;
    e.nt = tb.dayNum;
    e.tb = tb.tod;
    e.pos[0] = v[3];
    e.pos[1] = v[7];
    e.pos[2] = v[11];
    e.vel[0] = v[4];
    e.vel[1] = v[8];
    e.vel[2] = v[12];
    e.acc[0] = v[5];
    e.acc[1] = v[9];
    e.acc[2] = v[13];
    e.tauN = -v[0];  // the file gives -tau_n
    e.gammaN = v[1];
    e.health = static_cast<uint32_t>(v[6]);
    e.ageDays = static_cast<int32_t>(v[14]);
    return e;
}

GloTime Shifted(const GloEphemeris &e, double dt)
{
    GloTime t{};
    t.fourYearNum = e.n4;
    t.dayNum = e.nt;
    t.tod = e.tb + dt;
    return t;
}

double Norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

SatState Sentinel()
{
    SatState s;
    std::memset(&s, 0xA5, sizeof s);
    return s;
}

bool Untouched(const SatState &s)
{
    const SatState sentinel = Sentinel();
    return std::memcmp(&s, &sentinel, sizeof s) == 0;
}

// Broadcast against IGS final orbits, 15 s before and 14:45 after tb, without a frame transformation
// (PZ-90.02 and ITRF differ by decimetres) or antenna offset. GLONASS broadcast orbits of that day are good
// to a few metres, with one satellite (slot 3) about 19 m off along track.
TEST(GloEph2SatState, AgreesWithIgsFinalOrbits)
{
    double sumSq = 0.0;
    double maxErr = 0.0;
    int count = 0;
    for (const BroadcastGlonass &r : kGloRecords) {
        const GloEphemeris e = FromRinex(r);
        const int tbGpsSod = (r.hour * 60 + r.minute) * 60;
        for (const PreciseEpoch &p : kGloPrecise) {
            if (p.sat != r.slot || p.secondOfDay < tbGpsSod - 900 || p.secondOfDay > tbGpsSod + 900) {
                continue;
            }
            const GloTime t = FromGpsSecondOfDay(p.secondOfDay);
            SatState s{};
            ASSERT_EQ(GloEph2SatState(&e, &t, &s), GNSENSORS_ORBIT_OK) << "slot " << r.slot << " " << p.secondOfDay;
            const double d[3] = {s.pos[0] - p.xKm * 1e3, s.pos[1] - p.yKm * 1e3, s.pos[2] - p.zKm * 1e3};
            const double err = Norm(d);
            sumSq += err * err;
            maxErr = std::fmax(maxErr, err);
            ++count;
        }
    }
    ASSERT_GE(count, 100);
    const double rms = std::sqrt(sumSq / count);
    EXPECT_LT(rms, 8.0);
    EXPECT_LT(maxErr, 25.0);
    RecordProperty("glonass_rms_3d_m", std::to_string(rms));
}

// Without the luni-solar term the motion in the rotating frame conserves the Jacobi integral
// v^2 / 2 - omega^2 (x^2 + y^2) / 2 - mu / r - mu J2 a^2 (1 - 3 z^2 / r^2) / (2 r^3). The J2 part alone is
// 3e-8 of the whole, so a J2 term of the wrong size or a missing centrifugal term breaks it at once.
TEST(GloEph2SatState, ConservesTheJacobiIntegral)
{
    constexpr double kMu = 398600.4418e9;
    constexpr double kAe = 6378136.0;
    constexpr double kJ2 = 1082625.75e-9;
    constexpr double kOmega = 7.292115e-5;
    const auto jacobi = [](const SatState &s) {
        const double r2 = s.pos[0] * s.pos[0] + s.pos[1] * s.pos[1] + s.pos[2] * s.pos[2];
        const double r = std::sqrt(r2);
        const double v2 = s.vel[0] * s.vel[0] + s.vel[1] * s.vel[1] + s.vel[2] * s.vel[2];
        const double j2 = kMu * kJ2 * kAe * kAe * (1.0 - 3.0 * s.pos[2] * s.pos[2] / r2) / (2.0 * r2 * r);
        return v2 / 2.0 - kOmega * kOmega * (s.pos[0] * s.pos[0] + s.pos[1] * s.pos[1]) / 2.0 - kMu / r - j2;
    };
    for (const BroadcastGlonass &r : kGloRecords) {
        GloEphemeris e = FromRinex(r);
        e.acc[0] = e.acc[1] = e.acc[2] = 0.0;
        SatState start{};
        const GloTime t0 = Shifted(e, 0.0);
        ASSERT_EQ(GloEph2SatState(&e, &t0, &start), GNSENSORS_ORBIT_OK);
        const double c0 = jacobi(start);
        for (double dt : {-900.0, -333.3, 59.0, 600.0, 900.0}) {
            const GloTime t = Shifted(e, dt);
            SatState s{};
            ASSERT_EQ(GloEph2SatState(&e, &t, &s), GNSENSORS_ORBIT_OK);
            EXPECT_NEAR(jacobi(s), c0, 1e-9 * std::fabs(c0)) << "slot " << r.slot << " dt " << dt;
        }
    }
}

// The velocity is the rate of the position, and integrating in two legs through a record made of the
// intermediate state gives the one-leg result to the integrator's error: the legs take steps of 53.75 and
// 58.67 s instead of 60 s, and the results differ by about 0.1 mm (a step error that did not shrink with
// the fifth power of the step would show metres).
TEST(GloEph2SatState, VelocityAndChainedIntegration)
{
    for (const BroadcastGlonass &r : kGloRecords) {
        const GloEphemeris e = FromRinex(r);
        SatState s[3];
        for (int k = 0; k < 3; ++k) {
            const GloTime t = Shifted(e, 700.0 + 0.5 * (k - 1));
            ASSERT_EQ(GloEph2SatState(&e, &t, &s[k]), GNSENSORS_ORBIT_OK);
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(s[1].vel[i], s[2].pos[i] - s[0].pos[i], 1e-4);
        }

        SatState whole{};
        const GloTime end = Shifted(e, 900.0);
        ASSERT_EQ(GloEph2SatState(&e, &end, &whole), GNSENSORS_ORBIT_OK);
        SatState half{};
        const GloTime middle = Shifted(e, 430.0);
        ASSERT_EQ(GloEph2SatState(&e, &middle, &half), GNSENSORS_ORBIT_OK);
        GloEphemeris second = e;
        second.tb = e.tb + 430.0;
        for (int i = 0; i < 3; ++i) {
            second.pos[i] = half.pos[i] / 1000.0;
            second.vel[i] = half.vel[i] / 1000.0;
        }
        SatState chained{};
        ASSERT_EQ(GloEph2SatState(&second, &end, &chained), GNSENSORS_ORBIT_OK);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(chained.pos[i], whole.pos[i], 1e-3);
            EXPECT_NEAR(chained.vel[i], whole.vel[i], 1e-6);
        }
        // And back from the end to tb.
        GloEphemeris back = e;
        back.tb = e.tb + 900.0;
        for (int i = 0; i < 3; ++i) {
            back.pos[i] = whole.pos[i] / 1000.0;
            back.vel[i] = whole.vel[i] / 1000.0;
        }
        SatState returned{};
        const GloTime t0 = Shifted(e, 0.0);
        ASSERT_EQ(GloEph2SatState(&back, &t0, &returned), GNSENSORS_ORBIT_OK);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(returned.pos[i], e.pos[i] * 1000.0, 1e-3);
        }
    }
}

// The clock: -tau_n + gamma_n (t - tb), its rate gamma_n; no relativistic or group-delay part. At tb the state
// is the broadcast one, converted to metres.
TEST(GloEph2SatState, ClockAndStateAtTb)
{
    const GloEphemeris e = FromRinex(kGloRecords[0]);
    SatState s{};
    const GloTime t0 = Shifted(e, 0.0);
    ASSERT_EQ(GloEph2SatState(&e, &t0, &s), GNSENSORS_ORBIT_OK);
    EXPECT_EQ(s.clockBias, kGloRecords[0].v[0]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.pos[i], e.pos[i] * 1000.0);
        EXPECT_EQ(s.vel[i], e.vel[i] * 1000.0);
    }
    const GloTime t = Shifted(e, -600.0);
    ASSERT_EQ(GloEph2SatState(&e, &t, &s), GNSENSORS_ORBIT_OK);
    EXPECT_EQ(s.clockBias, -e.tauN + e.gammaN * -600.0);
    EXPECT_EQ(s.clockDrift, e.gammaN);
    EXPECT_EQ(s.relativity, 0.0);
    EXPECT_EQ(s.groupDelay, 0.0);
    EXPECT_EQ(s.valid, 1);

    // The day and the four-year interval count: the same instant as the next day's tod - 86400.
    GloTime nextDay = Shifted(e, -600.0 + 86400.0);
    nextDay.dayNum += 0;
    GloTime dayBefore = t;
    dayBefore.dayNum += 1;
    dayBefore.tod -= 86400.0;
    SatState a{};
    ASSERT_EQ(GloEph2SatState(&e, &dayBefore, &a), GNSENSORS_ORBIT_OK);
    EXPECT_EQ(std::memcmp(&a, &s, sizeof a), 0);
}

TEST(GloEph2SatState, FitIntervalAndRefusals)
{
    const GloEphemeris base = FromRinex(kGloRecords[0]);
    struct Row {
        const char *name;
        void (*spoil)(GloEphemeris *);
        double dt;
        int32_t expected;
    };
    const Row rows[] = {
        {"15 min after tb", [](GloEphemeris *) {}, 900.0, GNSENSORS_ORBIT_OK},
        {"15 min before tb", [](GloEphemeris *) {}, -900.0, GNSENSORS_ORBIT_OK},
        {"just past 15 min", [](GloEphemeris *) {}, 900.001, GNSENSORS_ORBIT_OUTSIDE_FIT},
        {"a day later", [](GloEphemeris *) {}, 86400.0, GNSENSORS_ORBIT_OUTSIDE_FIT},
        {"an hour's interval", [](GloEphemeris *e) { e->fitIntervalHours = 1.0; }, -1800.0, GNSENSORS_ORBIT_OK},
        {"48 h: a day either side", [](GloEphemeris *e) { e->fitIntervalHours = 48.0; }, 7200.0, GNSENSORS_ORBIT_OK},
        {"beyond 48 h", [](GloEphemeris *e) { e->fitIntervalHours = 48.5; }, 0.0, GNSENSORS_ORBIT_BAD_INPUT},
        {"negative interval", [](GloEphemeris *e) { e->fitIntervalHours = -1.0; }, 0.0, GNSENSORS_ORBIT_BAD_INPUT},
        {"NaN position", [](GloEphemeris *e) { e->pos[1] = kNan; }, 0.0, GNSENSORS_ORBIT_BAD_INPUT},
        {"NaN acceleration", [](GloEphemeris *e) { e->acc[2] = kNan; }, 0.0, GNSENSORS_ORBIT_BAD_INPUT},
        {"NaN tau", [](GloEphemeris *e) { e->tauN = kNan; }, 0.0, GNSENSORS_ORBIT_BAD_INPUT},
        {"NaN tb", [](GloEphemeris *e) { e->tb = kNan; }, 0.0, GNSENSORS_ORBIT_BAD_INPUT},
        {"at the centre", [](GloEphemeris *e) { e->pos[0] = e->pos[1] = e->pos[2] = 0.0; }, 0.0,
         GNSENSORS_ORBIT_BAD_INPUT},
        // Falls from 1100 km radius into the centre within the quarter hour.
        {"falling in",
         [](GloEphemeris *e) {
             e->pos[0] = 1100.0;
             e->pos[1] = e->pos[2] = 0.0;
             e->vel[0] = e->vel[1] = e->vel[2] = 0.0;
         },
         900.0, GNSENSORS_ORBIT_BAD_INPUT},
        // 80 km/s at 25,500 km is far beyond the escape speed (5.6 km/s): its path dives through the centre
        // between two sample points and comes out at 43,963 km.
        {"no bound orbit",
         [](GloEphemeris *e) {
             e->pos[0] = 25500.0;
             e->pos[1] = e->pos[2] = 0.0;
             e->vel[0] = -80.0;
             e->vel[1] = e->vel[2] = 0.0;
         },
         900.0, GNSENSORS_ORBIT_BAD_INPUT},
        // Bound, but 0.86 km/s across the radius at 25,500 km (the rotating frame's -1 km/s plus omega_E x r)
        // puts the perigee about 600 km from the centre.
        {"perigee within 1000 km",
         [](GloEphemeris *e) {
             e->pos[0] = 25500.0;
             e->pos[1] = e->pos[2] = 0.0;
             e->vel[1] = -1.0;
             e->vel[0] = e->vel[2] = 0.0;
         },
         0.0, GNSENSORS_ORBIT_BAD_INPUT},
        // The same radius on a near-circular orbit, and an eccentric one whose perigee (about 4,700 km) is
        // well clear: accepted.
        {"circular at 25,500 km",
         [](GloEphemeris *e) {
             e->pos[0] = 25500.0;
             e->pos[1] = e->pos[2] = 0.0;
             e->vel[1] = 3.954 - 1.859;
             e->vel[0] = e->vel[2] = 0.0;
         },
         900.0, GNSENSORS_ORBIT_OK},
        {"perigee at about 4,700 km",
         [](GloEphemeris *e) {
             e->pos[0] = 25500.0;
             e->pos[1] = e->pos[2] = 0.0;
             e->vel[2] = 1.2;
             e->vel[0] = e->vel[1] = 0.0;
         },
         900.0, GNSENSORS_ORBIT_OK},
        {"unhealthy is computed", [](GloEphemeris *e) { e->health = 1; }, 0.0, GNSENSORS_ORBIT_OK},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        GloEphemeris e = base;
        row.spoil(&e);
        const GloTime t = Shifted(base, row.dt);
        SatState s = Sentinel();
        EXPECT_EQ(GloEph2SatState(&e, &t, &s), row.expected);
        if (row.expected != GNSENSORS_ORBIT_OK) {
            EXPECT_TRUE(Untouched(s));
        }
    }
    GloTime t = Shifted(base, 0.0);
    t.tod = kNan;
    SatState s = Sentinel();
    EXPECT_EQ(GloEph2SatState(&base, &t, &s), GNSENSORS_ORBIT_BAD_INPUT);
    EXPECT_TRUE(Untouched(s));
}

}  // namespace

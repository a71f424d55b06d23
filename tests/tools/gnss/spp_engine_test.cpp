// SPDX-License-Identifier: Apache-2.0
// The ephemeris store and the epoch solver of the positioning tools, on the real files: which record serves
// (healthy, nearest in time, within its fit interval, checked against a selection written from the reader's
// records alone), and the epoch rejections the tool documents.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/rinex_obs.h"
#include "tools/gnss/spp_engine.h"

namespace gns::spp {
namespace {

std::string DataPath(const char *name) { return std::string(GNS_GNSS_DATA_DIR) + "/" + name; }

// GPS seconds from the GPS origin of a week and seconds (exact in a double at these magnitudes for whole
// and half seconds, which is all the records and the probe times below use).
double Continuous(double week, double sec) { return week * 604800.0 + sec; }

TEST(EphemerisStore, GpsPicksTheNearestHealthyRecordWithinFourHours)
{
    files::NavFile nav;
    files::ParseError e;
    ASSERT_TRUE(files::ReadRinexNav(DataPath("brdc1820.10n"), &nav, &e));
    EphemerisStore store;
    store.Add(nav);
    store.Finish();
    ASSERT_EQ(store.Size(), nav.kepler.size());
    int served = 0;
    int unhealthyOnly = 0;
    // Every 5 minutes from 2010-07-01 00:00 to 24:00 GPS time (week 1590, Thursday).
    for (double sec = 345600.0; sec <= 345600.0 + 86400.0; sec += 300.0) {
        const GpsInstant t{1590, sec};
        for (int32_t prn = 1; prn <= 32; ++prn) {
            SCOPED_TRACE("G" + std::to_string(prn) + " at " + std::to_string(sec));
            // The expected record straight from the file: health 0, |t - toe| <= 2 h (every record of this
            // file has the 4-hour fit interval, written 0 or 4), smallest distance, the later toe on a tie.
            const files::KeplerRecord *expected = nullptr;
            double best = 0.0;
            bool anyWithin = false;
            for (const files::KeplerRecord &r : nav.kepler) {
                const double distance = std::fabs(Continuous(1590, sec) - Continuous(r.week, r.toe));
                if (r.prn != prn || distance > 7200.0) {
                    continue;
                }
                anyWithin = true;
                if (r.health == 0.0 &&
                    (expected == nullptr || distance < best || (distance == best && r.toe > expected->toe))) {
                    expected = &r;
                    best = distance;
                }
            }
            const StoredEphemeris *got = store.Select('G', prn, t);
            if (expected == nullptr) {
                EXPECT_EQ(got, nullptr);
                unhealthyOnly += anyWithin;
                continue;
            }
            ASSERT_NE(got, nullptr);
            EXPECT_TRUE(got->healthy);
            EXPECT_EQ(got->gps.health, 0u);
            EXPECT_EQ(Continuous(got->reference.week, got->reference.sec), Continuous(expected->week, expected->toe));
            EXPECT_EQ(got->gps.af0, expected->af0);
            ++served;
        }
    }
    // The day has healthy records for 30 satellites, and G01 (health 63 all day but for one record at 06:00)
    // must find none outside 04:00-08:00.
    EXPECT_GT(served, 25 * 289);
    EXPECT_GT(unhealthyOnly, 200);
    EXPECT_EQ(store.Select('G', 1, {1590, 345600.0 + 3 * 3600.0}), nullptr);
    EXPECT_NE(store.Select('G', 1, {1590, 345600.0 + 5 * 3600.0}), nullptr);
}

TEST(EphemerisStore, GlonassRecordsServeFifteenMinutesEitherSide)
{
    files::NavFile nav;
    files::ParseError e;
    ASSERT_TRUE(files::ReadRinexNav(DataPath("brdc0910.09g"), &nav, &e));
    EphemerisStore store;
    store.Add(nav);
    store.Finish();
    // R02's first record: tb 00:15 UTC on 2009-04-01, i.e. 00:15:15 GPS time (15 leap seconds).
    const files::GlonassRecord &r = nav.glonass[0];
    ASSERT_EQ(r.slot, 2);
    GpsInstant tb;
    ASSERT_TRUE(FromCivil({2009, 4, 1, 0, 15, 15.0}, &tb));
    const StoredEphemeris *at = store.Select('R', 2, tb);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->glo.tb, 10800.0 + 900.0);  // GLONASS time is UTC + 3 h
    EXPECT_EQ(at->glo.tauN, -r.clockBias);
    EXPECT_EQ(Seconds(at->reference, tb), 0.0);
    // 14 minutes later the same record; 16 minutes before it none (no earlier record that day).
    EXPECT_EQ(store.Select('R', 2, {tb.week, tb.sec + 14 * 60.0}), at);
    EXPECT_EQ(store.Select('R', 2, {tb.week, tb.sec - 16 * 60.0}), nullptr);
    // The library integrates the record to the SP3 epoch 00:15 GPS: within metres of the precise orbit
    // ("PR02 ..." of igl15253.sp3 at 00:15 is checked by the orbit goals; here only that it is served).
    SatState s{};
    EXPECT_EQ(SatelliteState(*at, {tb.week, tb.sec + 600.0}, &s), GNSENSORS_ORBIT_OK);
    EXPECT_EQ(SatelliteState(*at, {tb.week, tb.sec + 1000.0}, &s), GNSENSORS_ORBIT_OUTSIDE_FIT);
}

// Station 0759's hour: the last five epochs have 5 satellites and GDOP from 31 to 48. They are rejected at
// the documented threshold and solved (with a worse position) when it is lifted.
TEST(SolveEpoch, GdopThresholdRejectsTheLastEpochsOfStation0759)
{
    files::ObsFile obs;
    files::NavFile nav;
    files::ParseError e;
    ASSERT_TRUE(files::ReadRinexObs(DataPath("07590920.05o"), &obs, &e));
    ASSERT_TRUE(files::ReadRinexNav(DataPath("07590920.05n"), &nav, &e));
    EphemerisStore store;
    store.Add(nav);
    store.Finish();
    Ionosphere iono;
    iono.valid = true;
    for (size_t k = 0; k < 4; ++k) {
        iono.coeffs.alpha[k] = nav.header.ionoAlpha[k];
        iono.coeffs.beta[k] = nav.header.ionoBeta[k];
    }
    Reference ref;
    const double header[3] = {-3976219.5082, 3382372.5671, 3652512.9849};
    MakeReference(header, &ref);
    SolverOptions strict;
    SolverOptions lifted;
    lifted.maxGdop = 1e9;
    RunSummary all;
    for (size_t i = 0; i < obs.epochs.size(); ++i) {
        SCOPED_TRACE(i);
        EpochResult a;
        EpochResult b;
        ProcessEpoch(obs.header, obs.epochs[i], store, iono, strict, &ref, &a);
        ProcessEpoch(obs.header, obs.epochs[i], store, iono, lifted, &ref, &b);
        all.Add(b);
        EXPECT_EQ(b.solution.status, EpochStatus::kSolved);
        if (i >= 115) {
            EXPECT_EQ(a.solution.status, EpochStatus::kGdopTooHigh);
            EXPECT_EQ(a.solution.used, 5);
            EXPECT_GT(a.solution.dop.gdop, kMaxGdop);
        } else {
            EXPECT_EQ(a.solution.status, EpochStatus::kSolved);
            EXPECT_LE(a.solution.dop.gdop, kMaxGdop);
            EXPECT_EQ(a.solution.ecef[0], b.solution.ecef[0]);
        }
        // The DOP set is consistent: GDOP^2 = PDOP^2 + TDOP^2 and PDOP^2 = HDOP^2 + VDOP^2 (to rounding).
        const DopSet &d = b.solution.dop;
        EXPECT_NEAR(d.gdop * d.gdop, d.pdop * d.pdop + d.tdop * d.tdop, 1e-9 * d.gdop * d.gdop);
        EXPECT_NEAR(d.pdop * d.pdop, d.hdop * d.hdop + d.vdop * d.vdop, 1e-9 * d.pdop * d.pdop);
    }
    EXPECT_EQ(all.used, 120);
    // With the rejection lifted the hour's 3D RMS grows well past the 1.65 m goal (the peer: 3.84 m).
    EXPECT_GT(std::sqrt((all.sumE2 + all.sumN2 + all.sumU2) / all.used), 2.5);
}

TEST(SolveEpoch, TooFewPseudorangesAreRefused)
{
    files::NavFile nav;
    files::ParseError e;
    ASSERT_TRUE(files::ReadRinexNav(DataPath("07590920.05n"), &nav, &e));
    EphemerisStore store;
    store.Add(nav);
    store.Finish();
    const Pseudorange three[] = {{'G', 3, 24767686.375}, {'G', 7, 24361933.475}, {'G', 8, 23407378.219}};
    EpochSolution s;
    SolveEpoch(store, Ionosphere{}, SolverOptions{}, {1316, 518400.0}, three, 3, &s);
    EXPECT_EQ(s.status, EpochStatus::kTooFewSatellites);
    // Four pseudoranges of satellites without an ephemeris (PRN 32 has none in the file) count as none.
    const Pseudorange unknown[] = {{'G', 32, 2.2e7}, {'G', 32, 2.3e7}, {'G', 32, 2.4e7}, {'G', 32, 2.5e7}};
    SolveEpoch(store, Ionosphere{}, SolverOptions{}, {1316, 518400.0}, unknown, 4, &s);
    EXPECT_EQ(s.status, EpochStatus::kTooFewSatellites);
    EXPECT_EQ(s.candidates, 0);
}

// The measurement records of an epoch: each system's pair of codes with the Doppler and signal strength of
// the same band and attribute, over a table of headers (RINEX 3 with the receiver's X1 first, RINEX 2).
TEST(EpochMeasurements, TakeEachSystemsPairFromTheHeader)
{
    files::ObsHeader h;
    h.types = {{'G', {"X1", "C1C", "L1C", "D1C", "S1C", "C2L", "C2W", "L2W", "D2W", "S2W", "C5Q"}},
               {'E', {"C1C", "D1C", "C5Q", "D5Q", "S5Q", "C7Q"}},
               {'C', {"C2I", "D2I", "S2I", "C7I", "C6I"}},
               {'R', {"C1C", "D1C", "C2C", "S2C"}},
               {'J', {"C1C", "C2L", "C5Q"}}};
    auto sat = [&](char system, int32_t prn, std::vector<double> values) {
        files::SatelliteObs o;
        o.system = system;
        o.prn = prn;
        o.present.assign(values.size(), 1);
        for (size_t i = 0; i < values.size(); ++i) {
            o.present[i] = values[i] != 0.0 ? 1 : 0;
        }
        o.values = std::move(values);
        return o;
    };
    files::ObsEpoch e;
    e.satellites = {sat('G', 5, {12, 2.1e7, 1.1e8, -1500.5, 45.25, 2.1e7 + 2.0, 2.1e7 + 3.0, 8.6e7, -1169.0, 40.0, 5}),
                    sat('E', 11, {2.3e7, 700.0, 2.3e7 + 4.0, 523.0, 47.0, 1.0}),
                    sat('C', 30, {2.4e7, 0.0, 39.0, 1.0, 2.4e7 + 5.0}),
                    sat('R', 3, {1.9e7, 10.0, 1.9e7 + 6.0, 41.0}),
                    sat('J', 2, {3.8e7, 0.0, 1.0}),       // no second code
                    sat('G', 5, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}),  // repeated: the first counts
                    sat('G', 40, {1, 2.2e7}),            // no such GPS number
                    sat('S', 20, {2.2e7})};              // a system the engine does not use
    PositioningMeasurement m[GNSENSORS_POSITIONING_MAX_SATELLITES];
    const int32_t n = EpochMeasurements(h, e, GNSENSORS_POSITIONING_ALL_SYSTEMS, m);
    ASSERT_EQ(n, 5);
    const struct {
        int32_t system, sat;
        double code1, code2, doppler1, cn01;
        uint32_t flags1, flags2;
    } want[] = {
        {GNSENSORS_POSITIONING_GPS, 5, 2.1e7, 2.1e7 + 3.0, -1500.5, 45.25, 0xFu, 0xFu},  // C2W before C2L
        {GNSENSORS_POSITIONING_GALILEO, 11, 2.3e7, 2.3e7 + 4.0, 700.0, 0.0, 0x5u, 0xDu},
        {GNSENSORS_POSITIONING_BDS, 30, 2.4e7, 2.4e7 + 5.0, 0.0, 39.0, 0x9u, 0x1u},     // B3I is C6I, not C7I
        {GNSENSORS_POSITIONING_GLONASS, 3, 1.9e7, 1.9e7 + 6.0, 10.0, 0.0, 0x5u, 0x9u},
        {GNSENSORS_POSITIONING_QZSS, 2, 3.8e7, 0.0, 0.0, 0.0, 0x1u, 0x0u},
    };
    for (int32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m[i].system, want[i].system);
        EXPECT_EQ(m[i].sat, want[i].sat);
        EXPECT_EQ(m[i].signal[0].code, want[i].code1);
        EXPECT_EQ(m[i].signal[1].code, want[i].code2);
        EXPECT_EQ(m[i].signal[0].doppler, want[i].doppler1);
        EXPECT_EQ(m[i].signal[0].cn0, want[i].cn01);
        EXPECT_EQ(m[i].signal[0].flags, want[i].flags1);
        EXPECT_EQ(m[i].signal[1].flags, want[i].flags2);
    }
    // Only the systems asked for.
    EXPECT_EQ(EpochMeasurements(h, e, 1u << GNSENSORS_POSITIONING_BDS, m), 1);
    EXPECT_EQ(m[0].system, GNSENSORS_POSITIONING_BDS);
    // RINEX 2: one list for every system, C1 with P2 and the band's L, D and S.
    files::ObsHeader h2;
    h2.types = {{'G', {"L1", "L2", "C1", "P2", "D1", "S1"}}};
    files::ObsEpoch e2;
    e2.satellites = {sat('G', 7, {1.2e8, 9.4e7, 2.2e7, 2.2e7 + 1.5, 900.0, 44.0})};
    ASSERT_EQ(EpochMeasurements(h2, e2, 1u, m), 1);
    EXPECT_EQ(m[0].signal[0].code, 2.2e7);
    EXPECT_EQ(m[0].signal[0].phase, 1.2e8);
    EXPECT_EQ(m[0].signal[0].doppler, 900.0);
    EXPECT_EQ(m[0].signal[0].cn0, 44.0);
    EXPECT_EQ(m[0].signal[1].code, 2.2e7 + 1.5);
    EXPECT_EQ(m[0].signal[1].phase, 9.4e7);
}

// A time before the GPS origin (a transmission time a little before it, say: week -1) has no GpsTime: it is
// refused, never taken as week 0 (which put it a week later).
TEST(ToGpsTime, NegativeWeekRefused)
{
    EXPECT_EQ(ToGpsTime({-1, 604799.9}).valid, 0);
    EXPECT_EQ(ToGpsTime({-3000, 0.0}).valid, 0);
    const struct {
        GpsInstant in;
        uint32_t rollover;
        int32_t week;
    } rows[] = {{{0, 432000.0}, 0, 0}, {{1023, 1.5}, 0, 1023}, {{1024, 0.0}, 1, 0}, {{2320, 86400.0}, 2, 272}};
    for (const auto &row : rows) {
        const GpsTime g = ToGpsTime(row.in);
        EXPECT_EQ(g.valid, 1);
        EXPECT_EQ(g.rollover, row.rollover);
        EXPECT_EQ(g.week, row.week);
        EXPECT_EQ(g.sec, row.in.sec);
    }
    files::NavFile nav;
    files::ParseError e;
    ASSERT_TRUE(files::ReadRinexNav(DataPath("brdc1820.10n"), &nav, &e));
    EphemerisStore store;
    store.Add(nav);
    store.Finish();
    size_t healthy = 0;
    while (healthy < nav.kepler.size() && nav.kepler[healthy].health != 0.0) {
        ++healthy;
    }
    ASSERT_LT(healthy, nav.kepler.size());
    const files::KeplerRecord &r = nav.kepler[healthy];
    const GpsInstant toe{static_cast<int32_t>(r.week), r.toe};
    const StoredEphemeris *eph = store.Select('G', r.prn, toe);
    ASSERT_NE(eph, nullptr);
    SatState state{};
    EXPECT_EQ(SatelliteState(*eph, toe, &state), GNSENSORS_ORBIT_OK);
    EXPECT_EQ(SatelliteState(*eph, {-1, 604000.0}, &state), GNSENSORS_ORBIT_BAD_INPUT);
}

}  // namespace
}  // namespace gns::spp

// SPDX-License-Identifier: Apache-2.0
// The positioning exports: fixes from synthetic epochs built independently of the engine (synthetic_epoch.h) on
// the real 2024 broadcast records, fault exclusion, velocity, the ephemeris selection, refusals, memory and
// threads.
#include <limits.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/positioning.h"
#include "tests/positioning/synthetic_epoch.h"
#include "tests/support/alloc_failure.h"
#if defined(GNS_HAVE_NEW_COUNTER)
#include "tests/support/new_counter.h"
#endif
#include "tests/support/painted_stack.h"
#include "tools/gnss/rinex_obs.h"

namespace gnsensors::test {
namespace {

// The tests plant a known receiver state, turn it into measurements and check that the positioning
// calls recover it, refuse bad input, or select and sort ephemerides as expected. A fixture loads
// the broadcast records and fills the truth, the time and the options. A test first edits the
// truth and builds an epoch from it with MakeEpoch, then may spoil measurements or change options,
// and calls Solve, which reads the fixture's options at that moment. The results are then compared
// with the same truth, so it has to stay unchanged between building the epoch and checking the
// fix.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// GoogleTest builds a new fixture object for each test, so edits a test makes to truth_, options_
// or set_ do not reach the next one.
class Positioning : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This call also fills klobuchar_, so it has to run before the coefficients are copied
        // into truth_ below.
        set_ = LoadSet2024(&klobuchar_);
        // A fatal failure in SetUp keeps the test body from running, so no test works on an almost
        // empty set.
        ASSERT_GT(set_.size(), 100u);
        // The base antenna of the 2024 pair, 2024-06-24 08:22:30 GPS time (week 2320, Monday).
        const Coord3 lla{{35.134707705 * kRad, 136.977577939 * kRad, 104.853}, 1};
        Coord3 ecef{};
        Lla2Ecef(&lla, &ecef);
        truth_ = Truth{};
        for (int k = 0; k < 3; ++k) {
            truth_.ecef[k] = ecef.v[k];
        }
        // Clock offsets in metres, indexed by system number, with one more slot at index 5 for the
        // BDS-3 clock. All six differ, the closest pair (1190.0 and 1185.5) by 4.5 m, so a clock
        // reported under the wrong system cannot pass a 5 mm tolerance.
        const double clocks[6] = {1234.5, 1270.25, 1190.0, 1240.0, 1300.75, 1185.5};
        std::copy(clocks, clocks + 6, truth_.clock);
        truth_.coeffs = klobuchar_;
        t_ = GpsTime{};
        // The full week number is split as rollover * 1024 + week: 2 * 1024 + 272 = 2320. The week
        // part has to stay below 1024, since the solver refuses 1024.
        t_.rollover = 2;
        t_.week = 2320 - 2048;
        // Seconds since the start of the week on Sunday: one whole day, then 08:22:30, which gives
        // 86400 + 28800 + 1320 + 30 = 116550.
        t_.sec = 86400.0 + 8 * 3600.0 + 22 * 60.0 + 30.0;
        t_.valid = 1;
        // Tests start from the library's defaults and change only the fields they are about.
        PositioningDefaultOptions(&options_);
    }

    // Runs one epoch with the fixture's set, time and options. Entry i of sats belongs to
    // measurement i. Leaving out state passes null, so nothing is carried over from an earlier
    // call.
    int32_t Solve(const std::vector<PositioningMeasurement> &meas, PositioningSolution *sol,
                  std::vector<PositioningSatResult> *sats = nullptr, PositioningState *state = nullptr)
    {
        // One entry more than the measurements, so data() points at real storage even for an empty
        // list. The capacity may exceed the count but not fall below it.
        std::vector<PositioningSatResult> local(meas.size() + 1);
        std::vector<PositioningSatResult> &s = sats != nullptr ? *sats : local;
        // The caller's vector is resized too, which means its last entry is a spare and not the
        // last satellite. Resizing keeps old elements, so a reused vector holds the earlier
        // results until the solver writes over them.
        s.resize(meas.size() + 1);
        return PositioningSolveEpoch(state, &options_, set_.data(), static_cast<int32_t>(set_.size()), &t_, meas.data(),
                                     static_cast<int32_t>(meas.size()), sol, s.data(), static_cast<int32_t>(s.size()));
    }

    // Straight-line distance in metres between the fix and the planted antenna position, so an
    // error on any axis, height included, counts.
    double PositionError(const PositioningSolution &s) const
    {
        double d = 0.0;
        for (int k = 0; k < 3; ++k) {
            d += (s.ecef[k] - truth_.ecef[k]) * (s.ecef[k] - truth_.ecef[k]);
        }
        return std::sqrt(d);
    }

    static constexpr double kRad = 3.14159265358979323846 / 180.0;
    // The tests only read this set or copy it. That lets the thread test share it without a lock.
    std::vector<PositioningEphemeris> set_;
    KlobucharCoeffs klobuchar_{};
    // Serves both as the input of MakeEpoch and as the expected answer. An edit made after the
    // epoch is built would move the expectation without moving the measurements.
    Truth truth_{};
    GpsTime t_{};
    // Read by Solve at each call, so a test can solve the same measurements again under other
    // settings.
    PositioningOptions options_{};
};

// Every system at once, both frequencies: the ionosphere-free combination cancels a planted 1/f^2 delay and the
// documents' group delays, each system's clock (BDS-2 and BDS-3 apart) is found, and the velocity too.
TEST_F(Positioning, DualFrequencyRecoversPositionClocksAndVelocity)
{
    // All the planted effects are set before MakeEpoch, which takes the truth as it stands at the
    // call.
    truth_.zenithIono = 4.0;
    truth_.velocity[0] = 3.0;
    truth_.velocity[1] = -1.5;
    truth_.velocity[2] = 0.25;
    truth_.drift = 42.0;
    options_.frequencies = 2;
    const std::vector<PositioningMeasurement> meas = MakeEpoch(set_, t_, truth_, GNSENSORS_POSITIONING_ALL_SYSTEMS,
                                                               true);
    ASSERT_GT(meas.size(), 30u);
    PositioningSolution sol{};
    std::vector<PositioningSatResult> sats;
    // Fatal on failure, because the checks below read sol and sats, which mean nothing without a
    // fix.
    ASSERT_EQ(Solve(meas, &sol, &sats), GNSENSORS_POSITIONING_OK);
    EXPECT_LT(PositionError(sol), 0.005);
    const int32_t systems[] = {GNSENSORS_POSITIONING_GPS, GNSENSORS_POSITIONING_GALILEO, GNSENSORS_POSITIONING_BDS,
                               GNSENSORS_POSITIONING_GLONASS};
    for (int32_t s : systems) {
        SCOPED_TRACE(s);
        // Bit s of the mask tells whether clock[s] was estimated, so it is checked before the
        // clock value is read.
        ASSERT_NE(sol.clockMask & (1 << s), 0);
        EXPECT_GT(sol.usedPerSystem[s], 0);
        // BDS reports the BDS-3 clock.
        EXPECT_NEAR(sol.clock[s], truth_.clock[s == GNSENSORS_POSITIONING_BDS ? 5 : s], 0.005);
    }
    EXPECT_EQ(sol.excludedCount, 0);
    ASSERT_EQ(sol.velocityStatus, GNSENSORS_POSITIONING_OK);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(sol.velocity[k], truth_.velocity[k], 1e-3) << k;
    }
    EXPECT_NEAR(sol.clockDrift, truth_.drift, 1e-3);
    // Covariances are symmetric and positive on the diagonal; DOPs are consistent.
    for (int r = 0; r < 3; ++r) {
        EXPECT_GT(sol.positionCov[r * 3 + r], 0.0);
        for (int k = 0; k < 3; ++k) {
            // Compared for equality and not within a tolerance: both halves of the matrix have to
            // hold the same value.
            EXPECT_EQ(sol.positionCov[r * 3 + k], sol.positionCov[k * 3 + r]);
        }
    }
    // Position variance splits into a horizontal and a vertical part, so the squares add up: an
    // hdop of 0.6 and a vdop of 0.8 belong to a pdop of 1.0.
    EXPECT_NEAR(sol.dop.pdop * sol.dop.pdop, sol.dop.hdop * sol.dop.hdop + sol.dop.vdop * sol.dop.vdop, 1e-12);
    int32_t used = 0;
    for (size_t i = 0; i < meas.size(); ++i) {
        // Counts the flagged satellites, to be matched with the solution's own count after the
        // loop. The two outputs have to tell the same story.
        used += (sats[i].flags & GNSENSORS_POSITIONING_SAT_USED) != 0;
        if ((sats[i].flags & GNSENSORS_POSITIONING_SAT_USED) != 0) {
            EXPECT_NEAR(sats[i].residual, 0.0, 0.02);
            // A used satellite can never lie below the mask the options ask for.
            EXPECT_GE(sats[i].elevation, options_.elevationMaskRad);
        }
    }
    EXPECT_EQ(used, sol.used);
}

// One frequency: with the broadcast ionosphere planted and the coefficients given, the fix is exact; without
// the coefficients the delay stays in the position (which shows the model is applied, scaled to each carrier).
TEST_F(Positioning, SingleFrequencyAppliesTheBroadcastIonosphereAtEachCarrier)
{
    // The delay is planted from truth_.coeffs, which SetUp copied from klobuchar_. The options
    // below get the same coefficients, so model and measurements can cancel.
    truth_.klobuchar = true;
    const std::vector<PositioningMeasurement> meas = MakeEpoch(set_, t_, truth_, GNSENSORS_POSITIONING_ALL_SYSTEMS,
                                                               false);
    PositioningSolution sol{};
    // The flag and the coefficients go together. Further down only the flag is cleared, and that
    // alone has to turn the correction off.
    options_.klobucharValid = 1;
    options_.klobuchar = klobuchar_;
    ASSERT_EQ(Solve(meas, &sol), GNSENSORS_POSITIONING_OK);
    EXPECT_LT(PositionError(sol), 0.005);
    EXPECT_EQ(sol.excludedCount, 0);
    options_.klobucharValid = 0;
    // With the fault test left on, the uncorrected delays could be taken for faulty satellites,
    // and the solve might exclude some or fail. Turning it off lets the delay reach the position,
    // which is what the last check measures.
    options_.raim = 0;
    ASSERT_EQ(Solve(meas, &sol), GNSENSORS_POSITIONING_OK);
    EXPECT_GT(PositionError(sol), 1.0);
}

// A code biased by tens of metres is found and excluded, and the fix is as good as without it; two at once as
// well; with the test off the bias spoils the position.
TEST_F(Positioning, ChiSquareTestExcludesBiasedSatellites)
{
    std::vector<PositioningMeasurement> all = MakeEpoch(set_, t_, truth_, GNSENSORS_POSITIONING_ALL_SYSTEMS, false);
    // The satellites above the mask only, so that every planted fault is in the fix.
    std::vector<PositioningMeasurement> meas;
    {
        PositioningSolution clean{};
        std::vector<PositioningSatResult> sats;
        ASSERT_EQ(Solve(all, &clean, &sats), GNSENSORS_POSITIONING_OK);
        for (size_t i = 0; i < all.size(); ++i) {
            if ((sats[i].flags & GNSENSORS_POSITIONING_SAT_USED) != 0) {
                // Keeps the order of the full list, so the fault indices used below refer to
                // positions in this shorter list.
                meas.push_back(all[i]);
            }
        }
    }
    // The cases below index up to 11, so more than twelve entries keep every planted fault in
    // range with some to spare.
    ASSERT_GT(meas.size(), 12u);
    // Each case names the measurements to spoil and the bias in metres added to each. One, two and
    // three faults are covered, and the last case is negative so that the sign is tested too.
    const struct {
        std::vector<size_t> faulty;
        double bias;
    } cases[] = {{{3}, 40.0}, {{1, 8}, 25.0}, {{0, 5, 11}, -60.0}};
    for (const auto &c : cases) {
        // A fresh copy per case, so the biases of one case do not add to those of the next.
        std::vector<PositioningMeasurement> m = meas;
        for (size_t i : c.faulty) {
            m[i].signal[0].code += c.bias;
        }
        PositioningSolution sol{};
        // Set again on each pass, because the end of the previous pass switched the test off.
        options_.raim = 1;
        std::vector<PositioningSatResult> sats;
        ASSERT_EQ(Solve(m, &sol, &sats), GNSENSORS_POSITIONING_OK);
        EXPECT_LT(PositionError(sol), 0.005);
        // The exact count matters: one more would mean that a good satellite was thrown out along
        // with the faulty ones.
        ASSERT_EQ(sol.excludedCount, static_cast<int32_t>(c.faulty.size()));
        for (size_t i : c.faulty) {
            EXPECT_NE(sats[i].flags & GNSENSORS_POSITIONING_SAT_EXCLUDED, 0u);
            EXPECT_EQ(sats[i].flags & GNSENSORS_POSITIONING_SAT_USED, 0u);
            // An excluded satellite still gets a residual, measured against the fix made without
            // it. It therefore shows the planted bias itself with its sign, such as 40 m or -60 m,
            // within 5 cm.
            EXPECT_NEAR(sats[i].residual, c.bias, 0.05);
            bool listed = false;
            // The excluded list is searched and not compared by position, so the test does not
            // depend on the order in which satellites were removed.
            for (int32_t k = 0; k < sol.excludedCount; ++k) {
                listed = listed || (sol.excluded[k].system == m[i].system && sol.excluded[k].sat == m[i].sat);
            }
            EXPECT_TRUE(listed);
        }
        // The statistic belongs to the final set of satellites, so after the exclusions it has to
        // be back under the threshold.
        EXPECT_LE(sol.chiSquare, sol.chiThreshold);
        EXPECT_GT(sol.hpl, 0.0);
        EXPECT_GT(sol.vpl, 0.0);
        options_.raim = 0;
        // The biased epoch still solves with status OK here. Without the test nothing reports the
        // fault, and only the position shows it.
        ASSERT_EQ(Solve(m, &sol), GNSENSORS_POSITIONING_OK);
        EXPECT_GT(PositionError(sol), 1.0);
    }
    // More faults than the exclusions allowed: the status says so and the position is still written.
    std::vector<PositioningMeasurement> m = meas;
    for (size_t i = 0; i < 4; ++i) {
        // Spoils measurements 0, 2, 4 and 6 by 50, 60, 70 and 80 m.
        m[i * 2].signal[0].code += 50.0 + 10.0 * static_cast<double>(i);
    }
    options_.raim = 1;
    // Two exclusions against four faults: both are spent, at least two faults remain, and the
    // statistic stays above its threshold as checked at the end.
    options_.maxExclusions = 2;
    PositioningSolution sol{};
    EXPECT_EQ(Solve(m, &sol), GNSENSORS_POSITIONING_FAULT_NOT_EXCLUDED);
    EXPECT_EQ(sol.status, GNSENSORS_POSITIONING_FAULT_NOT_EXCLUDED);
    EXPECT_EQ(sol.excludedCount, 2);
    EXPECT_GT(sol.chiSquare, sol.chiThreshold);
}

// A Doppler off by 40 Hz (about 7.6 m/s) is excluded from the velocity fix, which stays exact; with the test
// off it spoils the velocity.
TEST_F(Positioning, DopplerFaultIsExcludedFromTheVelocity)
{
    truth_.velocity[0] = -2.0;
    truth_.drift = -15.0;
    std::vector<PositioningMeasurement> meas = MakeEpoch(set_, t_, truth_, GNSENSORS_POSITIONING_ALL_SYSTEMS, false);
    PositioningSolution sol{};
    std::vector<PositioningSatResult> sats;
    ASSERT_EQ(Solve(meas, &sol, &sats), GNSENSORS_POSITIONING_OK);
    // The list size stands for "none found". The loop stops at the first match, and the assertion
    // after it catches the case where no Doppler was used.
    size_t faulty = meas.size();
    for (size_t i = 0; i < meas.size() && faulty == meas.size(); ++i) {
        // The fault has to go to a satellite that is in the velocity fix. On any other one the
        // test would pass without excluding anything.
        if ((sats[i].flags & GNSENSORS_POSITIONING_SAT_DOPPLER_USED) != 0) {
            faulty = i;
        }
    }
    ASSERT_LT(faulty, meas.size());
    meas[faulty].signal[0].doppler += 40.0;
    ASSERT_EQ(Solve(meas, &sol, &sats), GNSENSORS_POSITIONING_OK);
    ASSERT_EQ(sol.velocityStatus, GNSENSORS_POSITIONING_OK);
    EXPECT_EQ(sats[faulty].flags & GNSENSORS_POSITIONING_SAT_DOPPLER_USED, 0u);
    EXPECT_NE(sats[faulty].flags & GNSENSORS_POSITIONING_SAT_USED, 0u);  // its code is fine
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(sol.velocity[k], truth_.velocity[k], 1e-3) << k;
    }
    options_.raim = 0;
    ASSERT_EQ(Solve(meas, &sol, &sats), GNSENSORS_POSITIONING_OK);
    // Length of the velocity error vector in m/s, all three axes together.
    const double dv = std::hypot(sol.velocity[0] - truth_.velocity[0], sol.velocity[1] - truth_.velocity[1],
                                 sol.velocity[2] - truth_.velocity[2]);
    // The bound is far below the 7.6 m/s of the fault, because least squares spreads one bad
    // Doppler over all the satellites in the fix.
    EXPECT_GT(dv, 0.1);
}

// What the fix does with satellites it cannot use, each reported with its flag.
TEST_F(Positioning, UnusableSatellitesAreReported)
{
    std::vector<PositioningMeasurement> meas = MakeEpoch(set_, t_, truth_, GNSENSORS_POSITIONING_ALL_SYSTEMS, true);
    ASSERT_GT(meas.size(), 12u);
    meas[0].signal[1].flags = 0;   // no second code
    meas[1].signal[0].cn0 = 20.0;  // weak
    // Marks the value as present, so that its 20 dB-Hz is held against the mask of 30 set below.
    meas[1].signal[0].flags |= GNSENSORS_POSITIONING_HAS_CN0;
    PositioningMeasurement unknown = meas[2];  // a satellite without a record
    // The test relies on the loaded set having no record for GPS 31. The copy keeps valid codes,
    // so the missing record is the only thing wrong with it.
    unknown.system = GNSENSORS_POSITIONING_GPS;
    unknown.sat = 31;
    meas.push_back(unknown);
    options_.frequencies = 2;
    options_.cn0MaskDbHz = 30.0;
    // Clears the bit of one system and leaves the others selected. Its measurements stay in the
    // list, so they have to be reported as not selected.
    options_.systems &= ~(1u << GNSENSORS_POSITIONING_GLONASS);
    PositioningSolution sol{};
    std::vector<PositioningSatResult> sats;
    ASSERT_EQ(Solve(meas, &sol, &sats), GNSENSORS_POSITIONING_OK);
    // The whole flag word is compared, so this has to be the one reason reported, with no other
    // bit set.
    EXPECT_EQ(sats[0].flags, GNSENSORS_POSITIONING_SAT_NO_SECOND_FREQUENCY);
    EXPECT_EQ(sats[1].flags, GNSENSORS_POSITIONING_SAT_LOW_CN0);
    // Indexed by the measurement count and not taken from the end of sats, whose last entry is the
    // spare one Solve adds.
    EXPECT_EQ(sats[meas.size() - 1].flags, GNSENSORS_POSITIONING_SAT_NO_EPHEMERIS);
    int32_t belowMask = 0;
    for (size_t i = 0; i < meas.size(); ++i) {
        if (meas[i].system == GNSENSORS_POSITIONING_GLONASS) {
            EXPECT_EQ(sats[i].flags, GNSENSORS_POSITIONING_SAT_NOT_SELECTED);
        }
        belowMask += (sats[i].flags & GNSENSORS_POSITIONING_SAT_BELOW_MASK) != 0;
    }
    EXPECT_GT(belowMask, 0);  // the synthetic epoch goes down to 5 degrees
    EXPECT_EQ(sol.usedPerSystem[GNSENSORS_POSITIONING_GLONASS], 0);
    EXPECT_EQ(sol.clockMask & (1 << GNSENSORS_POSITIONING_GLONASS), 0);
    EXPECT_LT(PositionError(sol), 0.005);
    // Too few left: the status says why, the counts are written.
    std::vector<PositioningMeasurement> three(meas.begin(), meas.begin() + 3);
    // Of these three, the first has no second code and the second is too weak, which leaves at
    // most one usable satellite.
    EXPECT_EQ(Solve(three, &sol), GNSENSORS_POSITIONING_TOO_FEW_SATELLITES);
    EXPECT_EQ(sol.status, GNSENSORS_POSITIONING_TOO_FEW_SATELLITES);
}

// A state seeds the next epoch and gives the same fix to well below a millimetre in fewer iterations.
TEST_F(Positioning, StateSeedsTheNextEpoch)
{
    // The mask 1u selects only system number 0, so a single receiver clock is estimated.
    const std::vector<PositioningMeasurement> meas = MakeEpoch(set_, t_, truth_, 1u, false);
    PositioningSolution cold{};
    PositioningSolution warm{};
    PositioningState state{};
    // The zeroed state has valid equal to 0, so this first call has no earlier position to start
    // from. It fills the state on success.
    ASSERT_EQ(Solve(meas, &cold, nullptr, &state), GNSENSORS_POSITIONING_OK);
    ASSERT_EQ(state.valid, 1);
    // The state takes over the fix bit for bit, without rounding.
    EXPECT_EQ(std::memcmp(state.ecef, cold.ecef, sizeof state.ecef), 0);
    // The same epoch is solved again, now starting from its own answer, so any difference comes
    // from the starting point alone.
    ASSERT_EQ(Solve(meas, &warm, nullptr, &state), GNSENSORS_POSITIONING_OK);
    EXPECT_LT(warm.iterations, cold.iterations);
    for (int k = 0; k < 3; ++k) {
        // A tenth of a millimetre is allowed, since iterations that start elsewhere need not end
        // on the same bits.
        EXPECT_NEAR(warm.ecef[k], cold.ecef[k], 1e-4);
    }
}

// Refusals: every output untouched.
TEST_F(Positioning, BadInputIsRefusedAndOutputsAreUntouched)
{
    const std::vector<PositioningMeasurement> good = MakeEpoch(set_, t_, truth_, GNSENSORS_POSITIONING_ALL_SYSTEMS,
                                                               false);
    ASSERT_GT(good.size(), 8u);
    // One row holds one edit of otherwise good input, so a refusal can only come from that edit.
    // The edits are plain function pointers, which a lambda converts to only if it captures
    // nothing; kNan and kInf are constants at namespace scope and need no capture.
    struct Case {
        const char *what;
        void (*edit)(PositioningOptions *, std::vector<PositioningMeasurement> *, GpsTime *);
    };
    // Values just past a limit stand beside plain nonsense: the mask has to be below 90 degrees,
    // the second below 604800 and the week below 1024. Fields with a presence flag are marked
    // present in the same edit, so that they count as input.
    const Case cases[] = {
        {"NaN mask", [](PositioningOptions *o, auto *, GpsTime *) { o->elevationMaskRad = kNan; }},
        {"mask of 90 degrees",
         [](PositioningOptions *o, auto *, GpsTime *) { o->elevationMaskRad = 1.5707963267948966; }},
        {"zero sigma", [](PositioningOptions *o, auto *, GpsTime *) { o->sigmaA = 0.0; }},
        {"infinite Doppler sigma", [](PositioningOptions *o, auto *, GpsTime *) { o->sigmaDoppler = kInf; }},
        {"negative system factor", [](PositioningOptions *o, auto *, GpsTime *) { o->systemFactor[2] = -1.0; }},
        {"three frequencies", [](PositioningOptions *o, auto *, GpsTime *) { o->frequencies = 3; }},
        {"unknown system bit", [](PositioningOptions *o, auto *, GpsTime *) { o->systems |= 0x20u; }},
        {"too many exclusions", [](PositioningOptions *o, auto *, GpsTime *) { o->maxExclusions = 9; }},
        {"false alarm 10^-8", [](PositioningOptions *o, auto *, GpsTime *) { o->falseAlarmExponent = 8; }},
        {"exponent 5", [](PositioningOptions *o, auto *, GpsTime *) { o->elevationExponent = 5; }},
        {"NaN Klobuchar",
         [](PositioningOptions *o, auto *, GpsTime *) {
             // Coefficients count only when marked valid, so the flag is set along with the NaN.
             o->klobucharValid = 1;
             o->klobuchar.beta[3] = kNan;
         }},
        {"humidity above 1", [](PositioningOptions *o, auto *, GpsTime *) { o->humidity = 1.5; }},
        {"NaN time", [](PositioningOptions *, auto *, GpsTime *t) { t->sec = kNan; }},
        {"second of week 604800", [](PositioningOptions *, auto *, GpsTime *t) { t->sec = 604800.0; }},
        {"week 1024", [](PositioningOptions *, auto *, GpsTime *t) { t->week = 1024; }},
        {"NaN code", [](PositioningOptions *, auto *m, GpsTime *) { (*m)[2].signal[0].code = kNan; }},
        {"negative code", [](PositioningOptions *, auto *m, GpsTime *) { (*m)[2].signal[0].code = -2e7; }},
        {"huge code", [](PositioningOptions *, auto *m, GpsTime *) { (*m)[2].signal[1].code = 1e300; }},
        {"infinite Doppler", [](PositioningOptions *, auto *m, GpsTime *) { (*m)[1].signal[0].doppler = -kInf; }},
        {"NaN phase",
         [](PositioningOptions *, auto *m, GpsTime *) {
             (*m)[1].signal[0].phase = kNan;
             (*m)[1].signal[0].flags |= GNSENSORS_POSITIONING_HAS_PHASE;
         }},
        {"NaN C/N0",
         [](PositioningOptions *, auto *m, GpsTime *) {
             (*m)[1].signal[2].cn0 = kNan;
             (*m)[1].signal[2].flags |= GNSENSORS_POSITIONING_HAS_CN0;
         }},
        {"duplicate satellite", [](PositioningOptions *, auto *m, GpsTime *) { m->push_back((*m)[4]); }},
        {"system 5", [](PositioningOptions *, auto *m, GpsTime *) { (*m)[0].system = 5; }},
        {"GPS 33", [](PositioningOptions *, auto *m, GpsTime *) { (*m)[0].sat = 33; }},
        {"satellite 0", [](PositioningOptions *, auto *m, GpsTime *) { (*m)[0].sat = 0; }},
        {"65 satellites",
         [](PositioningOptions *, auto *m, GpsTime *) {
             m->clear();
             // Builds 32 GPS satellites and 33 BDS satellites: s = 32 gives GPS 32, s = 33 gives
             // BDS 1 and s = 65 gives BDS 33. No satellite appears twice, so that the count is the
             // thing wrong.
             for (int32_t s = 1; s <= 65; ++s) {
                 PositioningMeasurement x{};
                 x.system = s <= 32 ? GNSENSORS_POSITIONING_GPS : GNSENSORS_POSITIONING_BDS;
                 x.sat = s <= 32 ? s : s - 32;
                 m->push_back(x);
             }
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Options, measurements and time are copied afresh for each case, so the edits do not pile
        // up.
        PositioningOptions o = options_;
        std::vector<PositioningMeasurement> m = good;
        GpsTime t = t_;
        c.edit(&o, &m, &t);
        PositioningSolution sol;
        // Fills the outputs with a pattern, padding included, so that a write to a field shows up
        // in the comparison after the call.
        std::memset(&sol, 0x5A, sizeof sol);
        // Sized after the edit, since some edits change the number of measurements. The capacity
        // is then never the reason for the refusal.
        std::vector<PositioningSatResult> sats(m.size() + 1);
        std::memset(sats.data(), 0x5A, sats.size() * sizeof sats[0]);
        PositioningState state{{1.0, 2.0, 3.0}, 0, 0};
        EXPECT_EQ(PositioningSolveEpoch(&state, &o, set_.data(), static_cast<int32_t>(set_.size()), &t, m.data(),
                                        static_cast<int32_t>(m.size()), &sol, sats.data(),
                                        static_cast<int32_t>(sats.size())),
                  GNSENSORS_POSITIONING_BAD_INPUT);
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&sol);
        EXPECT_TRUE(std::all_of(bytes, bytes + sizeof sol, [](unsigned char b) { return b == 0x5A; }));
        const unsigned char *satBytes = reinterpret_cast<const unsigned char *>(sats.data());
        EXPECT_TRUE(
            std::all_of(satBytes, satBytes + sats.size() * sizeof sats[0], [](unsigned char b) { return b == 0x5A; }));
        // The state is an output as well, so a refused epoch must not move the position it
        // carries.
        EXPECT_EQ(state.ecef[0], 1.0);
    }
    // A capacity below the count, and a set count out of range.
    PositioningSolution sol{};
    std::vector<PositioningSatResult> sats(good.size());
    // The capacity passed is one less than the number of measurements. The array really is large
    // enough, so only the stated size is wrong.
    EXPECT_EQ(PositioningSolveEpoch(nullptr, &options_, set_.data(), static_cast<int32_t>(set_.size()), &t_,
                                    good.data(), static_cast<int32_t>(good.size()), &sol, sats.data(),
                                    static_cast<int32_t>(good.size()) - 1),
              GNSENSORS_POSITIONING_BAD_INPUT);
    // A null per-satellite array with capacity 0 is accepted, as the last call of this test shows,
    // so the set count of -1 is the bad argument here.
    EXPECT_EQ(PositioningSolveEpoch(nullptr, &options_, set_.data(), -1, &t_, good.data(),
                                    static_cast<int32_t>(good.size()), &sol, nullptr, 0),
              GNSENSORS_POSITIONING_BAD_INPUT);
    // Without the per-satellite array the fix is the same.
    PositioningSolution withSats{};
    PositioningSolution without{};
    ASSERT_EQ(Solve(good, &withSats), GNSENSORS_POSITIONING_OK);
    ASSERT_EQ(PositioningSolveEpoch(nullptr, &options_, set_.data(), static_cast<int32_t>(set_.size()), &t_,
                                    good.data(), static_cast<int32_t>(good.size()), &without, nullptr, 0),
              GNSENSORS_POSITIONING_OK);
    // Compares all bytes of the two solutions, so leaving out the array may not change any field,
    // however slightly.
    EXPECT_EQ(std::memcmp(&withSats, &without, sizeof without), 0);
}

// The selection against the records' own fields, over a table of changes to one satellite's records.
TEST_F(Positioning, SelectionTakesTheNearestHealthyRecordWithinItsFit)
{
    // Two records of GPS 5 at toe and toe + 2 h, copies of a real one.
    const auto first = std::find_if(set_.begin(), set_.end(), [](const PositioningEphemeris &e) {
        return e.system == GNSENSORS_POSITIONING_GPS && e.sat == 5;
    });
    ASSERT_NE(first, set_.end());
    const PositioningEphemeris base = *first;
    // Gives the time dt seconds after the toe of the base record. Nothing carries into the week,
    // so toe + dt has to stay within the week for every dt in the table, from -7200.5 to 17200.
    auto at = [&](double dt) {
        GpsTime t{};
        t.rollover = static_cast<uint32_t>(base.eph.gps.week / 1024);
        t.week = base.eph.gps.week % 1024;
        t.sec = base.eph.gps.toe + dt;
        return t;
    };
    struct Case {
        const char *what;
        void (*edit)(PositioningEphemeris *later);
        double dt;
        int32_t expect;  // index chosen, -1 none
    };
    // The records have their toe at 0 and 7200 s on the dt scale. At 3000 the distances are 3000
    // and 4200, so the first wins; at 4500 they are 4500 and 2700, so the second does. The
    // unchanged second record serves up to 7200 s from its toe, that is to 14400 inclusive. A 6 h
    // fit reaches 3 h each way, to 18000, which covers 17200.
    const Case cases[] = {
        {"nearer the first", [](PositioningEphemeris *) {}, 3000.0, 0},
        {"nearer the second", [](PositioningEphemeris *) {}, 4500.0, 1},
        {"tie: the later", [](PositioningEphemeris *) {}, 3600.0, 1},
        {"second unhealthy", [](PositioningEphemeris *e) { e->eph.gps.health = 1; }, 4500.0, 0},
        {"second's IODC apart from IODE", [](PositioningEphemeris *e) { e->eph.gps.iodc += 1; }, 4500.0, 0},
        {"past both fits", [](PositioningEphemeris *) {}, 7200.0 + 7200.0 + 1.0, -1},
        {"edge of the second's fit", [](PositioningEphemeris *) {}, 7200.0 + 7200.0, 1},
        {"before the first's fit", [](PositioningEphemeris *) {}, -7200.5, -1},
        {"second with a 6 h fit", [](PositioningEphemeris *e) { e->eph.gps.fitIntervalHours = 6.0; }, 7200.0 + 10000.0,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both entries start as the same record. The second is moved two hours later before the
        // case's edit is applied to it alone.
        std::vector<PositioningEphemeris> two = {base, base};
        two[1].eph.gps.toe += 7200.0;
        c.edit(&two[1]);
        // Satellites on either side keep the binary search honest.
        PositioningEphemeris before = base;
        before.sat = 4;
        PositioningEphemeris after = base;
        after.sat = 6;
        // Kept in order of system, satellite and time, which the selection's search needs.
        std::vector<PositioningEphemeris> set = {before, two[0], two[1], after};
        const GpsTime t = at(c.dt);
        // Start values that no case expects, so an output left alone on failure can be told from
        // one that was written.
        PositioningSelection sel{-7, -7, -7.0};
        const int32_t rc = PositioningSelectEphemeris(set.data(), 4, GNSENSORS_POSITIONING_GPS, 5,
                                                      GNSENSORS_POSITIONING_NAV_ANY, 99, &t, &sel);
        if (c.expect < 0) {
            EXPECT_EQ(rc, GNSENSORS_POSITIONING_NO_EPHEMERIS);
            EXPECT_EQ(sel.index, -7);
        } else {
            ASSERT_EQ(rc, GNSENSORS_POSITIONING_OK);
            // The expected index counts within the pair, and the neighbour with satellite number 4
            // sits in front of it, hence the 1 added.
            EXPECT_EQ(sel.index, c.expect + 1);
            // The age is the time minus the toe, with its sign: 4500 s with the second record
            // gives -2700. Exact comparison works because these are whole seconds, which a double
            // holds exactly.
            EXPECT_EQ(sel.ageS, c.dt - 7200.0 * c.expect);
        }
    }
    // Galileo by message type, GLONASS by channel.
    for (const PositioningEphemeris &e : set_) {
        GpsTime t = t_;
        PositioningSelection sel{};
        if (e.system == GNSENSORS_POSITIONING_GALILEO) {
            for (int32_t nav : {GNSENSORS_POSITIONING_NAV_INAV, GNSENSORS_POSITIONING_NAV_FNAV}) {
                // Not every satellite has a record of each message type near this time. The type
                // is checked only where one is found.
                if (PositioningSelectEphemeris(set_.data(), static_cast<int32_t>(set_.size()), e.system, e.sat, nav, 99,
                                               &t, &sel) == GNSENSORS_POSITIONING_OK) {
                    EXPECT_EQ(set_[static_cast<size_t>(sel.index)].eph.gal.navType, nav);
                }
            }
        }
        // First asks with the record's own channel. Only if that finds a record does the failure
        // below prove that the channel made the difference.
        if (e.system == GNSENSORS_POSITIONING_GLONASS &&
            PositioningSelectEphemeris(set_.data(), static_cast<int32_t>(set_.size()), e.system, e.sat,
                                       GNSENSORS_POSITIONING_NAV_ANY, e.eph.glo.freqNum, &t,
                                       &sel) == GNSENSORS_POSITIONING_OK) {
            // Asks for channel 6, or for 5 if the record is on 6, so the channel always differs
            // from the real one.
            EXPECT_EQ(PositioningSelectEphemeris(set_.data(), static_cast<int32_t>(set_.size()), e.system, e.sat,
                                                 GNSENSORS_POSITIONING_NAV_ANY, e.eph.glo.freqNum == 6 ? 5 : 6, &t,
                                                 &sel),
                      GNSENSORS_POSITIONING_NO_EPHEMERIS);
        }
    }
}

// Checks the sort in three ways: the satellites come out in order, no record is lost or changed,
// and weeks close to the integer limit are handled by both the sort and the selection.
TEST_F(Positioning, SortOrdersByBySystemSatelliteAndTime)
{
    std::vector<PositioningEphemeris> shuffled = set_;
    // A fixed seed makes the shuffle the same on every run with a given standard library, so a
    // failure can be repeated.
    std::mt19937 rng(7);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    ASSERT_EQ(PositioningSortEphemerides(shuffled.data(), static_cast<int32_t>(shuffled.size())),
              GNSENSORS_POSITIONING_OK);
    // Pairs compare by system first and by satellite second. Neighbours may have equal keys, since
    // a satellite can have several records.
    auto key = [](const PositioningEphemeris &e) { return std::make_pair(e.system, e.sat); };
    for (size_t i = 1; i < shuffled.size(); ++i) {
        ASSERT_LE(key(shuffled[i - 1]), key(shuffled[i])) << i;
    }
    // A permutation of the input: every record still there once.
    auto bytes = [](const std::vector<PositioningEphemeris> &v) {
        std::vector<std::string> out;
        for (const PositioningEphemeris &e : v) {
            // The length is given explicitly, so zero bytes inside a record do not cut the string
            // short.
            out.emplace_back(reinterpret_cast<const char *>(&e), sizeof e);
        }
        // Sorting the byte strings removes the order of the records, so two sets compare equal
        // exactly when they hold the same records the same number of times.
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(bytes(shuffled), bytes(set_));
    EXPECT_EQ(PositioningSortEphemerides(shuffled.data(), -1), GNSENSORS_POSITIONING_BAD_INPUT);
    // Hostile weeks at the top of the range (the sort and the selection once summed them with the systems'
    // week offsets in int, which overflowed: found by fuzz_positioning).
    std::vector<PositioningEphemeris> hostile;
    for (const PositioningEphemeris &e : set_) {
        if (e.system == GNSENSORS_POSITIONING_GALILEO || e.system == GNSENSORS_POSITIONING_BDS) {
            hostile.push_back(e);
            if (e.system == GNSENSORS_POSITIONING_GALILEO) {
                // The size is taken after the push, so the subtracted value runs 1, 2, 0 and
                // repeats. The weeks differ by up to 2, which leaves the sort something to compare
                // right at the limit.
                hostile.back().eph.gal.week = std::numeric_limits<int32_t>::max() -
                                              static_cast<int32_t>(hostile.size() % 3);
            } else {
                hostile.back().eph.bds.week = std::numeric_limits<int32_t>::max() -
                                              static_cast<int32_t>(hostile.size() % 3);
            }
        }
    }
    ASSERT_GT(hostile.size(), 4u);
    ASSERT_EQ(PositioningSortEphemerides(hostile.data(), static_cast<int32_t>(hostile.size())),
              GNSENSORS_POSITIONING_OK);
    PositioningSelection sel{};
    // The satellite is taken from the sorted set itself, so it does have records. None is found
    // because their weeks lie far from the epoch's.
    EXPECT_EQ(PositioningSelectEphemeris(hostile.data(), static_cast<int32_t>(hostile.size()), hostile[0].system,
                                         hostile[0].sat, GNSENSORS_POSITIONING_NAV_ANY, 99, &t_, &sel),
              GNSENSORS_POSITIONING_NO_EPHEMERIS);
}

// The epoch path takes no heap block, through malloc or operator new.
TEST_F(Positioning, SolveAllocatesNothing)
{
    options_.frequencies = 2;
    std::vector<PositioningMeasurement> meas = MakeEpoch(set_, t_, truth_, GNSENSORS_POSITIONING_ALL_SYSTEMS, true);
    meas[2].signal[0].code += 50.0;  // an exclusion on the way
    // This vector and the epoch are allocated before counting starts, so their blocks are not
    // charged to the solver.
    std::vector<PositioningSatResult> sats(meas.size());
    PositioningSolution sol{};
#if defined(GNS_HAVE_NEW_COUNTER)
    NewCallCounter news;
#endif
    AllocationScope scope(0);
    // Called directly and not through Solve, whose local vector would itself take a heap block.
    const int32_t rc = PositioningSolveEpoch(nullptr, &options_, set_.data(), static_cast<int32_t>(set_.size()), &t_,
                                             meas.data(), static_cast<int32_t>(meas.size()), &sol, sats.data(),
                                             static_cast<int32_t>(sats.size()));
    // Counting ends before the checks, so anything GoogleTest allocates for a message is not in
    // this report.
    const AllocationReport report = scope.End();
    EXPECT_EQ(rc, GNSENSORS_POSITIONING_OK);
    // Shows that the exclusion really ran, so the count of zero covers that path too.
    EXPECT_EQ(sol.excludedCount, 1);
    EXPECT_EQ(report.attempts, 0u);
#if defined(GNS_HAVE_NEW_COUNTER)
    EXPECT_EQ(news.Calls(), 0u);
#endif
}

// Separate states on 16 threads over the whole 2024 base file give the serial results bit for bit, the set
// shared read-only (ThreadSanitizer watches this test in its preset).
TEST_F(Positioning, SixteenThreadsGiveTheSerialResults)
{
    gns::files::ObsFile obs;
    gns::files::ParseError error;
    ASSERT_TRUE(gns::files::ReadRinexObs(std::string(GNS_STATIC2024_DIR) + "/base.obs", &obs, &error));
    std::vector<std::vector<PositioningMeasurement>> epochs;
    std::vector<GpsTime> times;
    for (const gns::files::ObsEpoch &e : obs.epochs) {
        PositioningMeasurement m[GNSENSORS_POSITIONING_MAX_SATELLITES];
        const int32_t n = gns::spp::EpochMeasurements(obs.header, e, GNSENSORS_POSITIONING_ALL_SYSTEMS, m);
        gns::spp::GpsInstant when;
        ASSERT_TRUE(gns::spp::FromCivil(e.time, &when));
        // Copies the n measurements out of the stack array, which the next turn of the loop uses
        // again.
        epochs.emplace_back(m, m + n);
        times.push_back(gns::spp::ToGpsTime(when));
    }
    options_.frequencies = 2;
    options_.klobucharValid = 1;
    options_.klobuchar = klobuchar_;
    const PositioningEphemeris *set = set_.data();
    const int32_t setCount = static_cast<int32_t>(set_.size());
    // Solves all epochs in order with a state of its own. The state passes from one epoch to the
    // next, so each run has to cover the whole file in the same order to give the same bits. The
    // captured data is only read; the sole shared object a run writes is its own output vector.
    auto run = [&](std::vector<PositioningSolution> *out) {
        PositioningState state{};
        // Sized once before the loop, so the address of each solution stays valid while it is
        // filled.
        out->resize(epochs.size());
        for (size_t i = 0; i < epochs.size(); ++i) {
            PositioningSatResult sats[GNSENSORS_POSITIONING_MAX_SATELLITES];
            // The return value is not needed here, because each solution carries its status, which
            // is counted at the end of the test.
            PositioningSolveEpoch(&state, &options_, set, setCount, &times[i], epochs[i].data(),
                                  static_cast<int32_t>(epochs[i].size()), &(*out)[i], sats,
                                  GNSENSORS_POSITIONING_MAX_SATELLITES);
        }
    };
    std::vector<PositioningSolution> serial;
    run(&serial);
    ASSERT_EQ(serial.size(), 301u);
    // All sixteen vectors exist before the first thread starts, so the pointers handed to the
    // threads are not moved by growth.
    std::vector<std::vector<PositioningSolution>> parallel(16);
    std::vector<std::thread> threads;
    for (auto &p : parallel) {
        threads.emplace_back(run, &p);
    }
    // Every thread has to finish before its results are read below.
    for (std::thread &t : threads) {
        t.join();
    }
    for (const auto &p : parallel) {
        ASSERT_EQ(p.size(), serial.size());
        // Compares bytes and not values, so a difference in the last bit is caught, and equal NaN
        // bits would count as equal.
        EXPECT_EQ(std::memcmp(p.data(), serial.data(), serial.size() * sizeof serial[0]), 0);
    }
    int32_t solved = 0;
    for (const PositioningSolution &s : serial) {
        solved += s.status == GNSENSORS_POSITIONING_OK;
    }
    // Equal results alone would also hold if every epoch failed in the same way, so the fixes are
    // counted as well.
    EXPECT_EQ(solved, 301);
}

// The heaviest epoch (every system, two frequencies, exclusions, velocity) on a thread with a painted 64 KiB
// stack, as engine threads have: it must finish with the main thread's bits; the deepest byte reached is
// reported (the peak docs/positioning.md states).
TEST_F(Positioning, HeaviestEpochFitsIn64KiBOfStack)
{
    constexpr size_t kStackBytes = 64 * 1024;
    // Checked at run time, since some C libraries define this limit as a function call and not as
    // a constant. The skip also leaves the test.
    if (static_cast<size_t>(PTHREAD_STACK_MIN) > kStackBytes) {
        GTEST_SKIP() << "this C library's smallest thread stack is " << PTHREAD_STACK_MIN << " bytes";
    }
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "under ThreadSanitizer pthread_create refuses a stack the caller provides";
#endif
    options_.frequencies = 2;
    truth_.zenithIono = 3.0;
    std::vector<PositioningMeasurement> meas = MakeEpoch(set_, t_, truth_, GNSENSORS_POSITIONING_ALL_SYSTEMS, true);
    // Spoils every seventh satellite, so a list of 31 gets faults at 0, 7, 14, 21 and 28. This
    // makes the solver go through its exclusion rounds, which belong to the heavy case.
    for (size_t i = 0; i < meas.size(); i += 7) {
        meas[i].signal[0].code += 45.0;
    }
    PositioningSolution onMain{};
    std::vector<PositioningSatResult> satsMain;
    // The status is kept and not required to be OK. What matters is that the small stack gives the
    // same one.
    const int32_t rcMain = Solve(meas, &onMain, &satsMain);
    PositioningSolution onThread{};
    int32_t rcThread = -1;
    const std::function<void()> call = [&] {
        // This array lives on the painted stack, so it is part of the measured depth, as it would
        // be for a caller that keeps it in a local variable. The solution itself stays in the main
        // thread's frame.
        PositioningSatResult sats[GNSENSORS_POSITIONING_MAX_SATELLITES];
        rcThread = PositioningSolveEpoch(nullptr, &options_, set_.data(), static_cast<int32_t>(set_.size()), &t_,
                                         meas.data(), static_cast<int32_t>(meas.size()), &onThread, sats,
                                         GNSENSORS_POSITIONING_MAX_SATELLITES);
    };
    size_t used = 0;
    ASSERT_TRUE(gnsensors::test::RunOnPaintedStack(kStackBytes, call, &used));
    std::printf("PositioningSolveEpoch: %zu bytes of stack on a fresh thread (%d satellites, %d excluded)\n", used,
                onMain.used, onMain.excludedCount);
    EXPECT_LE(used, kStackBytes);
    EXPECT_EQ(rcThread, rcMain);
    // Without an exclusion the epoch would not have been the heavy one, and the measured depth
    // would say less.
    EXPECT_GT(onMain.excludedCount, 0);
    EXPECT_EQ(std::memcmp(&onThread, &onMain, sizeof onMain), 0);
}

}  // namespace
}  // namespace gnsensors::test

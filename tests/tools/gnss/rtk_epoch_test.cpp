// SPDX-License-Identifier: Apache-2.0
// RtkSolveEpoch on epochs of the real 2024 base/rover pair (read with the tools' readers): fixes against the
// rover's known position, each cycle-slip check on a slip it alone can see, the instantaneous mode carrying
// nothing, and every refusal with the state and the solution left as they were.
#include <gtest/gtest.h>

#include <limits.h>
#include <pthread.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gnsensors/geodesy.h"
#include "gnsensors/gnss_constants.h"
#include "gnsensors/rtk.h"
#include "tests/support/painted_stack.h"
#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/rinex_obs.h"
#include "tools/gnss/spp_engine.h"

namespace gns::spp {
namespace {

// The known positions of the pair (rover_position.txt and base_position.txt, converted to WGS-84 ECEF).
constexpr double kBase[3] = {-3817681.1213, 3562839.4311, 3650159.1593};
constexpr double kRover[3] = {-3817681.3807, 3562839.9785, 3650158.3760};

struct EpochPair {
    GpsTime time{};
    std::vector<PositioningMeasurement> rover;
    std::vector<PositioningMeasurement> base;
};

// The pair's first epochs as measurement records, read once.
class Pair {
public:
    static const Pair &Get()
    {
        static const Pair pair;
        return pair;
    }
    const PositioningEphemeris *Set() const { return store_.Set(); }
    int32_t Count() const { return store_.SetCount(); }
    std::vector<EpochPair> epochs;

private:
    Pair()
    {
        const std::string dir = GNS_STATIC2024_DIR;
        files::ObsFile rover;
        files::ObsFile base;
        files::NavFile nav;
        files::ParseError e;
        if (!files::ReadRinexObs(dir + "/rover.obs", &rover, &e) || !files::ReadRinexObs(dir + "/base.obs", &base, &e) ||
            !files::ReadRinexNav(dir + "/base.nav", &nav, &e)) {
            return;
        }
        store_.Add(nav);
        store_.Finish();
        PositioningMeasurement m[GNSENSORS_POSITIONING_MAX_SATELLITES];
        for (size_t k = 0; k < 8 && k < rover.epochs.size() && k < base.epochs.size(); ++k) {
            EpochPair p;
            GpsInstant t;
            if (!FromCivil(rover.epochs[k].time, &t)) {
                return;
            }
            p.time = ToGpsTime(t);
            const int32_t nr = EpochMeasurements(rover.header, rover.epochs[k], GNSENSORS_POSITIONING_ALL_SYSTEMS, m);
            p.rover.assign(m, m + nr);
            const int32_t nb = EpochMeasurements(base.header, base.epochs[k], GNSENSORS_POSITIONING_ALL_SYSTEMS, m);
            p.base.assign(m, m + nb);
            epochs.push_back(p);
        }
    }
    EphemerisStore store_;
};

RtkOptions Options(int32_t mode)
{
    RtkOptions o;
    RtkDefaultOptions(&o);
    o.mode = mode;
    return o;
}

int32_t Solve(RtkState *state, const RtkOptions &o, const EpochPair &e, RtkSolution *sol)
{
    const Pair &pair = Pair::Get();
    return RtkSolveEpoch(state, &o, pair.Set(), pair.Count(), &e.time, e.rover.data(),
                         static_cast<int32_t>(e.rover.size()), e.base.data(), static_cast<int32_t>(e.base.size()), kBase,
                         sol);
}

double ErrorM(const double *ecef)
{
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) {
        sum += (ecef[k] - kRover[k]) * (ecef[k] - kRover[k]);
    }
    return std::sqrt(sum);
}

PositioningMeasurement *Find(std::vector<PositioningMeasurement> &m, int32_t system, int32_t sat)
{
    for (PositioningMeasurement &r : m) {
        if (r.system == system && r.sat == sat) {
            return &r;
        }
    }
    return nullptr;
}

TEST(RtkEpoch, FirstEpochFixesWithinACentimetreInBothModes)
{
    const Pair &pair = Pair::Get();
    ASSERT_GE(pair.epochs.size(), 8u);
    for (int32_t mode : {GNSENSORS_RTK_INSTANTANEOUS, GNSENSORS_RTK_CONTINUOUS}) {
        SCOPED_TRACE(mode);
        auto state = std::make_unique<RtkState>();
        RtkSolution sol{};
        ASSERT_EQ(Solve(state.get(), Options(mode), pair.epochs[0], &sol), GNSENSORS_RTK_OK);
        EXPECT_EQ(sol.status, GNSENSORS_RTK_SOLUTION_FIXED);
        EXPECT_LT(ErrorM(sol.ecef), 0.01);
        // The float solution is decimetres off: the integers are what brings the centimetres.
        EXPECT_GT(ErrorM(sol.floatEcef), ErrorM(sol.ecef));
        EXPECT_GE(sol.ratio, 3.0);
        EXPECT_GT(sol.ambiguities, 20);
        EXPECT_EQ(sol.fixedAmbiguities, sol.ambiguities);
        EXPECT_EQ(sol.satellites, 40);  // the tool's figure for this epoch, above 15 degrees
        EXPECT_EQ(std::memcmp(&sol.time, &pair.epochs[0].time, sizeof sol.time), 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GT(sol.cov[i * 4], 0.0);
            EXPECT_LT(sol.cov[i * 4], 1e-4);  // the fixed position's variance: millimetres
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(sol.cov[i + 3 * j], sol.cov[j + 3 * i], 1e-12);
            }
        }
        EXPECT_EQ(state->epochs, 1);
    }
}

// GLONASS phases are never differenced (their carriers differ by satellite): GLONASS alone gives a code-only
// solution, and adding it to GPS adds no ambiguity.
TEST(RtkEpoch, GlonassContributesCodeOnly)
{
    const Pair &pair = Pair::Get();
    RtkOptions o = Options(GNSENSORS_RTK_INSTANTANEOUS);
    o.systems = 1u << GNSENSORS_POSITIONING_GLONASS;
    auto state = std::make_unique<RtkState>();
    RtkSolution glonass{};
    ASSERT_EQ(Solve(state.get(), o, pair.epochs[0], &glonass), GNSENSORS_RTK_OK);
    EXPECT_EQ(glonass.status, GNSENSORS_RTK_SOLUTION_SINGLE);
    EXPECT_EQ(glonass.ambiguities, 0);
    EXPECT_LT(ErrorM(glonass.ecef), 10.0);  // code differences: metres
    RtkSolution gps{};
    RtkSolution both{};
    o.systems = 1u << GNSENSORS_POSITIONING_GPS;
    ASSERT_EQ(Solve(state.get(), o, pair.epochs[0], &gps), GNSENSORS_RTK_OK);
    o.systems |= 1u << GNSENSORS_POSITIONING_GLONASS;
    ASSERT_EQ(Solve(state.get(), o, pair.epochs[0], &both), GNSENSORS_RTK_OK);
    EXPECT_GT(gps.ambiguities, 0);
    EXPECT_EQ(both.ambiguities, gps.ambiguities);
    EXPECT_GT(both.satellites, gps.satellites);
}

// Each row plants a slip that exactly one check can see, at epoch 3 of a continuous run, on a GPS satellite
// with both phases: the slipped phases must be reset (and the epoch still fixed within a centimetre).
TEST(RtkEpoch, EachSlipCheckFindsTheSlipOnlyItSees)
{
    const double l1 = GNSENSORS_SPEED_OF_LIGHT_M_S / GNSENSORS_FREQ_GPS_L1_HZ;
    const double l2 = GNSENSORS_SPEED_OF_LIGHT_M_S / GNSENSORS_FREQ_GPS_L2_HZ;
    struct Row {
        const char *name;
        bool flag;          // loss of lock flagged on the rover's L1, phases unchanged
        double cycles[2];   // added to the rover's L1 and L2 phases from the epoch on
        bool dropDoppler;   // the satellite's Dopplers removed at both receivers in every epoch
        int32_t slips;
    } rows[] = {
        {"nothing planted", false, {0.0, 0.0}, false, 0},
        {"loss-of-lock flag alone", true, {0.0, 0.0}, false, 1},
        // 77 lambda_1 = 60 lambda_2 to 0.04 mm (the carriers are 154 and 120 times 10.23 MHz): the
        // geometry-free combination does not move; only the Doppler check sees it.
        {"slip the geometry-free check cannot see", false, {77.0, 60.0}, false, 2},
        // Without Dopplers only the geometry-free check is left; it resets both frequencies.
        {"slip without Dopplers", false, {5.0, 0.0}, true, 2},
    };
    EXPECT_LT(std::fabs(77.0 * l1 - 60.0 * l2), 1e-4);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<EpochPair> epochs = Pair::Get().epochs;
        // The first GPS satellite with both phases at both receivers in every epoch used.
        int32_t sat = -1;
        for (const PositioningMeasurement &m : epochs[0].rover) {
            bool everywhere = m.system == GNSENSORS_POSITIONING_GPS;
            for (size_t k = 0; k < 5 && everywhere; ++k) {
                PositioningMeasurement *r = Find(epochs[k].rover, m.system, m.sat);
                PositioningMeasurement *b = Find(epochs[k].base, m.system, m.sat);
                everywhere = r != nullptr && b != nullptr;
                for (int f = 0; f < 2 && everywhere; ++f) {
                    everywhere = (r->signal[f].flags & b->signal[f].flags & GNSENSORS_POSITIONING_HAS_PHASE) != 0u;
                }
            }
            if (everywhere) {
                sat = m.sat;
                break;
            }
        }
        ASSERT_GT(sat, 0);
        for (size_t k = 0; k < 5; ++k) {
            PositioningMeasurement *r = Find(epochs[k].rover, GNSENSORS_POSITIONING_GPS, sat);
            PositioningMeasurement *b = Find(epochs[k].base, GNSENSORS_POSITIONING_GPS, sat);
            for (int f = 0; f < 2; ++f) {
                if (row.dropDoppler) {
                    r->signal[f].flags &= ~GNSENSORS_POSITIONING_HAS_DOPPLER;
                    b->signal[f].flags &= ~GNSENSORS_POSITIONING_HAS_DOPPLER;
                }
                if (k >= 3) {
                    r->signal[f].phase += row.cycles[f];
                }
            }
            if (k == 3 && row.flag) {
                r->signal[0].flags |= GNSENSORS_POSITIONING_LOSS_OF_LOCK;
            }
        }
        auto state = std::make_unique<RtkState>();
        for (size_t k = 0; k < 5; ++k) {
            SCOPED_TRACE(k);
            RtkSolution sol{};
            ASSERT_EQ(Solve(state.get(), Options(GNSENSORS_RTK_CONTINUOUS), epochs[k], &sol), GNSENSORS_RTK_OK);
            EXPECT_EQ(sol.slips, k == 3 ? row.slips : 0);
            EXPECT_EQ(sol.status, GNSENSORS_RTK_SOLUTION_FIXED);
            EXPECT_LT(ErrorM(sol.ecef), 0.01);
        }
    }
}

// The instantaneous mode carries no ambiguity: an epoch after others gives the fresh state's solution (to
// the code fix's convergence, which starts from the last position instead of the base).
TEST(RtkEpoch, InstantaneousModeCarriesNothing)
{
    const Pair &pair = Pair::Get();
    const RtkOptions o = Options(GNSENSORS_RTK_INSTANTANEOUS);
    auto carried = std::make_unique<RtkState>();
    RtkSolution after{};
    for (size_t k = 0; k < 6; ++k) {
        ASSERT_EQ(Solve(carried.get(), o, pair.epochs[k], &after), GNSENSORS_RTK_OK);
    }
    auto fresh = std::make_unique<RtkState>();
    RtkSolution alone{};
    ASSERT_EQ(Solve(fresh.get(), o, pair.epochs[5], &alone), GNSENSORS_RTK_OK);
    EXPECT_EQ(after.status, alone.status);
    EXPECT_EQ(after.ambiguities, alone.ambiguities);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(after.ecef[k], alone.ecef[k], 1e-6);
    }
    EXPECT_NEAR(after.ratio, alone.ratio, 1e-6 * alone.ratio);
}

// Separate states on separate threads give the serial run's bits: the call keeps nothing of its own and only
// reads the ephemeris set (under ThreadSanitizer this also checks for races).
// Phases are carried only over a forward step of at most maxGapS: after a longer gap, or a step back in time,
// the continuous mode starts afresh and solves the epoch as the instantaneous mode does (a carried epoch's
// ratio, with the held integers, is far larger).
TEST(RtkEpoch, GapsAndStepsBackStartAfresh)
{
    const Pair &pair = Pair::Get();
    struct Row {
        const char *name;
        size_t before, now;
        double maxGapS;
        bool carried;
    } rows[] = {
        {"one second on", 0, 1, 30.0, true},
        {"two seconds on, carried up to 1.5", 0, 2, 1.5, false},
        {"two seconds back", 3, 1, 30.0, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RtkOptions o = Options(GNSENSORS_RTK_CONTINUOUS);
        o.maxGapS = row.maxGapS;
        auto state = std::make_unique<RtkState>();
        RtkSolution sol{};
        ASSERT_EQ(Solve(state.get(), o, pair.epochs[row.before], &sol), GNSENSORS_RTK_OK);
        ASSERT_EQ(Solve(state.get(), o, pair.epochs[row.now], &sol), GNSENSORS_RTK_OK);
        auto fresh = std::make_unique<RtkState>();
        RtkSolution alone{};
        ASSERT_EQ(Solve(fresh.get(), Options(GNSENSORS_RTK_INSTANTANEOUS), pair.epochs[row.now], &alone),
                  GNSENSORS_RTK_OK);
        EXPECT_EQ(sol.status, GNSENSORS_RTK_SOLUTION_FIXED);
        if (row.carried) {
            EXPECT_GT(sol.ratio, 10.0 * alone.ratio);
        } else {
            EXPECT_NEAR(sol.ratio, alone.ratio, 1e-6 * alone.ratio);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(sol.ecef[k], alone.ecef[k], 1e-6);
            }
        }
    }
}

TEST(RtkEpoch, SeparateStatesOnSixteenThreadsGiveTheSerialBits)
{
    const Pair &pair = Pair::Get();
    constexpr size_t kThreads = 16;
    constexpr size_t kEpochs = 4;
    auto run = [&pair](int32_t mode, std::vector<RtkSolution> *out) {
        auto state = std::make_unique<RtkState>();
        for (size_t k = 0; k < kEpochs; ++k) {
            RtkSolution sol{};
            if (Solve(state.get(), Options(mode), pair.epochs[k], &sol) != GNSENSORS_RTK_OK) {
                return;
            }
            out->push_back(sol);
        }
    };
    std::vector<RtkSolution> serial[2];
    run(GNSENSORS_RTK_CONTINUOUS, &serial[0]);
    run(GNSENSORS_RTK_INSTANTANEOUS, &serial[1]);
    ASSERT_EQ(serial[0].size(), kEpochs);
    ASSERT_EQ(serial[1].size(), kEpochs);
    std::vector<std::vector<RtkSolution>> results(kThreads);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kThreads; ++i) {
        threads.emplace_back(run, i % 2 == 0 ? GNSENSORS_RTK_CONTINUOUS : GNSENSORS_RTK_INSTANTANEOUS, &results[i]);
    }
    for (std::thread &t : threads) {
        t.join();
    }
    for (size_t i = 0; i < kThreads; ++i) {
        const std::vector<RtkSolution> &want = serial[i % 2];
        ASSERT_EQ(results[i].size(), want.size());
        for (size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(std::memcmp(&results[i][k], &want[k], sizeof(RtkSolution)), 0);
        }
    }
}

// A continuous epoch with history (the heaviest path: float, search, fixed solution and hold) on a thread with
// a painted 64 KiB stack, as engine threads have: it must finish with the main thread's bits; the deepest byte
// reached is reported.
TEST(RtkEpoch, EpochFitsIn64KiBOfStack)
{
    constexpr size_t kStackBytes = 64 * 1024;
    if (static_cast<size_t>(PTHREAD_STACK_MIN) > kStackBytes) {
        GTEST_SKIP() << "this C library's smallest thread stack is " << PTHREAD_STACK_MIN << " bytes";
    }
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "under ThreadSanitizer pthread_create refuses a stack the caller provides";
#endif
    const Pair &pair = Pair::Get();
    const RtkOptions o = Options(GNSENSORS_RTK_CONTINUOUS);
    auto history = std::make_unique<RtkState>();
    RtkSolution first{};
    ASSERT_EQ(Solve(history.get(), o, pair.epochs[0], &first), GNSENSORS_RTK_OK);
    auto onMainState = std::make_unique<RtkState>(*history);
    RtkSolution onMain{};
    const int32_t rcMain = Solve(onMainState.get(), o, pair.epochs[1], &onMain);
    auto onThreadState = std::make_unique<RtkState>(*history);
    RtkSolution onThread{};
    int32_t rcThread = -1;
    const std::function<void()> call = [&] { rcThread = Solve(onThreadState.get(), o, pair.epochs[1], &onThread); };
    size_t used = 0;
    ASSERT_TRUE(gnsensors::test::RunOnPaintedStack(kStackBytes, call, &used));
    std::printf("RtkSolveEpoch: %zu bytes of stack on a fresh thread\n", used);
    EXPECT_LE(used, kStackBytes);
    EXPECT_EQ(rcThread, rcMain);
    EXPECT_EQ(onMain.status, GNSENSORS_RTK_SOLUTION_FIXED);
    EXPECT_EQ(std::memcmp(&onThread, &onMain, sizeof onMain), 0);
    EXPECT_EQ(std::memcmp(onThreadState.get(), onMainState.get(), sizeof(RtkState)), 0);
}

TEST(RtkEpoch, RefusesAndLeavesStateAndSolutionUntouched)
{
    const Pair &pair = Pair::Get();
    ASSERT_GE(pair.epochs.size(), 2u);
    const EpochPair &good = pair.epochs[1];
    struct Row {
        const char *name;
        void (*change)(RtkOptions &, EpochPair &, double *base);
        int32_t status;
    } rows[] = {
        {"unknown mode", [](RtkOptions &o, EpochPair &, double *) { o.mode = 7; }, GNSENSORS_RTK_BAD_INPUT},
        {"ratio threshold below 1", [](RtkOptions &o, EpochPair &, double *) { o.ratioThreshold = 0.5; },
         GNSENSORS_RTK_BAD_INPUT},
        {"NaN mask", [](RtkOptions &o, EpochPair &, double *) { o.elevationMaskRad = NAN; }, GNSENSORS_RTK_BAD_INPUT},
        {"unknown system bit", [](RtkOptions &o, EpochPair &, double *) { o.systems = 0x20u; },
         GNSENSORS_RTK_BAD_INPUT},
        {"more rover records than the largest",
         [](RtkOptions &, EpochPair &e, double *) { e.rover.resize(GNSENSORS_RTK_MAX_SATELLITES + 1, e.rover[0]); },
         GNSENSORS_RTK_BAD_INPUT},
        {"a satellite twice at the base", [](RtkOptions &, EpochPair &e, double *) { e.base[1] = e.base[0]; },
         GNSENSORS_RTK_BAD_INPUT},
        {"NaN code flagged", [](RtkOptions &, EpochPair &e, double *) { e.rover[2].signal[0].code = NAN; },
         GNSENSORS_RTK_BAD_INPUT},
        {"infinite phase flagged",
         [](RtkOptions &, EpochPair &e, double *) {
             e.base[3].signal[1].phase = INFINITY;
             e.base[3].signal[1].flags |= GNSENSORS_POSITIONING_HAS_PHASE;
         },
         GNSENSORS_RTK_BAD_INPUT},
        {"unknown satellite number", [](RtkOptions &, EpochPair &e, double *) { e.rover[0].sat = 99; },
         GNSENSORS_RTK_BAD_INPUT},
        {"base at the Earth's centre", [](RtkOptions &, EpochPair &, double *b) { b[0] = b[1] = b[2] = 0.0; },
         GNSENSORS_RTK_BAD_INPUT},
        {"NaN base", [](RtkOptions &, EpochPair &, double *b) { b[1] = NAN; }, GNSENSORS_RTK_BAD_INPUT},
        {"NaN time", [](RtkOptions &, EpochPair &e, double *) { e.time.sec = NAN; }, GNSENSORS_RTK_BAD_INPUT},
        {"second beyond the week", [](RtkOptions &, EpochPair &e, double *) { e.time.sec = 604800.0; },
         GNSENSORS_RTK_BAD_INPUT},
        {"three common satellites", [](RtkOptions &, EpochPair &e, double *) { e.rover.resize(3); },
         GNSENSORS_RTK_TOO_FEW_SATELLITES},
        {"no base records", [](RtkOptions &, EpochPair &e, double *) { e.base.clear(); },
         GNSENSORS_RTK_TOO_FEW_SATELLITES},
    };
    // A state with history (one epoch solved), so that "untouched" means something.
    auto before = std::make_unique<RtkState>();
    RtkSolution first{};
    ASSERT_EQ(Solve(before.get(), Options(GNSENSORS_RTK_CONTINUOUS), pair.epochs[0], &first), GNSENSORS_RTK_OK);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RtkOptions o = Options(GNSENSORS_RTK_CONTINUOUS);
        EpochPair e = good;
        double base[3] = {kBase[0], kBase[1], kBase[2]};
        row.change(o, e, base);
        auto state = std::make_unique<RtkState>(*before);
        RtkSolution sol;
        std::memset(&sol, 0xA5, sizeof sol);
        RtkSolution sentinel = sol;
        const int32_t status =
            RtkSolveEpoch(state.get(), &o, pair.Set(), pair.Count(), &e.time, e.rover.data(),
                          static_cast<int32_t>(e.rover.size()), e.base.data(), static_cast<int32_t>(e.base.size()),
                          base, &sol);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(std::memcmp(state.get(), before.get(), sizeof(RtkState)), 0);
        EXPECT_EQ(std::memcmp(&sol, &sentinel, sizeof sol), 0);
    }
}

}  // namespace
}  // namespace gns::spp

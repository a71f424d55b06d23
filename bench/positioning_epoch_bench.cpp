// SPDX-License-Identifier: Apache-2.0
// One epoch of PositioningSolveEpoch at 40 satellites of every system on two frequencies, with fault exclusion
// and velocity: the first 40 measurements of the 2024 base file's first epoch with the day's broadcast records
// (read with the tools' readers before timing). The cold case starts from the Earth's centre as gnsensors-spp
// does; the warm one from the previous fix (a PositioningState). Reported per epoch.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "gnsensors/positioning.h"
#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/rinex_obs.h"
#include "tools/gnss/spp_engine.h"

namespace {

struct Epoch40 {
    std::vector<PositioningEphemeris> set;
    std::vector<PositioningMeasurement> meas;
    GpsTime t{};
    PositioningOptions options{};
    bool ok = false;
};

const Epoch40 &Load()
{
    static const Epoch40 e = [] {
        Epoch40 r;
        gns::files::NavFile nav;
        gns::files::ObsFile obs;
        gns::files::ParseError error;
        const std::string dir = GNS_STATIC2024_DIR;
        if (!gns::files::ReadRinexNav(dir + "/base.nav", &nav, &error) ||
            !gns::files::ReadRinexObs(dir + "/base.obs", &obs, &error) || obs.epochs.empty()) {
            return r;
        }
        gns::spp::EphemerisStore store;
        store.Add(nav);
        store.Finish();
        r.set.assign(store.Set(), store.Set() + store.SetCount());
        PositioningMeasurement m[GNSENSORS_POSITIONING_MAX_SATELLITES];
        const int32_t n = gns::spp::EpochMeasurements(obs.header, obs.epochs[0], GNSENSORS_POSITIONING_ALL_SYSTEMS, m);
        r.meas.assign(m, m + (n < 40 ? n : 40));
        gns::spp::GpsInstant when;
        gns::spp::FromCivil(obs.epochs[0].time, &when);
        r.t = gns::spp::ToGpsTime(when);
        PositioningDefaultOptions(&r.options);
        r.options.frequencies = 2;
        r.ok = r.meas.size() == 40;
        return r;
    }();
    return e;
}

void Run(benchmark::State &state, bool warm)
{
    const Epoch40 &e = Load();
    if (!e.ok) {
        state.SkipWithError("the 2024 base file could not be read");
        return;
    }
    PositioningSolution sol{};
    PositioningSatResult sats[GNSENSORS_POSITIONING_MAX_SATELLITES];
    PositioningState s{};
    PositioningSolveEpoch(&s, &e.options, e.set.data(), static_cast<int32_t>(e.set.size()), &e.t, e.meas.data(), 40,
                          &sol, sats, GNSENSORS_POSITIONING_MAX_SATELLITES);
    for (auto _ : state) {
        PositioningState fresh = s;
        benchmark::DoNotOptimize(PositioningSolveEpoch(warm ? &fresh : nullptr, &e.options, e.set.data(),
                                                       static_cast<int32_t>(e.set.size()), &e.t, e.meas.data(), 40,
                                                       &sol, sats, GNSENSORS_POSITIONING_MAX_SATELLITES));
        benchmark::DoNotOptimize(sol);
    }
    state.counters["used"] = sol.used;
    state.counters["iterations"] = sol.iterations;
}

void BM_EpochCold(benchmark::State &state) { Run(state, false); }
void BM_EpochWarm(benchmark::State &state) { Run(state, true); }
BENCHMARK(BM_EpochCold)->Name("PositioningSolveEpoch/40/dual/cold");
BENCHMARK(BM_EpochWarm)->Name("PositioningSolveEpoch/40/dual/warm");

}  // namespace

BENCHMARK_MAIN();

// SPDX-License-Identifier: Apache-2.0
// RTK on the 2024 base/rover pair (tests/data/gnss/static-2024.tar.gz, unpacked by the configure step): the
// time of one RtkSolveEpoch in each ambiguity mode over the file's 301 epochs in turn, and its two heaviest
// parts on their own at the file's sizes: the Kalman update (FilterSolution with 63 states, the position and
// 60 single-difference ambiguities, and 126 double differences: 66 of code, 60 of phase, each row seeing the
// position and, for phase, two ambiguities; a synthetic problem of that shape) and the integer search
// (IntegerLeastSquares on the float ambiguities and covariance of the file's own epochs).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gnsensors/estimation.h"
#include "gnsensors/rtk.h"
#include "positioning/rtk_internal.h"
#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/rinex_obs.h"
#include "tools/gnss/spp_engine.h"

namespace {

using namespace gns;

// ECEF metres of the base antenna, handed to the solver as known coordinates; they lie about 6371
// km from the Earth's centre.
constexpr double kBase[3] = {-3817681.1213, 3562839.4311, 3650159.1593};

// The pair of files as parallel vectors: times[k], rover[k] and base[k] belong to one epoch and
// have to grow together. The contents are usable only when ok is true.
struct Epochs {
    spp::EphemerisStore store;
    std::vector<GpsTime> times;
    std::vector<std::vector<PositioningMeasurement>> rover, base;
    bool ok = false;
};

// Reads and converts the files on the first call and keeps the result for the whole run, so
// benchmarks that share it do no file work while timed. A failed load is kept as well: later calls
// return the same object with ok false and don't try again.
const Epochs &Load()
{
    static const std::unique_ptr<Epochs> e = [] {
        auto out = std::make_unique<Epochs>();
        const std::string dir = GNS_STATIC2024_DIR;
        files::ObsFile rover, base;
        files::NavFile nav;
        files::ParseError error;
        if (!files::ReadRinexObs(dir + "/rover.obs", &rover, &error) ||
            !files::ReadRinexObs(dir + "/base.obs", &base, &error) || !files::ReadRinexNav(dir + "/base.nav", &nav, &error)) {
            return out;
        }
        out->store.Add(nav);
        out->store.Finish();
        // One scratch buffer serves both receivers. Each result is copied into its vector before
        // the next EpochMeasurements call overwrites it.
        PositioningMeasurement m[GNSENSORS_POSITIONING_MAX_SATELLITES];
        // Epochs are paired by position, not by time tag, and the time comes from the rover. The
        // two files must therefore hold the same epochs in the same order; the loop ends with the
        // shorter one.
        for (size_t k = 0; k < rover.epochs.size() && k < base.epochs.size(); ++k) {
            spp::GpsInstant t;
            // Leaves with ok still false although earlier epochs may already be stored, so callers
            // must test ok and not whether the vectors are empty.
            if (!spp::FromCivil(rover.epochs[k].time, &t)) {
                return out;
            }
            out->times.push_back(spp::ToGpsTime(t));
            int32_t n = spp::EpochMeasurements(rover.header, rover.epochs[k], GNSENSORS_POSITIONING_ALL_SYSTEMS, m);
            out->rover.emplace_back(m, m + n);
            n = spp::EpochMeasurements(base.header, base.epochs[k], GNSENSORS_POSITIONING_ALL_SYSTEMS, m);
            out->base.emplace_back(m, m + n);
        }
        out->ok = true;
        return out;
    }();
    return *e;
}

// Shared body of the two mode benchmarks. One RtkState lives across iterations and each iteration
// solves the next epoch, so the solver sees the file in time order, as a continuous run needs. The
// time reported is an average over epochs.
void RtkEpoch(benchmark::State &st, int32_t mode)
{
    const Epochs &e = Load();
    if (!e.ok) {
        st.SkipWithError("the 2024 pair is not readable");
        return;
    }
    RtkOptions o;
    RtkDefaultOptions(&o);
    o.mode = mode;
    auto state = std::make_unique<RtkState>();
    size_t k = 0;
    int64_t fixed = 0;
    for (auto _ : st) {
        RtkSolution sol{};
        const int32_t rc = RtkSolveEpoch(state.get(), &o, e.store.Set(), e.store.SetCount(), &e.times[k],
                                         e.rover[k].data(), static_cast<int32_t>(e.rover[k].size()), e.base[k].data(),
                                         static_cast<int32_t>(e.base[k].size()), kBase, &sol);
        // Adds 1 only when the call succeeded and the solution is fixed.
        fixed += rc == GNSENSORS_RTK_OK && sol.status == GNSENSORS_RTK_SOLUTION_FIXED;
        benchmark::DoNotOptimize(sol);
        // After the last of 301 epochs k goes from 301 back to 0. The state is replaced too, since
        // otherwise time would jump backwards for a filter that still holds the end of the file.
        // This reset falls inside the timed loop, once per pass.
        if (++k == e.times.size()) {
            k = 0;
            *state = RtkState{};  // the file again from a fresh state, as the tool runs it
        }
    }
    // The library chooses the iteration count, so the share can include a partial pass: 400
    // iterations are one full pass and the first 99 epochs again.
    st.counters["fixed_share"] = static_cast<double>(fixed) / static_cast<double>(st.iterations());
}

void BM_RtkEpochInstantaneous(benchmark::State &st) { RtkEpoch(st, GNSENSORS_RTK_INSTANTANEOUS); }
void BM_RtkEpochContinuous(benchmark::State &st) { RtkEpoch(st, GNSENSORS_RTK_CONTINUOUS); }

// Must equal 3 + kAmbiguities: the last phase row writes column 3 + 59 = 62, the final state.
constexpr int32_t kStates = 63;
constexpr int32_t kAmbiguities = 60;
constexpr int32_t kCodeRows = 66;
constexpr int32_t kRows = kCodeRows + kAmbiguities;

// Builds one synthetic update before timing and solves it again in each iteration. The fixed seed
// gives the same numbers from run to run with one standard library.
void BM_RtkKalmanUpdate(benchmark::State &st)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> x0(kStates), p0(static_cast<size_t>(kStates * kStates), 0.0);
    std::vector<double> ht(static_cast<size_t>(kStates * kRows), 0.0), v(kRows), r(static_cast<size_t>(kRows * kRows), 0.0);
    for (int32_t i = 0; i < kStates; ++i) {
        x0[static_cast<size_t>(i)] = 100.0 * unit(rng) + 1000.0;
        // A diagonal prior covariance: standard deviation 100 for the three position states and 30
        // for the ambiguities.
        p0[static_cast<size_t>(i * kStates + i)] = i < 3 ? 1e4 : 900.0;
    }
    for (int32_t j = 0; j < kRows; ++j) {
        // The kStates coefficients of measurement j lie next to each other, so ht holds the
        // transposed design matrix row after row; j = 66, the first phase row, starts at 66 x 63 =
        // 4158.
        double *col = ht.data() + static_cast<size_t>(j * kStates);
        for (int k = 0; k < 3; ++k) {
            col[k] = unit(rng);
        }
        const bool phase = j >= kCodeRows;
        if (phase) {
            const int32_t a = j - kCodeRows;
            // For example a = 17 puts 0.19 in column 20 and -0.19 in column 15, its reference,
            // since (17 / 12) x 12 = 12.
            col[3 + a] = 0.19;
            col[3 + (a / 12) * 12] = -0.19;  // the reference of its group of 12
        }
        v[static_cast<size_t>(j)] = phase ? 0.01 * unit(rng) : unit(rng);
        // Groups of 11 to 12 sharing a reference: the reference's variance off the diagonal.
        const double refVar = phase ? 2e-5 : 0.2;
        for (int32_t l = 0; l < kRows; ++l) {
            // Rows correlate only within the same kind and the same block of 12, counted from the
            // start of that kind. Row 70 (phase 4) shares a block with row 77 (phase 11) but not
            // with row 78 (phase 12).
            const bool sameGroup = (l >= kCodeRows) == phase && (l - (phase ? kCodeRows : 0)) / 12 == (j - (phase ? kCodeRows : 0)) / 12;
            if (sameGroup) {
                // The diagonal gets twice the variance and the rest of the block once: 0.4 and 0.2
                // for code. This keeps r symmetric and positive definite.
                r[static_cast<size_t>(j * kRows + l)] = refVar + (l == j ? refVar : 0.0);
            }
        }
    }
    std::vector<double> x(kStates), p(p0.size());
    for (auto _ : st) {
        // The update works in place on x and p, so each iteration restarts from the saved prior;
        // otherwise it would time a covariance already shrunk by earlier passes. The sizes match,
        // so the copies reuse their storage, but copying is part of the measured time.
        x = x0;
        p = p0;
        benchmark::DoNotOptimize(FilterSolution(x.data(), p.data(), ht.data(), v.data(), r.data(), kStates, kRows));
        benchmark::ClobberMemory();
    }
}

// The search on the float ambiguities of the file's epochs (instantaneous mode, every 10th epoch), each in turn.
void BM_RtkIntegerSearch(benchmark::State &st)
{
    // Solves selected epochs first, untimed, to capture real float ambiguities and covariances,
    // then times only the integer search on them in rotation.
    const Epochs &e = Load();
    if (!e.ok) {
        st.SkipWithError("the 2024 pair is not readable");
        return;
    }
    RtkOptions o;
    RtkDefaultOptions(&o);
    o.mode = GNSENSORS_RTK_INSTANTANEOUS;
    std::vector<std::unique_ptr<gnsensors::positioning::RtkFloatCapture>> problems;
    // With 301 epochs this visits k = 0, 10, ..., 300, so at most 31 problems. Each gets a fresh
    // state and so doesn't depend on the epochs before it.
    for (size_t k = 0; k < e.times.size(); k += 10) {
        auto state = std::make_unique<RtkState>();
        auto capture = std::make_unique<gnsensors::positioning::RtkFloatCapture>();
        // Cleared before the call so that the count > 0 test afterwards accepts only an epoch that
        // really delivered ambiguities.
        capture->count = 0;
        RtkSolution sol{};
        if (gnsensors::positioning::RtkSolveEpochCapturing(
                state.get(), &o, e.store.Set(), e.store.SetCount(), &e.times[k], e.rover[k].data(),
                static_cast<int32_t>(e.rover[k].size()), e.base[k].data(), static_cast<int32_t>(e.base[k].size()), kBase,
                &sol, capture.get()) == GNSENSORS_RTK_OK &&
            capture->count > 0) {
            problems.push_back(std::move(capture));
        }
    }
    // The loop and the final counter both index problems, so at least one is required.
    if (problems.empty()) {
        st.SkipWithError("no search input captured");
        return;
    }
    // Both buffers are sized for the largest dimension, so any captured problem fits and nothing
    // is allocated while timing. The factor 2 leaves room for two candidate vectors, matching the
    // two norms.
    std::vector<double> work(static_cast<size_t>(GNSENSORS_ILS_WORK_DOUBLES(GNSENSORS_ILS_MAX_DIMENSION)));
    std::vector<double> fixed(static_cast<size_t>(2 * GNSENSORS_ILS_MAX_DIMENSION));
    double norms[2];
    double ratio = 0.0;
    size_t k = 0;
    for (auto _ : st) {
        const auto &p = *problems[k];
        benchmark::DoNotOptimize(IntegerLeastSquares(p.a, p.q, p.count, work.data(), static_cast<int32_t>(work.size()),
                                                     fixed.data(), norms, &ratio));
        benchmark::ClobberMemory();
        k = k + 1 == problems.size() ? 0 : k + 1;
    }
    // Gives the size of the first captured problem only, while the time averages over all those
    // visited.
    st.counters["ambiguities"] = static_cast<double>(problems[0]->count);
}

BENCHMARK(BM_RtkEpochInstantaneous)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RtkEpochContinuous)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RtkKalmanUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RtkIntegerSearch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

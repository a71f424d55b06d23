// SPDX-License-Identifier: Apache-2.0
// The readers of tools/gnss/ on the 2024 base pair (3.4 MB of RINEX 3.04 observations, 301 epochs of about
// 57 satellites over five systems, and its mixed navigation file), from text already in memory: collected
// whole and streamed. The reference beside them is the floor any reader pays: cutting the same text into lines.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/rinex_obs.h"
#include "tools/gnss/text_source.h"

namespace {

using namespace gns::files;

const std::string &Text(const char *name)
{
    static std::string obs, nav;
    std::string &text = std::string(name) == "base.obs" ? obs : nav;
    if (text.empty()) {
        std::ifstream in(std::string(GNS_STATIC2024_DIR) + "/" + name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    return text;
}

void BM_ReadRinexObs(benchmark::State &state)
{
    const std::string &text = Text("base.obs");
    for (auto _ : state) {
        ObsFile f;
        ParseError e;
        if (!ParseRinexObs(text, &f, &e) || f.epochs.size() != 301) {
            state.SkipWithError("base.obs not read");
            return;
        }
        benchmark::DoNotOptimize(f.epochs.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadRinexObs)->Unit(benchmark::kMillisecond);

// The same file as a stream, epoch by epoch into one reused epoch, as the tools read it.
void BM_StreamRinexObs(benchmark::State &state)
{
    const std::string &text = Text("base.obs");
    for (auto _ : state) {
        LineSource lines(StringBytes(text), kStreamLimits);
        ObsReader reader(lines);
        ParseError e;
        ObsEpoch epoch;
        if (!reader.ReadHeader(&e)) {
            state.SkipWithError("base.obs header not read");
            return;
        }
        while (reader.NextEpoch(&epoch, &e) == ObsStatus::kEpoch) {
            benchmark::DoNotOptimize(epoch.satellites.data());
        }
        if (reader.EpochCount() != 301) {
            state.SkipWithError("base.obs not streamed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_StreamRinexObs)->Unit(benchmark::kMillisecond);

void BM_ReadRinexNav(benchmark::State &state)
{
    const std::string &text = Text("base.nav");
    for (auto _ : state) {
        NavFile f;
        ParseError e;
        if (!ParseRinexNav(text, &f, &e)) {
            state.SkipWithError("base.nav not read");
            return;
        }
        benchmark::DoNotOptimize(f.kepler.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadRinexNav)->Unit(benchmark::kMillisecond);

// Reference: the lines of the observation text, nothing parsed.
void BM_CutLinesReference(benchmark::State &state)
{
    const std::string &text = Text("base.obs");
    for (auto _ : state) {
        Lines lines;
        ParseError e;
        if (!lines.Load(text, &e)) {
            state.SkipWithError("base.obs not cut");
            return;
        }
        benchmark::DoNotOptimize(lines.Count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CutLinesReference)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();

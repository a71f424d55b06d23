// SPDX-License-Identifier: Apache-2.0
// Time conversions: GPS week and second to calendar time (as this library and as the year-walk reference),
// and back, and UTC calendar time to milliseconds since 1970.
#include <benchmark/benchmark.h>

#include "gnsensors/gnss_time.h"
#include "tests/reference/time_reference.h"

namespace {

template <void (*kConvert)(const GpsTime *, Epoch *)>
void GpsToEpoch(benchmark::State &state)
{
    // A spread of present-day times, so that the year found differs between calls.
    GpsTime gps{};
    gps.rollover = 2;
    gps.week = 300;
    gps.sec = 345600.25;
    Epoch epoch{};
    for (auto _ : state) {
        gps.week = (gps.week + 37) % 1024;
        kConvert(&gps, &epoch);
        benchmark::DoNotOptimize(epoch);
    }
}
BENCHMARK(GpsToEpoch<GpsTime2Epoch>)->Name("GpsTime2Epoch/lib");
BENCHMARK(GpsToEpoch<gnsensors::reference::GpsTime2Epoch>)->Name("GpsTime2Epoch/ref");

void BM_Epoch2GpsTime(benchmark::State &state)
{
    Epoch epoch{2026, 12, 24, 1, 2, 3.5, 1};
    GpsTime gps{};
    for (auto _ : state) {
        epoch.day = epoch.day % 28 + 1;
        Epoch2GpsTime(&epoch, &gps);
        benchmark::DoNotOptimize(gps);
    }
}
BENCHMARK(BM_Epoch2GpsTime)->Name("Epoch2GpsTime/lib");

void BM_UtcTime2Ms(benchmark::State &state)
{
    Epoch utc{2026, 12, 24, 1, 2, 3.5, 1};
    uint64_t ms = 0;
    for (auto _ : state) {
        utc.day = utc.day % 28 + 1;
        UtcTime2Ms(&ms, &utc);
        benchmark::DoNotOptimize(ms);
    }
}
BENCHMARK(BM_UtcTime2Ms)->Name("UtcTime2Ms/lib");

}  // namespace

BENCHMARK_MAIN();

// SPDX-License-Identifier: Apache-2.0
// Time conversions: GPS week and second to calendar time (as this library and as the year-walk reference),
// and back, and UTC calendar time to milliseconds since 1970; GPS time to UTC with leap seconds (as this library
// and as the table walk of tests/reference) with the built-in table, a caller's table and a LeapSecondTable,
// and from the broadcast parameters; the leap-second list parser on the IERS list.
#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>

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

// Present-day GPS times (2019 to 2025), 64 of them in turn, so that neither the week nor the second repeats.
std::array<GpsTime, 64> PresentDayTimes()
{
    std::array<GpsTime, 64> times{};
    for (size_t i = 0; i < times.size(); ++i) {
        const int32_t fullWeek = 2048 + static_cast<int32_t>(i * 5);
        times[i].rollover = static_cast<uint32_t>(fullWeek / 1024);
        times[i].week = fullWeek % 1024;
        times[i].sec = 1000.25 + static_cast<double>(i) * 9377.5;
    }
    return times;
}

using GpsToUtc = int32_t (*)(const GpsTime *, const LeapSecondEntry *, int32_t, Epoch *);

// GpsTime2Utc with the built-in table (table null) or with a caller's copy of it.
template <GpsToUtc kConvert, bool kCallerTable>
void GpsToUtcCase(benchmark::State &state)
{
    const auto times = PresentDayTimes();
    const LeapSecondEntry *table = nullptr;
    LeapSecondEntry copy[GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES];
    if (kCallerTable) {
        for (int i = 0; i < GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES; ++i) {
            copy[i] = g_gpsUtcLeapSeconds[i];
        }
        table = copy;
    }
    Epoch utc{};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kConvert(&times[i], table, GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES, &utc));
        benchmark::DoNotOptimize(utc);
        i = (i + 1) % times.size();
    }
}
BENCHMARK(GpsToUtcCase<GpsTime2Utc, false>)->Name("GpsTime2Utc/lib");
BENCHMARK(GpsToUtcCase<gnsensors::reference::GpsTime2Utc, false>)->Name("GpsTime2Utc/ref");
BENCHMARK(GpsToUtcCase<GpsTime2Utc, true>)->Name("GpsTime2UtcCallerTable/lib");
BENCHMARK(GpsToUtcCase<gnsensors::reference::GpsTime2Utc, true>)->Name("GpsTime2UtcCallerTable/ref");

using GpsToUtcTable = int32_t (*)(const GpsTime *, const LeapSecondTable *, Epoch *);

template <GpsToUtcTable kConvert>
void GpsToUtcTableCase(benchmark::State &state)
{
    const auto times = PresentDayTimes();
    LeapSecondTable table{};
    GetBuiltInLeapSecondTable(&table);
    Epoch utc{};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kConvert(&times[i], &table, &utc));
        benchmark::DoNotOptimize(utc);
        i = (i + 1) % times.size();
    }
}
BENCHMARK(GpsToUtcTableCase<GpsTime2UtcTable>)->Name("GpsTime2UtcTable/lib");
BENCHMARK(GpsToUtcTableCase<gnsensors::reference::GpsTime2UtcTable>)->Name("GpsTime2UtcTable/ref");

using UtcToGps = int32_t (*)(const Epoch *, const LeapSecondEntry *, int32_t, GpsTime *);

template <UtcToGps kConvert>
void UtcToGpsCase(benchmark::State &state)
{
    const auto times = PresentDayTimes();
    std::array<Epoch, 64> utcs{};
    for (size_t k = 0; k < utcs.size(); ++k) {
        GpsTime2Utc(&times[k], nullptr, 0, &utcs[k]);
    }
    GpsTime gps{};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kConvert(&utcs[i], nullptr, 0, &gps));
        benchmark::DoNotOptimize(gps);
        i = (i + 1) % utcs.size();
    }
}
BENCHMARK(UtcToGpsCase<Utc2GpsTime>)->Name("Utc2GpsTime/lib");
BENCHMARK(UtcToGpsCase<gnsensors::reference::Utc2GpsTime>)->Name("Utc2GpsTime/ref");

void BM_GpsTime2UtcBroadcast(benchmark::State &state)
{
    const auto times = PresentDayTimes();
    // base.nav of the 2024 pair: GPUT -9.3132257462E-10 -7.993605777E-15 319488 2320, 18 leap seconds.
    const GpsUtcParams p{-9.3132257462E-10, -7.993605777E-15, 319488, 2320, 18, 0, 0, 18};
    Epoch utc{};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GpsTime2UtcBroadcast(&times[i], &p, &utc));
        benchmark::DoNotOptimize(utc);
        i = (i + 1) % times.size();
    }
}
BENCHMARK(BM_GpsTime2UtcBroadcast)->Name("GpsTime2UtcBroadcast/lib");

void BM_ParseLeapSecondsList(benchmark::State &state)
{
    std::ifstream in(GNS_TIME_DATA_DIR "/leap-seconds.list", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string list = text.str();
    LeapSecondTable table{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParseLeapSecondsList(list.data(), static_cast<uint32_t>(list.size()), &table, nullptr));
        benchmark::DoNotOptimize(table);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_ParseLeapSecondsList)->Name("ParseLeapSecondsList/lib");

}  // namespace

BENCHMARK_MAIN();

// SPDX-License-Identifier: Apache-2.0
// Calls every time conversion on records filled with arbitrary bytes (any field values, NaN and infinite
// seconds included): no input may reach undefined behaviour or a read outside its record.
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "gnsensors/gnss_time.h"

// All arguments are drawn up front in one fixed order, so a stored input replays the same calls,
// and arguments past its end are zero. No result is compared with anything: a failure shows only
// as a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in{data, size};
    const auto gps = in.Take<GpsTime>();
    const auto other = in.Take<GpsTime>();
    const auto epoch = in.Take<Epoch>();
    const auto glo = in.Take<GloTime>();
    const auto leap = in.Take<LeapSecInfo>();
    const auto ref = in.Take<GloRefRecord>();
    const auto sec = in.Take<double>();
    const auto sec2 = in.Take<double>();
    const auto i1 = in.Take<int32_t>();
    const auto i2 = in.Take<int32_t>();
    const auto u1 = in.Take<uint16_t>();
    const auto u2 = in.Take<uint16_t>();

    GpsTime g = gps;
    Epoch e = epoch;
    GloTime gl = glo;
    GalTime gal;
    uint64_t ms = 0;
    double d = sec;

    GpsTime2Epoch(&gps, &e);
    Epoch2GpsTime(&epoch, &g);
    GpsTime2Bd2Time(&gps, &g);
    GpsTime2LeoTime(&gps, &g);
    GpsTime2GalTime(&gps, &gal);
    Bd2Time2Utc(&gps, &e, &leap);
    BdsTime2Epoch(&gps, &e);
    Utc2GloTime(&epoch, &gl);
    GloTime2Utc(&glo, &e);
    UtcTime2Ms(&ms, &epoch);

    // The in-place calls below each start from a new copy of the raw record. Otherwise they would
    // see what the call before left and not the arbitrary bytes.
    g = gps;
    NormalizeGpsWeekNum(&g);
    g = gps;
    AdjustTimeBySecTemp(&g, sec);
    g = gps;
    SetGpsTimeByWksec(i1, &g, sec);
    ClearGpsTime(&g);
    (void)CalcTimeDiff(&gps, &other);
    (void)CalcWsDiff(&gps, &other);
    (void)CalcDaySecDiff(&ref, &glo);
    (void)DiffTimeDay(sec, sec2);
    (void)NormalizeTranTime(sec);
    (void)IsLeapSecondValid(u1, u2);
    (void)IsLeapYear(i1);

    NormalizeSecond(&d);
    d = sec;
    NormalizeSbasTime(&d);
    GpsWs2GlnDs(&d, &leap, sec);
    GpsWs2SbasDs(&d, sec);
    GpsWs2Bd2Ws(&d, sec);
    Bd2Ws2GpsWs(&d, sec);
    LeoWs2GpsWs(&d, sec);
    GpsWs2GalWs(&d, sec);
    GalWs2GpsWs(&d, sec);

    e = epoch;
    UtcAdd1Day(&e);
    e = epoch;
    NormalizeUtc(&e);
    (void)GetDaysFrom1980(&epoch, i1, i2);

    int32_t day = i1;
    int32_t year = i2;
    NormalizeYearAndDay(&day, &year);
    int32_t firstDay[13];
    // The table is adjusted in a local copy, so g_monthFirstDay stays the same for the next input
    // in this process.
    std::memcpy(firstDay, g_monthFirstDay, sizeof firstDay);
    // The remainder is taken unsigned, so a negative i2 still gives 0 to 13: -1 becomes
    // 4294967295, whose remainder is 3. The largest count equals the length of firstDay.
    const int32_t count = static_cast<int32_t>(static_cast<uint32_t>(i2) % 14u);
    AdjustFirstDayOfMonthOnLeapYear(firstDay, count, i1);
    (void)FindMonth(i1, firstDay, count);
    return 0;
}

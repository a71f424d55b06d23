// SPDX-License-Identifier: Apache-2.0
// GPS week and second versus GPS calendar time.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "gnsensors/gnss_time.h"
#include "tests/reference/time_reference.h"
#include "tests/time/civil_reference.h"

namespace {

using timeref::CalendarOf;
using timeref::DaysFromCivil;
using timeref::ExpectEpochEq;
using timeref::kDay;
using timeref::kGpsOriginDay;
using timeref::kWeek;
using timeref::MakeEpoch;
using timeref::MakeGpsTime;

const Epoch kCleared = MakeEpoch(0, 0, 0, 0, 0, 0.0, 0);

// The GPS record of a whole number of seconds since the GPS origin plus a fraction.
GpsTime GpsOf(int64_t seconds, double fraction)
{
    const int64_t fullWeek = seconds / kWeek;
    return MakeGpsTime(static_cast<uint32_t>(fullWeek / timeref::kWeeksPerRollover),
                       static_cast<int32_t>(fullWeek % timeref::kWeeksPerRollover),
                       static_cast<double>(seconds % kWeek) + fraction);
}

// The GPS calendar time of the same instant, from the reference.
Epoch CalendarOfGps(int64_t seconds, double fraction)
{
    return CalendarOf(kGpsOriginDay + seconds / kDay, seconds % kDay, fraction);
}

void ExpectGpsTimeEq(const GpsTime &actual, const GpsTime &expected)
{
    EXPECT_EQ(actual.rollover, expected.rollover);
    EXPECT_EQ(actual.week, expected.week);
    EXPECT_EQ(actual.sec, expected.sec);
    EXPECT_EQ(actual.valid, expected.valid);
}

TEST(GpsTime2Epoch, ConvertsPublishedInstants)
{
    struct Row {
        const char *name;
        GpsTime gps;
        Epoch epoch;
    } const rows[] = {
        {"1 January 1981", MakeGpsTime(0, 51, 345600.0), MakeEpoch(1981, 1, 1, 0, 0, 0.0)},
        {"first rollover", MakeGpsTime(1, 0, 0.0), MakeEpoch(1999, 8, 22, 0, 0, 0.0)},
        {"second rollover", MakeGpsTime(2, 0, 0.0), MakeEpoch(2019, 4, 7, 0, 0, 0.0)},
        {"just before the second rollover", MakeGpsTime(1, 1023, 604799.5), MakeEpoch(2019, 4, 6, 23, 59, 59.5)},
        {"BDS origin, GPS week 1356", MakeGpsTime(0, 1356, 0.0), MakeEpoch(2006, 1, 1, 0, 0, 0.0)},
        {"LEO origin, GPS week 1930", MakeGpsTime(0, 1930, 0.0), MakeEpoch(2017, 1, 1, 0, 0, 0.0)},
        {"January 2025", MakeGpsTime(2, 300, 345678.25), MakeEpoch(2025, 1, 9, 0, 1, 18.25)},
        {"February 2023", MakeGpsTime(2, 200, 12.0), MakeEpoch(2023, 2, 5, 0, 0, 12.0)},
        {"leap day", MakeGpsTime(2, 255, 388800.5), MakeEpoch(2024, 2, 29, 12, 0, 0.5)},
        {"week 1024 of rollover 1", MakeGpsTime(1, 1024, 0.0), MakeEpoch(2019, 4, 7, 0, 0, 0.0)},
        // A negative second gives a negative time of day on the week's first day.
        {"negative second", MakeGpsTime(2, 0, -1.0), MakeEpoch(2019, 4, 7, 0, 0, -1.0)},
        // 64-bit day counts: far beyond 32-bit seconds, still a representable year.
        {"seconds beyond 32 bits", MakeGpsTime(0, 0, 1e10), CalendarOfGps(10000000000LL, 0.0)},
        {"rollover 100000", MakeGpsTime(100000, 5, 3600.0),
         CalendarOfGps((100000LL * 1024 + 5) * kWeek + 3600, 0.0)},
        // Before 1 January 1981, or no representable time: the cleared record.
        {"31 December 1980", MakeGpsTime(0, 51, 345599.0), kCleared},
        {"GPS origin", MakeGpsTime(0, 0, 0.0), kCleared},
        {"NaN seconds", MakeGpsTime(2, 0, std::numeric_limits<double>::quiet_NaN()), kCleared},
        {"infinite seconds", MakeGpsTime(2, 0, std::numeric_limits<double>::infinity()), kCleared},
        {"seconds beyond 2^63", MakeGpsTime(2, 0, 1e19), kCleared},
        {"year beyond 32 bits", MakeGpsTime(UINT32_MAX, 1023, 0.0), kCleared},
        {"week far negative", MakeGpsTime(0, INT32_MIN, 0.0), kCleared},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Epoch out = timeref::MarkedEpoch();
        GpsTime2Epoch(&row.gps, &out);
        ExpectEpochEq(out, row.epoch);
    }
}

TEST(Epoch2GpsTime, ConvertsPublishedInstants)
{
    struct Row {
        const char *name;
        Epoch epoch;
        GpsTime gps;
    } const rows[] = {
        {"1 January 1981", MakeEpoch(1981, 1, 1, 0, 0, 0.0), MakeGpsTime(0, 51, 345600.0)},
        {"first rollover", MakeEpoch(1999, 8, 22, 0, 0, 0.0), MakeGpsTime(1, 0, 0.0)},
        {"second rollover", MakeEpoch(2019, 4, 7, 0, 0, 0.0), MakeGpsTime(2, 0, 0.0)},
        {"end of 2000", MakeEpoch(2000, 12, 31, 23, 59, 59.0), MakeGpsTime(1, 71, 86399.0)},
        {"leap day", MakeEpoch(2024, 2, 29, 12, 0, 0.5), MakeGpsTime(2, 255, 388800.5)},
        {"1 March 2024", MakeEpoch(2024, 3, 1, 0, 0, 0.0), MakeGpsTime(2, 255, 432000.0)},
        // The second 60 is not carried into the next week.
        {"Saturday 23:59:60", MakeEpoch(2024, 3, 2, 23, 59, 60.0), MakeGpsTime(2, 255, 604800.0)},
        // Out-of-range fields simply add their time.
        {"day 0 of March", MakeEpoch(2024, 3, 0, 0, 0, 0.0), MakeGpsTime(2, 255, 345600.0)},
        {"month 0 is the day before January", MakeEpoch(2024, 0, 1, 0, 0, 0.0),
         GpsOf((DaysFromCivil(2023, 12, 31) - kGpsOriginDay) * kDay, 0.0)},
        {"hour 25", MakeEpoch(2024, 3, 1, 25, 0, 0.0), MakeGpsTime(2, 255, 432000.0 + 90000.0)},
        {"largest minute", MakeEpoch(2024, 3, 1, 0, UINT32_MAX, 0.0),
         MakeGpsTime(2, 255, 432000.0 + 4294967295.0 * 60.0)},
        {"year 3000000", MakeEpoch(3000000, 6, 15, 1, 2, 3.0),
         GpsOf((DaysFromCivil(3000000, 6, 15) - kGpsOriginDay) * kDay + 3723, 0.0)},
        // A day far below 1 counts back before the GPS origin: 40 days back is week -5 and day -5 of it, a
        // negative week and second within rollover 0.
        {"day before the origin", MakeEpoch(1981, 1, -400, 1, 0, 0.0), MakeGpsTime(0, -5, -5 * 86400.0 + 3600.0)},
        // 7167 days back: the earliest day whose rollover is still 0 (week -1023, day -6 of it).
        {"earliest day of rollover 0", MakeEpoch(1981, 1, -7527, 0, 0, 0.0), MakeGpsTime(0, -1023, -6 * 86400.0)},
        // Refused as by ClearGpsTime.
        {"31 December 1980", MakeEpoch(1980, 12, 31, 0, 0, 0.0), MakeGpsTime(0, 0, 0.0, 0)},
        {"month 13", MakeEpoch(2024, 13, 1, 0, 0, 0.0), MakeGpsTime(0, 0, 0.0, 0)},
        {"negative month", MakeEpoch(2024, -1, 1, 0, 0, 0.0), MakeGpsTime(0, 0, 0.0, 0)},
        // 7168 days back would need a rollover of -1, which the unsigned field cannot hold.
        {"a whole rollover before the origin", MakeEpoch(1981, 1, -7528, 0, 0, 0.0), MakeGpsTime(0, 0, 0.0, 0)},
        {"smallest day", MakeEpoch(1981, 1, INT32_MIN, 0, 0, 0.0), MakeGpsTime(0, 0, 0.0, 0)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        GpsTime out = MakeGpsTime(9, 9, 9.0, 9);
        std::memset(out.reserved, 0x3c, sizeof out.reserved);
        Epoch in = row.epoch;
        in.valid = 0;  // the input's flag is not read
        Epoch2GpsTime(&in, &out);
        ExpectGpsTimeEq(out, row.gps);
        for (uint8_t byte : out.reserved) {
            EXPECT_EQ(byte, 0x3c);
        }
    }
}

// The second is added as it is: a NaN or infinite one gives that sec, still valid, in the right week.
TEST(Epoch2GpsTime, NonFiniteSecondIsCarriedThrough)
{
    for (const double second : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(second);
        GpsTime finite{};
        const Epoch reference = MakeEpoch(2024, 3, 5, 1, 2, 3.0);
        Epoch2GpsTime(&reference, &finite);
        Epoch epoch = reference;
        epoch.second = second;
        GpsTime out = MakeGpsTime(9, 9, 9.0, 9);
        Epoch2GpsTime(&epoch, &out);
        EXPECT_EQ(out.rollover, finite.rollover);
        EXPECT_EQ(out.week, finite.week);
        EXPECT_EQ(std::isnan(out.sec), std::isnan(second));
        if (!std::isnan(second)) {
            EXPECT_EQ(out.sec, second);
        }
        EXPECT_EQ(out.valid, 1);
    }
}

TEST(GpsEpoch, RandomInstantsAgreeWithTheCivilReference)
{
    const int64_t first = (DaysFromCivil(1981, 1, 1) - kGpsOriginDay) * kDay;
    const int64_t last = (DaysFromCivil(2100, 1, 1) - kGpsOriginDay) * kDay;
    timeref::InstantSource source(1981);
    for (int i = 0; i < 50000; ++i) {
        const int64_t seconds = source.Seconds(first, last);
        const double fraction = source.Fraction();
        const GpsTime gps = GpsOf(seconds, fraction);
        const Epoch calendar = CalendarOfGps(seconds, fraction);
        SCOPED_TRACE(seconds);

        Epoch epoch = timeref::MarkedEpoch();
        GpsTime2Epoch(&gps, &epoch);
        ExpectEpochEq(epoch, calendar);

        GpsTime back = MakeGpsTime(7, 7, 7.0, 7);
        Epoch2GpsTime(&calendar, &back);
        ExpectGpsTimeEq(back, gps);
        if (HasFailure()) {
            return;
        }
    }
}

TEST(GpsEpoch, RoundTripsExactly)
{
    // Every split of GpsTime2Epoch subtracts a multiple that lies within a factor of two of the value, so it is
    // exact, and Epoch2GpsTime's sums rebuild the same double: the round trip is exact for any seconds.
    timeref::InstantSource source(2099);
    const int64_t firstWeek = (DaysFromCivil(1981, 1, 1) - kGpsOriginDay) / 7 + 1;
    const int64_t lastWeek = (DaysFromCivil(2100, 1, 1) - kGpsOriginDay) / 7 - 1;
    for (int i = 0; i < 20000; ++i) {
        const int64_t fullWeek = source.Int(firstWeek, lastWeek);
        const GpsTime gps = MakeGpsTime(static_cast<uint32_t>(fullWeek / 1024), static_cast<int32_t>(fullWeek % 1024),
                                        source.Real(0.0, 604800.0));
        Epoch epoch;
        GpsTime2Epoch(&gps, &epoch);
        GpsTime back;
        Epoch2GpsTime(&epoch, &back);
        ASSERT_EQ(back.rollover, gps.rollover) << i;
        ASSERT_EQ(back.week, gps.week) << i;
        ASSERT_EQ(back.sec, gps.sec) << i;
        ASSERT_EQ(back.valid, 1);
    }
}

}  // namespace

namespace {

// GpsTime2Epoch's closed-form era arithmetic against the year-by-year walk it replaced, over every day of
// the first served centuries (1980 ... 2400 covers the non-leap 2100, 2200, 2300 and the leap 2400), at the
// ends of every year, and on scattered days up to the largest weeks and rollovers.
TEST(GpsTime2Epoch, EqualsTheYearWalk)
{
    auto expectSame = [](const GpsTime &gps) {
        Epoch actual{};
        Epoch expected{};
        GpsTime2Epoch(&gps, &actual);
        gnsensors::reference::GpsTime2Epoch(&gps, &expected);
        ASSERT_EQ(std::memcmp(&actual, &expected, sizeof actual), 0)
            << gps.rollover << " " << gps.week << " " << gps.sec << ": " << actual.year << "-" << actual.month
            << "-" << actual.day << " against " << expected.year << "-" << expected.month << "-" << expected.day;
    };
    constexpr int32_t kDaysTo2401 = 153000;
    for (int32_t day = 0; day < kDaysTo2401; ++day) {
        GpsTime gps{};
        gps.week = day / 7;
        gps.sec = (day % 7) * 86400.0 + 3723.5;
        expectSame(gps);
    }
    std::mt19937_64 rng(20251224);
    for (int trial = 0; trial < 20000; ++trial) {
        GpsTime gps{};
        gps.rollover = static_cast<uint32_t>(rng());
        gps.week = static_cast<int32_t>(rng());
        gps.sec = std::uniform_real_distribution<double>(-1e6, 1e15)(rng);
        expectSame(gps);
    }
}

}  // namespace

// SPDX-License-Identifier: Apache-2.0
// Covers time/calendar.cpp and time/utc_calendar.cpp: leap years, the month tables, month lookup, the year walk,
// the GPS day count, day advance, the second that reads 60, and UTC milliseconds since 1970.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "gnsensors/gnss_time.h"
#include "tests/time/civil_reference.h"

namespace {

using timeref::CivilDate;
using timeref::CivilFromDays;
using timeref::DaysFromCivil;
using timeref::MakeEpoch;

// Checks calendar arithmetic by comparing library results with fixed tables of named cases and
// then, for most of the conversions, with thousands of seeded random inputs. Expected values for
// the random runs come from the day-count functions in timeref, which use none of the library's
// tables, so the first test proves that reference against known instants before the others lean on
// it. Month lookups and day counts need a 13-entry row fitted to the year, which LeapRow builds
// from the library's common-year table. Functions that change their arguments in place are run on
// copies, and outputs are preset to values that show whether a call wrote to them.
constexpr int32_t kRowLength = 13;

// Counts from 1, to match the library's day-of-year convention: 1 January gives 1, and 1 March
// 2024 gives 31 + 29 + 1 = 61.
int64_t DayOfYear(const CivilDate &d)
{
    return DaysFromCivil(d.year, d.month, d.day) - DaysFromCivil(d.year, 1, 1) + 1;
}

// Works on a copy because the adjustment edits its table in place and g_monthFirstDay must keep
// the common-year values for the other tests. Callers can pass a common year too, in which case
// the copy comes back unshifted.
void LeapRow(int32_t year, int32_t (&row)[kRowLength])
{
    for (int32_t i = 0; i < kRowLength; ++i) {
        row[i] = g_monthFirstDay[i];
    }
    AdjustFirstDayOfMonthOnLeapYear(row, kRowLength, year);
}

TEST(CivilReference, MatchesPublishedDayCounts)
{
    // Unix times of published instants divided by 86400: the GPS origin (315964800), the first and second
    // GPS week rollovers (935280000, 1554595200), the BDS origin (1136073600), the LEO origin (1483228800).
    EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
    EXPECT_EQ(timeref::kGpsOriginDay * timeref::kDay, 315964800);
    EXPECT_EQ(DaysFromCivil(1999, 8, 22) * timeref::kDay, 935280000);
    EXPECT_EQ(DaysFromCivil(2019, 4, 7) * timeref::kDay, 1554595200);
    EXPECT_EQ(timeref::kBdsOriginDay * timeref::kDay, 1136073600);
    EXPECT_EQ(DaysFromCivil(2017, 1, 1) * timeref::kDay, 1483228800);
    // 6 January 1980 was a Sunday (1 January 1970 a Thursday).
    EXPECT_EQ((timeref::kGpsOriginDay + 4) % 7, 0);

    // A round trip over about 2,700 years on either side of 1970 shows that the two directions are
    // inverses. It cannot catch an error both directions share, which is why the fixed instants
    // above come first.
    timeref::InstantSource source(0x7e57da7e);
    for (int i = 0; i < 20000; ++i) {
        const int64_t days = source.Int(-1000000, 1000000);
        const CivilDate d = CivilFromDays(days);
        ASSERT_EQ(DaysFromCivil(d.year, d.month, d.day), days);
        // Consecutive day numbers must give consecutive dates: either the day grows by one, or it
        // restarts at 1 in the following month. The remainder wraps December to January, 12 % 12 +
        // 1 = 1.
        const CivilDate next = CivilFromDays(days + 1);
        ASSERT_TRUE(next.day == d.day + 1 || (next.day == 1 && (next.month == d.month % 12 + 1))) << days;
    }
}

TEST(IsLeapYear, FollowsTheGregorianRule)
{
    EXPECT_EQ(IsLeapYear(1900), 0);
    EXPECT_EQ(IsLeapYear(2000), 1);
    EXPECT_EQ(IsLeapYear(2024), 1);
    EXPECT_EQ(IsLeapYear(2023), 0);
    EXPECT_EQ(IsLeapYear(2100), 0);
    EXPECT_EQ(IsLeapYear(INT32_MIN), 1);  // -2^31 is divisible by 400
    EXPECT_EQ(IsLeapYear(INT32_MAX), 0);
    // The span covers ten full 400-year cycles and includes year 0 and negative years, where a
    // remainder taken from a negative number could go wrong. The expected answer is measured as
    // the distance between two successive 1 Januaries, so the leap rule is not restated here.
    for (int32_t year = -800; year <= 3200; ++year) {
        const bool has366Days = DaysFromCivil(year + 1, 1, 1) - DaysFromCivil(year, 1, 1) == 366;
        ASSERT_EQ(IsLeapYear(year), has366Days ? 1 : 0) << year;
    }
}

// The tables use different bases. g_monthDays and the first-day row are indexed by month number
// with an unused zero in slot 0, while g_daysBeforeMonth is indexed from 0 for January. For March
// 2024 the days before are g_daysBeforeMonth[1][2] = 60, and the first day of the month is row[3]
// = 61.
TEST(MonthTables, AgreeWithTheCalendar)
{
    for (int32_t leap = 0; leap <= 1; ++leap) {
        const int32_t year = leap == 1 ? 2024 : 2023;
        SCOPED_TRACE(year);
        const int64_t jan1 = DaysFromCivil(year, 1, 1);
        int32_t row[kRowLength];
        LeapRow(year, row);
        EXPECT_EQ(g_monthDays[leap][0], 0);
        EXPECT_EQ(row[0], 0);
        for (int32_t m = 1; m <= 12; ++m) {
            SCOPED_TRACE(m);
            const int64_t first = DaysFromCivil(year, m, 1);
            const int64_t next = m == 12 ? DaysFromCivil(year + 1, 1, 1) : DaysFromCivil(year, m + 1, 1);
            EXPECT_EQ(g_monthDays[leap][m], next - first);
            EXPECT_EQ(row[m], first - jan1 + 1);
            EXPECT_EQ(g_daysBeforeMonth[leap][m - 1], first - jan1);
            // g_monthFirstDay exists for common years only; its leap form is the adjusted row
            // checked just above.
            if (leap == 0) {
                EXPECT_EQ(g_monthFirstDay[m], first - jan1 + 1);
            }
        }
        // The thirteenth column has no month of its own and holds the length of the year, 365 or
        // 366.
        EXPECT_EQ(g_daysBeforeMonth[leap][12], DaysFromCivil(year + 1, 1, 1) - jan1);
    }
    // The leap row of the days-before table directly follows the common row.
    EXPECT_EQ(&g_daysBeforeMonth[1][0], &g_daysBeforeMonth[0][0] + kRowLength);
}

// The count argument limits how much of the table is touched. With three entries the indices stop
// at 2, February, so even a leap year changes nothing; with four, only March at index 3 moves,
// from 60 to 61. A negative count has to behave like an empty table.
TEST(AdjustFirstDayOfMonthOnLeapYear, ShiftsFromMarchOnlyInLeapYears)
{
    struct Row {
        const char *name;
        int32_t year;
        int32_t count;
        int32_t firstShifted;  // entries from here up to count - 1 grow by 1; -1 for none
    } const rows[] = {
        {"leap year, whole row", 2024, 13, 3},
        {"common year", 2023, 13, -1},
        {"century common year", 1900, 13, -1},
        {"400-year leap year", 2000, 13, 3},
        {"three entries: no March", 2024, 3, -1},
        {"four entries: March only", 2024, 4, 3},
        {"negative count", 2024, -5, -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        int32_t table[kRowLength];
        for (int32_t i = 0; i < kRowLength; ++i) {
            table[i] = g_monthFirstDay[i];
        }
        AdjustFirstDayOfMonthOnLeapYear(table, row.count, row.year);
        // Compares all 13 entries, including those at or past row.count, so a write beyond the
        // given count is noticed as well as a missing shift.
        for (int32_t i = 0; i < kRowLength; ++i) {
            const bool shifted = row.firstShifted >= 0 && i >= row.firstShifted && i < row.count;
            EXPECT_EQ(table[i], g_monthFirstDay[i] + (shifted ? 1 : 0)) << i;
        }
    }

    // An entry with no successor leaves the whole table as it was.
    int32_t table[5] = {0, 1, 32, 60, INT32_MAX};
    // INT32_MAX + 1 would overflow, and the refusal must be all or nothing: March, at 60, could be
    // raised but has to stay 60 as well. A version that shifts entries until it meets the bad one
    // would leave 61 here.
    AdjustFirstDayOfMonthOnLeapYear(table, 5, 2024);
    const int32_t unchanged[5] = {0, 1, 32, 60, INT32_MAX};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(table[i], unchanged[i]) << i;
    }
}

// The result is the last index, within the given count, whose first day is not after the day asked
// for, or 0 if there is none. Day 50 is in February, yet with two entries the search ends at index
// 1; day 400 is not rejected but stays in month 12.
TEST(FindMonth, LooksUpTheMonthOfADay)
{
    struct Row {
        const char *name;
        int32_t day;
        int32_t count;
        int32_t month;
    } const rows[] = {
        {"day 0", 0, 13, 0},
        {"negative day", -40, 13, 0},
        {"1 January", 1, 13, 1},
        {"31 January", 31, 13, 1},
        {"1 February", 32, 13, 2},
        {"30 November", 334, 13, 11},
        {"1 December", 335, 13, 12},
        {"beyond the year", 400, 13, 12},
        {"one entry", 50, 1, 0},
        {"two entries", 50, 2, 1},
        {"no entries", 50, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FindMonth(row.day, g_monthFirstDay, row.count), row.month);
    }
    // One year of each length is searched exhaustively, so both sides of each month boundary are
    // covered. Day numbers start at 1, hence the - 1 when turning one into an offset from 1
    // January.
    for (int32_t year : {2023, 2024}) {
        int32_t table[kRowLength];
        LeapRow(year, table);
        const int64_t jan1 = DaysFromCivil(year, 1, 1);
        const int32_t length = static_cast<int32_t>(DaysFromCivil(year + 1, 1, 1) - jan1);
        for (int32_t day = 1; day <= length; ++day) {
            ASSERT_EQ(FindMonth(day, table, kRowLength), CivilFromDays(jan1 + day - 1).month) << year << " " << day;
        }
    }
}

// Whole years are taken off while the day exceeds the length of the current year. Day 1000 of 2000
// loses 366 and then 365, giving day 269 of 2002. Day 731 of 2023 loses 365 and stops at 366,
// because 2024 is long enough to hold it.
TEST(NormalizeYearAndDay, WalksIntoLaterYears)
{
    struct Row {
        const char *name;
        int32_t day, year;
        int32_t expectedDay, expectedYear;
    } const rows[] = {
        {"past a common year", 367, 2023, 2, 2024},
        {"day 366 of a common year", 366, 2023, 1, 2024},
        {"day 366 of a leap year stays", 366, 2024, 366, 2024},
        {"two years on", 731, 2023, 366, 2024},
        {"from a leap year", 1000, 2000, 269, 2002},
        {"day 0 stays", 0, 2000, 0, 2000},
        {"negative day stays", -5, 2000, -5, 2000},
        // The year would pass INT32_MAX: both stay.
        {"year overflow", 10000, INT32_MAX - 10, 10000, INT32_MAX - 10},
        {"last representable year", 366, INT32_MAX - 1, 1, INT32_MAX},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        int32_t day = row.day;
        int32_t year = row.year;
        NormalizeYearAndDay(&day, &year);
        EXPECT_EQ(day, row.expectedDay);
        EXPECT_EQ(year, row.expectedYear);
    }

    // Any positive day of any year lands on the date that many days after 1 January.
    timeref::InstantSource source(0x1ea9);
    for (int i = 0; i < 20000; ++i) {
        const int32_t startYear = static_cast<int32_t>(source.Int(1600, 2400));
        // Three runs in four stay within about eleven years, where year boundaries are met often.
        // The fourth may draw a day count up to INT32_MAX, close to 5.9 million years, which still
        // leaves the year well inside 32 bits.
        const int32_t startDay = static_cast<int32_t>(i % 4 == 0 ? source.Int(1, INT32_MAX) : source.Int(1, 4000));
        // The call overwrites both values, so the starting pair is kept apart for the expected
        // date and the failure message.
        int32_t day = startDay;
        int32_t year = startYear;
        NormalizeYearAndDay(&day, &year);
        const CivilDate expected = CivilFromDays(DaysFromCivil(startYear, 1, 1) + startDay - 1);
        ASSERT_EQ(year, expected.year) << startYear << " " << startDay;
        ASSERT_EQ(day, DayOfYear(expected)) << startYear << " " << startDay;
    }
}

// The year and the first day of the month are passed separately from the date, and the row must
// already be adjusted for that year. For 7 April 2019 the April entry is 91, so the date is day 91
// + 7 - 1 = 97 of the year, and the total is 2048 weeks of 7 days, 14336.
TEST(GetDaysFrom1980, CountsDaysFromTheGpsOrigin)
{
    struct Row {
        const char *name;
        int32_t year, month, day;
        int32_t days;
    } const rows[] = {
        {"1 January 1981", 1981, 1, 1, 361},
        {"GPS week 2048, day 0", 2019, 4, 7, 14336},
        {"1 March 2024", 2024, 3, 1, 16126},
        // Years before 1981 count as 1981.
        {"1975 counts as 1981", 1975, 1, 1, 361},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        int32_t table[kRowLength];
        LeapRow(row.year, table);
        const Epoch date = MakeEpoch(row.year, row.month, row.day, 0, 0, 0.0);
        EXPECT_EQ(GetDaysFrom1980(&date, row.year, table[row.month]), row.days);
    }

    timeref::InstantSource source(0xd15);
    // Starts at 1981 because earlier years are counted as 1981 and would disagree with the
    // reference. The upper bound is exclusive, so the last date drawn is 31 December 2099.
    const int64_t first = DaysFromCivil(1981, 1, 1);
    const int64_t last = DaysFromCivil(2100, 1, 1);
    for (int i = 0; i < 20000; ++i) {
        const int64_t days = source.Int(first, last - 1);
        const CivilDate d = CivilFromDays(days);
        int32_t table[kRowLength];
        LeapRow(static_cast<int32_t>(d.year), table);
        const Epoch date = MakeEpoch(static_cast<int32_t>(d.year), d.month, d.day, 0, 0, 0.0);
        ASSERT_EQ(GetDaysFrom1980(&date, static_cast<int32_t>(d.year), table[d.month]), days - timeref::kGpsOriginDay)
            << days;
    }

    // Counts beyond 32 bits are clamped.
    const Epoch firstDay = MakeEpoch(0, 1, 1, 0, 0, 0.0);
    // The record says year 0 while the argument says INT32_MAX, so reaching the upper limit shows
    // that the year is taken from the argument.
    EXPECT_EQ(GetDaysFrom1980(&firstDay, INT32_MAX, 1), INT32_MAX);
    const Epoch farBack = MakeEpoch(0, 1, INT32_MIN, 0, 0, 0.0);
    // The day and the first day of the month are both INT32_MIN, so their sum alone is near -2^32.
    // It has to be formed in a wider type before being limited, or it would wrap.
    EXPECT_EQ(GetDaysFrom1980(&farBack, 1981, INT32_MIN), INT32_MIN);
    // The largest year whose count still fits.
    const Epoch jan1 = MakeEpoch(0, 1, 1, 0, 0, 0.0);
    EXPECT_EQ(GetDaysFrom1980(&jan1, 5000000, 1), DaysFromCivil(5000000, 1, 1) - timeref::kGpsOriginDay);
}

// Only the date moves; the time of day and the valid flag must come through unchanged. Month 0,
// day 4 becoming day 5 shows that a month ends when the day equals its length, not when it is at
// or beyond it, since 4 is already past a length of 0.
TEST(UtcAdd1Day, AdvancesTheDate)
{
    struct Row {
        const char *name;
        int32_t year, month, day;
        int32_t expectedYear, expectedMonth, expectedDay;
    } const rows[] = {
        {"into a leap day", 2024, 2, 28, 2024, 2, 29},
        {"out of a leap day", 2024, 2, 29, 2024, 3, 1},
        {"end of February, common year", 2023, 2, 28, 2023, 3, 1},
        {"end of the year", 2023, 12, 31, 2024, 1, 1},
        {"month 13 stays", 2023, 13, 5, 2023, 13, 5},
        {"negative month stays", 2023, -1, 5, 2023, -1, 5},
        // Month 0 has length 0: its day 0 is followed by 1 January.
        {"month 0, day 0", 2023, 0, 0, 2023, 1, 1},
        {"month 0, day 4", 2023, 0, 4, 2023, 0, 5},
        // Beyond the record's range: unchanged.
        {"day at INT32_MAX", 2023, 5, INT32_MAX, 2023, 5, INT32_MAX},
        {"last day of the last year", INT32_MAX, 12, 31, INT32_MAX, 12, 31},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A valid flag of 3, rather than the usual 1, reveals a call that sets the flag instead of
        // leaving it.
        Epoch e = MakeEpoch(row.year, row.month, row.day, 13, 14, 15.5, 3);
        UtcAdd1Day(&e);
        timeref::ExpectEpochEq(e, MakeEpoch(row.expectedYear, row.expectedMonth, row.expectedDay, 13, 14, 15.5, 3));
    }
    // There is no result to compare; the check is that the call returns without dereferencing the
    // pointer.
    UtcAdd1Day(nullptr);

    timeref::InstantSource source(0xadd1);
    for (int i = 0; i < 20000; ++i) {
        // The span includes 2000, a leap century, and 2100, 2200 and 2300, which are not, so the
        // end of February is met under both century rules.
        const int64_t days = source.Int(DaysFromCivil(1970, 1, 1), DaysFromCivil(2400, 1, 1));
        const CivilDate d = CivilFromDays(days);
        const CivilDate next = CivilFromDays(days + 1);
        Epoch e = MakeEpoch(static_cast<int32_t>(d.year), d.month, d.day, 1, 2, 3.0);
        UtcAdd1Day(&e);
        ASSERT_EQ(e.year, next.year) << days;
        ASSERT_EQ(e.month, next.month) << days;
        ASSERT_EQ(e.day, next.day) << days;
    }
}

// Seconds 0.004 away from 60 on either side are carried, while 59.99 and 60.005 are not. A carried
// second becomes exactly 0.0 and its small remainder is dropped. From there the carry runs through
// minute, hour and date as far as needed, so 59.996 at 23:59 on 31 December ends in the next year.
TEST(NormalizeUtc, CarriesASecondThatReadsSixty)
{
    struct Row {
        const char *name;
        Epoch in;
        Epoch out;
    } const rows[] = {
        {"just below 60 at the year's end", MakeEpoch(2023, 12, 31, 23, 59, 59.996),
         MakeEpoch(2024, 1, 1, 0, 0, 0.0)},
        {"just above 60 at the year's end", MakeEpoch(2023, 12, 31, 23, 59, 60.004),
         MakeEpoch(2024, 1, 1, 0, 0, 0.0)},
        {"60 exactly within the hour", MakeEpoch(2023, 6, 1, 10, 58, 60.0), MakeEpoch(2023, 6, 1, 10, 59, 0.0)},
        {"60 exactly at the hour's end", MakeEpoch(2023, 6, 1, 10, 59, 60.0), MakeEpoch(2023, 6, 1, 11, 0, 0.0)},
        {"into 1 March of a common year", MakeEpoch(2023, 2, 28, 23, 59, 60.0), MakeEpoch(2023, 3, 1, 0, 0, 0.0)},
        {"into the leap day", MakeEpoch(2024, 2, 28, 23, 59, 60.0), MakeEpoch(2024, 2, 29, 0, 0, 0.0)},
        {"59.99 is not carried", MakeEpoch(2023, 6, 1, 10, 59, 59.99), MakeEpoch(2023, 6, 1, 10, 59, 59.99)},
        {"60.5 is not carried", MakeEpoch(2023, 6, 1, 10, 59, 60.5), MakeEpoch(2023, 6, 1, 10, 59, 60.5)},
        {"60.005 is not carried", MakeEpoch(2023, 6, 1, 10, 59, 60.005), MakeEpoch(2023, 6, 1, 10, 59, 60.005)},
        // The date cannot advance: the time of day is carried, the date stays.
        {"month 13 at midnight", MakeEpoch(2023, 13, 31, 23, 59, 60.0), MakeEpoch(2023, 13, 31, 0, 0, 0.0)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Epoch e = row.in;
        NormalizeUtc(&e);
        // The comparison of seconds is exact, so the rows that are not carried also show that the
        // second is not rounded or otherwise touched.
        timeref::ExpectEpochEq(e, row.out);
    }
    Epoch notANumber = MakeEpoch(2023, 6, 1, 10, 59, std::nan(""));
    NormalizeUtc(&notANumber);
    // Comparisons with NaN are false, so a closeness test against 60 must not trigger a carry. NaN
    // also differs from itself, so the second needs isnan rather than an equality check.
    EXPECT_EQ(notANumber.minute, 59u);
    EXPECT_TRUE(std::isnan(notANumber.second));
    NormalizeUtc(nullptr);
}

// Parts of a millisecond are cut off, not rounded: 59.9995 s counts as 59999 ms. Hour, minute and
// second are added as durations without range checks, so hour 25 gives 90,000,000 ms and -0.5 s in
// minute 1 gives 59,500 ms; it is the total that must not be negative.
TEST(UtcTime2Ms, CountsMillisecondsSince1970)
{
    struct Row {
        const char *name;
        Epoch utc;
        uint64_t ms;
    } const rows[] = {
        {"the Unix epoch", MakeEpoch(1970, 1, 1, 0, 0, 0.0), 0},
        {"1 March 2024", MakeEpoch(2024, 3, 1, 12, 34, 56.789), 1709296496789ULL},
        {"half a millisecond is truncated", MakeEpoch(2000, 2, 29, 23, 59, 59.9995), 951868799999ULL},
        // Published Unix times around 2100, which is not a leap year.
        {"1 January 2100", MakeEpoch(2100, 1, 1, 0, 0, 0.0), 4102444800000ULL},
        {"1 March 2100", MakeEpoch(2100, 3, 1, 0, 0, 0.0), 4107542400000ULL},
        {"1 January 2101", MakeEpoch(2101, 1, 1, 0, 0, 0.0), 4133980800000ULL},
        // A negative second inside a minute that is not the first one counts back.
        {"negative second", MakeEpoch(1970, 1, 1, 0, 1, -0.5), 59500},
        // Out-of-range hour and minute simply add their time.
        {"hour 25", MakeEpoch(1970, 1, 1, 25, 0, 0.0), 90000000},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Preset to 1 because the first row expects 0, which an output that was never written
        // could otherwise match.
        uint64_t ms = 1;
        UtcTime2Ms(&ms, &row.utc);
        EXPECT_EQ(ms, row.ms);
    }

    // Nothing is written: sentinel kept.
    constexpr uint64_t kSentinel = 0xfeedfacecafebeefULL;
    // Year, month and a day below 1 are refused on their own, whereas other rows fail only through
    // the total. Half a second before 1970 is negative, and year 600,000,000 comes to about
    // 1.89e19 ms, above the 64-bit limit of about 1.84e19.
    struct Refused {
        const char *name;
        Epoch utc;
    } const refused[] = {
        {"year 1969", MakeEpoch(1969, 12, 31, 23, 59, 59.0)},
        {"month 0", MakeEpoch(2024, 0, 1, 0, 0, 0.0)},
        {"month 13", MakeEpoch(2024, 13, 1, 0, 0, 0.0)},
        {"negative month", MakeEpoch(2024, -1, 1, 0, 0, 0.0)},
        {"day 0", MakeEpoch(2024, 3, 0, 0, 0, 0.0)},
        {"negative day", MakeEpoch(2024, 3, -4, 0, 0, 0.0)},
        {"NaN second", MakeEpoch(2024, 3, 1, 0, 0, std::nan(""))},
        {"infinite second", MakeEpoch(2024, 3, 1, 0, 0, std::numeric_limits<double>::infinity())},
        {"huge second", MakeEpoch(2024, 3, 1, 0, 0, 1e300)},
        {"before the epoch by the second", MakeEpoch(1970, 1, 1, 0, 0, -0.5)},
        {"beyond 64 bits", MakeEpoch(600000000, 1, 1, 0, 0, 0.0)},
        {"last year", MakeEpoch(INT32_MAX, 12, 31, UINT32_MAX, UINT32_MAX, 59.0)},
    };
    for (const Refused &row : refused) {
        SCOPED_TRACE(row.name);
        uint64_t ms = kSentinel;
        UtcTime2Ms(&ms, &row.utc);
        EXPECT_EQ(ms, kSentinel);
    }
    const Epoch any = MakeEpoch(2024, 3, 1, 0, 0, 0.0);
    UtcTime2Ms(nullptr, &any);
    // A null time must leave the output as it was. The null output in the call before has nothing
    // to inspect beyond its return.
    uint64_t ms = kSentinel;
    UtcTime2Ms(&ms, nullptr);
    EXPECT_EQ(ms, kSentinel);

    // A count near the top of the 64-bit range is exact.
    const Epoch far = MakeEpoch(500000000, 1, 1, 0, 0, 0.0);
    // Year 500,000,000 is about 1.58e19 ms, which is above INT64_MAX but below UINT64_MAX. The
    // expected product is therefore formed in unsigned arithmetic, and a signed count inside the
    // conversion would fail here.
    UtcTime2Ms(&ms, &far);
    EXPECT_EQ(ms, static_cast<uint64_t>(DaysFromCivil(500000000, 1, 1)) * 86400000ULL);

    // Random UTC times from 1970 to 2399 against the reference's day count.
    timeref::InstantSource source(0x1970);
    for (int i = 0; i < 20000; ++i) {
        const int64_t days = source.Int(0, DaysFromCivil(2400, 1, 1) - 1);
        const int64_t secondOfDay = source.Int(0, timeref::kDay - 1);
        // Multiples of 1/1024 are exact in a double at this size, so the second holds no rounding
        // error that could move the truncated result by a millisecond.
        const int32_t fraction1024 = static_cast<int32_t>(source.Int(0, 1023));
        Epoch utc = timeref::CalendarOf(days, secondOfDay, fraction1024 / 1024.0);
        uint64_t got = 0;
        UtcTime2Ms(&got, &utc);
        // The truncation is repeated in integers: 1023/1024 s gives 1023000 / 1024 = 999 ms. No
        // floating-point step takes part in the expected value.
        const uint64_t expected = static_cast<uint64_t>(days * timeref::kDay + secondOfDay) * 1000 +
                                  static_cast<uint64_t>((fraction1024 * 1000) / 1024);
        ASSERT_EQ(got, expected) << days << " " << secondOfDay << " " << fraction1024;
    }
}

// The UTC time `second` seconds after the minute that starts minuteStart seconds after 1970 (a multiple of 60).
Epoch AfterMinute(int64_t minuteStart, double second)
{
    // As minuteStart is a multiple of 60, CalendarOf computes a second of 0 and adds the given
    // one, which therefore arrives unchanged even if it is negative or huge. For example, 90000
    // with 5.5 gives 2 January 1970, 01:00 and 5.5 s.
    return timeref::CalendarOf(timeref::FloorDiv(minuteStart, timeref::kDay),
                               timeref::FloorMod(minuteStart, timeref::kDay), second);
}

TEST(UtcTime2Ms, IsExactAtTheEdgesOfTheCount)
{
    // UINT64_MAX ms is 18446744073709551.615 s: the last second whose start has a count, 51 s into its minute.
    constexpr int64_t kTopSecond = static_cast<int64_t>(UINT64_MAX / 1000);
    // The top minute falls some 584 million years after 1970, so the year still fits the record's
    // 32-bit field and only the millisecond count is at its limit.
    constexpr int64_t kTopMinute = kTopSecond - kTopSecond % timeref::kMinute;
    // This value still converts to a signed 64-bit integer. Adding the hour's 3600 s then passes
    // 2^63 by 2576, so the sum has to be guarded as well as the conversion.
    constexpr double kLargestBelow2To63 = 9223372036854774784.0;  // 2^63 - 1024
    constexpr uint64_t kRefused = 0xfeedfacecafebeefULL;
    struct Row {
        const char *name;
        Epoch utc;
        uint64_t ms;
    } const rows[] = {
        // Above INT64_MAX, so a signed 64-bit count would have wrapped.
        {"the top second, half past", AfterMinute(kTopMinute, 51.5), UINT64_MAX - 115},
        {"the top second, three quarters past", AfterMinute(kTopMinute, 51.75), kRefused},
        {"the second before, three quarters past", AfterMinute(kTopMinute, 50.75), UINT64_MAX - 865},
        // A negative second borrows from the minute: 8.5 s before the next minute is again 51.5 s into this one.
        {"a negative second counts back from beyond the top", AfterMinute(kTopMinute + 60, -8.5), UINT64_MAX - 115},
        // Seconds that fit 64 bits alone but not with the hour added; and far before 1970.
        {"the largest seconds past an hour", AfterMinute(timeref::kHour, kLargestBelow2To63), kRefused},
        {"the most negative seconds", AfterMinute(0, -kLargestBelow2To63), kRefused},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Starting from kRefused lets one table hold both outcomes: a row that expects kRefused
        // passes only if the output was left alone.
        uint64_t ms = kRefused;
        UtcTime2Ms(&ms, &row.utc);
        EXPECT_EQ(ms, row.ms);
    }
}

}  // namespace

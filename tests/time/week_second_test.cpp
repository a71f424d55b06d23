// SPDX-License-Identifier: Apache-2.0
// Covers time/week_second.cpp, time/time_differences.cpp and time/leap_seconds.cpp: GPS week-and-second records
// (clearing and setting, the week folds, shifting), differences of times, and the leap-second check.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "gnsensors/gnss_time.h"
#include "tests/time/civil_reference.h"

namespace {

using timeref::MakeGpsTime;

// A double, so week counts are scaled in floating point: the extreme rows multiply by 4294967295
// weeks, about 2.6e15 s, which no 32-bit integer holds but a double below 2^53 holds exactly.
constexpr double kWeek = 604800.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares the three time fields with no tolerance. It looks at neither valid nor reserved, so a
// test that cares about those has to check them itself.
void ExpectGpsTime(const GpsTime &t, uint32_t rollover, int32_t week, double sec)
{
    EXPECT_EQ(t.rollover, rollover);
    EXPECT_EQ(t.week, week);
    EXPECT_EQ(t.sec, sec);
}

// Seconds since the GPS origin of a record, exact for the dyadic seconds and the small rollovers used here.
double TotalSeconds(const GpsTime &t)
{
    // The conversion to double comes before the multiplication, as rollover * 1024 in 32-bit
    // unsigned arithmetic would wrap from rollover 2^22 on. For example, rollover 2, week 10, 100
    // s gives 2058 * 604800 + 100 = 1244678500.
    return (static_cast<double>(t.rollover) * 1024.0 + t.week) * kWeek + t.sec;
}

TEST(ClearGpsTime, ClearsAllButReserved)
{
    // All four values start non-zero, so a field that the clearing missed would show.
    GpsTime t = MakeGpsTime(7, 300, 12.5, 1);
    // A recognisable pattern tells untouched bytes from cleared ones; a clear of the whole record
    // would turn these to zero and fail below.
    std::memset(t.reserved, 0x5a, sizeof t.reserved);
    ClearGpsTime(&t);
    ExpectGpsTime(t, 0, 0, 0.0);
    EXPECT_EQ(t.valid, 0);
    for (uint8_t byte : t.reserved) {
        EXPECT_EQ(byte, 0x5a);
    }
}

// The full week is divided by 1024: 2100 = 2 * 1024 + 52 gives rollover 2, week 52. At the top,
// 2147483647 = 2097151 * 1024 + 1023. The seconds are stored as given, so 700000.0 does not carry
// into the week.
TEST(SetGpsTimeByWksec, SplitsTheFullWeekAndZeroesTheRest)
{
    struct Row {
        const char *name;
        int32_t fullWeek;
        double sec;
        uint32_t rollover;
        int32_t week;
    } const rows[] = {
        {"week 2100", 2100, 1.5, 2, 52},
        {"last week of the first cycle", 1023, 0.0, 0, 1023},
        {"first week of the second cycle", 1024, 604799.0, 1, 0},
        {"seconds are not normalised", 5, 700000.0, 0, 5},
        // Truncating division: a negative full week gives a negative week, and the quotient's unsigned value.
        {"week -1", -1, 0.0, 0, -1},
        {"week -1025", -1025, 0.0, UINT32_MAX, -1},
        {"largest week", INT32_MAX, 0.0, 2097151, 1023},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        GpsTime t;
        // Every byte starts non-zero, padding included, so each zero found afterwards was written
        // by the call.
        std::memset(&t, 0xab, sizeof t);
        SetGpsTimeByWksec(row.fullWeek, &t, row.sec);
        ExpectGpsTime(t, row.rollover, row.week, row.sec);
        EXPECT_EQ(t.valid, 1);
        // Unlike ClearGpsTime, which keeps reserved, setting a record zeroes it.
        for (uint8_t byte : t.reserved) {
            EXPECT_EQ(byte, 0);
        }
        // The tail padding is part of the cleared record too.
        const auto *bytes = reinterpret_cast<const uint8_t *>(&t);
        // Starts at the first byte after valid and runs to the end of the object, which reaches
        // bytes that no field name does. A failure prints the offset.
        for (size_t i = offsetof(GpsTime, valid) + sizeof t.valid; i < sizeof t; ++i) {
            EXPECT_EQ(bytes[i], 0) << i;
        }
    }
}

// Only seconds above 604800 or below 0 move the week, by one, and the week then moves by at most
// one cycle of 1024. So 604800.5 in week 1023 becomes 0.5 in week 0 of the next rollover, while
// exactly 604800.0 is left alone. The largest week shows the single cycle: INT32_MAX + 1 - 1024 =
// INT32_MAX - 1023 with rollover up by 1. INT32_MAX + 1 itself does not fit in the week's type.
TEST(NormalizeGpsWeekNum, MovesByAtMostOneWeek)
{
    struct Row {
        const char *name;
        GpsTime in;
        GpsTime out;
    } const rows[] = {
        {"into the next cycle", MakeGpsTime(1, 1023, 604800.5), MakeGpsTime(2, 0, 0.5)},
        {"into the previous cycle", MakeGpsTime(2, 0, -1.0), MakeGpsTime(1, 1023, 604799.0)},
        {"604800.0 stays", MakeGpsTime(1, 5, 604800.0), MakeGpsTime(1, 5, 604800.0)},
        {"next week", MakeGpsTime(1, 5, 604801.0), MakeGpsTime(1, 6, 1.0)},
        {"previous week", MakeGpsTime(1, 5, -0.25), MakeGpsTime(1, 4, 604799.75)},
        {"in range stays", MakeGpsTime(1, 5, 302400.0), MakeGpsTime(1, 5, 302400.0)},
        // A week beyond the cycle keeps the full week: 1500 + 1 = 1024 + 477.
        {"week beyond the cycle", MakeGpsTime(1, 1500, 604801.0), MakeGpsTime(2, 477, 1.0)},
        // A negative week keeps the full week: 3 * 1024 - 5 - 1 = 2 * 1024 + 1018.
        {"negative week", MakeGpsTime(3, -5, -1.0), MakeGpsTime(2, 1018, 604799.0)},
        {"one step only", MakeGpsTime(1, 5, 2000000.0), MakeGpsTime(1, 6, 2000000.0 - kWeek)},
        // Rollover is unsigned: the week before the origin is in rollover 2^32 - 1.
        {"before the origin", MakeGpsTime(0, 0, -1.0), MakeGpsTime(UINT32_MAX, 1023, 604799.0)},
        {"largest week", MakeGpsTime(0, INT32_MAX, 604801.0), MakeGpsTime(1, INT32_MAX - 1023, 1.0)},
        {"smallest week", MakeGpsTime(5, INT32_MIN, -1.0), MakeGpsTime(4, INT32_MIN + 1023, 604799.0)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        GpsTime t = row.in;
        // Neither 0 nor 1, so a fold that set or cleared the flag would be noticed.
        t.valid = 7;
        NormalizeGpsWeekNum(&t);
        ExpectGpsTime(t, row.out.rollover, row.out.week, row.out.sec);
        EXPECT_EQ(t.valid, 7);
    }
    // NaN compares false with both limits, so no fold is expected and the week stays. The seconds
    // need isnan because NaN is not equal even to itself.
    GpsTime notANumber = MakeGpsTime(1, 5, kNaN);
    NormalizeGpsWeekNum(&notANumber);
    EXPECT_EQ(notANumber.week, 5);
    EXPECT_TRUE(std::isnan(notANumber.sec));
}

// For a shift under a week the seconds are added first and then folded once: 604000 + 1000 =
// 605000 passes the week's end, leaving 200 s in week 1024, which is week 0 of the next rollover.
// Landing on 604800 exactly does not carry.
TEST(AdjustTimeBySecTemp, ShiftsWithinAWeekExactly)
{
    struct Row {
        const char *name;
        GpsTime in;
        double shift;
        GpsTime out;
    } const rows[] = {
        {"forward into the next cycle", MakeGpsTime(1, 1023, 604000.0), 1000.0, MakeGpsTime(2, 0, 200.0)},
        {"back into the previous cycle", MakeGpsTime(2, 0, 100.0), -200.0, MakeGpsTime(1, 1023, 604700.0)},
        {"within the week", MakeGpsTime(2, 10, 100.0), 50.5, MakeGpsTime(2, 10, 150.5)},
        {"to the week's end exactly", MakeGpsTime(2, 10, 100.0), 604700.0, MakeGpsTime(2, 10, 604800.0)},
        {"negative zero", MakeGpsTime(2, 10, 100.0), -0.0, MakeGpsTime(2, 10, 100.0)},
        // Shorter than a week, so the week beyond the cycle is left as it was.
        {"out-of-range week kept", MakeGpsTime(2, 2000, 100.0), 10.0, MakeGpsTime(2, 2000, 110.0)},
        {"within the last representable week", MakeGpsTime(UINT32_MAX, 1023, 100.0), 604700.0,
         MakeGpsTime(UINT32_MAX, 1023, 604800.0)},
        {"into the last representable week", MakeGpsTime(UINT32_MAX, 1022, 604000.0), 1000.0,
         MakeGpsTime(UINT32_MAX, 1023, 200.0)},
        {"within the origin's week", MakeGpsTime(0, 0, 1.0), -1.0, MakeGpsTime(0, 0, 0.0)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        GpsTime t = row.in;
        AdjustTimeBySecTemp(&t, row.shift);
        ExpectGpsTime(t, row.out.rollover, row.out.week, row.out.sec);
    }

    // A fold that would wrap rollover modulo 2^32 (time jumping by 2^32 cycles) leaves the record as it was.
    struct Refused {
        const char *name;
        // Each start is close enough to an end of the range that the fold needs a rollover outside
        // 0 to 2^32 - 1. From week 5000, 604799 + 2 = 604801 s carries to week 5001, and bringing
        // that into the cycle would need rollover 2^32.
        GpsTime in;
        double shift;
    } const refused[] = {
        {"past the last representable week", MakeGpsTime(UINT32_MAX, 1023, 604000.0), 1000.0},
        {"past it from a week beyond the cycle", MakeGpsTime(UINT32_MAX, 5000, 604799.0), 2.0},
        {"before the origin", MakeGpsTime(0, 0, 1.0), -2.0},
        {"before the origin from a negative week", MakeGpsTime(0, -3, 10.0), -20.0},
    };
    for (const Refused &row : refused) {
        SCOPED_TRACE(row.name);
        GpsTime t = row.in;
        t.valid = 5;
        AdjustTimeBySecTemp(&t, row.shift);
        ExpectGpsTime(t, row.in.rollover, row.in.week, row.in.sec);
        EXPECT_EQ(t.valid, 5);
    }

    // Any shift shorter than a week keeps the total and ends in [0, 604800].
    timeref::InstantSource source(0x5ec);
    for (int i = 0; i < 20000; ++i) {
        // Rollover starts at 1, so going back by less than a week cannot pass the origin and be
        // refused, which would break the equality of totals below.
        const GpsTime start = MakeGpsTime(static_cast<uint32_t>(source.Int(1, 5)), static_cast<int32_t>(source.Int(0, 1023)),
                                          static_cast<double>(source.Int(0, 604799)) + source.Fraction());
        // The whole part stops at 604799 either way, which leaves room for the fraction while the
        // shift stays shorter than a week.
        const double shift = static_cast<double>(source.Int(-604799, 604799)) + source.Fraction();
        GpsTime t = start;
        AdjustTimeBySecTemp(&t, shift);
        ASSERT_EQ(TotalSeconds(t), TotalSeconds(start) + shift) << i;
        ASSERT_GE(t.sec, 0.0);
        // The upper bound is included because seconds of exactly 604800 are not folded.
        ASSERT_LE(t.sec, kWeek);
        ASSERT_GE(t.week, 0);
        ASSERT_LE(t.week, 1023);
    }
}

// Shifts of a week or more are split into whole weeks and a remainder. Going back 605000 s from
// week 1, 100 s takes one week and 200 s: week 0 at -100 s, then a borrow to 604700 s of week 1023
// in the rollover before. Such a shift also brings an out-of-range week into the cycle: 2000 + 1 -
// 1024 = 977 with rollover up by 1, where a shorter shift without a carry leaves week 2000 alone.
TEST(AdjustTimeBySecTemp, CarriesWholeWeeksIntoRollover)
{
    struct Row {
        const char *name;
        GpsTime in;
        double shift;
        GpsTime out;
    } const rows[] = {
        {"1024 weeks forward", MakeGpsTime(1, 5, 100.0), 1024 * kWeek, MakeGpsTime(2, 5, 100.0)},
        {"1024 weeks back", MakeGpsTime(1, 5, 100.0), -1024 * kWeek, MakeGpsTime(0, 5, 100.0)},
        {"two weeks past the cycle's end", MakeGpsTime(1, 1023, 10.0), 2 * kWeek, MakeGpsTime(2, 1, 10.0)},
        {"two weeks before the cycle's start", MakeGpsTime(2, 0, 10.0), -2 * kWeek, MakeGpsTime(1, 1022, 10.0)},
        {"a week and the seconds' carry", MakeGpsTime(1, 1022, 604000.0), kWeek + 1000.0, MakeGpsTime(2, 0, 200.0)},
        {"a week back and a borrow", MakeGpsTime(2, 1, 100.0), -(kWeek + 200.0), MakeGpsTime(1, 1023, 604700.0)},
        {"out-of-range week brought in", MakeGpsTime(2, 2000, 100.0), kWeek, MakeGpsTime(3, 977, 100.0)},
        {"to the week's end exactly", MakeGpsTime(2, 10, 100.0), kWeek + 604700.0, MakeGpsTime(2, 11, 604800.0)},
        {"to the last representable week", MakeGpsTime(UINT32_MAX, 1022, 0.0), kWeek, MakeGpsTime(UINT32_MAX, 1023, 0.0)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        GpsTime t = row.in;
        AdjustTimeBySecTemp(&t, row.shift);
        ExpectGpsTime(t, row.out.rollover, row.out.week, row.out.sec);
    }

    // No representable result: the record stays as it was.
    struct Refused {
        const char *name;
        GpsTime in;
        // 1e300 s is about 1.7e294 weeks, more than any integer type holds, so it must be refused
        // before a week count is converted to an integer; NaN and the infinities have no week
        // count at all.
        double shift;
    } const refused[] = {
        {"NaN", MakeGpsTime(2, 10, 100.0), kNaN},
        {"+infinity", MakeGpsTime(2, 10, 100.0), kInf},
        {"-infinity", MakeGpsTime(2, 10, 100.0), -kInf},
        {"before the origin", MakeGpsTime(0, 1, 100.0), -3 * kWeek},
        {"beyond 2^32 rollovers", MakeGpsTime(UINT32_MAX, 1023, 0.0), kWeek},
        {"huge", MakeGpsTime(2, 10, 100.0), 1e300},
        {"huge negative", MakeGpsTime(2, 10, 100.0), -1e300},
    };
    for (const Refused &row : refused) {
        SCOPED_TRACE(row.name);
        GpsTime t = row.in;
        AdjustTimeBySecTemp(&t, row.shift);
        ExpectGpsTime(t, row.in.rollover, row.in.week, row.in.sec);
    }

    // Random shifts of up to 5000 weeks either way keep the total and end with week in 0..1023.
    timeref::InstantSource source(0x3eec);
    for (int i = 0; i < 20000; ++i) {
        // Rollover 5 is 5120 weeks after the origin, more than the 5000 weeks a shift can go back,
        // so no case here is refused.
        const GpsTime start = MakeGpsTime(static_cast<uint32_t>(source.Int(5, 20)), static_cast<int32_t>(source.Int(0, 1023)),
                                          static_cast<double>(source.Int(0, 604799)) + source.Fraction());
        // The LL suffix is needed: 5000 * 604800 = 3024000000 is beyond a 32-bit int.
        const double shift = static_cast<double>(source.Int(-5000 * 604800LL, 5000 * 604800LL)) + source.Fraction();
        GpsTime t = start;
        t.valid = 3;
        AdjustTimeBySecTemp(&t, shift);
        // Exact equality is possible because totals stay below 2^34 s, which leaves a double at
        // least 19 bits for the fraction.
        ASSERT_EQ(TotalSeconds(t), TotalSeconds(start) + shift) << i;
        ASSERT_GE(t.sec, 0.0);
        ASSERT_LE(t.sec, kWeek);
        ASSERT_GE(t.week, 0);
        ASSERT_LE(t.week, 1023);
        ASSERT_EQ(t.valid, 3);
    }
}

// The range here excludes the week's length: 604800.0 becomes 0.0, whereas the record folds above
// keep it. With a single step, the result is in [0, 604800) only for inputs from -604800 up to,
// but not including, 1209600.
TEST(NormalizeSecond, FoldsOnce)
{
    struct Row {
        const char *name;
        double in, out;
    } const rows[] = {
        {"the week's length", 604800.0, 0.0},
        {"just below zero", -0.5, 604799.5},
        {"zero", 0.0, 0.0},
        {"last second", 604799.5, 604799.5},
        {"two weeks: one step", 1209600.0, 604800.0},
        {"more than a week below: one step", -604801.0, -1.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The function changes the value through its pointer, so it gets a copy of the constant
        // row.
        double sec = row.in;
        NormalizeSecond(&sec);
        EXPECT_EQ(sec, row.out);
    }
}

TEST(NormalizeTranTime, PicksTheNearestWeek)
{
    struct Row {
        const char *name;
        double in, out;
    } const rows[] = {
        {"half a week stays", 302400.0, 302400.0},
        {"minus half a week stays", -302400.0, -302400.0},
        {"above half a week", 302400.5, -302399.5},
        {"below minus half a week", -302401.0, 302399.0},
        {"small difference", -20.0, -20.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NormalizeTranTime(row.in), row.out);
    }
}

// Whole weeks, rollover included, are differenced and scaled before the seconds enter: week 2048
// minus week 2047 gives 604800 + 10 - 604790 = 20. Unless b's flag is exactly 1 the result is
// -1.0, so a caller who must tell that from a real difference has to look at b's flag.
TEST(CalcTimeDiff, DifferencesWholeTimes)
{
    struct Row {
        const char *name;
        GpsTime a, b;
        double diff;
    } const rows[] = {
        {"same week", MakeGpsTime(2, 10, 500.0), MakeGpsTime(2, 10, 100.0), 400.0},
        {"across the rollover", MakeGpsTime(2, 0, 10.0), MakeGpsTime(1, 1023, 604790.0), 20.0},
        {"a's flag is not read", MakeGpsTime(2, 11, 0.0, 0), MakeGpsTime(2, 10, 0.0), 604800.0},
        {"negative", MakeGpsTime(1, 0, 0.0), MakeGpsTime(2, 0, 0.0), -619315200.0},
        // A true difference of -1.0 s is the sentinel's value.
        {"true -1 s", MakeGpsTime(2, 10, 99.0), MakeGpsTime(2, 10, 100.0), -1.0},
        {"b not valid", MakeGpsTime(2, 10, 500.0), MakeGpsTime(2, 10, 100.0, 0), -1.0},
        {"b's flag 2", MakeGpsTime(2, 10, 500.0), MakeGpsTime(2, 10, 100.0, 2), -1.0},
        // Weeks far outside the cycle are scaled exactly.
        {"extreme weeks", MakeGpsTime(0, INT32_MAX, 0.0), MakeGpsTime(0, INT32_MIN, 0.0), 4294967295.0 * kWeek},
        // The seconds enter last, one after the other: (604800 + 0.3) - 0.1 rounds to 604800.2000000001.
        {"rounding of the seconds' order", MakeGpsTime(0, 1, 0.3), MakeGpsTime(0, 0, 0.1), (kWeek + 0.3) - 0.1},
    };
    // Makes sure that the two orders of adding the seconds really differ in double; if they
    // agreed, the last row could not tell them apart.
    EXPECT_NE((kWeek + 0.3) - 0.1, kWeek + (0.3 - 0.1));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CalcTimeDiff(&row.a, &row.b), row.diff);
    }

    timeref::InstantSource source(0xd1ff);
    for (int i = 0; i < 20000; ++i) {
        const GpsTime a = MakeGpsTime(static_cast<uint32_t>(source.Int(0, 3)), static_cast<int32_t>(source.Int(0, 1023)),
                                      static_cast<double>(source.Int(0, 604799)) + source.Fraction());
        const GpsTime b = MakeGpsTime(static_cast<uint32_t>(source.Int(0, 3)), static_cast<int32_t>(source.Int(0, 1023)),
                                      static_cast<double>(source.Int(0, 604799)) + source.Fraction());
        // The reference subtracts two totals, a different order of operations. Both agree exactly
        // because the seconds drawn here are dyadic and nothing is rounded.
        ASSERT_EQ(CalcTimeDiff(&a, &b), TotalSeconds(a) - TotalSeconds(b)) << i;
    }
}

// Week 0 against week 1023 counts as one week later, and the reverse as one week earlier: -604800
// + (10 - 604790) = -1209580. This is no general reduction modulo 1024, as the extreme weeks keep
// their full difference. The result can therefore exceed a week in size.
TEST(CalcWsDiff, TreatsTheCycleEndsAsAdjacent)
{
    struct Row {
        const char *name;
        GpsTime a, b;
        double diff;
    } const rows[] = {
        {"week 0 after week 1023", MakeGpsTime(0, 0, 10.0), MakeGpsTime(0, 1023, 604790.0), 20.0},
        {"week 1023 before week 0", MakeGpsTime(0, 1023, 10.0), MakeGpsTime(0, 0, 604790.0), -1209580.0},
        {"rollover is not read", MakeGpsTime(9, 5, 100.0), MakeGpsTime(1, 3, 50.0), 2 * kWeek + 50.0},
        {"flags are not read", MakeGpsTime(0, 5, 100.0, 0), MakeGpsTime(0, 5, 50.0, 0), 50.0},
        {"extreme weeks", MakeGpsTime(0, INT32_MAX, 0.0), MakeGpsTime(0, INT32_MIN, 0.0), 4294967295.0 * kWeek},
        // The seconds are differenced first, then added to the week term.
        {"rounding of the seconds' order", MakeGpsTime(0, 1, 0.3), MakeGpsTime(0, 0, 0.1), kWeek + (0.3 - 0.1)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CalcWsDiff(&row.a, &row.b), row.diff);
    }
}

// Folds by 86400 s only beyond half a day: 86000 - 100 = 85900 is above 43200 and becomes -500.
// Exactly half a day keeps its sign.
TEST(DiffTimeDay, FoldsIntoOneDay)
{
    struct Row {
        const char *name;
        double a, b, diff;
    } const rows[] = {
        {"across midnight", 86000.0, 100.0, -500.0},
        {"half a day stays", 43200.0, 0.0, 43200.0},
        {"minus half a day stays", 0.0, 43200.0, -43200.0},
        {"back across midnight", 100.0, 86000.0, 500.0},
        {"plain", 5000.0, 3000.0, 2000.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DiffTimeDay(row.a, row.b), row.diff);
    }
}

// With a reference day up to 1460 the days count: (101 - 100) * 86400 + 900 - 1425 * 60 = 1800.
// From 1461 on the day is taken as absent and only times of day are compared, folded into half a
// day either way: 900 - 85500 = -84600, plus 86400, gives 1800 again.
TEST(CalcDaySecDiff, CountsFromTheReference)
{
    struct Row {
        const char *name;
        int32_t refMinute, refDay;
        int32_t dayNum;
        double tod;
        double diff;
    } const rows[] = {
        {"next day", 1425, 100, 101, 900.0, 1800.0},
        {"day absent: folded", 1425, 1461, 101, 900.0, 1800.0},
        {"day absent, folded back", 60, 2000, 5, 86000.0, -4000.0},
        {"last present day", 0, 1460, 1461, 0.0, 86400.0},
        {"same day", 60, 7, 7, 3700.0, 100.0},
        // Extreme fields are scaled exactly.
        {"extremes", INT32_MIN, INT32_MIN, INT32_MAX, 0.0, 60.0 * 2147483648.0 + 4294967295.0 * 86400.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        GloRefRecord ref;
        // The other fields are filled with a non-zero pattern before the two used ones are set, so
        // a result that depended on them would come out wrong.
        std::memset(&ref, 0x77, sizeof ref);
        ref.refMinute = row.refMinute;
        ref.refDay = row.refDay;
        GloTime t{};
        t.dayNum = row.dayNum;
        t.tod = row.tod;
        EXPECT_EQ(CalcDaySecDiff(&ref, &t), row.diff);
    }
}

// Two conditions are tested apart. The pairs 128, 128 and 0, 1 are close together, so only the
// range 1 to 127 can reject them; 18 and 21 are in range, so only the limit of two between the
// counts can.
TEST(IsLeapSecondValid, AcceptsPlausibleCounts)
{
    struct Row {
        const char *name;
        // Rows take the difference both ways because the counts are unsigned: 18 - 21 held in 16
        // bits would be 65533, not -3.
        uint16_t a, b;
        int32_t valid;
    } const rows[] = {
        {"equal", 18, 18, 1},
        {"two apart", 18, 20, 1},
        {"three apart", 18, 21, 0},
        {"zero", 0, 1, 0},
        {"above 127", 128, 128, 0},
        {"top of the range", 127, 125, 1},
        {"bottom of the range", 1, 3, 1},
        {"three apart downwards", 21, 18, 0},
        {"largest counts", 65535, 65535, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsLeapSecondValid(row.a, row.b), row.valid);
    }
}

}  // namespace

// SPDX-License-Identifier: Apache-2.0
// GLONASS time versus UTC, and BDS week and second to UTC and to BDS calendar time.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "gnsensors/gnss_time.h"
#include "tests/time/civil_reference.h"

namespace {

using timeref::CalendarOf;
using timeref::CivilFromDays;
using timeref::DaysFromCivil;
using timeref::ExpectEpochEq;
using timeref::FloorDiv;
using timeref::FloorMod;
using timeref::kBdsOriginDay;
using timeref::kDay;
using timeref::kHour;
using timeref::kWeek;
using timeref::MakeEpoch;
using timeref::MakeGpsTime;

// Drives the conversions between GLONASS time and UTC in both directions, and those from BDS week
// and second to UTC and to BDS calendar time. Tables of fixed cases pin the edges, such as
// borrows, carries, interval ends and the 32-bit limits, and random instants are compared with
// results built from separate integer calendar arithmetic in timeref. Output records start from
// marker values, so a refusal shows as valid turning 0 while the markers stay. The tests share
// only constants and small builder and comparison helpers, so none depends on another having run.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Value-initialises the record first, so a field not set here is zero rather than indeterminate.
// The flag defaults to 1 because expected results are mostly successful ones; refusals pass 0.
GloTime MakeGloTime(int32_t fourYearNum, int32_t dayNum, double tod, int32_t valid = 1)
{
    GloTime t{};
    t.fourYearNum = fourYearNum;
    t.dayNum = dayNum;
    t.tod = tod;
    t.valid = valid;
    return t;
}

// Compares tod exactly, without a tolerance, so expected values must be the very double the
// conversion yields. A NaN tod would fail here even against NaN, since NaN is unequal to itself.
// The checks are non-fatal, so one run reports each differing field.
void ExpectGloTimeEq(const GloTime &actual, const GloTime &expected)
{
    EXPECT_EQ(actual.fourYearNum, expected.fourYearNum);
    EXPECT_EQ(actual.dayNum, expected.dayNum);
    EXPECT_EQ(actual.tod, expected.tod);
    EXPECT_EQ(actual.valid, expected.valid);
}

LeapSecInfo Leap(double leapSec, int32_t valid = 1)
{
    LeapSecInfo info;
    // The fill must come before the two assignments, which then overwrite their own bytes.
    // Anything else in the record keeps the 0x4d pattern, so a conversion that used it would not
    // find a harmless zero.
    std::memset(&info, 0x4d, sizeof info);
    info.leapSec = leapSec;
    info.valid = valid;
    return info;
}

// The marked record with valid 0: a refusal leaves every other field alone.
Epoch RefusedEpoch()
{
    Epoch e = timeref::MarkedEpoch();
    e.valid = 0;
    return e;
}

// GLONASS time is UTC plus 10800 s, counted in days from 1 January of a four-year interval, with
// interval 8 starting in 2024. For 1 March 2025 12:30:15.25 the day is 366 + 31 + 28 + 1 = 426 and
// tod is 45015.25 + 10800 = 55815.25. A sum of 86400 or more moves to the next day, so 21:00 UTC
// gives tod 0.
TEST(Utc2GloTime, ConvertsUtcToGlonassTime)
{
    struct Row {
        const char *name;
        Epoch utc;
        GloTime glo;
    } const rows[] = {
        {"start of interval 8 in UTC", MakeEpoch(2024, 1, 1, 0, 0, 0.0), MakeGloTime(8, 1, 10800.0)},
        {"last GLONASS second of 2024", MakeEpoch(2024, 12, 31, 20, 59, 59.5), MakeGloTime(8, 366, 86399.5)},
        {"GLONASS 2025 begins", MakeEpoch(2024, 12, 31, 21, 0, 0.0), MakeGloTime(8, 367, 0.0)},
        {"March 2025", MakeEpoch(2025, 3, 1, 12, 30, 15.25), MakeGloTime(8, 426, 55815.25)},
        {"June 2026, next GLONASS day", MakeEpoch(2026, 6, 15, 23, 59, 59.0), MakeGloTime(8, 898, 10799.0)},
        {"past the interval's last day", MakeEpoch(2027, 12, 31, 22, 0, 0.0), MakeGloTime(9, 1, 3600.0)},
        {"leap day 2000", MakeEpoch(2000, 2, 29, 1, 2, 3.0), MakeGloTime(2, 60, 14523.0)},
        {"into interval 2", MakeEpoch(1999, 12, 31, 21, 30, 0.0), MakeGloTime(2, 1, 1800.0)},
        {"month 0 skips date and time", MakeEpoch(2023, 0, 17, 13, 14, 15.0), MakeGloTime(7, 0, 10800.0)},
        // 2100 is not a leap year: its days count from 2096 while the interval number is already 27.
        {"1 January 2100", MakeEpoch(2100, 1, 1, 0, 0, 0.0), MakeGloTime(27, 1462, 10800.0)},
        // An interval whose first year (2100) is common ends after day 1460.
        {"past day 1460 of a short interval", MakeEpoch(2103, 12, 31, 22, 0, 0.0), MakeGloTime(28, 1, 3600.0)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // None of the expected rows holds these values, so a field the conversion fails to write
        // is caught.
        GloTime out = MakeGloTime(-9, -9, -9.0, 9);
        Epoch in = row.utc;
        in.valid = 0;  // the input's flag is not read
        Utc2GloTime(&in, &out);
        ExpectGloTimeEq(out, row.glo);
    }

    // Refused: the other fields are left alone.
    struct Refused {
        const char *name;
        Epoch utc;
    } const refused[] = {
        {"month 13", MakeEpoch(2024, 13, 1, 0, 0, 0.0)},
        {"negative month", MakeEpoch(2024, -1, 1, 0, 0, 0.0)},
        {"largest month", MakeEpoch(2024, INT32_MAX, 1, 0, 0, 0.0)},
        {"day number beyond 32 bits", MakeEpoch(2024, 2, INT32_MAX, 0, 0, 0.0)},
        {"day number beyond 32 bits after the day's carry", MakeEpoch(2024, 1, INT32_MAX, 23, 0, 0.0)},
    };
    // The month must lie in 0 to 12, and the final day number must fit 32 bits. INT32_MAX in
    // February overflows once January's 31 days are added. In January the same day still fits, and
    // it is the carry from 23:00 plus 3 hours that pushes it one too far.
    for (const Refused &row : refused) {
        SCOPED_TRACE(row.name);
        GloTime out = MakeGloTime(-9, -9, -9.0, 9);
        Utc2GloTime(&row.utc, &out);
        ExpectGloTimeEq(out, MakeGloTime(-9, -9, -9.0, 0));
    }
}

// The second is not checked: NaN and +infinity fail the day carry's test tod < 86400 and land a day later,
// -infinity stays on its day; all valid. With month 0 the second is not read at all.
TEST(Utc2GloTime, NonFiniteSecondIsCarriedThrough)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char *name;
        double second;
        int32_t dayNum;
    } const rows[] = {
        {"NaN", kNaN, 66},
        {"+infinity", inf, 66},
        {"-infinity", -inf, 65},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Epoch utc = MakeEpoch(2024, 3, 5, 1, 2, row.second);  // day 65 of interval 8
        GloTime out = MakeGloTime(1, 1, 1.0, 7);
        Utc2GloTime(&utc, &out);
        EXPECT_EQ(out.fourYearNum, 8);
        EXPECT_EQ(out.dayNum, row.dayNum);
        // NaN needs its own test because NaN == NaN is false, whereas the infinities can be
        // compared directly.
        EXPECT_TRUE(std::isnan(row.second) ? std::isnan(out.tod) : out.tod == row.second);
        EXPECT_EQ(out.valid, 1);

        // The output still holds the non-finite tod from the call above, so the 10800.0 expected
        // next proves that tod is rewritten without the second entering it.
        const Epoch noMonth = MakeEpoch(2024, 0, 5, 1, 2, row.second);
        Utc2GloTime(&noMonth, &out);
        ExpectGloTimeEq(out, MakeGloTime(8, 0, 10800.0));
    }
}

TEST(GloTime2Utc, ConvertsGlonassTimeToUtc)
{
    struct Row {
        const char *name;
        GloTime glo;
        Epoch utc;
    } const rows[] = {
        {"borrow into interval 7", MakeGloTime(8, 1, 0.0), MakeEpoch(2023, 12, 31, 21, 0, 0.0)},
        {"last UTC second of 2023", MakeGloTime(8, 1, 10799.0), MakeEpoch(2023, 12, 31, 23, 59, 59.0)},
        {"UTC 2024 begins", MakeGloTime(8, 1, 10800.0), MakeEpoch(2024, 1, 1, 0, 0, 0.0)},
        {"last day of the leap year", MakeGloTime(8, 366, 50000.0), MakeEpoch(2024, 12, 31, 10, 53, 20.0)},
        {"second year", MakeGloTime(8, 367, 20000.0), MakeEpoch(2025, 1, 1, 2, 33, 20.0)},
        {"end of the second year", MakeGloTime(8, 732, 3600.5), MakeEpoch(2025, 12, 31, 22, 0, 0.5)},
        {"fourth year", MakeGloTime(8, 1097, 80000.0), MakeEpoch(2027, 1, 1, 19, 13, 20.0)},
        {"last day of the interval", MakeGloTime(8, 1461, 86399.0), MakeEpoch(2027, 12, 31, 20, 59, 59.0)},
        {"interval 1 starts in 1995 UTC", MakeGloTime(1, 1, 0.0), MakeEpoch(1995, 12, 31, 21, 0, 0.0)},
        {"interval 27 starts in 2099 UTC", MakeGloTime(27, 1, 0.0), MakeEpoch(2099, 12, 31, 21, 0, 0.0)},
        // Day numbers outside the interval are not split; hours beyond a day are not carried.
        {"day beyond the interval", MakeGloTime(8, 1500, 10800.0), MakeEpoch(2024, 12, 1165, 0, 0, 0.0)},
        {"day 0 without borrow", MakeGloTime(8, 0, 20000.0), MakeEpoch(2024, 0, 1, 2, 33, 20.0)},
        {"hour 100", MakeGloTime(8, 1, 10800.0 + 100 * 3600.0), MakeEpoch(2024, 1, 1, 100, 0, 0.0)},
        {"tod just below -75600", MakeGloTime(8, 2, -75600.5), MakeEpoch(2024, 1, 1, 0, 0, -0.5)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Epoch out = timeref::MarkedEpoch();
        GloTime in = row.glo;
        // Clearing the flag in a copy shows that the conversion does not depend on it: the
        // expected row is still a valid one.
        in.valid = 0;
        GloTime2Utc(&in, &out);
        ExpectEpochEq(out, row.utc);
    }

    struct Refused {
        const char *name;
        GloTime glo;
    } const refused[] = {
        {"NaN tod", MakeGloTime(8, 1, kNaN)},
        {"infinite tod", MakeGloTime(8, 1, std::numeric_limits<double>::infinity())},
        {"huge tod", MakeGloTime(8, 1, 1e300)},
        {"far negative tod", MakeGloTime(8, 5, -200000.0)},
        {"year beyond 32 bits", MakeGloTime(INT32_MAX, 1, 20000.0)},
        {"year below 32 bits", MakeGloTime(INT32_MIN, 1, 20000.0)},
        {"day below 32 bits after the borrow", MakeGloTime(8, INT32_MIN, 0.0)},
    };
    // The integer limits are checked on the results, not on the inputs. An interval number of
    // INT32_MAX is itself a legal value, but four years per interval take the year out of range.
    // Day INT32_MIN with tod 0 fails because the borrow subtracts one more day.
    for (const Refused &row : refused) {
        SCOPED_TRACE(row.name);
        Epoch out = timeref::MarkedEpoch();
        GloTime2Utc(&row.glo, &out);
        ExpectEpochEq(out, RefusedEpoch());
    }
}

TEST(GlonassUtc, RandomInstantsAgreeWithTheCivilReferenceBothWays)
{
    const int64_t first = DaysFromCivil(1996, 1, 1) * kDay;
    // The upper end matters because the expected day below is counted from the interval's own
    // first year. From 2100 on Utc2GloTime counts differently: it gives 1 January 2100 as day 1462
    // of interval 27, not day 1.
    const int64_t last = DaysFromCivil(2100, 1, 1) * kDay - 3 * kHour;  // GLONASS time stays before 2100
    timeref::InstantSource source(1996);
    for (int i = 0; i < 50000; ++i) {
        const int64_t utcSeconds = source.Seconds(first, last);
        const double fraction = source.Fraction();
        const Epoch utc = CalendarOf(utcSeconds / kDay, utcSeconds % kDay, fraction);

        const int64_t gloSeconds = utcSeconds + 3 * kHour;
        const int64_t gloDay = gloSeconds / kDay;
        // Integer division groups the years by four: 2025 gives 29 / 4 + 1 = 8, and the next line
        // turns 8 back into the start year 1996 + 28 = 2024. The day number is then one-based from
        // that 1 January.
        const int64_t interval = (CivilFromDays(gloDay).year - 1996) / 4 + 1;
        const int64_t intervalStart = DaysFromCivil(1996 + 4 * (interval - 1), 1, 1);
        const GloTime glo = MakeGloTime(static_cast<int32_t>(interval), static_cast<int32_t>(gloDay - intervalStart + 1),
                                        static_cast<double>(gloSeconds % kDay) + fraction);
        SCOPED_TRACE(utcSeconds);

        GloTime gloOut = MakeGloTime(-9, -9, -9.0, 9);
        Utc2GloTime(&utc, &gloOut);
        ExpectGloTimeEq(gloOut, glo);

        Epoch utcOut = timeref::MarkedEpoch();
        GloTime2Utc(&glo, &utcOut);
        ExpectEpochEq(utcOut, utc);

        // Each is the other's inverse.
        Epoch back = timeref::MarkedEpoch();
        // Feeds the converted record rather than the reference one, so this checks the two
        // functions against each other.
        GloTime2Utc(&gloOut, &back);
        ExpectEpochEq(back, utc);
        // The comparisons above do not stop the test, so without this exit a single wrong rule
        // could be reported for each of the 50000 instants.
        if (HasFailure()) {
            return;
        }
    }
}

// The count is subtracted from the second of the week before the split into days. Week 1000 starts
// on 2 March 2025, and 123456.5 - 4 = 123452.5 s is one day plus 37052.5 s, hence 3 March
// 10:17:32.5. A second smaller than the count borrows from the day before, even across a week
// start.
TEST(Bd2Time2Utc, RemovesTheLeapSeconds)
{
    struct Row {
        const char *name;
        GpsTime bds;
        LeapSecInfo leap;
        Epoch utc;
    } const rows[] = {
        {"BDS origin", MakeGpsTime(0, 0, 0.0), Leap(0.0), MakeEpoch(2006, 1, 1, 0, 0, 0.0)},
        {"one year on", MakeGpsTime(0, 52, 86400.0), Leap(0.0), MakeEpoch(2007, 1, 1, 0, 0, 0.0)},
        {"March 2025", MakeGpsTime(0, 1000, 123456.5), Leap(4.0), MakeEpoch(2025, 3, 3, 10, 17, 32.5)},
        {"borrow a day", MakeGpsTime(0, 1000, 2.0), Leap(4.0), MakeEpoch(2025, 3, 1, 23, 59, 58.0)},
        {"borrow at a week start", MakeGpsTime(0, 938, 0.0), Leap(4.0), MakeEpoch(2023, 12, 23, 23, 59, 56.0)},
        {"last second of a week", MakeGpsTime(0, 1060, 604799.0), Leap(4.0), MakeEpoch(2026, 5, 2, 23, 59, 55.0)},
        {"negative count moves forward", MakeGpsTime(0, 0, 0.0), Leap(-3.0), MakeEpoch(2006, 1, 1, 0, 0, 3.0)},
        {"flag of the count not read", MakeGpsTime(0, 1000, 2.0), Leap(4.0, 0), MakeEpoch(2025, 3, 1, 23, 59, 58.0)},
        {"rollover not read", MakeGpsTime(7, 1000, 2.0), Leap(4.0), MakeEpoch(2025, 3, 1, 23, 59, 58.0)},
        // Before the origin the month is 0 and the day counts back from it, 0 for 31 December 2005; still valid.
        {"before the origin", MakeGpsTime(0, 0, 3.0), Leap(4.0), MakeEpoch(2006, 0, 0, 23, 59, 59.0)},
        {"a week before the origin", MakeGpsTime(0, -1, 0.0), Leap(0.0), MakeEpoch(2006, 0, -6, 0, 0, 0.0)},
        // 64-bit day counts.
        {"largest week", MakeGpsTime(0, INT32_MAX, 0.0), Leap(0.0),
         CalendarOf(kBdsOriginDay + int64_t{INT32_MAX} * 7, 0, 0.0)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Epoch out = timeref::MarkedEpoch();
        Bd2Time2Utc(&row.bds, &out, &row.leap);
        ExpectEpochEq(out, row.utc);
    }

    struct Refused {
        const char *name;
        GpsTime bds;
        LeapSecInfo leap;
    } const refused[] = {
        {"NaN seconds", MakeGpsTime(0, 1000, kNaN), Leap(4.0)},
        {"NaN count", MakeGpsTime(0, 1000, 2.0), Leap(kNaN)},
        {"infinite count", MakeGpsTime(0, 1000, 2.0), Leap(-std::numeric_limits<double>::infinity())},
        {"seconds beyond 2^63", MakeGpsTime(0, 1000, 1e19), Leap(0.0)},
        {"day count below 32 bits", MakeGpsTime(0, INT32_MIN, 0.0), Leap(0.0)},
    };
    // The largest week is accepted above while the smallest is refused here. Before the origin the
    // year stays 2006 and the day field carries the whole count, and INT32_MIN weeks are about -15
    // billion days, too many for 32 bits. After the origin the count is spread over year, month
    // and day.
    for (const Refused &row : refused) {
        SCOPED_TRACE(row.name);
        Epoch out = timeref::MarkedEpoch();
        Bd2Time2Utc(&row.bds, &out, &row.leap);
        ExpectEpochEq(out, RefusedEpoch());
    }

    // Random BDS times from 2006 to 2099 with leap-second counts of -5..40 s.
    const int64_t last = (DaysFromCivil(2100, 1, 1) - kBdsOriginDay) * kDay;
    timeref::InstantSource source(2006);
    for (int i = 0; i < 20000; ++i) {
        // Starting one day after the origin keeps t minus at most 40 s on or after 1 January 2006,
        // out of the range where the month is reported as 0.
        const int64_t t = source.Seconds(kDay, last);
        const double fraction = source.Fraction();
        const int64_t leapSeconds = source.Int(-5, 40);
        // The rollover is random because this conversion ignores it, so the week has to be the
        // full count since the origin and is not reduced modulo 1024.
        const GpsTime bds = MakeGpsTime(static_cast<uint32_t>(source.Int(0, 9)), static_cast<int32_t>(t / kWeek),
                                        static_cast<double>(t % kWeek) + fraction);
        const LeapSecInfo leap = Leap(static_cast<double>(leapSeconds));
        const int64_t utc = t - leapSeconds;
        SCOPED_TRACE(t);
        Epoch out = timeref::MarkedEpoch();
        Bd2Time2Utc(&bds, &out, &leap);
        ExpectEpochEq(out, CalendarOf(kBdsOriginDay + FloorDiv(utc, kDay), FloorMod(utc, kDay), fraction));
        if (HasFailure()) {
            return;
        }
    }
}

// No leap seconds are removed here, so week 1000 at 123456.5 s ends in 36.5, not 32.5. Unlike
// Bd2Time2Utc, this conversion reads the rollover, which adds 1024 weeks or 7168 days each:
// rollover 1, week 0 is 17 August 2025.
TEST(BdsTime2Epoch, ConvertsToBdsCalendarTime)
{
    struct Row {
        const char *name;
        GpsTime bds;
        Epoch epoch;
    } const rows[] = {
        {"BDS origin", MakeGpsTime(0, 0, 0.0), MakeEpoch(2006, 1, 1, 0, 0, 0.0)},
        {"end of 2006", MakeGpsTime(0, 52, 86399.0), MakeEpoch(2006, 12, 31, 23, 59, 59.0)},
        {"March 2025", MakeGpsTime(0, 1000, 123456.5), MakeEpoch(2025, 3, 3, 10, 17, 36.5)},
        {"first BDS rollover", MakeGpsTime(1, 0, 0.0), MakeEpoch(2025, 8, 17, 0, 0, 0.0)},
        {"last day before the origin", MakeGpsTime(0, -1, 518400.5), MakeEpoch(2006, 0, 0, 0, 0, 0.5)},
        {"week before the origin", MakeGpsTime(0, -1, 0.0), MakeEpoch(2006, 0, -6, 0, 0, 0.0)},
        {"rollover 100000", MakeGpsTime(100000, 3, 7200.0),
         CalendarOf(kBdsOriginDay + 100000LL * 7168 + 21, 7200, 0.0)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Epoch out = timeref::MarkedEpoch();
        GpsTime in = row.bds;
        in.valid = 0;
        BdsTime2Epoch(&in, &out);
        ExpectEpochEq(out, row.epoch);
    }

    struct Refused {
        const char *name;
        GpsTime bds;
    } const refused[] = {
        {"NaN seconds", MakeGpsTime(0, 1000, kNaN)},
        {"seconds beyond 2^63", MakeGpsTime(0, 1000, -1e19)},
        {"year beyond 32 bits", MakeGpsTime(UINT32_MAX, 1023, 0.0)},
        {"day count below 32 bits", MakeGpsTime(0, INT32_MIN, 0.0)},
    };
    // With the rollover counted, the year can leave the 32-bit range: UINT32_MAX rollovers of 7168
    // days come to over 80 billion years. The seconds must also fit a signed 64-bit integer, which
    // -1e19 does not.
    for (const Refused &row : refused) {
        SCOPED_TRACE(row.name);
        Epoch out = timeref::MarkedEpoch();
        BdsTime2Epoch(&row.bds, &out);
        ExpectEpochEq(out, RefusedEpoch());
    }

    // Random BDS times from 2006 to 2099.
    const int64_t last = (DaysFromCivil(2100, 1, 1) - kBdsOriginDay) * kDay;
    timeref::InstantSource source(0xbd52006);
    for (int i = 0; i < 20000; ++i) {
        // The range can start at the origin itself, as nothing is subtracted afterwards. Since t
        // is never negative, plain / and % are enough for the splits below.
        const int64_t t = source.Seconds(0, last);
        const double fraction = source.Fraction();
        const int64_t fullWeek = t / kWeek;
        // Splits the full week the way this conversion expects it: full week 1030 becomes rollover
        // 1 and week 6.
        const GpsTime bds = MakeGpsTime(static_cast<uint32_t>(fullWeek / 1024), static_cast<int32_t>(fullWeek % 1024),
                                        static_cast<double>(t % kWeek) + fraction);
        SCOPED_TRACE(t);
        Epoch out = timeref::MarkedEpoch();
        BdsTime2Epoch(&bds, &out);
        ExpectEpochEq(out, CalendarOf(kBdsOriginDay + t / kDay, t % kDay, fraction));
        if (HasFailure()) {
            return;
        }
    }
}

// Before 1 January 2006 both conversions keep year 2006 and month 0 and count the day back from it: day d is
// December 31 + d of 2005, for each day of December 2005.
TEST(BdsCalendarBeforeTheOrigin, DayCountsBackFromTheOriginDay)
{
    for (int64_t back = 1; back <= 31; ++back) {
        const int64_t t = -back * kDay + 3723;  // 01:02:03 of the day `back` days before the origin
        SCOPED_TRACE(back);
        // Floor division keeps the second of the week non-negative. For back = 1, t is -82677,
        // giving week -1 and second 522123, which is six days plus 01:02:03. Truncating division
        // would give week 0 with a negative second.
        const GpsTime bds =
            MakeGpsTime(0, static_cast<int32_t>(FloorDiv(t, kWeek)), static_cast<double>(FloorMod(t, kWeek)));
        const timeref::CivilDate civil = CivilFromDays(kBdsOriginDay - back);
        // The expected day below is only right for dates in December 2005, so a reference date
        // outside that month ends the test here instead of producing misleading mismatches.
        ASSERT_EQ(civil.year, 2005);
        ASSERT_EQ(civil.month, 12);
        // Day 31 of December maps to 0 and day 1 to -30, so the field runs on downwards without a
        // gap from 1 January as day 1.
        const Epoch expected = MakeEpoch(2006, 0, civil.day - 31, 1, 2, 3.0);

        Epoch out = timeref::MarkedEpoch();
        BdsTime2Epoch(&bds, &out);
        ExpectEpochEq(out, expected);
        const LeapSecInfo none = Leap(0.0);
        // The markers must be restored, or a second conversion that wrote nothing would pass on
        // the result of the first. With a count of zero both functions have to give the same
        // record.
        out = timeref::MarkedEpoch();
        Bd2Time2Utc(&bds, &out, &none);
        ExpectEpochEq(out, expected);
    }
}

}  // namespace

// SPDX-License-Identifier: Apache-2.0
// GPS time versus the BDS, Galileo, LEO, SBAS and GLONASS forms of week, day and second.
#include <cmath>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "gnsensors/gnss_time.h"
#include "tests/time/civil_reference.h"

namespace {

using timeref::DaysFromCivil;
using timeref::FloorDiv;
using timeref::FloorMod;
using timeref::kDay;
using timeref::kGpsOriginDay;
using timeref::kWeek;
using timeref::MakeGpsTime;

using SecondConversion = void (*)(double *, double);

// Checks conversions between GPS time and the other systems' time scales in two layers: functions
// that map a bare second of week or day, and functions that convert a whole GpsTime record with
// its week and flag. Each layer has tables of boundary cases and then random instants whose
// expected values come from integer arithmetic on seconds since the GPS origin, with the fraction
// added last. Leap and GpsOf build the inputs. Fractions are multiples of 1/1024 s, so sums are
// exact in a double and the random runs can demand equality without a tolerance.
LeapSecInfo Leap(double leapSec, int32_t valid)
{
    LeapSecInfo info;
    // Puts a non-zero pattern in the rest of the record, so a conversion that read a field other
    // than the two set below would be likely to give a wrong result instead of finding a harmless
    // zero.
    std::memset(&info, 0x6b, sizeof info);
    info.leapSec = leapSec;
    info.valid = valid;
    return info;
}

// Splits a non-negative count of seconds since the GPS origin into the record's form, with the
// week kept in 0..1023. Full week 2348, for instance, becomes rollover 2 and week 300.
GpsTime GpsOf(int64_t seconds, double fraction, int32_t valid = 1)
{
    const int64_t fullWeek = seconds / kWeek;
    return MakeGpsTime(static_cast<uint32_t>(fullWeek / 1024), static_cast<int32_t>(fullWeek % 1024),
                       static_cast<double>(seconds % kWeek) + fraction, valid);
}

// BDS runs 14 s behind GPS and LEO 18 s behind, and the shifted second is brought back by at most
// one week. 10 - 14 = -4 becomes 604796, but 1209613 only drops to 604813, still outside the week.
// The SBAS form differs: it takes a remainder by day, so -172810, two days and 10 s back, gives
// 86390.
TEST(SecondOfWeekConversions, FoldOnceIntoTheWeek)
{
    struct Row {
        const char *name;
        SecondConversion convert;
        double in, out;
    } const rows[] = {
        {"GPS to BDS", GpsWs2Bd2Ws, 10.0, 604796.0},
        {"GPS to BDS near the week's end", GpsWs2Bd2Ws, 604813.0, 604799.0},
        {"GPS to BDS at the week's end", GpsWs2Bd2Ws, 604814.0, 0.0},
        {"GPS to BDS, negative", GpsWs2Bd2Ws, -20.0, 604766.0},
        {"BDS to GPS", Bd2Ws2GpsWs, 604790.0, 4.0},
        {"BDS to GPS, negative", Bd2Ws2GpsWs, -20.0, 604794.0},
        {"LEO to GPS", LeoWs2GpsWs, 604790.0, 8.0},
        {"LEO to GPS, negative", LeoWs2GpsWs, -20.0, 604798.0},
        {"GPS to Galileo at the week's end", GpsWs2GalWs, 604800.0, 0.0},
        {"GPS to Galileo, negative", GpsWs2GalWs, -1.0, 604799.0},
        {"GPS to Galileo beyond the week", GpsWs2GalWs, 604813.0, 13.0},
        {"Galileo to GPS at the week's end", GalWs2GpsWs, 604800.0, 0.0},
        {"Galileo to GPS, negative", GalWs2GpsWs, -1.0, 604799.0},
        {"Galileo to GPS beyond the week", GalWs2GpsWs, 604813.0, 13.0},
        // One fold only.
        {"two weeks beyond", GpsWs2GalWs, 1209613.0, 604813.0},
        {"GPS to SBAS", GpsWs2SbasDs, 345600.5, 0.5},
        {"GPS to SBAS, negative", GpsWs2SbasDs, -10.0, 86390.0},
        {"GPS to SBAS, a whole day", GpsWs2SbasDs, 86400.0, 0.0},
        {"GPS to SBAS, days back", GpsWs2SbasDs, -172810.0, 86390.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        double out = -12345.0;
        row.convert(&out, row.in);
        EXPECT_EQ(out, row.out);
    }
}

// The formula as written: -0.0 survives (it is not negative), and a remainder within 2^-37 s below 0 becomes
// 86400.0 itself, since adding 86400 rounds up.
TEST(GpsWs2SbasDs, EdgesOfTheFormulaAsWritten)
{
    // Doubles just below 86400 lie 2^-36 apart. A remainder of exactly -2^-37 is halfway between
    // two of them and rounds to the even one, 86400 itself; the next larger step back lands on the
    // neighbour below.
    const double halfSpacing = std::ldexp(1.0, -37);
    struct Row {
        const char *name;
        double in, out;
    } const rows[] = {
        {"-0", -0.0, -0.0},
        {"a negative whole day", -86400.0, -0.0},
        {"three negative whole days", -259200.0, -0.0},
        {"+0", 0.0, 0.0},
        {"tiniest negative", -1e-300, 86400.0},
        {"half the spacing below 86400", -halfSpacing, 86400.0},
        {"just beyond it", -std::nextafter(halfSpacing, 1.0), 86400.0 - 2 * halfSpacing},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        double out = -12345.0;
        GpsWs2SbasDs(&out, row.in);
        EXPECT_EQ(out, row.out);
        // Equality treats 0.0 and -0.0 as the same, so the sign needs its own check.
        EXPECT_EQ(std::signbit(out), std::signbit(row.out));
    }
}

// The record's leap seconds count only when its flag is exactly 1; otherwise 18 is used. Records
// that must be ignored hold 17, so using them by mistake shows up as a result one second too
// large. At 75617 s the sum is 75617 - 18 + 10800 = 86399, and one second more would fold to 0.
TEST(GpsWs2GlnDs, UsesTheLeapSecondsOrEighteen)
{
    struct Row {
        const char *name;
        LeapSecInfo leap;
        double gpsSec, gloSod;
    } const rows[] = {
        // 5 - 18 = -13, plus a day is 86387, plus 3 h is 97187, folded to 10787.
        {"invalid record, early in the week", Leap(17.0, 0), 5.0, 10787.0},
        {"invalid record, mid-week", Leap(17.0, 0), 345600.0, 10782.0},
        {"valid record", Leap(17.0, 1), 5.0, 10788.0},
        {"flag 2 is not valid", Leap(17.0, 2), 5.0, 10787.0},
        {"no fold needed", Leap(18.0, 1), 100.0, 10882.0},
        {"last second of the GLONASS day", Leap(18.0, 1), 75617.0, 86399.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        double out = -1.0;
        GpsWs2GlnDs(&out, &row.leap, row.gpsSec);
        EXPECT_EQ(out, row.gloSod);
    }
}

// Both ends of the range are allowed, so 43200 and -43200 are left as they are although they
// differ by a whole day. Days are removed first and the half-day fold follows: 100000 becomes
// 13600 and needs no fold, while ten days plus 50000 becomes 50000 and then -36400.
TEST(NormalizeSbasTime, FoldsIntoHalfADayEitherWay)
{
    struct Row {
        const char *name;
        double in, out;
    } const rows[] = {
        {"above half a day", 50000.0, -36400.0},
        {"below minus half a day", -50000.0, 36400.0},
        {"half a day stays", 43200.0, 43200.0},
        {"minus half a day stays", -43200.0, -43200.0},
        {"beyond a day", 100000.0, 13600.0},
        {"beyond minus a day", -100000.0, -13600.0},
        {"many days", 10 * 86400.0 + 50000.0, -36400.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        double sec = row.in;
        NormalizeSbasTime(&sec);
        EXPECT_EQ(sec, row.out);
    }

    timeref::InstantSource source(0x5ba5);
    for (int i = 0; i < 20000; ++i) {
        const double in = static_cast<double>(source.Int(-1000000, 1000000)) + source.Fraction();
        double sec = in;
        NormalizeSbasTime(&sec);
        ASSERT_GE(sec, -43200.0) << in;
        ASSERT_LE(sec, 43200.0) << in;
        // A result inside the range is not enough; it must also name the same moment of the day,
        // so the amount removed has to be a whole number of days.
        ASSERT_EQ(std::fmod(in - sec, 86400.0), 0.0) << in;
    }
}

TEST(SecondConversions, RandomInstantsAgreeWithWholeTimeArithmetic)
{
    const int64_t last = (DaysFromCivil(2100, 1, 1) - kGpsOriginDay) * kDay;
    timeref::InstantSource source(0xc0de);
    for (int i = 0; i < 20000; ++i) {
        // Starting one week after the origin keeps t - 14 and t - 18 positive.
        const int64_t t = source.Seconds(kWeek, last);
        const double fraction = source.Fraction();
        const double gpsSec = static_cast<double>(t % kWeek) + fraction;
        const double bdsSec = static_cast<double>(FloorMod(t - 14, kWeek)) + fraction;
        const double leoSec = static_cast<double>(FloorMod(t - 18, kWeek)) + fraction;
        SCOPED_TRACE(t);
        double out = 0.0;
        GpsWs2Bd2Ws(&out, gpsSec);
        ASSERT_EQ(out, bdsSec);
        // The way back is fed with the reference value, not with the previous output, so each
        // direction is judged on its own.
        Bd2Ws2GpsWs(&out, bdsSec);
        ASSERT_EQ(out, gpsSec);
        LeoWs2GpsWs(&out, leoSec);
        ASSERT_EQ(out, gpsSec);
        GpsWs2GalWs(&out, gpsSec);
        ASSERT_EQ(out, gpsSec);
        GalWs2GpsWs(&out, gpsSec);
        ASSERT_EQ(out, gpsSec);
        GpsWs2SbasDs(&out, gpsSec);
        // A week is a whole number of days, so the second of day is the same whether taken from
        // the week's second or from the full count.
        ASSERT_EQ(out, static_cast<double>(t % kDay) + fraction);

        const int32_t leapSeconds = static_cast<int32_t>(source.Int(0, 40));
        const LeapSecInfo leap = Leap(leapSeconds, 1);
        GpsWs2GlnDs(&out, &leap, gpsSec);
        ASSERT_EQ(out, static_cast<double>(FloorMod(t - leapSeconds + 3 * timeref::kHour, kDay)) + fraction);
    }
}

// The BDS week is counted in full, without rollovers: 2 * 1024 + 300 - 1356 = 992. The 14 s shift
// may borrow or carry one week, so second 10 gives week 991 and 604796. A time just before the BDS
// origin is still converted, as week -1, while a week that does not fit 32 bits clears week,
// second and flag.
TEST(GpsTime2Bd2Time, GivesTheFullBdsWeek)
{
    struct Row {
        const char *name;
        GpsTime gps;
        int32_t week;
        double sec;
        int32_t valid;
    } const rows[] = {
        {"mid-week", MakeGpsTime(2, 300, 100.0), 992, 86.0, 1},
        {"borrow a week", MakeGpsTime(2, 300, 10.0), 991, 604796.0, 1},
        {"carry a week, flag 0 copied", MakeGpsTime(2, 300, 604820.0, 0), 993, 6.0, 0},
        {"flag 5 copied", MakeGpsTime(2, 300, 100.0, 5), 992, 86.0, 5},
        {"before the BDS origin", MakeGpsTime(0, 1356, 13.0), -1, 604799.0, 1},
        {"BDS origin", MakeGpsTime(0, 1356, 14.0), 0, 0.0, 1},
        // 64-bit full weeks: the largest rollover that still gives a 32-bit BDS week, and the first that does not.
        {"large rollover", MakeGpsTime(2097152, 0, 100.0), 2147483648 - 1356, 86.0, 1},
        {"week beyond 32 bits", MakeGpsTime(2097152, 1356, 100.0), 0, 0.0, 0},
        {"largest rollover", MakeGpsTime(UINT32_MAX, 1023, 100.0), 0, 0.0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The markers show what the call leaves alone: the rollover and the reserved bytes must
        // survive in the refused rows too.
        GpsTime out = MakeGpsTime(77, 77, 77.0, 77);
        std::memset(out.reserved, 0x2e, sizeof out.reserved);
        GpsTime2Bd2Time(&row.gps, &out);
        EXPECT_EQ(out.week, row.week);
        EXPECT_EQ(out.sec, row.sec);
        EXPECT_EQ(out.valid, row.valid);
        EXPECT_EQ(out.rollover, 77u);
        for (uint8_t byte : out.reserved) {
            EXPECT_EQ(byte, 0x2e);
        }
    }
}

// Follows the same scheme as the BDS conversion with an origin at full GPS week 1930 and 18 s:
// 2348 - 1930 = 418, and rollover 1, week 906 is exactly week 0.
TEST(GpsTime2LeoTime, GivesTheFullLeoWeek)
{
    struct Row {
        const char *name;
        GpsTime gps;
        int32_t week;
        double sec;
    } const rows[] = {
        {"mid-week", MakeGpsTime(2, 300, 100.0), 418, 82.0},
        {"borrow a week", MakeGpsTime(2, 300, 10.0), 417, 604792.0},
        {"LEO origin", MakeGpsTime(1, 906, 18.0), 0, 0.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        GpsTime out = MakeGpsTime(77, 77, 77.0, 77);
        GpsTime2LeoTime(&row.gps, &out);
        EXPECT_EQ(out.week, row.week);
        EXPECT_EQ(out.sec, row.sec);
        EXPECT_EQ(out.valid, 1);
        EXPECT_EQ(out.rollover, 77u);
    }
}

// The Galileo week is the full GPS week less 1024, so rollover 0 has no Galileo form and is
// refused. The second is copied without folding, even at 700000. Unlike the BDS conversion, the
// flag is not copied: a non-zero input flag becomes 1. A refusal clears the three output fields.
TEST(GpsTime2GalTime, GivesTheGalileoWeek)
{
    struct Row {
        const char *name;
        GpsTime gps;
        GalTime gal;
    } const rows[] = {
        {"mid-week", MakeGpsTime(2, 300, 100.0), {1324, 100.0, 1}},
        {"Galileo origin, flag 5", MakeGpsTime(1, 0, 0.0, 5), {0, 0.0, 1}},
        {"before the first rollover", MakeGpsTime(0, 1000, 5.0), {0, 0.0, 0}},
        {"seconds not folded", MakeGpsTime(2, 300, 700000.0), {1324, 700000.0, 1}},
        {"tiny negative second passes", MakeGpsTime(2, 300, -1e-13), {1324, -1e-13, 1}},
        {"negative second", MakeGpsTime(2, 300, -1e-11), {0, 0.0, 0}},
        {"not valid", MakeGpsTime(2, 300, 100.0, 0), {0, 0.0, 0}},
        {"largest 32-bit Galileo week", MakeGpsTime(2097152, 0, 1.0), {2147482624, 1.0, 1}},
        {"week beyond 32 bits", MakeGpsTime(2097153, 0, 1.0), {0, 0.0, 0}},
        // Only the test against -1e-12 looks at the second.
        {"+infinite second passes", MakeGpsTime(2, 300, INFINITY), {1324, INFINITY, 1}},
        {"-infinite second refused", MakeGpsTime(2, 300, -INFINITY), {0, 0.0, 0}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        GalTime out{55, 55.0, 55};
        GpsTime2GalTime(&row.gps, &out);
        EXPECT_EQ(out.week, row.gal.week);
        EXPECT_EQ(out.sec, row.gal.sec);
        EXPECT_EQ(out.valid, row.gal.valid);
    }
    GalTime out{55, 55.0, 55};
    // NaN passes because a comparison of NaN with the lower limit is false, so the test for a
    // negative second does not stop it.
    const GpsTime notANumber = MakeGpsTime(2, 300, NAN);
    GpsTime2GalTime(&notANumber, &out);
    EXPECT_EQ(out.week, 1324);
    EXPECT_TRUE(std::isnan(out.sec));
    EXPECT_EQ(out.valid, 1);
    // The markers are restored because the previous call wrote to the output. A null input must
    // clear the record instead of leaving old values in it.
    out = GalTime{55, 55.0, 55};
    GpsTime2GalTime(nullptr, &out);
    EXPECT_EQ(out.week, 0);
    EXPECT_EQ(out.sec, 0.0);
    EXPECT_EQ(out.valid, 0);
}

TEST(RecordConversions, RandomInstantsAgreeWithWholeTimeArithmetic)
{
    // Starting at week 1024 keeps the Galileo week at 0 or above. BDS and LEO weeks can still be
    // negative here, -332 for BDS at the start, which is why their expected weeks use floor
    // division.
    const int64_t first = 1024 * kWeek;
    const int64_t last = (DaysFromCivil(2100, 1, 1) - kGpsOriginDay) * kDay;
    timeref::InstantSource source(0xbd5);
    for (int i = 0; i < 20000; ++i) {
        const int64_t t = source.Seconds(first, last);
        const double fraction = source.Fraction();
        // Flags 0, 1 and 2 separate the two policies: BDS and LEO pass the flag through, while
        // Galileo reduces it to 0 or 1.
        const int32_t valid = static_cast<int32_t>(source.Int(0, 2));
        const GpsTime gps = GpsOf(t, fraction, valid);
        SCOPED_TRACE(t);

        const int64_t bds = t - 14 - 1356 * kWeek;
        GpsTime out{};
        GpsTime2Bd2Time(&gps, &out);
        ASSERT_EQ(out.week, FloorDiv(bds, kWeek));
        ASSERT_EQ(out.sec, static_cast<double>(FloorMod(bds, kWeek)) + fraction);
        ASSERT_EQ(out.valid, valid);

        const int64_t leo = t - 18 - 1930 * kWeek;
        GpsTime2LeoTime(&gps, &out);
        ASSERT_EQ(out.week, FloorDiv(leo, kWeek));
        ASSERT_EQ(out.sec, static_cast<double>(FloorMod(leo, kWeek)) + fraction);
        ASSERT_EQ(out.valid, valid);

        GalTime gal{};
        GpsTime2GalTime(&gps, &gal);
        ASSERT_EQ(gal.valid, valid != 0 ? 1 : 0);
        // Week and second are compared only for accepted records, since a refused one holds zeros
        // that have no relation to t.
        if (valid != 0) {
            ASSERT_EQ(gal.week, t / kWeek - 1024);
            ASSERT_EQ(gal.sec, gps.sec);
        }
    }
}

}  // namespace

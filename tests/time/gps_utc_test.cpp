// SPDX-License-Identifier: Apache-2.0
// GPS time versus UTC: published instants, the inserted second at the end of 2016 both ways, every step of the
// built-in table, exact round trips, caller tables with a later or a negative leap second, the table's
// validity, and refusals that leave the output alone.
#include "gnsensors/gnss_time.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reference/time_reference.h"

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kWeek = 604800;

GpsTime Gps(int32_t fullWeek, double sec)
{
    GpsTime t{};
    t.rollover = static_cast<uint32_t>(fullWeek / 1024);
    t.week = fullWeek % 1024;
    t.sec = sec;
    return t;
}

Epoch Utc(int32_t y, int32_t mo, int32_t d, uint32_t h, uint32_t mi, double s) { return Epoch{y, mo, d, h, mi, s, 0}; }

void ExpectEpoch(const Epoch &e, int32_t y, int32_t mo, int32_t d, uint32_t h, uint32_t mi, double s)
{
    EXPECT_EQ(e.year, y);
    EXPECT_EQ(e.month, mo);
    EXPECT_EQ(e.day, d);
    EXPECT_EQ(e.hour, h);
    EXPECT_EQ(e.minute, mi);
    EXPECT_EQ(e.second, s);
    EXPECT_EQ(e.valid, 1);
}

Epoch EpochSentinel()
{
    Epoch e;
    std::memset(&e, 0x6B, sizeof e);
    return e;
}

GpsTime GpsSentinel()
{
    GpsTime g;
    std::memset(&g, 0x6B, sizeof g);
    return g;
}

// Published instants: the GPS origin; the first epochs of the navigation files in tests/orbits (their headers
// state 15 leap seconds in 2010 and 13 in 2005).
TEST(GpsTime2Utc, PublishedInstants)
{
    struct Row {
        const char *name;
        int32_t week;
        double sec;
        Epoch utc;
    };
    const Row rows[] = {
        {"GPS origin", 0, 0.0, Utc(1980, 1, 6, 0, 0, 0.0)},
        {"2005-04-02 00:00 GPS (13 s)", 1316, 518400.0, Utc(2005, 4, 1, 23, 59, 47.0)},
        {"2010-07-01 00:00 GPS (15 s)", 1590, 345600.0, Utc(2010, 6, 30, 23, 59, 45.0)},
        {"2009-04-01 00:00 GPS (15 s)", 1525, 259200.0, Utc(2009, 3, 31, 23, 59, 45.0)},
        {"first rollover, 1999-08-22 00:00 GPS (13 s)", 1024, 0.0, Utc(1999, 8, 21, 23, 59, 47.0)},
        {"second rollover, 2019-04-07 00:00 GPS (18 s)", 2048, 0.0, Utc(2019, 4, 6, 23, 59, 42.0)},
        {"a fraction kept", 2048, 12.125, Utc(2019, 4, 6, 23, 59, 54.125)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const GpsTime g = Gps(row.week, row.sec);
        Epoch e = EpochSentinel();
        ASSERT_EQ(GpsTime2Utc(&g, nullptr, 0, &e), 1);
        ExpectEpoch(e, row.utc.year, row.utc.month, row.utc.day, row.utc.hour, row.utc.minute, row.utc.second);
        GpsTime back = GpsSentinel();
        ASSERT_EQ(Utc2GpsTime(&row.utc, nullptr, 0, &back), 1);
        EXPECT_EQ(back.rollover, g.rollover);
        EXPECT_EQ(back.week, g.week);
        EXPECT_EQ(back.sec, g.sec);
        EXPECT_EQ(back.valid, 1);
    }
}

// The leap second at the end of 31 December 2016: GPS week 1930 began at 2017-01-01 00:00:00 GPS, 17 s before
// the step, so GPS seconds 17.x of the week are 23:59:60.x UTC. Both directions, exactly.
TEST(GpsTime2Utc, InsertedSecondOf2016BothWays)
{
    struct Row {
        double gpsSec;
        Epoch utc;
    };
    const Row rows[] = {
        {0.0, Utc(2016, 12, 31, 23, 59, 43.0)},    {16.0, Utc(2016, 12, 31, 23, 59, 59.0)},
        {16.5, Utc(2016, 12, 31, 23, 59, 59.5)},   {17.0, Utc(2016, 12, 31, 23, 59, 60.0)},
        {17.75, Utc(2016, 12, 31, 23, 59, 60.75)}, {18.0, Utc(2017, 1, 1, 0, 0, 0.0)},
        {18.5, Utc(2017, 1, 1, 0, 0, 0.5)},        {78.0, Utc(2017, 1, 1, 0, 1, 0.0)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.gpsSec);
        const GpsTime g = Gps(1930, row.gpsSec);
        Epoch e = EpochSentinel();
        ASSERT_EQ(GpsTime2Utc(&g, nullptr, 0, &e), 1);
        ExpectEpoch(e, row.utc.year, row.utc.month, row.utc.day, row.utc.hour, row.utc.minute, row.utc.second);
        GpsTime back = GpsSentinel();
        ASSERT_EQ(Utc2GpsTime(&row.utc, nullptr, 0, &back), 1);
        EXPECT_EQ(back.rollover, 1u);
        EXPECT_EQ(back.week, 1930 - 1024);
        EXPECT_EQ(back.sec, row.gpsSec);
    }
    // 23:59:60 only on a day that ends with an inserted second.
    const Epoch notLeap = Utc(2016, 12, 30, 23, 59, 60.0);
    const Epoch notLastMinute = Utc(2016, 12, 31, 23, 58, 60.0);
    GpsTime g = GpsSentinel();
    EXPECT_EQ(Utc2GpsTime(&notLeap, nullptr, 0, &g), 0);
    EXPECT_EQ(Utc2GpsTime(&notLastMinute, nullptr, 0, &g), 0);
    const Epoch past = Utc(2016, 12, 31, 23, 59, 61.0);
    EXPECT_EQ(Utc2GpsTime(&past, nullptr, 0, &g), 0);
    const GpsTime sentinel = GpsSentinel();
    EXPECT_EQ(std::memcmp(&g, &sentinel, sizeof g), 0);
}

// Every step of the built-in table: the GPS second before each new count reads 23:59:60 of the day before its
// date, and seconds around it round trip exactly; the table itself is as the bulletins give it.
TEST(GpsTime2Utc, EveryStepOfTheBuiltInTable)
{
    EXPECT_EQ(g_gpsUtcLeapSeconds[0].gpsMinusUtc, 0);
    EXPECT_EQ(g_gpsUtcLeapSeconds[GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES - 1].year, 2017);
    EXPECT_EQ(g_gpsUtcLeapSeconds[GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES - 1].gpsMinusUtc, 18);
    for (int i = 1; i < GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES; ++i) {
        const LeapSecondEntry &step = g_gpsUtcLeapSeconds[i];
        SCOPED_TRACE(step.year * 100 + step.month);
        EXPECT_EQ(step.gpsMinusUtc, i);
        EXPECT_EQ(step.day, 1);
        EXPECT_TRUE(step.month == 1 || step.month == 7);
        // 00:00:00 UTC of the date, in GPS time.
        const Epoch midnight = Utc(step.year, step.month, step.day, 0, 0, 0.0);
        GpsTime g{};
        ASSERT_EQ(Utc2GpsTime(&midnight, nullptr, 0, &g), 1);
        const double total = (g.rollover * 1024.0 + g.week) * kWeek + g.sec;
        for (double d = -3.0; d <= 3.0; d += 0.25) {
            const double t = total + d;
            const auto fullWeek = static_cast<int32_t>(std::floor(t / kWeek));
            const GpsTime at = Gps(fullWeek, t - static_cast<double>(fullWeek) * kWeek);
            Epoch e{};
            ASSERT_EQ(GpsTime2Utc(&at, nullptr, 0, &e), 1);
            if (d >= -1.0 && d < 0.0) {
                EXPECT_EQ(e.hour, 23u);
                EXPECT_EQ(e.minute, 59u);
                EXPECT_EQ(e.second, 61.0 + d);
            }
            GpsTime back{};
            ASSERT_EQ(Utc2GpsTime(&e, nullptr, 0, &back), 1);
            EXPECT_EQ(back.week, at.week);
            EXPECT_EQ(back.rollover, at.rollover);
            EXPECT_EQ(back.sec, at.sec);
        }
    }
}

// Random instants from 1980 to 2060 round trip exactly both ways (seconds of week of 64 or more); in the first
// minute of a week the UTC second rounds what it cannot hold, 2^-47 s at most.
TEST(GpsTime2Utc, RoundTripsExactly)
{
    std::mt19937_64 rng(1980);
    std::uniform_int_distribution<int32_t> week(0, 4200);
    std::uniform_real_distribution<double> sec(0.0, kWeek);
    for (int i = 0; i < 20000; ++i) {
        const GpsTime g = Gps(week(rng), sec(rng));
        Epoch e{};
        const int32_t rc = GpsTime2Utc(&g, nullptr, 0, &e);
        ASSERT_TRUE(rc == 1 || rc == 2);
        EXPECT_GE(e.second, 0.0);
        EXPECT_LT(e.second, 61.0);
        GpsTime back{};
        ASSERT_EQ(Utc2GpsTime(&e, nullptr, 0, &back), rc);
        EXPECT_EQ(back.rollover, g.rollover);
        EXPECT_EQ(back.week, g.week);
        EXPECT_EQ(back.sec, g.sec);
    }
    // A tiny negative second of week is the week's start to double resolution: never 60 s of a minute.
    const GpsTime justBefore = Gps(2000, -0x1p-80);
    Epoch start{};
    ASSERT_EQ(GpsTime2Utc(&justBefore, nullptr, 0, &start), 1);
    ExpectEpoch(start, 2018, 5, 5, 23, 59, 42.0);
    for (double early : {0x1p-60, 1.0 + 0x1p-52, 63.999999999999986}) {
        const GpsTime g = Gps(2000, early);
        Epoch e{};
        ASSERT_EQ(GpsTime2Utc(&g, nullptr, 0, &e), 1);
        GpsTime back{};
        ASSERT_EQ(Utc2GpsTime(&e, nullptr, 0, &back), 1);
        EXPECT_NEAR(back.sec, early, 0x1p-47);
    }
}

// From 28 June 2027 (the expiry of the IERS list it follows) the built-in table may miss a leap second
// announced since: the result says so. A caller's table is taken as it is.
TEST(GpsTime2Utc, ValidityOfTheBuiltInTable)
{
    const Epoch last = Utc(2027, 6, 27, 23, 59, 59.5);
    const Epoch after = Utc(2027, 6, 28, 0, 0, 0.0);
    GpsTime g{};
    EXPECT_EQ(Utc2GpsTime(&last, nullptr, 0, &g), 1);
    Epoch e{};
    EXPECT_EQ(GpsTime2Utc(&g, nullptr, 0, &e), 1);
    EXPECT_EQ(Utc2GpsTime(&after, nullptr, 0, &g), 2);
    EXPECT_EQ(GpsTime2Utc(&g, nullptr, 0, &e), 2);
    ExpectEpoch(e, 2027, 6, 28, 0, 0, 0.0);
    EXPECT_EQ(Utc2GpsTime(&after, g_gpsUtcLeapSeconds, GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES, &g), 1);
}

// A caller's table with a leap second of its own at the end of 2026, and one with a negative leap second, whose
// 23:59:59 does not exist.
TEST(GpsTime2Utc, CallerTables)
{
    std::vector<LeapSecondEntry> later(g_gpsUtcLeapSeconds,
                                       g_gpsUtcLeapSeconds + GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES);
    later.push_back(LeapSecondEntry{2027, 1, 1, 19});
    const auto n = static_cast<int32_t>(later.size());
    const Epoch leap = Utc(2026, 12, 31, 23, 59, 60.5);
    GpsTime g{};
    ASSERT_EQ(Utc2GpsTime(&leap, later.data(), n, &g), 1);
    Epoch e{};
    ASSERT_EQ(GpsTime2Utc(&g, later.data(), n, &e), 1);
    ExpectEpoch(e, 2026, 12, 31, 23, 59, 60.5);
    EXPECT_EQ(Utc2GpsTime(&leap, nullptr, 0, &g), 0);  // the built-in table has no such second

    const LeapSecondEntry negative[] = {{2020, 1, 1, 37}, {2030, 7, 1, 36}};
    const Epoch before = Utc(2030, 6, 30, 23, 59, 58.5);
    const Epoch missing = Utc(2030, 6, 30, 23, 59, 59.25);
    const Epoch afterStep = Utc(2030, 7, 1, 0, 0, 0.0);
    GpsTime a{};
    GpsTime b{};
    ASSERT_EQ(Utc2GpsTime(&before, negative, 2, &a), 1);
    ASSERT_EQ(Utc2GpsTime(&afterStep, negative, 2, &b), 1);
    EXPECT_EQ(b.sec - a.sec, 0.5);  // 23:59:58.5 to 00:00:00 is half a second
    GpsTime sentinel = GpsSentinel();
    EXPECT_EQ(Utc2GpsTime(&missing, negative, 2, &sentinel), 0);
    ASSERT_EQ(GpsTime2Utc(&a, negative, 2, &e), 1);
    ExpectEpoch(e, 2030, 6, 30, 23, 59, 58.5);
    GpsTime justBefore = b;
    justBefore.sec -= 0.25;
    ASSERT_EQ(GpsTime2Utc(&justBefore, negative, 2, &e), 1);
    ExpectEpoch(e, 2030, 6, 30, 23, 59, 58.75);
}

TEST(GpsTime2Utc, RefusalsLeaveTheOutputAlone)
{
    const LeapSecondEntry descending[] = {{2017, 1, 1, 18}, {2015, 7, 1, 17}};
    const LeapSecondEntry bigStep[] = {{2015, 7, 1, 17}, {2017, 1, 1, 19}};
    const LeapSecondEntry badDate[] = {{2015, 2, 30, 17}};
    const LeapSecondEntry late[] = {{2000, 1, 1, 13}};
    const LeapSecondEntry ancient[] = {{1972, 1, 1, -9}, {2000, 1, 1, -8}};
    struct TableRow {
        const char *name;
        const LeapSecondEntry *table;
        int32_t count;
    };
    const TableRow tables[] = {
        {"descending dates", descending, 2},
        {"a step of 2", bigStep, 2},
        {"30 February", badDate, 1},
        {"no entries", late, 0},
        {"before the table's first date", late, 1},
        {"a date before 1980", ancient, 2},
    };
    const GpsTime g = Gps(1000, 1000.0);  // 1999
    const Epoch u = Utc(1999, 3, 1, 12, 0, 0.0);
    for (const TableRow &row : tables) {
        SCOPED_TRACE(row.name);
        Epoch e = EpochSentinel();
        EXPECT_EQ(GpsTime2Utc(&g, row.table, row.count, &e), 0);
        const Epoch es = EpochSentinel();
        EXPECT_EQ(std::memcmp(&e, &es, sizeof e), 0);
        GpsTime out = GpsSentinel();
        EXPECT_EQ(Utc2GpsTime(&u, row.table, row.count, &out), 0);
        const GpsTime gs = GpsSentinel();
        EXPECT_EQ(std::memcmp(&out, &gs, sizeof out), 0);
    }

    const double badSeconds[] = {kNan, kInf, -kInf, 0x1p53};
    for (double s : badSeconds) {
        SCOPED_TRACE(s);
        const GpsTime bad = Gps(2000, s);
        Epoch e = EpochSentinel();
        EXPECT_EQ(GpsTime2Utc(&bad, nullptr, 0, &e), 0);
        const Epoch es = EpochSentinel();
        EXPECT_EQ(std::memcmp(&e, &es, sizeof e), 0);
    }
    // Before the GPS origin, with the built-in table and with one that starts before the origin: no GPS time
    // exists there.
    GpsTime early = Gps(0, -1.0);
    Epoch e = EpochSentinel();
    EXPECT_EQ(GpsTime2Utc(&early, nullptr, 0, &e), 0);
    const LeapSecondEntry fromOrigin[] = {{1980, 1, 1, 0}};  // five days before the origin
    EXPECT_EQ(GpsTime2Utc(&early, fromOrigin, 1, &e), 0);
    early.week = -5;
    early.sec = 100.0;
    EXPECT_EQ(GpsTime2Utc(&early, fromOrigin, 1, &e), 0);

    const Epoch badUtc[] = {
        Utc(2010, 13, 1, 0, 0, 0.0), Utc(2010, 0, 1, 0, 0, 0.0),  Utc(2010, 4, 31, 0, 0, 0.0),
        Utc(2010, 2, 29, 0, 0, 0.0), Utc(2010, 1, 0, 0, 0, 0.0),  Utc(2010, 1, 1, 24, 0, 0.0),
        Utc(2010, 1, 1, 0, 60, 0.0), Utc(2010, 1, 1, 0, 0, -0.1), Utc(2010, 1, 1, 0, 0, 60.0),
        Utc(2010, 1, 1, 0, 0, kNan), Utc(2010, 1, 1, 0, 0, kInf), Utc(1980, 1, 5, 23, 59, 59.0),
    };
    for (const Epoch &bad : badUtc) {
        SCOPED_TRACE(bad.month * 100 + bad.day);
        GpsTime out = GpsSentinel();
        EXPECT_EQ(Utc2GpsTime(&bad, nullptr, 0, &out), 0);
        const GpsTime gs = GpsSentinel();
        EXPECT_EQ(std::memcmp(&out, &gs, sizeof out), 0);
    }
    // The last instant of a week: a fraction that rounds the second of week up to 604800 gives second 0 of
    // the next week (2019-04-06 23:59:41.99999999999999 UTC is 604799.99999999999999 s of GPS week 2047).
    const Epoch endOfWeek = Utc(2019, 4, 6, 23, 59, 41.99999999999999);
    GpsTime wrapped{};
    ASSERT_EQ(Utc2GpsTime(&endOfWeek, nullptr, 0, &wrapped), 1);
    EXPECT_EQ(wrapped.week, 0);
    EXPECT_EQ(wrapped.rollover, 2u);
    EXPECT_EQ(wrapped.sec, 0.0);

    // 29 February of a leap year is a date; reserved is not written.
    const Epoch leapDay = Utc(2012, 2, 29, 12, 0, 0.0);
    GpsTime out = GpsSentinel();
    EXPECT_EQ(Utc2GpsTime(&leapDay, nullptr, 0, &out), 1);
    const GpsTime gs = GpsSentinel();
    EXPECT_EQ(std::memcmp(out.reserved, gs.reserved, sizeof out.reserved), 0);
}

// A fraction that rounds the reading up to a whole second is that second's reading: at the end of a minute the
// next minute's 0.0, never 60 outside an inserted second, nor 61 (each row fails without the carry).
TEST(GpsTime2Utc, ARoundedUpReadingCarriesIntoTheNextMinute)
{
    // A left-out second at the end of Saturday 6 July 2030 (GPS week 2635 begins on the Sunday): the step
    // comes into force at GPS second 19 of that week, so 19 - 2^-48 is 23:59:58.999999999999996 UTC.
    const LeapSecondEntry negative[] = {{2020, 1, 1, 20}, {2030, 7, 7, 19}};
    struct Row {
        const char *name;
        GpsTime gps;
        const LeapSecondEntry *table;
        int32_t count;
        Epoch utc;
    };
    const Row rows[] = {
        {"a tiny negative second of week, 1980-03-08 23:59:59.9999999999999996", Gps(9, -4.3e-16), nullptr, 0,
         Utc(1980, 3, 9, 0, 0, 0.0)},
        {"the end of the inserted second of 2016", Gps(1930, 17.999999999999996), nullptr, 0,
         Utc(2017, 1, 1, 0, 0, 0.0)},
        {"an ordinary midnight, 2018-05-05 23:59:59.999999999999996", Gps(2000, 17.999999999999996), nullptr, 0,
         Utc(2018, 5, 6, 0, 0, 0.0)},
        {"the end of the minute before a left-out second", Gps(2635, 19.0 - 0x1p-48), negative, 2,
         Utc(2030, 7, 7, 0, 0, 0.0)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Epoch e = EpochSentinel();
        ASSERT_EQ(GpsTime2Utc(&row.gps, row.table, row.count, &e), 1);
        ExpectEpoch(e, row.utc.year, row.utc.month, row.utc.day, row.utc.hour, row.utc.minute, row.utc.second);
        GpsTime back{};
        ASSERT_EQ(Utc2GpsTime(&e, row.table, row.count, &back), 1);
    }
    // Fractions just below 1 at the last second of each kind of minute, at a second of week below 64 where
    // the GPS second is finer than the UTC one: the reading stays inside its minute and converts back.
    for (double below : {0x1p-53, 0x1p-52, 0x1p-50, 0x1p-48, 0x1p-47, 0x1p-46}) {
        for (double sec : {17.0, 41.0, 59.0}) {  // week 1930: the inserted second, 23:59:59 of 1 Jan; week 2000
            for (int32_t week : {1930, 2000}) {
                const GpsTime g = Gps(week, sec - below);
                Epoch e{};
                ASSERT_EQ(GpsTime2Utc(&g, nullptr, 0, &e), 1);
                const bool inserted = e.year == 2016 && e.hour == 23 && e.minute == 59;
                EXPECT_LT(e.second, inserted ? 61.0 : 60.0);
                GpsTime back{};
                ASSERT_EQ(Utc2GpsTime(&e, nullptr, 0, &back), 1);
                EXPECT_NEAR(back.sec + (back.week - g.week) * double{kWeek}, g.sec, 0x1p-47);
            }
        }
    }
}

// Random leap-second tables, some of them spoilt in one field, and times around their steps; fractions near
// 0 and 1 among them.
class TableDraw {
public:
    explicit TableDraw(uint64_t seed) : rng_(seed) {}

    std::vector<LeapSecondEntry> Table()
    {
        std::vector<LeapSecondEntry> t;
        const int32_t n = Pick(1, 8);
        int64_t days = Pick(0, 20000);  // from 1980-01-01
        int32_t count = Pick(-5, 40);
        for (int32_t k = 0; k < n; ++k) {
            int64_t y = 0;
            int32_t m = 0;
            int32_t d = 0;
            CivilFromDays(days + 3652, &y, &m, &d);  // 1970 + 3652 days = 1980-01-01
            t.push_back(LeapSecondEntry{static_cast<int32_t>(y), m, d, count});
            days += Pick(1, 2000);
            count += Pick(0, 1) == 0 ? -1 : 1;
        }
        if (Pick(0, 3) == 0) {  // spoil one field
            LeapSecondEntry &e = t[static_cast<size_t>(Pick(0, n - 1))];
            switch (Pick(0, 4)) {
                case 0: e.month = Pick(-1, 14); break;
                case 1: e.day = Pick(28, 32); break;
                case 2: e.gpsMinusUtc += Pick(-2, 2); break;
                case 3: e.year = Pick(1975, 2100); break;
                default: e.day = Pick(0, 2); break;
            }
        }
        return t;
    }

    // A GPS time near one of the steps of t (or anywhere from 1980 to 2100).
    GpsTime Near(const std::vector<LeapSecondEntry> &t)
    {
        double total = 0.0;
        if (Pick(0, 4) == 0) {
            total = std::uniform_real_distribution<double>(-1e3, 3.8e9)(rng_);
        } else {
            const LeapSecondEntry &e = t[static_cast<size_t>(Pick(0, static_cast<int32_t>(t.size()) - 1))];
            Epoch mid = Utc(e.year, e.month, e.day, 0, 0, 0.0);
            const int64_t day = DaysFrom1970(mid) - 3657;  // days from the GPS origin
            total = static_cast<double>(day) * 86400.0 + e.gpsMinusUtc + Pick(-70, 70);
        }
        const auto week = static_cast<int32_t>(std::floor(total / kWeek));
        double sec = total - static_cast<double>(week) * kWeek;
        switch (Pick(0, 3)) {
            case 0: sec += 1.0 - std::ldexp(1.0, -Pick(40, 60)); break;
            case 1: sec += std::ldexp(1.0, -Pick(40, 60)); break;
            case 2: sec += std::uniform_real_distribution<double>(0.0, 1.0)(rng_); break;
            default: break;
        }
        if (Pick(0, 9) == 0) {
            sec = -std::ldexp(1.0, -Pick(40, 60));  // the week's first instant, from below
        }
        return Gps(week, sec);
    }

    Epoch UtcNear(const std::vector<LeapSecondEntry> &t)
    {
        const LeapSecondEntry &e = t[static_cast<size_t>(Pick(0, static_cast<int32_t>(t.size()) - 1))];
        int64_t y = 0;
        int32_t m = 0;
        int32_t d = 0;
        const int64_t day = DaysFrom1970(Utc(e.year, e.month, e.day, 0, 0, 0.0)) - Pick(0, 1);
        CivilFromDays(day, &y, &m, &d);
        const uint32_t hour = Pick(0, 3) == 0 ? static_cast<uint32_t>(Pick(0, 24)) : 23u;
        const uint32_t minute = Pick(0, 3) == 0 ? static_cast<uint32_t>(Pick(0, 60)) : 59u;
        double second = Pick(57, 61) + std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
        if (Pick(0, 3) == 0) {
            second = std::nextafter(static_cast<double>(Pick(58, 61)), 0.0);
        }
        return Utc(static_cast<int32_t>(y), m, d, hour, minute, second);
    }

private:
    int32_t Pick(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng_); }

    static int64_t DaysFrom1970(const Epoch &e)
    {
        const int64_t y = e.month <= 2 ? int64_t{e.year} - 1 : e.year;
        const int64_t era = (y >= 0 ? y : y - 399) / 400;
        const int64_t yoe = y - era * 400;
        const int64_t mp = e.month > 2 ? e.month - 3 : e.month + 9;
        const int64_t doy = (153 * mp + 2) / 5 + e.day - 1;
        return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    }

    static void CivilFromDays(int64_t days, int64_t *year, int32_t *month, int32_t *day)
    {
        const int64_t z = days + 719468;
        const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        const int64_t doe = z - era * 146097;
        const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const int64_t mp = (5 * doy + 2) / 153;
        *day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
        *month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
        *year = yoe + era * 400 + (*month <= 2 ? 1 : 0);
    }

    std::mt19937_64 rng_;
};

template <class T>
T Sentinel()
{
    T value;
    std::memset(&value, 0x6B, sizeof value);
    return value;
}

template <class T>
bool SameBytes(const T &a, const T &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The prepared tables and the bisection give what the in-order walk gives, bit for bit and with the same result,
// for the built-in table (by null, by its own pointer, and as a LeapSecondTable), for random caller tables, and
// for those as LeapSecondTables with an expiry among their steps.
TEST(GpsTime2Utc, EqualsTheInOrderReference)
{
    TableDraw draw(20270628);
    LeapSecondTable builtIn{};
    GetBuiltInLeapSecondTable(&builtIn);
    const std::vector<LeapSecondEntry> builtInEntries(g_gpsUtcLeapSeconds,
                                                      g_gpsUtcLeapSeconds + GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES);
    int32_t converted = 0;
    for (int i = 0; i < 40000; ++i) {
        const bool own = i % 4 != 0;
        const std::vector<LeapSecondEntry> t = own ? draw.Table() : builtInEntries;
        const LeapSecondEntry *entries = own ? t.data() : (i % 8 == 0 ? nullptr : g_gpsUtcLeapSeconds);
        const auto n = static_cast<int32_t>(t.size());
        LeapSecondTable table = builtIn;
        table.count = n;
        std::memcpy(table.entries, t.data(), t.size() * sizeof t[0]);
        const LeapSecondEntry &expiry = t[static_cast<size_t>(i) % t.size()];
        table.expiryYear = expiry.year;
        table.expiryMonth = expiry.month;
        table.expiryDay = expiry.day;
        for (int j = 0; j < 4; ++j) {
            const GpsTime g = draw.Near(t);
            Epoch a = Sentinel<Epoch>();
            Epoch b = Sentinel<Epoch>();
            const int32_t rc = GpsTime2Utc(&g, entries, n, &a);
            ASSERT_EQ(rc, gnsensors::reference::GpsTime2Utc(&g, entries, n, &b)) << i;
            ASSERT_TRUE(SameBytes(a, b)) << i;
            converted += rc != 0 ? 1 : 0;
            a = Sentinel<Epoch>();
            b = Sentinel<Epoch>();
            ASSERT_EQ(GpsTime2UtcTable(&g, &table, &a), gnsensors::reference::GpsTime2UtcTable(&g, &table, &b)) << i;
            ASSERT_TRUE(SameBytes(a, b)) << i;

            const Epoch u = draw.UtcNear(t);
            GpsTime c = Sentinel<GpsTime>();
            GpsTime d = Sentinel<GpsTime>();
            ASSERT_EQ(Utc2GpsTime(&u, entries, n, &c), gnsensors::reference::Utc2GpsTime(&u, entries, n, &d)) << i;
            ASSERT_TRUE(SameBytes(c, d)) << i;
            c = Sentinel<GpsTime>();
            d = Sentinel<GpsTime>();
            ASSERT_EQ(Utc2GpsTimeTable(&u, &table, &c), gnsensors::reference::Utc2GpsTimeTable(&u, &table, &d)) << i;
            ASSERT_TRUE(SameBytes(c, d)) << i;
        }
    }
    EXPECT_GT(converted, 40000);  // most draws convert: the comparison is not only of refusals
}

}  // namespace

// SPDX-License-Identifier: Apache-2.0
// GPS to UTC from the broadcast parameters: against the table conversion (an independent walk) through the
// leap second of 2016 and a negative one, second by second across the six-hour span; the parameters of real
// navigation files; the truncated weeks; and the refusals.
#include "gnsensors/gnss_time.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

GpsTime Gps(int64_t fullWeek, double sec)
{
    GpsTime t{};
    t.rollover = static_cast<uint32_t>(fullWeek / 1024);
    t.week = static_cast<int32_t>(fullWeek % 1024);
    t.sec = sec;
    return t;
}

Epoch Sentinel()
{
    Epoch e;
    std::memset(&e, 0x3C, sizeof e);
    return e;
}

// No clock terms, so the broadcast conversion must read every instant as a table with the same steps does.
GpsUtcParams Leap(int32_t wnLsf, int32_t dn, int32_t dtLs, int32_t dtLsf)
{
    GpsUtcParams p{};
    p.wnt = wnLsf;
    p.dtLs = dtLs;
    p.wnLsf = wnLsf;
    p.dn = dn;
    p.dtLsf = dtLsf;
    return p;
}

// Instants around an event (every second of 7 h either side, with fractions at both ends of the second) and
// across the weeks the parameters can serve, converted both ways.
void ExpectAgreesWithTable(const GpsUtcParams &p, const LeapSecondEntry *table, int32_t count, int64_t eventWeek,
                           int64_t firstWeek, int64_t lastWeek)
{
    const double eventSeconds = static_cast<double>(eventWeek + 1) * 604800.0;  // DN 7: the week's end
    std::mt19937_64 rng(static_cast<uint64_t>(eventWeek));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int64_t s = -7 * 3600; s <= 7 * 3600; ++s) {
        const double total = eventSeconds + static_cast<double>(s);
        const auto week = static_cast<int64_t>(std::floor(total / 604800.0));
        const double base = total - static_cast<double>(week) * 604800.0;
        for (double sec : {base, base + 0.5, base + unit(rng), std::nextafter(base + 1.0, 0.0)}) {
            const GpsTime g = Gps(week, sec);
            Epoch a = Sentinel();
            Epoch b = Sentinel();
            ASSERT_EQ(GpsTime2UtcBroadcast(&g, &p, &a), 1) << s;
            ASSERT_EQ(GpsTime2Utc(&g, table, count, &b), 1) << s;
            ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << s << " " << sec;
        }
    }
    for (int i = 0; i < 20000; ++i) {
        const int64_t week = firstWeek + static_cast<int64_t>(unit(rng) * static_cast<double>(lastWeek - firstWeek));
        const GpsTime g = Gps(week, unit(rng) * 604800.0);
        Epoch a = Sentinel();
        Epoch b = Sentinel();
        ASSERT_EQ(GpsTime2UtcBroadcast(&g, &p, &a), 1);
        ASSERT_EQ(GpsTime2Utc(&g, table, count, &b), 1);
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << week << " " << g.sec;
    }
}

// The leap second at the end of Saturday 31 December 2016, the last day of GPS week 1929, announced with
// WN_LSF 1929 and DN 7; the built-in table has it. From 1 July 2015 (17 s) to week 1929 + 127.
TEST(GpsTime2UtcBroadcast, AgreesWithTheTableThroughTheLeapSecondOf2016)
{
    ExpectAgreesWithTable(Leap(1929 % 256, 7, 17, 18), nullptr, 0, 1929, 1852, 1929 + 127);
    // The same event given as a full week, as RINEX 3 writes it, and as a 10-bit week.
    ExpectAgreesWithTable(Leap(1929, 7, 17, 18), nullptr, 0, 1929, 1852, 1929 + 100);
    ExpectAgreesWithTable(Leap(1929 - 1024, 7, 17, 18), nullptr, 0, 1929, 1852, 1929 + 100);
}

// A left-out second at the end of Saturday 6 July 2030 (the last day of GPS week 2634): 23:59:59 never appears.
TEST(GpsTime2UtcBroadcast, AgreesWithTheTableThroughANegativeLeapSecond)
{
    const LeapSecondEntry table[] = {{2017, 1, 1, 18}, {2030, 7, 7, 17}};
    ExpectAgreesWithTable(Leap(2634 % 256, 7, 18, 17), table, 2, 2634, 2634 - 127, 2634 + 127);
    GpsTime g = Gps(2634, 604800.0 - 6.5);  // 2030-07-06 23:59:??: with 18 s this would be 23:59:41.5
    Epoch e{};
    const GpsUtcParams p = Leap(2634 % 256, 7, 18, 17);
    for (double sec = 604800.0 - 19.5; sec < 604800.0; sec += 0.5) {
        g.sec = sec;
        ASSERT_EQ(GpsTime2UtcBroadcast(&g, &p, &e), 1);
        EXPECT_FALSE(e.hour == 23 && e.minute == 59 && e.second >= 59.0) << sec;
    }
}

// The GPS-UTC parameters of the navigation files in tests/data/gnss, at instants of their days; UTC is
// GPS - delta t_LS - (A0 + A1 (t_E - t_ot + 604800 (WN - WN_t))).
TEST(GpsTime2UtcBroadcast, RealNavigationHeaders)
{
    struct Row {
        const char *name;
        GpsUtcParams p;
        GpsTime gps;
        Epoch utc;
    };
    const Row rows[] = {
        // base.nav of the 2024 pair: GPUT -9.3132257462E-10 -7.993605777E-15 319488 2320, LEAP SECONDS 18;
        // 2024-06-24 08:20:00 GPS: A0 + A1 (116400 - 319488) = 6.920828354193759e-10 s.
        {"2024, RINEX 3", {-9.3132257462E-10, -7.993605777E-15, 319488, 2320, 18, 0, 0, 18}, Gps(2320, 116400.0),
         {2024, 6, 24, 8, 19, 41.99999999930792, 1}},
        // 07590920.05n: DELTA-UTC -2.793967723850D-09 -5.329070518200D-15 61440 1061 (week 1317 modulo 256),
        // 13 leap seconds; 2005-04-02 00:00 GPS is week 1316, 518400 s: dt = 518400 - 61440 - 604800.
        {"2005, RINEX 2, t_ot in the next week", {-2.793967723850E-09, -5.329070518200E-15, 61440, 1061, 13, 0, 0, 13},
         Gps(1316, 518400.0), {2005, 4, 1, 23, 59, 47.00000000200612, 1}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Epoch e = Sentinel();
        ASSERT_EQ(GpsTime2UtcBroadcast(&row.gps, &row.p, &e), 1);
        EXPECT_EQ(e.year, row.utc.year);
        EXPECT_EQ(e.month, row.utc.month);
        EXPECT_EQ(e.day, row.utc.day);
        EXPECT_EQ(e.hour, row.utc.hour);
        EXPECT_EQ(e.minute, row.utc.minute);
        EXPECT_NEAR(e.second, row.utc.second, 1e-13);
        EXPECT_EQ(e.valid, 1);
        // WN_t one week off changes the drift term by 604800 A1: the week is read, not ignored.
        GpsUtcParams off = row.p;
        off.wnt += 1;
        Epoch o{};
        ASSERT_EQ(GpsTime2UtcBroadcast(&row.gps, &off, &o), 1);
        EXPECT_NEAR(o.second - e.second, 604800.0 * row.p.a1, 1e-13);
    }
    // A0 of half a second: UTC is half a second earlier.
    GpsUtcParams half = Leap(0, 0, 18, 18);
    half.a0 = 0.5;
    const GpsTime g = Gps(2320, 116400.0);
    Epoch e{};
    ASSERT_EQ(GpsTime2UtcBroadcast(&g, &half, &e), 1);
    EXPECT_EQ(e.minute, 19u);
    EXPECT_EQ(e.second, 41.5);
}

TEST(GpsTime2UtcBroadcast, RefusalsLeaveTheOutputAlone)
{
    const GpsUtcParams good = Leap(1929 % 256, 7, 17, 18);
    struct Row {
        const char *name;
        GpsUtcParams p;
        GpsTime gps;
    };
    auto with = [&good](void (*change)(GpsUtcParams &)) {
        GpsUtcParams p = good;
        change(p);
        return p;
    };
    const GpsTime now = Gps(1929, 1000.0);
    const Row rows[] = {
        {"A0 NaN", with([](GpsUtcParams &p) { p.a0 = kNan; }), now},
        {"A0 of 2 s", with([](GpsUtcParams &p) { p.a0 = 2.0; }), now},
        {"A1 infinite", with([](GpsUtcParams &p) { p.a1 = -kInf; }), now},
        {"A1 of 2^-27", with([](GpsUtcParams &p) { p.a1 = 0x1p-27; }), now},
        {"t_ot negative", with([](GpsUtcParams &p) { p.tot = -1; }), now},
        {"t_ot a week", with([](GpsUtcParams &p) { p.tot = 604800; }), now},
        {"delta t_LS 128", with([](GpsUtcParams &p) { p.dtLs = 128; p.dtLsf = 128; }), now},
        {"two leap seconds at once", with([](GpsUtcParams &p) { p.dtLsf = 19; }), now},
        {"DN 0 with an event", with([](GpsUtcParams &p) { p.dn = 0; }), now},
        {"DN 8 with an event", with([](GpsUtcParams &p) { p.dn = 8; }), now},
        {"sec NaN", good, Gps(1929, kNan)},
        {"sec 2^52", good, Gps(1929, 0x1p52)},
        {"before the GPS origin", good, Gps(0, -1.0)},
        {"UTC before the origin's midnight", Leap(0, 0, 18, 18), Gps(0, 5.0)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Epoch e = Sentinel();
        EXPECT_EQ(GpsTime2UtcBroadcast(&row.gps, &row.p, &e), 0);
        const Epoch s = Sentinel();
        EXPECT_EQ(std::memcmp(&e, &s, sizeof e), 0);
    }
    // Without an event (delta t_LSF = delta t_LS), WN_LSF and DN are not read: a header with only the count.
    GpsUtcParams countOnly = Leap(0, 0, 18, 18);
    countOnly.wnLsf = -99999;
    Epoch e{};
    const GpsTime g = Gps(2320, 116400.0);
    ASSERT_EQ(GpsTime2UtcBroadcast(&g, &countOnly, &e), 1);
    EXPECT_EQ(e.second, 42.0);
}

}  // namespace

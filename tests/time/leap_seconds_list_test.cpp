// SPDX-License-Identifier: Apache-2.0
// The IERS leap-second list: the real file (tests/data/time) gives exactly the built-in table; its hash catches
// an edited or cut file; lists written here (hashed with the SHA-1 that sha1_test checks) cover a future and a
// negative leap second, line ends, the list's bounds and every refusal with its line; and a parsed table carries
// its expiry into the conversions.
#include "gnsensors/gnss_time.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "time/sha1.h"

namespace {

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string &RealList()
{
    static const std::string text = ReadFile(std::string(GNS_TIME_DATA_DIR) + "/leap-seconds.list");
    return text;
}

int32_t Parse(const std::string &text, LeapSecondTable *table, uint32_t *line)
{
    return ParseLeapSecondsList(text.data(), static_cast<uint32_t>(text.size()), table, line);
}

LeapSecondTable Sentinel()
{
    LeapSecondTable t;
    std::memset(&t, 0x5A, sizeof t);
    return t;
}

// A list in the file's layout: update and expiry lines, the data lines, and a hash line over them.
struct ListText {
    std::string updated = "3992312697";
    std::string expiry = "4023129600";
    std::vector<std::pair<std::string, std::string>> data;  // NTP timestamp, TAI - UTC, as written
    std::string eol = "\n";

    std::string HashLine() const
    {
        gnsensors::gnss_time::Sha1 sha;
        auto feed = [&sha](const std::string &s) { sha.Update(reinterpret_cast<const uint8_t *>(s.data()), s.size()); };
        feed(updated);
        feed(expiry);
        for (const auto &d : data) {
            feed(d.first);
            feed(d.second);
        }
        uint32_t h[5];
        sha.Finish(h);
        char line[64];
        std::snprintf(line, sizeof line, "#h\t%x %x %x %x %x", h[0], h[1], h[2], h[3], h[4]);
        return line;
    }

    std::string Text() const
    {
        std::string s = "#\tA leap-second list" + eol + "#$\t" + updated + eol + "#@\t" + expiry + eol;
        for (const auto &d : data) {
            s += d.first + "\t" + d.second + "\t# a step" + eol;
        }
        return s + HashLine() + eol;
    }
};

// NTP timestamp of 00:00:00 UTC of a date, as text.
std::string Ntp(int y, int m, int d)
{
    const int64_t yy = m <= 2 ? y - 1 : y;
    const int64_t era = yy / 400;
    const int64_t yoe = yy - era * 400;
    const int64_t mp = m > 2 ? m - 3 : m + 9;
    const int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const int64_t days1970 = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    return std::to_string((days1970 + 25567) * 86400);  // 1900-01-01 is 25567 days before 1970
}

// The data lines of the real list.
ListText RealData()
{
    ListText list;
    const std::pair<int, int> steps[] = {{1972, 1}, {1972, 7}, {1973, 1}, {1974, 1}, {1975, 1}, {1976, 1}, {1977, 1},
                                         {1978, 1}, {1979, 1}, {1980, 1}, {1981, 7}, {1982, 7}, {1983, 7}, {1985, 7},
                                         {1988, 1}, {1990, 1}, {1991, 1}, {1992, 7}, {1993, 7}, {1994, 7}, {1996, 1},
                                         {1997, 7}, {1999, 1}, {2006, 1}, {2009, 1}, {2012, 7}, {2015, 7}, {2017, 1}};
    int tai = 10;
    for (const auto &s : steps) {
        list.data.emplace_back(Ntp(s.first, s.second, 1), std::to_string(tai++));
    }
    return list;
}

TEST(ParseLeapSecondsList, TheRealListGivesTheBuiltInTable)
{
    ASSERT_GT(RealList().size(), 4000u);
    LeapSecondTable parsed = Sentinel();
    uint32_t line = 99;
    ASSERT_EQ(Parse(RealList(), &parsed, &line), GNSENSORS_TIME_CONVERTED);
    EXPECT_EQ(line, 0u);
    LeapSecondTable builtIn = Sentinel();
    GetBuiltInLeapSecondTable(&builtIn);
    EXPECT_EQ(std::memcmp(&parsed, &builtIn, sizeof parsed), 0);  // every byte, the zero tail included
    ASSERT_EQ(parsed.count, GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES);
    EXPECT_EQ(std::memcmp(parsed.entries, g_gpsUtcLeapSeconds, sizeof g_gpsUtcLeapSeconds), 0);
    EXPECT_EQ(parsed.expiryYear * 10000 + parsed.expiryMonth * 100 + parsed.expiryDay, 20270628);  // "28 June 2027"
    EXPECT_EQ(parsed.updatedYear * 10000 + parsed.updatedMonth * 100 + parsed.updatedDay, 20260706);
    // The list written here from the same steps is the same list: its hash is the real file's.
    const std::string real = RealList();
    EXPECT_NE(real.find(RealData().HashLine().substr(3)), std::string::npos) << RealData().HashLine();
}

// The hash covers the update, the expiry and both numbers of every data line, not the comments; a file cut
// anywhere before its hash line is refused.
TEST(ParseLeapSecondsList, TheHashCatchesEditsAndCuts)
{
    const std::string real = RealList();
    struct Row {
        const char *name;
        std::string from;
        std::string to;
        int32_t rc;
    };
    const Row rows[] = {
        {"a comment changed", "# 1 Jan 2017", "# 1 Jan 2018", GNSENSORS_TIME_CONVERTED},
        {"the expiry moved a year", "#@\t4023129600", "#@\t4054665600", GNSENSORS_TIME_LIST_BAD_HASH},
        {"the update changed", "#$\t3992312697", "#$\t3992312698", GNSENSORS_TIME_LIST_BAD_HASH},
        {"the last count", "3692217600      37", "3692217600      36", GNSENSORS_TIME_LIST_BAD_TABLE},
        {"a count before 1980", "2272060800      10", "2272060800      9", GNSENSORS_TIME_LIST_BAD_HASH},
        {"a digit of the hash", "#h\ta9bad145", "#h\ta9bad146", GNSENSORS_TIME_LIST_BAD_HASH},
        {"the hash line removed", "#h\ta9bad145 84c31c70 758402aa b37bfd54 5923836a", "",
         GNSENSORS_TIME_LIST_BAD_HASH},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string text = real;
        const size_t at = text.find(row.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, row.from.size(), row.to);
        LeapSecondTable t = Sentinel();
        EXPECT_EQ(Parse(text, &t, nullptr), row.rc);
        if (row.rc != GNSENSORS_TIME_CONVERTED) {
            const LeapSecondTable s = Sentinel();
            EXPECT_EQ(std::memcmp(&t, &s, sizeof t), 0);
        }
    }
    // Cut at every line end before the hash line.
    const size_t hashAt = real.find("#h");
    for (size_t cut = real.find('\n'); cut < hashAt; cut = real.find('\n', cut + 1)) {
        LeapSecondTable t{};
        const int32_t rc = Parse(real.substr(0, cut + 1), &t, nullptr);
        EXPECT_TRUE(rc == GNSENSORS_TIME_LIST_BAD_HASH || rc == GNSENSORS_TIME_LIST_INCOMPLETE) << cut;
    }
}

// Lists the IERS may publish: a leap second at the end of 2027 (a caller's table then knows 23:59:60 that the
// built-in one refuses) and a negative one; CRLF line ends; a list that begins after the GPS origin.
TEST(ParseLeapSecondsList, FutureListsAndTheirTables)
{
    ListText later = RealData();
    later.data.emplace_back(Ntp(2028, 1, 1), "38");
    later.expiry = Ntp(2028, 6, 28);
    later.eol = "\r\n";
    LeapSecondTable t{};
    uint32_t line = 7;
    ASSERT_EQ(Parse(later.Text(), &t, &line), GNSENSORS_TIME_CONVERTED);
    EXPECT_EQ(line, 0u);
    ASSERT_EQ(t.count, 20);
    EXPECT_EQ(t.entries[19].year * 10000 + t.entries[19].month * 100 + t.entries[19].day, 20280101);
    EXPECT_EQ(t.entries[19].gpsMinusUtc, 19);
    const Epoch leap = {2027, 12, 31, 23, 59, 60.5, 0};
    GpsTime g{};
    ASSERT_EQ(Utc2GpsTimeTable(&leap, &t, &g), GNSENSORS_TIME_CONVERTED);
    Epoch e{};
    ASSERT_EQ(GpsTime2UtcTable(&g, &t, &e), GNSENSORS_TIME_CONVERTED);
    EXPECT_EQ(e.second, 60.5);
    EXPECT_EQ(Utc2GpsTimeTable(&leap, nullptr, &g), GNSENSORS_TIME_REFUSED);  // no such second in the built-in

    ListText negative = RealData();
    negative.data.emplace_back(Ntp(2029, 7, 1), "36");
    negative.expiry = Ntp(2030, 1, 1);
    ASSERT_EQ(Parse(negative.Text(), &t, nullptr), GNSENSORS_TIME_CONVERTED);
    EXPECT_EQ(t.entries[t.count - 1].gpsMinusUtc, 17);
    const Epoch leftOut = {2029, 6, 30, 23, 59, 59.5, 0};
    EXPECT_EQ(Utc2GpsTimeTable(&leftOut, &t, &g), GNSENSORS_TIME_REFUSED);

    ListText recent;
    recent.data = {{Ntp(2015, 7, 1), "36"}, {Ntp(2017, 1, 1), "37"}};
    ASSERT_EQ(Parse(recent.Text(), &t, nullptr), GNSENSORS_TIME_CONVERTED);
    ASSERT_EQ(t.count, 2);
    EXPECT_EQ(t.entries[0].year, 2015);
    EXPECT_EQ(t.entries[0].gpsMinusUtc, 17);
}

// Every refusal, with the line it names, and the table left alone.
TEST(ParseLeapSecondsList, RefusalsNameTheLine)
{
    struct Row {
        const char *name;
        std::string text;
        int32_t rc;
        uint32_t line;  // of the fault, 0 when it is in no one line
    };
    ListText base = RealData();
    auto with = [&base](int index, const std::string &ntp, const std::string &tai) {
        ListText l = base;
        l.data[static_cast<size_t>(index)] = {ntp, tai};
        return l.Text();
    };
    ListText tooMany = base;
    for (int k = 0; k < GNSENSORS_LEAP_SECOND_TABLE_CAPACITY; ++k) {
        tooMany.data.emplace_back(Ntp(2018 + k, 1, 1), std::to_string(38 + k));
    }
    ListText exactlyFull = base;
    for (int k = 0; k < GNSENSORS_LEAP_SECOND_TABLE_CAPACITY - GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES; ++k) {
        exactlyFull.data.emplace_back(Ntp(2018 + k, 1, 1), std::to_string(38 + k));
    }
    ListText noData = base;
    noData.data.clear();
    const std::string good = base.Text();
    std::string nul = good;
    nul[good.find("# a step") + 3] = '\0';
    // Lines: 1 comment, 2 update, 3 expiry, then data line k on line 4 + k.
    const Row rows[] = {
        {"the list as written", good, GNSENSORS_TIME_CONVERTED, 0},
        {"exactly full", exactlyFull.Text(), GNSENSORS_TIME_CONVERTED, 0},
        {"one step too many", tooMany.Text(), GNSENSORS_TIME_LIST_TOO_MANY, 0},
        {"empty", "", GNSENSORS_TIME_LIST_INCOMPLETE, 0},
        {"no data lines", noData.Text(), GNSENSORS_TIME_LIST_INCOMPLETE, 0},
        {"no expiry", good.substr(0, good.find("#@")) + good.substr(good.find("\n", good.find("#@")) + 1),
         GNSENSORS_TIME_LIST_INCOMPLETE, 0},
        {"a second expiry line", good + "#@ 4023129600\n", GNSENSORS_TIME_LIST_BAD_LINE, 33},
        {"a second hash line", good + base.HashLine() + "\n", GNSENSORS_TIME_LIST_BAD_LINE, 33},
        {"a hash of four words", good.substr(0, good.rfind(' ')) + "\n", GNSENSORS_TIME_LIST_BAD_LINE, 32},
        {"a hash word of nine digits", good.substr(0, good.rfind(' ')) + " 123456789\n", GNSENSORS_TIME_LIST_BAD_LINE,
         32},
        {"a NUL in a comment", nul, GNSENSORS_TIME_LIST_BAD_LINE, 4},
        {"letters in a timestamp", with(3, "23352x9200", "13"), GNSENSORS_TIME_LIST_BAD_LINE, 7},
        {"one number", with(3, Ntp(1974, 1, 1), ""), GNSENSORS_TIME_LIST_BAD_LINE, 7},
        {"sixteen digits", with(3, "0" + Ntp(1974, 1, 1) + "00000", "13"), GNSENSORS_TIME_LIST_BAD_LINE, 7},
        {"a count beyond 10^9", with(27, Ntp(2017, 1, 1), "1000000001"), GNSENSORS_TIME_LIST_BAD_LINE, 31},
        {"not at midnight", with(3, "2335219201", "13"), GNSENSORS_TIME_LIST_BAD_TABLE, 7},
        {"not ascending", with(3, Ntp(1972, 7, 1), "13"), GNSENSORS_TIME_LIST_BAD_TABLE, 7},
        {"a step of 2 after 1980", with(27, Ntp(2017, 1, 1), "38"), GNSENSORS_TIME_LIST_BAD_TABLE, 31},
        {"no step after 1980", with(27, Ntp(2017, 1, 1), "36"), GNSENSORS_TIME_LIST_BAD_TABLE, 31},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LeapSecondTable t = Sentinel();
        uint32_t line = 99;
        EXPECT_EQ(Parse(row.text, &t, &line), row.rc);
        EXPECT_EQ(line, row.line);
        if (row.rc != GNSENSORS_TIME_CONVERTED) {
            const LeapSecondTable s = Sentinel();
            EXPECT_EQ(std::memcmp(&t, &s, sizeof t), 0);
        }
    }
    // Arguments.
    LeapSecondTable t = Sentinel();
    EXPECT_EQ(ParseLeapSecondsList(good.data(), static_cast<uint32_t>(good.size()), nullptr, nullptr),
              GNSENSORS_TIME_REFUSED);
    EXPECT_EQ(ParseLeapSecondsList(nullptr, 5, &t, nullptr), GNSENSORS_TIME_REFUSED);
    EXPECT_EQ(ParseLeapSecondsList(nullptr, 0, &t, nullptr), GNSENSORS_TIME_LIST_INCOMPLETE);
    std::string huge = good + std::string(GNSENSORS_LEAP_SECONDS_LIST_MAX_BYTES, '#');
    EXPECT_EQ(ParseLeapSecondsList(huge.data(), GNSENSORS_LEAP_SECONDS_LIST_MAX_BYTES + 1, &t, nullptr),
              GNSENSORS_TIME_REFUSED);
    const LeapSecondTable s = Sentinel();
    EXPECT_EQ(std::memcmp(&t, &s, sizeof t), 0);
}

// A table's expiry gives 2 from 00:00:00 UTC of its date on, both ways; a table whose count or expiry is out of
// range is refused.
TEST(GpsTime2UtcTable, ExpiryAndRefusals)
{
    LeapSecondTable t{};
    ASSERT_EQ(Parse(RealList(), &t, nullptr), GNSENSORS_TIME_CONVERTED);
    t.expiryYear = 2024;
    t.expiryMonth = 2;
    t.expiryDay = 29;
    const Epoch before = {2024, 2, 28, 23, 59, 59.75, 0};
    const Epoch at = {2024, 2, 29, 0, 0, 0.0, 0};
    GpsTime g{};
    Epoch e{};
    EXPECT_EQ(Utc2GpsTimeTable(&before, &t, &g), GNSENSORS_TIME_CONVERTED);
    EXPECT_EQ(GpsTime2UtcTable(&g, &t, &e), GNSENSORS_TIME_CONVERTED);
    EXPECT_EQ(Utc2GpsTimeTable(&at, &t, &g), GNSENSORS_TIME_PAST_VALIDITY);
    EXPECT_EQ(GpsTime2UtcTable(&g, &t, &e), GNSENSORS_TIME_PAST_VALIDITY);
    EXPECT_EQ(e.day, 29);
    // The built-in table by null: its own expiry.
    const Epoch late = {2027, 6, 28, 0, 0, 0.0, 0};
    EXPECT_EQ(Utc2GpsTimeTable(&late, nullptr, &g), GNSENSORS_TIME_PAST_VALIDITY);

    struct Row {
        const char *name;
        int32_t count;
        int32_t year;
        int32_t month;
        int32_t day;
    };
    const Row rows[] = {
        {"no entries", 0, 2027, 6, 28},
        {"beyond the capacity", GNSENSORS_LEAP_SECOND_TABLE_CAPACITY + 1, 2027, 6, 28},
        {"a negative count", -1, 2027, 6, 28},
        {"expiry 29 February of a common year", 19, 2027, 2, 29},
        {"expiry month 0", 19, 2027, 0, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LeapSecondTable bad = t;
        bad.count = row.count;
        bad.expiryYear = row.year;
        bad.expiryMonth = row.month;
        bad.expiryDay = row.day;
        Epoch out{};
        out.valid = 7;
        EXPECT_EQ(GpsTime2UtcTable(&g, &bad, &out), GNSENSORS_TIME_REFUSED);
        EXPECT_EQ(out.valid, 7);
        GpsTime back{};
        back.valid = 7;
        EXPECT_EQ(Utc2GpsTimeTable(&at, &bad, &back), GNSENSORS_TIME_REFUSED);
        EXPECT_EQ(back.valid, 7);
    }
}

}  // namespace

// SPDX-License-Identifier: Apache-2.0
// The parts every positioning tool shares: the command line, the reference, the rounding of printed times
// and the NMEA fields whose rounding or geometry a client cannot check for us (the sentences as a whole are
// read by pynmea2 and gpsbabel in tools_gnss_nmea_clients).
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Eigenvalues>
#include <gtest/gtest.h>

#include "gnsensors/geodesy.h"
#include "tools/gnss/nmea.h"
#include "tools/gnss/reference.h"
#include "tools/gnss/tool_args.h"
#include "tools/gnss/tool_time.h"

namespace {

using namespace gns::tools;

constexpr double kPi = 3.14159265358979323846;

struct ArgsCase {
    std::vector<std::string> argv;
    ParseOutcome outcome;
    std::string expected;  // the error, or the options as "name=value;..." when parsed
};

TEST(ToolArgs, ValuesFlagsAndErrors)
{
    const std::vector<OptionRule> rules = {{"--obs", true}, {"--ref", true}, {"--per-satellite", false}};
    const std::vector<ArgsCase> cases = {
        {{"--obs", "a.obs", "--ref=1,2,3"}, ParseOutcome::kOptions, "--obs=a.obs;--ref=1,2,3;"},
        // A value may hold '=' and may start with a single dash (a negative number, standard input).
        {{"--ref", "-1,2,3", "--obs=x=y"}, ParseOutcome::kOptions, "--ref=-1,2,3;--obs=x=y;"},
        {{"--obs", "-", "--per-satellite"}, ParseOutcome::kOptions, "--obs=-;--per-satellite=;"},
        {{"--obs", "--per-satellite"}, ParseOutcome::kError, "option --obs needs a value"},
        {{"--obs="}, ParseOutcome::kError, "option --obs needs a value"},
        {{"--obs"}, ParseOutcome::kError, "option --obs needs a value"},
        {{"--per-satellite=1"}, ParseOutcome::kError, "option --per-satellite takes no value"},
        {{"--frobnicate=1"}, ParseOutcome::kError, "unknown option --frobnicate"},
        {{"-x"}, ParseOutcome::kError, "unknown option -x"},
        {{"stray"}, ParseOutcome::kError, "unexpected argument stray"},
        {{"--obs", "a", "b"}, ParseOutcome::kError, "unexpected argument b"},
        // --help wins over a mistake beside it, and over --version.
        {{"--frobnicate", "--version", "-h"}, ParseOutcome::kHelp, ""},
        {{"--obs", "--version"}, ParseOutcome::kVersion, ""},
    };
    for (const ArgsCase &c : cases) {
        std::vector<std::string> storage = {"tool"};
        storage.insert(storage.end(), c.argv.begin(), c.argv.end());
        std::vector<char *> argv;
        for (std::string &s : storage) {
            argv.push_back(s.data());
        }
        std::vector<GivenOption> given;
        std::string error;
        const ParseOutcome outcome = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), rules, &given,
                                                      &error);
        std::string shown = storage[1];
        EXPECT_EQ(outcome, c.outcome) << shown;
        if (outcome == ParseOutcome::kError) {
            EXPECT_EQ(error, c.expected) << shown;
        } else if (outcome == ParseOutcome::kOptions) {
            std::string got;
            for (const GivenOption &g : given) {
                got += g.name + "=" + g.value + ";";
            }
            EXPECT_EQ(got, c.expected) << shown;
        }
    }
}

// A tool that takes file names: every non-option word is an operand, "-" (standard input) included, and so is
// everything after "--"; options keep their values and their errors.
TEST(ToolArgs, Operands)
{
    const std::vector<OptionRule> rules = {{"--decompress", false}, {"--obs", true}};
    const std::vector<ArgsCase> cases = {
        {{"a.obs", "--decompress", "-", "b.nav"}, ParseOutcome::kOptions, "--decompress=;|a.obs|-|b.nav"},
        {{"--obs", "x", "y"}, ParseOutcome::kOptions, "--obs=x;|y"},
        {{"a", "--", "--decompress", "-x"}, ParseOutcome::kOptions, "|a|--decompress|-x"},
        {{"a", "-x"}, ParseOutcome::kError, "unknown option -x"},
        {{"a", "--frobnicate=1"}, ParseOutcome::kError, "unknown option --frobnicate"},
        {{"--decompress=1", "a"}, ParseOutcome::kError, "option --decompress takes no value"},
        {{"a", "--obs"}, ParseOutcome::kError, "option --obs needs a value"},
    };
    for (const ArgsCase &c : cases) {
        std::vector<std::string> storage = {"tool"};
        storage.insert(storage.end(), c.argv.begin(), c.argv.end());
        std::vector<char *> argv;
        for (std::string &s : storage) {
            argv.push_back(s.data());
        }
        std::vector<GivenOption> given;
        std::vector<std::string> operands;
        std::string error;
        const ParseOutcome outcome = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), rules, &given,
                                                      &operands, &error);
        EXPECT_EQ(outcome, c.outcome) << storage[1];
        if (outcome == ParseOutcome::kError) {
            EXPECT_EQ(error, c.expected) << storage[1];
        } else {
            std::string got;
            for (const GivenOption &g : given) {
                got += g.name + "=" + g.value + ";";
            }
            for (const std::string &operand : operands) {
                got += "|" + operand;
            }
            EXPECT_EQ(got, c.expected) << storage[1];
        }
    }
}

// A reference is accepted up to 100 km from the ellipsoid, above or below, and refused beyond; --ref-llh
// lands on the point it names.
TEST(Reference, HeightLimitAndGeodeticInput)
{
    const gns::files::ObsHeader header;
    for (const double h : {-99999.0, 0.0, 99999.0, -100001.0, 100001.0}) {
        ReferenceRequest request;
        std::string error;
        ASSERT_TRUE(
            ParseReferenceOption("-33.9," + std::to_string(151.2) + "," + std::to_string(h), true, &request, &error));
        std::array<double, 3> ecef{};
        const bool accepted = ResolveReference(request, header, &ecef, &error);
        EXPECT_EQ(accepted, std::fabs(h) <= kMaxReferenceHeight) << h << ": " << error;
        if (accepted) {
            Coord3 xyz{{ecef[0], ecef[1], ecef[2]}, 1};
            Coord3 lla{};
            Ecef2Lla(&xyz, &lla);
            EXPECT_NEAR(lla.v[0] * 180.0 / kPi, -33.9, 1e-9);
            EXPECT_NEAR(lla.v[1] * 180.0 / kPi, 151.2, 1e-9);
            EXPECT_NEAR(lla.v[2], h, 1e-3);
        } else {
            EXPECT_NE(error.find(h < 0.0 ? "km below the ellipsoid" : "km above the ellipsoid"), std::string::npos)
                << error;
        }
    }
}

// Times are rounded once on the GPS scale, with the carry into the next week and the next rollover.
TEST(ToolTime, RoundingCarries)
{
    struct Case {
        uint32_t rollover;
        int32_t week;
        double sec;
        double resolution;
        uint32_t wantRollover;
        int32_t wantWeek;
        double wantSec;
    };
    const Case cases[] = {
        {2, 300, 518399.9996, 0.001, 2, 300, 518400.0},
        {2, 300, 604799.9996, 0.001, 2, 301, 0.0},
        {1, 1023, 604799.996, 0.01, 2, 0, 0.0},
        {2, 300, 12.344, 0.01, 2, 300, 12.34},
    };
    for (const Case &c : cases) {
        GpsTime t{};
        t.rollover = c.rollover;
        t.week = c.week;
        t.sec = c.sec;
        t.valid = 1;
        const GpsTime r = RoundGpsTime(t, c.resolution);
        EXPECT_EQ(r.rollover, c.wantRollover) << c.sec;
        EXPECT_EQ(r.week, c.wantWeek) << c.sec;
        EXPECT_NEAR(r.sec, c.wantSec, 1e-9) << c.sec;
    }
}

NmeaFix FixAt(double latDeg, double lonDeg, const Epoch &utc = Epoch{2005, 4, 1, 23, 59, 47.0, 1})
{
    NmeaFix fix;
    fix.utc = utc;
    fix.latDeg = latDeg;
    fix.lonDeg = lonDeg;
    fix.satellites = {{'G', 7}, {'G', 28}};
    return fix;
}

// The field of a sentence (0 is the talker and type) of the first sentence of that type.
std::string Field(const std::string &sentences, const std::string &type, size_t index)
{
    const size_t at = sentences.find(type + ",");
    if (at == std::string::npos) {
        return "<no " + type + ">";
    }
    std::string line = sentences.substr(at, sentences.find('*', at) - at);
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        start = line.find(',', start);
        if (start == std::string::npos) {
            return "<no field>";
        }
        ++start;
    }
    return line.substr(start, line.find(',', start) - start);
}

// Degrees and minutes round as a whole: a minute that would print as 60 carries into the degree, and a value
// that rounds to zero has no southern or western sign.
TEST(Nmea, AnglesRoundAsAWhole)
{
    struct Case {
        double lat, lon;
        const char *latField, *latHemisphere, *lonField, *lonHemisphere;
    };
    const Case cases[] = {
        {10.99999999999, 139.99999999999, "1100.000000", "N", "14000.000000", "E"},
        {-33.5, -0.0000000001, "3330.000000", "S", "00000.000000", "E"},
        {-0.0000000001, -179.99999999999, "0000.000000", "N", "18000.000000", "W"},
        {35.160873431, 139.613827427, "3509.652406", "N", "13936.829646", "E"},
    };
    for (const Case &c : cases) {
        const std::string s = FormatNmeaFix(FixAt(c.lat, c.lon));
        EXPECT_EQ(Field(s, "GPGGA", 2), c.latField) << c.lat;
        EXPECT_EQ(Field(s, "GPGGA", 3), c.latHemisphere) << c.lat;
        EXPECT_EQ(Field(s, "GPGGA", 4), c.lonField) << c.lon;
        EXPECT_EQ(Field(s, "GPGGA", 5), c.lonHemisphere) << c.lon;
    }
}

// Around the leap second at the end of 2016 (GPS - UTC 17 s before, 18 s after; GPS week 1930 began
// 2017-01-01 00:00:00 GPS time, so its second 17 is the inserted one): the inserted second reads 23:59:60, and a time
// that rounds up to its end is the next day's first second, never 23:59:61.
TEST(Nmea, UtcAroundALeapSecond)
{
    struct Case {
        double sec;  // of GPS week 1930
        const char *time;
        const char *date;
    };
    const Case cases[] = {
        {16.5, "235959.50", "311216"},   {17.5, "235960.50", "311216"}, {17.996, "000000.00", "010117"},
        {16.999, "235960.00", "311216"}, {18.0, "000000.00", "010117"},
    };
    UtcClock clock("test");
    for (const Case &c : cases) {
        GpsTime gps{};
        gps.rollover = 1;
        gps.week = 1930 - 1024;
        gps.sec = c.sec;
        gps.valid = 1;
        NmeaFix fix = FixAt(35.0, 139.0);
        ASSERT_TRUE(clock.ToUtc(gps, 0.01, &fix.utc));
        const std::string s = FormatNmeaFix(fix);
        EXPECT_EQ(Field(s, "GPGGA", 1), c.time) << c.sec;
        EXPECT_EQ(Field(s, "GPRMC", 1), c.time) << c.sec;
        EXPECT_EQ(Field(s, "GPRMC", 9), c.date) << c.sec;
    }
    EXPECT_FALSE(clock.Warned());
}

// A navigation file's GPS-UTC parameters are dated by its GPS records (the week of tot resolved modulo 256
// against them), and hold to the end of the first 30 June or 31 December on or after tot.
TEST(ToolTime, BroadcastParametersAndTheirValidity)
{
    struct Case {
        int32_t recordWeek;  // of the file's GPS record (continuous)
        int32_t wnt;         // as the header writes it
        int32_t tot;
        Epoch until;  // UTC, exclusive
    };
    const Case cases[] = {
        // 2005-04-10 (week 1317), written as 1061 = 1317 - 256 as the file of station 0759 does.
        {1316, 1061, 61440, {2005, 7, 1, 0, 0, 0.0, 1}},
        {1316, 1316 % 256, 0, {2005, 7, 1, 0, 0, 0.0, 1}},
        // Week 1342 begins 2005-10-02; from a record of week 1228 the nearest week of 1342 modulo 256 is 114
        // weeks on, 1342 itself.
        {1342, 1342, 0, {2006, 1, 1, 0, 0, 0.0, 1}},
        {1228, 1342 % 256, 0, {2006, 1, 1, 0, 0, 0.0, 1}},
        // The last day of June is still within: a leap second takes effect at its end.
        {2320, 2320, 0, {2024, 7, 1, 0, 0, 0.0, 1}},  // week 2320 began 2024-06-23
    };
    for (const Case &c : cases) {
        gns::files::NavFile nav;
        nav.header.timeCorrections.push_back({"GPUT", -2.8e-9, -5.3e-15, c.tot, c.wnt});
        nav.header.hasLeapSeconds = true;
        nav.header.leapSeconds = 13;
        gns::files::KeplerRecord record;
        record.week = c.recordWeek;
        nav.kepler.push_back(record);
        BroadcastUtc b;
        ASSERT_TRUE(BroadcastUtcOf(nav, &b)) << c.wnt;
        EXPECT_EQ(b.params.dtLs, 13);
        EXPECT_EQ(b.params.dtLsf, 13);
        EXPECT_EQ(b.validUntilUtc.year, c.until.year) << c.wnt;
        EXPECT_EQ(b.validUntilUtc.month, c.until.month) << c.wnt;
        EXPECT_EQ(b.validUntilUtc.day, c.until.day) << c.wnt;
        // validUntil is that UTC instant on the GPS scale.
        Epoch back{};
        ASSERT_EQ(GpsTime2UtcBroadcast(&b.validUntil, &b.params, &back), GNSENSORS_TIME_CONVERTED);
        EXPECT_EQ(back.year * 10000 + back.month * 100 + back.day,
                  c.until.year * 10000 + c.until.month * 100 + c.until.day);
        EXPECT_EQ(back.hour * 3600 + back.minute * 60, 0u);
        EXPECT_NEAR(back.second, 0.0, 1e-6);

        nav.header.hasLeapSeconds = false;
        EXPECT_FALSE(BroadcastUtcOf(nav, &b)) << "no LEAP SECONDS";
    }
}

// The newest table wins unless one is forced: a table is taken in place of the built-in one (valid to 28 June
// 2027) only when it expires later, and then serves past the built-in expiry without the warning.
TEST(ToolTime, TheNewestTableWins)
{
    LeapSecondTable older{};
    GetBuiltInLeapSecondTable(&older);
    older.expiryYear = 2026;
    LeapSecondTable newer = older;
    newer.expiryYear = 2040;
    GpsTime gps{};
    gps.rollover = 2;
    gps.week = 2600 - 2048;  // 2029-11-04
    gps.valid = 1;
    Epoch utc{};

    UtcClock clock("test");
    EXPECT_FALSE(clock.UseTable(older, "older.list", false));
    ASSERT_TRUE(clock.ToUtc(gps, 0.001, &utc));
    EXPECT_TRUE(clock.Warned());  // the built-in table, past 2027

    UtcClock updated("test");
    EXPECT_TRUE(updated.UseTable(newer, "newer.list", false));
    EXPECT_FALSE(updated.UseTable(older, "older.list", false));
    ASSERT_TRUE(updated.ToUtc(gps, 0.001, &utc));
    EXPECT_FALSE(updated.Warned());
    EXPECT_EQ(FormatCalendar(utc), "2029-11-03 23:59:42.000");

    UtcClock forced("test");
    EXPECT_TRUE(forced.UseTable(older, "older.list", true));
    gps.week = 2430 - 2048;  // 2026-08-02, before the built-in expiry (2027) but after the forced table's (2026)
    ASSERT_TRUE(forced.ToUtc(gps, 0.001, &utc));
    EXPECT_TRUE(forced.Warned());
}

// UTC from broadcast parameters lies a fraction of a nanosecond off the whole second (A0 of the 2024 base
// file: -0.93 ns): the printed second rounds into the next minute, day and year, never to 60.000; a
// calendar second inside an inserted second keeps its 60.
TEST(ToolTime, UtcRoundsIntoTheNextMinute)
{
    BroadcastUtc b;
    b.params = GpsUtcParams{-9.3132257462e-10, -7.993605777e-15, 319488, 2320, 18, 0, 0, 18};
    b.validUntil.rollover = 100;  // far on: the set holds
    b.validUntil.valid = 1;
    UtcClock clock("test");
    clock.UseBroadcast(b);
    GpsTime gps{};
    gps.rollover = 2;
    gps.week = 2320 - 2048;
    gps.sec = 116418.0;  // 2024-06-24 08:20:18 GPS time
    gps.valid = 1;
    Epoch utc{};
    ASSERT_TRUE(clock.ToUtc(gps, 0.001, &utc));
    EXPECT_EQ(FormatCalendar(utc), "2024-06-24 08:20:00.000");
    ASSERT_TRUE(clock.ToUtc(gps, 0.01, &utc));
    EXPECT_EQ(Field(FormatNmeaFix(FixAt(35.0, 139.0, utc)), "GPGGA", 1), "082000.00");

    struct Case {
        Epoch in;
        const char *out;
    };
    const Case cases[] = {
        {{2024, 12, 31, 23, 59, 59.99999999, 1}, "2025-01-01 00:00:00.000"},
        {{2024, 2, 28, 23, 59, 59.9996, 1}, "2024-02-29 00:00:00.000"},
        {{2016, 12, 31, 23, 59, 60.9996, 1}, "2017-01-01 00:00:00.000"},
        {{2016, 12, 31, 23, 59, 60.4996, 1}, "2016-12-31 23:59:60.500"},
        {{2024, 6, 24, 8, 19, 59.9994, 1}, "2024-06-24 08:19:59.999"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FormatCalendar(RoundCalendar(c.in, 0.001)), c.out) << c.in.second;
    }
}

// The GST error ellipse against an eigen decomposition of the horizontal covariance: the axes are the
// square roots of its eigenvalues and the orientation is the major eigenvector's bearing.
TEST(Nmea, ErrorEllipseIsTheCovariancesEigenSystem)
{
    std::mt19937_64 random(20270104);
    std::uniform_real_distribution<double> sd(0.01, 5.0);
    std::uniform_real_distribution<double> rho(-0.99, 0.99);
    for (int i = 0; i < 200; ++i) {
        const double sn = sd(random);
        const double se = sd(random);
        const double cne = rho(random) * sn * se;
        Eigen::Matrix2d c;
        c << sn * sn, cne, cne, se * se;  // north, east
        const Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d> eigen(c);
        double major = 0.0, minor = 0.0, orientation = 0.0;
        ErrorEllipse(sn * sn, se * se, cne, &major, &minor, &orientation);
        EXPECT_NEAR(major, std::sqrt(eigen.eigenvalues()(1)), 1e-9);
        EXPECT_NEAR(minor, std::sqrt(eigen.eigenvalues()(0)), 1e-9);
        ASSERT_GE(orientation, 0.0);
        ASSERT_LT(orientation, 180.0);
        const Eigen::Vector2d axis = eigen.eigenvectors().col(1);
        double bearing = std::atan2(axis(1), axis(0)) * 180.0 / kPi;  // from north towards east
        bearing = std::fmod(bearing + 360.0, 180.0);
        const double diff = std::fabs(bearing - orientation);
        EXPECT_LT(std::min(diff, 180.0 - diff), 1e-6) << sn << " " << se << " " << cne;
    }
}

}  // namespace

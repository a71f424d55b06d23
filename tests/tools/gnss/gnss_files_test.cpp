// SPDX-License-Identifier: Apache-2.0
// The RINEX and SP3 readers on the real files of tests/data/gnss (values checked against the files' own
// text), on hostile text (a clear error with the right line number, never a crash) and in round trips through
// their formatters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/rinex_obs.h"
#include "tools/gnss/sp3.h"

namespace gns::files {
namespace {

std::string DataPath(const char *name) { return std::string(GNS_GNSS_DATA_DIR) + "/" + name; }

// Binary mode, so LineCount sees the same bytes as the readers. A missing file gives an empty
// string, which the damage test asserts against before it uses the text.
std::string Slurp(const char *name)
{
    std::ifstream in(DataPath(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The number of the text's last line, counted from 1: a final line without a newline counts, and
// an empty text has none. "a", newline, "b" gives 1 + 1 = 2; without the "b" it is 1 + 0 = 1. The
// damage test uses this as the upper bound for error lines, and counting newlines alone would
// reject a right answer on a cut last line.
int64_t LineCount(const std::string &text)
{
    int64_t n = 0;
    for (char ch : text) {
        n += ch == '\n';
    }
    return n + (!text.empty() && text.back() != '\n');
}

TEST(RinexObsReader, Station0759Hour)
{
    ObsFile f;
    ParseError e;
    ASSERT_TRUE(ReadRinexObs(DataPath("07590920.05o"), &f, &e)) << FormatError("07590920.05o", e);
    EXPECT_DOUBLE_EQ(f.header.version, 2.10);
    EXPECT_EQ(f.header.markerName, "0759");
    ASSERT_TRUE(f.header.hasApproxPosition);
    EXPECT_DOUBLE_EQ(f.header.approxPosition[0], -3976219.5082);
    EXPECT_DOUBLE_EQ(f.header.approxPosition[1], 3382372.5671);
    EXPECT_DOUBLE_EQ(f.header.approxPosition[2], 3652512.9849);
    EXPECT_DOUBLE_EQ(f.header.interval, 30.0);
    const std::vector<std::string> *types = f.header.TypesOf('G');
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(*types, (std::vector<std::string>{"L1", "C1", "L2", "P2"}));
    // 120 epochs 30 s apart; the splice event at the file's end is skipped.
    ASSERT_EQ(f.epochs.size(), 120u);
    // Checks start and spacing at once: epoch i must lie 30 * i seconds after midnight, so the
    // last, i = 119, is at 3570 s or 00:59:30. A lost or doubled epoch would shift those after it.
    for (size_t i = 0; i < f.epochs.size(); ++i) {
        const CivilTime &t = f.epochs[i].time;
        EXPECT_EQ(t.hour * 3600 + t.minute * 60 + static_cast<int32_t>(t.second), static_cast<int32_t>(30 * i));
        EXPECT_EQ(t.year, 2005);
    }
    // First epoch: " 05  4  2  0  0  0.0000000  0  8G 3G 7G 8G11G19G20G24G28", then G03's four values.
    const ObsEpoch &first = f.epochs[0];
    ASSERT_EQ(first.satellites.size(), 8u);
    // The satellite list has 3 columns per satellite, with a blank in place of a leading zero, so
    // "G 3" is satellite 3 and "G28" is 28.
    EXPECT_EQ(first.satellites[0].system, 'G');
    EXPECT_EQ(first.satellites[0].prn, 3);
    EXPECT_EQ(first.satellites[7].prn, 28);
    // Values are stored in the order of the header's types, L1 C1 L2 P2, so index 1 is C1 and
    // index 3 is P2. The two codes to one satellite differ by just 1.553 m here, which a shifted
    // field would not give.
    EXPECT_DOUBLE_EQ(first.satellites[0].values[0], 55923622.160);
    EXPECT_DOUBLE_EQ(first.satellites[0].values[1], 24767686.375);
    EXPECT_DOUBLE_EQ(first.satellites[0].values[3], 24767684.822);
    EXPECT_DOUBLE_EQ(first.satellites[7].values[1], 21543408.487);
}

TEST(RinexNavReader, Station0759Gps)
{
    NavFile f;
    ParseError e;
    ASSERT_TRUE(ReadRinexNav(DataPath("07590920.05n"), &f, &e)) << FormatError("07590920.05n", e);
    ASSERT_TRUE(f.header.hasIonoAlpha && f.header.hasIonoBeta && f.header.hasLeapSeconds);
    // EXPECT_DOUBLE_EQ allows a difference of 4 units in the last place, so a conversion that
    // rounds a little differently from the compiler's literal still passes.
    EXPECT_DOUBLE_EQ(f.header.ionoAlpha[0], 1.1180e-08);
    EXPECT_DOUBLE_EQ(f.header.ionoAlpha[3], -5.9600e-08);
    EXPECT_DOUBLE_EQ(f.header.ionoBeta[0], 8.8060e+04);
    EXPECT_DOUBLE_EQ(f.header.ionoBeta[3], -1.3110e+05);
    EXPECT_EQ(f.header.leapSeconds, 13);
    // Every record's first line starts in column 0 (counted with awk over the file).
    ASSERT_EQ(f.kepler.size(), 162u);
    EXPECT_TRUE(f.glonass.empty());
    const KeplerRecord &r = f.kepler[0];
    // The expected fields agree with each other, which helps when checking them by eye. toe 525600
    // s is 6 days and 7200 s, the 02:00 of toc. iodcOrTgd2 holds the IODC for GPS: 396 is 256 +
    // 140, and its low 8 bits equal iode 140. The transmission time 519576 lies before toe.
    EXPECT_EQ(r.prn, 1);
    EXPECT_EQ(r.toc.hour, 2);
    EXPECT_DOUBLE_EQ(r.af0, 3.966595977540e-04);
    EXPECT_DOUBLE_EQ(r.af1, 1.705302565820e-12);
    EXPECT_DOUBLE_EQ(r.iode, 140.0);
    EXPECT_DOUBLE_EQ(r.sqrtA, 5.153636478420e+03);
    EXPECT_DOUBLE_EQ(r.toe, 5.256000000000e+05);
    EXPECT_DOUBLE_EQ(r.omegaDot, -7.889971342930e-09);
    EXPECT_DOUBLE_EQ(r.week, 1316.0);
    EXPECT_DOUBLE_EQ(r.health, 0.0);
    EXPECT_DOUBLE_EQ(r.tgd, -3.259629011150e-09);
    EXPECT_DOUBLE_EQ(r.iodcOrTgd2, 396.0);
    EXPECT_DOUBLE_EQ(r.transmissionTime, 5.195760000000e+05);
}

TEST(RinexNavReader, BroadcastFilesOfBothSystems)
{
    NavFile gps;
    NavFile glo;
    ParseError e;
    ASSERT_TRUE(ReadRinexNav(DataPath("brdc1820.10n"), &gps, &e)) << FormatError("brdc1820.10n", e);
    EXPECT_EQ(gps.kepler.size(), 421u);
    EXPECT_EQ(gps.header.leapSeconds, 15);
    EXPECT_DOUBLE_EQ(gps.kepler[0].af0, -0.136290676892e-03);
    ASSERT_TRUE(ReadRinexNav(DataPath("brdc0910.09g"), &glo, &e)) << FormatError("brdc0910.09g", e);
    EXPECT_EQ(glo.header.fileType, 'G');
    ASSERT_EQ(glo.glonass.size(), 912u);
    EXPECT_TRUE(glo.kepler.empty());
    // " 2 09  4  1  0 15  0.0 0.206762924790E-04-0.272848410532E-11 0.900000000000E+03" and its 3 lines.
    const GlonassRecord &r = glo.glonass[0];
    // A GLONASS record has one line per axis after its first, each with position, velocity,
    // acceleration and one more value. position[0], velocity[1] and acceleration[2] therefore come
    // from three different lines and columns, so a swap of either would show. The frequency number
    // ends the y line, and the frame time 900 s is the 00:15 of the first line.
    EXPECT_EQ(r.slot, 2);
    EXPECT_EQ(r.toc.minute, 15);
    EXPECT_DOUBLE_EQ(r.clockBias, 0.206762924790E-04);
    EXPECT_DOUBLE_EQ(r.frameTime, 900.0);
    EXPECT_DOUBLE_EQ(r.position[0], 0.936473925781E+04);
    EXPECT_DOUBLE_EQ(r.velocity[1], 0.239853191376E+01);
    EXPECT_DOUBLE_EQ(r.acceleration[2], 0.186264514923E-08);
    EXPECT_DOUBLE_EQ(r.frequencyNumber, 1.0);
    EXPECT_DOUBLE_EQ(glo.glonass[1].frequencyNumber, 5.0);
}

TEST(Sp3Reader, FinalOrbitsOfBothSystems)
{
    Sp3File gps;
    Sp3File glo;
    ParseError e;
    ASSERT_TRUE(ReadSp3(DataPath("igs15904.sp3"), &gps, &e)) << FormatError("igs15904.sp3", e);
    EXPECT_EQ(gps.version, 'c');
    EXPECT_EQ(gps.epochCount, 96);
    EXPECT_EQ(gps.coordinateSystem, "IGS05");
    EXPECT_EQ(gps.timeSystem, "GPS");
    // 96 epochs of 900 s make 86400 s, one day. The last one is at 95 * 900 = 85500 s, or 23:45,
    // which is what the GLONASS file is checked for at its index 95.
    EXPECT_DOUBLE_EQ(gps.interval, 900.0);
    ASSERT_EQ(gps.satellites.size(), 32u);
    ASSERT_EQ(gps.epochs.size(), 96u);
    // "PG01  18392.619117   7490.690408 -17846.346485 999999.999999": a position without a clock.
    const Sp3Position &g01 = gps.epochs[0].satellites[0];
    EXPECT_EQ(g01.prn, 1);
    // 999999.999999 in the clock column is SP3's mark for a missing clock. It must turn off
    // clockValid alone, since the position on the same line is good; the next satellite shows that
    // a real clock is kept.
    EXPECT_TRUE(g01.positionValid);
    EXPECT_FALSE(g01.clockValid);
    EXPECT_DOUBLE_EQ(g01.position[0], 18392.619117);
    EXPECT_DOUBLE_EQ(g01.position[2], -17846.346485);
    EXPECT_TRUE(gps.epochs[0].satellites[1].clockValid);
    EXPECT_DOUBLE_EQ(gps.epochs[0].satellites[1].clock, 269.108429);
    ASSERT_TRUE(ReadSp3(DataPath("igl15253.sp3"), &glo, &e)) << FormatError("igl15253.sp3", e);
    ASSERT_EQ(glo.satellites.size(), 18u);
    // The first listed satellite is number 2, so a place in the list is not a satellite number;
    // the pair carries the system letter and the number.
    EXPECT_EQ(glo.satellites[0], std::make_pair('R', 2));
    ASSERT_EQ(glo.epochs.size(), 96u);
    EXPECT_EQ(glo.epochs[95].time.hour, 23);
    EXPECT_EQ(glo.epochs[95].time.minute, 45);
}

// A header line: the content padded to column 60, then the label.
std::string HeaderLine(const std::string &content, const std::string &label)
{
    // content must have at most 60 characters. The subtraction is unsigned, so 61 would ask for a
    // huge string and std::string would throw.
    return content + std::string(60 - content.size(), ' ') + label + "\n";
}

// One observation takes 16 columns: 14 for the number with 3 decimals and 2 for the loss-of-lock
// and signal strength digits, left blank here. ObsField(45.0) is 8 blanks, "45.000" and 2 blanks.
std::string ObsField(double v)
{
    char field[32];
    std::snprintf(field, sizeof field, "%14.3f  ", v);
    return field;
}

// RINEX 3: one set of types per system, an epoch line with '>', one line per satellite, blank fields absent.
TEST(RinexObsReader, Rinex3MixedEpochs)
{
    // GPS has 15 types, 13 on its first line and 2 on the continuation, so the header takes 6
    // lines. G05's line leaves 16 blanks where D1C would stand. The epoch line with flag 4 is an
    // event: its count of 1 says that one header-like line follows, which the reader has to step
    // over to reach the next epoch. The event itself gives no entry in epochs, hence 2 and not 3
    // below.
    const std::string text = HeaderLine("     3.03           OBSERVATION DATA    M", "RINEX VERSION / TYPE") +
                             HeaderLine("  1234567.0000 -2345678.0000  3456789.0000", "APPROX POSITION XYZ") +
                             HeaderLine("G   15 C1C L1C D1C S1C C2W L2W D2W S2W C5Q L5Q D5Q S5Q C1W",
                                        "SYS / # / OBS TYPES") +
                             HeaderLine("       L1W S1W", "SYS / # / OBS TYPES") +
                             HeaderLine("E    2 C1C L1C", "SYS / # / OBS TYPES") + HeaderLine("", "END OF HEADER") +
                             "> 2020 01 05 12 30 15.0000000  0  2       0.000000123456\n" + "G05" +
                             ObsField(22123456.789) + ObsField(116258000.123) + std::string(16, ' ') + ObsField(45.0) +
                             "\n" + "E11" + ObsField(23123456.789) + "\n" + "> 2020 01 05 12 30 16.0000000  4  1\n" +
                             HeaderLine("an event's comment", "COMMENT") + "> 2020 01 05 12 30 17.0000000  0  1\n" +
                             "E12" + ObsField(-1.5) + ObsField(2.0) + "\n";
    ObsFile f;
    ParseError e;
    ASSERT_TRUE(ParseRinexObs(text, &f, &e)) << FormatError("rinex3", e);
    EXPECT_EQ(f.header.fileSystem, 'M');
    ASSERT_NE(f.header.TypesOf('G'), nullptr);
    EXPECT_EQ(f.header.TypesOf('G')->size(), 15u);
    EXPECT_EQ(f.header.TypesOf('G')->at(14), "S1W");
    EXPECT_EQ(f.header.TypesOf('R'), nullptr);
    ASSERT_EQ(f.epochs.size(), 2u);
    const ObsEpoch &a = f.epochs[0];
    EXPECT_EQ(a.time.year, 2020);
    EXPECT_DOUBLE_EQ(a.time.second, 15.0);
    EXPECT_DOUBLE_EQ(a.receiverClockOffset, 0.000000123456);
    ASSERT_EQ(a.satellites.size(), 2u);
    const SatelliteObs &g05 = a.satellites[0];
    EXPECT_EQ(g05.system, 'G');
    EXPECT_EQ(g05.prn, 5);
    // Values up to the last one the line gives (S1C, the 4th of 15); the types after it are absent.
    ASSERT_EQ(g05.values.size(), 4u);
    EXPECT_DOUBLE_EQ(g05.values[0], 22123456.789);
    EXPECT_DOUBLE_EQ(g05.values[1], 116258000.123);
    // The blank field is a 0 with real values on both sides. values and present can be shorter
    // than the header's type list, so code that indexes them by type has to check the size or go
    // through Get.
    EXPECT_EQ(g05.present, (std::vector<uint8_t>{1, 1, 0, 1}));
    double v = 0.0;
    EXPECT_TRUE(g05.Get(3, &v));
    EXPECT_DOUBLE_EQ(v, 45.0);
    // Get answers false both for a blank field (2) and for an index beyond the stored values (14),
    // although 14 is a valid type of the header.
    EXPECT_FALSE(g05.Get(2, &v));
    EXPECT_FALSE(g05.Get(14, &v));
    EXPECT_EQ(a.satellites[1].present, (std::vector<uint8_t>{1}));
    EXPECT_DOUBLE_EQ(f.epochs[1].satellites[0].values[0], -1.5);
    // A satellite of a system the header gives no types for is refused on its line.
    ParseError e2;
    ObsFile g;
    // text has 13 lines, so the added epoch line is 14 and R01 is 15.
    EXPECT_FALSE(ParseRinexObs(text + "> 2020 01 05 12 30 18.0000000  0  1\nR01" + ObsField(1.0) + "\n", &g, &e2));
    EXPECT_EQ(e2.line, 15);
}

// A receiver's own two-character type ("X1", its channel number) listed first in every system of the 2024
// base file: kept in the layout, so the three-character types after it read their own columns. A type with a
// blank inside stays refused.
TEST(RinexObsReader, Rinex3TwoCharacterTypeKeptInLayout)
{
    // A type takes 4 columns, a blank and 3 characters, so "X1" is followed by two blanks. 13
    // types fit on a line: X1 to S2L on the first and the four C5Q to S5Q on the second, 17 in
    // all. Dropping X1 would shift each type after it by one field.
    const std::string header = HeaderLine("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE") +
                               HeaderLine("G   17 X1  C1C L1C D1C S1C C2W L2W D2W S2W C2L L2L D2L S2L",
                                          "SYS / # / OBS TYPES") +
                               HeaderLine("       C5Q L5Q D5Q S5Q", "SYS / # / OBS TYPES") +
                               HeaderLine("R    9 X1  C1C L1C D1C S1C C2C L2C D2C S2C", "SYS / # / OBS TYPES") +
                               HeaderLine("", "END OF HEADER");
    // Digits that touch a number are its flags: 107400233.90107 is 107400233.901 in 14 columns,
    // then 0 for loss of lock and 7 for signal strength. Reading up to the next blank would give a
    // wrong value.
    const std::string text =
        header + "> 2024 06 24 08 20  0.0000000  0  1\n" +
        "G05         5.000    20437584.735 7 107400233.90107        39.609 7        47.031    20437579.112 8  "
        "83688469.71508        30.865 8        49.156    20437579.223 7  83688458.72507        30.918 7        "
        "46.844\n";
    ObsFile f;
    ParseError e;
    ASSERT_TRUE(ParseRinexObs(text, &f, &e)) << FormatError("x1", e);
    ASSERT_NE(f.header.TypesOf('G'), nullptr);
    ASSERT_EQ(f.header.TypesOf('G')->size(), 17u);
    EXPECT_EQ(f.header.TypesOf('G')->at(0), "X1");
    EXPECT_EQ(f.header.TypesOf('G')->at(1), "C1C");
    EXPECT_EQ(f.header.TypesOf('G')->at(16), "S5Q");
    EXPECT_EQ(f.header.TypesOf('R')->size(), 9u);
    ASSERT_EQ(f.epochs.size(), 1u);
    ASSERT_EQ(f.epochs[0].satellites.size(), 1u);
    const SatelliteObs &g05 = f.epochs[0].satellites[0];
    ASSERT_EQ(g05.values.size(), 13u);
    EXPECT_DOUBLE_EQ(g05.values[0], 5.0);
    EXPECT_DOUBLE_EQ(g05.values[1], 20437584.735);   // C1C
    EXPECT_DOUBLE_EQ(g05.values[2], 107400233.901);  // L1C
    EXPECT_DOUBLE_EQ(g05.values[9], 20437579.223);   // C2L
    EXPECT_DOUBLE_EQ(g05.values[12], 46.844);        // S2L
    // No L5 on this satellite: the line ends before C5Q.
    EXPECT_EQ(g05.present, std::vector<uint8_t>(13, 1));

    std::string blankInside = header;
    blankInside.replace(blankInside.find("X1 "), 3, "X 1");
    ObsFile g;
    ParseError e2;
    EXPECT_FALSE(ParseRinexObs(blankInside, &g, &e2));
    EXPECT_EQ(e2.line, 2);
    EXPECT_NE(e2.message.find("observation type 1 is missing or malformed"), std::string::npos) << e2.message;
}

// Galileo and BDS records of RINEX 3 read as they are written, field by field.
TEST(RinexNavReader, Rinex3GalileoAndBdsRecords)
{
    std::string text = HeaderLine("     3.04           N: GNSS NAV DATA    M: MIXED", "RINEX VERSION / TYPE") +
                       HeaderLine("GPSA   1.1176D-08  1.4901D-08 -5.9605D-08 -1.1921D-07", "IONOSPHERIC CORR") +
                       HeaderLine("GPSB   9.0112D+04  8.1920D+04 -6.5536D+04 -5.2429D+05", "IONOSPHERIC CORR") +
                       HeaderLine("    18", "LEAP SECONDS") + HeaderLine("", "END OF HEADER");
    // The literals have 12 decimals that matter (the 13th is 0), as many as the format's mantissa,
    // so the values read back can be compared with EXPECT_EQ and not just nearly.
    KeplerRecord gal;
    gal.system = 'E';
    gal.prn = 11;
    gal.toc = {2020, 1, 5, 10, 10, 0.0};
    gal.af0 = -6.0681649483740e-04;
    gal.sqrtA = 5.4406192798610e+03;
    gal.codesOrSources = 517.0;
    gal.week = 2087.0;
    gal.tgd = -1.6298145055770e-09;
    gal.iodcOrTgd2 = -1.8626451492310e-09;
    // Starts as a copy of the Galileo record, so the two differ just in the fields set below. The
    // week changes because BDS counts its own: GPS week 2087 less 1356 is 731.
    KeplerRecord bds = gal;
    bds.system = 'C';
    bds.prn = 1;
    bds.week = 731.0;
    bds.fitOrAodc = 1.0;
    GlonassRecord glo;
    glo.slot = 7;
    glo.toc = {2020, 1, 5, 10, 15, 0.0};
    glo.position = {-1.2345678e4, 2.0e4, 3.5e3};
    glo.frequencyNumber = 5.0;
    // The records stand one after another with nothing between them, and they differ in length: 8
    // lines for Galileo and BDS, 4 for GLONASS. The reader has to go by the system letter to find
    // where the next one starts.
    text += FormatRinex3Record(gal) + FormatRinex3Record(bds) + FormatRinex3Record(glo);
    NavFile f;
    ParseError e;
    ASSERT_TRUE(ParseRinexNav(text, &f, &e)) << FormatError("rinex3 nav", e) << "\n" << text;
    // GPSA fills ionoAlpha and GPSB fills ionoBeta, the same fields that the RINEX 2 file of
    // Station0759Gps fills, so users of the header need not know the version.
    EXPECT_DOUBLE_EQ(f.header.ionoAlpha[3], -1.1921e-07);
    EXPECT_DOUBLE_EQ(f.header.ionoBeta[0], 9.0112e+04);
    EXPECT_EQ(f.header.leapSeconds, 18);
    ASSERT_EQ(f.kepler.size(), 2u);
    ASSERT_EQ(f.glonass.size(), 1u);
    EXPECT_EQ(f.kepler[0].system, 'E');
    EXPECT_EQ(f.kepler[0].prn, 11);
    EXPECT_EQ(f.kepler[0].toc.hour, 10);
    EXPECT_EQ(f.kepler[0].toc.minute, 10);
    EXPECT_EQ(f.kepler[0].af0, gal.af0);
    EXPECT_EQ(f.kepler[0].codesOrSources, 517.0);
    EXPECT_EQ(f.kepler[0].iodcOrTgd2, gal.iodcOrTgd2);
    EXPECT_EQ(f.kepler[1].system, 'C');
    EXPECT_EQ(f.kepler[1].week, 731.0);
    EXPECT_EQ(f.kepler[1].fitOrAodc, 1.0);
    EXPECT_EQ(f.glonass[0].slot, 7);
    EXPECT_EQ(f.glonass[0].position, glo.position);
    EXPECT_EQ(f.glonass[0].frequencyNumber, 5.0);
}

// Hostile text: each row is a file and the line on which the reader must stop, with a word of its reason.
struct HostileCase {
    const char *name;
    // An unscoped enum: its names are reached as HostileCase::kObs, and its values convert to the
    // int that RunReader takes.
    enum { kObs, kNav, kSp3 } reader;
    std::string text;
    // Counted from 1 over the whole text, header included.
    int64_t line;
    // A part of the message, which is searched for and not compared whole, so the wording around
    // it may change.
    const char *reason;
};

const std::string kObsHeader = "     2.10           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE\n"
                               "     2    C1    L1                                          # / TYPES OF OBSERV\n"
                               "                                                            END OF HEADER\n";
const std::string kNavHeader = "     2.10           N: GPS NAV DATA                         RINEX VERSION / TYPE\n"
                               "                                                            END OF HEADER\n";
// Eight lines. The first seven have 80 bytes with their newline: 22 columns of satellite and time
// plus three fields of 19 on the first, 3 blanks plus four fields of 19 on the others. The rows
// that cut at byte 300 or insert after byte 82 depend on these lengths.
const std::string kGpsRecord = " 1 05  4  2  2  0  0.0 3.966595977540D-04 1.705302565820D-12 0.000000000000D+00\n"
                               "    1.400000000000D+02-5.218750000000D+01 4.026596389650D-09 2.871534990340D+00\n"
                               "   -2.676621079440D-06 5.957618006510D-03 4.174187779430D-06 5.153636478420D+03\n"
                               "    5.256000000000D+05 1.061707735060D-07-2.493184817740D+00-9.313225746150D-08\n"
                               "    9.833919144490D-01 3.093750000000D+02-1.650496813270D+00-7.889971342930D-09\n"
                               "   -8.571785642400D-12 1.000000000000D+00 1.316000000000D+03 0.000000000000D+00\n"
                               "    1.000000000000D+00 0.000000000000D+00-3.259629011150D-09 3.960000000000D+02\n"
                               "    5.195760000000D+05\n";
// Seven lines, so the first epoch line is 8 and its first position is 9. The five + lines have
// room for 17 satellites each, 85 in all, and one place is used.
const std::string kSp3Header = "#cP2010  7  1  0  0  0.00000000       1 ORBIT IGS05 HLM  IGS\n"
                               "## 1590 345600.00000000   900.00000000 55378 0.0000000000000\n"
                               "+    1   G01  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0\n"
                               "+          0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0\n"
                               "+          0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0\n"
                               "+          0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0\n"
                               "+          0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0\n";

std::vector<HostileCase> HostileCases()
{
    // nan and inf have rows because strtod and its kin accept them as numbers. The x after byte 82
    // lands in the three blank columns of the record's second line. The explicit length 4 keeps
    // the NUL, which would end a plain literal. "0999" is flag 0 and count 999. The cap row has
    // kMaxLines empty lines after 3 header lines, so it passes the cap whatever its value, and the
    // reader must stop at the first line beyond it.
    return {
        {"empty observation file", HostileCase::kObs, "", 1, "empty"},
        {"observation header never ends", HostileCase::kObs, kObsHeader.substr(0, 160), 2, "header"},
        {"navigation file given as observations", HostileCase::kObs, kNavHeader, 1, "not an observation"},
        {"no observation types", HostileCase::kObs,
         "     2.10           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE\n"
         "                                                            END OF HEADER\n",
         2, "types"},
        {"no observation type", HostileCase::kObs,
         "     2.10           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE\n"
         "     0                                                      # / TYPES OF OBSERV\n",
         2, "count"},
        {"more lines than the cap", HostileCase::kObs, kObsHeader + std::string(kMaxLines, '\n'),
         static_cast<int64_t>(kMaxLines) + 1, "lines"},
        {"type count beyond the cap", HostileCase::kObs,
         "     2.10           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE\n"
         "    99    C1    L1                                          # / TYPES OF OBSERV\n",
         2, "count"},
        {"epoch in month 13", HostileCase::kObs, kObsHeader + " 05 13  2  0  0  0.0000000  0  1G 3\n", 4, "range"},
        {"epoch with 999 satellites", HostileCase::kObs, kObsHeader + " 05  4  2  0  0  0.0000000  0999G 3\n", 4,
         "count"},
        {"observations end with the file", HostileCase::kObs,
         kObsHeader + " 05  4  2  0  0  0.0000000  0  2G 3G 7\n"
                      "  24767686.375    55923622.160\n",
         5, "ends"},
        {"a value that is not a number", HostileCase::kObs,
         kObsHeader + " 05  4  2  0  0  0.0000000  0  1G 3\n"
                      "  24767686.3.5    55923622.160\n",
         5, "not a number"},
        {"nan as an observation", HostileCase::kObs,
         kObsHeader + " 05  4  2  0  0  0.0000000  0  1G 3\n"
                      "           nan    55923622.160\n",
         5, "not a number"},
        {"NUL byte", HostileCase::kObs, kObsHeader + std::string("x\0y\n", 4), 4, "NUL"},
        {"line of 5000 characters", HostileCase::kObs, kObsHeader + std::string(5000, ' ') + "\n", 4, "longer"},
        {"navigation record cut short", HostileCase::kNav, kNavHeader + kGpsRecord.substr(0, 300), 6, "ends"},
        {"orbit line shifted", HostileCase::kNav, kNavHeader + kGpsRecord.substr(0, 82) + "x" + kGpsRecord.substr(82),
         4, "blanks"},
        {"exponent of four digits", HostileCase::kNav, kNavHeader + " 1 05  4  2  2  0  0.0 3.9665959775D-0004\n", 3,
         "clock term"},
        {"satellite number 0", HostileCase::kNav, kNavHeader + " 0 05  4  2  2  0  0.0\n", 3, "satellite"},
        {"leap seconds not a count", HostileCase::kNav,
         "     2.10           N: GPS NAV DATA                         RINEX VERSION / TYPE\n"
         "    1x                                                      LEAP SECONDS\n",
         2, "LEAP"},
        {"not SP3", HostileCase::kSp3, "#aP2010\n", 1, "SP3"},
        {"SP3 with fewer satellites than stated", HostileCase::kSp3,
         "#cP2010  7  1  0  0  0.00000000       1 ORBIT IGS05 HLM  IGS\n"
         "## 1590 345600.00000000   900.00000000 55378 0.0000000000000\n"
         "+    3   G01G02  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0\n",
         3, "malformed"},
        {"SP3 position before an epoch", HostileCase::kSp3,
         kSp3Header + "PG01  18392.619117   7490.690408 -17846.346485 999999.999999\n", 8, "unexpected"},
        {"SP3 satellite twice in an epoch", HostileCase::kSp3,
         kSp3Header + "*  2010  7  1  0  0  0.00000000\n"
                      "PG01  18392.619117   7490.690408 -17846.346485 999999.999999\n"
                      "PG01  18392.619117   7490.690408 -17846.346485 999999.999999\n",
         10, "twice"},
        {"SP3 coordinate as inf", HostileCase::kSp3,
         kSp3Header + "*  2010  7  1  0  0  0.00000000\n"
                      "PG01           inf   7490.690408 -17846.346485 999999.999999\n",
         9, "coordinate 1"},
    };
}

// Gives the three parsers one shape for the tables of the tests below. The parsed file is thrown
// away, as those tests look at the verdict and the error alone. A value other than kObs and kNav
// goes to the SP3 parser.
bool RunReader(int reader, const std::string &text, ParseError *e)
{
    if (reader == HostileCase::kObs) {
        ObsFile f;
        return ParseRinexObs(text, &f, e);
    }
    if (reader == HostileCase::kNav) {
        NavFile f;
        return ParseRinexNav(text, &f, e);
    }
    Sp3File f;
    return ParseSp3(text, &f, e);
}

TEST(GnssFileReaders, HostileTextStopsAtItsLine)
{
    for (const HostileCase &row : HostileCases()) {
        SCOPED_TRACE(row.name);
        // A fresh error per row, so that a line or message left from the row before cannot make
        // this one pass.
        ParseError e;
        EXPECT_FALSE(RunReader(row.reader, row.text, &e));
        EXPECT_EQ(e.line, row.line);
        EXPECT_NE(e.message.find(row.reason), std::string::npos) << e.message;
    }
}

// Every real file cut after any line, and with bytes overwritten at seeded places: the reader either reads
// it or names a line of it (never 0, never past the end) with a reason.
TEST(GnssFileReaders, CutAndDamagedRealFilesFailOnALineOfTheirs)
{
    const struct {
        const char *file;
        int reader;
    } files[] = {{"07590920.05o", HostileCase::kObs},
                 {"07590920.05n", HostileCase::kNav},
                 {"brdc0910.09g", HostileCase::kNav},
                 {"igl15253.sp3", HostileCase::kSp3}};
    // One generator serves all four files. The damage is the same in each run, but adding a file
    // or changing a count shifts the damage of the files after it.
    std::mt19937_64 random(19);
    for (const auto &f : files) {
        SCOPED_TRACE(f.file);
        const std::string text = Slurp(f.file);
        ASSERT_FALSE(text.empty());
        // Steps from a newline to the first one at least 2400 bytes on, which keeps down the
        // number of parses of a large file.
        for (size_t cut = text.find('\n', 0); cut != std::string::npos; cut = text.find('\n', cut + 2400)) {
            // Halving the newline's offset moves the cut off the line ends: a newline at 4801
            // gives the first 2401 bytes. The prefixes therefore lie in the first half of the
            // file, and the + 1 keeps them from being empty.
            const std::string part = text.substr(0, cut / 2 + 1);  // cut anywhere, often inside a line
            ParseError e;
            // Success is allowed, since a cut in the right place leaves a shorter but readable
            // file. A refusal has to name a line that exists in the text the reader was given.
            if (!RunReader(f.reader, part, &e)) {
                EXPECT_GE(e.line, 1);
                EXPECT_LE(e.line, LineCount(part));
                EXPECT_FALSE(e.message.empty());
            }
        }
        for (int i = 0; i < 200; ++i) {
            // Each round starts from the intact text, so damage does not add up from round to
            // round.
            std::string damaged = text;
            // A newline breaks a line in two and a NUL has a refusal of its own. A digit, sign,
            // point or D can leave a number readable but different, which the reader may accept,
            // as it has no way to know the original value.
            const char bytes[] = {'x', '9', ' ', '\n', '-', '.', 'D', '\0'};
            for (int k = 0; k < 3; ++k) {
                damaged[random() % damaged.size()] = bytes[random() % sizeof bytes];
            }
            ParseError e;
            if (!RunReader(f.reader, damaged, &e)) {
                EXPECT_GE(e.line, 1);
                // Counted over the damaged text and not the original, since overwriting a newline,
                // or writing one, changes the number of lines.
                EXPECT_LE(e.line, LineCount(damaged));
                EXPECT_FALSE(e.message.empty());
            }
        }
    }
}

// Each record of the real navigation files, formatted as RINEX 3 and read back: the same values to the 12
// decimals of the format's mantissa (the files keep 12 already, so nothing is lost at all).
TEST(RinexNavReader, Rinex3RecordsRoundTrip)
{
    const std::string header = "     3.04           N: GNSS NAV DATA    M: MIXED            RINEX VERSION / TYPE\n"
                               "                                                            END OF HEADER\n";
    for (const char *name : {"07590920.05n", "brdc1820.10n", "brdc0910.09g"}) {
        SCOPED_TRACE(name);
        NavFile in;
        ParseError e;
        ASSERT_TRUE(ReadRinexNav(DataPath(name), &in, &e));
        std::string text = header;
        for (const KeplerRecord &r : in.kepler) {
            const std::string record = FormatRinex3Record(r);
            // An empty string would otherwise drop the record without a word and show up later as
            // a wrong count, with no hint of which record it was.
            ASSERT_FALSE(record.empty());
            text += record;
        }
        for (const GlonassRecord &r : in.glonass) {
            text += FormatRinex3Record(r);
        }
        NavFile out;
        ASSERT_TRUE(ParseRinexNav(text, &out, &e)) << FormatError("formatted", e);
        ASSERT_EQ(out.kepler.size(), in.kepler.size());
        ASSERT_EQ(out.glonass.size(), in.glonass.size());
        for (size_t i = 0; i < in.kepler.size(); ++i) {
            const KeplerRecord &a = in.kepler[i];
            const KeplerRecord &b = out.kepler[i];
            EXPECT_EQ(a.prn, b.prn);
            EXPECT_EQ(a.toc.day * 86400 + a.toc.hour * 3600 + a.toc.minute * 60,
                      b.toc.day * 86400 + b.toc.hour * 3600 + b.toc.minute * 60);
            // Pointers to members let one loop compare several fields; a.*field reads the chosen
            // one. These come from the record's first line and from five of the seven orbit lines
            // after it, so a misplaced line or column in the formatter would show.
            for (auto field : {&KeplerRecord::af0, &KeplerRecord::sqrtA, &KeplerRecord::m0, &KeplerRecord::toe,
                               &KeplerRecord::health, &KeplerRecord::tgd, &KeplerRecord::fitOrAodc}) {
                EXPECT_EQ(a.*field, b.*field);
            }
        }
        // The GLONASS file writes a zero before the point: 0.206762924790E-04 becomes
        // 2.067629247900E-05, whose 12 decimals still hold each digit, so exact equality is right
        // here too.
        for (size_t i = 0; i < in.glonass.size(); ++i) {
            EXPECT_EQ(in.glonass[i].position, out.glonass[i].position);
            EXPECT_EQ(in.glonass[i].acceleration, out.glonass[i].acceleration);
            EXPECT_EQ(in.glonass[i].clockBias, out.glonass[i].clockBias);
        }
    }
}

TEST(Sp3Reader, FormattedFileReadsBack)
{
    for (const char *name : {"igs15904.sp3", "igl15253.sp3"}) {
        SCOPED_TRACE(name);
        Sp3File in;
        ParseError e;
        ASSERT_TRUE(ReadSp3(DataPath(name), &in, &e));
        // The same data goes out in both layouts, whichever version the file was read in, because
        // FormatSp3 takes the version from the object it is given.
        for (const char version : {'c', 'd'}) {
            in.version = version;
            const std::string text = FormatSp3(in);
            ASSERT_FALSE(text.empty());
            Sp3File out;
            ASSERT_TRUE(ParseSp3(text, &out, &e)) << FormatError("formatted", e);
            EXPECT_EQ(out.satellites, in.satellites);
            // ASSERT on the sizes, here and for each epoch, because the indexing below would
            // otherwise run past the end of a shorter list.
            ASSERT_EQ(out.epochs.size(), in.epochs.size());
            for (size_t i = 0; i < in.epochs.size(); ++i) {
                ASSERT_EQ(out.epochs[i].satellites.size(), in.epochs[i].satellites.size());
                for (size_t k = 0; k < in.epochs[i].satellites.size(); ++k) {
                    const Sp3Position &a = in.epochs[i].satellites[k];
                    const Sp3Position &b = out.epochs[i].satellites[k];
                    EXPECT_EQ(a.positionValid, b.positionValid);
                    EXPECT_EQ(a.clockValid, b.clockValid);
                    EXPECT_EQ(a.position, b.position);
                    // A missing clock is a mark and no measurement, so its number is compared just
                    // where clockValid is set.
                    if (a.clockValid) {
                        EXPECT_EQ(a.clock, b.clock);
                    }
                }
            }
        }
    }
}

// These files lie in a directory of their own, which the build gives as GNS_STATIC2024_DIR.
std::string StaticPath(const char *name) { return std::string(GNS_STATIC2024_DIR) + "/" + name; }

// The header's broadcast time parameters: the 2024 file's TIME SYSTEM CORR and LEAP SECONDS lines, the 2005
// file's RINEX 2 DELTA-UTC line, and a LEAP SECONDS line that announces an event.
TEST(RinexNavReader, BroadcastTimeParametersOfTheHeader)
{
    NavFile f;
    ParseError e;
    ASSERT_TRUE(ReadRinexNav(StaticPath("base.nav"), &f, &e)) << FormatError("base.nav", e);
    // "GPUT -9.3132257462E-10-7.993605777E-15 319488 2320", "GAUT  9.3132257462E-10 0.000000000E+00  86400 2320",
    // "GAGP -3.6961864680E-09 3.108624469E-15  86400 2320"
    ASSERT_EQ(f.header.timeCorrections.size(), 3u);
    const TimeSystemCorrection *gput = f.header.Correction("GPUT");
    // Correction gives a null pointer when the header has no line of that name, as with BDUT
    // below, so the pointer is checked before its fields are read.
    ASSERT_NE(gput, nullptr);
    // a0 and a1 touch in the file, "-9.3132257462E-10-7.993605777E-15", because the minus sign
    // fills the last free column. They have to be read by column; a split at blanks would see one
    // malformed number.
    EXPECT_EQ(gput->a0, -9.3132257462e-10);
    EXPECT_EQ(gput->a1, -7.993605777e-15);
    EXPECT_EQ(gput->referenceSeconds, 319488);
    EXPECT_EQ(gput->referenceWeek, 2320);
    ASSERT_NE(f.header.Correction("GAGP"), nullptr);
    EXPECT_EQ(f.header.Correction("GAGP")->a0, -3.6961864680e-09);
    EXPECT_EQ(f.header.Correction("GAUT")->referenceSeconds, 86400);
    EXPECT_EQ(f.header.Correction("BDUT"), nullptr);
    EXPECT_TRUE(f.header.hasLeapSeconds);
    EXPECT_EQ(f.header.leapSeconds, 18);
    EXPECT_FALSE(f.header.hasLeapSecondEvent);

    // "   -2.793967723850D-09-5.329070518200D-15    61440     1061 DELTA-UTC: A0,A1,T,W"
    ASSERT_TRUE(ReadRinexNav(DataPath("07590920.05n"), &f, &e));
    // f still held the header of base.nav when this file was read, so finding 61440 and 1061 also
    // shows that the old corrections do not show through. The DELTA-UTC line gives no name of its
    // own and is filed as GPUT, so users look in one place for both RINEX versions.
    ASSERT_NE(f.header.Correction("GPUT"), nullptr);
    EXPECT_EQ(f.header.Correction("GPUT")->a0, -2.793967723850e-09);
    EXPECT_EQ(f.header.Correction("GPUT")->a1, -5.329070518200e-15);
    EXPECT_EQ(f.header.Correction("GPUT")->referenceSeconds, 61440);
    EXPECT_EQ(f.header.Correction("GPUT")->referenceWeek, 1061);

    const std::string v3 = HeaderLine("     3.04           N: GNSS NAV DATA    M: MIXED", "RINEX VERSION / TYPE");
    ASSERT_TRUE(ParseRinexNav(v3 + HeaderLine("    17    18  1929     7GPS", "LEAP SECONDS") +
                                  HeaderLine("GLUT -1.8626451492E-09 0.000000000E+00", "TIME SYSTEM CORR") +
                                  HeaderLine("", "END OF HEADER"),
                              &f, &e))
        << FormatError("leap", e);
    // The line gives 17 now, 18 after the event, then the event's week 1929 and day 7, counted in
    // GPS time. leapSeconds must hold the present value and not the coming one, or times before
    // the event would be a second off.
    EXPECT_EQ(f.header.leapSeconds, 17);
    ASSERT_TRUE(f.header.hasLeapSecondEvent);
    EXPECT_EQ(f.header.futureLeapSeconds, 18);
    EXPECT_EQ(f.header.leapSecondWeek, 1929);
    EXPECT_EQ(f.header.leapSecondDay, 7);
    EXPECT_EQ(f.header.leapSecondsTimeSystem, "GPS");
    ASSERT_NE(f.header.Correction("GLUT"), nullptr);  // GLONASS leaves the reference time blank
    EXPECT_EQ(f.header.Correction("GLUT")->referenceWeek, 0);
    // BDS counts: 4 leap seconds between BDT and UTC.
    ASSERT_TRUE(ParseRinexNav(
        v3 + HeaderLine("     4     4  1929     7BDS", "LEAP SECONDS") + HeaderLine("", "END OF HEADER"), &f, &e));
    // GPS time runs 14 s ahead of BDS time, so what is 18 in GPS counts is 4 here. The number
    // means nothing without the system it is counted in, which is why the header keeps the name.
    EXPECT_EQ(f.header.leapSecondsTimeSystem, "BDS");

    // Spelling out the pair's type in the first element fixes the type of the list; from the plain
    // braces of the other rows it could not be deduced. A week has 604800 seconds, numbered 0 to
    // 604799, so a reference time of 604800 already belongs to the next week.
    for (const auto &[line, label] :
         {std::pair<std::string, std::string>{"    17    18", "LEAP SECONDS"},  // an event without week and day
          {"    17    18  1929     9", "LEAP SECONDS"},                         // day 9
          {"GPUT -9.3132257462E-10   nan           319488 2320", "TIME SYSTEM CORR"},
          {"GPUT -9.3132257462E-10-7.993605777E-15 604800 2320", "TIME SYSTEM CORR"},  // tot beyond the week
          {"gput -9.3132257462E-10-7.993605777E-15 319488 2320", "TIME SYSTEM CORR"}}) {
        SCOPED_TRACE(line);
        ParseError bad;
        EXPECT_FALSE(ParseRinexNav(v3 + HeaderLine(line, label) + HeaderLine("", "END OF HEADER"), &f, &bad));
        EXPECT_EQ(bad.line, 2);
        // LEAP or TIME must be in the message, so the reader has to say which kind of header line
        // it refused.
        EXPECT_NE(bad.message.find(label.substr(0, 4)), std::string::npos) << bad.message;
    }
}

// The fit interval each system's field stands for: GPS hours, QZSS's flag (the 2024 file writes 0 for its
// QZSS records and 4 hours for GPS).
TEST(RinexNavReader, FitIntervalBySystem)
{
    NavFile f;
    ParseError e;
    ASSERT_TRUE(ReadRinexNav(StaticPath("base.nav"), &f, &e)) << FormatError("base.nav", e);
    // Counts the QZSS records, since the loop would pass without having checked the flag if the
    // file had none.
    int checked = 0;
    for (const KeplerRecord &r : f.kepler) {
        if (r.system == 'J') {
            EXPECT_EQ(r.fitOrAodc, 0.0);
            EXPECT_EQ(r.fitIntervalHours, 2.0);
            ++checked;
        } else if (r.system == 'G') {
            EXPECT_EQ(r.fitIntervalHours, 4.0);
        } else {
            // For the other systems this field is not a fit interval (for BDS it is the age of the
            // clock data), so the derived hours stay 0.
            EXPECT_EQ(r.fitIntervalHours, 0.0);
        }
    }
    EXPECT_GT(checked, 0);
    const std::string header = HeaderLine("     3.04           N: GNSS NAV DATA    M: MIXED", "RINEX VERSION / TYPE") +
                               HeaderLine("", "END OF HEADER");
    // field is the raw number in the record and hours what it must mean. For QZSS 0 and 1 are
    // flags and both give 2 hours, while 4 is taken as hours. For GPS 0 and 1 give 4 hours and 6
    // gives 6. Galileo and BDS give 0 even with a 1 in the field. The raw number is kept in
    // fitOrAodc beside the derived one.
    const struct {
        char system;
        double field;
        double hours;
    } rows[] = {{'J', 0.0, 2.0}, {'J', 1.0, 2.0}, {'J', 4.0, 4.0}, {'G', 0.0, 4.0},
                {'G', 1.0, 4.0}, {'G', 6.0, 6.0}, {'E', 1.0, 0.0}, {'C', 1.0, 0.0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(1, row.system) + " " + std::to_string(row.field));
        KeplerRecord r;
        r.system = row.system;
        r.prn = 3;
        r.toc = {2024, 6, 24, 9, 0, 0.0};
        r.fitOrAodc = row.field;
        ASSERT_TRUE(ParseRinexNav(header + FormatRinex3Record(r), &f, &e)) << FormatError("fit", e);
        // f is reused from row to row and held the whole of base.nav before the first. A size of 1
        // shows that a parse replaces what was there and does not add to it.
        ASSERT_EQ(f.kepler.size(), 1u);
        EXPECT_EQ(f.kepler[0].fitOrAodc, row.field);
        EXPECT_EQ(f.kepler[0].fitIntervalHours, row.hours);
    }
}

// The 2009 GLONASS file writes the frequency numbers -7, -3 and -2 as 249, 253 and 254 in 9 of its records
// (" 0.249000000000E+03" on the 3rd line of R10's record of 20:45).
TEST(RinexNavReader, GlonassFrequencyNumbersAsUnsignedBytes)
{
    NavFile f;
    ParseError e;
    ASSERT_TRUE(ReadRinexNav(DataPath("brdc0910.09g"), &f, &e));
    int unsignedOnes = 0;
    for (const GlonassRecord &r : f.glonass) {
        // Holds for numbers written with a sign and for the unsigned ones once 256 is taken off:
        // 249 - 256 = -7, 253 - 256 = -3 and 254 - 256 = -2. Left as it stands in the file, 249
        // would break the upper bound of 13.
        EXPECT_GE(r.frequencyNumber, -7.0);
        EXPECT_LE(r.frequencyNumber, 13.0);
        if (r.slot == 10 && r.toc.hour == 20 && r.toc.minute == 45) {
            EXPECT_EQ(r.frequencyNumber, -7.0);
        }
        if (r.slot == 22 || r.slot == 18) {
            EXPECT_EQ(r.frequencyNumber, -3.0);
        }
        if (r.slot == 13 || r.slot == 9) {
            EXPECT_EQ(r.frequencyNumber, -2.0);
        }
        // Adds 1 for each record that one of the three checks above looked at. The conditions are
        // the same as theirs and have to be changed together with them. Without the count the test
        // would pass on a file that has none of these slots.
        unsignedOnes += r.slot == 22 || r.slot == 18 || r.slot == 13 || r.slot == 9 ||
                        (r.slot == 10 && r.toc.hour == 20 && r.toc.minute == 45);
    }
    EXPECT_GE(unsignedOnes, 9);
}

// RINEX 2 files of other systems and numbers as Fortran writes them.
TEST(RinexNavReader, Rinex2FilesOfOtherSystemsAndFortranExponents)
{
    // RINEX 2 records have no system letter, so kGpsRecord serves for each row and the system has
    // to come from the first header line: from the type letter itself, or from the letter in the
    // next field beside N.
    const struct {
        const char *name;
        std::string firstLine;
        char system;
    } rows[] = {
        {"2.12 QZSS by the type letter", "     2.12           J: QZSS NAV DATA", 'J'},
        {"2.12 QZSS beside N", "     2.12           N: GNSS NAV DATA    J: QZSS", 'J'},
        {"2.12 Galileo by the type letter", "     2.12           E: GALILEO NAV DATA", 'E'},
        {"2.12 Galileo beside N", "     2.12           N: GNSS NAV DATA    E: GALILEO", 'E'},
        {"2.11 GPS", "     2.11           N: GPS NAV DATA", 'G'},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        NavFile f;
        ParseError e;
        ASSERT_TRUE(ParseRinexNav(
            HeaderLine(row.firstLine, "RINEX VERSION / TYPE") + HeaderLine("", "END OF HEADER") + kGpsRecord, &f, &e))
            << FormatError(row.name, e);
        // The type letters J and E become N in fileType, so code that asks for the kind of file
        // sees one letter for these rows, and recordSystem tells whose records they are.
        EXPECT_EQ(f.header.fileType, 'N');
        EXPECT_EQ(f.header.recordSystem, row.system);
        ASSERT_EQ(f.kepler.size(), 1u);
        EXPECT_EQ(f.kepler[0].system, row.system);
        EXPECT_EQ(f.kepler[0].prn, 1);
        EXPECT_EQ(f.kepler[0].sqrtA, 5.153636478420e+03);
    }
    // A 2012 IGS broadcast file: the spare fields after the fit interval hold numbers with a three-digit
    // exponent and no letter, one of them subnormal.
    std::string record = kGpsRecord;
    // The record's last line stops after the transmission time; this puts three more fields of 19
    // columns in place of its newline and ends the line again. Fortran drops the letter when an
    // exponent needs three digits, so 0.499063314480-269 means 0.499063314480E-269.
    // 0.123456789012E-309 is below the smallest normal double, about 2.2E-308. strtod may report
    // such a number as out of range, and that must not refuse the record.
    record.replace(record.size() - 1, 1, " 0.000000000000D+00 0.499063314480-269 0.123456789012-309\n");
    NavFile f;
    ParseError e;
    ASSERT_TRUE(ParseRinexNav(kNavHeader + record, &f, &e)) << FormatError("2012", e);
    ASSERT_EQ(f.kepler.size(), 1u);
    // This field shares its line with the odd ones, so it shows that they did not disturb their
    // neighbour.
    EXPECT_EQ(f.kepler[0].transmissionTime, 5.195760000000e+05);
}

// An SP3-d file that lists a LEO satellite (L01) beside GPS ones: counted, its records skipped.
TEST(Sp3Reader, SatellitesOfOtherSystemsSkipped)
{
    // The first + line states 3 satellites with L01 between the GPS ones, so the reader has to
    // step over its place and still find G02 in the third. L01 also has a velocity line, VL01,
    // which must be skipped like its position line and not be refused.
    const std::string text = "#dP2010  7  1  0  0  0.00000000       1 ORBIT IGS05 HLM  IGS\n"
                             "## 1590 345600.00000000   900.00000000 55378 0.0000000000000\n"
                             "+    3   G01L01G02  0  0  0  0  0  0  0  0  0  0  0  0  0  0\n"
                             "+          0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0\n"
                             "+          0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0\n"
                             "+          0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0\n"
                             "+          0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0\n"
                             "*  2010  7  1  0  0  0.00000000\n"
                             "PG01  18392.619117   7490.690408 -17846.346485     12.345678\n"
                             "PL01   6000.000000   1000.000000   1500.000000 999999.999999\n"
                             "VL01   6000.000000   1000.000000   1500.000000 999999.999999\n"
                             "PG02 -13345.512811 -12184.166357 -19215.087327    -54.216105\n"
                             "EOF\n";
    Sp3File f;
    ParseError e;
    ASSERT_TRUE(ParseSp3(text, &f, &e)) << FormatError("sp3-d", e);
    EXPECT_EQ(f.satellites, (std::vector<std::pair<char, int32_t>>{{'G', 1}, {'G', 2}}));
    ASSERT_EQ(f.epochs.size(), 1u);
    // Two entries, with G02 at index 1: the skipped satellite leaves no empty place, so the epoch
    // lines up with f.satellites.
    ASSERT_EQ(f.epochs[0].satellites.size(), 2u);
    EXPECT_EQ(f.epochs[0].satellites[1].prn, 2);
    EXPECT_EQ(f.epochs[0].satellites[1].clock, -54.216105);
}

}  // namespace
}  // namespace gns::files

// SPDX-License-Identifier: Apache-2.0
// The observation reader as a stream: epoch by epoch it gives what the collecting reader gives; a file cut at
// any byte of its last epoch gives every epoch before the cut and says it was cut; a damaged line is a failure,
// not a cut; and what it keeps stays in proportion to the file, flat while streaming.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/gnss/rinex_obs.h"
#include "tools/gnss/text_source.h"

namespace gns::files {
namespace {

std::string Slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string HeaderLine(const std::string &content, const std::string &label)
{
    return content + std::string(60 - content.size(), ' ') + label + "\n";
}

// The 2024 base file's header items for GPS and GLONASS, and its first three epochs cut down to G05, G07
// and R01 (the lines as the receiver wrote them).
const std::string kRinex3 =
    HeaderLine("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE") +
    HeaderLine("G   17 X1  C1C L1C D1C S1C C2W L2W D2W S2W C2L L2L D2L S2L", "SYS / # / OBS TYPES") +
    HeaderLine("       C5Q L5Q D5Q S5Q", "SYS / # / OBS TYPES") +
    HeaderLine("R    9 X1  C1C L1C D1C S1C C2C L2C D2C S2C", "SYS / # / OBS TYPES") + HeaderLine("", "END OF HEADER") +
    "> 2024 06 24 08 20  0.0000000  0  3\n"
    "G05         5.000    20437584.735 7 107400233.90107        39.609 7        47.031    20437579.112 8  "
    "83688469.71508        30.865 8        49.156    20437579.223 7  83688458.72507        30.918 7        46.844\n"
    "G07         7.000    25974293.278 5 136495814.06605     -2651.913 5        32.344    25974290.962 3 "
    "106360352.53303     -2066.443 3        20.344    25974291.007 4 106360376.57804     -2066.678 4        28.094\n"
    "R01        37.000    21338241.321 7 114065114.57407     -1676.029 7        45.563    21338238.749 6  "
    "88717285.60306     -1303.721 6        40.156\n"
    "> 2024 06 24 08 20  1.0000000  0  3\n"
    "G05         5.000    20437577.203 7 107400194.29707        39.697 7        46.938    20437571.582 8  "
    "83688438.85608        30.936 8        49.219    20437571.603 7  83688427.86107        30.958 7        46.781\n"
    "G07         7.000    25974798.258 5 136498465.94105     -2651.533 5        31.875    25974795.594 3 "
    "106362418.92603     -2066.142 3        19.625    25974794.743 4 106362442.92104     -2066.217 4        27.813\n"
    "R01        37.000    21338554.938 7 114066790.50007     -1675.657 7        45.406    21338552.344 6  "
    "88718589.11606     -1303.453 6        39.906\n"
    "> 2024 06 24 08 20  2.0000000  0  3\n"
    "G05         5.000    20437569.687 7 107400154.96307        39.372 7        46.938    20437564.106 8  "
    "83688408.20408        30.683 8        49.188    20437564.147 7  83688397.20807        30.745 7        46.719\n"
    "G07         7.000    25975303.595 5 136501117.93705     -2651.809 5        32.281    25975300.364 3 "
    "106364485.42003     -2066.335 3        18.906    25975299.015 4 106364509.36604     -2065.900 4        26.625\n"
    "R01        37.000    21338868.568 7 114068466.38907     -1675.640 7        45.469    21338865.671 6  "
    "88719892.56706     -1303.228 6        39.875\n";

struct Streamed {
    ObsHeader header;
    std::vector<ObsEpoch> epochs;
    ObsStatus status = ObsStatus::kFailed;
    ParseError error;
};

Streamed Stream(const std::string &text)
{
    LineSource lines(StringBytes(text), kStreamLimits);
    ObsReader reader(lines);
    Streamed s;
    if (!reader.ReadHeader(&s.error)) {
        return s;
    }
    s.header = reader.Header();
    ObsEpoch epoch;
    while ((s.status = reader.NextEpoch(&epoch, &s.error)) == ObsStatus::kEpoch) {
        s.epochs.push_back(epoch);
    }
    EXPECT_EQ(reader.EpochCount(), static_cast<int64_t>(s.epochs.size()));
    // The status stays once reached.
    ParseError again;
    EXPECT_EQ(reader.NextEpoch(&epoch, &again), s.status);
    return s;
}

void ExpectSameEpochs(const std::vector<ObsEpoch> &a, const std::vector<ObsEpoch> &b, size_t count)
{
    ASSERT_GE(a.size(), count);
    ASSERT_GE(b.size(), count);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE("epoch " + std::to_string(i));
        EXPECT_EQ(a[i].time.minute * 60 + a[i].time.second, b[i].time.minute * 60 + b[i].time.second);
        EXPECT_EQ(a[i].flag, b[i].flag);
        EXPECT_EQ(a[i].receiverClockOffset, b[i].receiverClockOffset);
        ASSERT_EQ(a[i].satellites.size(), b[i].satellites.size());
        for (size_t k = 0; k < a[i].satellites.size(); ++k) {
            EXPECT_EQ(a[i].satellites[k].system, b[i].satellites[k].system);
            EXPECT_EQ(a[i].satellites[k].prn, b[i].satellites[k].prn);
            EXPECT_EQ(a[i].satellites[k].values, b[i].satellites[k].values);
            EXPECT_EQ(a[i].satellites[k].present, b[i].satellites[k].present);
        }
    }
}

// The header and the first ten epochs of the 2005 RINEX 2 file.
std::string Rinex2TenEpochs()
{
    const std::string text = Slurp(std::string(GNS_GNSS_DATA_DIR) + "/07590920.05o");
    size_t at = text.find("END OF HEADER");
    at = text.find('\n', at) + 1;
    for (int epochs = 0; epochs <= 10; ++epochs) {
        at = text.find(" 05  4  2", at + 1);
    }
    return text.substr(0, text.rfind('\n', at) + 1);
}

TEST(ObsReader, StreamGivesWhatTheCollectingReaderGives)
{
    for (const std::string &text : {kRinex3, Slurp(std::string(GNS_GNSS_DATA_DIR) + "/07590920.05o")}) {
        ObsFile whole;
        ParseError e;
        ASSERT_TRUE(ParseRinexObs(text, &whole, &e)) << FormatError("whole", e);
        const Streamed s = Stream(text);
        EXPECT_EQ(s.status, ObsStatus::kEnd) << s.error.message;
        ASSERT_EQ(s.epochs.size(), whole.epochs.size());
        ExpectSameEpochs(s.epochs, whole.epochs, whole.epochs.size());
    }
    // The reused epoch holds each epoch's own values: R01's C1C of the third epoch, not the first's.
    const Streamed s = Stream(kRinex3);
    ASSERT_EQ(s.epochs.size(), 3u);
    EXPECT_EQ(s.epochs[2].time.second, 2.0);
    EXPECT_EQ(s.epochs[2].satellites[2].values[1], 21338868.568);
    EXPECT_EQ(s.epochs[0].satellites[2].values.size(), 9u);
}

#ifdef GNS_REAL_DATA_GOALS
// The whole 2024 base and rover files: 301 epochs, the first of 57 satellites over five systems.
TEST(ObsReader, Whole2024Files)
{
    for (const char *name : {"base.obs", "rover.obs"}) {
        SCOPED_TRACE(name);
        const Streamed s = Stream(Slurp(std::string(GNS_STATIC2024_DIR) + "/" + name));
        EXPECT_EQ(s.status, ObsStatus::kEnd) << FormatError(name, s.error);
        ASSERT_EQ(s.epochs.size(), 301u);
        EXPECT_EQ(s.epochs[300].time.minute, 25);
        for (const char system : {'G', 'E', 'R', 'C', 'J'}) {
            ASSERT_NE(s.header.TypesOf(system), nullptr);
            EXPECT_EQ(s.header.TypesOf(system)->at(0), "X1");
        }
    }
    EXPECT_EQ(Stream(Slurp(std::string(GNS_STATIC2024_DIR) + "/base.obs")).epochs[0].satellites.size(), 57u);
}
#endif

// A file cut at every byte of its last epoch (RINEX 3 and RINEX 2): the epochs before it, and kTruncated
// naming a line of the cut text; cut at the epoch's first byte, the file simply ends after the one before.
TEST(ObsReader, CutAtEveryByteOfTheLastEpoch)
{
    for (const std::string &text : {kRinex3, Rinex2TenEpochs()}) {
        const Streamed whole = Stream(text);
        ASSERT_EQ(whole.status, ObsStatus::kEnd);
        const size_t n = whole.epochs.size();
        ASSERT_GE(n, 3u);
        const bool v3 = whole.header.version >= 3.0;
        const size_t lastStart = v3 ? text.rfind("\n>") + 1 : text.rfind("\n 05  4  2") + 1;
        for (size_t cut = lastStart; cut < text.size(); ++cut) {
            SCOPED_TRACE("cut at byte " + std::to_string(cut));
            const std::string part = text.substr(0, cut);
            const Streamed s = Stream(part);
            ASSERT_EQ(s.epochs.size(), n - 1);
            ExpectSameEpochs(s.epochs, whole.epochs, n - 1);
            if (cut == lastStart) {
                EXPECT_EQ(s.status, ObsStatus::kEnd);
                continue;
            }
            ASSERT_EQ(s.status, ObsStatus::kTruncated) << s.error.message;
            int64_t lines = 0;
            for (const char ch : part) {
                lines += ch == '\n';
            }
            EXPECT_GT(s.error.line, 0);
            EXPECT_LE(s.error.line, lines + 1);
            EXPECT_NE(s.error.message.find("ends"), std::string::npos) << s.error.message;
            // The collecting reader refuses the file but keeps what it read.
            ObsFile f;
            ParseError e;
            EXPECT_FALSE(ParseRinexObs(part, &f, &e));
            EXPECT_EQ(f.epochs.size(), n - 1);
        }
    }
}

// Damage that is not a cut: a value that is not a number on a whole line, a satellite line where the epoch
// line should be, a NUL byte. The epochs before it are given and the status is kFailed.
TEST(ObsReader, DamageIsAFailureNotACut)
{
    const size_t third = kRinex3.rfind("\n>") + 1;
    const struct {
        const char *name;
        std::string text;
        int64_t line;
        const char *reason;
    } rows[] = {
        {"value on the last line", kRinex3.substr(0, kRinex3.size() - 8) + "4x.844\n", 17, "not a number"},
        {"epoch line missing", kRinex3.substr(0, third) + kRinex3.substr(kRinex3.find('\n', third) + 1), 14, "'>'"},
        {"NUL byte", kRinex3.substr(0, third + 4) + std::string(1, '\0') + kRinex3.substr(third + 5), 14, "NUL"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const Streamed s = Stream(row.text);
        EXPECT_EQ(s.status, ObsStatus::kFailed);
        EXPECT_EQ(s.epochs.size(), 2u);
        EXPECT_EQ(s.error.line, row.line);
        EXPECT_NE(s.error.message.find(row.reason), std::string::npos) << s.error.message;
    }
}

size_t Stored(const ObsEpoch &e)
{
    size_t n = sizeof e + e.satellites.capacity() * sizeof(SatelliteObs);
    for (const SatelliteObs &s : e.satellites) {
        n += s.values.capacity() * sizeof(double) + s.present.capacity();
    }
    return n;
}

// A file of short satellite lines ("G01") under a header of 64 observation types: the collecting reader keeps
// at most 16 bytes for each byte of the file (it kept each line's 64 types, 165 times the file), and the
// streaming reader's epoch does not grow from the first epoch to the last.
TEST(ObsReader, StorageInProportionToTheFileAndFlatWhileStreaming)
{
    std::string text = HeaderLine("     3.04           OBSERVATION DATA    G", "RINEX VERSION / TYPE");
    std::string types = "G   64";
    for (int i = 0; i < 64; ++i) {
        if (i > 0 && i % 13 == 0) {
            text += HeaderLine(types, "SYS / # / OBS TYPES");
            types = "      ";
        }
        types += i % 2 == 0 ? " C1C" : " L1C";
    }
    text += HeaderLine(types, "SYS / # / OBS TYPES") + HeaderLine("", "END OF HEADER");
    for (int epoch = 0; epoch < 1000; ++epoch) {
        char line[64];
        std::snprintf(line, sizeof line, "> 2024 06 24 %02d %02d %02d.0000000  0255\n", epoch / 3600, epoch / 60 % 60,
                      epoch % 60);
        text += line;
        for (int k = 0; k < 255; ++k) {
            text += "G" + std::to_string(10 + k % 90) + "\n";
        }
    }
    ObsFile f;
    ParseError e;
    ASSERT_TRUE(ParseRinexObs(text, &f, &e)) << FormatError("short lines", e);
    ASSERT_EQ(f.epochs.size(), 1000u);
    size_t stored = (f.epochs.capacity() - f.epochs.size()) * sizeof(ObsEpoch);
    for (const ObsEpoch &epoch : f.epochs) {
        stored += Stored(epoch);
    }
    EXPECT_LE(stored, 16 * text.size());

    LineSource lines(StringBytes(text), kStreamLimits);
    ObsReader reader(lines);
    ASSERT_TRUE(reader.ReadHeader(&e));
    ObsEpoch epoch;
    ASSERT_EQ(reader.NextEpoch(&epoch, &e), ObsStatus::kEpoch);
    const size_t first = Stored(epoch);
    while (reader.NextEpoch(&epoch, &e) == ObsStatus::kEpoch) {
        ASSERT_EQ(Stored(epoch), first);
    }
    EXPECT_EQ(reader.EpochCount(), 1000);
}

}  // namespace
}  // namespace gns::files

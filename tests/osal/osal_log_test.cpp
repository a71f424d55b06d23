// SPDX-License-Identifier: Apache-2.0
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "osal/osal.h"
#include "platform/host/hilog.h"
#include "tests/support/log_capture.h"

namespace {

using gnsensors::test::LogCapture;

// A fresh LogCapture per row keeps the line count to that row's single call. Levels 0 to 4 are
// logged, with 2 and 3 both arriving as HiLog level 5; -1, 5 and INT32_MIN check that values
// outside that range leave no line at all.
TEST(OsalLog, MapsLevelsAndDropsOthers)
{
    struct Row {
        int32_t level;
        uint32_t hilogLevel;  // 0: not logged
        // In the logged rows this is 11 times the level, so level 3 expects 33. It is what tells
        // levels 2 and 3 apart, and it is not compared for dropped rows.
        uint32_t formatOffset;
    };
    const Row rows[] = {{-1, 0, 0}, {0, 3, 0}, {1, 4, 11}, {2, 5, 22}, {3, 5, 33}, {4, 7, 44}, {5, 0, 0}, {INT32_MIN, 0, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.level);
        LogCapture log;
        OsalLogProc(row.level, "sensor: %d enabled", 7);
        const auto lines = log.Lines();
        if (row.hilogLevel == 0) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        // Must stop the test on a mismatch, because the checks below index lines[0].
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, row.hilogLevel);
        EXPECT_EQ(lines[0].type, 3u);
        EXPECT_EQ(lines[0].domain, 0xD002302u);
        EXPECT_EQ(lines[0].tag, "TavoLog");
        EXPECT_EQ(lines[0].formatOffset, row.formatOffset);
        EXPECT_EQ(lines[0].buildIdWord, OsalBuildIdWord());
        EXPECT_EQ(lines[0].text, "sensor: 7 enabled");
    }
}

// All three calls share one capture, so a single recorded text shows that both the 4096-character
// and the empty message were dropped. A message cut to fit would show up as a second entry.
TEST(OsalLog, LogsUpTo4095CharactersAndDropsLongerWhole)
{
    LogCapture log;
    const std::string fits(4095, 'x');
    OsalLogProc(1, "%s", fits.c_str());
    const std::string tooLong(4096, 'y');
    OsalLogProc(1, "%s", tooLong.c_str());
    OsalLogProc(1, "%s", "");  // an empty text is dropped too
    const auto texts = log.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], fits);
}

TEST(OsalLog, BuildIdWordComesFromThisBinary)
{
    // Tests link the library statically, so its build-id is the test binary's, which the linker gives one.
    EXPECT_NE(OsalBuildIdWord(), 0u);
}

// What StderrThreshold writes to its complaints stream for one setting.
std::string ComplaintsFor(const char *setting, uint32_t *threshold)
{
    // StderrThreshold writes to a FILE, so a temporary one lets the test read the complaint back
    // as a string.
    FILE *complaints = std::tmpfile();
    if (complaints == nullptr) {
        // The ASSERT macros return void and cannot be used in a function that returns a string, so
        // the failure is recorded and an empty text returned. The threshold then keeps the
        // caller's 0, which no test expects.
        ADD_FAILURE() << "no temporary file";
        return {};
    }
    *threshold = gnsensors::host::StderrThreshold(setting, complaints);
    // Moves back to the start of what was written; C also requires repositioning between writing
    // to a stream and reading from it.
    std::rewind(complaints);
    std::string text;
    // Kept as int so that EOF stays distinct from every byte value.
    for (int c = std::fgetc(complaints); c != EOF; c = std::fgetc(complaints)) {
        text.push_back(static_cast<char>(c));
    }
    std::fclose(complaints);
    return text;
}

TEST(HostLog, StderrThresholdFollowsTheSettingInAnyCase)
{
    struct Row {
        const char *setting;
        uint32_t threshold;
    };
    const Row rows[] = {
        {nullptr, 4u},                                     // unset: info
        {"debug", 3u},  {"info", 4u},  {"warn", 5u},  {"error", 6u}, {"fatal", 7u}, {"off", 8u},
        {"DEBUG", 3u},  {"Info", 4u},  {"wArN", 5u},  {"ERROR", 6u}, {"Fatal", 7u}, {"OFF", 8u},
        {"warning", 5u}, {"WARNING", 5u},  // the level's full name, as other tools spell it
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.setting != nullptr ? row.setting : "(unset)");
        uint32_t threshold = 0;
        EXPECT_EQ(ComplaintsFor(row.setting, &threshold), "");
        EXPECT_EQ(threshold, row.threshold);
    }
}

TEST(HostLog, UnknownSettingIsNamedInOneLineAndGivesInfo)
{
    // Near misses of the accepted names and an empty value are all refused.
    const char *const settings[] = {"warnings", "err", "infoo", " info", "", "3"};
    for (const char *setting : settings) {
        SCOPED_TRACE(setting);
        uint32_t threshold = 0;
        // The setting is quoted exactly as given: " info" keeps its leading space, and the empty
        // value leaves nothing between the equals sign and " is not one of".
        EXPECT_EQ(ComplaintsFor(setting, &threshold),
                  std::string("gnsensors: GNSENSORS_LOG_LEVEL=") + setting +
                      " is not one of debug, info, warn, error, fatal, off (any case); using info\n");
        EXPECT_EQ(threshold, 4u);
    }
    EXPECT_EQ(gnsensors::host::StderrThreshold("typo", nullptr), 4u);  // no stream: no line, same level
}

TEST(HostLog, DefaultSinkWritesOneFilteredLine)
{
    // No LogCapture is installed here, so the lines reach the default sink, and capturing has to
    // start before the first call. Level 3 becomes HiLog 5 and prints as W; level 0 becomes 3,
    // below the info threshold of 4.
    testing::internal::CaptureStderr();
    OsalLogProc(3, "sensor register err");
    OsalLogProc(0, "a debug line the default level filters out");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "W D002302/TavoLog: sensor register err\n");
}

}  // namespace

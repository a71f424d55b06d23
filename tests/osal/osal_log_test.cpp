#include <string>

#include <gtest/gtest.h>

#include "osal/osal.h"
#include "platform/host/hilog.h"
#include "tests/support/log_capture.h"

namespace {

using gnsensors::test::LogCapture;

TEST(OsalLog, MapsLevelsAndDropsOthers)
{
    struct Row {
        int32_t level;
        uint32_t hilogLevel;  // 0: not logged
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

TEST(HostLog, StderrThresholdFollowsTheSetting)
{
    using gnsensors::host::StderrThreshold;
    EXPECT_EQ(StderrThreshold(nullptr), 4u);
    EXPECT_EQ(StderrThreshold("debug"), 3u);
    EXPECT_EQ(StderrThreshold("info"), 4u);
    EXPECT_EQ(StderrThreshold("warn"), 5u);
    EXPECT_EQ(StderrThreshold("fatal"), 7u);
    EXPECT_EQ(StderrThreshold("off"), 8u);
    EXPECT_EQ(StderrThreshold("bogus"), 4u);
}

TEST(HostLog, DefaultSinkWritesOneFilteredLine)
{
    testing::internal::CaptureStderr();
    OsalLogProc(3, "sensor register err");
    OsalLogProc(0, "a debug line the default level filters out");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "W D002302/TavoLog: sensor register err\n");
}

}  // namespace

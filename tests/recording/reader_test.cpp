#include "recording/reader.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using gnsensors::recording::BadLine;
using gnsensors::recording::ParseRecording;
using gnsensors::recording::ParseRecordingLine;
using gnsensors::recording::ReadRecording;
using gnsensors::recording::RecordedSample;
using gnsensors::recording::RecordedSensor;
using gnsensors::recording::Recording;
using gnsensors::recording::SchemaOf;

RecordedSample Sample(RecordedSensor sensor, int64_t ms, std::vector<float> values, int64_t steps = 0)
{
    RecordedSample s;
    s.sensor = sensor;
    s.timestampMs = ms;
    for (size_t i = 0; i < values.size(); ++i) {
        s.values[i] = values[i];
    }
    s.steps = steps;
    return s;
}

TEST(RecordingLine, ReadsARowOfEachSensor)
{
    struct Row {
        const char *line;
        RecordedSample expected;
    };
    const Row rows[] = {
        {"accelerometer,1000,0.5,-1.25,9.80665",
         Sample(RecordedSensor::kAccelerometer, 1000, {0.5f, -1.25f, 9.80665f})},
        {"gyroscope,-3,1e-3,0,-0", Sample(RecordedSensor::kGyroscope, -3, {1e-3f, 0.0f, -0.0f})},
        {"uncalibrated_gyroscope,7,1,2,3,4,5,6",
         Sample(RecordedSensor::kUncalibratedGyroscope, 7, {1, 2, 3, 4, 5, 6})},
        {"magnetometer,9223372036854775807,22,5,-42",
         Sample(RecordedSensor::kMagnetometer, std::numeric_limits<int64_t>::max(), {22, 5, -42})},
        {"barometer,12,1013.25", Sample(RecordedSensor::kBarometer, 12, {1013.25f})},
        {"step_counter,500,42", Sample(RecordedSensor::kStepCounter, 500, {}, 42)},
        /* a CRLF line end, as a file edited on another system has */
        {"barometer,12,1013.25\r", Sample(RecordedSensor::kBarometer, 12, {1013.25f})},
        /* the smallest subnormal float, which strtof flags with ERANGE but reads exactly */
        {"barometer,1,1.40129846e-45",
         Sample(RecordedSensor::kBarometer, 1, {std::numeric_limits<float>::denorm_min()})},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line);
        RecordedSample got;
        const char *reason = "unset";
        ASSERT_TRUE(ParseRecordingLine(row.line, std::strlen(row.line), &got, &reason));
        EXPECT_EQ(reason, nullptr);
        EXPECT_TRUE(got == row.expected);
        // -0 keeps its sign: the comparison is by bits.
        EXPECT_EQ(std::signbit(got.values[2]), std::signbit(row.expected.values[2]));
    }
}

TEST(RecordingLine, SkipsCommentsAndBlankLinesAndNamesWhatIsWrongWithABadRow)
{
    struct Row {
        const char *name;
        std::string line;
        const char *reason;  // nullptr: a comment or blank line
    };
    const Row rows[] = {
        {"comment", "# accelerometer,timestamp_ms,x_m_s2,y_m_s2,z_m_s2", nullptr},
        {"blank", "", nullptr},
        {"blank CRLF", "\r", nullptr},
        {"unknown sensor", "thermometer,1,20", "unknown sensor"},
        {"sensor names are exact", "Accelerometer,1,0,0,0", "unknown sensor"},
        {"leading blank before the name", " barometer,1,1013", "unknown sensor"},
        {"a field short", "accelerometer,1,0,0", "wrong number of fields for its sensor"},
        {"a field over", "barometer,1,1013,25", "wrong number of fields for its sensor"},
        {"trailing comma", "barometer,1,1013,", "wrong number of fields for its sensor"},
        {"far too many fields", "accelerometer,1,1,2,3,4,5,6,7,8,9", "too many fields"},
        {"time stamp not a number", "barometer,soon,1013", "bad time stamp"},
        {"time stamp with a fraction", "barometer,1.5,1013", "bad time stamp"},
        {"time stamp beyond int64", "barometer,9223372036854775808,1013", "bad time stamp"},
        {"empty time stamp", "barometer,,1013", "bad time stamp"},
        {"value with trailing text", "gyroscope,1,0.1x,0,0", "bad value"},
        {"empty value", "gyroscope,1,0,,0", "bad value"},
        {"value beyond float", "barometer,1,1e39", "bad value"},
        {"value with a leading blank", "barometer,1, 1013", "bad value"},
        {"negative step count", "step_counter,1,-1", "bad step count"},
        {"fractional step count", "step_counter,1,2.5", "bad step count"},
        {"line too long", "barometer,1," + std::string(2000, '1'), "line too long"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RecordedSample got;
        const char *reason = "unset";
        EXPECT_FALSE(ParseRecordingLine(row.line.data(), row.line.size(), &got, &reason));
        if (row.reason == nullptr) {
            EXPECT_EQ(reason, nullptr);
        } else {
            ASSERT_NE(reason, nullptr);
            EXPECT_STREQ(reason, row.reason);
        }
    }
}

TEST(Recording, KeepsTheGoodRowsInOrderAndReportsTheBadOnesByLineNumber)
{
    std::istringstream text(
        "# libgnsensors capture recording, format 1\n"  // 1
        "barometer,10,1013\n"                           // 2
        "\n"                                            // 3
        "barometer,twenty,1013\n"                       // 4
        "step_counter,30,2\r\n"                         // 5
        "accelerometer,5,1,2\n"                         // 6
        "accelerometer,5,1,2,3");                       // 7, without a line end
    Recording recording;
    ParseRecording(text, recording);
    ASSERT_EQ(recording.samples.size(), 3u);
    EXPECT_TRUE(recording.samples[0] == Sample(RecordedSensor::kBarometer, 10, {1013}));
    EXPECT_TRUE(recording.samples[1] == Sample(RecordedSensor::kStepCounter, 30, {}, 2));
    EXPECT_TRUE(recording.samples[2] == Sample(RecordedSensor::kAccelerometer, 5, {1, 2, 3}));
    ASSERT_EQ(recording.badLines.size(), 2u);
    EXPECT_EQ(recording.badLines[0].line, 4u);
    EXPECT_STREQ(recording.badLines[0].reason, "bad time stamp");
    EXPECT_EQ(recording.badLines[1].line, 6u);
}

TEST(Recording, ALineTooLongForTheReaderIsSkippedWholeAndCounted)
{
    // Lengths about the reader's line buffer: the limit itself, one over, and far over.
    const size_t limit = gnsensors::recording::kMaxRecordingLine;
    const std::string fits = "barometer,1," + std::string(limit - 12, '1');  // too big a pressure, but read
    for (const size_t extra : {size_t{1}, size_t{2}, size_t{3}, size_t{5000}}) {
        SCOPED_TRACE(extra);
        std::istringstream text("barometer,1,1013\n" + fits + "\n" + fits + std::string(extra, '1') +
                                "\r\nbarometer,2,1014\n");
        Recording recording;
        ParseRecording(text, recording);
        ASSERT_EQ(recording.samples.size(), 2u);
        EXPECT_EQ(recording.samples[1].timestampMs, 2);
        ASSERT_EQ(recording.badLines.size(), 2u);
        EXPECT_EQ(recording.badLines[0].line, 2u);
        EXPECT_STREQ(recording.badLines[0].reason, "bad value");
        EXPECT_EQ(recording.badLines[1].line, 3u);
        EXPECT_STREQ(recording.badLines[1].reason, "line too long");
    }
}

TEST(Recording, AMissingFileIsNotRead)
{
    Recording recording;
    EXPECT_FALSE(ReadRecording("/nonexistent/gnsensors/recording.csv", recording));
    EXPECT_TRUE(recording.samples.empty());
}

TEST(Recording, SchemasNameEveryColumnAndMatchTheirValueCount)
{
    for (size_t i = 0; i < gnsensors::recording::kRecordedSensorCount; ++i) {
        const auto &schema = SchemaOf(static_cast<RecordedSensor>(i));
        SCOPED_TRACE(schema.name);
        EXPECT_EQ(static_cast<size_t>(schema.sensor), i);
        const std::string columns = schema.columns;
        size_t commas = 0;
        for (const char c : columns) {
            commas += c == ',' ? 1 : 0;
        }
        // name, time stamp, then one column per value (the step counter's one count).
        const size_t values = schema.sensor == RecordedSensor::kStepCounter ? 1 : schema.values;
        EXPECT_EQ(commas, 1 + values);
        EXPECT_EQ(columns.rfind(std::string(schema.name) + ",", 0), 0u);
    }
}

}  // namespace

// SPDX-License-Identifier: Apache-2.0
#include "recording/writer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording/reader.h"
#include "tests/support/comma_locale.h"

namespace {

using gnsensors::recording::ParseRecording;
using gnsensors::recording::RecordedSample;
using gnsensors::recording::RecordedSensor;
using gnsensors::recording::Recording;

// Writes rows through a temporary FILE and returns the text.
std::string Written(const std::vector<RecordedSample> &rows)
{
    // std::tmpfile opens the stream for both writing and reading in binary mode, so the rows can
    // be read back through the same handle, and the file is removed when it is closed.
    FILE *out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    // EXPECT_NE records the failure but carries on, and ASSERT_NE cannot be used in a function
    // that returns a value, so the null case needs its own return. Callers then see an empty text.
    if (out == nullptr) {
        return {};
    }
    gnsensors::recording::WriteRecordingHeader(out);
    for (const RecordedSample &r : rows) {
        gnsensors::recording::WriteRecordedSample(out, r);
    }
    // The position after the last write is the number of bytes written, so it has to be taken
    // before the rewind.
    std::string text(static_cast<size_t>(std::ftell(out)), '\0');
    // Besides going back to the start, this is the repositioning C requires between writing to a
    // stream and reading from it.
    std::rewind(out);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
    std::fclose(out);
    return text;
}

// Copies the bit pattern instead of converting the number: 0x3F800001 becomes the float just above
// 1, where a cast would give about 1.07e9.
float FromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(CaptureCsv, EveryRowReadsBackWithTheBitsItWasWrittenFrom)
{
    // Random bit patterns cover every exponent, subnormals and both zeros; the edge values are added
    // by name. A fixed seed, so that a failure reproduces.
    std::mt19937 random(20261224);
    const float edges[] = {0.0f,
                           -0.0f,
                           std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::min(),
                           std::numeric_limits<float>::denorm_min(),
                           FromBits(0x3F800001u) /* 1 + 1 ulp */,
                           9.80665f,
                           1013.25f};
    std::vector<RecordedSample> rows;
    // 3000 rows over k % 6 give each of the six sensor values 500 rows.
    for (int k = 0; k < 3000; ++k) {
        RecordedSample s;
        s.sensor = static_cast<RecordedSensor>(k % 6);
        // Every seventh row sits just above the int64 minimum, for example minimum + 7 at k = 7.
        // The others take a 32-bit draw less 5, so they run from -5 to 4294967290 and go past the
        // int32 range.
        s.timestampMs = k % 7 == 0 ? std::numeric_limits<int64_t>::min() + k : static_cast<int64_t>(random()) - 5;
        if (s.sensor == RecordedSensor::kStepCounter) {
            // k = 5 is the first row with sensor value 5, so the int64 maximum is written only
            // while kStepCounter has that value.
            s.steps = k == 5 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(random());
        } else {
            for (size_t v = 0; v < gnsensors::recording::SchemaOf(s.sensor).values; ++v) {
                float f = FromBits(static_cast<uint32_t>(random()));
                // About one pattern in 256 has the all-ones exponent of an infinity or NaN. Those
                // draws are replaced by an edge value picked by row, so k = 10 takes edges[1],
                // which is -0.0f. Non-finite values are therefore not part of this round trip.
                if (!std::isfinite(f)) {
                    f = edges[static_cast<size_t>(k) % (sizeof edges / sizeof edges[0])];
                }
                s.values[v] = f;
            }
        }
        rows.push_back(s);
    }
    std::istringstream text(Written(rows));
    Recording read;
    ParseRecording(text, read);
    EXPECT_TRUE(read.badLines.empty());
    // Fatal on a mismatch, because the loop below indexes read.samples by the size of rows.
    ASSERT_EQ(read.samples.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_TRUE(read.samples[i] == rows[i]) << i;
    }
}

// A written value is the bytes C's "%.9g" of the C locale writes, as the writer once printed them, so that
// recordings stay byte for byte what they were: on the edges by name (both NaNs, both infinities, both zeros,
// subnormals, the exponent forms) and on random bit patterns of every exponent. (The same held for every one of
// the 2^32 floats when the change was made.)
TEST(CaptureCsv, ValuesAreTheBytesOfPrintfsNineDigitForm)
{
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 -std::numeric_limits<float>::quiet_NaN(),
                                 FromBits(0x7F800001u) /* a signalling NaN */,
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::denorm_min(),
                                 -FromBits(0x007FFFFFu) /* the largest subnormal, negative */,
                                 1e-5f, 1e-4f, 1e-3f, 123456789.0f, 999999999.0f, 1e9f, 1e10f, 0.1f, 9.80665f,
                                 1013.25f, -42.0f};
    std::mt19937 random(20270104);
    for (int k = 0; k < 200000; ++k) {
        values.push_back(FromBits(static_cast<uint32_t>(random())));
    }
    for (const float value : values) {
        char expected[64];
        (void)std::snprintf(expected, sizeof expected, "%.9g", static_cast<double>(value));
        char text[gnsensors::recording::kMaxValueText];
        const size_t length = gnsensors::recording::FormatRecordedValue(value, text);
        ASSERT_STREQ(text, expected);
        ASSERT_EQ(length, std::strlen(expected));
    }
}

// A host process that set a locale with a decimal comma writes the same bytes (with %g, 9.80665 came out as
// "9,80665", which splits the value into two columns), and reads them back with their bits.
TEST(CaptureCsv, ADecimalCommaLocaleChangesNoByte)
{
    std::vector<RecordedSample> rows;
    std::mt19937 random(7);
    for (int k = 0; k < 600; ++k) {
        RecordedSample s;
        s.sensor = static_cast<RecordedSensor>(k % 6);
        s.timestampMs = static_cast<int64_t>(random()) - 1000;
        if (s.sensor == RecordedSensor::kStepCounter) {
            s.steps = static_cast<int64_t>(random());
        }
        for (size_t v = 0; v < gnsensors::recording::SchemaOf(s.sensor).values; ++v) {
            const float f = FromBits(static_cast<uint32_t>(random()));
            s.values[v] = std::isnan(f) ? 9.80665f : f;
        }
        rows.push_back(s);
    }
    const std::string inC = Written(rows);
    const gnsensors::test::CommaDecimalLocale locale;
    if (!locale.Active()) {
        GTEST_SKIP() << locale.Why();
    }
    char printed[32];
    (void)std::snprintf(printed, sizeof printed, "%g", 0.5);
    ASSERT_STREQ(printed, "0,5");  // the locale is in force
    EXPECT_EQ(Written(rows), inC);
    std::istringstream text(inC);
    Recording read;
    ParseRecording(text, read);
    EXPECT_TRUE(read.badLines.empty());
    ASSERT_EQ(read.samples.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_TRUE(read.samples[i] == rows[i]) << i;
    }
}

TEST(CaptureCsv, TheHeaderNamesEveryColumnWithItsUnit)
{
    // With no rows, the text is exactly what WriteRecordingHeader puts out.
    const std::string text = Written({});
    // rfind with position 0 can match only at the start, so the result is 0 for a text that begins
    // with the title line and npos otherwise.
    EXPECT_EQ(text.rfind(std::string(gnsensors::recording::kRecordingTitle) + "\n", 0), 0u);
    // After the comments, one header row: the columns docs/recording_format.md lists.
    const std::string header =
        "sensor,time_ms,accelerometer_x_m_s2,accelerometer_y_m_s2,accelerometer_z_m_s2,gyroscope_x_rad_s,"
        "gyroscope_y_rad_s,gyroscope_z_rad_s,uncalibrated_gyroscope_x_rad_s,uncalibrated_gyroscope_y_rad_s,"
        "uncalibrated_gyroscope_z_rad_s,uncalibrated_gyroscope_bias_x_rad_s,uncalibrated_gyroscope_bias_y_rad_s,"
        "uncalibrated_gyroscope_bias_z_rad_s,magnetometer_x_uT,magnetometer_y_uT,magnetometer_z_uT,"
        "barometer_pressure_hPa,step_counter_steps\n";
    // Without this guard a shorter text would make the unsigned subtraction below wrap, and substr
    // would throw.
    ASSERT_GE(text.size(), header.size());
    EXPECT_EQ(text.substr(text.size() - header.size()), header);
    std::istringstream lines(text.substr(0, text.size() - header.size()));
    for (std::string line; std::getline(lines, line);) {
        // An empty line fails here too, since rfind then finds no '#'.
        EXPECT_EQ(line.rfind('#', 0), 0u) << line;
    }
    EXPECT_NE(text.find("CLOCK_MONOTONIC"), std::string::npos);
    EXPECT_NE(text.find("boot clock"), std::string::npos);
    // A reader skips the comments and the header row alike.
    std::istringstream in(text);
    Recording read;
    ParseRecording(in, read);
    EXPECT_TRUE(read.samples.empty());
    EXPECT_EQ(read.badLineCount, 0u);
}

// Every row has the header's columns, whatever its sensor: a plain CSV reader needs no more than skipping
// the comments.
TEST(CaptureCsv, EveryRowHasTheSameColumnsItsSensorsFilled)
{
    std::vector<RecordedSample> rows;
    for (size_t i = 0; i < gnsensors::recording::kRecordedSensorCount; ++i) {
        RecordedSample s;
        s.sensor = static_cast<RecordedSensor>(i);
        s.timestampMs = static_cast<int64_t>(i);
        s.steps = s.sensor == RecordedSensor::kStepCounter ? 12 : 0;
        for (size_t v = 0; v < gnsensors::recording::SchemaOf(s.sensor).values; ++v) {
            s.values[v] = 0.5f + static_cast<float>(v);
        }
        rows.push_back(s);
    }
    const std::string text = Written(rows);
    std::istringstream lines(text);
    size_t row = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind('#', 0) == 0 || line.rfind("sensor,", 0) == 0) {
            continue;
        }
        // Stops before rows[row] is read past its end if the text holds more data lines than were
        // written.
        ASSERT_LT(row, rows.size());
        const RecordedSensor sensor = rows[row].sensor;
        // Starting with one empty field and adding one per comma keeps empty cells, including a
        // last one after a trailing comma, which splitting with std::getline would drop. "a,,b"
        // gives three fields.
        std::vector<std::string> fields(1);
        for (const char c : line) {
            if (c == ',') {
                fields.emplace_back();
            } else {
                fields.back() += c;
            }
        }
        ASSERT_EQ(fields.size(), gnsensors::recording::kRecordingColumnCount) << line;
        EXPECT_EQ(fields[0], gnsensors::recording::SchemaOf(sensor).name);
        const size_t own = gnsensors::recording::ValueColumnOffset(sensor);
        // Columns 0 and 1 hold the sensor name and the time, and the offset counts from the start
        // of the row. By the header, the magnetometer owns columns 14 to 16, so just those may be
        // filled in its row.
        for (size_t column = 2; column < fields.size(); ++column) {
            const bool mine = column >= own && column < own + gnsensors::recording::ValueColumnsOf(sensor);
            EXPECT_EQ(fields[column].empty(), !mine) << line << " column " << column;
        }
        ++row;
    }
    // Catches rows missing at the end, which the checks inside the loop would never reach.
    EXPECT_EQ(row, rows.size());
}

TEST(CaptureCsv, DrainedSetsBecomeRowsOfTheirValidRecords)
{
    // Static storage keeps the set off the stack, and the memset clears what an earlier run of the
    // test in the same process left in it.
    static MagSensorDataSet mag;
    std::memset(&mag, 0, sizeof mag);
    mag.records[0] = AxisSensorRecord{10, 1.0f, 2.0f, 3.0f, 1, {0, 0, 0}};
    mag.records[1] = AxisSensorRecord{20, 4.0f, 5.0f, 6.0f, 1, {0, 0, 0}};
    mag.records[2] = AxisSensorRecord{30, 7.0f, 8.0f, 9.0f, 1, {0, 0, 0}};  // beyond count: stale
    mag.count = 2;
    static BaroSensorDataSet baro;
    std::memset(&baro, 0, sizeof baro);
    baro.records[0] = AxisSensorRecord{40, 1013.25f, 0.0f, 0.0f, 0, {0, 0, 0}};
    baro.count = 1000;  // a count beyond the capacity is capped at it
    static UnGyroSensorDataSet unGyro;
    std::memset(&unGyro, 0, sizeof unGyro);
    unGyro.records[0] = UncalibGyroRecord{50, {1, 2, 3, 4, 5, 6}};
    unGyro.count = 1;

    std::vector<RecordedSample> rows;
    gnsensors::recording::AppendAxisRecords(RecordedSensor::kMagnetometer, mag.records, mag.count, rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].timestampMs, 20);
    EXPECT_EQ(rows[1].values[2], 6.0f);
    // The append functions add to the vector, so it is emptied before each new set to keep the
    // expected sizes and indexes valid.
    rows.clear();
    gnsensors::recording::AppendAxisRecords(RecordedSensor::kBarometer, baro.records, baro.count, rows);
    // Only the first record was filled in. The remaining rows come from zeroed records, as it is
    // the count that decides what becomes a row.
    ASSERT_EQ(rows.size(), static_cast<size_t>(GN_BARO_SET_CAPACITY));
    EXPECT_EQ(rows[0].values[0], 1013.25f);
    rows.clear();
    gnsensors::recording::AppendUncalibRecords(unGyro, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].values[5], 6.0f);

    // The step set: its value stamped with the drain time; a drained 0 (no event since) is no row.
    rows.clear();
    gnsensors::recording::AppendStepValue(StepSensorDataSet{0}, 100, rows);
    EXPECT_TRUE(rows.empty());
    gnsensors::recording::AppendStepValue(StepSensorDataSet{17}, 200, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sensor, RecordedSensor::kStepCounter);
    // The set is built from the step value alone, so the time can only come from the argument.
    EXPECT_EQ(rows[0].timestampMs, 200);
    EXPECT_EQ(rows[0].steps, 17);
}

}  // namespace

// SPDX-License-Identifier: Apache-2.0
#include "recording/reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/comma_locale.h"

namespace {

using gnsensors::recording::BadLine;
using gnsensors::recording::ParseRecording;
using gnsensors::recording::ParseRecordingLine;
using gnsensors::recording::CheckRecording;
using gnsensors::recording::DescribeReadResult;
using gnsensors::recording::ParseRecordingText;
using gnsensors::recording::ReadRecording;
using gnsensors::recording::ReadResult;
using gnsensors::recording::ReadStatus;
using gnsensors::recording::RecordedSample;
using gnsensors::recording::RecordedSensor;
using gnsensors::recording::Recording;
using gnsensors::recording::SchemaOf;

// Builds the expected sample for a comparison. Values fill the array from index 0 and the
// remaining entries stay as RecordedSample starts them, so the list must not be longer than that
// array; the longest here is the six of the uncalibrated gyroscope. A step counter row passes an
// empty list and puts its count in the last argument.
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

// The value of a barometer row holding text, as the reader reads it; false when the row is refused.
bool ReadValue(const std::string &text, float *value)
{
    // A barometer row has a single value field, so with the fixed sensor and time stamp the answer
    // depends on text alone. A comma inside text would split it into a further field and refuse
    // the row for its field count, not for its value.
    const std::string line = "barometer,1," + text;
    RecordedSample sample;
    const char *reason = nullptr;
    // On a refusal *value is left as it was, so a caller can preset it with a marker.
    if (!ParseRecordingLine(line.data(), line.size(), &sample, &reason)) {
        return false;
    }
    *value = sample.values[0];
    return true;
}

// C's strtof in the C locale, the reader's former conversion, on a text the reader's grammar accepts: the
// value, or false for one beyond the largest float (an underflow to zero is the signed zero).
bool Strtof(const std::string &text, float *value)
{
    // strtof takes more than the recording grammar does: it reads "0x1p3" as 8, and an empty text
    // passes the test of *end below as 0, while the reader refuses both. Give this helper only
    // texts in the grammar, or the two will seem to disagree.
    char *end = nullptr;
    // strtof sets errno on a range error but does not clear it on success. A stale ERANGE would
    // turn the plain text "inf" into an overflow below.
    errno = 0;
    // strtof follows LC_NUMERIC, so this is the reference value only while the process is in a
    // locale with a decimal point.
    const float v = std::strtof(text.c_str(), &end);
    // ERANGE alone does not tell overflow from underflow, so the infinity decides. "1e39" gives
    // infinity with ERANGE and is refused; "inf" gives infinity without it and is accepted;
    // "7e-46" rounds to 0, and even with ERANGE it counts as a value.
    if (*end != '\0' || (errno == ERANGE && std::isinf(v))) {
        return false;
    }
    *value = v;
    return true;
}

// Shows what == on floats hides: 0.0f and -0.0f compare equal but differ in the sign bit,
// 0x00000000 against 0x80000000. memcpy reads the bits without breaking the aliasing rules, as a
// pointer cast would.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The reader converts as strtof of the C locale did, bit for bit (the sign of a zero and of a NaN included),
// on every form the grammar accepts: the edges by name, then random texts of random floats and doubles in
// several forms and precisions.
TEST(RecordingLine, ReadsEveryValueAsStrtofOfTheCLocale)
{
    // A text added here must be one the grammar accepts or one beyond the float range.
    // "3.40282357e38" lies just past the halfway point above the largest float and overflows,
    // while "3.4028235e38" rounds back to it. Likewise "7.1e-46" is just over half the smallest
    // subnormal and rounds up, and "7e-46" is just under and becomes 0.
    std::vector<std::string> texts = {
        "0", "-0", "+0", "0.0", ".5", "5.", "+1.5", "-1.5", "1e3", "1E+3", "1e-3", "-2.5e-07",
        "3.40282347e+38", "-3.40282347e+38",       // the largest float
        "3.4028235e38", "3.40282357e38", "1e39",   // just rounding to it, then beyond: refused
        "1.17549435e-38", "1.4e-45", "7.1e-46",    // the smallest normal and subnormal; rounding up to it
        "7e-46", "1e-46", "-1e-50", "1e-400",      // rounding to a zero of their sign
        "0.000000000000000000000000000000000000000000000001", "1000000000000000000000000000000000000000",
        "0e999999999999", "1e-999999999999", "-1e999999999999", "00012.5000", "123456789012345678901234567890e-30",
        // Out of range by digits and exponent together: below (a zero) or above (refused) the floats.
        "0.0000001e-39", "-100000e-51", "12345678901234567890e-65", "0.01e41", "-000.0001e42",
        "0.000000000000000000000000000000000000000000000000001e90", "100000000000000000000000000000000000000e1",
        "inf", "-inf", "+INF", "Infinity", "nan", "-nan", "NaN",
    };
    // A constant seed gives the same texts on each run, so a text that fails can be met again.
    std::mt19937_64 random(20270104);
    // The one form that can outgrow the buffer is "%.3f" of a huge double, which may have some 300
    // digits. snprintf then cuts it to 63 characters; what is left is still a plain number, and
    // both conversions get the same cut text.
    char buffer[64];
    // The parity of k chooses float or double and k % 5 chooses the form. As 2 and 5 share no
    // factor, the ten pairs all occur, 2000 times each in 20000 passes.
    for (int k = 0; k < 20000; ++k) {
        // Random bits, not random values: the exponents are spread over the whole range, so
        // subnormals, infinities and NaNs turn up as well as ordinary numbers.
        uint32_t bits32 = static_cast<uint32_t>(random());
        float f;
        std::memcpy(&f, &bits32, sizeof f);
        // A double's exponent range is far wider than a float's, so many of these texts overflow
        // or round to zero, which tries the refusals and the signed zeros. The draw is made on
        // even passes too, where the double is not printed.
        uint64_t bits64 = random();
        double d;
        std::memcpy(&d, &bits64, sizeof d);
        static const char *const kForms[] = {"%.9g", "%.6e", "%.20g", "%.3f", "%.12e"};
        const char *form = kForms[static_cast<size_t>(k) % 5];
        (void)std::snprintf(buffer, sizeof buffer, form, k % 2 == 0 ? static_cast<double>(f) : d * 1e-10);
        texts.emplace_back(buffer);
    }
    for (const std::string &text : texts) {
        // Both start from the same marker, which neither helper overwrites when it refuses a text.
        float expected = -7.0f;
        float read = -7.0f;
        const bool accepted = Strtof(text, &expected);
        // First the two must agree on whether the text is a value at all; the bits are compared
        // only when both accepted it. ASSERT ends the test at the first text that differs, and the
        // message prints that text.
        ASSERT_EQ(ReadValue(text, &read), accepted) << text;
        if (accepted) {
            // Equal bits settle the ordinary numbers and the signed zeros. A NaN may carry other
            // payload bits in the two conversions, so for NaNs it is enough that both are NaN with
            // the same sign.
            ASSERT_TRUE(Bits(read) == Bits(expected) ||
                        (std::isnan(read) && std::isnan(expected) && std::signbit(read) == std::signbit(expected)))
                << text;
        }
    }
}

// A host process that set a locale with a decimal comma still reads recordings: the reader never follows
// LC_NUMERIC. (With strtof, "0.5" read as 0 up to the point and the row was a bad value.)
TEST(RecordingLine, ADecimalCommaLocaleReadsTheSameRows)
{
    // Declared first so that it lives to the end of the test body: the rows below must be read
    // while the locale is in force. Where the locale cannot be set up, the test is skipped instead
    // of failing.
    const gnsensors::test::CommaDecimalLocale locale;
    if (!locale.Active()) {
        GTEST_SKIP() << locale.Why();
    }
    // The locale is in force: C's strtof stops at the point.
    char *end = nullptr;
    (void)std::strtof("0.5", &end);
    // Without this check the test could pass under a locale with a decimal point and show nothing.
    ASSERT_EQ(*end, '.');
    const char line[] = "accelerometer,1000,0.5,-1.25,9.80665";
    RecordedSample sample;
    const char *reason = nullptr;
    // sizeof counts the terminating NUL of the literal, hence the - 1: the reader takes a length,
    // and a NUL within that length makes the line bad.
    ASSERT_TRUE(ParseRecordingLine(line, sizeof line - 1, &sample, &reason)) << (reason ? reason : "");
    EXPECT_TRUE(sample == Sample(RecordedSensor::kAccelerometer, 1000, {0.5f, -1.25f, 9.80665f}));
    // The locale's own form is no recorded number: its comma splits the value into two fields.
    const char comma[] = "barometer,12,1013,25";
    // "barometer,12,1013,25" comes out as four fields, where a barometer row has three.
    EXPECT_FALSE(ParseRecordingLine(comma, sizeof comma - 1, &sample, &reason));
    const struct {
        const char *text;
        float value;
    } values[] = {
        {"1013.25", 1013.25f},
        {"2.5e-07", 2.5e-07f},
        {"3.40282347e+38", std::numeric_limits<float>::max()},
        {"-7e-46", -0.0f},  // rounds to a negative zero
    };
    for (const auto &v : values) {
        float read = 1.0f;
        ASSERT_TRUE(ReadValue(v.text, &read)) << v.text;
        // Compared by bits because the last row expects -0.0f, which an ordinary == would also
        // accept as +0.
        EXPECT_EQ(Bits(read), Bits(v.value)) << v.text;
    }
}

// Reads rows in both layouts. In format 1 a row holds the name, the time and its sensor's own
// values, so five fields for the accelerometer and three for the barometer. In format 2 it has 19
// fields: name and time, then 3 + 3 + 6 + 3 + 1 + 1 value columns, with the other sensors' columns
// left empty. Both must give the same sample.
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
        {"uncalibrated_gyroscope,7,1,2,3,4,5,6", Sample(RecordedSensor::kUncalibratedGyroscope, 7, {1, 2, 3, 4, 5, 6})},
        {"magnetometer,9223372036854775807,22,5,-42",
         Sample(RecordedSensor::kMagnetometer, std::numeric_limits<int64_t>::max(), {22, 5, -42})},
        {"barometer,12,1013.25", Sample(RecordedSensor::kBarometer, 12, {1013.25f})},
        {"step_counter,500,42", Sample(RecordedSensor::kStepCounter, 500, {}, 42)},
        /* format 2: every column, the sensor's own filled */
        {"accelerometer,1000,0.5,-1.25,9.80665,,,,,,,,,,,,,,",
         Sample(RecordedSensor::kAccelerometer, 1000, {0.5f, -1.25f, 9.80665f})},
        {"uncalibrated_gyroscope,7,,,,,,,1,2,3,4,5,6,,,,,",
         Sample(RecordedSensor::kUncalibratedGyroscope, 7, {1, 2, 3, 4, 5, 6})},
        {"magnetometer,9,,,,,,,,,,,,,22,5,-42,,", Sample(RecordedSensor::kMagnetometer, 9, {22, 5, -42})},
        {"barometer,12,,,,,,,,,,,,,,,,1013.25,", Sample(RecordedSensor::kBarometer, 12, {1013.25f})},
        {"step_counter,500,,,,,,,,,,,,,,,,,42", Sample(RecordedSensor::kStepCounter, 500, {}, 42)},
        /* a CRLF line end, as a file edited on another system has */
        {"barometer,12,1013.25\r", Sample(RecordedSensor::kBarometer, 12, {1013.25f})},
        /* the forms a value may take besides %g's: a plus sign, no digit before or after the point */
        {"barometer,1,+.5e+1", Sample(RecordedSensor::kBarometer, 1, {5.0f})},
        {"barometer,1,5.", Sample(RecordedSensor::kBarometer, 1, {5.0f})},
        {"gyroscope,1,inf,-Infinity,NAN",
         Sample(RecordedSensor::kGyroscope, 1,
                {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                 std::numeric_limits<float>::quiet_NaN()})},
        /* the smallest subnormal float, which strtof flags with ERANGE but reads exactly */
        {"barometer,1,1.40129846e-45",
         Sample(RecordedSensor::kBarometer, 1, {std::numeric_limits<float>::denorm_min()})},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line);
        RecordedSample got;
        // Preset to a text so that the nullptr expected below shows that the parser itself cleared
        // it on success.
        const char *reason = "unset";
        ASSERT_TRUE(ParseRecordingLine(row.line, std::strlen(row.line), &got, &reason));
        EXPECT_EQ(reason, nullptr);
        // The row with NAN could not pass if the samples were compared with the float ==, since a
        // NaN is unequal to itself.
        EXPECT_TRUE(got == row.expected);
        // -0 keeps its sign: the comparison is by bits.
        EXPECT_EQ(std::signbit(got.values[2]), std::signbit(row.expected.values[2]));
    }
}

// A false return has two meanings, and reason tells them apart: nullptr for a line with nothing to
// read (a comment, a blank line or the recording's own header row), a text for a bad row. A caller
// that counts bad rows has to look at reason, not at the return value alone.
TEST(RecordingLine, SkipsCommentsAndBlankLinesAndNamesWhatIsWrongWithABadRow)
{
    struct Row {
        const char *name;
        std::string line;
        const char *reason;  // nullptr: a comment or blank line
    };
    // Several rows sit right at a boundary. "barometer,1,1013," has four fields, as the trailing
    // comma opens an empty one. "accelerometer,1" with 18 more commas has 20 fields, one over the
    // 19 columns, and gets "too many fields"; nine fields fit neither the accelerometer's own five
    // nor the full 19 and get the other message.
    const Row rows[] = {
        {"comment", "# accelerometer,timestamp_ms,x_m_s2,y_m_s2,z_m_s2", nullptr},
        {"blank", "", nullptr},
        {"blank CRLF", "\r", nullptr},
        {"the header row",
         "sensor,time_ms,accelerometer_x_m_s2,accelerometer_y_m_s2,accelerometer_z_m_s2,gyroscope_x_rad_s,"
         "gyroscope_y_rad_s,gyroscope_z_rad_s,uncalibrated_gyroscope_x_rad_s,uncalibrated_gyroscope_y_rad_s,"
         "uncalibrated_gyroscope_z_rad_s,uncalibrated_gyroscope_bias_x_rad_s,uncalibrated_gyroscope_bias_y_rad_s,"
         "uncalibrated_gyroscope_bias_z_rad_s,magnetometer_x_uT,magnetometer_y_uT,magnetometer_z_uT,"
         "barometer_pressure_hPa,step_counter_steps\r",
         nullptr},
        {"unknown sensor", "thermometer,1,20", "unknown sensor"},
        {"sensor names are exact", "Accelerometer,1,0,0,0", "unknown sensor"},
        {"leading blank before the name", " barometer,1,1013", "unknown sensor"},
        {"a field short", "accelerometer,1,0,0", "wrong number of fields for its sensor"},
        {"a field over", "barometer,1,1013,25", "wrong number of fields for its sensor"},
        {"trailing comma", "barometer,1,1013,", "wrong number of fields for its sensor"},
        {"nine fields", "accelerometer,1,1,2,3,4,5,6,7", "wrong number of fields for its sensor"},
        {"more fields than the recording has columns", "accelerometer,1" + std::string(18, ','), "too many fields"},
        {"format 2: a value in another sensor's column", "barometer,1,1,,,,,,,,,,,,,,1013,,",
         "a value in another sensor's column"},
        {"format 2: a step count in the barometer's row", "barometer,1,,,,,,,,,,,,,,,1013,5,",
         "a value in another sensor's column"},
        {"format 2: its own column empty", "barometer,1,,,,,,,,,,,,,,,,,", "bad value"},
        {"format 2: the step count empty", "step_counter,1,,,,,,,,,,,,,,,,,", "bad step count"},
        {"a header row of other columns", "sensor,time_ms,x,y,z", "not the header row of the recording's columns"},
        {"a header row with a column renamed",
         "sensor,timestamp_ms,accelerometer_x_m_s2,accelerometer_y_m_s2,accelerometer_z_m_s2,gyroscope_x_rad_s,"
         "gyroscope_y_rad_s,gyroscope_z_rad_s,uncalibrated_gyroscope_x_rad_s,uncalibrated_gyroscope_y_rad_s,"
         "uncalibrated_gyroscope_z_rad_s,uncalibrated_gyroscope_bias_x_rad_s,uncalibrated_gyroscope_bias_y_rad_s,"
         "uncalibrated_gyroscope_bias_z_rad_s,magnetometer_x_uT,magnetometer_y_uT,magnetometer_z_uT,"
         "barometer_pressure_hPa,step_counter_steps",
         "not the header row of the recording's columns"},
        {"time stamp not a number", "barometer,soon,1013", "bad time stamp"},
        {"time stamp with a fraction", "barometer,1.5,1013", "bad time stamp"},
        {"time stamp beyond int64", "barometer,9223372036854775808,1013", "bad time stamp"},
        {"empty time stamp", "barometer,,1013", "bad time stamp"},
        {"value with trailing text", "gyroscope,1,0.1x,0,0", "bad value"},
        {"empty value", "gyroscope,1,0,,0", "bad value"},
        {"value beyond float", "barometer,1,1e39", "bad value"},
        {"value with a leading blank", "barometer,1, 1013", "bad value"},
        {"hexadecimal value", "barometer,1,0x1p3", "bad value"},
        {"NaN with a payload", "barometer,1,nan(1)", "bad value"},
        {"exponent without digits", "barometer,1,1e", "bad value"},
        {"a point alone", "barometer,1,.", "bad value"},
        {"two signs", "barometer,1,+-1", "bad value"},
        {"two points", "barometer,1,1.2.3", "bad value"},
        {"negative step count", "step_counter,1,-1", "bad step count"},
        {"fractional step count", "step_counter,1,2.5", "bad step count"},
        {"line too long", "barometer,1," + std::string(2000, '1'), "line too long"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RecordedSample got;
        // Preset so that a parser which left reason untouched would fail both branches below.
        const char *reason = "unset";
        EXPECT_FALSE(ParseRecordingLine(row.line.data(), row.line.size(), &got, &reason));
        if (row.reason == nullptr) {
            EXPECT_EQ(reason, nullptr);
        } else {
            // Stops here on a nullptr, which would mean that a bad row was taken for a comment.
            ASSERT_NE(reason, nullptr);
            EXPECT_STREQ(reason, row.reason);
        }
    }
}

TEST(Recording, KeepsTheGoodRowsInOrderAndReportsTheBadOnesByLineNumber)
{
    std::istringstream text("# libgnsensors capture recording, format 1\n"  // 1
                            "barometer,10,1013\n"                           // 2
                            "\n"                                            // 3
                            "barometer,twenty,1013\n"                       // 4
                            "step_counter,30,2\r\n"                         // 5
                            "accelerometer,5,1,2\n"                         // 6
                            "accelerometer,5,1,2,3");                       // 7, without a line end
    Recording recording;
    ParseRecording(text, recording);
    // ASSERT, not EXPECT: the lines below index into the vector and must not run if it is shorter.
    ASSERT_EQ(recording.samples.size(), 3u);
    EXPECT_TRUE(recording.samples[0] == Sample(RecordedSensor::kBarometer, 10, {1013}));
    EXPECT_TRUE(recording.samples[1] == Sample(RecordedSensor::kStepCounter, 30, {}, 2));
    // The samples keep the order of the file, not of time: the stamps are 10, 30 and then 5, and
    // nothing sorts them.
    EXPECT_TRUE(recording.samples[2] == Sample(RecordedSensor::kAccelerometer, 5, {1, 2, 3}));
    ASSERT_EQ(recording.badLines.size(), 2u);
    EXPECT_EQ(recording.badLines[0].line, 4u);
    EXPECT_STREQ(recording.badLines[0].reason, "bad time stamp");
    EXPECT_EQ(recording.badLines[1].line, 6u);
}

// A recording of format 1, as the writer wrote it before format 2, reads as it always did.
TEST(Recording, ARecordingOfFormatOneStillReads)
{
    const std::string text =
        "# libgnsensors capture recording, format 1\n"
        "# One row per sample; its first field names the sensor and its columns:\n"
        "# accelerometer,timestamp_ms,x_m_s2,y_m_s2,z_m_s2\n"
        "# gyroscope,timestamp_ms,x_rad_s,y_rad_s,z_rad_s\n"
        "# uncalibrated_gyroscope,timestamp_ms,x_rad_s,y_rad_s,z_rad_s,bias_x_rad_s,bias_y_rad_s,bias_z_rad_s\n"
        "# magnetometer,timestamp_ms,x_uT,y_uT,z_uT\n"
        "# barometer,timestamp_ms,pressure_hPa\n"
        "# step_counter,drain_time_ms,steps\n"
        "# Time stamps are ms of the monotonic boot clock; the step counter's is its drain time.\n"
        "accelerometer,1567084,0.00127911812,-0.0305698179,9.80131245\n"
        "gyroscope,1567084,-0.000743609853,0.0107395081,0.00409601396\n"
        "uncalibrated_gyroscope,1567084,0.00169582944,0.00838319771,0.00206396962,0.00200000009,-0.00100000005,"
        "0.00150000001\n"
        "magnetometer,1567084,21.4188652,4.99815273,-42.0840912\n"
        "barometer,1567084,1013.24011\n"
        "step_counter,1568084,1\n";
    Recording recording;
    ParseRecordingText(text.data(), text.size(), recording);
    // The lines starting with '#' are skipped without being counted as bad, though what follows
    // the mark looks like a row.
    EXPECT_EQ(recording.badLineCount, 0u);
    ASSERT_EQ(recording.samples.size(), 6u);
    // The texts carry up to nine significant digits, enough to identify a float, so the row and
    // the literal here round to the same bits.
    EXPECT_TRUE(recording.samples[0] ==
                Sample(RecordedSensor::kAccelerometer, 1567084, {0.00127911812f, -0.0305698179f, 9.80131245f}));
    EXPECT_TRUE(recording.samples[2] == Sample(RecordedSensor::kUncalibratedGyroscope, 1567084,
                                               {0.00169582944f, 0.00838319771f, 0.00206396962f, 0.00200000009f,
                                                -0.00100000005f, 0.00150000001f}));
    EXPECT_TRUE(recording.samples[4] == Sample(RecordedSensor::kBarometer, 1567084, {1013.24011f}));
    EXPECT_TRUE(recording.samples[5] == Sample(RecordedSensor::kStepCounter, 1568084, {}, 1));
}

TEST(Recording, ALineTooLongForTheReaderIsSkippedWholeAndCounted)
{
    // Lengths about the reader's line buffer: the limit itself, one over, and far over.
    const size_t limit = gnsensors::recording::kMaxRecordingLine;
    // "barometer,1," has 12 characters, so this line is exactly limit long. Its run of ones is
    // beyond the largest float, which makes the outcome telling: "bad value" shows that the whole
    // line reached the value check, while a length refusal would say "line too long".
    const std::string fits = "barometer,1," + std::string(limit - 12, '1');  // too big a pressure, but read
    // One to three characters over the limit are the close cases, where the '\r' and '\n' also
    // fall just past it; 5000 leaves a long remainder that has to be skipped.
    for (const size_t extra : {size_t{1}, size_t{2}, size_t{3}, size_t{5000}}) {
        SCOPED_TRACE(extra);
        std::istringstream text("barometer,1,1013\n" + fits + "\n" + fits + std::string(extra, '1') +
                                "\r\nbarometer,2,1014\n");
        Recording recording;
        ParseRecording(text, recording);
        // The row after the long line must be read again. If the remainder of that line were taken
        // as a line of its own, it would add a bad line and shift the numbers checked below.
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
    // The status classifies the failure and error keeps the system's errno, here ENOENT.
    const ReadResult result = ReadRecording("/nonexistent/gnsensors/recording.csv", recording);
    EXPECT_EQ(result.status, ReadStatus::kMissing);
    EXPECT_EQ(result.error, ENOENT);
    EXPECT_TRUE(recording.samples.empty());
}

// Whatever a line holds, its length decides first: comments too are at most kMaxRecordingLine characters
// (without the line end and a '\r'), and a NUL character anywhere makes a line bad, comment or not.
TEST(RecordingLine, OneRuleForTheLengthOfEveryLineAndNoNulInAny)
{
    const size_t limit = gnsensors::recording::kMaxRecordingLine;
    struct Row {
        std::string name;
        std::string line;
        const char *reason;  // nullptr: a comment or blank line
    };
    std::vector<Row> rows;
    for (const size_t length : {limit - 1, limit, limit + 1, limit + 2, limit + 3, 5 * limit}) {
        // The length is judged without the line end, so the same reason holds for the variant with
        // '\r': a comment of limit characters plus a '\r' is limit + 1 long and is still accepted.
        const char *reason = length > limit ? "line too long" : nullptr;
        rows.push_back({"comment of " + std::to_string(length), "#" + std::string(length - 1, 'c'), reason});
        rows.push_back(
            {"comment of " + std::to_string(length) + " and CR", "#" + std::string(length - 1, 'c') + "\r", reason});
    }
    // Built by count because a std::string made from the literal "\0" would stop at the NUL and be
    // empty.
    const std::string nul(1, '\0');
    rows.push_back({"NUL after a row", "barometer,1,1013" + nul + "junk", "NUL character in the line"});
    rows.push_back({"NUL in a value", "barometer,1,10" + nul + "13", "NUL character in the line"});
    rows.push_back({"NUL first", nul + "barometer,1,1013", "NUL character in the line"});
    // A NUL alone is not a blank line: it must be reported, not passed over.
    rows.push_back({"NUL alone", nul, "NUL character in the line"});
    rows.push_back({"NUL in a comment", "# a" + nul + "b", "NUL character in the line"});
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RecordedSample got;
        const char *reason = "unset";
        // Passing data and size is what lets the reader see a NUL; a length from strlen would end
        // the line there, and "barometer,1,1013" before the junk would look like a good row.
        EXPECT_FALSE(ParseRecordingLine(row.line.data(), row.line.size(), &got, &reason));
        if (row.reason == nullptr) {
            EXPECT_EQ(reason, nullptr);
        } else {
            ASSERT_NE(reason, nullptr);
            EXPECT_STREQ(reason, row.reason);
        }
        // A whole text reads the line the same, and reports it by number.
        const std::string text = "barometer,1,1013\n" + row.line + "\nbarometer,2,1014\n";
        Recording recording;
        ParseRecordingText(text.data(), text.size(), recording);
        // The good rows on either side must survive whatever the middle line holds.
        EXPECT_EQ(recording.samples.size(), 2u);
        ASSERT_EQ(recording.badLineCount, row.reason == nullptr ? 0u : 1u);
        if (row.reason != nullptr) {
            ASSERT_EQ(recording.badLines.size(), 1u);
            EXPECT_EQ(recording.badLines[0].line, 2u);
            EXPECT_STREQ(recording.badLines[0].reason, row.reason);
        }
    }
}

// The list of bad lines is capped but the counter is not, so badLineCount gives the true total and
// badLines.size() does not. The good rows in between are not affected by the cap.
TEST(Recording, KeepsTheFirstFewBadLinesAndCountsThemAll)
{
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += "thermometer,1,20\nbarometer,1,1013\n";
    }
    Recording recording;
    ParseRecordingText(text.data(), text.size(), recording);
    EXPECT_EQ(recording.samples.size(), 1000u);
    EXPECT_EQ(recording.badLineCount, 1000u);
    ASSERT_EQ(recording.badLines.size(), gnsensors::recording::kMaxKeptBadLines);
    for (size_t i = 0; i < recording.badLines.size(); ++i) {
        EXPECT_EQ(recording.badLines[i].line, 2 * i + 1);
    }
}

// Gives a test a directory of its own and clears it away afterwards. Path and Write record the
// names they hand out, and TearDown removes those files and then the directory. rmdir takes only
// an empty directory, so a test that creates a file here must get its name from one of the two.
class RecordingFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id too: other build trees may run this test at the same time.
        dir_ = ::testing::TempDir() + "gnsensors_reader_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + std::to_string(getpid());
        // A directory left over under the same name is accepted. errno is looked at only after
        // mkdir has failed, since || stops at a success. A failed ASSERT in SetUp keeps the test
        // body from running.
        ASSERT_EQ(mkdir(dir_.c_str(), 0700) == 0 || errno == EEXIST, true);
    }
    void TearDown() override
    {
        // The files go first, as the directory must be empty for rmdir. Failures are ignored
        // because a recorded name may belong to a file that was not created.
        for (const std::string &path : made_) {
            (void)std::remove(path.c_str());
        }
        (void)rmdir(dir_.c_str());
    }
    // Records and returns a name without creating anything. The copy returned stays valid when
    // made_ grows and moves its strings.
    std::string Path(const char *name)
    {
        made_.push_back(dir_ + "/" + name);
        return made_.back();
    }
    // Replaces an existing file of that name. Binary mode writes the bytes as given, so sizes and
    // line ends are those of text.
    std::string Write(const char *name, const std::string &text)
    {
        const std::string path = Path(name);
        FILE *out = std::fopen(path.c_str(), "wb");
        // EXPECT with an if, not ASSERT: gtest's ASSERT macros return without a value and so do
        // not compile in a function that returns a string.
        EXPECT_NE(out, nullptr) << path << ": " << std::strerror(errno);
        if (out != nullptr) {
            EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), out), text.size());
            // fclose writes out what is still buffered, so a full disk may show only here.
            EXPECT_EQ(std::fclose(out), 0);
        }
        return path;
    }
    std::string dir_;
    std::vector<std::string> made_;
};

// Only a regular file is read: a FIFO with no writer, a device that never ends (/dev/zero) or never
// repeats (/dev/urandom) and a directory are refused at once, after an open that does not block.
TEST_F(RecordingFile, OnlyARegularFileIsRead)
{
    const std::string fifo = Path("fifo");
    (void)std::remove(fifo.c_str());  // left by an interrupted run
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        std::string path;
        // The S_IF file type bits, as stat reports them in st_mode, without the permission bits.
        uint32_t type;
        const char *why;
    };
    const Row rows[] = {
        {fifo, S_IFIFO, "not a regular file (a FIFO)"},
        {"/dev/zero", S_IFCHR, "not a regular file (a character device)"},
        {"/dev/urandom", S_IFCHR, "not a regular file (a character device)"},
        {dir_, S_IFDIR, "not a regular file (a directory)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        Recording recording;
        const ReadResult result = ReadRecording(row.path.c_str(), recording);
        EXPECT_EQ(result.status, ReadStatus::kNotRegularFile);
        EXPECT_EQ(result.fileType, row.type);
        // Nothing was read before the refusal, which matters for the devices: their reads have no
        // end of file.
        EXPECT_EQ(result.bytes, 0u);
        char why[128];
        DescribeReadResult(result, why, sizeof why);
        EXPECT_STREQ(why, row.why);
    }
}

TEST_F(RecordingFile, AFileBeyondTheSizeCapIsRefusedUnread)
{
    const std::string path = Path("large.csv");
    FILE *out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // A sparse file one byte over the cap: its size refuses it before any read.
    ASSERT_EQ(ftruncate(fileno(out), static_cast<off_t>(gnsensors::recording::kMaxRecordingBytes + 1)), 0);
    // Closed before the read, so the test holds no open handle on the file while the reader
    // examines it.
    ASSERT_EQ(std::fclose(out), 0);
    Recording recording;
    const ReadResult result = ReadRecording(path.c_str(), recording);
    EXPECT_EQ(result.status, ReadStatus::kTooLarge);
    EXPECT_EQ(result.bytes, 0u);
}

TEST_F(RecordingFile, AFileBeyondTheRowCapIsRefusedAtTheRowOver)
{
    // Tries the cap from both sides: exactly cap rows are read in full, and one more refuses the
    // file.
    const size_t cap = gnsensors::recording::kMaxRecordingRows;
    std::string text;
    text.reserve((cap + 1) * 8);
    for (size_t i = 0; i < cap; ++i) {
        text += "step_counter,1,1\n";
    }
    const std::string atCap = Write("at_cap.csv", text);
    const std::string over = Write("over_cap.csv", text + "step_counter,2,2\n");
    Recording recording;
    EXPECT_EQ(ReadRecording(atCap.c_str(), recording).status, ReadStatus::kRead);
    EXPECT_EQ(recording.samples.size(), cap);
    Recording overRecording;
    EXPECT_EQ(ReadRecording(over.c_str(), overRecording).status, ReadStatus::kTooManyRows);
    EXPECT_TRUE(overRecording.tooManyRows);
    // A refusal does not empty the recording: the cap rows read before it are still there. A
    // caller has to go by the status, since the samples look like those of a complete file.
    EXPECT_EQ(overRecording.samples.size(), cap);
}

// CheckRecording says up front why a replay of a file would deliver nothing.
TEST_F(RecordingFile, CheckRecordingGivesTheReason)
{
    const std::string empty = Write("empty.csv", "");
    const std::string comments = Write("comments.csv", "# libgnsensors capture recording, format 1\n\n");
    // Two rows bad for different reasons, an unknown sensor and a bad time stamp. The status is
    // the same as for a file of comments, because what counts is that no valid row was found.
    const std::string garbage = Write("garbage.csv", "thermometer,1,20\nbarometer,x,1\n");
    const std::string good = Write("good.csv", "barometer,1,1013\n");
    const std::string unreadable = Write("unreadable.csv", "barometer,1,1013\n");
    ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
    // Permission bits do not stop root, so as root the file with mode 0 is read and the row below
    // expects kRead. Without this the test would fail wherever it runs as root, as in many
    // containers.
    const bool root = geteuid() == 0;  // root opens it all the same
    struct Row {
        std::string path;
        ReadStatus status;
        const char *why;
    };
    // An empty file and one without valid rows have separate statuses: zero bytes give kEmpty,
    // while a file with only comments and a blank line gives kNoValidRows.
    const Row rows[] = {
        {dir_ + "/missing.csv", ReadStatus::kMissing, "it does not exist (No such file or directory)"},
        {unreadable, root ? ReadStatus::kRead : ReadStatus::kUnreadable,
         root ? "read" : "it cannot be opened (Permission denied)"},
        {dir_, ReadStatus::kNotRegularFile, "not a regular file (a directory)"},
        {empty, ReadStatus::kEmpty, "the file is empty"},
        {comments, ReadStatus::kNoValidRows, "it holds no valid row"},
        {garbage, ReadStatus::kNoValidRows, "it holds no valid row"},
        {good, ReadStatus::kRead, "read"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        Recording recording;
        const ReadResult result = CheckRecording(row.path.c_str(), recording);
        EXPECT_EQ(result.status, row.status);
        // The form without a recording must come to the same status as the one that fills it.
        EXPECT_EQ(CheckRecording(row.path.c_str()).status, row.status);
        char why[128];
        DescribeReadResult(result, why, sizeof why);
        EXPECT_STREQ(why, row.why);
    }
}

TEST(Recording, SchemasNameEveryColumnAndMatchTheirValueCount)
{
    // Goes through the sensors by number, so the enum values must run from 0 without gaps up to
    // kRecordedSensorCount. A sensor added to the enum also needs its schema at the same index.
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
        // A list of n columns has n - 1 commas. The accelerometer's name, time stamp and three
        // values are five columns with four commas, which is 1 + 3; the step counter has three
        // columns and two commas, 1 + 1.
        EXPECT_EQ(commas, 1 + values);
        // rfind with position 0 looks at the start alone, so this is a test for a prefix. The
        // comma in it makes the first column the whole name, not just something that begins with
        // it.
        EXPECT_EQ(columns.rfind(std::string(schema.name) + ",", 0), 0u);
    }
}

}  // namespace

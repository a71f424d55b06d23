// SPDX-License-Identifier: Apache-2.0
// The tools' numbers: printf's and strtod's forms of the C locale, whatever the process's locale. Against C's own
// functions in the C locale as the oracle, then the plot, the table and the options under a decimal-comma locale
// against what they give in the C locale.
#include "tools/number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/comma_locale.h"
#include "tools/capture_svg.h"
#include "tools/demo_capture.h"
#include "tools/demo_options.h"
#include "tools/demo_table.h"

namespace {

using gnsensors::recording::RecordedSample;
using gnsensors::recording::RecordedSensor;

TEST(NumberText, WritesWhatPrintfWritesInTheCLocale)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0, -0.0, 0.05, 0.15, 0.25, -0.05, 0.95, 9.95, 99.95, 1e-300, 5e-324, 1e21, 1e300,
                                  std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), inf, -inf,
                                  std::nan(""), -std::nan(""), 123456.5, 0.5, 1.5, 2.5, 1e-5, 1e-4, 999999.5};
    std::mt19937_64 random(20270104);
    for (int k = 0; k < 30000; ++k) {
        uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        values.push_back(d);
        values.push_back(std::uniform_real_distribution<double>(-2000.0, 2000.0)(random));
    }
    for (const double v : values) {
        char expected[400];
        for (int decimals : {0, 1, 3}) {
            (void)std::snprintf(expected, sizeof expected, "%.*f", decimals, v);
            ASSERT_STREQ(gnsensors::tools::Fixed(v, decimals).text, expected);
        }
        (void)std::snprintf(expected, sizeof expected, "%.6g", v);
        ASSERT_STREQ(gnsensors::tools::General(v, 6).text, expected);
    }
}

// strtod in the C locale, on texts the grammar accepts; false for what it reads only with a range error.
bool Strtod(const char *text, double *value)
{
    char *end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE) {
        return false;
    }
    *value = v;
    return true;
}

TEST(NumberText, ReadsDecimalsAsStrtodInTheCLocale)
{
    // Accepted by both, with the same bits.
    for (const char *text : {"0", "-0", "+2.5", "0.5", ".5", "5.", "1e3", "2.5E-1", "-1e-300",
                             "2.2250738585072014e-308", "1.7976931348623157e308", "0000.125", "inf", "-Infinity",
                             "nan"}) {
        double expected = 0.0;
        double read = -7.0;
        ASSERT_TRUE(Strtod(text, &expected)) << text;
        ASSERT_TRUE(gnsensors::tools::ParseDecimal(text, &read)) << text;
        EXPECT_TRUE(std::memcmp(&read, &expected, sizeof read) == 0 || (std::isnan(read) && std::isnan(expected)))
            << text;
    }
    // Refused: out of range, nothing, partial, blanks, hexadecimal, a decimal comma, a second sign.
    for (const char *text : {"1e-400", "-1e999", "", "+", "-", ".", "1x", " 1", "1 ", "0x10", "0,5", "+-1", "e5"}) {
        double read = -7.0;
        EXPECT_FALSE(gnsensors::tools::ParseDecimal(text, &read)) << text;
        EXPECT_EQ(read, -7.0) << text;
    }
}

// The plot, the table and the options of the demo under a decimal-comma locale: the same bytes and values as
// in the C locale. (With printf, every coordinate of the SVG came out as "90,0", which is no SVG number.)
TEST(NumberText, TheDemoIsTheSameUnderADecimalCommaLocale)
{
    std::vector<RecordedSample> samples;
    for (int k = 0; k < 400; ++k) {
        RecordedSample s;
        s.sensor = static_cast<RecordedSensor>(k % 6);
        s.timestampMs = 1000 + 7 * k;
        s.steps = s.sensor == RecordedSensor::kStepCounter ? k : 0;
        for (float &v : s.values) {
            v = s.sensor == RecordedSensor::kStepCounter ? 0.0f : static_cast<float>(std::sin(0.05 * k)) * 9.5f;
        }
        samples.push_back(s);
    }
    const std::vector<gnsensors::tools::DropMark> marks = {{RecordedSensor::kAccelerometer, 1500, 30, 0}};
    auto svg = [&] {
        FILE *out = std::tmpfile();
        EXPECT_NE(out, nullptr);
        if (out == nullptr) {
            return std::string();
        }
        EXPECT_TRUE(gnsensors::tools::WriteCaptureSvg(out, samples, marks, 1000, "walk 0.5"));
        std::string text(static_cast<size_t>(std::ftell(out)), '\0');
        std::rewind(out);
        EXPECT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
        std::fclose(out);
        return text;
    };
    gnsensors::tools::CaptureStats stats;
    stats.Take(samples);
    auto table = [&] { return gnsensors::tools::FormatTable(stats, nullptr, 12.25); };
    auto options = [] {
        gnsensors::tools::DemoOptions parsed;
        std::string error;
        const char *args[] = {"gnsensors-demo", "--seconds", "2.5", "--replay-speed", "0.5"};
        EXPECT_EQ(gnsensors::tools::ParseDemoOptions(5, args, parsed, error), gnsensors::tools::OptionsOutcome::kRun)
            << error;
        return parsed.seconds;
    };
    const std::string svgInC = svg();
    const std::vector<std::string> tableInC = table();
    ASSERT_NE(svgInC.find("x=\"90.0\""), std::string::npos);
    const gnsensors::test::CommaDecimalLocale locale;
    if (!locale.Active()) {
        GTEST_SKIP() << locale.Why();
    }
    EXPECT_EQ(svg(), svgInC);
    EXPECT_EQ(table(), tableInC);
    EXPECT_EQ(options(), 2.5);
}

}  // namespace

// SPDX-License-Identifier: Apache-2.0
#include "tools/capture_svg.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using gnsensors::recording::RecordedSample;
using gnsensors::recording::RecordedSensor;
using gnsensors::tools::DropMark;

// Runs a shell command and returns its standard output; status receives its exit status.
std::string RunCommand(const std::string &command, int *status)
{
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return output;
    }
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    *status = pclose(pipe);
    return output;
}

class CaptureSvg : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps runs of several build trees at once (each preset's, each worktree's) apart.
        path_ = ::testing::TempDir() + "gnsensors_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".svg";
    }
    void TearDown() override { (void)std::remove(path_.c_str()); }

    void Write(const std::vector<RecordedSample> &samples, const std::vector<DropMark> &marks, int64_t startMs,
               const std::string &title)
    {
        FILE *out = std::fopen(path_.c_str(), "w");
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(gnsensors::tools::WriteCaptureSvg(out, samples, marks, startMs, title));
        ASSERT_EQ(std::fclose(out), 0);
    }

    // xmllint's verdict on the file, and the number an XPath expression counts in it.
    void ExpectWellFormed()
    {
        int status = 0;
        const std::string errors = RunCommand("xmllint --noout '" + path_ + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << errors;
        EXPECT_EQ(errors, "");
    }
    long Count(const std::string &xpath)
    {
        int status = 0;
        const std::string out = RunCommand("xmllint --xpath \"count(" + xpath + ")\" '" + path_ + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        return std::strtol(out.c_str(), nullptr, 10);
    }

    std::string path_;
};

// Two seconds of every sensor, with a compaction mark on the accelerometer and a refusal on the barometer.
std::vector<RecordedSample> Walk(int64_t startMs)
{
    std::vector<RecordedSample> samples;
    for (int k = 0; k < 2000; ++k) {
        for (size_t i = 0; i < 5; ++i) {
            RecordedSample s;
            s.sensor = static_cast<RecordedSensor>(i);
            s.timestampMs = startMs + k;
            for (float &v : s.values) {
                v = static_cast<float>(std::sin(0.01 * k + static_cast<double>(i)));
            }
            samples.push_back(s);
        }
        if (k % 500 == 0) {
            RecordedSample step;
            step.sensor = RecordedSensor::kStepCounter;
            step.timestampMs = startMs + k;
            step.steps = k / 250;
            samples.push_back(step);
        }
    }
    return samples;
}

TEST_F(CaptureSvg, IsWellFormedWithSixPanelsAxisUnitsAndTheDropMarks)
{
    const int64_t startMs = 100000;
    const std::vector<DropMark> marks = {
        {RecordedSensor::kAccelerometer, startMs + 500, 30, 0},
        {RecordedSensor::kBarometer, startMs + 1000, 0, 2},
        {RecordedSensor::kGyroscope, startMs + 1500, 0, 0},  // nothing discarded: no mark
        {RecordedSensor::kStepCounter, startMs + 700, 9, 0},  // step values replaced: no loss, no mark
    };
    Write(Walk(startMs), marks, startMs, "walk <A&B> 'test'");
    ExpectWellFormed();
    EXPECT_EQ(Count("//*[local-name()='g'][@class='panel']"), 6);
    EXPECT_EQ(Count("//*[local-name()='g'][@class='panel']/*[local-name()='polyline']"), 3 + 3 + 6 + 3 + 1 + 1);
    EXPECT_EQ(Count("//*[@id='panel-accelerometer']//*[@class='drop']"), 1);
    EXPECT_EQ(Count("//*[@id='panel-barometer']//*[@class='drop']"), 1);
    EXPECT_EQ(Count("//*[@id='panel-step_counter']//*[@class='drop']"), 0);
    EXPECT_EQ(Count("//*[@class='drop']"), 2);
    // Each panel labels its time axis and its value axis with the unit.
    EXPECT_EQ(Count("//*[@class='x-label'][.='time since start (s)']"), 6);
    for (const char *unit : {"m/s^2", "rad/s", "uT", "hPa", "steps"}) {
        EXPECT_GE(Count(std::string("//*[@class='y-label'][.='") + unit + "']"), 1) << unit;
    }
    EXPECT_EQ(Count("//*[local-name()='text'][starts-with(.,'walk <A&B> ')]"), 1);  // the title, escaped and read back
}

// The vertical extent of each polyline of a panel, in its points' order.
std::vector<double> Extents(const std::string &path, const std::string &panel)
{
    int status = 0;
    const std::string out = RunCommand("xmllint --xpath \"//*[@id='" + panel +
                                           "']/*[local-name()='polyline']/@points\" '" + path + "' 2>&1",
                                       &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<double> extents;
    for (size_t at = out.find("points=\""); at != std::string::npos; at = out.find("points=\"", at)) {
        at += 8;
        const size_t end = out.find('"', at);
        double lo = 1e300;
        double hi = -1e300;
        for (size_t p = at; p < end;) {
            const size_t comma = out.find(',', p);
            if (comma == std::string::npos || comma > end) {
                break;
            }
            const double y = std::strtod(out.c_str() + comma + 1, nullptr);
            lo = std::min(lo, y);
            hi = std::max(hi, y);
            p = out.find(' ', comma);
        }
        extents.push_back(hi - lo);
        at = end;
    }
    return extents;
}

TEST_F(CaptureSvg, EveryTraceHasRoomToShowItsVariation)
{
    // Gravity on z with millimetre noise on x and y, and a magnetometer whose axes differ by tens of uT
    // but vary by a tenth: on one shared scale the small ones would be flat lines.
    std::vector<RecordedSample> samples;
    for (int k = 0; k < 300; ++k) {
        const float noise = 0.01f * static_cast<float>(std::sin(0.7 * k));
        RecordedSample acc;
        acc.sensor = RecordedSensor::kAccelerometer;
        acc.timestampMs = 10 * k;
        acc.values[0] = noise;
        acc.values[1] = -noise;
        acc.values[2] = 9.80665f + noise;
        samples.push_back(acc);
        RecordedSample mag = acc;
        mag.sensor = RecordedSensor::kMagnetometer;
        mag.values[0] = 22.0f + 10 * noise;
        mag.values[1] = 5.0f - 10 * noise;
        mag.values[2] = -41.0f + 10 * noise;
        samples.push_back(mag);
    }
    Write(samples, {}, 0, "small signals");
    ExpectWellFormed();
    for (const char *panel : {"panel-accelerometer", "panel-magnetometer"}) {
        SCOPED_TRACE(panel);
        const std::vector<double> extents = Extents(path_, panel);
        ASSERT_EQ(extents.size(), 3u);
        // Each trace spans most of its own band (a third of the plot, less the padding).
        for (const double extent : extents) {
            EXPECT_GT(extent, 25.0);
        }
    }
}

TEST_F(CaptureSvg, RecordsMissingBetweenSamplesBreakTheLine)
{
    // A barometer at 20 Hz with 0.75 s missing after 1 s, and a magnetometer without a gap.
    std::vector<RecordedSample> samples;
    for (int64_t ms = 0; ms < 3000; ms += 50) {
        if (ms > 1000 && ms < 1750) {
            continue;
        }
        RecordedSample baro;
        baro.sensor = RecordedSensor::kBarometer;
        baro.timestampMs = ms;
        baro.values[0] = 1013.0f + static_cast<float>(ms % 7);
        samples.push_back(baro);
    }
    for (int64_t ms = 0; ms < 3000; ms += 50) {
        RecordedSample mag;
        mag.sensor = RecordedSensor::kMagnetometer;
        mag.timestampMs = ms;
        samples.push_back(mag);
    }
    Write(samples, {}, 0, "gap");
    ExpectWellFormed();
    EXPECT_EQ(Count("//*[@id='panel-barometer']//*[local-name()='polyline']"), 2);
    EXPECT_EQ(Count("//*[@id='panel-magnetometer']//*[local-name()='polyline']"), 3);  // x, y, z unbroken
}

TEST_F(CaptureSvg, AnEmptyOrOneInstantCaptureStillDrawsSixPanels)
{
    struct Row {
        const char *name;
        std::vector<RecordedSample> samples;
    };
    RecordedSample one;
    one.sensor = RecordedSensor::kMagnetometer;
    one.timestampMs = 7;
    one.values[0] = std::nanf("");  // not drawn, and no NaN in the coordinates
    one.values[1] = 5.0f;
    const Row rows[] = {{"no samples", {}}, {"one sample at the start", {one}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Write(row.samples, {}, 7, "empty");
        ExpectWellFormed();
        EXPECT_EQ(Count("//*[local-name()='g'][@class='panel']"), 6);
        int status = 0;
        EXPECT_EQ(RunCommand("grep -ci nan '" + path_ + "'", &status), "0\n");
    }
}

}  // namespace

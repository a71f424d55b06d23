// SPDX-License-Identifier: Apache-2.0
#include "tools/demo_table.h"

#include <cstdarg>
#include <cstdio>

#include "tools/number_text.h"

namespace gnsensors::tools {
namespace {

using recording::SchemaOf;
using recording::ValueColumnsOf;

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return n < 0 ? std::string() : std::string(text);
}

std::string Count(uint64_t n) { return Format("%llu", static_cast<unsigned long long>(n)); }

// The latest column holds six values of up to seven characters ("-12.345") and the unit; a longer text is
// cut, so that no row is wider than the table.
constexpr size_t kLatestWidth = 53;

// The latest values with the unit; the step counter's raw count.
std::string Latest(const CaptureStats &stats, RecordedSensor sensor)
{
    const SensorStats &s = stats.Of(sensor);
    const char *unit = SchemaOf(sensor).unit;
    if (s.rows == 0) {
        return "-";
    }
    std::string text;
    if (sensor == RecordedSensor::kStepCounter) {
        text = Format("%lld %s", static_cast<long long>(s.latest.steps), unit);
    } else {
        for (size_t v = 0; v < ValueColumnsOf(sensor); ++v) {
            text += Format("%s%s", v == 0 ? "" : " ", Fixed(static_cast<double>(s.latest.values[v]), 3).text);
        }
        text += std::string(" ") + unit;
    }
    if (text.size() > kLatestWidth) {
        text.resize(kLatestWidth - 1);
        text += '~';
    }
    return text;
}

constexpr const char *kRowFormat = "%-17s %8s %8s %9s %8s %7s  %-53s";

}  // namespace

std::vector<std::string> FormatTable(const CaptureStats &stats, const GnSensorDropCounts *drops, double elapsedS)
{
    std::vector<std::string> lines;
    lines.push_back(Format("t = %5s s", Fixed(elapsedS, 1).text));
    lines.push_back(Format(kRowFormat, "sensor", "samples", "rate Hz", "discarded", "replaced", "refused", "latest"));
    for (const recording::RecordingSchema &schema : recording::kRecordingSchemas) {
        const RecordedSensor sensor = schema.sensor;
        const size_t i = static_cast<size_t>(sensor);
        const bool step = sensor == RecordedSensor::kStepCounter;
        // The step set keeps one value: what its saves count as compacted is a value a newer one replaced.
        const std::string compacted = drops != nullptr ? Count(drops->compacted[i]) : "-";
        const std::string discarded = step ? "-" : compacted;
        const std::string replaced = step ? compacted : "-";
        const std::string refused = drops != nullptr ? Count(drops->refused[i]) : "-";
        double hz = 0.0;
        const std::string rate = stats.RateHz(sensor, &hz) ? std::string(Fixed(hz, 1).text) : "-";
        lines.push_back(Format(kRowFormat, schema.label, Count(stats.Samples(sensor)).c_str(), rate.c_str(),
                               discarded.c_str(), replaced.c_str(), refused.c_str(), Latest(stats, sensor).c_str()));
    }
    lines.push_back("(rates over the span of each sensor's time stamps; step counter: samples are the steps since");
    lines.push_back(" its first value, latest its raw count, replaced the values a newer one replaced before a drain)");
    return lines;
}

}  // namespace gnsensors::tools

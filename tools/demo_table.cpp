#include "tools/demo_table.h"

#include <cstdarg>
#include <cstdio>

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

// The latest values with the unit; the step counter's raw count.
std::string Latest(const CaptureStats &stats, RecordedSensor sensor)
{
    const SensorStats &s = stats.Of(sensor);
    const char *unit = SchemaOf(sensor).unit;
    if (s.rows == 0) {
        return "-";
    }
    if (sensor == RecordedSensor::kStepCounter) {
        return Format("%lld %s", static_cast<long long>(s.latest.steps), unit);
    }
    std::string text;
    for (size_t v = 0; v < ValueColumnsOf(sensor); ++v) {
        text += Format("%s%.3f", v == 0 ? "" : " ", static_cast<double>(s.latest.values[v]));
    }
    return text + " " + unit;
}

}  // namespace

std::vector<std::string> FormatTable(const CaptureStats &stats, const GnSensorDropCounts *drops, double elapsedS,
                                     int64_t startMs)
{
    std::vector<std::string> lines;
    lines.push_back(Format("t = %5.1f s", elapsedS));
    lines.push_back(Format("%-17s %8s %9s %9s %7s  %-40s", "sensor", "samples", "rate Hz", "discarded", "refused",
                           "latest"));
    for (const recording::RecordingSchema &schema : recording::kRecordingSchemas) {
        const RecordedSensor sensor = schema.sensor;
        const size_t i = static_cast<size_t>(sensor);
        const std::string discarded = drops != nullptr ? Count(drops->compacted[i]) : "-";
        const std::string refused = drops != nullptr ? Count(drops->refused[i]) : "-";
        lines.push_back(Format("%-17s %8llu %9.1f %9s %7s  %-40s", schema.label,
                               static_cast<unsigned long long>(stats.Samples(sensor)),
                               stats.RateHz(sensor, elapsedS, startMs), discarded.c_str(), refused.c_str(),
                               Latest(stats, sensor).c_str()));
    }
    lines.push_back("(step counter: samples are the steps since the first value seen, latest is its raw count)");
    return lines;
}

}  // namespace gnsensors::tools

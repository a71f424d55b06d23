// SPDX-License-Identifier: Apache-2.0
#include "recording/writer.h"

#include <charconv>

namespace gnsensors::recording {

// Turns drained sensor sets into RecordedSample rows and prints those rows as CSV. The Append
// functions copy records onto the end of the caller's vector, and WriteRecordedSample prints one
// such row. WriteRecordingHeader goes first on a stream, since it names the columns by which the
// rows are read. Header and rows both take their layout from the schema table, so they change
// together. Nothing is kept between calls; stream and vector belong to the caller.
void WriteRecordingHeader(FILE *out)
{
    std::fprintf(out, "%s\n", kRecordingTitle);
    std::fprintf(out, "# One row per sample: the sensor, its time stamp, and its values in that sensor's own columns;\n"
                      "# the other sensors' columns are empty. Each column name ends in its unit: m_s2 m/s^2,\n"
                      "# rad_s rad/s, uT microtesla, hPa hectopascal; steps is a cumulative count.\n");
    std::fprintf(out, "# time_ms: ms of the clock the sensor service stamps with (on a device its boot clock,\n"
                      "# the time since boot; on a host CLOCK_MONOTONIC); a step_counter row's is its drain time.\n");
    std::fprintf(out, "%s,%s", kSensorColumn, kTimeColumn);
    for (const RecordingSchema &schema : kRecordingSchemas) {
        // ValueColumnsOf rather than schema.values, which is 0 for the step counter and would drop
        // its steps column from the header.
        for (size_t i = 0; i < ValueColumnsOf(schema.sensor); ++i) {
            std::fprintf(out, ",%s", schema.valueColumns[i]);
        }
    }
    std::fputc('\n', out);
}

size_t FormatRecordedValue(float value, char (&text)[kMaxValueText])
{
    // std::to_chars with a precision writes what printf's %.*g of the C locale writes.
    const std::to_chars_result written = std::to_chars(text, text + kMaxValueText - 1, static_cast<double>(value),
                                                       std::chars_format::general, kValueDigits);
    // The longest is 15 characters ("-1.17549435e-38"), so it always fits.
    *written.ptr = '\0';
    // The length leaves out the terminator, so WriteValue can pass it straight to fwrite.
    return static_cast<size_t>(written.ptr - text);
}

namespace {

void WriteValue(FILE *out, float value)
{
    char text[kMaxValueText];
    (void)std::fwrite(text, 1, FormatRecordedValue(value, text), out);
}

}  // namespace

void WriteRecordedSample(FILE *out, const RecordedSample &sample)
{
    const RecordingSchema &schema = SchemaOf(sample.sensor);
    std::fprintf(out, "%s,%lld", schema.name, static_cast<long long>(sample.timestampMs));
    // The first column this sensor fills: for the magnetometer 2 + 3 + 3 + 6 = 14, so it fills
    // columns 14 to 16.
    const size_t own = ValueColumnOffset(sample.sensor);
    for (size_t column = 2; column < kRecordingColumnCount; ++column) {
        // The comma comes before the skip below, so empty columns keep their place and each row
        // has 18 commas for its 19 columns.
        std::fputc(',', out);
        if (column < own || column >= own + ValueColumnsOf(sample.sensor)) {
            continue;
        }
        // The count is printed as an integer; passing it through a float would round large counts.
        if (sample.sensor == RecordedSensor::kStepCounter) {
            std::fprintf(out, "%lld", static_cast<long long>(sample.steps));
        } else {
            WriteValue(out, sample.values[column - own]);
        }
    }
    std::fputc('\n', out);
}

void AppendAxisRecords(RecordedSensor sensor, const AxisSensorRecord *records, uint32_t count, uint32_t capacity,
                       std::vector<RecordedSample> &out)
{
    const uint32_t n = count < capacity ? count : capacity;
    const size_t values = SchemaOf(sensor).values;
    for (uint32_t i = 0; i < n; ++i) {
        const AxisSensorRecord &r = records[i];
        RecordedSample s;
        s.sensor = sensor;
        s.timestampMs = r.timestamp;
        const float xyz[3] = {r.x, r.y, r.z};
        // The schema's value count makes a barometer row keep x alone and leave the rest 0; the
        // bound of 3 keeps the index inside xyz.
        for (size_t v = 0; v < values && v < 3; ++v) {
            s.values[v] = xyz[v];
        }
        out.push_back(s);
    }
}

void AppendUncalibRecords(const UnGyroSensorDataSet &set, std::vector<RecordedSample> &out)
{
    // Taken from the array itself, so the clamp below follows a change of the set's size.
    constexpr uint32_t kCapacity = sizeof set.records / sizeof set.records[0];
    const uint32_t n = set.count < kCapacity ? set.count : kCapacity;
    for (uint32_t i = 0; i < n; ++i) {
        RecordedSample s;
        s.sensor = RecordedSensor::kUncalibratedGyroscope;
        s.timestampMs = set.records[i].timestamp;
        for (size_t v = 0; v < kMaxRecordedValues; ++v) {
            s.values[v] = set.records[i].values[v];
        }
        out.push_back(s);
    }
}

void AppendStepValue(const StepSensorDataSet &set, int64_t drainMs, std::vector<RecordedSample> &out)
{
    if (set.value == 0) {
        return;
    }
    RecordedSample s;
    s.sensor = RecordedSensor::kStepCounter;
    s.timestampMs = drainMs;
    s.steps = set.value;
    out.push_back(s);
}

}  // namespace gnsensors::recording

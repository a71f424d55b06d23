#include "recording/writer.h"

namespace gnsensors::recording {

void WriteRecordingHeader(FILE *out)
{
    std::fprintf(out, "%s\n", kRecordingTitle);
    std::fprintf(out, "# One row per sample; its first field names the sensor and its columns:\n");
    for (const RecordingSchema &schema : kRecordingSchemas) {
        std::fprintf(out, "# %s\n", schema.columns);
    }
    std::fprintf(out, "# Time stamps are ms of the monotonic boot clock; the step counter's is its drain time.\n");
}

void WriteRecordedSample(FILE *out, const RecordedSample &sample)
{
    const RecordingSchema &schema = SchemaOf(sample.sensor);
    std::fprintf(out, "%s,%lld", schema.name, static_cast<long long>(sample.timestampMs));
    if (sample.sensor == RecordedSensor::kStepCounter) {
        std::fprintf(out, ",%lld\n", static_cast<long long>(sample.steps));
        return;
    }
    for (size_t i = 0; i < schema.values; ++i) {
        std::fprintf(out, ",%.9g", static_cast<double>(sample.values[i]));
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
        for (size_t v = 0; v < values && v < 3; ++v) {
            s.values[v] = xyz[v];
        }
        out.push_back(s);
    }
}

void AppendUncalibRecords(const UnGyroSensorDataSet &set, std::vector<RecordedSample> &out)
{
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

/*
 * Turns the text of a capture recording into samples and a list of skipped rows. ReadRecording
 * opens the file and passes the stream to ParseRecording, which numbers the lines and gives each
 * to ParseRecordingLine. That splits the row at its commas, looks up the schema by the first
 * field, and lets the schema decide how many fields must follow and how they are converted. A bad
 * row is noted with its reason and does not stop the reading.
 */
#include "platform/host/recording.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace gnsensors::host {

// The step counter lists 0 values because its single column goes into steps; the parser allows for
// that field separately.
const RecordingSchema kRecordingSchemas[kRecordedSensorCount] = {
    {RecordedSensor::kAccelerometer, "accelerometer", 1, 3, "accelerometer,timestamp_ms,x_m_s2,y_m_s2,z_m_s2",
     "m/s^2"},
    {RecordedSensor::kGyroscope, "gyroscope", 2, 3, "gyroscope,timestamp_ms,x_rad_s,y_rad_s,z_rad_s", "rad/s"},
    {RecordedSensor::kUncalibratedGyroscope, "uncalibrated_gyroscope", 263, 6,
     "uncalibrated_gyroscope,timestamp_ms,x_rad_s,y_rad_s,z_rad_s,bias_x_rad_s,bias_y_rad_s,bias_z_rad_s", "rad/s"},
    {RecordedSensor::kMagnetometer, "magnetometer", 6, 3, "magnetometer,timestamp_ms,x_uT,y_uT,z_uT", "uT"},
    {RecordedSensor::kBarometer, "barometer", 8, 1, "barometer,timestamp_ms,pressure_hPa", "hPa"},
    {RecordedSensor::kStepCounter, "step_counter", 258, 0, "step_counter,drain_time_ms,steps", "steps"},
};

// Indexes the table with no search or range check, so the table's order must follow the enum.
const RecordingSchema &SchemaOf(RecordedSensor sensor) { return kRecordingSchemas[static_cast<size_t>(sensor)]; }

// Unused entries of values are compared too, so they must hold the same filler on both sides. By
// bits, 0.0 and -0.0 differ.
bool RecordedSample::operator==(const RecordedSample &o) const
{
    // Values compare by their bits, so that a NaN recorded is a NaN replayed.
    return sensor == o.sensor && timestampMs == o.timestampMs && steps == o.steps &&
           std::memcmp(values, o.values, sizeof values) == 0;
}

namespace {

constexpr size_t kMaxFields = 2 + kMaxRecordedValues;

const RecordingSchema *FindSchema(const std::string &name)
{
    for (const RecordingSchema &schema : kRecordingSchemas) {
        if (name == schema.name) {
            return &schema;
        }
    }
    return nullptr;
}

// Whole-field conversions: no blanks, no trailing characters, no overflow.
bool ToInt64(const std::string &field, int64_t *out)
{
    // strtoll would skip leading blanks by itself, so they are refused beforehand.
    if (field.empty() || std::isspace(static_cast<unsigned char>(field[0])) != 0) {
        return false;
    }
    char *end = nullptr;
    // strtoll leaves errno alone on success, so an old error would otherwise reject a good number.
    errno = 0;
    const long long v = std::strtoll(field.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') {
        return false;
    }
    *out = static_cast<int64_t>(v);
    return true;
}

// strtof rounds the decimal text once, to the nearest float, so a value written with 9 significant
// digits reads back with the bits it was written from.
bool ToFloat(const std::string &field, float *out)
{
    if (field.empty() || std::isspace(static_cast<unsigned char>(field[0])) != 0) {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    // A written "inf" sets no ERANGE and is accepted, while 1e39 overflows a float and is refused.
    const float v = std::strtof(field.c_str(), &end);
    // ERANGE also flags results that underflow to a subnormal, which are the written values themselves.
    if (*end != '\0' || (errno == ERANGE && std::isinf(v))) {
        return false;
    }
    *out = v;
    return true;
}

}  // namespace

bool ParseRecordingLine(const std::string &rawLine, RecordedSample *sample, const char **reason)
{
    *reason = nullptr;
    std::string line = rawLine;
    // This comes before the blank test, so that a line holding only '\r' counts as blank.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.empty() || line[0] == '#') {
        return false;
    }
    if (line.size() > kMaxRecordingLine) {
        *reason = "line too long";
        return false;
    }
    std::string fields[kMaxFields];
    size_t count = 0;
    size_t start = 0;
    while (true) {
        const size_t comma = line.find(',', start);
        // Checked before storing, so a ninth field is refused instead of written past the array.
        if (count == kMaxFields) {
            *reason = "too many fields";
            return false;
        }
        // A trailing comma yields one more, empty field, which counts like any other.
        fields[count++] = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    const RecordingSchema *schema = FindSchema(fields[0]);
    if (schema == nullptr) {
        *reason = "unknown sensor";
        return false;
    }
    const bool step = schema->sensor == RecordedSensor::kStepCounter;
    // An accelerometer row needs 2 + 3 = 5 fields, a step counter row 2 + 1 = 3.
    if (count != 2 + (step ? 1 : schema->values)) {
        *reason = "wrong number of fields for its sensor";
        return false;
    }
    // Filled locally, so *sample stays untouched when a later field is bad.
    RecordedSample parsed;
    parsed.sensor = schema->sensor;
    if (!ToInt64(fields[1], &parsed.timestampMs)) {
        *reason = "bad time stamp";
        return false;
    }
    if (step) {
        if (!ToInt64(fields[2], &parsed.steps) || parsed.steps < 0) {
            *reason = "bad step count";
            return false;
        }
    } else {
        for (size_t i = 0; i < schema->values; ++i) {
            if (!ToFloat(fields[2 + i], &parsed.values[i])) {
                *reason = "bad value";
                return false;
            }
        }
    }
    *sample = parsed;
    return true;
}

void ParseRecording(std::istream &in, Recording &out)
{
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
        // Comments and blank lines are counted too, so a noted number matches the line in the
        // stream.
        ++number;
        RecordedSample sample;
        const char *reason = nullptr;
        if (ParseRecordingLine(line, &sample, &reason)) {
            out.samples.push_back(sample);
        } else if (reason != nullptr) {
            // A null reason means a comment or blank line, which is dropped without a note.
            out.badLines.push_back(BadLine{number, reason});
        }
    }
}

bool ReadRecording(const char *path, Recording &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return false;
    }
    ParseRecording(in, out);
    // Reaching the end of the file sets eofbit and failbit but not badbit, so a normal end returns
    // true.
    return !in.bad();
}

}  // namespace gnsensors::host

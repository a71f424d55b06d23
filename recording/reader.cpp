#include "recording/reader.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

namespace gnsensors::recording {

namespace {

constexpr size_t kMaxFields = 2 + kMaxRecordedValues;
constexpr size_t kFieldSize = kMaxRecordingLine + 1;

// One field of a line, copied out with its terminator for the C conversions.
struct Field {
    char text[kFieldSize];
    size_t length;
};

const RecordingSchema *FindSchema(const Field &name)
{
    for (const RecordingSchema &schema : kRecordingSchemas) {
        if (std::strcmp(name.text, schema.name) == 0) {
            return &schema;
        }
    }
    return nullptr;
}

// Whole-field conversions: no blanks, no trailing characters, no overflow.
bool ToInt64(const Field &field, int64_t *out)
{
    if (field.length == 0 || std::isspace(static_cast<unsigned char>(field.text[0])) != 0) {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    const long long v = std::strtoll(field.text, &end, 10);
    if (errno != 0 || *end != '\0') {
        return false;
    }
    *out = static_cast<int64_t>(v);
    return true;
}

// strtof rounds the decimal text once, to the nearest float, so a value written with 9 significant
// digits reads back with the bits it was written from.
bool ToFloat(const Field &field, float *out)
{
    if (field.length == 0 || std::isspace(static_cast<unsigned char>(field.text[0])) != 0) {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    const float v = std::strtof(field.text, &end);
    // ERANGE also flags results that underflow to a subnormal, which are the written values themselves.
    if (*end != '\0' || (errno == ERANGE && std::isinf(v))) {
        return false;
    }
    *out = v;
    return true;
}

}  // namespace

bool ParseRecordingLine(const char *line, size_t length, RecordedSample *sample, const char **reason)
{
    *reason = nullptr;
    if (length > 0 && line[length - 1] == '\r') {
        --length;
    }
    if (length == 0 || line[0] == '#') {
        return false;
    }
    if (length > kMaxRecordingLine) {
        *reason = "line too long";
        return false;
    }
    Field fields[kMaxFields];
    size_t count = 0;
    size_t start = 0;
    while (true) {
        size_t stop = start;
        while (stop < length && line[stop] != ',') {
            ++stop;
        }
        if (count == kMaxFields) {
            *reason = "too many fields";
            return false;
        }
        Field &field = fields[count++];
        field.length = stop - start;
        std::memcpy(field.text, line + start, field.length);
        field.text[field.length] = '\0';
        if (stop == length) {
            break;
        }
        start = stop + 1;
    }
    const RecordingSchema *schema = FindSchema(fields[0]);
    if (schema == nullptr) {
        *reason = "unknown sensor";
        return false;
    }
    const bool step = schema->sensor == RecordedSensor::kStepCounter;
    if (count != 2 + (step ? 1 : schema->values)) {
        *reason = "wrong number of fields for its sensor";
        return false;
    }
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
    // Room for the longest line, a '\r' and one character more, which shows that a line is too long.
    char line[kMaxRecordingLine + 3];
    size_t number = 0;
    while (true) {
        in.getline(line, sizeof line);
        if (in.bad() || (in.fail() && in.gcount() == 0)) {
            break;  // a read error, or nothing left to read
        }
        ++number;
        if (in.fail()) {
            // The buffer filled before the line ended: skip the rest of the line.
            in.clear();
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            out.badLines.push_back(BadLine{number, "line too long"});
            continue;
        }
        RecordedSample sample;
        const char *reason = nullptr;
        if (ParseRecordingLine(line, std::strlen(line), &sample, &reason)) {
            out.samples.push_back(sample);
        } else if (reason != nullptr) {
            out.badLines.push_back(BadLine{number, reason});
        }
        if (in.eof()) {
            break;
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
    return !in.bad();
}

}  // namespace gnsensors::recording

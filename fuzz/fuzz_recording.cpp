// SPDX-License-Identifier: Apache-2.0
// Reads any bytes as a capture recording (rows of format 1 and 2) and compares the reader with a second,
// independent reading of the format as docs/recording_format.md states it: the same samples (values by their bits, a
// NaN as any NaN), in the same order, and the same bad lines by number. The oracle splits with std::string, parses
// integers digit by digit and floats with std::from_chars, telling an underflow from an overflow by a wider type,
// where the reader uses C buffers and strtoll, and tells them apart by the digits' decimal order.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "recording/reader.h"

namespace {

using gnsensors::recording::RecordedSample;
using gnsensors::recording::RecordedSensor;

// The documented rows: the sensor's name and the value columns after its time stamp.
struct DocumentedSensor {
    const char *name;
    RecordedSensor sensor;
    size_t values;
    bool integerCount;  // the step counter: one whole count, 0 or more
};
const DocumentedSensor kSensors[] = {
    {"accelerometer", RecordedSensor::kAccelerometer, 3, false},
    {"gyroscope", RecordedSensor::kGyroscope, 3, false},
    {"uncalibrated_gyroscope", RecordedSensor::kUncalibratedGyroscope, 6, false},
    {"magnetometer", RecordedSensor::kMagnetometer, 3, false},
    {"barometer", RecordedSensor::kBarometer, 1, false},
    {"step_counter", RecordedSensor::kStepCounter, 1, true},
};

// The header row of format 2, as the documentation lists its columns.
const char *const kHeader =
    "sensor,time_ms,accelerometer_x_m_s2,accelerometer_y_m_s2,accelerometer_z_m_s2,gyroscope_x_rad_s,"
    "gyroscope_y_rad_s,gyroscope_z_rad_s,uncalibrated_gyroscope_x_rad_s,uncalibrated_gyroscope_y_rad_s,"
    "uncalibrated_gyroscope_z_rad_s,uncalibrated_gyroscope_bias_x_rad_s,uncalibrated_gyroscope_bias_y_rad_s,"
    "uncalibrated_gyroscope_bias_z_rad_s,magnetometer_x_uT,magnetometer_y_uT,magnetometer_z_uT,"
    "barometer_pressure_hPa,step_counter_steps";
constexpr size_t kColumns = 19;

std::vector<std::string> Split(const std::string &line)
{
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// [+-]?[0-9]+ within int64.
bool ReadInteger(const std::string &text, int64_t *out)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    // Accumulated negatively, so that INT64_MIN fits.
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        const int digit = text[i] - '0';
        if (value < (INT64_MIN + digit) / 10) {
            return false;
        }
        value = value * 10 - digit;
    }
    if (!negative && value == INT64_MIN) {
        return false;
    }
    *out = negative ? value : -value;
    return true;
}

std::string Lower(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The documented value: an optional sign; digits with at most one point and one digit at least, then an
// optional exponent; or inf, infinity, nan in any case. Rounded to the nearest float; beyond the float
// range it is bad, below it (an underflow) it is read as the nearest, 0 or a subnormal.
bool ReadValue(const std::string &text, float *out)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string rest = text.substr(i);
    const std::string word = Lower(rest);
    float value = 0;
    if (word == "inf" || word == "infinity") {
        value = INFINITY;
    } else if (word == "nan") {
        value = NAN;
    } else {
        // The shape first: from_chars would take "1e" as "1" and leave "e", which is then trailing text.
        size_t j = 0;
        size_t digits = 0;
        while (j < rest.size() && rest[j] >= '0' && rest[j] <= '9') {
            ++j;
            ++digits;
        }
        if (j < rest.size() && rest[j] == '.') {
            ++j;
            while (j < rest.size() && rest[j] >= '0' && rest[j] <= '9') {
                ++j;
                ++digits;
            }
        }
        if (digits == 0) {
            return false;
        }
        bool negativeExponent = false;
        if (j < rest.size() && (rest[j] == 'e' || rest[j] == 'E')) {
            ++j;
            if (j < rest.size() && (rest[j] == '+' || rest[j] == '-')) {
                negativeExponent = rest[j] == '-';
                ++j;
            }
            if (j == rest.size() || rest[j] < '0' || rest[j] > '9') {
                return false;
            }
            while (j < rest.size() && rest[j] >= '0' && rest[j] <= '9') {
                ++j;
            }
        }
        if (j != rest.size()) {
            return false;
        }
        const char *begin = rest.data();
        const char *end = rest.data() + rest.size();
        const auto parsed = std::from_chars(begin, end, value);
        if (parsed.ec == std::errc::result_out_of_range) {
            // Too large or too small for a float: which of the two, from a wider type when it holds the
            // number, else from the exponent's sign (the mantissa's at most 1024 digits shift it by less
            // than any exponent that overflows a long double).
            bool tooLarge;
            double d = 0;
            long double ld = 0;
            if (std::from_chars(begin, end, d).ec == std::errc()) {
                tooLarge = std::fabs(d) > 1;
            } else if (std::from_chars(begin, end, ld).ec == std::errc()) {
                tooLarge = std::fabs(ld) > 1;
            } else {
                tooLarge = !negativeExponent;
            }
            if (tooLarge) {
                return false;
            }
            value = 0;
        } else if (parsed.ec != std::errc() || parsed.ptr != end) {
            return false;
        }
    }
    *out = negative ? -value : value;
    return true;
}

struct Expected {
    std::vector<RecordedSample> samples;
    std::vector<size_t> badLines;
};

// One line, without its '\n': a sample, nothing (a comment or blank line), or bad.
enum class Line { kSample, kNothing, kBad };

Line ReadLine(std::string line, RecordedSample *sample)
{
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.size() > 1024 || line.find('\0') != std::string::npos) {
        return Line::kBad;
    }
    if (line.empty() || line[0] == '#') {
        return Line::kNothing;
    }
    std::vector<std::string> fields = Split(line);
    if (fields[0] == "sensor") {
        return line == kHeader ? Line::kNothing : Line::kBad;
    }
    // The sensor's columns in a row of format 2 follow those of the sensors before it.
    size_t offset = 2;
    for (const DocumentedSensor &s : kSensors) {
        if (fields[0] != s.name) {
            offset += s.values;
            continue;
        }
        if (fields.size() == kColumns) {
            // Format 2: the other sensors' columns empty; then read as the fields of format 1.
            for (size_t c = 2; c < kColumns; ++c) {
                if ((c < offset || c >= offset + s.values) && !fields[c].empty()) {
                    return Line::kBad;
                }
            }
            std::vector<std::string> own = {fields[0], fields[1]};
            own.insert(own.end(), fields.begin() + static_cast<std::ptrdiff_t>(offset),
                       fields.begin() + static_cast<std::ptrdiff_t>(offset + s.values));
            fields = own;
        }
        if (fields.size() != 2 + s.values) {
            return Line::kBad;
        }
        RecordedSample r;
        r.sensor = s.sensor;
        if (!ReadInteger(fields[1], &r.timestampMs)) {
            return Line::kBad;
        }
        if (s.integerCount) {
            if (!ReadInteger(fields[2], &r.steps) || r.steps < 0) {
                return Line::kBad;
            }
        } else {
            for (size_t v = 0; v < s.values; ++v) {
                if (!ReadValue(fields[2 + v], &r.values[v])) {
                    return Line::kBad;
                }
            }
        }
        *sample = r;
        return Line::kSample;
    }
    return Line::kBad;
}

Expected ReadAsDocumented(const std::string &text)
{
    Expected expected;
    size_t number = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t newline = text.find('\n', at);
        const size_t stop = newline == std::string::npos ? text.size() : newline;
        ++number;
        RecordedSample sample;
        switch (ReadLine(text.substr(at, stop - at), &sample)) {
            case Line::kSample: expected.samples.push_back(sample); break;
            case Line::kBad: expected.badLines.push_back(number); break;
            case Line::kNothing: break;
        }
        at = stop + 1;
    }
    return expected;
}

bool SameSample(const RecordedSample &a, const RecordedSample &b)
{
    if (a.sensor != b.sensor || a.timestampMs != b.timestampMs || a.steps != b.steps) {
        return false;
    }
    for (size_t v = 0; v < gnsensors::recording::kMaxRecordedValues; ++v) {
        uint32_t x;
        uint32_t y;
        std::memcpy(&x, &a.values[v], sizeof x);
        std::memcpy(&y, &b.values[v], sizeof y);
        if (x != y && !(std::isnan(a.values[v]) && std::isnan(b.values[v]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact-size copy, so that AddressSanitizer sees a read past the input's end.
    const std::vector<char> bytes(data, data + size);
    gnsensors::recording::Recording got;
    gnsensors::recording::ParseRecordingText(bytes.data(), bytes.size(), got);
    const Expected expected = ReadAsDocumented(std::string(bytes.begin(), bytes.end()));

    if (got.tooManyRows || got.samples.size() != expected.samples.size() ||
        got.badLineCount != expected.badLines.size()) {
        __builtin_trap();
    }
    for (size_t i = 0; i < got.samples.size(); ++i) {
        if (!SameSample(got.samples[i], expected.samples[i])) {
            __builtin_trap();
        }
    }
    const size_t kept = expected.badLines.size() < gnsensors::recording::kMaxKeptBadLines
                            ? expected.badLines.size()
                            : gnsensors::recording::kMaxKeptBadLines;
    if (got.badLines.size() != kept) {
        __builtin_trap();
    }
    for (size_t i = 0; i < kept; ++i) {
        if (got.badLines[i].line != expected.badLines[i] || got.badLines[i].reason == nullptr) {
            __builtin_trap();
        }
    }
    return 0;
}

// SPDX-License-Identifier: Apache-2.0
// The capture recording's writer: turns drained data sets into rows of the capture recording
// (recording/schema.h, docs/recording_format.md) and writes them. The capture demo records with it; the
// library itself never writes a recording.
#ifndef GNSENSORS_RECORDING_WRITER_H
#define GNSENSORS_RECORDING_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "gnsensors/sensor_capture.h"
#include "recording/schema.h"

namespace gnsensors::recording {

// The title line, '#' lines that say what the columns hold and which clock stamps the samples, and the
// header row that names every column (kRecordingColumnCount of them) with its unit.
void WriteRecordingHeader(FILE *out);

// Significant digits of a written value: enough for every float to read back with its bits.
constexpr int kValueDigits = 9;
// Room for a written value and its terminator (the longest takes 15 characters).
constexpr size_t kMaxValueText = 32;

// A value as a row holds it, terminated; returns its length. The bytes of C's "%.9g" in the C locale ("-nan",
// "inf" and "1e-07" forms included), whatever the process's LC_NUMERIC: a decimal comma would split a value
// into two columns.
size_t FormatRecordedValue(float value, char (&text)[kMaxValueText]);

// One row of every column: the sensor's name, its time stamp, its values in its own columns and the other
// columns empty. Floats are written with 9 significant digits (FormatRecordedValue), which read back to the
// same bits (a NaN loses its payload).
void WriteRecordedSample(FILE *out, const RecordedSample &sample);

// Appends the first count records (at most capacity, since a count beyond it is not trusted) of a drained
// accelerometer, gyroscope, magnetometer or barometer set. The barometer keeps x only; the flag is not
// recorded (it is 1 for every magnetometer record, 0 for the others).
void AppendAxisRecords(RecordedSensor sensor, const AxisSensorRecord *records, uint32_t count, uint32_t capacity,
                       std::vector<RecordedSample> &out);

template <size_t N>
void AppendAxisRecords(RecordedSensor sensor, const AxisSensorRecord (&records)[N], uint32_t count,
                       std::vector<RecordedSample> &out)
{
    AppendAxisRecords(sensor, records, count, static_cast<uint32_t>(N), out);
}

// Appends the valid records of a drained uncalibrated gyroscope set.
void AppendUncalibRecords(const UnGyroSensorDataSet &set, std::vector<RecordedSample> &out);

// Appends the drained step value stamped with the drain time drainMs (the set holds no time stamp), unless
// it is 0: a drain finds 0 when no step event came since the last one, so a count of 0 is never recorded.
void AppendStepValue(const StepSensorDataSet &set, int64_t drainMs, std::vector<RecordedSample> &out);

}  // namespace gnsensors::recording

#endif  // GNSENSORS_RECORDING_WRITER_H

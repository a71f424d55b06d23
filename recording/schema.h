// SPDX-License-Identifier: Apache-2.0
// The capture recording's schema (docs/recording_format.md): the six sensors in the order of the capture's
// save table, the platform sensor id each one's samples are delivered under, and each one's name, unit and
// value columns. This is the one definition of all of them: the capture's event decoding (sensor/), the
// simulated sensor service (platform/host) and the tools take the ids and names from here.
// Header-only and constexpr, so that a sensor id can be a case label and a table a static assertion.
#ifndef GNSENSORS_RECORDING_SCHEMA_H
#define GNSENSORS_RECORDING_SCHEMA_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gnsensors/sensor_capture.h"

namespace gnsensors::recording {

// The sensors in the order of the capture's save table, which is the drop counts' index order.
enum class RecordedSensor : uint8_t {
    kAccelerometer = GN_SENSOR_INDEX_ACC,
    kGyroscope = GN_SENSOR_INDEX_GYRO,
    kUncalibratedGyroscope = GN_SENSOR_INDEX_UNCALIB_GYRO,
    kMagnetometer = GN_SENSOR_INDEX_MAG,
    kBarometer = GN_SENSOR_INDEX_BARO,
    kStepCounter = GN_SENSOR_INDEX_STEP,
};
constexpr size_t kRecordedSensorCount = GN_CAPTURED_SENSOR_COUNT;
constexpr size_t kMaxRecordedValues = 6;

// One sensor's part of the format.
struct RecordingSchema {
    RecordedSensor sensor;
    const char *name;     // the row's first field, e.g. "uncalibrated_gyroscope"
    int32_t sensorId;     // the platform sensor id its samples are delivered under
    size_t values;        // float values of a sample (the step counter has none: its count is an integer)
    const char *columns;  // its row's fields in a recording of format 1 (docs/recording_format.md)
    const char *unit;     // the values' unit, for tables and plots, e.g. "m/s^2"
    const char *label;    // the sensor for a table or a plot title, e.g. "uncal. gyroscope"
    // The value columns in the order of the sample's values (the step counter: its one count): the
    // recording's column names, e.g. "accelerometer_x_m_s2", and short labels for a legend, e.g. "x".
    const char *valueColumns[kMaxRecordedValues];
    const char *valueLabels[kMaxRecordedValues];
};

// The schema of each sensor, in RecordedSensor order.
inline constexpr RecordingSchema kRecordingSchemas[kRecordedSensorCount] = {
    {RecordedSensor::kAccelerometer, "accelerometer", 1, 3, "accelerometer,timestamp_ms,x_m_s2,y_m_s2,z_m_s2",
     "m/s^2", "accelerometer",
     {"accelerometer_x_m_s2", "accelerometer_y_m_s2", "accelerometer_z_m_s2"},
     {"x", "y", "z"}},
    {RecordedSensor::kGyroscope, "gyroscope", 2, 3, "gyroscope,timestamp_ms,x_rad_s,y_rad_s,z_rad_s", "rad/s",
     "gyroscope",
     {"gyroscope_x_rad_s", "gyroscope_y_rad_s", "gyroscope_z_rad_s"},
     {"x", "y", "z"}},
    {RecordedSensor::kUncalibratedGyroscope, "uncalibrated_gyroscope", 263, 6,
     "uncalibrated_gyroscope,timestamp_ms,x_rad_s,y_rad_s,z_rad_s,bias_x_rad_s,bias_y_rad_s,bias_z_rad_s", "rad/s",
     "uncal. gyroscope",
     {"uncalibrated_gyroscope_x_rad_s", "uncalibrated_gyroscope_y_rad_s", "uncalibrated_gyroscope_z_rad_s",
      "uncalibrated_gyroscope_bias_x_rad_s", "uncalibrated_gyroscope_bias_y_rad_s",
      "uncalibrated_gyroscope_bias_z_rad_s"},
     {"x", "y", "z", "bias x", "bias y", "bias z"}},
    {RecordedSensor::kMagnetometer, "magnetometer", 6, 3, "magnetometer,timestamp_ms,x_uT,y_uT,z_uT", "uT",
     "magnetometer",
     {"magnetometer_x_uT", "magnetometer_y_uT", "magnetometer_z_uT"},
     {"x", "y", "z"}},
    {RecordedSensor::kBarometer, "barometer", 8, 1, "barometer,timestamp_ms,pressure_hPa", "hPa", "barometer",
     {"barometer_pressure_hPa"},
     {"pressure"}},
    {RecordedSensor::kStepCounter, "step_counter", 258, 0, "step_counter,drain_time_ms,steps", "steps",
     "step counter",
     {"step_counter_steps"},
     {"steps"}},
};

constexpr const RecordingSchema &SchemaOf(RecordedSensor sensor)
{
    return kRecordingSchemas[static_cast<size_t>(sensor)];
}

constexpr int32_t SensorIdOf(RecordedSensor sensor) { return SchemaOf(sensor).sensorId; }

// The value columns a sensor's rows fill: its values, or the step counter's one count.
constexpr size_t ValueColumnsOf(RecordedSensor sensor)
{
    return sensor == RecordedSensor::kStepCounter ? 1 : SchemaOf(sensor).values;
}

// The table is in RecordedSensor order, and its sensor ids are distinct.
constexpr bool SchemaTableIsConsistent()
{
    for (size_t i = 0; i < kRecordedSensorCount; ++i) {
        if (static_cast<size_t>(kRecordingSchemas[i].sensor) != i ||
            kRecordingSchemas[i].values > kMaxRecordedValues) {
            return false;
        }
        for (size_t j = 0; j < i; ++j) {
            if (kRecordingSchemas[i].sensorId == kRecordingSchemas[j].sensorId) {
                return false;
            }
        }
    }
    return true;
}
static_assert(SchemaTableIsConsistent(), "the schema table is in save-table order with distinct sensor ids");

// The columns of a recording of format 2, its one header row: kSensorColumn, kTimeColumn, then every
// sensor's valueColumns in RecordedSensor order. Every row has them all; a row fills its sensor's and leaves
// the others empty.
constexpr const char *kSensorColumn = "sensor";
constexpr const char *kTimeColumn = "time_ms";

// Where a sensor's first value column is among all the columns.
constexpr size_t ValueColumnOffset(RecordedSensor sensor)
{
    size_t at = 2;
    for (size_t i = 0; i < static_cast<size_t>(sensor); ++i) {
        at += ValueColumnsOf(static_cast<RecordedSensor>(i));
    }
    return at;
}

constexpr size_t kRecordingColumnCount =
    ValueColumnOffset(RecordedSensor::kStepCounter) + ValueColumnsOf(RecordedSensor::kStepCounter);
static_assert(kRecordingColumnCount == 19, "sensor, time, 3 + 3 + 6 + 3 + 1 + 1 values");

// The first line of every recording the writer writes.
constexpr const char *kRecordingTitle = "# libgnsensors capture recording, format 2";

// One row. timestampMs is the record's time stamp, ms of the clock the sensor service stamps with (on a
// device its boot clock, the time since boot; on a host CLOCK_MONOTONIC), or for the step counter, whose set
// holds no time stamp, the time of the drain that found the value.
struct RecordedSample {
    RecordedSensor sensor = RecordedSensor::kAccelerometer;
    int64_t timestampMs = 0;
    float values[kMaxRecordedValues] = {};  // the schema's first `values`; the rest 0 (step counter: none)
    int64_t steps = 0;                      // the step counter's cumulative count; 0 for the others

    // Values compare by their bits, so that a NaN recorded is a NaN replayed.
    bool operator==(const RecordedSample &o) const
    {
        return sensor == o.sensor && timestampMs == o.timestampMs && steps == o.steps &&
               std::memcmp(values, o.values, sizeof values) == 0;
    }
};

}  // namespace gnsensors::recording

#endif  // GNSENSORS_RECORDING_SCHEMA_H

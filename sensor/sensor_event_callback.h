// SPDX-License-Identifier: Apache-2.0
// The callback the platform sensor service calls once per sample: it decodes the event into a SensorEvent
// and hands it to the save function of the event's sensor.
#ifndef GNSENSORS_SENSOR_SENSOR_EVENT_CALLBACK_H
#define GNSENSORS_SENSOR_SENSOR_EVENT_CALLBACK_H

#include <cstdint>

#include "recording/schema.h"
#include "sensor/platform_sensor.h"
#include "sensor/sample_store.h"

// Platform sensor ids that the callback decodes (defined once, in the recording's schema).
constexpr int32_t kAccelerometerId = gnsensors::recording::SensorIdOf(
    gnsensors::recording::RecordedSensor::kAccelerometer);
constexpr int32_t kGyroscopeId = gnsensors::recording::SensorIdOf(gnsensors::recording::RecordedSensor::kGyroscope);
constexpr int32_t kMagnetometerId = gnsensors::recording::SensorIdOf(
    gnsensors::recording::RecordedSensor::kMagnetometer);
constexpr int32_t kBarometerId = gnsensors::recording::SensorIdOf(gnsensors::recording::RecordedSensor::kBarometer);
constexpr int32_t kStepCounterId = gnsensors::recording::SensorIdOf(gnsensors::recording::RecordedSensor::kStepCounter);
constexpr int32_t kUncalibratedGyroscopeId = gnsensors::recording::SensorIdOf(
    gnsensors::recording::RecordedSensor::kUncalibratedGyroscope);

class SensorEventCallback : public OHOS::HDI::Sensor::V2_0::ISensorCallback {
public:
    SensorEventCallback() = default;
    ~SensorEventCallback() override = default;

    // Decodes one event and calls its sensor's save function synchronously; returns 0 for every event.
    // Dropped without a call (and without a log, since this runs for every sample): events of other
    // sensors; events whose stated payload length exceeds the bytes delivered or falls short of what their
    // sensor needs (12 bytes for the three-axis sensors, 24 for the uncalibrated gyroscope, 4 for the
    // barometer and the step counter); step counts that are negative, not finite or beyond int64.
    // Nothing is read past the delivered bytes, and nothing is allocated. Every drop but the other sensors'
    // is counted in the drop counts' refusals of its sensor.
    int32_t OnDataEvent(const OHOS::HDI::Sensor::V2_0::HdfSensorEvents &event) override;

    // Replaces the save functions with table's. Called before the callback is registered.
    void SetCallback(const SaveSensorCb &table);

private:
    SaveSensorCb saveCb_{};  // written only by SetCallback, before registration
};

#endif  // GNSENSORS_SENSOR_SENSOR_EVENT_CALLBACK_H

// SPDX-License-Identifier: Apache-2.0
// The simulated sensor service's outputs: one channel per sensor it offers (its event record, built once
// and refilled for every sample) and the registered callbacks. The service's sources of samples, the
// synthetic stream and the replay of a recording, fill a channel's event and hand it to every callback.
#ifndef GNSENSORS_PLATFORM_HOST_SIM_CHANNELS_H
#define GNSENSORS_PLATFORM_HOST_SIM_CHANNELS_H

#include <cstddef>
#include <cstdint>
#include <limits>

#include "platform/host/sensor_interface.h"
#include "recording/schema.h"

namespace gnsensors::host {

// Sensor ids the simulated service offers: the platform's, as the recording's schema defines them.
constexpr int32_t kSimAccelerometerId = recording::SensorIdOf(recording::RecordedSensor::kAccelerometer);
constexpr int32_t kSimGyroscopeId = recording::SensorIdOf(recording::RecordedSensor::kGyroscope);
constexpr int32_t kSimMagnetometerId = recording::SensorIdOf(recording::RecordedSensor::kMagnetometer);
constexpr int32_t kSimBarometerId = recording::SensorIdOf(recording::RecordedSensor::kBarometer);
constexpr int32_t kSimStepCounterId = recording::SensorIdOf(recording::RecordedSensor::kStepCounter);
constexpr int32_t kSimUncalibratedGyroscopeId = recording::SensorIdOf(
    recording::RecordedSensor::kUncalibratedGyroscope);

constexpr int64_t kSimNothingDue = std::numeric_limits<int64_t>::max();

struct SimChannel {
    int32_t sensorId;
    const char *name;
    uint32_t payloadBytes;  // packed 32-bit floats
    bool enabled;
    int64_t intervalNs;  // the SetBatch sampling interval
    OHOS::HDI::Sensor::V2_0::HdfSensorEvents event;
};

struct SimChannels {
    static constexpr size_t kSensorCount = 6;
    static constexpr size_t kMaxCallbacks = 4;

    SimChannel channels[kSensorCount];
    OHOS::sptr<OHOS::HDI::Sensor::V2_0::ISensorCallback> callbacks[kMaxCallbacks];

    // The channel of sensorId, or nullptr.
    SimChannel *Find(int32_t sensorId)
    {
        for (SimChannel &c : channels) {
            if (c.sensorId == sensorId) {
                return &c;
            }
        }
        return nullptr;
    }
    const SimChannel *Find(int32_t sensorId) const { return const_cast<SimChannels *>(this)->Find(sensorId); }

    // Hands channel's event to every registered callback.
    void Emit(const SimChannel &channel) const
    {
        for (const auto &callback : callbacks) {
            if (callback != nullptr) {
                (void)callback->OnDataEvent(channel.event);
            }
        }
    }

    bool AnyEnabled() const
    {
        for (const SimChannel &c : channels) {
            if (c.enabled) {
                return true;
            }
        }
        return false;
    }

    bool AnyCallback() const
    {
        for (const auto &callback : callbacks) {
            if (callback != nullptr) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace gnsensors::host

#endif  // GNSENSORS_PLATFORM_HOST_SIM_CHANNELS_H

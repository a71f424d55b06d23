// SPDX-License-Identifier: Apache-2.0
// The connection to the platform sensor service: obtains the service, learns which configured sensors it
// offers, registers the event callback and sets the rate of and enables each offered sensor; on stop,
// disables them and unregisters. Every platform failure is logged and absorbed.
#ifndef GNSENSORS_SENSOR_SENSOR_MANAGER_H
#define GNSENSORS_SENSOR_SENSOR_MANAGER_H

#include <cstddef>
#include <cstdint>

#include "sensor/platform_sensor.h"
#include "sensor/sample_store.h"
#include "sensor/sensor_event_callback.h"

// Attempts to obtain the service, and the pause after each failed one.
constexpr int32_t kConnectRetries = 5;
constexpr uint32_t kConnectRetryIntervalUs = 20000;  // 20 ms

// The callback group the library registers with.
constexpr int32_t kSensorGroupId = 0;

// One captured sensor: its platform id and its intervals in ms.
struct SensorConfig {
    int32_t sensorId;
    int32_t samplingIntervalMs;
    int32_t reportIntervalMs;
};

constexpr size_t kSensorConfigRows = 6;

// The sensors, in the order they are batched, enabled and disabled. Constant: which of them the service
// offers is kept by each manager.
extern const SensorConfig g_sensorCfg[kSensorConfigRows];

class GnSensorManager {
public:
    // The process-wide manager, created on the first call and never destroyed; safe to call from any
    // thread. Null only if it could not be allocated (a later call tries again).
    static GnSensorManager *GetInstance();

    // Creates the event callback with table's save functions, once; later calls leave it as it is.
    void Init(const SaveSensorCb &table);

    // Connects if not yet connected, then enables the sensors; logs the outcome.
    void StartSensor();

    // Disables the sensors and unregisters the callback if they were enabled; logs the outcome.
    void StopSensor();

    // Obtains the service, up to kConnectRetries attempts kConnectRetryIntervalUs apart.
    void GetSensorInterface();

    // Lists and registers (GetService), then batches and enables every offered row. True once past
    // GetService, however many rows failed; false if GetService failed.
    bool EnableSensor();

    // Marks the rows the service offers and registers the callback; false if either failed.
    bool GetService();

    // Disables every offered row and unregisters; false (sensors still counted as enabled) if the
    // unregistering failed.
    bool DisableSensor();

    // The library uses only GetInstance's manager; tests build their own to start from a fresh state.
    GnSensorManager() = default;
    GnSensorManager(const GnSensorManager &) = delete;
    GnSensorManager &operator=(const GnSensorManager &) = delete;

    // Read-only views of the state, for tests and diagnostics.
    bool Connected() const { return sensorInterface_ != nullptr; }
    bool SensorsEnabled() const { return sensorsEnabled_; }
    // Whether the service has listed row's sensor (a row of g_sensorCfg); false for a row beyond the table.
    bool Supported(size_t row) const { return row < kSensorConfigRows && supported_[row]; }
    SensorEventCallback *EventCallback() const { return eventCallback_.GetRefPtr(); }
    int32_t ConnectRetries() const { return connectRetries_; }
    uint32_t ConnectRetryIntervalUs() const { return connectRetryIntervalUs_; }

    // Back to a new manager's state: not connected, sensors counted as off, no sensor marked as offered.
    // The callback is kept unless dropCallback is set (then the next Init creates one again). For tests,
    // which share the process-wide manager; a callback still registered with a service stays alive there.
    void Reset(bool dropCallback);

private:
    OHOS::sptr<OHOS::HDI::Sensor::V2_0::ISensorInterface> sensorInterface_;  // kept once connected
    OHOS::sptr<SensorEventCallback> eventCallback_;                         // created by the first Init
    bool sensorsEnabled_ = false;  // true from a successful GetService until a successful Unregister
    bool supported_[kSensorConfigRows] = {};  // per g_sensorCfg row: set when the service lists it; kept
    int32_t connectRetries_ = kConnectRetries;
    uint32_t connectRetryIntervalUs_ = kConnectRetryIntervalUs;
};

#endif  // GNSENSORS_SENSOR_SENSOR_MANAGER_H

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

// One captured sensor: its platform id, whether the service offers it, and its intervals in ms.
struct SensorConfig {
    int32_t sensorId;
    bool supported;  // set when the service lists the sensor; never cleared
    int32_t samplingIntervalMs;
    int32_t reportIntervalMs;
};

constexpr size_t kSensorConfigRows = 6;

// The sensors, in the order they are batched, enabled and disabled. Written only by the manager on the
// start and stop thread (the supported flags).
extern SensorConfig g_sensorCfg[kSensorConfigRows];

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

    // Obtains the service into sensorInterface, up to connectRetries attempts connectRetryIntervalUs apart.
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

    OHOS::sptr<OHOS::HDI::Sensor::V2_0::ISensorInterface> sensorInterface;  // kept once connected
    OHOS::sptr<SensorEventCallback> eventCallback;                         // created by the first Init
    bool sensorsEnabled = false;  // true from a successful GetService until a successful Unregister
    int32_t connectRetries = kConnectRetries;
    uint32_t connectRetryIntervalUs = kConnectRetryIntervalUs;
};

#endif  // GNSENSORS_SENSOR_SENSOR_MANAGER_H

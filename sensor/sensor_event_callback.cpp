// SPDX-License-Identifier: Apache-2.0
#include "sensor/sensor_event_callback.h"

#include <cmath>

#include "osal/osal.h"
#include "securec.h"

using gnsensors::recording::RecordedSensor;
using OHOS::HDI::Sensor::V2_0::HdfSensorEvents;

namespace {

constexpr int32_t kCallbackResult = 0;  // the platform is never told of a dropped event

// Step counts at or above 2^63 have no int64 value (the float is exact).
constexpr float kStepCountLimit = 9223372036854775808.0f;

// How a sensor's payload becomes a SensorEvent.
enum class Decoding {
    kThreeAxis,  // floats 0..2 into x, y, z
    kSixValues,  // floats 0..5 into values
    kScalar,     // float 0 into x
    kStepCount,  // float 0, a cumulative count, truncated into timestamp
};

struct Route {
    int32_t sensorId;
    Decoding decoding;
    uint32_t payloadBytes;  // what the decoding reads: the shortest payload the sensor may deliver
    uint8_t flag;
    RecordedSensor slot;  // where the drop counts keep its refusals
    SaveSensorFn SaveSensorCb::*save;
};

constexpr Route kRoutes[] = {
    {kAccelerometerId, Decoding::kThreeAxis, 12, 0, RecordedSensor::kAccelerometer, &SaveSensorCb::saveAccl},
    {kGyroscopeId, Decoding::kThreeAxis, 12, 0, RecordedSensor::kGyroscope, &SaveSensorCb::saveGyro},
    {kUncalibratedGyroscopeId, Decoding::kSixValues, 24, 0, RecordedSensor::kUncalibratedGyroscope,
     &SaveSensorCb::saveUncalibGyro},
    {kMagnetometerId, Decoding::kThreeAxis, 12, kMagnetometerFlag, RecordedSensor::kMagnetometer,
     &SaveSensorCb::saveMag},
    {kBarometerId, Decoding::kScalar, 4, 0, RecordedSensor::kBarometer, &SaveSensorCb::saveBaro},
    {kStepCounterId, Decoding::kStepCount, 4, 0, RecordedSensor::kStepCounter, &SaveSensorCb::saveStepCounter},
};

const Route *FindRoute(int32_t sensorId)
{
    for (const Route &route : kRoutes) {
        if (route.sensorId == sensorId) {
            return &route;
        }
    }
    return nullptr;
}

// Decodes the first route.payloadBytes payload bytes, which the caller has checked were delivered.
bool Decode(const Route &route, const uint8_t *payload, SensorEvent &out)
{
    switch (route.decoding) {
        case Decoding::kThreeAxis:
        case Decoding::kScalar:
            (void)memcpy_s(&out.payload.axis, sizeof out.payload.axis, payload, route.payloadBytes);
            out.payload.axis.flag = route.flag;
            return true;
        case Decoding::kSixValues:
            (void)memcpy_s(out.payload.values, sizeof out.payload.values, payload, route.payloadBytes);
            return true;
        case Decoding::kStepCount: {
            float count = 0.0f;
            (void)memcpy_s(&count, sizeof count, payload, sizeof count);
            if (!std::isfinite(count) || count < 0.0f || count >= kStepCountLimit) {
                return false;
            }
            out.timestamp = static_cast<int64_t>(count);
            return true;
        }
    }
    return false;
}

}  // namespace

int32_t SensorEventCallback::OnDataEvent(const HdfSensorEvents &event)
{
    // Events of sensors capture does not serve are no loss to any of its sets and are counted nowhere.
    const Route *route = FindRoute(event.sensorId);
    if (route == nullptr) {
        return kCallbackResult;
    }
    // The stated length must be covered by the bytes delivered and must cover what the sensor needs.
    if (event.dataLen > event.data.size() || event.dataLen < route->payloadBytes) {
        SensorStoreCountRefused(route->slot);
        return kCallbackResult;
    }
    const SaveSensorFn save = saveCb_.*(route->save);
    if (save == nullptr) {
        return kCallbackResult;
    }
    SensorEvent decoded;
    (void)memset_s(&decoded, sizeof decoded, 0, sizeof decoded);
    decoded.timestamp = event.timestamp / kNsPerMs;
    if (!Decode(*route, event.data.data(), decoded)) {
        SensorStoreCountRefused(route->slot);
        return kCallbackResult;
    }
    save(&decoded);
    return kCallbackResult;
}

void SensorEventCallback::SetCallback(const SaveSensorCb &table) { saveCb_ = table; }

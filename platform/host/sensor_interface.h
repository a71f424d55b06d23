// SPDX-License-Identifier: Apache-2.0
// Host substitute for the platform's sensor service interface, version 2.0: the service and callback
// interfaces, the event record and the sensor-information record, with only the members the library uses.
// ISensorInterface::Get hands out whatever the host provider supplies (sensor_service_provider.h): by
// default the simulated sensor service.
#ifndef GNSENSORS_PLATFORM_HOST_SENSOR_INTERFACE_H
#define GNSENSORS_PLATFORM_HOST_SENSOR_INTERFACE_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/refbase.h"

namespace OHOS::HDI {

// Base of every service and callback interface; shared through strong references.
class HdiBase : virtual public RefBase {
public:
    ~HdiBase() override = default;
};

}  // namespace OHOS::HDI

namespace OHOS::HDI::Sensor::V2_0 {

// UTF-16 text, for the interface descriptors. Its own character traits keep the string's template code
// (which std::u16string would instantiate with default visibility) hidden inside the library.
struct DescriptorCharTraits : std::char_traits<char16_t> {};
using DescriptorString = std::basic_string<char16_t, DescriptorCharTraits>;

// One sensor the service offers.
struct HdfSensorInformation {
    std::string sensorName;
    int32_t sensorId = 0;
};

// One sample as the service delivers it.
struct HdfSensorEvents {
    int32_t sensorId = 0;
    int64_t timestamp = 0;      // nanoseconds of the monotonic clock
    std::vector<uint8_t> data;  // the payload bytes actually delivered: packed little-endian floats
    uint32_t dataLen = 0;       // the payload length the service states; need not match data.size()
};

// The callback a client registers; the service calls OnDataEvent once per sample on its own thread.
class ISensorCallback : public HdiBase {
public:
    ~ISensorCallback() override = default;

    virtual int32_t OnDataEvent(const HdfSensorEvents &event) = 0;

    virtual int32_t GetVersion(uint32_t &majorVer, uint32_t &minorVer)
    {
        majorVer = kMajorVersion;
        minorVer = kMinorVersion;
        return 0;
    }

    virtual bool IsProxy() { return false; }

    virtual const DescriptorString GetDesc() { return metaDescriptor_; }

    static const DescriptorString metaDescriptor_;  // "ohos.hdi.sensor.v2_0.ISensorCallback"

private:
    static constexpr uint32_t kMajorVersion = 2;
    static constexpr uint32_t kMinorVersion = 0;
};

// The sensor service. Every operation returns a negative number on failure and zero or more on success.
class ISensorInterface : public HdiBase {
public:
    // The service, or null when it is unavailable. isStub false asks for the remote service.
    static sptr<ISensorInterface> Get(bool isStub = false);

    ~ISensorInterface() override = default;

    // Fills info with the sensors the service offers (appending to what it holds).
    virtual int32_t GetAllSensorInfo(std::vector<HdfSensorInformation> &info) = 0;
    virtual int32_t Enable(int32_t sensorId) = 0;
    virtual int32_t Disable(int32_t sensorId) = 0;
    // Intervals in nanoseconds: between samples, and the longest a sample may wait to be reported.
    virtual int32_t SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval) = 0;
    virtual int32_t Register(int32_t groupId, const sptr<ISensorCallback> &callbackObj) = 0;
    virtual int32_t Unregister(int32_t groupId, const sptr<ISensorCallback> &callbackObj) = 0;

    static const DescriptorString metaDescriptor_;  // "ohos.hdi.sensor.v2_0.ISensorInterface"
};

}  // namespace OHOS::HDI::Sensor::V2_0

#endif  // GNSENSORS_PLATFORM_HOST_SENSOR_INTERFACE_H

// SPDX-License-Identifier: Apache-2.0
// Stand-in for the device's sensor service interface, version 2.0, with the operations sensor/ calls.
#ifndef GNSENSORS_OHOS_STAND_IN_V2_0_ISENSOR_INTERFACE_H
#define GNSENSORS_OHOS_STAND_IN_V2_0_ISENSOR_INTERFACE_H

#include <hdi_base.h>
#include <v2_0/isensor_callback.h>
#include <v2_0/sensor_types.h>

#include <cstdint>
#include <vector>

namespace OHOS::HDI::Sensor::V2_0 {

// Abstract sensor service calls, reached through the counted pointer that Get returns and left to
// a derived class to implement.
class ISensorInterface : public HdiBase {
public:
    // The stub definition returns null whatever isStub is, so test the result before calling
    // through it.
    static sptr<ISensorInterface> Get(bool isStub = false);

    // Must stay virtual: DecStrongRef deletes through RefBase once the count reaches 0.
    ~ISensorInterface() override;

    virtual int32_t GetAllSensorInfo(std::vector<HdfSensorInformation> &info) = 0;
    virtual int32_t Enable(int32_t sensorId) = 0;
    virtual int32_t Disable(int32_t sensorId) = 0;
    virtual int32_t SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval) = 0;
    // A new object passed as a raw pointer gets a temporary sptr: its count goes 0, 1, 0, deleting
    // it unless the callee kept a copy.
    virtual int32_t Register(int32_t groupId, const sptr<ISensorCallback> &callbackObj) = 0;
    virtual int32_t Unregister(int32_t groupId, const sptr<ISensorCallback> &callbackObj) = 0;
};

}  // namespace OHOS::HDI::Sensor::V2_0

#endif  // GNSENSORS_OHOS_STAND_IN_V2_0_ISENSOR_INTERFACE_H

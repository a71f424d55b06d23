// SPDX-License-Identifier: Apache-2.0
// Stand-in for the device's sensor callback interface, version 2.0, as sensor/ derives from it.
#ifndef GNSENSORS_OHOS_STAND_IN_V2_0_ISENSOR_CALLBACK_H
#define GNSENSORS_OHOS_STAND_IN_V2_0_ISENSOR_CALLBACK_H

#include <hdi_base.h>
#include <v2_0/sensor_types.h>

#include <cstdint>

namespace OHOS::HDI::Sensor::V2_0 {

class ISensorCallback : public HdiBase {
public:
    ~ISensorCallback() override;

    virtual int32_t OnDataEvent(const HdfSensorEvents &event) = 0;
};

}  // namespace OHOS::HDI::Sensor::V2_0

#endif  // GNSENSORS_OHOS_STAND_IN_V2_0_ISENSOR_CALLBACK_H

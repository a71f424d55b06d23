// SPDX-License-Identifier: Apache-2.0
// Stand-in for the device's sensor records, version 2.0, with the members sensor/ reads.
#ifndef GNSENSORS_OHOS_STAND_IN_V2_0_SENSOR_TYPES_H
#define GNSENSORS_OHOS_STAND_IN_V2_0_SENSOR_TYPES_H

#include <cstdint>
#include <string>
#include <vector>

namespace OHOS::HDI::Sensor::V2_0 {

struct HdfSensorInformation {
    std::string sensorName;
    int32_t sensorId;
};

struct HdfSensorEvents {
    int32_t sensorId;
    int64_t timestamp;
    std::vector<uint8_t> data;
    uint32_t dataLen;
};

}  // namespace OHOS::HDI::Sensor::V2_0

#endif  // GNSENSORS_OHOS_STAND_IN_V2_0_SENSOR_TYPES_H

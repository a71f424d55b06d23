// SPDX-License-Identifier: Apache-2.0
// The one place sensor capture chooses between the device's platform headers and the host substitutes:
// reference counting (RefBase, sptr) and the sensor service interface (ISensorInterface, ISensorCallback,
// HdfSensorEvents, HdfSensorInformation).
#ifndef GNSENSORS_SENSOR_PLATFORM_SENSOR_H
#define GNSENSORS_SENSOR_PLATFORM_SENSOR_H

#if defined(GNSENSORS_PLATFORM_OHOS)
#include <refbase.h>
#include <v2_0/isensor_callback.h>
#include <v2_0/isensor_interface.h>
#else
#include "platform/host/refbase.h"
#include "platform/host/sensor_interface.h"
#endif

#endif  // GNSENSORS_SENSOR_PLATFORM_SENSOR_H

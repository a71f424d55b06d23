// SPDX-License-Identifier: Apache-2.0
// Host hooks behind ISensorInterface::Get: which service object it hands out. By default every Get
// returns the process-wide simulated sensor service; tests install their own service or none at all.
#ifndef GNSENSORS_PLATFORM_HOST_SENSOR_SERVICE_PROVIDER_H
#define GNSENSORS_PLATFORM_HOST_SENSOR_SERVICE_PROVIDER_H

#include "platform/host/sensor_interface.h"

namespace gnsensors::host {

using OHOS::sptr;
using OHOS::HDI::Sensor::V2_0::ISensorInterface;

// Called by every ISensorInterface::Get with its argument; its result (null: no service) is Get's.
using SensorServiceProvider = sptr<ISensorInterface> (*)(bool isStub, void *context);

// Makes provider answer every later Get; nullptr restores the simulated service. Safe to call while
// other threads call Get; a provider must not call this from inside itself.
void SetSensorServiceProvider(SensorServiceProvider provider, void *context);

// Makes every later Get return service; a null service makes the service unavailable.
void InstallSensorService(const sptr<ISensorInterface> &service);

// The process-wide simulated sensor service that Get returns by default (created on first use and never
// destroyed); null only if it could not be created.
sptr<ISensorInterface> SimulatedSensorServiceInstance();

}  // namespace gnsensors::host

#endif  // GNSENSORS_PLATFORM_HOST_SENSOR_SERVICE_PROVIDER_H

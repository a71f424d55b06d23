// SPDX-License-Identifier: Apache-2.0
#include "platform/host/sensor_interface.h"

#include <exception>
#include <mutex>

#include "platform/host/sensor_service_provider.h"
#include "platform/host/simulated_sensor_service.h"

namespace OHOS::HDI::Sensor::V2_0 {

const DescriptorString ISensorCallback::metaDescriptor_ = u"ohos.hdi.sensor.v2_0.ISensorCallback";
const DescriptorString ISensorInterface::metaDescriptor_ = u"ohos.hdi.sensor.v2_0.ISensorInterface";

}  // namespace OHOS::HDI::Sensor::V2_0

namespace gnsensors::host {
namespace {

sptr<ISensorInterface> SimulatedProvider(bool /*isStub*/, void * /*context*/) { return SimulatedSensorServiceInstance(); }

// The service InstallSensorService hands out. Never destroyed, so that no service is released while the
// process exits.
sptr<ISensorInterface> &InstalledService()
{
    static auto *service = new sptr<ISensorInterface>();
    return *service;
}

sptr<ISensorInterface> *CreateSimulatedService()
{
    try {
        const sptr<ISensorInterface> service = new SimulatedSensorService();
        return new sptr<ISensorInterface>(service);
    } catch (const std::exception &) {
        return nullptr;
    }
}

sptr<ISensorInterface> InstalledProvider(bool /*isStub*/, void *context)
{
    const std::lock_guard<std::mutex> lock(*static_cast<std::mutex *>(context));
    return InstalledService();
}

// Guards the provider pair, so that Get never sees a provider with another provider's context.
std::mutex g_providerMutex;
SensorServiceProvider g_provider = SimulatedProvider;
void *g_providerContext = nullptr;

// Guards InstalledService().
std::mutex g_installedMutex;

}  // namespace

void SetSensorServiceProvider(SensorServiceProvider provider, void *context)
{
    const std::lock_guard<std::mutex> lock(g_providerMutex);
    g_provider = provider != nullptr ? provider : SimulatedProvider;
    g_providerContext = provider != nullptr ? context : nullptr;
}

void InstallSensorService(const sptr<ISensorInterface> &service)
{
    {
        const std::lock_guard<std::mutex> lock(g_installedMutex);
        InstalledService() = service;
    }
    SetSensorServiceProvider(InstalledProvider, &g_installedMutex);
}

sptr<ISensorInterface> SimulatedSensorServiceInstance()
{
    // Created once and kept by this reference for the life of the process; a failed creation is retried by
    // the next call.
    static std::mutex creationMutex;
    static sptr<ISensorInterface> *instance = nullptr;
    const std::lock_guard<std::mutex> lock(creationMutex);
    if (instance == nullptr) {
        instance = CreateSimulatedService();
    }
    return instance != nullptr ? *instance : nullptr;
}

}  // namespace gnsensors::host

namespace OHOS::HDI::Sensor::V2_0 {

sptr<ISensorInterface> ISensorInterface::Get(bool isStub)
{
    gnsensors::host::SensorServiceProvider provider;
    void *context;
    {
        const std::lock_guard<std::mutex> lock(gnsensors::host::g_providerMutex);
        provider = gnsensors::host::g_provider;
        context = gnsensors::host::g_providerContext;
    }
    // The platform's Get reports no service rather than throwing; keep that promise for any provider.
    try {
        return provider(isStub, context);
    } catch (const std::exception &) {
        return nullptr;
    }
}

}  // namespace OHOS::HDI::Sensor::V2_0

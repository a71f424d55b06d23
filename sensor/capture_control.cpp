// SPDX-License-Identifier: Apache-2.0
#include "sensor/capture_control.h"

#include <mutex>

#include "gnsensors/sensor_capture.h"
#include "osal/osal.h"
#include "sensor/sample_store.h"
#include "sensor/sensor_manager.h"

namespace {

// Serialises GnStartSensor and GnStopSensor, which an engine may call from lifecycle callbacks on different
// threads: it guards the capture flag's transitions, the store mutex's creation, the clear of the sets, the
// manager handle and everything the manager does. Constant-initialised (std::mutex's constructor is
// constexpr), so even two concurrent first starts find it ready. Drains and saves never take it; they take
// only the store mutex, which start and stop take inside it, never the other way round.
std::mutex g_lifecycleMutex;

// The connection manager, taken on the first start and kept. Guarded by g_lifecycleMutex.
GnSensorManager *g_sensorManager = nullptr;

}  // namespace

int32_t GnStartSensor(void)
{
    const std::lock_guard<std::mutex> lifecycle(g_lifecycleMutex);
    if (SensorStoreCaptureOn()) {
        OsalLogProc(kOsalLogNotice, "Already enabled");
        return GNSENSORS_CAPTURE_OK;
    }
    SensorStoreCreateMutex();
    SensorStoreClear();
    if (g_sensorManager == nullptr) {
        g_sensorManager = GnSensorManager::GetInstance();
    }
    const SaveSensorCb table = {
        GnSaveAcclSensor, GnSaveGyroSensor, GnSaveUncalibGyroSensor,
        GnSaveMagSensor,  GnSaveBaroSensor, GnSaveStepCounterSensor,
    };
    // Without a manager (it could not be allocated) there is nothing to start; capture still goes on, with
    // empty sets, as for any other platform failure.
    if (g_sensorManager != nullptr) {
        g_sensorManager->Init(table);
        g_sensorManager->StartSensor();
    }
    SensorStoreSetCapture(true);
    return GNSENSORS_CAPTURE_OK;
}

int32_t GnStopSensor(void)
{
    const std::lock_guard<std::mutex> lifecycle(g_lifecycleMutex);
    if (!SensorStoreCaptureOn()) {
        OsalLogProc(kOsalLogNotice, "not enabled");
        return GNSENSORS_CAPTURE_REFUSED;
    }
    if (g_sensorManager != nullptr) {
        g_sensorManager->StopSensor();
    }
    SensorStoreSetCapture(false);
    return GNSENSORS_CAPTURE_OK;
}

void *SensorCaptureReset(CaptureReset how)
{
    const std::lock_guard<std::mutex> lifecycle(g_lifecycleMutex);
    SensorStoreSetCapture(false);
    SensorStoreCreateMutex();
    SensorStoreClear();
    const bool asBeforeFirstStart = how == CaptureReset::kAsBeforeFirstStart;
    GnSensorManager *manager = GnSensorManager::GetInstance();
    if (manager != nullptr) {
        manager->Reset(asBeforeFirstStart);
    }
    return asBeforeFirstStart ? SensorStoreSwapMutex(nullptr) : nullptr;
}

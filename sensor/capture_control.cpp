#include "gnsensors/sensor_capture.h"
#include "osal/osal.h"
#include "sensor/sample_store.h"
#include "sensor/sensor_manager.h"

namespace {

// The connection manager, taken on the first start and kept. Read and written only by start and stop,
// which the caller must not run concurrently.
GnSensorManager *g_sensorManager = nullptr;

}  // namespace

int32_t GnStartSensor(void)
{
    if (SensorStoreCaptureOn()) {
        OsalLogProc(kOsalLogNotice, "Already enabled");
        return 1;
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
    return 1;
}

int32_t GnStopSensor(void)
{
    if (!SensorStoreCaptureOn()) {
        OsalLogProc(kOsalLogNotice, "not enabled");
        return 0;
    }
    if (g_sensorManager != nullptr) {
        g_sensorManager->StopSensor();
    }
    SensorStoreSetCapture(false);
    return 1;
}

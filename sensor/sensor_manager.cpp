// SPDX-License-Identifier: Apache-2.0
#include "sensor/sensor_manager.h"

#include <atomic>
#include <exception>
#include <new>
#include <vector>

#include "osal/osal.h"

using OHOS::sptr;
using OHOS::HDI::Sensor::V2_0::HdfSensorInformation;
using OHOS::HDI::Sensor::V2_0::ISensorCallback;
using OHOS::HDI::Sensor::V2_0::ISensorInterface;

// Connects to the platform sensor service and switches the six configured sensors on and off as
// one group. A start runs from StartSensor through GetSensorInterface to EnableSensor, which has
// GetService list the sensors and register the callback before any row is enabled; a stop runs
// through StopSensor to DisableSensor. Row i of this table and supported_[i] describe the same
// sensor, so the two are always walked by one index. Init has to come before the first start,
// because GetService registers the callback that Init created. Apart from the instance pointer,
// the state is held in plain members without a lock.
const SensorConfig g_sensorCfg[kSensorConfigRows] = {
    {kAccelerometerId, 10, 0},
    {kGyroscopeId, 10, 0},
    {kUncalibratedGyroscopeId, 10, 0},
    {kMagnetometerId, 10, 0},
    {kBarometerId, 50, 0},
    {kStepCounterId, 50, 0},
};

namespace {

// The singleton. Published with a compare-and-swap so that concurrent first calls agree on one instance.
std::atomic<GnSensorManager *> g_instance{nullptr};

// Zero and positive results both count as success.
bool Failed(int32_t result) { return result < 0; }

}  // namespace

GnSensorManager *GnSensorManager::GetInstance()
{
    GnSensorManager *instance = g_instance.load(std::memory_order_acquire);
    if (instance != nullptr) {
        return instance;
    }
    auto *created = new (std::nothrow) GnSensorManager();
    if (created == nullptr) {
        return nullptr;
    }
    // The strong form matters: it fails only if another pointer is already stored, and then loads
    // that pointer into instance. A spurious failure would leave instance null, and the caller
    // would get null.
    if (g_instance.compare_exchange_strong(instance, created, std::memory_order_acq_rel, std::memory_order_acquire)) {
        return created;
    }
    delete created;  // another thread published first; instance now holds its manager
    return instance;
}

void GnSensorManager::Init(const SaveSensorCb &table)
{
    if (eventCallback_ != nullptr) {
        return;
    }
    eventCallback_ = new (std::nothrow) SensorEventCallback();
    if (eventCallback_ != nullptr) {
        // The table is set before registration because OnDataEvent reads it without a lock.
        eventCallback_->SetCallback(table);
    }
}

void GnSensorManager::GetSensorInterface()
{
    if (sensorInterface_ != nullptr) {
        return;
    }
    for (int32_t attempt = 1; attempt <= connectRetries_; ++attempt) {
        sensorInterface_ = ISensorInterface::Get(false);
        if (sensorInterface_ != nullptr) {
            return;
        }
        OsalLogProc(kOsalLogNotice, "Connect sensor service failed, retry: %d", attempt);
        // The pause also follows the last failed attempt, so with 5 attempts of 20 ms an
        // unreachable service holds the caller for at least 100 ms.
        OSAL_Usleep(connectRetryIntervalUs_);
    }
}

void GnSensorManager::StartSensor()
{
    GetSensorInterface();
    if (sensorInterface_ == nullptr) {
        OsalLogProc(kOsalLogFailure, "get sensor interface fail");
        return;
    }
    const bool enabled = EnableSensor();
    OsalLogProc(kOsalLogInfo, "enable sensor = %d", enabled ? 1 : 0);
}

bool GnSensorManager::EnableSensor()
{
    if (sensorsEnabled_) {
        OsalLogProc(kOsalLogNotice, "already enabled");
        return true;
    }
    if (!GetService()) {
        return false;
    }
    for (size_t i = 0; i < kSensorConfigRows; ++i) {
        const SensorConfig &row = g_sensorCfg[i];
        if (!supported_[i]) {
            OsalLogProc(kOsalLogNotice, "sensor: %d is not support", row.sensorId);
            continue;
        }
        // Widened before multiplying: 10 ms becomes 10,000,000 ns, and a 32-bit product would
        // overflow from 2148 ms.
        const int64_t samplingNs = static_cast<int64_t>(row.samplingIntervalMs) * kNsPerMs;
        const int64_t reportNs = static_cast<int64_t>(row.reportIntervalMs) * kNsPerMs;
        if (Failed(sensorInterface_->SetBatch(row.sensorId, samplingNs, reportNs))) {
            OsalLogProc(kOsalLogFailure, "sensor :%d set batch err", row.sensorId);
            // A row that fails is skipped alone; the rows after it are still tried.
            continue;
        }
        if (Failed(sensorInterface_->Enable(row.sensorId))) {
            OsalLogProc(kOsalLogFailure, "sensor :%d enable err", row.sensorId);
        } else {
            OsalLogProc(kOsalLogNotice, "sensor: %d enabled", row.sensorId);
        }
    }
    // Set even if every row failed, since the callback is registered by now and StopSensor
    // unregisters it only while this flag is set.
    sensorsEnabled_ = true;
    OsalLogProc(kOsalLogNotice, "gnsensor enable ok");
    return true;
}

bool GnSensorManager::GetService()
{
    int32_t listed;
    std::vector<HdfSensorInformation> info;
    // The list is the platform's to fill; running out of memory there is one more failed listing.
    try {
        listed = sensorInterface_->GetAllSensorInfo(info);
    } catch (const std::exception &) {
        // Any negative value will do; it sends the exception down the same path as a refused
        // listing.
        listed = -1;
    }
    if (Failed(listed)) {
        OsalLogProc(kOsalLogFailure, "get sensor info err");
        return false;
    }
    for (const HdfSensorInformation &record : info) {
        for (size_t i = 0; i < kSensorConfigRows; ++i) {
            if (g_sensorCfg[i].sensorId == record.sensorId) {
                // Marks are only added here, so a row listed once stays marked until Reset. Listed
                // sensors outside the table match no row and are ignored.
                supported_[i] = true;
                break;
            }
        }
    }
    if (Failed(sensorInterface_->Register(kSensorGroupId, eventCallback_))) {
        OsalLogProc(kOsalLogFailure, "sensor register err");
        return false;
    }
    return true;
}

void GnSensorManager::StopSensor()
{
    // This guard also protects DisableSensor, which uses sensorInterface_ unchecked: the flag is
    // set only after a connected GetService.
    if (!sensorsEnabled_) {
        OsalLogProc(kOsalLogNotice, "not enabled");
        return;
    }
    const bool disabled = DisableSensor();
    OsalLogProc(kOsalLogInfo, "disable sensor = %d", disabled ? 1 : 0);
}

bool GnSensorManager::DisableSensor()
{
    for (size_t i = 0; i < kSensorConfigRows; ++i) {
        const SensorConfig &row = g_sensorCfg[i];
        if (supported_[i] && Failed(sensorInterface_->Disable(row.sensorId))) {
            OsalLogProc(kOsalLogFailure, "sensor :%d disenable err", row.sensorId);
        }
    }
    if (Failed(sensorInterface_->Unregister(kSensorGroupId, eventCallback_))) {
        OsalLogProc(kOsalLogFailure, "sensor unregister err");
        // Leaving the flag set lets the next StopSensor try the disabling and unregistering again.
        return false;
    }
    sensorsEnabled_ = false;
    return true;
}

void GnSensorManager::Reset(bool dropCallback)
{
    // Only drops this manager's reference; nothing is disabled or unregistered at the service.
    sensorInterface_ = nullptr;
    sensorsEnabled_ = false;
    for (bool &offered : supported_) {
        offered = false;
    }
    if (dropCallback) {
        eventCallback_ = nullptr;
    }
}

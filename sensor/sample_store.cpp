// SPDX-License-Identifier: Apache-2.0
#include "sensor/sample_store.h"

#include <atomic>

#include "osal/osal.h"
#include "securec.h"

using gnsensors::recording::RecordedSensor;

namespace {

// The store mutex: guards the six data sets below. Null until the first start creates it; never destroyed.
// The handle itself is atomic because a start may create it while a callback left registered by a failed
// stop reads it.
std::atomic<void *> g_storeMutex{nullptr};

// The data sets: read and written only with g_storeMutex held (or, before the mutex exists, only by the
// clear, when no save can write).
AccSensorDataSet g_accSet;
GyroSensorDataSet g_gyroSet;
UnGyroSensorDataSet g_unGyroSet;
MagSensorDataSet g_magSet;
BaroSensorDataSet g_baroSet;
StepSensorDataSet g_stepSet;

// The capture flag: set by a start, cleared by a stop, read by the drains.
std::atomic<bool> g_captureOn{false};

// Drop counts since the last clear. g_compacted and g_stepPending are read and written only with
// g_storeMutex held, like the sets; g_refused is counted by the event callback, which holds no lock.
uint64_t g_compacted[kSensorSlots];
bool g_stepPending = false;  // a step value was saved and not yet drained
std::atomic<uint64_t> g_refused[kSensorSlots];

constexpr uint32_t kAxisSetDropped = kAxisSetCapacity - kAxisSetKept;
constexpr uint32_t kBaroSetDropped = kBaroSetCapacity - kBaroSetKept;
static_assert(kAxisSetDropped == 30 && kBaroSetDropped == 15, "compaction drops 30 records, 15 for the barometer");

// Takes the store mutex, or logs why not. The log prints the lock's result as unsigned hex: -1 as
// ffffffff, a null mutex (257) as 101.
bool LockStore(void **held)
{
    void *mutex = g_storeMutex.load(std::memory_order_acquire);
    const int32_t ret = OSAL_LockMutex(mutex, kStoreLockTimeoutMs);
    if (ret != kOsalOk) {
        OsalLogProc(kOsalLogNotice, "lock failed, ret: %x", static_cast<unsigned int>(ret));
        return false;
    }
    *held = mutex;
    return true;
}

void FillAxisRecord(AxisSensorRecord &record, const SensorEvent &event)
{
    record.timestamp = event.timestamp;
    record.x = event.payload.axis.x;
    record.y = event.payload.axis.y;
    record.z = event.payload.axis.z;
    record.flag = event.payload.axis.flag;
}

void FillUncalibRecord(UncalibGyroRecord &record, const SensorEvent &event)
{
    record.timestamp = event.timestamp;
    (void)memcpy_s(record.values, sizeof record.values, event.payload.values, sizeof event.payload.values);
}

size_t SlotIndex(RecordedSensor slot) { return static_cast<size_t>(slot); }

// Appends one record to set (capacity records), first moving the newest `kept` records to the front when
// the set is full, and counts the records that discards against slot. Returns true when it compacted; the
// caller holds the mutex.
template <typename Set, typename Fill>
bool Append(Set &set, uint32_t capacity, uint32_t kept, RecordedSensor slot, const SensorEvent &event, Fill fill)
{
    bool compacted = false;
    if (set.count >= capacity) {
        (void)memmove_s(set.records, sizeof set.records, &set.records[capacity - kept], kept * sizeof set.records[0]);
        g_compacted[SlotIndex(slot)] += set.count - kept;
        set.count = kept;
        compacted = true;
    }
    fill(set.records[set.count], event);
    ++set.count;
    return compacted;
}

template <typename Set, typename Fill>
void SaveRecord(Set &set, uint32_t capacity, uint32_t kept, RecordedSensor slot, const SensorEvent &event, Fill fill)
{
    void *mutex;
    if (!LockStore(&mutex)) {
        return;
    }
    (void)Append(set, capacity, kept, slot, event, fill);
    (void)OSAL_UnlockMutex(mutex);
}

// Copies the whole set into *out and empties it, all under the store mutex; a non-null pending flag is
// cleared with it (the step set's, whose value is then no longer waiting for a drain).
template <typename Set>
int32_t Drain(Set *out, Set &set, bool *pending = nullptr)
{
    if (out == nullptr || !g_captureOn.load(std::memory_order_acquire)) {
        OsalLogProc(kOsalLogNotice, "param is NULL or not enabled");
        return GNSENSORS_CAPTURE_REFUSED;
    }
    void *mutex;
    if (!LockStore(&mutex)) {
        return GNSENSORS_CAPTURE_REFUSED;
    }
    (void)memcpy_s(out, sizeof(Set), &set, sizeof set);
    (void)memset_s(&set, sizeof set, 0, sizeof set);
    if (pending != nullptr) {
        *pending = false;
    }
    (void)OSAL_UnlockMutex(mutex);
    return GNSENSORS_CAPTURE_OK;
}

void ClearSets()
{
    (void)memset_s(&g_accSet, sizeof g_accSet, 0, sizeof g_accSet);
    (void)memset_s(&g_gyroSet, sizeof g_gyroSet, 0, sizeof g_gyroSet);
    (void)memset_s(&g_unGyroSet, sizeof g_unGyroSet, 0, sizeof g_unGyroSet);
    (void)memset_s(&g_magSet, sizeof g_magSet, 0, sizeof g_magSet);
    (void)memset_s(&g_baroSet, sizeof g_baroSet, 0, sizeof g_baroSet);
    (void)memset_s(&g_stepSet, sizeof g_stepSet, 0, sizeof g_stepSet);
    (void)memset_s(g_compacted, sizeof g_compacted, 0, sizeof g_compacted);
    g_stepPending = false;
    for (std::atomic<uint64_t> &refused : g_refused) {
        refused.store(0, std::memory_order_relaxed);
    }
}

}  // namespace

void GnSaveAcclSensor(const SensorEvent *event)
{
    SaveRecord(g_accSet, kAxisSetCapacity, kAxisSetKept, RecordedSensor::kAccelerometer, *event, FillAxisRecord);
}

void GnSaveGyroSensor(const SensorEvent *event)
{
    SaveRecord(g_gyroSet, kAxisSetCapacity, kAxisSetKept, RecordedSensor::kGyroscope, *event, FillAxisRecord);
}

void GnSaveUncalibGyroSensor(const SensorEvent *event)
{
    SaveRecord(g_unGyroSet, kAxisSetCapacity, kAxisSetKept, RecordedSensor::kUncalibratedGyroscope, *event,
               FillUncalibRecord);
}

void GnSaveMagSensor(const SensorEvent *event)
{
    SaveRecord(g_magSet, kAxisSetCapacity, kAxisSetKept, RecordedSensor::kMagnetometer, *event, FillAxisRecord);
}

void GnSaveBaroSensor(const SensorEvent *event)
{
    void *mutex;
    if (!LockStore(&mutex)) {
        return;
    }
    if (Append(g_baroSet, kBaroSetCapacity, kBaroSetKept, RecordedSensor::kBarometer, *event, FillAxisRecord)) {
        // Logged with the mutex held, as the engine's logs have always shown it.
        OsalLogProc(kOsalLogInfo, "pressure data delete last %d record", static_cast<int>(kBaroSetDropped));
    }
    (void)OSAL_UnlockMutex(mutex);
}

void GnSaveStepCounterSensor(const SensorEvent *event)
{
    void *mutex;
    if (!LockStore(&mutex)) {
        return;
    }
    g_stepSet.value = event->timestamp;
    // The step set keeps one value: an undrained one that this save replaces is discarded.
    g_compacted[SlotIndex(RecordedSensor::kStepCounter)] += g_stepPending ? 1 : 0;
    g_stepPending = true;
    (void)OSAL_UnlockMutex(mutex);
}

int32_t GnGetAccSensorDataSet(AccSensorDataSet *dataSet) { return Drain(dataSet, g_accSet); }

int32_t GnGetGyroSensorDataSet(GyroSensorDataSet *dataSet) { return Drain(dataSet, g_gyroSet); }

int32_t GnGetUnGyroSensorDataSet(UnGyroSensorDataSet *dataSet) { return Drain(dataSet, g_unGyroSet); }

int32_t GnGetMagSensorDataSet(MagSensorDataSet *dataSet) { return Drain(dataSet, g_magSet); }

int32_t GnGetBaroSensorDataSet(BaroSensorDataSet *dataSet) { return Drain(dataSet, g_baroSet); }

int32_t GnGetStepSensorDataSet(StepSensorDataSet *dataSet) { return Drain(dataSet, g_stepSet, &g_stepPending); }

int32_t GnGetSensorDropCounts(GnSensorDropCounts *counts)
{
    if (counts == nullptr) {
        OsalLogProc(kOsalLogNotice, "param is NULL");
        return GNSENSORS_CAPTURE_REFUSED;
    }
    GnSensorDropCounts taken;
    // Without a store mutex (before the first start, or after a start that could not create it) no save
    // can have counted a compaction: those counts are zero, and are not read, since a start on another
    // thread may be clearing them. The refusals are atomic and read as they are.
    if (g_storeMutex.load(std::memory_order_acquire) == nullptr) {
        for (size_t i = 0; i < kSensorSlots; ++i) {
            taken.compacted[i] = 0;
            taken.refused[i] = g_refused[i].load(std::memory_order_relaxed);
        }
        (void)memcpy_s(counts, sizeof *counts, &taken, sizeof taken);
        return GNSENSORS_CAPTURE_OK;
    }
    void *mutex;
    if (!LockStore(&mutex)) {
        return GNSENSORS_CAPTURE_REFUSED;
    }
    for (size_t i = 0; i < kSensorSlots; ++i) {
        taken.compacted[i] = g_compacted[i];
        taken.refused[i] = g_refused[i].load(std::memory_order_relaxed);
    }
    (void)OSAL_UnlockMutex(mutex);
    (void)memcpy_s(counts, sizeof *counts, &taken, sizeof taken);
    return GNSENSORS_CAPTURE_OK;
}

void SensorStoreCountRefused(RecordedSensor slot)
{
    g_refused[SlotIndex(slot)].fetch_add(1, std::memory_order_relaxed);
}

void SensorStoreCreateMutex()
{
    if (g_storeMutex.load(std::memory_order_acquire) == nullptr) {
        g_storeMutex.store(OSAL_CreateMutex(), std::memory_order_release);
    }
}

void SensorStoreClear()
{
    void *mutex = g_storeMutex.load(std::memory_order_acquire);
    if (mutex == nullptr) {
        ClearSets();
        return;
    }
    if (!LockStore(&mutex)) {
        return;
    }
    ClearSets();
    (void)OSAL_UnlockMutex(mutex);
}

void SensorStoreSetCapture(bool on) { g_captureOn.store(on, std::memory_order_release); }

bool SensorStoreCaptureOn() { return g_captureOn.load(std::memory_order_acquire); }

void *SensorStoreMutex() { return g_storeMutex.load(std::memory_order_acquire); }

void *SensorStoreSwapMutex(void *handle) { return g_storeMutex.exchange(handle, std::memory_order_acq_rel); }

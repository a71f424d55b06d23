// SPDX-License-Identifier: Apache-2.0
// The sample store: one static data set per sensor, guarded by one store mutex, the six save functions
// that append decoded samples, and the capture flag that the drains check. The drains themselves are the
// exported functions of gnsensors/sensor_capture.h.
#ifndef GNSENSORS_SENSOR_SAMPLE_STORE_H
#define GNSENSORS_SENSOR_SAMPLE_STORE_H

#include <cstddef>
#include <cstdint>

#include "gnsensors/sensor_capture.h"
#include "recording/schema.h"

// Every save and drain waits at most this long for the store mutex; on failure the operation is dropped.
constexpr int32_t kStoreLockTimeoutMs = 10000;

// Capacities and compaction: a full set keeps its newest records and drops the rest in one block.
constexpr uint32_t kAxisSetCapacity = GN_SENSOR_SET_CAPACITY;  // accelerometer, gyroscopes, magnetometer
constexpr uint32_t kAxisSetKept = 120;
constexpr uint32_t kBaroSetCapacity = GN_BARO_SET_CAPACITY;
constexpr uint32_t kBaroSetKept = 60;

constexpr uint8_t kMagnetometerFlag = 1;  // the flag of every magnetometer record
constexpr size_t kSensorEventValues = 6;

// One decoded sample, built by the event callback in a zero-filled record and passed by read-only pointer
// to a save function. The payload is read through the view its sensor uses: axis for the accelerometer,
// gyroscope, magnetometer and barometer, values for the uncalibrated gyroscope. axis.x..z share their bytes
// with values[0..2], and axis.flag with the first byte of values[3].
struct SensorEvent {
    int64_t timestamp;  // ms; the step counter's event carries the step count here instead
    union Payload {
        struct Axis {
            float x;
            float y;
            float z;
            uint8_t flag;
        } axis;
        float values[kSensorEventValues];
    } payload;
};
static_assert(sizeof(SensorEvent) == 32, "a time stamp and a 24-byte payload");

using SaveSensorFn = void (*)(const SensorEvent *event);

// The save functions, in the fixed order accelerometer, gyroscope, uncalibrated gyroscope, magnetometer,
// barometer, step counter. Built on the stack by GnStartSensor; receivers copy what they keep.
struct SaveSensorCb {
    SaveSensorFn saveAccl;
    SaveSensorFn saveGyro;
    SaveSensorFn saveUncalibGyro;
    SaveSensorFn saveMag;
    SaveSensorFn saveBaro;
    SaveSensorFn saveStepCounter;
};

// Save functions: each takes the store mutex (kStoreLockTimeoutMs) and appends one record, compacting a
// full set first; a failed lock logs "lock failed, ret: %x" and drops the sample. They check neither the
// capture flag nor the pointer, which is never null.
void GnSaveAcclSensor(const SensorEvent *event);
void GnSaveGyroSensor(const SensorEvent *event);
void GnSaveUncalibGyroSensor(const SensorEvent *event);
void GnSaveMagSensor(const SensorEvent *event);
void GnSaveBaroSensor(const SensorEvent *event);  // a compaction also logs "pressure data delete last 15 record"
void GnSaveStepCounterSensor(const SensorEvent *event);  // overwrites the step value with event->timestamp

// Drop accounting. Compactions (and step values replaced before a drain) are counted by the saves under
// the store mutex; refusals by the event callback, which holds no lock, in atomic counters. The clear below
// zeroes both, so a start begins from zero. GnGetSensorDropCounts reads them under the store mutex.

// Each sensor's index in GnSensorDropCounts and in the save table is its recording index
// (gnsensors::recording::RecordedSensor, recording/schema.h): the one definition of the sensors' order.
constexpr size_t kSensorSlots = gnsensors::recording::kRecordedSensorCount;

// Counts one event of slot's sensor that decoding refused. Lock-free and allocation-free.
void SensorStoreCountRefused(gnsensors::recording::RecordedSensor slot);

// Store operations for capture start and stop.

// Creates the store mutex if there is none; a failed creation leaves it null (every later save and drain
// then fails its lock with 257), and the next call tries again.
void SensorStoreCreateMutex();

// Zero-fills the six sets in the order accelerometer, gyroscope, uncalibrated gyroscope, magnetometer,
// barometer, step counter, and zeroes the drop counts. Holds the store mutex for the whole clear whenever
// the mutex exists, so that a callback still registered cannot race it; if that lock fails, logs "lock
// failed, ret: %x" and leaves the sets (and counts) as they are. With no mutex no save can write, and the
// sets are cleared without a lock.
void SensorStoreClear();

// The capture flag: set by a start, cleared by a stop; the drains refuse while it is clear. Atomic, so a
// drain on another engine thread reads it without a data race.
void SensorStoreSetCapture(bool on);
bool SensorStoreCaptureOn();

// The store mutex handle (null until created). Swapping it is for tests that need a null or a held mutex;
// the library never replaces a created mutex.
void *SensorStoreMutex();
void *SensorStoreSwapMutex(void *handle);

#endif  // GNSENSORS_SENSOR_SAMPLE_STORE_H

/* SPDX-License-Identifier: Apache-2.0 */
/* Sensor capture: start, stop and the per-sensor data-set drains.
 *
 * GnStartSensor connects to the platform sensor service and enables the accelerometer, gyroscope,
 * uncalibrated gyroscope, magnetometer, barometer and step counter; each sample the service delivers is
 * appended to its sensor's data set below. A drain copies a whole set, byte for byte, into the caller's
 * buffer and empties the set. All layouts are native little-endian and fixed: the static assertions pin
 * every size and offset. Samples arrive on the service's thread; start, stop and the drains run on the
 * caller's threads. Start and stop may be called from any threads at once: they take effect one after the
 * other, as if called in some order from one thread. Drains may run on any threads at any time, alongside
 * start, stop and each other; each copies a set as it stood at one instant. */
#ifndef GNSENSORS_SENSOR_CAPTURE_H
#define GNSENSORS_SENSOR_CAPTURE_H

#include <stddef.h>
#include <stdint.h>

#include "gnsensors/export.h"

GNSENSORS_BEGIN_DECLS

/* Records a set holds: the accelerometer, gyroscope, uncalibrated gyroscope and magnetometer sets, and the
 * barometer set. A full set drops its oldest records in one block: the oldest 30 (15 for the barometer),
 * keeping the newest 120 (60) before the new record is appended. GnGetSensorDropCounts counts them. */
#define GN_SENSOR_SET_CAPACITY 150
#define GN_BARO_SET_CAPACITY 75

/* One accelerometer, gyroscope, magnetometer or barometer sample. */
typedef struct {
    int64_t timestamp;   /* milliseconds of the platform's monotonic clock (its ns stamp / 1e6, truncated) */
    float x;             /* accelerometer m/s^2, gyroscope rad/s, magnetometer uT, barometer hPa */
    float y;             /* 0 for the barometer */
    float z;             /* 0 for the barometer */
    uint8_t flag;        /* 1 for magnetometer samples, 0 for the others */
    uint8_t reserved[3]; /* always 0 */
} AxisSensorRecord;

/* One uncalibrated gyroscope sample. */
typedef struct {
    int64_t timestamp; /* milliseconds, as in AxisSensorRecord */
    float values[6];   /* rad/s, in the order the platform delivers them (the rates, then their biases) */
} UncalibGyroRecord;

/* The data sets. records[0] up to but excluding records[count] are valid, oldest first; later slots carry
 * no meaning (after a compaction they still hold older records). reserved is always 0. */
typedef struct {
    AxisSensorRecord records[GN_SENSOR_SET_CAPACITY];
    uint32_t count;
    uint32_t reserved;
} AccSensorDataSet;

typedef struct {
    AxisSensorRecord records[GN_SENSOR_SET_CAPACITY];
    uint32_t count;
    uint32_t reserved;
} GyroSensorDataSet;

typedef struct {
    UncalibGyroRecord records[GN_SENSOR_SET_CAPACITY];
    uint32_t count;
    uint32_t reserved;
} UnGyroSensorDataSet;

typedef struct {
    AxisSensorRecord records[GN_SENSOR_SET_CAPACITY];
    uint32_t count;
    uint32_t reserved;
} MagSensorDataSet;

typedef struct {
    AxisSensorRecord records[GN_BARO_SET_CAPACITY];
    uint32_t count;
    uint32_t reserved;
} BaroSensorDataSet;

/* The step counter keeps no history: value is the cumulative step count of the latest sample (0 when none
 * arrived since the set was last drained or capture started). */
typedef struct {
    int64_t value;
} StepSensorDataSet;

/* The number of sensors capture serves, and the index of each in GnSensorDropCounts: the order of the
 * save table. */
#define GN_CAPTURED_SENSOR_COUNT 6
#define GN_SENSOR_INDEX_ACC 0
#define GN_SENSOR_INDEX_GYRO 1
#define GN_SENSOR_INDEX_UNCALIB_GYRO 2
#define GN_SENSOR_INDEX_MAG 3
#define GN_SENSOR_INDEX_BARO 4
#define GN_SENSOR_INDEX_STEP 5

/* What capture discarded since the last start, per sensor (indexed by GN_SENSOR_INDEX_*). Every sample
 * the service delivers is drained, counted here, or (after a store lock that failed for 10 s, which is
 * logged) lost. */
typedef struct {
    uint64_t compacted[GN_CAPTURED_SENSOR_COUNT]; /* records a full set discarded (30 per compaction, 15 for the
                                                   * barometer); for the step counter, values a newer value
                                                   * replaced before they were drained */
    uint64_t refused[GN_CAPTURED_SENSOR_COUNT];   /* events decoding refused: a stated payload length beyond the
                                                   * bytes delivered or short of what the sensor needs, or a step
                                                   * count that is negative, not finite or beyond int64 */
} GnSensorDropCounts;

GNSENSORS_STATIC_ASSERT(sizeof(AxisSensorRecord) == 24, axis_record_size);
GNSENSORS_STATIC_ASSERT(offsetof(AxisSensorRecord, timestamp) == 0, axis_record_timestamp);
GNSENSORS_STATIC_ASSERT(offsetof(AxisSensorRecord, x) == 8, axis_record_x);
GNSENSORS_STATIC_ASSERT(offsetof(AxisSensorRecord, y) == 12, axis_record_y);
GNSENSORS_STATIC_ASSERT(offsetof(AxisSensorRecord, z) == 16, axis_record_z);
GNSENSORS_STATIC_ASSERT(offsetof(AxisSensorRecord, flag) == 20, axis_record_flag);
GNSENSORS_STATIC_ASSERT(offsetof(AxisSensorRecord, reserved) == 21, axis_record_reserved);
GNSENSORS_STATIC_ASSERT(sizeof(UncalibGyroRecord) == 32, uncalib_record_size);
GNSENSORS_STATIC_ASSERT(offsetof(UncalibGyroRecord, timestamp) == 0, uncalib_record_timestamp);
GNSENSORS_STATIC_ASSERT(offsetof(UncalibGyroRecord, values) == 8, uncalib_record_values);
GNSENSORS_STATIC_ASSERT(sizeof(AccSensorDataSet) == 3608, acc_set_size);
GNSENSORS_STATIC_ASSERT(offsetof(AccSensorDataSet, records) == 0, acc_set_records);
GNSENSORS_STATIC_ASSERT(offsetof(AccSensorDataSet, count) == 3600, acc_set_count);
GNSENSORS_STATIC_ASSERT(offsetof(AccSensorDataSet, reserved) == 3604, acc_set_reserved);
GNSENSORS_STATIC_ASSERT(sizeof(GyroSensorDataSet) == 3608, gyro_set_size);
GNSENSORS_STATIC_ASSERT(offsetof(GyroSensorDataSet, records) == 0, gyro_set_records);
GNSENSORS_STATIC_ASSERT(offsetof(GyroSensorDataSet, count) == 3600, gyro_set_count);
GNSENSORS_STATIC_ASSERT(offsetof(GyroSensorDataSet, reserved) == 3604, gyro_set_reserved);
GNSENSORS_STATIC_ASSERT(sizeof(UnGyroSensorDataSet) == 4808, ungyro_set_size);
GNSENSORS_STATIC_ASSERT(offsetof(UnGyroSensorDataSet, records) == 0, ungyro_set_records);
GNSENSORS_STATIC_ASSERT(offsetof(UnGyroSensorDataSet, count) == 4800, ungyro_set_count);
GNSENSORS_STATIC_ASSERT(offsetof(UnGyroSensorDataSet, reserved) == 4804, ungyro_set_reserved);
GNSENSORS_STATIC_ASSERT(sizeof(MagSensorDataSet) == 3608, mag_set_size);
GNSENSORS_STATIC_ASSERT(offsetof(MagSensorDataSet, records) == 0, mag_set_records);
GNSENSORS_STATIC_ASSERT(offsetof(MagSensorDataSet, count) == 3600, mag_set_count);
GNSENSORS_STATIC_ASSERT(offsetof(MagSensorDataSet, reserved) == 3604, mag_set_reserved);
GNSENSORS_STATIC_ASSERT(sizeof(BaroSensorDataSet) == 1808, baro_set_size);
GNSENSORS_STATIC_ASSERT(offsetof(BaroSensorDataSet, records) == 0, baro_set_records);
GNSENSORS_STATIC_ASSERT(offsetof(BaroSensorDataSet, count) == 1800, baro_set_count);
GNSENSORS_STATIC_ASSERT(offsetof(BaroSensorDataSet, reserved) == 1804, baro_set_reserved);
GNSENSORS_STATIC_ASSERT(sizeof(StepSensorDataSet) == 8, step_set_size);
GNSENSORS_STATIC_ASSERT(offsetof(StepSensorDataSet, value) == 0, step_set_value);
GNSENSORS_STATIC_ASSERT(sizeof(GnSensorDropCounts) == 96, drop_counts_size);
GNSENSORS_STATIC_ASSERT(offsetof(GnSensorDropCounts, compacted) == 0, drop_counts_compacted);
GNSENSORS_STATIC_ASSERT(offsetof(GnSensorDropCounts, refused) == 48, drop_counts_refused);

/** Result of the capture functions: done (started, stopped, copied). */
#define GNSENSORS_CAPTURE_OK 1
/** Result of the capture functions: refused or nothing to do; the output untouched. */
#define GNSENSORS_CAPTURE_REFUSED 0

/** Switches capture on: prepares the store, connects to the sensor service (up to 5 attempts 20 ms apart),
 *  registers the event callback and enables each sensor the service offers. Platform failures are logged
 *  and absorbed: the drains then return empty sets. When capture is already on, only logs "Already
 *  enabled" (the sets keep their content); otherwise empties all six sets first.
 *  @return GNSENSORS_CAPTURE_OK, always. */
GNSENSORS_API int32_t GnStartSensor(void);

/** Switches capture off: disables the enabled sensors and unregisters the callback (failures logged and
 *  absorbed). The sets keep their content but cannot be drained until the next start, which empties them.
 *  @return GNSENSORS_CAPTURE_OK capture was on and is now off; GNSENSORS_CAPTURE_REFUSED it was already off ("not
 *          enabled" is logged). */
GNSENSORS_API int32_t GnStopSensor(void);

/** Drains the accelerometer set: copies the whole set into *dataSet and empties it.
 *  @param[out] dataSet  a buffer of sizeof(AccSensorDataSet) = 3608 bytes; untouched unless 1 is returned.
 *  @return GNSENSORS_CAPTURE_OK copied and emptied; GNSENSORS_CAPTURE_REFUSED: dataSet is NULL or capture is off
 *          ("param is NULL or not enabled"), or the store lock failed ("lock failed, ret: %x"); the set then
 *          keeps its content. */
GNSENSORS_API int32_t GnGetAccSensorDataSet(AccSensorDataSet *dataSet);

/** Drains the gyroscope set, as GnGetAccSensorDataSet.
 *  @param[out] dataSet  a buffer of sizeof(GyroSensorDataSet) = 3608 bytes; untouched unless 1 is returned.
 *  @return GNSENSORS_CAPTURE_OK copied and emptied; GNSENSORS_CAPTURE_REFUSED (NULL, capture off or lock failure). */
GNSENSORS_API int32_t GnGetGyroSensorDataSet(GyroSensorDataSet *dataSet);

/** Drains the uncalibrated gyroscope set, as GnGetAccSensorDataSet.
 *  @param[out] dataSet  a buffer of sizeof(UnGyroSensorDataSet) = 4808 bytes; untouched unless 1 is returned.
 *  @return GNSENSORS_CAPTURE_OK copied and emptied; GNSENSORS_CAPTURE_REFUSED (NULL, capture off or lock failure). */
GNSENSORS_API int32_t GnGetUnGyroSensorDataSet(UnGyroSensorDataSet *dataSet);

/** Drains the magnetometer set, as GnGetAccSensorDataSet.
 *  @param[out] dataSet  a buffer of sizeof(MagSensorDataSet) = 3608 bytes; untouched unless 1 is returned.
 *  @return GNSENSORS_CAPTURE_OK copied and emptied; GNSENSORS_CAPTURE_REFUSED (NULL, capture off or lock failure). */
GNSENSORS_API int32_t GnGetMagSensorDataSet(MagSensorDataSet *dataSet);

/** Drains the barometer set, as GnGetAccSensorDataSet.
 *  @param[out] dataSet  a buffer of sizeof(BaroSensorDataSet) = 1808 bytes; untouched unless 1 is returned.
 *  @return GNSENSORS_CAPTURE_OK copied and emptied; GNSENSORS_CAPTURE_REFUSED (NULL, capture off or lock failure). */
GNSENSORS_API int32_t GnGetBaroSensorDataSet(BaroSensorDataSet *dataSet);

/** Drains the step counter: copies its value and resets it to 0, as GnGetAccSensorDataSet.
 *  @param[out] dataSet  a buffer of sizeof(StepSensorDataSet) = 8 bytes; untouched unless 1 is returned.
 *  @return GNSENSORS_CAPTURE_OK copied and reset; GNSENSORS_CAPTURE_REFUSED (NULL, capture off or lock failure). */
GNSENSORS_API int32_t GnGetStepSensorDataSet(StepSensorDataSet *dataSet);

/** Reads what capture discarded since the last start (see GnSensorDropCounts). Reading does not clear the
 *  counts; only a start does. Works whether capture is on or off (after a stop it reports the capture just
 *  ended; before the first start, all zeros). The counts are taken under the store mutex, so they agree
 *  with the sets' content at that instant: a drain followed by this call accounts for every sample
 *  delivered before the drain.
 *  @param[out] counts  a buffer of sizeof(GnSensorDropCounts) = 96 bytes; untouched unless 1 is returned.
 *  @return GNSENSORS_CAPTURE_OK copied; GNSENSORS_CAPTURE_REFUSED: counts is NULL ("param is NULL"), or the
 *          store lock failed ("lock failed, ret: %x"). */
GNSENSORS_API int32_t GnGetSensorDropCounts(GnSensorDropCounts *counts);

GNSENSORS_END_DECLS

#endif /* GNSENSORS_SENSOR_CAPTURE_H */

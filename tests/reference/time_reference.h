// SPDX-License-Identifier: Apache-2.0
// In-order references of the time family: the year-by-year walk that defines GpsTime2Epoch's result, and the
// table walk of GPS time versus UTC. Tests and benchmarks link it, the library never does.
#ifndef GNSENSORS_REFERENCE_TIME_REFERENCE_H
#define GNSENSORS_REFERENCE_TIME_REFERENCE_H

#include "gnsensors/gnss_time.h"

namespace gnsensors::reference {

void GpsTime2Epoch(const GpsTime *gps, Epoch *epoch);

// GPS time and UTC with leap seconds, checking the whole table and computing each entry's midnight on every
// call and searching it front to back: what the library's prepared tables must equal bit for bit.
int32_t GpsTime2Utc(const GpsTime *gps, const LeapSecondEntry *table, int32_t count, Epoch *utc);
int32_t Utc2GpsTime(const Epoch *utc, const LeapSecondEntry *table, int32_t count, GpsTime *gps);
int32_t GpsTime2UtcTable(const GpsTime *gps, const LeapSecondTable *table, Epoch *utc);
int32_t Utc2GpsTimeTable(const Epoch *utc, const LeapSecondTable *table, GpsTime *gps);

}  // namespace gnsensors::reference

#endif  // GNSENSORS_REFERENCE_TIME_REFERENCE_H

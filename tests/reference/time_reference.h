// SPDX-License-Identifier: Apache-2.0
// In-order reference of the GPS calendar conversion: the year-by-year walk that defines GpsTime2Epoch's
// result. Tests and benchmarks link it, the library never does.
#ifndef GNSENSORS_REFERENCE_TIME_REFERENCE_H
#define GNSENSORS_REFERENCE_TIME_REFERENCE_H

#include "gnsensors/gnss_time.h"

namespace gnsensors::reference {

void GpsTime2Epoch(const GpsTime *gps, Epoch *epoch);

}  // namespace gnsensors::reference

#endif  // GNSENSORS_REFERENCE_TIME_REFERENCE_H

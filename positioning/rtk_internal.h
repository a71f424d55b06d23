// SPDX-License-Identifier: Apache-2.0
// RtkSolveEpoch with the float double-difference ambiguities and their covariance handed out: the integer
// search's input on real epochs, for the benchmark of the search alone.
#ifndef GNSENSORS_POSITIONING_RTK_INTERNAL_H
#define GNSENSORS_POSITIONING_RTK_INTERNAL_H

#include <cstdint>

#include "gnsensors/estimation.h"
#include "gnsensors/rtk.h"

namespace gnsensors::positioning {

struct RtkFloatCapture {
    int32_t count;                                                       // ambiguities; 0 when none were searched
    double a[GNSENSORS_ILS_MAX_DIMENSION];                               // cycles
    double q[GNSENSORS_ILS_MAX_DIMENSION * GNSENSORS_ILS_MAX_DIMENSION]; // column-major, count x count
};

// As RtkSolveEpoch; capture (may be null) receives the search's input whenever a search runs.
int32_t RtkSolveEpochCapturing(RtkState *state, const RtkOptions *options, const PositioningEphemeris *set,
                               int32_t setCount, const GpsTime *rxTime, const PositioningMeasurement *rover,
                               int32_t roverCount, const PositioningMeasurement *base, int32_t baseCount,
                               const double *baseEcef, RtkSolution *solution, RtkFloatCapture *capture);

}  // namespace gnsensors::positioning

#endif  // GNSENSORS_POSITIONING_RTK_INTERNAL_H

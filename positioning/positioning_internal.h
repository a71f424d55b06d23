// SPDX-License-Identifier: Apache-2.0
// Shared between the positioning sources: GPS time as full weeks and seconds, the conversions into each
// system's scale, and the selection behind PositioningSelectEphemeris.
#ifndef GNSENSORS_POSITIONING_INTERNAL_H
#define GNSENSORS_POSITIONING_INTERNAL_H

#include <cstdint>

#include "gnsensors/positioning.h"

namespace gnsensors::positioning {

constexpr double kSecondsPerWeek = 604800.0;
// The largest GPS rollover count a time may carry (year 2000 + 64 * 19.6); beyond it week numbers overflow
// nothing, but no ephemeris can serve it.
constexpr uint32_t kMaxRollover = 64;
// Seconds of a week a time may carry beyond [0, 604800): a few weeks, so the folds stay bounded.
constexpr double kMaxSecondsOfWeek = 4.0 * 604800.0;

// A point in GPS time: full weeks and seconds (a double of 1e9 s would lose a signal's travel microseconds).
struct Instant {
    int32_t week;
    double sec;
};

Instant Offset(const Instant &t, double seconds);
bool FromGpsTime(const GpsTime &t, Instant *out);
bool ToGpsTime(const Instant &t, GpsTime *out);
bool ToGloTime(const Instant &t, GloTime *out);
// The state of the record's satellite at GPS time t; the orbits family's result code.
int32_t StateAt(const PositioningEphemeris &e, const Instant &t, SatState *state);
bool ValidSatellite(int32_t system, int32_t sat);
int32_t Select(const PositioningEphemeris *set, int32_t count, int32_t system, int32_t sat, int32_t navType,
               int32_t gloChannel, const Instant &t, PositioningSelection *selection);

}  // namespace gnsensors::positioning

#endif  // GNSENSORS_POSITIONING_INTERNAL_H

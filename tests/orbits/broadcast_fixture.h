// SPDX-License-Identifier: Apache-2.0
// The shapes of broadcast_fixture.inc: broadcast records and precise positions copied from public IGS files.
#ifndef GNSENSORS_TESTS_ORBITS_BROADCAST_FIXTURE_H
#define GNSENSORS_TESTS_ORBITS_BROADCAST_FIXTURE_H

namespace gnsensors::orbits_test {

// A GPS record of a RINEX 2 navigation file: its 29 numbers after the epoch, in the file's order.
struct BroadcastGps {
    int prn;
    double v[29];
};

// A GLONASS record of a RINEX 2 navigation file: slot, tb's UTC hour and minute, and its 15 numbers.
struct BroadcastGlonass {
    int slot;
    int hour;
    int minute;
    double v[15];
};

// A precise position: satellite, GPS second of the day, x, y, z in km, clock in us (999999.999999 absent).
struct PreciseEpoch {
    int sat;
    int secondOfDay;
    double xKm;
    double yKm;
    double zKm;
    double clockUs;
};

#include "broadcast_fixture.inc"

}  // namespace gnsensors::orbits_test

#endif  // GNSENSORS_TESTS_ORBITS_BROADCAST_FIXTURE_H

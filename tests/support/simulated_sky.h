// SPDX-License-Identifier: Apache-2.0
// A simulated GPS constellation for the RTK epoch's fuzz target and reproducibility lines: 24 circular
// orbits (six planes of four) with one toe, and the range a receiver sees to one of them at a time.
#ifndef GNSENSORS_TESTS_SUPPORT_SIMULATED_SKY_H
#define GNSENSORS_TESTS_SUPPORT_SIMULATED_SKY_H

#include <cstdint>
#include <cstring>

#include "gnsensors/geodesy.h"
#include "gnsensors/gnss_constants.h"
#include "gnsensors/positioning.h"

namespace gnsensors::test {

inline constexpr int32_t kSkySatellites = 24;
inline constexpr double kSkyToe = 116400.0;  // toe and toc of every record, in GPS week 2320

// Fills set[0..kSkySatellites) with the constellation, PRN i + 1 at index i (not sorted).
inline void SimulatedSky(PositioningEphemeris *set)
{
    std::memset(set, 0, sizeof(PositioningEphemeris) * kSkySatellites);
    for (int32_t i = 0; i < kSkySatellites; ++i) {
        GpsEphemeris &g = set[i].eph.gps;
        set[i].system = GNSENSORS_POSITIONING_GPS;
        set[i].sat = i + 1;
        g.prn = i + 1;
        g.week = 2320;
        g.toe = g.toc = kSkyToe;
        g.kepler.sqrtA = 5153.7955;
        g.kepler.i0 = 55.0 / 180.0;
        g.kepler.omega0 = static_cast<double>(i / 4) / 3.0 - 1.0;
        g.kepler.m0 = static_cast<double>(i % 4) / 2.0 + static_cast<double>(i / 4) / 6.0 - 1.0;
    }
}

// The range from rcv (ECEF, metres) to the record's satellite at the transmission time it implies (three
// iterations of the light time); 0 when it cannot be formed.
inline double SkyRange(const PositioningEphemeris &eph, const GpsTime &t, const double *rcv)
{
    Coord3 r{};
    for (int k = 0; k < 3; ++k) {
        r.v[k] = rcv[k];
    }
    double range = 2.2e7;
    for (int it = 0; it < 3; ++it) {
        GpsTime tx = t;
        tx.sec -= range / GNSENSORS_SPEED_OF_LIGHT_M_S;
        SatState s{};
        if (PositioningSatelliteState(&eph, &tx, &s) != GNSENSORS_ORBIT_OK) {
            return 0.0;
        }
        Coord3 sat{};
        Coord3 los{};
        for (int k = 0; k < 3; ++k) {
            sat.v[k] = s.pos[k];
        }
        if (GeometricRange(&sat, &r, &range, &los) != 1) {
            return 0.0;
        }
    }
    return range;
}

}  // namespace gnsensors::test

#endif  // GNSENSORS_TESTS_SUPPORT_SIMULATED_SKY_H

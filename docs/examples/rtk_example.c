/* SPDX-License-Identifier: Apache-2.0 */
/* RTK: a rover 10 m from a base, on a simulated GPS constellation (24 circular orbits), three epochs in the
 * continuous mode. The measurements are built from the library's own orbits and ranges: code with a
 * decimetre-level error pattern, phase as range / wavelength plus an integer per receiver and satellite. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gnsensors/geodesy.h"
#include "gnsensors/gnss_constants.h"
#include "gnsensors/rtk.h"

#define SATS 24

static const double kC = GNSENSORS_SPEED_OF_LIGHT_M_S;

/* The range from a receiver to a satellite at the transmission time that range implies. */
static double RangeTo(const PositioningEphemeris *eph, const GpsTime *t, const double *rcv)
{
    Coord3 r, los, sat;
    double range = 2.2e7;
    int i, k;
    memset(&r, 0, sizeof r);
    for (k = 0; k < 3; ++k) {
        r.v[k] = rcv[k];
    }
    for (i = 0; i < 3; ++i) {
        GpsTime tx = *t;
        SatState s;
        tx.sec -= range / kC;
        if (PositioningSatelliteState(eph, &tx, &s) != GNSENSORS_ORBIT_OK) {
            return 0.0;
        }
        memset(&sat, 0, sizeof sat);
        for (k = 0; k < 3; ++k) {
            sat.v[k] = s.pos[k];
        }
        if (GeometricRange(&sat, &r, &range, &los) != 1) {
            return 0.0;
        }
    }
    return range;
}

static void Measure(const PositioningEphemeris *set, const GpsTime *t, const double *rcv, int receiver,
                    PositioningMeasurement *m)
{
    const double lambda[2] = {kC / GNSENSORS_FREQ_GPS_L1_HZ, kC / GNSENSORS_FREQ_GPS_L2_HZ};
    int i, f;
    for (i = 0; i < SATS; ++i) {
        const double range = RangeTo(&set[i], t, rcv);
        memset(&m[i], 0, sizeof m[i]);
        m[i].system = GNSENSORS_POSITIONING_GPS;
        m[i].sat = set[i].sat;
        for (f = 0; f < 2; ++f) {
            /* A code error of up to 0.4 m that differs between satellites, receivers and frequencies. */
            const double codeError = 0.4 * sin(1.7 * (double)(i + 1) + 2.3 * (double)receiver + 0.9 * (double)f);
            const double integer = (double)(1000 * (i + 1) + 137 * receiver + 11 * f);
            m[i].signal[f].code = range + codeError;
            m[i].signal[f].phase = range / lambda[f] + integer;
            m[i].signal[f].flags = GNSENSORS_POSITIONING_HAS_CODE | GNSENSORS_POSITIONING_HAS_PHASE;
        }
    }
}

int main(void)
{
    static PositioningEphemeris set[SATS];
    static RtkState state; /* zeroed: a fresh state */
    PositioningMeasurement rover[SATS], base[SATS];
    RtkOptions options;
    RtkSolution sol;
    Coord3 baseLla, baseEcef, enu, roverEcef;
    double basePos[3], roverPos[3];
    int i, k, epoch;

    /* Six planes of four satellites, 55 degrees inclined, ephemerides referred to 08:20:00 of week 2320. */
    for (i = 0; i < SATS; ++i) {
        GpsEphemeris *g = &set[i].eph.gps;
        memset(&set[i], 0, sizeof set[i]);
        set[i].system = GNSENSORS_POSITIONING_GPS;
        set[i].sat = i + 1;
        g->prn = i + 1;
        g->week = 2320;
        g->toe = g->toc = 116400.0;
        g->kepler.sqrtA = 5153.7955;
        g->kepler.i0 = 55.0 / 180.0;
        g->kepler.omega0 = (double)(i / 4) / 3.0 - 1.0;
        g->kepler.m0 = (double)(i % 4) / 2.0 + (double)(i / 4) / 6.0 - 1.0;
    }
    if (PositioningSortEphemerides(set, SATS) != GNSENSORS_POSITIONING_OK) {
        return 1;
    }

    /* The base at 35 N 137 E, 100 m; the rover 6 m east, 8 m north and 0.5 m up of it. */
    memset(&baseLla, 0, sizeof baseLla);
    baseLla.v[0] = 35.0 * 0.017453292519943295;
    baseLla.v[1] = 137.0 * 0.017453292519943295;
    baseLla.v[2] = 100.0;
    Lla2Ecef(&baseLla, &baseEcef);
    memset(&enu, 0, sizeof enu);
    enu.v[0] = 6.0;
    enu.v[1] = 8.0;
    enu.v[2] = 0.5;
    Enu2EcefPos(&enu, &baseLla, &roverEcef);
    for (k = 0; k < 3; ++k) {
        basePos[k] = baseEcef.v[k];
        roverPos[k] = roverEcef.v[k];
    }

    RtkDefaultOptions(&options);
    for (epoch = 0; epoch < 3; ++epoch) {
        GpsTime t;
        Coord3 fixed, error;
        int32_t rc;
        memset(&t, 0, sizeof t);
        t.rollover = 2;
        t.week = 2320 - 2048;
        t.sec = 116400.0 + (double)epoch;
        t.valid = 1;
        Measure(set, &t, roverPos, 0, rover);
        Measure(set, &t, basePos, 1, base);
        rc = RtkSolveEpoch(&state, &options, set, SATS, &t, rover, SATS, base, SATS, basePos, &sol);
        if (rc != GNSENSORS_RTK_OK) {
            printf("epoch %d: rc %d\n", epoch, (int)rc);
            continue;
        }
        memset(&fixed, 0, sizeof fixed);
        for (k = 0; k < 3; ++k) {
            fixed.v[k] = sol.ecef[k];
        }
        Ecef2EnuPos(&fixed, &baseLla, &error);
        printf("epoch %d: %s, %d satellites, %d of %d ambiguities fixed, ratio above 3: %s\n", epoch,
               sol.status == GNSENSORS_RTK_SOLUTION_FIXED ? "fixed" : "not fixed", (int)sol.satellites,
               (int)sol.fixedAmbiguities, (int)sol.ambiguities, sol.ratio > 3.0 ? "yes" : "no");
        printf("  rover east %.3f north %.3f up %.3f m from the base\n", error.v[0], error.v[1], error.v[2]);
    }

    /* A base position at the Earth's centre is refused; state and solution are untouched. */
    basePos[0] = basePos[1] = basePos[2] = 0.0;
    printf("base at the centre: rc %d\n", (int)RtkSolveEpoch(&state, &options, set, SATS, &sol.time, rover, SATS,
                                                             base, SATS, basePos, &sol));
    return 0;
}

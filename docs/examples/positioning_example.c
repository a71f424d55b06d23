/* SPDX-License-Identifier: Apache-2.0 */
/* One epoch of PositioningSolveEpoch: a constellation of 24 GPS satellites in six planes (broadcast records
 * with round elements), a receiver at 35 N 137 E with a clock 1 ms fast, pseudoranges made from the geometry,
 * and then one satellite's code 60 m off, which the fault test finds and excludes. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "gnsensors/geodesy.h"
#include "gnsensors/positioning.h"

#define SATS 24
#define C_M_S 299792458.0
#define RAD (3.14159265358979 / 180.0)

static void MakeConstellation(PositioningEphemeris *set)
{
    int i;
    for (i = 0; i < SATS; ++i) {
        PositioningEphemeris *e = &set[i];
        memset(e, 0, sizeof *e);
        e->system = GNSENSORS_POSITIONING_GPS;
        e->sat = i + 1;
        e->eph.gps.prn = i + 1;
        e->eph.gps.week = 2320;
        e->eph.gps.toe = 93600.0;
        e->eph.gps.toc = 93600.0;
        e->eph.gps.af0 = 1e-5 * (double)(i % 5);
        e->eph.gps.kepler.sqrtA = 5153.7;
        e->eph.gps.kepler.i0 = 0.3056;                           /* 55 degrees, in semi-circles */
        e->eph.gps.kepler.omega0 = -1.0 + (double)(i % 6) / 3.0; /* six planes */
        e->eph.gps.kepler.m0 = -1.0 + (double)(i / 6) / 2.0 + 0.1 * (double)(i % 6);
    }
}

int main(void)
{
    static PositioningEphemeris set[SATS];
    PositioningMeasurement meas[SATS];
    PositioningSatResult sats[SATS];
    PositioningOptions options;
    PositioningSolution sol;
    const Coord3 lla = {{35.0 * RAD, 137.0 * RAD, 100.0}, 1};
    const double clockM = 0.001 * C_M_S; /* the receiver clock, 1 ms fast */
    GpsTime t;
    Coord3 truth;
    int count = 0;
    int i;
    int run;

    MakeConstellation(set);
    PositioningSortEphemerides(set, SATS);
    memset(&t, 0, sizeof t);
    t.rollover = 2;
    t.week = 2320 - 2048;
    t.sec = 93600.0 + 600.0;
    Lla2Ecef(&lla, &truth);

    /* Pseudoranges: the satellite at its transmission time (the travel time iterated), the range with the
     * Earth's rotation, plus the receiver clock, minus the satellite clock and its group delay, plus the
     * troposphere the engine models. */
    for (i = 0; i < SATS; ++i) {
        SatState s;
        Coord3 sat = {{0.0, 0.0, 0.0}, 1};
        Coord3 los;
        Coord3 azEl;
        double range = 0.075 * C_M_S;
        double tropo = 0.0;
        int pass;
        for (pass = 0; pass < 3; ++pass) {
            GpsTime tx = t;
            tx.sec -= (range + clockM) / C_M_S;
            PositioningSatelliteState(&set[i], &tx, &s);
            sat.v[0] = s.pos[0];
            sat.v[1] = s.pos[1];
            sat.v[2] = s.pos[2];
            GeometricRange(&sat, &truth, &range, &los);
        }
        Ecef2AzEl(&sat, &lla, &azEl);
        if (azEl.v[1] < 15.0 * RAD) {
            continue;
        }
        SaastamoinenTropoDelay(&lla, azEl.v[1], 0.5, &tropo);
        memset(&meas[count], 0, sizeof meas[count]);
        meas[count].system = GNSENSORS_POSITIONING_GPS;
        meas[count].sat = set[i].sat;
        meas[count].signal[0].code = range + clockM - C_M_S * (s.clockBias - s.groupDelay) + tropo;
        meas[count].signal[0].flags = GNSENSORS_POSITIONING_HAS_CODE;
        ++count;
    }
    printf("%d satellites above 15 degrees\n", count);

    PositioningDefaultOptions(&options); /* every system, one frequency, fault exclusion on */
    options.velocity = 0;                /* no Dopplers here */
    for (run = 0; run < 2; ++run) {
        double error = 0.0;
        int k;
        if (run == 1) {
            meas[2].signal[0].code += 60.0;
            printf("G%02d's code 60 m off:\n", meas[2].sat);
        }
        if (PositioningSolveEpoch(NULL, &options, set, SATS, &t, meas, count, &sol, sats, SATS) !=
            GNSENSORS_POSITIONING_OK) {
            printf("not solved: %d\n", sol.status);
            return 1;
        }
        for (k = 0; k < 3; ++k) {
            error += (sol.ecef[k] - truth.v[k]) * (sol.ecef[k] - truth.v[k]);
        }
        printf("  used %d, excluded %d", sol.used, sol.excludedCount);
        for (k = 0; k < sol.excludedCount; ++k) {
            printf(": G%02d, residual %.1f m", sol.excluded[k].sat, sats[2].residual);
        }
        printf("\n  position error %.0f mm, clock %.1f m, gdop %.2f, chi-square %.1f of %.1f allowed\n",
               1000.0 * sqrt(error), sol.clock[GNSENSORS_POSITIONING_GPS], sol.dop.gdop, sol.chiSquare,
               sol.chiThreshold);
    }
    return 0;
}

/* SPDX-License-Identifier: Apache-2.0 */
/* Estimation: the five dilutions of precision of six satellites with a 15-degree elevation mask. */
#include <stdio.h>

#include "gnsensors/estimation.h"

static const double kRadPerDeg = 0.017453292519943295;

int main(void)
{
    /* (azimuth, elevation) in degrees; the last satellite is below the mask. */
    const double deg[12] = {0.0, 80.0, 60.0, 30.0, 150.0, 45.0, 230.0, 20.0, 300.0, 55.0, 100.0, 5.0};
    double azEl[12];
    DopSet dop;
    int32_t rc;
    int i;

    for (i = 0; i < 12; ++i) {
        azEl[i] = deg[i] * kRadPerDeg;
    }
    rc = SolveDopAzEl(azEl, 6, 15.0 * kRadPerDeg, &dop);
    printf("rc %d, %d of 6 used: GDOP %.3f PDOP %.3f HDOP %.3f VDOP %.3f TDOP %.3f\n", (int)rc, (int)dop.used,
           dop.gdop, dop.pdop, dop.hdop, dop.vdop, dop.tdop);

    /* A 50-degree mask leaves three satellites: refused as degenerate (3), dop untouched. */
    rc = SolveDopAzEl(azEl, 6, 50.0 * kRadPerDeg, &dop);
    printf("mask 50 deg: rc %d, GDOP still %.3f\n", (int)rc, dop.gdop);
    return 0;
}

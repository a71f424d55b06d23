/* SPDX-License-Identifier: Apache-2.0 */
/* Atmosphere family: the broadcast ionosphere delay on L1 and L5, and the tropospheric delay, for a satellite
 * 30 degrees above the south-western horizon of a station in Japan. */
#include <stdio.h>

#include "gnsensors/atmosphere.h"
#include "gnsensors/gnss_constants.h"

static const double kRadPerDeg = 0.017453292519943295;

int main(void)
{
    /* The ION ALPHA and ION BETA lines of brdc1820.10n (1 July 2010). */
    const KlobucharCoeffs coeffs = {{0.4657e-08, 0.1490e-07, -0.5960e-07, -0.1192e-06},
                                    {0.8192e+05, 0.8192e+05, -0.6554e+05, -0.5243e+06}};
    Coord3 station = {{0.0, 0.0, 0.0}, 1};
    Coord3 azEl = {{0.0, 0.0, 0.0}, 1};
    double l1 = 0.0;
    double l5 = 0.0;
    double tropo = 0.0;
    int32_t rc;

    station.v[0] = 35.16 * kRadPerDeg;  /* latitude */
    station.v[1] = 139.61 * kRadPerDeg; /* longitude */
    station.v[2] = 60.0;                /* height, m */
    azEl.v[0] = 225.0 * kRadPerDeg;
    azEl.v[1] = 30.0 * kRadPerDeg;

    /* 05:00 GPS time, 14:20 local time at the station: near the day's peak. */
    rc = KlobucharIonoDelay(&coeffs, &station, &azEl, 345600.0 + 5.0 * 3600.0, GNSENSORS_FREQ_GPS_L1_HZ, &l1);
    printf("ionosphere L1: rc %d, %.3f m\n", (int)rc, l1);
    rc = KlobucharIonoDelay(&coeffs, &station, &azEl, 345600.0 + 5.0 * 3600.0, GNSENSORS_FREQ_GPS_L5_HZ, &l5);
    printf("ionosphere L5: rc %d, %.3f m (L1 times %.4f)\n", (int)rc, l5, l5 / l1);

    rc = SaastamoinenTropoDelay(&station, azEl.v[1], 0.5, &tropo);
    printf("troposphere: rc %d, %.3f m (zenith times 1 / sin 30 deg)\n", (int)rc, tropo);

    /* A satellite below the horizon is refused; the output keeps its value. */
    rc = SaastamoinenTropoDelay(&station, -0.01, 0.5, &tropo);
    printf("below the horizon: rc %d, delay still %.3f m\n", (int)rc, tropo);
    return 0;
}

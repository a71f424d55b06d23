/* SPDX-License-Identifier: Apache-2.0 */
/* Geodesy family: geodetic to ECEF and back, a velocity in east-north-up, and a refusal. */
#include <stdio.h>

#include "gnsensors/geodesy.h"

static const double kDegPerRad = 57.29577951308232;

int main(void)
{
    Coord3 lla, ecef, back, vel, enu, vel2;
    double speed;
    Coord3 axis = {{0.0, 0.0, 6356752.3}, 0};
    Coord3 untouched = {{1.0, 2.0, 3.0}, 1};

    lla.v[0] = 45.0 / kDegPerRad; /* latitude, rad */
    lla.v[1] = 7.5 / kDegPerRad;  /* longitude, rad */
    lla.v[2] = 250.0;             /* ellipsoidal height, m */
    Lla2Ecef(&lla, &ecef);
    printf("Lla2Ecef: x = %.3f m, y = %.3f m, z = %.3f m, valid %d\n", ecef.v[0], ecef.v[1], ecef.v[2],
           (int)ecef.valid);

    Ecef2Lla(&ecef, &back);
    printf("Ecef2Lla: latitude %.9f deg, longitude %.9f deg, height %.4f m, valid %d\n", back.v[0] * kDegPerRad,
           back.v[1] * kDegPerRad, back.v[2], (int)back.valid);

    /* A velocity pointing due east at that place, written in ECEF: (-sin lon, cos lon, 0) * 10 m/s. */
    enu.v[0] = 10.0;
    enu.v[1] = 0.0;
    enu.v[2] = 0.0;
    enu.valid = 1;
    Enu2EcefSpeeds(&enu, &vel, &lla);
    printf("Enu2EcefSpeeds: %.4f %.4f %.4f m/s\n", vel.v[0], vel.v[1], vel.v[2]);
    Ecef2EnuSpeeds(&vel, &lla, &vel2, &speed);
    printf("Ecef2EnuSpeeds: east %.4f, north %.4f, up %.4f m/s, horizontal speed %.4f m/s\n", vel2.v[0], vel2.v[1],
           vel2.v[2], speed);

    /* On the polar axis longitude is undefined: valid 0 and v[] untouched. */
    Ecef2Lla(&axis, &untouched);
    printf("Ecef2Lla on the polar axis: valid %d, v = %.1f %.1f %.1f\n", (int)untouched.valid, untouched.v[0],
           untouched.v[1], untouched.v[2]);
    return 0;
}

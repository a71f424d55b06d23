/* SPDX-License-Identifier: Apache-2.0 */
/* Geodesy line of sight: azimuth and elevation of a GPS satellite from a station, the satellite in the
 * station's east-north-up frame, the range with the Earth-rotation correction, and a covariance in ENU. */
#include <stdio.h>

#include "gnsensors/geodesy.h"

static const double kDegPerRad = 57.29577951308232;

int main(void)
{
    /* GEONET station 0759 (RINEX header position) and the IGS position of G05 at 2005-04-02 00:00. */
    const Coord3 station = {{-3976219.5082, 3382372.5671, 3652512.9849}, 1};
    const Coord3 sat = {{-12316594.6, 12853741.9, 19768613.6}, 1};
    /* A position covariance with 1 m in x, 4 m in y and z, correlated y-z (m^2, column-major). */
    const double cov[9] = {1.0, 0.0, 0.0, 0.0, 4.0, 1.5, 0.0, 1.5, 4.0};
    Coord3 lla, azEl, enu, los;
    double range = 0.0;
    double enuCov[9];

    Ecef2Lla(&station, &lla);
    printf("station: lat %.6f deg, lon %.6f deg, h %.3f m\n", lla.v[0] * kDegPerRad, lla.v[1] * kDegPerRad,
           lla.v[2]);
    if (Ecef2AzEl(&sat, &lla, &azEl) == GNSENSORS_GEOMETRY_OK) {
        printf("G05: azimuth %.4f deg, elevation %.4f deg, distance %.3f km\n", azEl.v[0] * kDegPerRad,
               azEl.v[1] * kDegPerRad, azEl.v[2] / 1e3);
    }
    if (Ecef2EnuPos(&sat, &lla, &enu) == GNSENSORS_GEOMETRY_OK) {
        printf("G05 in ENU: e %.3f km, n %.3f km, u %.3f km\n", enu.v[0] / 1e3, enu.v[1] / 1e3, enu.v[2] / 1e3);
    }
    if (GeometricRange(&sat, &station, &range, &los) == GNSENSORS_GEOMETRY_OK) {
        printf("range %.3f m, line of sight %.6f %.6f %.6f\n", range, los.v[0], los.v[1], los.v[2]);
    }
    if (Ecef2EnuCov(cov, &lla, enuCov) == GNSENSORS_GEOMETRY_OK) {
        printf("ENU variances: e %.3f, n %.3f, u %.3f m^2; trace kept: %.3f\n", enuCov[0], enuCov[4], enuCov[8],
               enuCov[0] + enuCov[4] + enuCov[8]);
    }
    /* The station's own position has no direction: refused, azEl keeps its values. */
    printf("refused: %d\n", (int)Ecef2AzEl(&station, &lla, &azEl));
    return 0;
}

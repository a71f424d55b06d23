// SPDX-License-Identifier: Apache-2.0
// The defining constants of each system's broadcast orbit and clock, as its interface document fixes them.
// Internal to the orbits family.
#ifndef GNSENSORS_ORBITS_ORBIT_CONSTANTS_H
#define GNSENSORS_ORBITS_ORBIT_CONSTANTS_H

#include <cstdint>

#include "gnsensors/gnss_constants.h"

namespace gnsensors::orbits {

// The systems that broadcast Keplerian elements: gravitational constant, Earth rotation rate, the relativistic
// clock constant F = -2 sqrt(mu) / c^2 as each document prints it, and pi as the documents fix it for turning
// semi-circles into radians (all four print the same), each from the public table of defining values.
struct KeplerSystem {
    double muM3PerS2;
    double earthRotationRadPerS;
    double relativityFSPerSqrtM;
    double semiCircleRad;
    double defaultFitHours;
};

// IS-GPS-200, 20.3.3.4.3 (table 20-IV) and 20.3.3.3.3.1; fit interval flag 0: 4 hours (20.3.4.4).
constexpr KeplerSystem kGps = {GNSENSORS_GPS_MU_M3_S2, GNSENSORS_GPS_EARTH_ROTATION_RAD_S, GNSENSORS_GPS_RELATIVITY_F,
                                GNSENSORS_GNSS_PI, 4.0};
// IS-QZSS-PNT: the GPS constants; fit interval flag 0 means 2 hours.
constexpr KeplerSystem kQzss = {GNSENSORS_GPS_MU_M3_S2, GNSENSORS_GPS_EARTH_ROTATION_RAD_S, GNSENSORS_GPS_RELATIVITY_F,
                                 GNSENSORS_GNSS_PI, 2.0};
// QZSS satellites carry PRN 193 and up in the LNAV numbering.
constexpr int32_t kFirstQzssPrn = 193;
// Galileo OS SIS ICD, 5.1.1 and 5.1.4; 8 hours: the nominal 4-hour validity either side of toe.
constexpr KeplerSystem kGalileo = {GNSENSORS_GAL_MU_M3_S2, GNSENSORS_GAL_EARTH_ROTATION_RAD_S,
                                    GNSENSORS_GAL_BDS_RELATIVITY_F, GNSENSORS_GNSS_PI, 8.0};
// BDS-SIS-ICD-B1I, 5.2.4 (the user algorithm of the ephemeris, CGCS2000 constants); 2 hours: the hourly upload either
// side of toe.
constexpr KeplerSystem kBds = {GNSENSORS_BDS_MU_M3_S2, GNSENSORS_BDS_EARTH_ROTATION_RAD_S,
                               GNSENSORS_GAL_BDS_RELATIVITY_F, GNSENSORS_GNSS_PI, 2.0};

// BDS GEO orbits are given in an inertial frame inclined by -5 degrees about x (BDS-SIS-ICD-B1I, 5.2.4):
// sin and cos of 5 degrees, correctly rounded.
constexpr double kBdsGeoSin5Deg = 0.08715574274765817;
constexpr double kBdsGeoCos5Deg = 0.9961946980917455;

// GLONASS ICD edition 5.1, 3.1.3 and appendix A.3.1.2 (PZ-90): gravitational constant, equatorial radius,
// second zonal harmonic and Earth rotation rate.
constexpr double kGloMuM3PerS2 = GNSENSORS_GLO_MU_M3_S2;
constexpr double kGloEquatorialRadiusM = GNSENSORS_GLO_EQUATORIAL_RADIUS_M;
constexpr double kGloJ2 = GNSENSORS_GLO_J2;
constexpr double kGloEarthRotationRadPerS = GNSENSORS_GLO_EARTH_ROTATION_RAD_S;
// tb lies in the middle of its 30-minute interval.
constexpr double kGloDefaultFitHours = 0.5;
// The longest interval a caller may set: a day either side of tb bounds the integration at 1440 steps.
constexpr double kGloMaxFitHours = 48.0;
// Runge-Kutta steps are at most this long.
constexpr double kGloMaxStepS = 60.0;
// A state closer to the centre than this is no orbit (the equations would divide by a vanishing radius), nor is
// a state whose two-body orbit comes this close. A broadcast orbit's semi-major axis below it is refused too.
constexpr double kGloMinRadiusM = 1.0e6;
constexpr double kMinSemiMajorAxisM = kGloMinRadiusM;

constexpr double kMetresPerKm = 1000.0;
constexpr double kSecondsPerHour = 3600.0;

// Kepler's equation: Newton steps until one moves E by less than this (radians), at most kKeplerMaxIterations.
constexpr double kKeplerTolerance = 1e-15;
constexpr int kKeplerMaxIterations = 30;

}  // namespace gnsensors::orbits

#endif  // GNSENSORS_ORBITS_ORBIT_CONSTANTS_H

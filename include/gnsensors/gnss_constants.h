/* SPDX-License-Identifier: Apache-2.0 */
/* The defining values of the satellite systems, each once, as its signal document fixes it.
 *
 * Every value is a macro usable in C99 and C++ constant expressions. Values are written with the digits the
 * document prints; where two documents differ (the Earth's rotation rate of BDS, the gravitational constant of
 * GPS), each system has its own macro and the orbit of a system uses its own.
 *
 * Sources: IS-GPS-200 (GPS), IS-QZSS-PNT (QZSS), Galileo OS SIS ICD (Galileo), BDS-SIS-ICD-B1I, -B3I, -B1C and
 * -B2a (BDS), GLONASS ICD edition 5.1 (GLONASS), IERS Conventions (2010) (the Earth's rotation). */
#ifndef GNSENSORS_GNSS_CONSTANTS_H
#define GNSENSORS_GNSS_CONSTANTS_H

/** Speed of light in vacuum, m/s (IS-GPS-200 20.3.4.3; the same value in every document). */
#define GNSENSORS_SPEED_OF_LIGHT_M_S 299792458.0
/** Pi as the signal documents fix it for semi-circles (IS-GPS-200 20.3.3.4.3.1; Galileo OS SIS ICD 5.1.1,
 *  BDS-SIS-ICD-B1I 5.2.4 print the same 3.1415926535898). */
#define GNSENSORS_GNSS_PI 3.1415926535898

/* Gravitational constants, m^3/s^2, and Earth rotation rates, rad/s, of the broadcast orbits. */
/** GPS and QZSS gravitational constant (IS-GPS-200 table 20-IV; IS-QZSS-PNT uses the GPS value). */
#define GNSENSORS_GPS_MU_M3_S2 3.986005e14
/** GPS and QZSS Earth rotation rate, WGS 84 (IS-GPS-200 table 20-IV). */
#define GNSENSORS_GPS_EARTH_ROTATION_RAD_S 7.2921151467e-5
/** Galileo gravitational constant (Galileo OS SIS ICD 5.1.1). */
#define GNSENSORS_GAL_MU_M3_S2 3.986004418e14
/** Galileo Earth rotation rate (Galileo OS SIS ICD 5.1.1). */
#define GNSENSORS_GAL_EARTH_ROTATION_RAD_S 7.2921151467e-5
/** BDS gravitational constant, CGCS2000 (BDS-SIS-ICD-B1I 5.2.4). */
#define GNSENSORS_BDS_MU_M3_S2 3.986004418e14
/** BDS Earth rotation rate, CGCS2000 (BDS-SIS-ICD-B1I 5.2.4). */
#define GNSENSORS_BDS_EARTH_ROTATION_RAD_S 7.2921150e-5
/** GLONASS gravitational constant, PZ-90 (GLONASS ICD 5.1, 3.1.3). */
#define GNSENSORS_GLO_MU_M3_S2 398600.4418e9
/** GLONASS Earth rotation rate, PZ-90 (GLONASS ICD 5.1, 3.1.3). */
#define GNSENSORS_GLO_EARTH_ROTATION_RAD_S 7.292115e-5
/** GLONASS equatorial radius of the Earth, m, PZ-90 (GLONASS ICD 5.1, 3.1.3). */
#define GNSENSORS_GLO_EQUATORIAL_RADIUS_M 6378136.0
/** GLONASS second zonal harmonic, PZ-90 (GLONASS ICD 5.1, 3.1.3). */
#define GNSENSORS_GLO_J2 1082625.75e-9
/** The nominal mean angular velocity of the Earth, rad/s (IERS Conventions (2010), table 1.1). */
#define GNSENSORS_IERS_EARTH_ROTATION_RAD_S 7.292115e-5

/* Relativistic clock constant F = -2 sqrt(mu) / c^2 as each document prints it, s/m^(1/2). */
/** GPS and QZSS (IS-GPS-200 20.3.3.3.3.1). */
#define GNSENSORS_GPS_RELATIVITY_F -4.442807633e-10
/** Galileo (Galileo OS SIS ICD 5.1.4) and BDS (BDS-SIS-ICD-B1I 5.2.4). */
#define GNSENSORS_GAL_BDS_RELATIVITY_F -4.442807309e-10

/* Week and day lengths and the GPS week rollover (IS-GPS-200 20.3.3.3.1.1). */
/** Seconds per day. */
#define GNSENSORS_SECONDS_PER_DAY 86400
/** Seconds per week. */
#define GNSENSORS_SECONDS_PER_WEEK 604800
/** Weeks of the 10-bit GPS week number before it rolls over. */
#define GNSENSORS_GPS_WEEKS_PER_ROLLOVER 1024

/* Time-scale offsets. */
/** GPS time minus BDS time, s: BDT began 14 s behind GPS time (BDS-SIS-ICD-B1I 5.2.2). */
#define GNSENSORS_GPS_MINUS_BDS_SECONDS 14
/** GPS week of BDS week 0, 1 January 2006 (BDS-SIS-ICD-B1I 5.2.2). */
#define GNSENSORS_BDS_WEEK0_GPS_WEEK 1356
/** GPS week of Galileo week 0, 22 August 1999; Galileo seconds of week equal GPS's (Galileo OS SIS ICD 5.1.2). */
#define GNSENSORS_GAL_WEEK0_GPS_WEEK 1024
/** GLONASS time minus UTC(SU), s: Moscow time, UTC + 3 h (GLONASS ICD 5.1, 3.3.3). */
#define GNSENSORS_GLONASS_MINUS_UTC_SECONDS 10800

/* Carrier frequencies, Hz. */
/** GPS L1 (IS-GPS-200 3.3.1.1). */
#define GNSENSORS_FREQ_GPS_L1_HZ 1575.42e6
/** GPS L2 (IS-GPS-200 3.3.1.1). */
#define GNSENSORS_FREQ_GPS_L2_HZ 1227.60e6
/** GPS L5 (IS-GPS-705 3.3.1.1). */
#define GNSENSORS_FREQ_GPS_L5_HZ 1176.45e6
/** Galileo E1 (Galileo OS SIS ICD 2.3). */
#define GNSENSORS_FREQ_GAL_E1_HZ 1575.42e6
/** Galileo E5a (Galileo OS SIS ICD 2.3). */
#define GNSENSORS_FREQ_GAL_E5A_HZ 1176.45e6
/** Galileo E5b (Galileo OS SIS ICD 2.3). */
#define GNSENSORS_FREQ_GAL_E5B_HZ 1207.14e6
/** Galileo E6 (Galileo E6-B/C ICD). */
#define GNSENSORS_FREQ_GAL_E6_HZ 1278.75e6
/** BDS B1I (BDS-SIS-ICD-B1I 4.2). */
#define GNSENSORS_FREQ_BDS_B1I_HZ 1561.098e6
/** BDS B2I (BDS-SIS-ICD-B2I 4.2). */
#define GNSENSORS_FREQ_BDS_B2I_HZ 1207.14e6
/** BDS B3I (BDS-SIS-ICD-B3I 4.2). */
#define GNSENSORS_FREQ_BDS_B3I_HZ 1268.52e6
/** BDS B1C (BDS-SIS-ICD-B1C 4.2). */
#define GNSENSORS_FREQ_BDS_B1C_HZ 1575.42e6
/** BDS B2a (BDS-SIS-ICD-B2a 4.2). */
#define GNSENSORS_FREQ_BDS_B2A_HZ 1176.45e6
/** QZSS L1 (IS-QZSS-PNT 3.1). */
#define GNSENSORS_FREQ_QZS_L1_HZ 1575.42e6
/** QZSS L2 (IS-QZSS-PNT 3.1). */
#define GNSENSORS_FREQ_QZS_L2_HZ 1227.60e6
/** QZSS L5 (IS-QZSS-PNT 3.1). */
#define GNSENSORS_FREQ_QZS_L5_HZ 1176.45e6
/** GLONASS G1 centre, channel 0; channel k is at this + k GNSENSORS_FREQ_GLO_G1_STEP_HZ (GLONASS ICD 5.1, 3.3.1.4). */
#define GNSENSORS_FREQ_GLO_G1_HZ 1602.0e6
/** GLONASS G1 channel spacing (GLONASS ICD 5.1, 3.3.1.4). */
#define GNSENSORS_FREQ_GLO_G1_STEP_HZ 0.5625e6
/** GLONASS G2 centre, channel 0; channel k is at this + k GNSENSORS_FREQ_GLO_G2_STEP_HZ (GLONASS ICD 5.1, 3.3.1.4). */
#define GNSENSORS_FREQ_GLO_G2_HZ 1246.0e6
/** GLONASS G2 channel spacing (GLONASS ICD 5.1, 3.3.1.4). */
#define GNSENSORS_FREQ_GLO_G2_STEP_HZ 0.4375e6
/** Lowest GLONASS frequency channel number (GLONASS ICD 5.1, 3.3.1.4). */
#define GNSENSORS_GLO_MIN_CHANNEL (-7)
/** Highest GLONASS frequency channel number (GLONASS ICD 5.1, 3.3.1.4). */
#define GNSENSORS_GLO_MAX_CHANNEL 6

#endif /* GNSENSORS_GNSS_CONSTANTS_H */

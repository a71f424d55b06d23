/* SPDX-License-Identifier: Apache-2.0 */
/* Satellite position, velocity and clock from broadcast ephemerides: GPS and QZSS LNAV, Galileo I/NAV and F/NAV,
 * BDS D1 and D2, GLONASS.
 *
 * The caller fills an ephemeris record from the decoded message (or a navigation file) with the values the signal
 * document defines, in its units and after its scale factors: angles of the Keplerian elements in semi-circles
 * (1 semi-circle = pi rad, with pi as the documents fix it, 3.1415926535898), rates in semi-circles per second,
 * harmonic corrections in radians and metres, times in seconds of the system's week, GLONASS states in kilometres.
 * A navigation file that holds radians (RINEX) divides those fields by 3.1415926535898.
 *
 * Each state function takes the time in the system's own scale (GPS time for GPS and QZSS, Galileo System Time,
 * BDS time, GLONASS time) and gives the satellite's state at that instant in the system's Earth-fixed frame at
 * that instant (WGS-84 for GPS and QZSS, GTRF for Galileo, CGCS2000 for BDS, PZ-90 for GLONASS; they agree to a few
 * centimetres, and no transformation between them is applied). For a pseudorange the time is the signal's
 * transmission time; the rotation of the Earth during the signal's travel is the caller's (GeometricRange in
 * geodesy.h). The documents evaluate the clock polynomial at the satellite's own time; the difference from the
 * system time (under a millisecond) changes the clock bias by less than 1e-12 s.
 *
 * An ephemeris serves only within its fit interval: |t - toe| <= fitIntervalHours * 1800 s, the interval
 * centred on toe (or tb). A time outside it is refused with GNSENSORS_ORBIT_OUTSIDE_FIT, never extrapolated.
 * A fitIntervalHours of 0 selects the system's default:
 *   GPS      4 h (IS-GPS-200, fit interval flag 0); with the flag at 1 the caller sets the hours of its table
 *            for the IODC (6, 8, 14, 26, 50, 74 or 98) or the value of the navigation file;
 *   QZSS     2 h (IS-QZSS, fit interval flag 0), chosen by a prn of 193 or more;
 *   Galileo  8 h, i.e. 4 h either side of toe: the nominal validity of a navigation data batch;
 *   BDS      2 h, i.e. one hour either side of toe: BDS uploads new ephemerides every hour, so the nearest
 *            record is never more than half an hour old, and one missed upload is still covered;
 *   GLONASS  0.5 h, i.e. 15 min either side of tb: tb lies in the middle of its 30-minute interval (GLONASS ICD;
 *            a P1 word of 45 or 60 min gives the caller 0.75 or 1).
 * A negative or non-finite fitIntervalHours is refused as a bad record.
 *
 * The health fields are the caller's to judge: the state functions compute the state of an unhealthy satellite
 * as of any other, so that orbits can be compared; a positioning engine must not use it.
 *
 * Every function works only on the memory passed to it: none allocates, logs, blocks or keeps state, and all may
 * run on any threads at once. Pointers are never tested for null and never retained. The output record is
 * written only when GNSENSORS_ORBIT_OK is returned (then every field is written, valid 1); on any other result it
 * is left exactly as it was.
 *
 * The sines, cosines and arctangents are the C library's, so the last bits can differ between C libraries; a
 * build with GNSENSORS_PORTABLE_MATH uses the library's own and gives the same bits on every platform. */
#ifndef GNSENSORS_ORBITS_H
#define GNSENSORS_ORBITS_H

#include <stddef.h>
#include <stdint.h>

#include "gnsensors/export.h"
#include "gnsensors/gnss_time.h"

GNSENSORS_BEGIN_DECLS

/* ---- Result codes of the state functions ---- */

/** The state was computed and the output written. */
#define GNSENSORS_ORBIT_OK 0
/** A field of the record or the time is not finite or outside its range (a semi-major axis below 1000 km, i.e.
 *  sqrtA below 1000 m^1/2, e outside [0, 1), a negative fit interval, a GLONASS state vector near the Earth's
 *  centre or on no orbit that stays clear of it, ...); output untouched. */
#define GNSENSORS_ORBIT_BAD_INPUT 1
/** The time lies outside the ephemeris' fit interval; output untouched. */
#define GNSENSORS_ORBIT_OUTSIDE_FIT 2
/** Kepler's equation did not converge; output untouched. Newton's iteration converges for every accepted
 *  record (the tests try eccentricities up to 0.999), so this is a guard that no known input reaches. */
#define GNSENSORS_ORBIT_NO_CONVERGENCE 3

/** The Keplerian elements and harmonic corrections shared by the GPS, QZSS, Galileo and BDS messages (the
 *  documents use the same symbols and units for all four). */
typedef struct KeplerElements {
    double sqrtA;    /**< square root of the semi-major axis, m^1/2, at least 1000 (A at least 1000 km) */
    double e;        /**< eccentricity, dimensionless, [0, 1) */
    double m0;       /**< mean anomaly at toe, semi-circles */
    double deltaN;   /**< mean motion difference from the computed value, semi-circles/s */
    double omega0;   /**< longitude of the ascending node at the start of the week (toe's week), semi-circles */
    double i0;       /**< inclination at toe, semi-circles */
    double omega;    /**< argument of perigee, semi-circles */
    double omegaDot; /**< rate of right ascension, semi-circles/s */
    double idot;     /**< rate of inclination, semi-circles/s */
    double cuc;      /**< cosine correction to the argument of latitude, rad */
    double cus;      /**< sine correction to the argument of latitude, rad */
    double crc;      /**< cosine correction to the orbit radius, m */
    double crs;      /**< sine correction to the orbit radius, m */
    double cic;      /**< cosine correction to the inclination, rad */
    double cis;      /**< sine correction to the inclination, rad */
} KeplerElements;

GNSENSORS_STATIC_ASSERT(sizeof(KeplerElements) == 120, kepler_elements_size);
GNSENSORS_STATIC_ASSERT(offsetof(KeplerElements, sqrtA) == 0, kepler_elements_sqrt_a);
GNSENSORS_STATIC_ASSERT(offsetof(KeplerElements, e) == 8, kepler_elements_e);
GNSENSORS_STATIC_ASSERT(offsetof(KeplerElements, m0) == 16, kepler_elements_m0);
GNSENSORS_STATIC_ASSERT(offsetof(KeplerElements, deltaN) == 24, kepler_elements_delta_n);
GNSENSORS_STATIC_ASSERT(offsetof(KeplerElements, omega0) == 32, kepler_elements_omega0);
GNSENSORS_STATIC_ASSERT(offsetof(KeplerElements, i0) == 40, kepler_elements_i0);
GNSENSORS_STATIC_ASSERT(offsetof(KeplerElements, omega) == 48, kepler_elements_omega);
GNSENSORS_STATIC_ASSERT(offsetof(KeplerElements, omegaDot) == 56, kepler_elements_omega_dot);
GNSENSORS_STATIC_ASSERT(offsetof(KeplerElements, idot) == 64, kepler_elements_idot);
GNSENSORS_STATIC_ASSERT(offsetof(KeplerElements, cuc) == 72, kepler_elements_cuc);
GNSENSORS_STATIC_ASSERT(offsetof(KeplerElements, cus) == 80, kepler_elements_cus);
GNSENSORS_STATIC_ASSERT(offsetof(KeplerElements, crc) == 88, kepler_elements_crc);
GNSENSORS_STATIC_ASSERT(offsetof(KeplerElements, crs) == 96, kepler_elements_crs);
GNSENSORS_STATIC_ASSERT(offsetof(KeplerElements, cic) == 104, kepler_elements_cic);
GNSENSORS_STATIC_ASSERT(offsetof(KeplerElements, cis) == 112, kepler_elements_cis);

/** A GPS or QZSS LNAV ephemeris and clock (IS-GPS-200 20.3.3.3 and 20.3.3.4; IS-QZSS). */
typedef struct GpsEphemeris {
    int32_t prn;             /**< 1..32 GPS, 193..202 QZSS (selects the QZSS default fit interval) */
    int32_t week;            /**< full GPS week of toe, the 10-bit WN with its rollovers resolved, >= 0 */
    double toe;              /**< reference time of the ephemeris, s of week, [0, 604800) */
    double toc;              /**< reference time of the clock, s of week (may lie in the week before or after) */
    double af0;              /**< clock bias, s */
    double af1;              /**< clock drift, s/s */
    double af2;              /**< clock drift rate, s/s^2 */
    double tgd;              /**< group delay T_GD, s (L1 C/A; an L2 P(Y) user scales it by (77/60)^2) */
    KeplerElements kepler;   /**< the orbit */
    double fitIntervalHours; /**< fit interval, h; 0 for the default (see the top of this header) */
    double accuracyM;        /**< URA as metres (the nominal value of the URA index), not read */
    int32_t iode;            /**< issue of data, ephemeris; not read */
    int32_t iodc;            /**< issue of data, clock; not read */
    uint32_t health;         /**< the 6-bit SV health, 0 healthy; not read */
    int32_t reserved;        /**< not read */
} GpsEphemeris;

GNSENSORS_STATIC_ASSERT(sizeof(GpsEphemeris) == 208, gps_ephemeris_size);
GNSENSORS_STATIC_ASSERT(offsetof(GpsEphemeris, prn) == 0, gps_ephemeris_prn);
GNSENSORS_STATIC_ASSERT(offsetof(GpsEphemeris, week) == 4, gps_ephemeris_week);
GNSENSORS_STATIC_ASSERT(offsetof(GpsEphemeris, toe) == 8, gps_ephemeris_toe);
GNSENSORS_STATIC_ASSERT(offsetof(GpsEphemeris, toc) == 16, gps_ephemeris_toc);
GNSENSORS_STATIC_ASSERT(offsetof(GpsEphemeris, af0) == 24, gps_ephemeris_af0);
GNSENSORS_STATIC_ASSERT(offsetof(GpsEphemeris, af1) == 32, gps_ephemeris_af1);
GNSENSORS_STATIC_ASSERT(offsetof(GpsEphemeris, af2) == 40, gps_ephemeris_af2);
GNSENSORS_STATIC_ASSERT(offsetof(GpsEphemeris, tgd) == 48, gps_ephemeris_tgd);
GNSENSORS_STATIC_ASSERT(offsetof(GpsEphemeris, kepler) == 56, gps_ephemeris_kepler);
GNSENSORS_STATIC_ASSERT(offsetof(GpsEphemeris, fitIntervalHours) == 176, gps_ephemeris_fit);
GNSENSORS_STATIC_ASSERT(offsetof(GpsEphemeris, accuracyM) == 184, gps_ephemeris_accuracy);
GNSENSORS_STATIC_ASSERT(offsetof(GpsEphemeris, iode) == 192, gps_ephemeris_iode);
GNSENSORS_STATIC_ASSERT(offsetof(GpsEphemeris, iodc) == 196, gps_ephemeris_iodc);
GNSENSORS_STATIC_ASSERT(offsetof(GpsEphemeris, health) == 200, gps_ephemeris_health);
GNSENSORS_STATIC_ASSERT(offsetof(GpsEphemeris, reserved) == 204, gps_ephemeris_reserved);

/** Galileo I/NAV and F/NAV message types of GalEphemeris::navType. */
#define GNSENSORS_GAL_INAV 1
#define GNSENSORS_GAL_FNAV 2

/** A Galileo I/NAV or F/NAV ephemeris and clock (Galileo OS SIS ICD 5.1.1 to 5.1.5). */
typedef struct GalEphemeris {
    int32_t svid;            /**< satellite 1..36 */
    int32_t week;            /**< Galileo week of toe (GST, full GPS week - 1024), >= 0 */
    double toe;              /**< reference time of the ephemeris, s of week, [0, 604800) */
    double toc;              /**< reference time of the clock, s of week */
    double af0;              /**< clock bias, s */
    double af1;              /**< clock drift, s/s */
    double af2;              /**< clock drift rate, s/s^2 */
    double bgdE1E5a;         /**< broadcast group delay E1-E5a, s */
    double bgdE1E5b;         /**< broadcast group delay E1-E5b, s (I/NAV only; 0 in F/NAV) */
    KeplerElements kepler;   /**< the orbit */
    double fitIntervalHours; /**< fit interval, h; 0 for the default (see the top of this header) */
    double sisaM;            /**< signal-in-space accuracy, m; not read */
    int32_t iodNav;          /**< issue of data of the navigation batch; not read */
    int32_t navType;         /**< GNSENSORS_GAL_INAV or GNSENSORS_GAL_FNAV: the message the clock came from */
    uint32_t health;         /**< signal health and data validity bits as the navigation file packs them
                                  (bit 0 E1-B DVS, 1-2 E1-B HS, 3 E5a DVS, 4-5 E5a HS, 6 E5b DVS, 7-8 E5b HS),
                                  0 healthy; not read */
    int32_t reserved;        /**< not read */
} GalEphemeris;

GNSENSORS_STATIC_ASSERT(sizeof(GalEphemeris) == 216, gal_ephemeris_size);
GNSENSORS_STATIC_ASSERT(offsetof(GalEphemeris, svid) == 0, gal_ephemeris_svid);
GNSENSORS_STATIC_ASSERT(offsetof(GalEphemeris, week) == 4, gal_ephemeris_week);
GNSENSORS_STATIC_ASSERT(offsetof(GalEphemeris, toe) == 8, gal_ephemeris_toe);
GNSENSORS_STATIC_ASSERT(offsetof(GalEphemeris, toc) == 16, gal_ephemeris_toc);
GNSENSORS_STATIC_ASSERT(offsetof(GalEphemeris, af0) == 24, gal_ephemeris_af0);
GNSENSORS_STATIC_ASSERT(offsetof(GalEphemeris, af1) == 32, gal_ephemeris_af1);
GNSENSORS_STATIC_ASSERT(offsetof(GalEphemeris, af2) == 40, gal_ephemeris_af2);
GNSENSORS_STATIC_ASSERT(offsetof(GalEphemeris, bgdE1E5a) == 48, gal_ephemeris_bgd_e1e5a);
GNSENSORS_STATIC_ASSERT(offsetof(GalEphemeris, bgdE1E5b) == 56, gal_ephemeris_bgd_e1e5b);
GNSENSORS_STATIC_ASSERT(offsetof(GalEphemeris, kepler) == 64, gal_ephemeris_kepler);
GNSENSORS_STATIC_ASSERT(offsetof(GalEphemeris, fitIntervalHours) == 184, gal_ephemeris_fit);
GNSENSORS_STATIC_ASSERT(offsetof(GalEphemeris, sisaM) == 192, gal_ephemeris_sisa);
GNSENSORS_STATIC_ASSERT(offsetof(GalEphemeris, iodNav) == 200, gal_ephemeris_iod_nav);
GNSENSORS_STATIC_ASSERT(offsetof(GalEphemeris, navType) == 204, gal_ephemeris_nav_type);
GNSENSORS_STATIC_ASSERT(offsetof(GalEphemeris, health) == 208, gal_ephemeris_health);
GNSENSORS_STATIC_ASSERT(offsetof(GalEphemeris, reserved) == 212, gal_ephemeris_reserved);

/** A BDS D1 (MEO, IGSO) or D2 (GEO) ephemeris and clock (BDS-SIS-ICD-B1I 5.2.4). */
typedef struct BdsEphemeris {
    int32_t prn;             /**< satellite 1..63 */
    int32_t week;            /**< BDS week of toe (BDT, week 0 from 1 January 2006), >= 0 */
    double toe;              /**< reference time of the ephemeris, BDT s of week, [0, 604800) */
    double toc;              /**< reference time of the clock, BDT s of week */
    double a0;               /**< clock bias, s */
    double a1;               /**< clock drift, s/s */
    double a2;               /**< clock drift rate, s/s^2 */
    double tgd1;             /**< group delay of B1I, s */
    double tgd2;             /**< group delay of B2I, s; not read */
    KeplerElements kepler;   /**< the orbit */
    double fitIntervalHours; /**< fit interval, h; 0 for the default (see the top of this header) */
    double accuracyM;        /**< URA as metres; not read */
    int32_t aode;            /**< age of data, ephemeris; not read */
    int32_t aodc;            /**< age of data, clock; not read */
    uint32_t health;         /**< SatH1, 0 healthy; not read */
    int32_t geo;             /**< 1 for a GEO satellite (prn 1..5 and 59..63), whose orbit the documents give in an
                                  inertial frame rotated by -5 degrees; 0 for MEO and IGSO; other values refused */
} BdsEphemeris;

GNSENSORS_STATIC_ASSERT(sizeof(BdsEphemeris) == 216, bds_ephemeris_size);
GNSENSORS_STATIC_ASSERT(offsetof(BdsEphemeris, prn) == 0, bds_ephemeris_prn);
GNSENSORS_STATIC_ASSERT(offsetof(BdsEphemeris, week) == 4, bds_ephemeris_week);
GNSENSORS_STATIC_ASSERT(offsetof(BdsEphemeris, toe) == 8, bds_ephemeris_toe);
GNSENSORS_STATIC_ASSERT(offsetof(BdsEphemeris, toc) == 16, bds_ephemeris_toc);
GNSENSORS_STATIC_ASSERT(offsetof(BdsEphemeris, a0) == 24, bds_ephemeris_a0);
GNSENSORS_STATIC_ASSERT(offsetof(BdsEphemeris, a1) == 32, bds_ephemeris_a1);
GNSENSORS_STATIC_ASSERT(offsetof(BdsEphemeris, a2) == 40, bds_ephemeris_a2);
GNSENSORS_STATIC_ASSERT(offsetof(BdsEphemeris, tgd1) == 48, bds_ephemeris_tgd1);
GNSENSORS_STATIC_ASSERT(offsetof(BdsEphemeris, tgd2) == 56, bds_ephemeris_tgd2);
GNSENSORS_STATIC_ASSERT(offsetof(BdsEphemeris, kepler) == 64, bds_ephemeris_kepler);
GNSENSORS_STATIC_ASSERT(offsetof(BdsEphemeris, fitIntervalHours) == 184, bds_ephemeris_fit);
GNSENSORS_STATIC_ASSERT(offsetof(BdsEphemeris, accuracyM) == 192, bds_ephemeris_accuracy);
GNSENSORS_STATIC_ASSERT(offsetof(BdsEphemeris, aode) == 200, bds_ephemeris_aode);
GNSENSORS_STATIC_ASSERT(offsetof(BdsEphemeris, aodc) == 204, bds_ephemeris_aodc);
GNSENSORS_STATIC_ASSERT(offsetof(BdsEphemeris, health) == 208, bds_ephemeris_health);
GNSENSORS_STATIC_ASSERT(offsetof(BdsEphemeris, geo) == 212, bds_ephemeris_geo);

/** A GLONASS ephemeris: the PZ-90 state vector at tb with the luni-solar accelerations, and the clock (GLONASS
 *  ICD 4.4, table 4.5; units as the ICD publishes them, kilometres for the state). */
typedef struct GloEphemeris {
    int32_t slot;            /**< orbital slot n, 1..24 (or beyond for spares); not read */
    int32_t freqNum;         /**< frequency channel k, -7..+6: L1 = 1602 MHz + k * 0.5625 MHz; not read */
    int32_t n4;              /**< four-year interval of the reference day (as GloTime::fourYearNum) */
    int32_t nt;              /**< day of the reference within the interval (as GloTime::dayNum), 1..1461 */
    double tb;               /**< reference time, s of the GLONASS day (the ICD's 15-minute index times 900 s) */
    double pos[3];           /**< position x, y, z at tb, km, PZ-90 */
    double vel[3];           /**< velocity at tb, km/s, PZ-90 */
    double acc[3];           /**< luni-solar acceleration, km/s^2, PZ-90, held constant over the interval */
    double tauN;             /**< tau_n: correction to the satellite's time relative to GLONASS time, s */
    double gammaN;           /**< gamma_n: relative deviation of the carrier frequency, dimensionless */
    double dTauN;            /**< delta tau_n: L2 minus L1 signal delay, s; not read (L1 needs no correction) */
    double fitIntervalHours; /**< fit interval, h; 0 for the default (see the top of this header) */
    uint32_t health;         /**< B_n health (its most significant bit set: unhealthy), 0 healthy; not read */
    int32_t ageDays;         /**< E_n, age of the data in days; not read */
} GloEphemeris;

GNSENSORS_STATIC_ASSERT(sizeof(GloEphemeris) == 136, glo_ephemeris_size);
GNSENSORS_STATIC_ASSERT(offsetof(GloEphemeris, slot) == 0, glo_ephemeris_slot);
GNSENSORS_STATIC_ASSERT(offsetof(GloEphemeris, freqNum) == 4, glo_ephemeris_freq_num);
GNSENSORS_STATIC_ASSERT(offsetof(GloEphemeris, n4) == 8, glo_ephemeris_n4);
GNSENSORS_STATIC_ASSERT(offsetof(GloEphemeris, nt) == 12, glo_ephemeris_nt);
GNSENSORS_STATIC_ASSERT(offsetof(GloEphemeris, tb) == 16, glo_ephemeris_tb);
GNSENSORS_STATIC_ASSERT(offsetof(GloEphemeris, pos) == 24, glo_ephemeris_pos);
GNSENSORS_STATIC_ASSERT(offsetof(GloEphemeris, vel) == 48, glo_ephemeris_vel);
GNSENSORS_STATIC_ASSERT(offsetof(GloEphemeris, acc) == 72, glo_ephemeris_acc);
GNSENSORS_STATIC_ASSERT(offsetof(GloEphemeris, tauN) == 96, glo_ephemeris_tau_n);
GNSENSORS_STATIC_ASSERT(offsetof(GloEphemeris, gammaN) == 104, glo_ephemeris_gamma_n);
GNSENSORS_STATIC_ASSERT(offsetof(GloEphemeris, dTauN) == 112, glo_ephemeris_d_tau_n);
GNSENSORS_STATIC_ASSERT(offsetof(GloEphemeris, fitIntervalHours) == 120, glo_ephemeris_fit);
GNSENSORS_STATIC_ASSERT(offsetof(GloEphemeris, health) == 128, glo_ephemeris_health);
GNSENSORS_STATIC_ASSERT(offsetof(GloEphemeris, ageDays) == 132, glo_ephemeris_age_days);

/** A satellite's state at one instant. The clock bias is the satellite's time minus the system's time, so a
 *  pseudorange is corrected by adding c * (clockBias - groupDelay) for the first signal of the system (GPS L1 C/A,
 *  Galileo E1, BDS B1I, GLONASS L1). */
typedef struct SatState {
    double pos[3];     /**< ECEF position x, y, z, m */
    double vel[3];     /**< ECEF velocity, m/s (in the rotating frame) */
    double clockBias;  /**< satellite clock minus system time, s: the clock polynomial plus relativity */
    double clockDrift; /**< its rate, s/s (the relativistic term's rate included) */
    double relativity; /**< the relativistic correction F e sqrt(A) sin(E_k), s, already in clockBias (0 for
                            GLONASS, whose tau_n and gamma_n contain it) */
    double groupDelay; /**< group delay of the first signal, s, not in clockBias: GPS and QZSS T_GD, Galileo BGD
                            E1-E5b (I/NAV) or E1-E5a (F/NAV), BDS T_GD1, GLONASS 0 */
    int32_t valid;     /**< 1 */
    int32_t reserved;  /**< written 0 */
} SatState;

GNSENSORS_STATIC_ASSERT(sizeof(SatState) == 88, sat_state_size);
GNSENSORS_STATIC_ASSERT(offsetof(SatState, pos) == 0, sat_state_pos);
GNSENSORS_STATIC_ASSERT(offsetof(SatState, vel) == 24, sat_state_vel);
GNSENSORS_STATIC_ASSERT(offsetof(SatState, clockBias) == 48, sat_state_clock_bias);
GNSENSORS_STATIC_ASSERT(offsetof(SatState, clockDrift) == 56, sat_state_clock_drift);
GNSENSORS_STATIC_ASSERT(offsetof(SatState, relativity) == 64, sat_state_relativity);
GNSENSORS_STATIC_ASSERT(offsetof(SatState, groupDelay) == 72, sat_state_group_delay);
GNSENSORS_STATIC_ASSERT(offsetof(SatState, valid) == 80, sat_state_valid);
GNSENSORS_STATIC_ASSERT(offsetof(SatState, reserved) == 84, sat_state_reserved);

/** State of a GPS or QZSS satellite from its LNAV ephemeris, with IS-GPS-200's constants (mu = 3.986005e14
 *  m^3/s^2, Omega_e dot = 7.2921151467e-5 rad/s, F = -4.442807633e-10 s/m^1/2).
 *  @param[in]  eph    the ephemeris; fields marked "not read" are not.
 *  @param[in]  t      GPS time: rollover, week and sec are read (the full week rollover * 1024 + week; sec any
 *                     finite value, not necessarily in [0, 604800)); valid and reserved are not.
 *  @param[out] state  the state at t; written only when GNSENSORS_ORBIT_OK is returned.
 *  @return GNSENSORS_ORBIT_OK, GNSENSORS_ORBIT_BAD_INPUT (also for a state that overflows), GNSENSORS_ORBIT_OUTSIDE_FIT
 *          or GNSENSORS_ORBIT_NO_CONVERGENCE. The clock's time from toc is taken as t - toe plus toe - toc folded
 *          into half a week, so a toc in the week before or after toe's is read the way the documents mean. */
GNSENSORS_API int32_t GpsEph2SatState(const GpsEphemeris *eph, const GpsTime *t, SatState *state);

/** State of a Galileo satellite from its I/NAV or F/NAV ephemeris, with the OS SIS ICD's constants
 *  (mu = 3.986004418e14 m^3/s^2, Omega_e dot = 7.2921151467e-5 rad/s, F = -4.442807309e-10 s/m^1/2).
 *  @param[in]  eph    the ephemeris; navType must be GNSENSORS_GAL_INAV or GNSENSORS_GAL_FNAV.
 *  @param[in]  t      Galileo System Time: week (GST) and sec are read; valid is not.
 *  @param[out] state  the state at t; written only when GNSENSORS_ORBIT_OK is returned.
 *  @return as GpsEph2SatState. */
GNSENSORS_API int32_t GalEph2SatState(const GalEphemeris *eph, const GalTime *t, SatState *state);

/** State of a BDS satellite from its D1 or D2 ephemeris, with the BDS ICD's constants (CGCS2000:
 *  mu = 3.986004418e14 m^3/s^2, Omega_e dot = 7.2921150e-5 rad/s, F = -4.442807309e-10 s/m^1/2). A GEO satellite's
 *  position is formed in the inertial frame of the document, rotated by -5 degrees about x and by
 *  Omega_e dot * t_k about z.
 *  @param[in]  eph    the ephemeris.
 *  @param[in]  t      BDS time in the layout of GpsTime2Bd2Time: week holds the full BDS week and sec the BDT
 *                     seconds; rollover, reserved and valid are not read.
 *  @param[out] state  the state at t; written only when GNSENSORS_ORBIT_OK is returned.
 *  @return as GpsEph2SatState. */
GNSENSORS_API int32_t BdsEph2SatState(const BdsEphemeris *eph, const GpsTime *t, SatState *state);

/** State of a GLONASS satellite: the equations of motion of the GLONASS ICD (appendix A.3.1.2: the central
 *  field with the J2 term in the rotating PZ-90 frame, plus the broadcast luni-solar acceleration) integrated from
 *  tb to t by 4th-order Runge-Kutta in equal steps of at most 60 s (ceil(|t - tb| / 60) steps), with the ICD's
 *  constants (mu = 398600.4418e9 m^3/s^2, a_e = 6378136 m, J2 = 1082625.75e-9, omega_E = 7.292115e-5 rad/s). The
 *  clock: clockBias = -tau_n + gamma_n (t - tb), clockDrift = gamma_n.
 *  @param[in]  eph    the ephemeris; n4, nt, tb, pos, vel, acc, tauN, gammaN and fitIntervalHours are read.
 *  @param[in]  t      GLONASS time: fourYearNum, dayNum and tod are read (valid is not); the time from tb is
 *                     ((fourYearNum - n4) * 1461 + dayNum - nt) * 86400 + tod - tb.
 *  @param[out] state  the state at t, metres and m/s in PZ-90; written only when GNSENSORS_ORBIT_OK is returned.
 *  @return as GpsEph2SatState (never GNSENSORS_ORBIT_NO_CONVERGENCE); GNSENSORS_ORBIT_BAD_INPUT also for a
 *          fitIntervalHours above 48 (which bounds the integration at 1440 steps), for a position within
 *          1000 km of the Earth's centre, for a state at tb whose two-body orbit (the central field alone, with
 *          the velocity made inertial) is not bound to the Earth or has its perigee within 1000 km of the centre,
 *          and for an integrated path that comes that close at any of its sample points. */
GNSENSORS_API int32_t GloEph2SatState(const GloEphemeris *eph, const GloTime *t, SatState *state);

GNSENSORS_END_DECLS

#endif /* GNSENSORS_ORBITS_H */

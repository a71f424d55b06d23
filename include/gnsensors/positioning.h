/* SPDX-License-Identifier: Apache-2.0 */
/* Single-point positioning of one epoch over every satellite system: ephemeris selection, the fix from code
 * pseudoranges on one frequency (broadcast ionosphere) or on two (the ionosphere-free combination), the receiver
 * velocity and clock drift from Doppler, and fault detection and exclusion by a chi-square test.
 *
 * Systems and signals. A measurement record carries up to three signals of one satellite in fixed slots; the
 * engine reads slot 0 for a single-frequency fix and slots 0 and 1 for a dual-frequency one:
 *   system    slot 0        slot 1           slot 2 (carried, not read)
 *   GPS       L1 C/A        L2 P(Y) or L2C   L5
 *   Galileo   E1            E5a              E5b
 *   BDS       B1I           B3I              B2I
 *   QZSS      L1 C/A        L2C              L5
 *   GLONASS   G1 C/A        G2 C/A or P      -
 * Each system's broadcast clock refers to a combination its document names; the engine applies the group delays
 * that turn a signal into that reference:
 *   GPS, QZSS  single: P1 - c T_GD; dual: the L1/L2 ionosphere-free combination needs none (T_GD is defined
 *              from it);
 *   Galileo    single E1 with the I/NAV clock: - c BGD(E1,E5b); dual E1/E5a with the F/NAV clock: none (the
 *              F/NAV clock refers to that combination). A single-frequency fix selects I/NAV records only, a
 *              dual one F/NAV records only;
 *   BDS        the clock refers to B3I: B1I - c T_GD1, B3I as it is; the dual fix combines the corrected pair;
 *   GLONASS    tau_n refers to G1: G1 as it is, G2 - c dTau_n (dTauN of the record, 0 when not broadcast).
 * In a dual-frequency fix a satellite without a usable second code is not used (reported with
 * GNSENSORS_POSITIONING_SAT_NO_SECOND_FREQUENCY): mixing ionosphere-corrected single codes with the combination
 * would bring back the broadcast model's errors the combination removes.
 *
 * Clocks. The fix estimates one receiver clock per system present in the epoch (x, y, z, then a clock in
 * metres for each system used, in the order GPS, Galileo, BDS, QZSS, GLONASS, and BDS-3 last): each clock
 * absorbs that system's time scale offset from GPS time and its receiver hardware delay. BDS-3 satellites
 * (numbers 19 and above) have a clock apart from BDS-2's, since receivers delay the two generations' signals
 * differently by metres; PositioningSolution::clock reports BDS-3's for BDS when it has one. Time scales are converted
 * exactly (GPS to Galileo by the week number, to BDS by 14 s and 1356 weeks, to GLONASS through UTC with the library's
 * leap seconds); the velocity fix estimates one clock drift (one oscillator drives every channel).
 *
 * Models. Satellite states by the orbits family (GpsEph2SatState and its siblings) at the signal's transmission
 * time; the range with the Earth's rotation during the travel (GeometricRange); the broadcast ionosphere
 * (KlobucharIonoDelay, the GPS coefficients, scaled to each signal's carrier: (1575.42 MHz / f)^2) for a single
 * frequency; the troposphere by SaastamoinenTropoDelay with the standard atmosphere and the options' humidity.
 * Weights: a code measurement has the variance
 *   sigma^2 = k_sys^2 k_if^2 (a^2 + b^2 / sin^p(el))
 * with a, b and p of the options, k_sys the options' factor of the system and k_if the noise
 * gain of the ionosphere-free combination, sqrt(g1^2 + g2^2) with g1 = f1^2 / (f1^2 - f2^2) and
 * g2 = f2^2 / (f1^2 - f2^2) (1 for a single frequency). A Doppler measurement has the variance
 * sigma_d^2 (1 + 1 / sin^2(el)) / 2 with sigma_d of the options.
 *
 * Fault detection and exclusion. With raim on, after the fix converges the weighted sum of squared residuals
 * (chi-square distributed with n - p degrees of freedom when the variances hold) is compared with the quantile
 * of the chi-square distribution at the options' false-alarm probability; when it exceeds it the satellite
 * with the largest normalised residual |v_i| / (sigma_i sqrt(r_i)) (r_i its redundancy number) is excluded, the
 * fix is solved again and tested again, at most maxExclusions times. The quantiles are a table generated with
 * Boost.Math (the generator is in the repository; the library does not need Boost).
 *
 * Memory and threads. Every call works only on the memory passed to it: none allocates, logs, blocks or keeps
 * state of its own; the ephemeris set is only read, so one set may serve any number of threads at once, each with
 * its own PositioningState and outputs. Pointers are never tested for null except where a parameter says "may be
 * null", and never retained. */
#ifndef GNSENSORS_POSITIONING_H
#define GNSENSORS_POSITIONING_H

#include <stddef.h>
#include <stdint.h>

#include "gnsensors/atmosphere.h"
#include "gnsensors/estimation.h"
#include "gnsensors/export.h"
#include "gnsensors/gnss_time.h"
#include "gnsensors/orbits.h"

GNSENSORS_BEGIN_DECLS

/* ---- Result codes ---- */

/** The epoch was solved; the outputs are written. */
#define GNSENSORS_POSITIONING_OK 0
/** An argument is not finite, out of range or inconsistent (a count above the largest, a capacity below the
 *  measurement count, an unknown system, duplicate satellites, bad options); every output untouched. */
#define GNSENSORS_POSITIONING_BAD_INPUT 1
/** Fewer usable satellites than unknowns (3 plus one clock per system used); the solution says how many. */
#define GNSENSORS_POSITIONING_TOO_FEW_SATELLITES 2
/** The normal equations are singular or not finite. */
#define GNSENSORS_POSITIONING_SINGULAR 3
/** The iteration did not converge. */
#define GNSENSORS_POSITIONING_NO_CONVERGENCE 4
/** The geometry's GDOP exceeds the options' limit. */
#define GNSENSORS_POSITIONING_GDOP_TOO_HIGH 5
/** The residual test still fails after the largest number of exclusions (the position of the last fix is
 *  written, flagged by this status). */
#define GNSENSORS_POSITIONING_FAULT_NOT_EXCLUDED 6
/** No ephemeris of the set serves the satellite at the time (PositioningSelectEphemeris). */
#define GNSENSORS_POSITIONING_NO_EPHEMERIS 7

/* ---- Sizes ---- */

/** The largest number of measurements of one epoch; more are refused with GNSENSORS_POSITIONING_BAD_INPUT. */
#define GNSENSORS_POSITIONING_MAX_SATELLITES 64
/** The largest number of ephemeris records of a set (about a day of every system's broadcasts). */
#define GNSENSORS_POSITIONING_MAX_EPHEMERIDES 1048576
/** The largest number of exclusions of one epoch. */
#define GNSENSORS_POSITIONING_MAX_EXCLUSIONS 8
/** Signal slots of a measurement record. */
#define GNSENSORS_POSITIONING_SIGNALS 3
/** Number of systems. */
#define GNSENSORS_POSITIONING_SYSTEMS 5

/* ---- Systems: index values, and the bits of PositioningOptions::systems (1 << index) ---- */

/** GPS (time scale GPS time). */
#define GNSENSORS_POSITIONING_GPS 0
/** Galileo (Galileo System Time). */
#define GNSENSORS_POSITIONING_GALILEO 1
/** BDS (BDS time). */
#define GNSENSORS_POSITIONING_BDS 2
/** QZSS (GPS time); satellite numbers 1..10 are PRN 193..202. */
#define GNSENSORS_POSITIONING_QZSS 3
/** GLONASS (GLONASS time, UTC(SU) + 3 h). */
#define GNSENSORS_POSITIONING_GLONASS 4
/** Every system's bit. */
#define GNSENSORS_POSITIONING_ALL_SYSTEMS 0x1Fu

/* ---- Flags of a PositioningSignal ---- */

/** code holds a pseudorange. */
#define GNSENSORS_POSITIONING_HAS_CODE 0x1u
/** phase holds a carrier phase. */
#define GNSENSORS_POSITIONING_HAS_PHASE 0x2u
/** doppler holds a Doppler shift. */
#define GNSENSORS_POSITIONING_HAS_DOPPLER 0x4u
/** cn0 holds a carrier-to-noise density. */
#define GNSENSORS_POSITIONING_HAS_CN0 0x8u
/** The tracking loop lost lock since the previous epoch (the phase may have slipped). */
#define GNSENSORS_POSITIONING_LOSS_OF_LOCK 0x10u
/** The phase may be off by half a cycle (the navigation bits are not yet resolved). */
#define GNSENSORS_POSITIONING_HALF_CYCLE 0x20u

/** One signal of a satellite at one epoch. A value counts only when its flag is set. */
typedef struct PositioningSignal {
    double code;      /**< pseudorange, m, in (0, 1e8) */
    double phase;     /**< carrier phase, cycles */
    double doppler;   /**< Doppler shift, Hz (positive for an approaching satellite) */
    double cn0;       /**< carrier-to-noise density, dB-Hz */
    uint32_t flags;   /**< GNSENSORS_POSITIONING_HAS_... and the lock flags */
    int32_t reserved; /**< not read */
} PositioningSignal;

GNSENSORS_STATIC_ASSERT(sizeof(PositioningSignal) == 40, positioning_signal_size);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSignal, code) == 0, positioning_signal_code);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSignal, phase) == 8, positioning_signal_phase);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSignal, doppler) == 16, positioning_signal_doppler);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSignal, cn0) == 24, positioning_signal_cn0);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSignal, flags) == 32, positioning_signal_flags);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSignal, reserved) == 36, positioning_signal_reserved);

/** One satellite's measurements at one epoch (the slots of each system at the top of this header). */
typedef struct PositioningMeasurement {
    int32_t system;     /**< GNSENSORS_POSITIONING_GPS ... GNSENSORS_POSITIONING_GLONASS */
    int32_t sat;        /**< satellite number in its system: GPS PRN 1..32, Galileo 1..36, BDS 1..63, QZSS
                             1..10, GLONASS slot 1..27 */
    int32_t gloChannel; /**< GLONASS frequency channel -7..6, which the ephemeris' freqNum must equal, or any
                             other value to take the ephemeris' channel; read only for GLONASS */
    int32_t reserved;   /**< not read */
    PositioningSignal signal[GNSENSORS_POSITIONING_SIGNALS]; /**< the signal slots */
} PositioningMeasurement;

GNSENSORS_STATIC_ASSERT(sizeof(PositioningMeasurement) == 136, positioning_measurement_size);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningMeasurement, system) == 0, positioning_measurement_system);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningMeasurement, sat) == 4, positioning_measurement_sat);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningMeasurement, gloChannel) == 8, positioning_measurement_glo_channel);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningMeasurement, reserved) == 12, positioning_measurement_reserved);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningMeasurement, signal) == 16, positioning_measurement_signal);

/** The broadcast record of one of the systems' types, chosen by PositioningEphemeris::system. */
typedef union PositioningEphemerisData {
    GpsEphemeris gps; /**< GPS and QZSS (prn 193..202 for QZSS) */
    GalEphemeris gal; /**< Galileo */
    BdsEphemeris bds; /**< BDS */
    GloEphemeris glo; /**< GLONASS */
} PositioningEphemerisData;

GNSENSORS_STATIC_ASSERT(sizeof(PositioningEphemerisData) == 216, positioning_ephemeris_data_size);

/** One broadcast ephemeris of a caller-owned set. A set is an array of these sorted by system, then satellite
 *  (PositioningSortEphemerides sorts one); the selection reads only the records of the satellite it looks for,
 *  found by binary search, so a record out of that order is never selected. */
typedef struct PositioningEphemeris {
    int32_t system;               /**< GNSENSORS_POSITIONING_GPS ... GNSENSORS_POSITIONING_GLONASS */
    int32_t sat;                  /**< satellite number as in PositioningMeasurement */
    int32_t reserved[2];          /**< not read */
    PositioningEphemerisData eph; /**< the record of the system's type */
} PositioningEphemeris;

GNSENSORS_STATIC_ASSERT(sizeof(PositioningEphemeris) == 232, positioning_ephemeris_size);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningEphemeris, system) == 0, positioning_ephemeris_system);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningEphemeris, sat) == 4, positioning_ephemeris_sat);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningEphemeris, reserved) == 8, positioning_ephemeris_reserved);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningEphemeris, eph) == 16, positioning_ephemeris_eph);

/** Galileo message choices of PositioningSelectEphemeris. */
#define GNSENSORS_POSITIONING_NAV_ANY 0
/** I/NAV only (a single-frequency E1 fix, or E1/E5b). */
#define GNSENSORS_POSITIONING_NAV_INAV 1
/** F/NAV only (an E1/E5a fix). */
#define GNSENSORS_POSITIONING_NAV_FNAV 2

/** The record a selection chose. */
typedef struct PositioningSelection {
    int32_t index;    /**< index of the record in the set */
    int32_t reserved; /**< written 0 */
    double ageS;      /**< t minus the record's reference time (toe, or tb), s */
} PositioningSelection;

GNSENSORS_STATIC_ASSERT(sizeof(PositioningSelection) == 16, positioning_selection_size);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSelection, index) == 0, positioning_selection_index);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSelection, reserved) == 4, positioning_selection_reserved);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSelection, ageS) == 8, positioning_selection_age);

/** What the fix does and how it weighs. PositioningDefaultOptions fills the documented defaults. */
typedef struct PositioningOptions {
    uint32_t systems;           /**< bits 1 << GNSENSORS_POSITIONING_...: the systems used; default all */
    int32_t frequencies;        /**< 1 single (slot 0 with the broadcast ionosphere), 2 dual (ionosphere-free
                                     from slots 0 and 1); default 1 */
    int32_t raim;               /**< 1: fault detection and exclusion; 0: off; default 1 */
    int32_t velocity;           /**< 1: velocity and clock drift from Doppler; 0: not; default 1 */
    int32_t maxExclusions;      /**< 0..GNSENSORS_POSITIONING_MAX_EXCLUSIONS; default 3 */
    int32_t falseAlarmExponent; /**< the test's false-alarm probability 10^-k, k in 1..7; default 3 */
    int32_t klobucharValid;     /**< 1: klobuchar holds the broadcast coefficients; 0: no ionosphere model (a
                                     single-frequency fix then leaves the ionosphere in the residuals) */
    int32_t elevationExponent;  /**< p of the code variance's b^2 / sin^p(el), 1..4; 0 stands for 2 */
    KlobucharCoeffs klobuchar;  /**< the GPS broadcast coefficients */
    double elevationMaskRad;    /**< satellites below are not used, [0, pi/2); default 15 degrees */
    double cn0MaskDbHz;         /**< slot-0 (and, for dual, slot-1) C/N0 below is not used, when given; 0: none */
    double maxGdop;             /**< epochs with a larger GDOP are refused; default 30 */
    double sigmaA;              /**< a of the code variance, m, > 0; default 0.2 */
    double sigmaB;              /**< b of the code variance, m, >= 0; default 0.4 */
    double sigmaDoppler;        /**< sigma_d of the Doppler variance, m/s, > 0; default 0.05 */
    double systemFactor[GNSENSORS_POSITIONING_SYSTEMS]; /**< k_sys of each system, > 0; default 1, GLONASS 1.5 */
    double humidity; /**< relative humidity of the troposphere model, [0, 1]; default 0.5 */
} PositioningOptions;

GNSENSORS_STATIC_ASSERT(sizeof(PositioningOptions) == 192, positioning_options_size);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningOptions, systems) == 0, positioning_options_systems);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningOptions, frequencies) == 4, positioning_options_frequencies);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningOptions, raim) == 8, positioning_options_raim);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningOptions, velocity) == 12, positioning_options_velocity);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningOptions, maxExclusions) == 16, positioning_options_max_exclusions);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningOptions, falseAlarmExponent) == 20, positioning_options_pfa);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningOptions, klobucharValid) == 24, positioning_options_klobuchar_valid);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningOptions, elevationExponent) == 28, positioning_options_elevation_exponent);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningOptions, klobuchar) == 32, positioning_options_klobuchar);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningOptions, elevationMaskRad) == 96, positioning_options_mask);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningOptions, cn0MaskDbHz) == 104, positioning_options_cn0_mask);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningOptions, maxGdop) == 112, positioning_options_max_gdop);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningOptions, sigmaA) == 120, positioning_options_sigma_a);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningOptions, sigmaB) == 128, positioning_options_sigma_b);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningOptions, sigmaDoppler) == 136, positioning_options_sigma_doppler);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningOptions, systemFactor) == 144, positioning_options_system_factor);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningOptions, humidity) == 184, positioning_options_humidity);

/** A caller-owned engine state: the last fix, from which the next epoch's iteration starts. A zeroed record
 *  (valid 0) starts from the Earth's centre. */
typedef struct PositioningState {
    double ecef[3];   /**< the last solved position, m */
    int32_t valid;    /**< 1 when ecef holds a position */
    int32_t reserved; /**< not read */
} PositioningState;

GNSENSORS_STATIC_ASSERT(sizeof(PositioningState) == 32, positioning_state_size);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningState, ecef) == 0, positioning_state_ecef);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningState, valid) == 24, positioning_state_valid);

/* ---- Flags of a PositioningSatResult ---- */

/** Used in the final position fix. */
#define GNSENSORS_POSITIONING_SAT_USED 0x1u
/** Excluded by the residual test. */
#define GNSENSORS_POSITIONING_SAT_EXCLUDED 0x2u
/** Below the elevation mask. */
#define GNSENSORS_POSITIONING_SAT_BELOW_MASK 0x4u
/** Below the C/N0 mask. */
#define GNSENSORS_POSITIONING_SAT_LOW_CN0 0x8u
/** No healthy ephemeris within its fit interval (or its state failed). */
#define GNSENSORS_POSITIONING_SAT_NO_EPHEMERIS 0x10u
/** A dual-frequency fix and no usable code in slot 1. */
#define GNSENSORS_POSITIONING_SAT_NO_SECOND_FREQUENCY 0x20u
/** Its system is not in the options' set, or no code in slot 0. */
#define GNSENSORS_POSITIONING_SAT_NOT_SELECTED 0x40u
/** Used in the velocity fix. */
#define GNSENSORS_POSITIONING_SAT_DOPPLER_USED 0x80u

/** What became of one measurement record (the same index as the measurements). */
typedef struct PositioningSatResult {
    int32_t system;         /**< as the measurement */
    int32_t sat;            /**< as the measurement */
    uint32_t flags;         /**< GNSENSORS_POSITIONING_SAT_... */
    int32_t reserved;       /**< written 0 */
    double azimuth;         /**< rad, from the final position (0 when not computed) */
    double elevation;       /**< rad, from the final position (0 when not computed) */
    double residual;        /**< code residual of the final fix, measured minus modelled, m (also for an
                                 excluded satellite: against the fix without it) */
    double sigma;           /**< the code measurement's standard deviation, m */
    double dopplerResidual; /**< range-rate residual of the velocity fix, m/s */
} PositioningSatResult;

GNSENSORS_STATIC_ASSERT(sizeof(PositioningSatResult) == 56, positioning_sat_result_size);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSatResult, system) == 0, positioning_sat_result_system);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSatResult, sat) == 4, positioning_sat_result_sat);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSatResult, flags) == 8, positioning_sat_result_flags);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSatResult, reserved) == 12, positioning_sat_result_reserved);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSatResult, azimuth) == 16, positioning_sat_result_azimuth);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSatResult, elevation) == 24, positioning_sat_result_elevation);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSatResult, residual) == 32, positioning_sat_result_residual);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSatResult, sigma) == 40, positioning_sat_result_sigma);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSatResult, dopplerResidual) == 48, positioning_sat_result_doppler);

/** A satellite named by system and number. */
typedef struct PositioningSatId {
    int32_t system; /**< GNSENSORS_POSITIONING_GPS ... */
    int32_t sat;    /**< number in the system */
} PositioningSatId;

GNSENSORS_STATIC_ASSERT(sizeof(PositioningSatId) == 8, positioning_sat_id_size);

/** The fix of one epoch. */
typedef struct PositioningSolution {
    GpsTime time;           /**< the reception time tag of the epoch, as given */
    int32_t status;         /**< the result of the position fix (GNSENSORS_POSITIONING_...) */
    int32_t velocityStatus; /**< the result of the velocity fix; GNSENSORS_POSITIONING_TOO_FEW_SATELLITES when
                                 not asked for or too few Dopplers */
    int32_t iterations;     /**< iterations of the last position fix */
    int32_t used;           /**< satellites in the final position fix */
    int32_t candidates;     /**< satellites with a usable measurement and ephemeris */
    int32_t excludedCount;  /**< satellites excluded by the residual test */
    int32_t usedPerSystem[GNSENSORS_POSITIONING_SYSTEMS]; /**< satellites used of each system */
    int32_t clockMask;                                    /**< bit 1 << system set where clock[system] was estimated */
    double ecef[3];                                       /**< position, ECEF, m */
    double lla[3];                               /**< latitude, longitude (rad) and ellipsoidal height (m) of ecef */
    double clock[GNSENSORS_POSITIONING_SYSTEMS]; /**< receiver clock of each system (bit in clockMask), m; for
                                                      BDS the BDS-3 clock when BDS-3 satellites are used */
    double positionCov[9];  /**< covariance of ecef, m^2, row-major 3 x 3, from the a-priori variances, exactly
                                 symmetric */
    double velocity[3];     /**< velocity, ECEF, m/s (velocityStatus OK) */
    double enuVelocity[3];  /**< the velocity east, north, up, m/s */
    double clockDrift;      /**< receiver clock drift, m/s */
    double velocityCov[16]; /**< covariance of vx, vy, vz, drift, row-major 4 x 4, (m/s)^2, exactly symmetric */
    DopSet dop;             /**< DOPs of the final geometry, unweighted, with every clock estimated: pdop, hdop,
                                 vdop in the local frame, tdop of the first system's clock,
                                 gdop = sqrt(pdop^2 + tdop^2); dop.used = used */
    double chiSquare;       /**< the weighted sum of squared residuals of the final fix */
    double chiThreshold;    /**< its test threshold (0 when raim is off or without redundancy) */
    double hpl;             /**< horizontal protection level, m (0 without redundancy or raim off) */
    double vpl;             /**< vertical protection level, m */
    PositioningSatId excluded[GNSENSORS_POSITIONING_MAX_EXCLUSIONS]; /**< the excluded satellites, in order */
} PositioningSolution;

GNSENSORS_STATIC_ASSERT(sizeof(PositioningSolution) == 568, positioning_solution_size);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, time) == 0, positioning_solution_time);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, status) == 32, positioning_solution_status);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, velocityStatus) == 36, positioning_solution_velocity_status);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, iterations) == 40, positioning_solution_iterations);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, used) == 44, positioning_solution_used);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, candidates) == 48, positioning_solution_candidates);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, excludedCount) == 52, positioning_solution_excluded_count);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, usedPerSystem) == 56, positioning_solution_used_per_system);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, clockMask) == 76, positioning_solution_clock_mask);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, ecef) == 80, positioning_solution_ecef);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, lla) == 104, positioning_solution_lla);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, clock) == 128, positioning_solution_clock);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, positionCov) == 168, positioning_solution_position_cov);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, velocity) == 240, positioning_solution_velocity);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, enuVelocity) == 264, positioning_solution_enu_velocity);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, clockDrift) == 288, positioning_solution_clock_drift);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, velocityCov) == 296, positioning_solution_velocity_cov);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, dop) == 424, positioning_solution_dop);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, chiSquare) == 472, positioning_solution_chi_square);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, chiThreshold) == 480, positioning_solution_chi_threshold);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, hpl) == 488, positioning_solution_hpl);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, vpl) == 496, positioning_solution_vpl);
GNSENSORS_STATIC_ASSERT(offsetof(PositioningSolution, excluded) == 504, positioning_solution_excluded);

/** Fills the documented defaults (every system, single frequency, raim on, velocity on, 3 exclusions at a
 *  false-alarm probability of 1e-3, mask 15 degrees, no C/N0 mask, GDOP 30, a = 0.2 m, b = 0.4 m, p = 2,
 *  sigma_d 0.05 m/s, system factors 1 and GLONASS 1.5, humidity 0.5, no ionosphere coefficients).
 *  docs/positioning.md gives the weights measured best for a single-frequency fix (p = 4, GLONASS 3).
 *  @param[out] options  every field written. */
GNSENSORS_API void PositioningDefaultOptions(PositioningOptions *options);

/** Sorts an ephemeris set in place by system, then satellite, then reference time (a heap sort: no
 *  allocation, O(n log n)); records of the same key keep no particular order.
 *  @param[in,out] set    count records.
 *  @param[in]     count  0..GNSENSORS_POSITIONING_MAX_EPHEMERIDES.
 *  @return GNSENSORS_POSITIONING_OK, or GNSENSORS_POSITIONING_BAD_INPUT for a count out of range (set
 *          untouched). */
GNSENSORS_API int32_t PositioningSortEphemerides(PositioningEphemeris *set, int32_t count);

/** Selects the ephemeris that serves a satellite at a time: among the satellite's records (binary search in a
 *  sorted set) those that are healthy (GPS, QZSS and BDS health 0; Galileo the health and data-validity bits of
 *  the signals the message type serves, E1-B for I/NAV and E5a for F/NAV, all 0; GLONASS health 0), whose
 *  orbit and clock carry the same issue of data (GPS and QZSS: IODC's low 8 bits equal IODE), of the Galileo
 *  message asked for, of the GLONASS channel asked for, and whose fit interval (orbits.h) holds t; of these the
 *  one whose reference time is nearest t (ties: the later one).
 *  @param[in]  set         count records, sorted (PositioningSortEphemerides).
 *  @param[in]  count       0..GNSENSORS_POSITIONING_MAX_EPHEMERIDES.
 *  @param[in]  system      GNSENSORS_POSITIONING_GPS ... GNSENSORS_POSITIONING_GLONASS.
 *  @param[in]  sat         the satellite number.
 *  @param[in]  navType     Galileo: GNSENSORS_POSITIONING_NAV_ANY, _INAV or _FNAV; other systems ignore it.
 *  @param[in]  gloChannel  GLONASS: the channel the receiver tracks, -7..6, or any value outside that range to
 *                          accept every channel; other systems ignore it.
 *  @param[in]  t           GPS time (rollover, week and sec read; sec finite).
 *  @param[out] selection   the chosen record; written only on GNSENSORS_POSITIONING_OK.
 *  @return GNSENSORS_POSITIONING_OK, GNSENSORS_POSITIONING_NO_EPHEMERIS, or GNSENSORS_POSITIONING_BAD_INPUT
 *          (a count, system or Galileo message out of range, a non-finite time). */
GNSENSORS_API int32_t PositioningSelectEphemeris(const PositioningEphemeris *set, int32_t count, int32_t system,
                                                 int32_t sat, int32_t navType, int32_t gloChannel, const GpsTime *t,
                                                 PositioningSelection *selection);

/** The state of a satellite from a record of the set at a GPS time: the time converted into the record's
 *  system scale and the orbits family's function of the system called.
 *  @param[in]  eph    the record.
 *  @param[in]  t      GPS time (rollover, week and sec read).
 *  @param[out] state  written only on GNSENSORS_ORBIT_OK.
 *  @return the orbits family's result (GNSENSORS_ORBIT_OK, ..._BAD_INPUT also for an unknown system or a time
 *          that does not convert, ..._OUTSIDE_FIT, ..._NO_CONVERGENCE). */
GNSENSORS_API int32_t PositioningSatelliteState(const PositioningEphemeris *eph, const GpsTime *t, SatState *state);

/** Solves one epoch: the position fix (with fault detection and exclusion when asked) and, when asked, the
 *  velocity fix.
 *  @param[in,out] state        may be null (every epoch starts from the Earth's centre); otherwise its last
 *                              fix seeds the iteration, and a solved epoch stores its position there.
 *  @param[in]     options      the options (PositioningDefaultOptions); refused when out of range.
 *  @param[in]     set          setCount ephemeris records, sorted; only read.
 *  @param[in]     setCount     0..GNSENSORS_POSITIONING_MAX_EPHEMERIDES.
 *  @param[in]     rxTime       the reception time tag, GPS time (rollover, week, sec in [0, 604800)).
 *  @param[in]     meas         count measurement records, each satellite at most once.
 *  @param[in]     count        0..GNSENSORS_POSITIONING_MAX_SATELLITES.
 *  @param[out]    solution     written (every field) unless GNSENSORS_POSITIONING_BAD_INPUT is returned.
 *  @param[out]    sats         may be null when satCapacity is 0; otherwise satCapacity records, of which the
 *                              first count are written like solution.
 *  @param[in]     satCapacity  0 (sats not written) or at least count.
 *  @return solution->status: GNSENSORS_POSITIONING_OK, or why the epoch was not solved; or
 *          GNSENSORS_POSITIONING_BAD_INPUT (non-finite or out-of-range arguments, a measurement with an unknown
 *          system or number, two records of one satellite, a capacity below count), every output untouched. */
GNSENSORS_API int32_t PositioningSolveEpoch(PositioningState *state, const PositioningOptions *options,
                                            const PositioningEphemeris *set, int32_t setCount, const GpsTime *rxTime,
                                            const PositioningMeasurement *meas, int32_t count,
                                            PositioningSolution *solution, PositioningSatResult *sats,
                                            int32_t satCapacity);

GNSENSORS_END_DECLS

#endif /* GNSENSORS_POSITIONING_H */

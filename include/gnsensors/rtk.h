/* SPDX-License-Identifier: Apache-2.0 */
/* Real-time kinematic positioning: one epoch of a rover against a base at a known position, from double
 * differences of code and carrier phase, with integer ambiguity resolution.
 *
 * Signals. The measurement records are the positioning engine's (gnsensors/positioning.h), slots 0 and 1:
 * GPS L1 C/A and L2, Galileo E1 and E5a, BDS B1I and B3I, QZSS L1 C/A and L2C use code and phase on both;
 * GLONASS contributes its G1 code only (its frequency-division phases would need the inter-frequency biases
 * between the receivers, which this engine does not estimate). Wavelengths are c / f of gnss_constants.h.
 *
 * Differences. Single differences rover minus base of each satellite seen by both above the elevation mask
 * (elevation from the base) remove the satellite clock; differences against a reference satellite of the same
 * system (the highest one with phase on both frequencies, else the highest one with the signal) remove the
 * receiver clocks. Satellite states come from the ephemeris set at each receiver's own transmission time; on
 * a short baseline the orbit, ionosphere and troposphere errors cancel and are not modelled.
 *
 * Float solution. The states are the rover position (ECEF, m) and one single-difference ambiguity (cycles)
 * per satellite and phase frequency. Every epoch the position starts afresh (kinematic: a prior of 100 m per
 * axis, its covariance with the ambiguities dropped) at a code-only double-difference fix; the ambiguities
 * are carried from the epoch before in the continuous mode, and start afresh (phase minus code, 30 cycles) in
 * the instantaneous mode, for a satellite new to the state, and after a cycle slip. One measurement update by
 * FilterSolution (estimation.h) takes every double difference with its full covariance: undifferenced
 * variances a^2 + b^2 / sin^2(el) (code and phase each with their own a and b; GLONASS code times the options'
 * factor squared), summed over both receivers and correlated through the reference satellite.
 *
 * Cycle slips. A satellite's phases are reset when a loss-of-lock flag is set at either receiver, when it was
 * not in the epoch before, when the geometry-free combination lambda_1 phi_1 - lambda_2 phi_2 of either
 * receiver moved more than the options' limit since the epoch before, or when the phase change of a frequency
 * differs from the Doppler-predicted one, -(D_prev + D_now) / 2 dt, by more than the options' limit in cycles
 * after the change common to every satellite of the receiver (its clock) is removed (the median of the
 * receiver's residuals in metres). A phase flagged half-cycle is not used.
 *
 * Integer resolution. The double-difference ambiguities and their covariance go to IntegerLeastSquares; the
 * best vector is accepted when the ratio of the second-best squared norm to the best reaches the options'
 * threshold (default 3) and, at the fixed position, every double-difference phase residual is within the
 * options' limit (default 0.05 m). The fixed position is the float one conditioned on the fixed ambiguities:
 * x - Q_xa Q_a^-1 (a - a_fixed), with covariance Q_x - Q_xa Q_a^-1 Q_ax. In the continuous mode a validated
 * fix is held: the fixed double differences enter the carried states as measurements of variance 1e-6
 * cycles^2 (a second FilterSolution), since code errors correlated in time make carried float ambiguities
 * overconfident; a satellite that slips or rises is then resolved against the held ones.
 *
 * Memory and threads. RtkState is caller-owned (about 140 KiB); a zeroed record is a fresh state. A call
 * takes its scratch from the heap and frees it before returning; it keeps nothing else and reads the ephemeris
 * set only, so separate states may be used from separate threads at once. */
#ifndef GNSENSORS_RTK_H
#define GNSENSORS_RTK_H

#include <stddef.h>
#include <stdint.h>

#include "gnsensors/export.h"
#include "gnsensors/gnss_time.h"
#include "gnsensors/positioning.h"

GNSENSORS_BEGIN_DECLS

/* ---- Result codes of RtkSolveEpoch ---- */

/** Solved: the solution's status says fixed, float or code-only. */
#define GNSENSORS_RTK_OK 0
/** An argument is not finite, out of range or inconsistent (a count above GNSENSORS_RTK_MAX_SATELLITES, a
 *  repeated satellite, an unknown system, bad options, a base position not near the Earth's surface); state
 *  and solution untouched. */
#define GNSENSORS_RTK_BAD_INPUT 1
/** Fewer than four common satellites (three double differences) above the mask; state and solution untouched. */
#define GNSENSORS_RTK_TOO_FEW_SATELLITES 2
/** The code fix or the filter update was singular or not finite; state and solution untouched. */
#define GNSENSORS_RTK_SINGULAR 3
/** Out of memory for the scratch; state and solution untouched. */
#define GNSENSORS_RTK_NO_MEMORY 4

/* ---- Solution status ---- */

/** A code-only double-difference fix (no usable phase double difference). */
#define GNSENSORS_RTK_SOLUTION_SINGLE 1
/** The float solution (the ratio or the validation refused the integers). */
#define GNSENSORS_RTK_SOLUTION_FLOAT 2
/** The fixed solution. */
#define GNSENSORS_RTK_SOLUTION_FIXED 3

/* ---- Modes ---- */

/** Ambiguities carried between epochs. */
#define GNSENSORS_RTK_CONTINUOUS 0
/** Every epoch on its own. */
#define GNSENSORS_RTK_INSTANTANEOUS 1

/* ---- Sizes ---- */

/** Most measurement records of one receiver in one epoch (the positioning engine's limit); more are refused. */
#define GNSENSORS_RTK_MAX_SATELLITES GNSENSORS_POSITIONING_MAX_SATELLITES
/** Phase frequencies per satellite. */
#define GNSENSORS_RTK_FREQUENCIES 2
/** States of RtkState: the position and two ambiguities per satellite. */
#define GNSENSORS_RTK_MAX_STATES (3 + GNSENSORS_RTK_FREQUENCIES * GNSENSORS_RTK_MAX_SATELLITES)

/** What the engine does and how it weighs. RtkDefaultOptions fills the documented defaults. */
typedef struct RtkOptions {
    uint32_t systems;           /**< bits 1 << GNSENSORS_POSITIONING_...; default all five */
    int32_t mode;               /**< GNSENSORS_RTK_CONTINUOUS (default) or GNSENSORS_RTK_INSTANTANEOUS */
    double elevationMaskRad;    /**< [0, pi/2); default 15 degrees */
    double ratioThreshold;      /**< >= 1; default 3 */
    double codeSigmaA;          /**< a of the code variance, m, > 0; default 0.3 */
    double codeSigmaB;          /**< b of the code variance, m, >= 0; default 0.3 */
    double phaseSigmaA;         /**< a of the phase variance, m, > 0; default 0.003 */
    double phaseSigmaB;         /**< b of the phase variance, m, >= 0; default 0.003 */
    double glonassCodeFactor;   /**< GLONASS code sigma factor, >= 1; default 3 */
    double slipGeometryFreeM;   /**< geometry-free jump that marks a slip, m, > 0; default 0.05 */
    double slipDopplerCycles;   /**< phase-Doppler disagreement that marks a slip, cycles, > 0; default 3 */
    double maxGapS;             /**< longest interval over which phases are carried, s, > 0; default 30 */
    double validationM;         /**< largest fixed phase residual accepted, m, > 0; default 0.05 */
} RtkOptions;

GNSENSORS_STATIC_ASSERT(sizeof(RtkOptions) == 96, rtk_options_size);
GNSENSORS_STATIC_ASSERT(offsetof(RtkOptions, systems) == 0, rtk_options_systems);
GNSENSORS_STATIC_ASSERT(offsetof(RtkOptions, mode) == 4, rtk_options_mode);
GNSENSORS_STATIC_ASSERT(offsetof(RtkOptions, elevationMaskRad) == 8, rtk_options_mask);
GNSENSORS_STATIC_ASSERT(offsetof(RtkOptions, ratioThreshold) == 16, rtk_options_ratio);
GNSENSORS_STATIC_ASSERT(offsetof(RtkOptions, codeSigmaA) == 24, rtk_options_code_a);
GNSENSORS_STATIC_ASSERT(offsetof(RtkOptions, codeSigmaB) == 32, rtk_options_code_b);
GNSENSORS_STATIC_ASSERT(offsetof(RtkOptions, phaseSigmaA) == 40, rtk_options_phase_a);
GNSENSORS_STATIC_ASSERT(offsetof(RtkOptions, phaseSigmaB) == 48, rtk_options_phase_b);
GNSENSORS_STATIC_ASSERT(offsetof(RtkOptions, glonassCodeFactor) == 56, rtk_options_glonass);
GNSENSORS_STATIC_ASSERT(offsetof(RtkOptions, slipGeometryFreeM) == 64, rtk_options_slip_gf);
GNSENSORS_STATIC_ASSERT(offsetof(RtkOptions, slipDopplerCycles) == 72, rtk_options_slip_doppler);
GNSENSORS_STATIC_ASSERT(offsetof(RtkOptions, maxGapS) == 80, rtk_options_gap);
GNSENSORS_STATIC_ASSERT(offsetof(RtkOptions, validationM) == 88, rtk_options_validation);

/** What the state keeps of one satellite. */
typedef struct RtkTrack {
    int32_t system;         /**< GNSENSORS_POSITIONING_..., or -1 for a free slot */
    int32_t sat;            /**< number in the system */
    int32_t hasAmbiguity[GNSENSORS_RTK_FREQUENCIES]; /**< 1 where the ambiguity state holds a value */
    double phase[2][GNSENSORS_RTK_FREQUENCIES];   /**< last phase [rover, base][frequency], cycles (0: none) */
    double doppler[2][GNSENSORS_RTK_FREQUENCIES]; /**< last Doppler [rover, base][frequency], Hz (0: none) */
} RtkTrack;

GNSENSORS_STATIC_ASSERT(sizeof(RtkTrack) == 80, rtk_track_size);
GNSENSORS_STATIC_ASSERT(offsetof(RtkTrack, phase) == 16, rtk_track_phase);
GNSENSORS_STATIC_ASSERT(offsetof(RtkTrack, doppler) == 48, rtk_track_doppler);

/** The caller-owned state between epochs; zero it (or leave it zeroed) to start. */
typedef struct RtkState {
    int32_t epochs;       /**< epochs solved with this state */
    int32_t reserved;     /**< not read */
    GpsTime last;         /**< time of the last solved epoch */
    RtkTrack track[GNSENSORS_RTK_MAX_SATELLITES]; /**< slot k owns ambiguity states 3 + 2k and 4 + 2k */
    double x[GNSENSORS_RTK_MAX_STATES];           /**< position (m) then ambiguities (cycles) */
    double p[GNSENSORS_RTK_MAX_STATES * GNSENSORS_RTK_MAX_STATES]; /**< their covariance, column-major */
} RtkState;

GNSENSORS_STATIC_ASSERT(offsetof(RtkState, last) == 8, rtk_state_last);
GNSENSORS_STATIC_ASSERT(offsetof(RtkState, track) == 40, rtk_state_track);
GNSENSORS_STATIC_ASSERT(offsetof(RtkState, x) == 40 + 80 * GNSENSORS_RTK_MAX_SATELLITES, rtk_state_x);
GNSENSORS_STATIC_ASSERT(sizeof(RtkState) == 40 + 80 * GNSENSORS_RTK_MAX_SATELLITES +
                                                 8 * GNSENSORS_RTK_MAX_STATES * (1 + GNSENSORS_RTK_MAX_STATES),
                        rtk_state_size);

/** The solution of one epoch. */
typedef struct RtkSolution {
    GpsTime time;             /**< the epoch's time tag, as given */
    int32_t status;           /**< GNSENSORS_RTK_SOLUTION_... */
    int32_t satellites;       /**< satellites in the double differences (references included) */
    int32_t ambiguities;      /**< double-difference ambiguities of the float solution */
    int32_t fixedAmbiguities; /**< of them fixed (all or none) */
    int32_t slips;            /**< phases reset this epoch by a flag or a check (new satellites not counted) */
    int32_t reserved;         /**< written 0 */
    double ratio;             /**< the ratio test's figure (0 when no search ran) */
    double ecef[3];           /**< the rover position of the status, ECEF, m */
    double cov[9];            /**< its covariance, m^2, 3 x 3 column-major */
    double floatEcef[3];      /**< the float (or code-only) position, m */
} RtkSolution;

GNSENSORS_STATIC_ASSERT(sizeof(RtkSolution) == 184, rtk_solution_size);
GNSENSORS_STATIC_ASSERT(offsetof(RtkSolution, status) == 32, rtk_solution_status);
GNSENSORS_STATIC_ASSERT(offsetof(RtkSolution, satellites) == 36, rtk_solution_satellites);
GNSENSORS_STATIC_ASSERT(offsetof(RtkSolution, ambiguities) == 40, rtk_solution_ambiguities);
GNSENSORS_STATIC_ASSERT(offsetof(RtkSolution, fixedAmbiguities) == 44, rtk_solution_fixed);
GNSENSORS_STATIC_ASSERT(offsetof(RtkSolution, slips) == 48, rtk_solution_slips);
GNSENSORS_STATIC_ASSERT(offsetof(RtkSolution, ratio) == 56, rtk_solution_ratio);
GNSENSORS_STATIC_ASSERT(offsetof(RtkSolution, ecef) == 64, rtk_solution_ecef);
GNSENSORS_STATIC_ASSERT(offsetof(RtkSolution, cov) == 88, rtk_solution_cov);
GNSENSORS_STATIC_ASSERT(offsetof(RtkSolution, floatEcef) == 160, rtk_solution_float);

/** Fills the documented defaults of RtkOptions.
 *  @param[out] options  every field written. */
GNSENSORS_API void RtkDefaultOptions(RtkOptions *options);

/** Solves one epoch.
 *  @param[in,out] state      the caller's state (zeroed to start); updated only on GNSENSORS_RTK_OK.
 *  @param[in]     options    the options; refused when out of range.
 *  @param[in]     set        setCount ephemeris records, sorted (PositioningSortEphemerides); only read.
 *  @param[in]     setCount   0..GNSENSORS_POSITIONING_MAX_EPHEMERIDES.
 *  @param[in]     rxTime     the epoch's reception time tag, GPS time (sec in [0, 604800)), the same for both
 *                            receivers; epochs must come in increasing time for the continuous mode to carry
 *                            phases (an epoch at or before the last one starts the phases afresh).
 *  @param[in]     rover      roverCount records of the rover, each satellite at most once.
 *  @param[in]     roverCount 0..GNSENSORS_RTK_MAX_SATELLITES.
 *  @param[in]     base       baseCount records of the base, each satellite at most once.
 *  @param[in]     baseCount  0..GNSENSORS_RTK_MAX_SATELLITES.
 *  @param[in]     baseEcef   3 doubles: the base antenna's ECEF position, m (its norm within 6.2e6..6.5e6).
 *  @param[out]    solution   every field written on GNSENSORS_RTK_OK; untouched otherwise.
 *  @return GNSENSORS_RTK_OK, or another GNSENSORS_RTK_... code with state and solution untouched. */
GNSENSORS_API int32_t RtkSolveEpoch(RtkState *state, const RtkOptions *options, const PositioningEphemeris *set,
                                    int32_t setCount, const GpsTime *rxTime, const PositioningMeasurement *rover,
                                    int32_t roverCount, const PositioningMeasurement *base, int32_t baseCount,
                                    const double *baseEcef, RtkSolution *solution);

GNSENSORS_END_DECLS

#endif /* GNSENSORS_RTK_H */

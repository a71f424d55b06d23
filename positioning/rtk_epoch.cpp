// SPDX-License-Identifier: Apache-2.0
// One RTK epoch: single and double differences of code and phase, cycle-slip checks, the float solution by the
// estimation family's Kalman update, integer least squares with the ratio test, and the fixed position with its
// validation. The method and its choices are stated in gnsensors/rtk.h.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gnsensors/estimation.h"
#include "gnsensors/geodesy.h"
#include "gnsensors/gnss_constants.h"
#include "gnsensors/matrix.h"
#include "gnsensors/positioning.h"
#include "gnsensors/rtk.h"
#include "positioning/positioning_internal.h"
#include "positioning/rtk_internal.h"

namespace {

using gnsensors::positioning::FromGpsTime;
using gnsensors::positioning::Instant;
using gnsensors::positioning::kSecondsPerWeek;
using gnsensors::positioning::Offset;
using gnsensors::positioning::Select;
using gnsensors::positioning::StateAt;
using gnsensors::positioning::ValidSatellite;

constexpr double kC = GNSENSORS_SPEED_OF_LIGHT_M_S;
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kFreqs = GNSENSORS_RTK_FREQUENCIES;
constexpr int32_t kMaxSats = GNSENSORS_RTK_MAX_SATELLITES;
constexpr int32_t kMaxStates = GNSENSORS_RTK_MAX_STATES;
constexpr int32_t kSystems = GNSENSORS_POSITIONING_SYSTEMS;
constexpr int32_t kRover = 0;
constexpr int32_t kBase = 1;

// A priori standard deviations of the states that start afresh.
constexpr double kPositionSigmaM = 100.0;
constexpr double kAmbiguitySigmaCycles = 30.0;
// Variance of a held integer, cycles^2: tight enough to pin the carried states, loose enough to keep the
// innovation covariance well conditioned beside phase-level variances.
constexpr double kHoldVarianceCycles2 = 1e-6;
constexpr double kHoldGate = 10.0;
// The code-only fix: Gauss-Newton steps from the last position (or the base), until a step below 0.1 mm.
constexpr int32_t kCodeIterations = 8;
constexpr double kCodeConvergedM = 1e-4;
// Base positions the engine accepts: norms between these (below the surface's lowest point to 100 km above
// the highest), m.
constexpr double kMinBaseNormM = 6.2e6;
constexpr double kMaxBaseNormM = 6.5e6;
// The selection's wildcard channel: the records carry no GLONASS channel of their own to check against.
constexpr int32_t kAnyGloChannel = 99;
// Most measurements of one epoch: code on two frequencies and phase on two, for every satellite.
constexpr int32_t kMaxMeasurements = 4 * kMaxSats;

constexpr uint32_t kCode = GNSENSORS_POSITIONING_HAS_CODE;
constexpr uint32_t kPhase = GNSENSORS_POSITIONING_HAS_PHASE;
constexpr uint32_t kDoppler = GNSENSORS_POSITIONING_HAS_DOPPLER;
constexpr uint32_t kLossOfLock = GNSENSORS_POSITIONING_LOSS_OF_LOCK;
constexpr uint32_t kHalfCycle = GNSENSORS_POSITIONING_HALF_CYCLE;

// Carrier of each system's slots 0 and 1 (0: not used; GLONASS phases are not used, so its carriers are not
// needed).
constexpr double kCarrierHz[kSystems][kFreqs] = {
    {GNSENSORS_FREQ_GPS_L1_HZ, GNSENSORS_FREQ_GPS_L2_HZ},
    {GNSENSORS_FREQ_GAL_E1_HZ, GNSENSORS_FREQ_GAL_E5A_HZ},
    {GNSENSORS_FREQ_BDS_B1I_HZ, GNSENSORS_FREQ_BDS_B3I_HZ},
    {GNSENSORS_FREQ_QZS_L1_HZ, GNSENSORS_FREQ_QZS_L2_HZ},
    {0.0, 0.0},
};

// One satellite seen by both receivers above the mask.
struct Common {
    int32_t system;
    int32_t sat;
    int32_t track;  // slot in the state
    const PositioningSignal *sig[2][kFreqs];  // [receiver][frequency]
    double sinEl;
    double el;
    Coord3 satPos[2];  // at each receiver's transmission time
    double baseRange;  // geometric range from the base, m
    bool code[kFreqs];
    bool phase[kFreqs];
    double lambda[kFreqs];
    double codeVar;   // undifferenced code variance, m^2 (GLONASS scaled)
    double phaseVar;  // undifferenced phase variance, m^2
};

// One double difference: satellite i against the reference r of its group.
struct Difference {
    int32_t i, r;      // indices into the common list
    int32_t freq;
    bool phase;        // else code
    int32_t ambI, ambR;  // packed state indices of the two single-difference ambiguities (phase only)
};

// Everything of a call beyond a few scalars, on the heap: engine threads may have small stacks (64 KiB), and
// FilterSolution takes tens of KiB of its own.
struct Scratch {
    Common common[kMaxSats];
    Difference dd[kMaxMeasurements];
    double ht[kMaxStates * kMaxMeasurements];
    double v[kMaxMeasurements];
    double r[kMaxMeasurements * kMaxMeasurements];
    double x[kMaxStates];
    double p[kMaxStates * kMaxStates];
    int32_t packed[kMaxStates];  // packed state -> state index in RtkState
    double qa[GNSENSORS_RTK_MAX_STATES * GNSENSORS_RTK_MAX_STATES];
    double qxa[3 * GNSENSORS_RTK_MAX_STATES];
    double rhs[4 * GNSENSORS_RTK_MAX_STATES];
    double sol[4 * GNSENSORS_RTK_MAX_STATES];
    double af[GNSENSORS_RTK_MAX_STATES];
    double work[GNSENSORS_ILS_WORK_DOUBLES(GNSENSORS_RTK_MAX_STATES)];
    double fixed[2 * GNSENSORS_RTK_MAX_STATES];
    double codeH[3 * kMaxMeasurements];  // the code-only fix: H rows, innovations, weights
    double codeY[kMaxMeasurements];
    double codeW[kMaxMeasurements];
    RtkState next;
};

size_t Ix(int32_t row, int32_t col, int32_t rows)
{
    return static_cast<size_t>(row) + static_cast<size_t>(col) * static_cast<size_t>(rows);
}

bool Finite3(const double *v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

bool ValidOptions(const RtkOptions &o)
{
    return (o.systems & ~GNSENSORS_POSITIONING_ALL_SYSTEMS) == 0u &&
           (o.mode == GNSENSORS_RTK_CONTINUOUS || o.mode == GNSENSORS_RTK_INSTANTANEOUS) &&
           o.elevationMaskRad >= 0.0 && o.elevationMaskRad < kPi / 2.0 && o.ratioThreshold >= 1.0 &&
           o.ratioThreshold < 1e6 && o.codeSigmaA > 0.0 && o.codeSigmaA < 1e3 && o.codeSigmaB >= 0.0 &&
           o.codeSigmaB < 1e3 && o.phaseSigmaA > 0.0 && o.phaseSigmaA < 1.0 && o.phaseSigmaB >= 0.0 &&
           o.phaseSigmaB < 1.0 && o.glonassCodeFactor >= 1.0 && o.glonassCodeFactor < 1e3 &&
           o.slipGeometryFreeM > 0.0 && o.slipGeometryFreeM < 1e3 && o.slipDopplerCycles > 0.0 &&
           o.slipDopplerCycles < 1e6 && o.maxGapS > 0.0 && o.maxGapS < 1e6 && o.validationM > 0.0 &&
           o.validationM < 1e3;
}

// Each record: a known satellite, at most once, finite values where flagged.
bool ValidRecords(const PositioningMeasurement *m, int32_t count)
{
    if (count < 0 || count > kMaxSats) {
        return false;
    }
    for (int32_t k = 0; k < count; ++k) {
        if (!ValidSatellite(m[k].system, m[k].sat)) {
            return false;
        }
        for (int32_t j = 0; j < k; ++j) {
            if (m[j].system == m[k].system && m[j].sat == m[k].sat) {
                return false;
            }
        }
        for (int32_t f = 0; f < kFreqs; ++f) {
            const PositioningSignal &s = m[k].signal[f];
            if (((s.flags & kCode) != 0u && !(s.code > 0.0 && s.code < 1e8)) ||
                ((s.flags & kPhase) != 0u && !(std::fabs(s.phase) < 1e12)) ||
                ((s.flags & kDoppler) != 0u && !(std::fabs(s.doppler) < 1e6))) {
                return false;
            }
        }
    }
    return true;
}

double Variance(double a, double b, double sinEl)
{
    return a * a + b * b / (sinEl * sinEl);
}

// The satellite's position for a receiver whose code on slot 0 is code: transmission at t_rx - P / c - dt_sat.
bool SatelliteAt(const PositioningEphemeris &eph, const Instant &rx, double code, Coord3 *pos)
{
    SatState st{};
    const Instant first = Offset(rx, -code / kC);
    if (StateAt(eph, first, &st) != GNSENSORS_ORBIT_OK) {
        return false;
    }
    const Instant tx = Offset(first, -st.clockBias);
    if (StateAt(eph, tx, &st) != GNSENSORS_ORBIT_OK || !Finite3(st.pos)) {
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        pos->v[k] = st.pos[k];
    }
    pos->valid = 1;
    return true;
}

double Range(const Coord3 &sat, const double *rcv, Coord3 *los)
{
    Coord3 r{};
    for (int k = 0; k < 3; ++k) {
        r.v[k] = rcv[k];
    }
    double range = 0.0;
    if (GeometricRange(&sat, &r, &range, los) != 1) {
        return NAN;
    }
    return range;
}

double Median(double *values, int32_t count)
{
    std::sort(values, values + count);
    return count % 2 == 1 ? values[count / 2] : 0.5 * (values[count / 2 - 1] + values[count / 2]);
}

int32_t FindTrack(const RtkState &s, int32_t system, int32_t sat)
{
    for (int32_t k = 0; k < kMaxSats; ++k) {
        if (s.track[k].system == system && s.track[k].sat == sat) {
            return k;
        }
    }
    return -1;
}

// The reference of a system's differences of one signal (the code, or the phase, of frequency freq): the highest
// satellite with that signal and phase on both frequencies, else the highest with that signal. Preferring both
// phases keeps one reference for the code and phase of both frequencies wherever possible.
int32_t Reference(const Common *c, int32_t count, int32_t system, int32_t freq, bool phase)
{
    int32_t best = -1;
    int32_t bestBoth = -1;
    for (int32_t i = 0; i < count; ++i) {
        if (c[i].system != system || !(phase ? c[i].phase[freq] : c[i].code[freq])) {
            continue;
        }
        if (best < 0 || c[i].el > c[best].el) {
            best = i;
        }
        if (c[i].phase[0] && c[i].phase[1] && (phase || c[i].code[freq]) &&
            (bestBoth < 0 || c[i].el > c[bestBoth].el)) {
            bestBoth = i;
        }
    }
    return bestBoth >= 0 ? bestBoth : best;
}

}  // namespace

void RtkDefaultOptions(RtkOptions *options)
{
    RtkOptions o{};
    o.systems = GNSENSORS_POSITIONING_ALL_SYSTEMS;
    o.mode = GNSENSORS_RTK_CONTINUOUS;
    o.elevationMaskRad = 15.0 * kPi / 180.0;
    o.ratioThreshold = 3.0;
    o.codeSigmaA = 0.3;
    o.codeSigmaB = 0.3;
    o.phaseSigmaA = 0.003;
    o.phaseSigmaB = 0.003;
    o.glonassCodeFactor = 3.0;
    o.slipGeometryFreeM = 0.05;
    o.slipDopplerCycles = 3.0;
    o.maxGapS = 30.0;
    o.validationM = 0.05;
    *options = o;
}

namespace {

int32_t Solve(Scratch &w, const RtkState &state, const RtkOptions &opt, const PositioningEphemeris *set,
              int32_t setCount, const GpsTime &rxTime, const PositioningMeasurement *rover, int32_t roverCount,
              const PositioningMeasurement *base, int32_t baseCount, const double *baseEcef, RtkSolution *out,
              gnsensors::positioning::RtkFloatCapture *capture)
{
    if (capture != nullptr) {
        capture->count = 0;
    }
    Instant rx{};
    if (!FromGpsTime(rxTime, &rx) || !(rxTime.sec >= 0.0 && rxTime.sec < kSecondsPerWeek)) {
        return GNSENSORS_RTK_BAD_INPUT;
    }
    Coord3 baseC{};
    for (int k = 0; k < 3; ++k) {
        baseC.v[k] = baseEcef[k];
    }
    Coord3 baseLla{};
    Ecef2Lla(&baseC, &baseLla);
    if (baseLla.valid != 1) {
        return GNSENSORS_RTK_BAD_INPUT;
    }

    // Carry phases only over a short forward step; otherwise the state starts afresh.
    RtkState &next = w.next;
    next = state;
    double dt = 0.0;
    bool carry = false;
    if (state.epochs > 0) {
        Instant last{};
        if (FromGpsTime(state.last, &last)) {
            dt = static_cast<double>(rx.week - last.week) * kSecondsPerWeek + (rx.sec - last.sec);
            carry = dt > 0.0 && dt <= opt.maxGapS;
        }
    }
    if (state.epochs == 0) {
        for (RtkTrack &t : next.track) {
            t = RtkTrack{};
            t.system = -1;
        }
    }

    // ---- Satellites common to both receivers above the mask ----
    int32_t count = 0;
    for (int32_t k = 0; k < roverCount; ++k) {
        const PositioningMeasurement &mr = rover[k];
        if ((opt.systems & (1u << static_cast<uint32_t>(mr.system))) == 0u ||
            (mr.signal[0].flags & kCode) == 0u) {
            continue;
        }
        const PositioningMeasurement *mb = nullptr;
        for (int32_t j = 0; j < baseCount; ++j) {
            if (base[j].system == mr.system && base[j].sat == mr.sat) {
                mb = &base[j];
            }
        }
        if (mb == nullptr || (mb->signal[0].flags & kCode) == 0u) {
            continue;
        }
        PositioningSelection sel{};
        if (Select(set, setCount, mr.system, mr.sat, GNSENSORS_POSITIONING_NAV_ANY, kAnyGloChannel, rx, &sel) !=
            GNSENSORS_POSITIONING_OK) {
            continue;
        }
        Common &c = w.common[count];
        c = Common{};
        c.system = mr.system;
        c.sat = mr.sat;
        // One record for both receivers: two records of a satellite may differ by metres.
        const PositioningEphemeris &eph = set[sel.index];
        if (!SatelliteAt(eph, rx, mr.signal[0].code, &c.satPos[kRover]) ||
            !SatelliteAt(eph, rx, mb->signal[0].code, &c.satPos[kBase])) {
            continue;
        }
        Coord3 azEl{};
        Coord3 enu{};
        if (Ecef2AzEl(&c.satPos[kBase], &baseLla, &azEl) != 1 || Ecef2EnuPos(&c.satPos[kBase], &baseLla, &enu) != 1 ||
            azEl.v[1] < opt.elevationMaskRad) {
            continue;
        }
        Coord3 los{};
        c.baseRange = Range(c.satPos[kBase], baseEcef, &los);
        const double dist = std::sqrt(enu.v[0] * enu.v[0] + enu.v[1] * enu.v[1] + enu.v[2] * enu.v[2]);
        c.el = azEl.v[1];
        c.sinEl = enu.v[2] / dist;
        if (!std::isfinite(c.baseRange) || !(c.sinEl > 0.0)) {
            continue;
        }
        const bool glonass = c.system == GNSENSORS_POSITIONING_GLONASS;
        for (int32_t f = 0; f < kFreqs; ++f) {
            c.sig[kRover][f] = &mr.signal[f];
            c.sig[kBase][f] = &mb->signal[f];
            const uint32_t both = mr.signal[f].flags & mb->signal[f].flags;
            // GLONASS: the G1 code only.
            c.code[f] = (both & kCode) != 0u && !(glonass && f > 0);
            c.lambda[f] = glonass ? 0.0 : kC / kCarrierHz[c.system][f];
            c.phase[f] = !glonass && (both & kPhase) != 0u && ((mr.signal[f].flags | mb->signal[f].flags) & kHalfCycle) == 0u;
        }
        const double factor = glonass ? opt.glonassCodeFactor : 1.0;
        c.codeVar = factor * factor * Variance(opt.codeSigmaA, opt.codeSigmaB, c.sinEl);
        c.phaseVar = Variance(opt.phaseSigmaA, opt.phaseSigmaB, c.sinEl);
        ++count;
    }

    // ---- Tracks: keep those still seen, free the rest, give new satellites a slot ----
    bool seen[kMaxSats] = {};
    for (int32_t i = 0; i < count; ++i) {
        int32_t k = FindTrack(next, w.common[i].system, w.common[i].sat);
        if (k >= 0 && !carry) {
            next.track[k].hasAmbiguity[0] = next.track[k].hasAmbiguity[1] = 0;
        }
        w.common[i].track = k;
        if (k >= 0) {
            seen[k] = true;
        }
    }
    for (int32_t k = 0; k < kMaxSats; ++k) {
        if (!seen[k]) {
            next.track[k] = RtkTrack{};
            next.track[k].system = -1;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        if (w.common[i].track >= 0) {
            continue;
        }
        for (int32_t k = 0; k < kMaxSats; ++k) {
            if (next.track[k].system < 0) {
                next.track[k] = RtkTrack{};
                next.track[k].system = w.common[i].system;
                next.track[k].sat = w.common[i].sat;
                w.common[i].track = k;
                break;
            }
        }
    }

    // ---- Cycle slips ----
    int32_t slips = 0;
    if (carry && opt.mode == GNSENSORS_RTK_CONTINUOUS) {
        // Doppler residuals per receiver, in metres, for the clock term common to the receiver's signals.
        double resid[2][kMaxSats * kFreqs];
        double scratch[kMaxSats * kFreqs];
        int32_t nres[2] = {0, 0};
        double median[2] = {0.0, 0.0};
        auto dopplerResidual = [&](const Common &c, const RtkTrack &t, int32_t rcv, int32_t f, double *res) {
            const PositioningSignal &s = *c.sig[rcv][f];
            if (t.hasAmbiguity[f] == 0 || (s.flags & kDoppler) == 0u || t.doppler[rcv][f] == 0.0 ||
                t.phase[rcv][f] == 0.0) {
                return false;
            }
            const double predicted = -0.5 * (t.doppler[rcv][f] + s.doppler) * dt;
            *res = ((s.phase - t.phase[rcv][f]) - predicted) * c.lambda[f];
            return std::isfinite(*res);
        };
        for (int32_t rcv = 0; rcv < 2; ++rcv) {
            for (int32_t i = 0; i < count; ++i) {
                const Common &c = w.common[i];
                for (int32_t f = 0; f < kFreqs; ++f) {
                    double res = 0.0;
                    if (c.phase[f] && dopplerResidual(c, next.track[c.track], rcv, f, &res)) {
                        resid[rcv][nres[rcv]++] = res;
                    }
                }
            }
            if (nres[rcv] > 0) {
                std::memcpy(scratch, resid[rcv], sizeof(double) * static_cast<size_t>(nres[rcv]));
                median[rcv] = Median(scratch, nres[rcv]);
            }
        }
        for (int32_t i = 0; i < count; ++i) {
            const Common &c = w.common[i];
            RtkTrack &t = next.track[c.track];
            bool slip[kFreqs] = {false, false};
            for (int32_t rcv = 0; rcv < 2; ++rcv) {
                for (int32_t f = 0; f < kFreqs; ++f) {
                    if (!c.phase[f]) {
                        continue;
                    }
                    if (((c.sig[rcv][f]->flags) & kLossOfLock) != 0u) {
                        slip[f] = true;
                    }
                    double res = 0.0;
                    if (dopplerResidual(c, t, rcv, f, &res) &&
                        std::fabs(res - median[rcv]) > opt.slipDopplerCycles * c.lambda[f]) {
                        slip[f] = true;
                    }
                }
                // Geometry-free: lambda_1 phi_1 - lambda_2 phi_2 moves with the ionosphere only (mm per second).
                if (c.phase[0] && c.phase[1] && t.hasAmbiguity[0] != 0 && t.hasAmbiguity[1] != 0 &&
                    t.phase[rcv][0] != 0.0 && t.phase[rcv][1] != 0.0) {
                    const double now = c.lambda[0] * c.sig[rcv][0]->phase - c.lambda[1] * c.sig[rcv][1]->phase;
                    const double before = c.lambda[0] * t.phase[rcv][0] - c.lambda[1] * t.phase[rcv][1];
                    if (std::fabs(now - before) > opt.slipGeometryFreeM) {
                        slip[0] = slip[1] = true;
                    }
                }
            }
            for (int32_t f = 0; f < kFreqs; ++f) {
                if (slip[f] && t.hasAmbiguity[f] != 0) {
                    ++slips;
                    t.hasAmbiguity[f] = 0;
                }
            }
        }
    }
    if (opt.mode == GNSENSORS_RTK_INSTANTANEOUS) {
        for (int32_t i = 0; i < count; ++i) {
            RtkTrack &t = next.track[w.common[i].track];
            t.hasAmbiguity[0] = t.hasAmbiguity[1] = 0;
        }
    }

    // ---- References and the list of double differences ----
    int32_t nd = 0;
    int32_t satsUsed = 0;
    bool used[kMaxSats] = {};
    for (int32_t s = 0; s < kSystems; ++s) {
        for (int32_t type = 0; type < 2; ++type) {  // code first, then phase
            for (int32_t f = 0; f < kFreqs; ++f) {
                const bool phase = type == 1;
                const int32_t ref = Reference(w.common, count, s, f, phase);
                if (ref < 0) {
                    continue;
                }
                for (int32_t i = 0; i < count; ++i) {
                    const Common &c = w.common[i];
                    if (i == ref || c.system != s || !(phase ? c.phase[f] : c.code[f])) {
                        continue;
                    }
                    w.dd[nd++] = Difference{i, ref, f, phase, -1, -1};
                    used[i] = used[ref] = true;
                }
            }
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        satsUsed += used[i] ? 1 : 0;
    }
    int32_t codeCount = 0;
    int32_t phaseCount = 0;
    for (int32_t j = 0; j < nd; ++j) {
        (w.dd[j].phase ? phaseCount : codeCount) += 1;
    }
    // Independent double differences of code: each system's satellites less its reference.
    int32_t perSystem[kSystems] = {};
    for (int32_t i = 0; i < count; ++i) {
        perSystem[w.common[i].system] += used[i] && w.common[i].code[0] ? 1 : 0;
    }
    int32_t independent = 0;
    for (int32_t n : perSystem) {
        independent += n > 1 ? n - 1 : 0;
    }
    if (codeCount < 3 || independent < 3) {
        return GNSENSORS_RTK_TOO_FEW_SATELLITES;
    }

    // ---- Code-only fix by Gauss-Newton, from the last position or the base ----
    double pos[3];
    const bool hasLast = state.epochs > 0 && Finite3(state.x);
    for (int k = 0; k < 3; ++k) {
        pos[k] = hasLast ? state.x[k] : baseEcef[k];
    }
    Coord3 losR[kMaxSats];
    double rangeR[kMaxSats];
    double codeQ[9] = {};
    {
        double *h = w.codeH;
        double *y = w.codeY;
        double *wgt = w.codeW;
        bool converged = false;
        for (int32_t it = 0; it < kCodeIterations && !converged; ++it) {
            for (int32_t i = 0; i < count; ++i) {
                rangeR[i] = Range(w.common[i].satPos[kRover], pos, &losR[i]);
                if (!std::isfinite(rangeR[i])) {
                    return GNSENSORS_RTK_SINGULAR;
                }
            }
            int32_t m = 0;
            for (int32_t j = 0; j < nd; ++j) {
                const Difference &d = w.dd[j];
                if (d.phase) {
                    continue;
                }
                const Common &ci = w.common[d.i];
                const Common &cr = w.common[d.r];
                const double sdI = ci.sig[kRover][d.freq]->code - ci.sig[kBase][d.freq]->code;
                const double sdR = cr.sig[kRover][d.freq]->code - cr.sig[kBase][d.freq]->code;
                const double model = (rangeR[d.i] - ci.baseRange) - (rangeR[d.r] - cr.baseRange);
                y[m] = (sdI - sdR) - model;
                for (int k = 0; k < 3; ++k) {
                    h[m * 3 + k] = -(losR[d.i].v[k] - losR[d.r].v[k]);
                }
                wgt[m] = 1.0 / (2.0 * (ci.codeVar + cr.codeVar));
                ++m;
            }
            double dx[3];
            if (!(LsqWeightSolve(1, 3, 3, h, y, wgt, dx, codeQ, 3, m) > 0.0)) {
                return GNSENSORS_RTK_SINGULAR;
            }
            for (int k = 0; k < 3; ++k) {
                pos[k] += dx[k];
            }
            converged = std::sqrt(dx[0] * dx[0] + dx[1] * dx[1] + dx[2] * dx[2]) < kCodeConvergedM;
        }
        if (!Finite3(pos)) {
            return GNSENSORS_RTK_SINGULAR;
        }
        for (int32_t i = 0; i < count; ++i) {
            rangeR[i] = Range(w.common[i].satPos[kRover], pos, &losR[i]);
            if (!std::isfinite(rangeR[i])) {
                return GNSENSORS_RTK_SINGULAR;
            }
        }
    }

    RtkSolution sol{};
    sol.time = rxTime;
    sol.satellites = satsUsed;
    sol.slips = slips;
    for (int k = 0; k < 3; ++k) {
        sol.ecef[k] = sol.floatEcef[k] = pos[k];
    }
    // codeQ is row-major 3 x 3 with stride 3; symmetric, so the same bytes column-major.
    std::memcpy(sol.cov, codeQ, sizeof codeQ);
    sol.status = GNSENSORS_RTK_SOLUTION_SINGLE;

    // Phases of this epoch go into the tracks whatever the outcome, for the next epoch's slip checks.
    auto rememberPhases = [&]() {
        for (int32_t i = 0; i < count; ++i) {
            const Common &c = w.common[i];
            RtkTrack &t = next.track[c.track];
            for (int32_t rcv = 0; rcv < 2; ++rcv) {
                for (int32_t f = 0; f < kFreqs; ++f) {
                    const PositioningSignal &s = *c.sig[rcv][f];
                    t.phase[rcv][f] = c.phase[f] ? s.phase : 0.0;
                    t.doppler[rcv][f] = c.phase[f] && (s.flags & kDoppler) != 0u ? s.doppler : 0.0;
                }
            }
        }
    };

    if (phaseCount == 0) {
        for (int32_t i = 0; i < count; ++i) {
            RtkTrack &t = next.track[w.common[i].track];
            t.hasAmbiguity[0] = t.hasAmbiguity[1] = 0;
        }
        rememberPhases();
        for (int k = 0; k < 3; ++k) {
            next.x[k] = pos[k];
        }
        next.epochs = state.epochs + 1;
        next.last = rxTime;
        *out = sol;
        return GNSENSORS_RTK_OK;
    }

    // ---- Packed float problem: position, then the single-difference ambiguities of this epoch's phases ----
    int32_t n = 3;
    int32_t ambIndex[kMaxSats][kFreqs];
    for (int32_t i = 0; i < count; ++i) {
        ambIndex[i][0] = ambIndex[i][1] = -1;
        const Common &c = w.common[i];
        if (!used[i]) {
            continue;
        }
        for (int32_t f = 0; f < kFreqs; ++f) {
            if (c.phase[f]) {
                ambIndex[i][f] = n;
                w.packed[n] = 3 + kFreqs * c.track + f;
                ++n;
            }
        }
    }
    std::fill(w.p, w.p + static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
    for (int k = 0; k < 3; ++k) {
        w.x[k] = pos[k];
        w.p[Ix(k, k, n)] = kPositionSigmaM * kPositionSigmaM;
    }
    for (int32_t i = 0; i < count; ++i) {
        const Common &c = w.common[i];
        for (int32_t f = 0; f < kFreqs; ++f) {
            const int32_t a = ambIndex[i][f];
            if (a < 0) {
                continue;
            }
            RtkTrack &t = next.track[c.track];
            if (t.hasAmbiguity[f] != 0) {
                const int32_t sa = w.packed[a];
                w.x[a] = state.x[sa];
                for (int32_t j = 0; j < count; ++j) {
                    for (int32_t g = 0; g < kFreqs; ++g) {
                        const int32_t b = ambIndex[j][g];
                        if (b >= 0 && next.track[w.common[j].track].hasAmbiguity[g] != 0) {
                            w.p[Ix(a, b, n)] = state.p[Ix(sa, w.packed[b], kMaxStates)];
                        }
                    }
                }
            } else {
                const double sdPhase = c.sig[kRover][f]->phase - c.sig[kBase][f]->phase;
                const double sdCode = c.code[f] ? c.sig[kRover][f]->code - c.sig[kBase][f]->code
                                                : c.sig[kRover][0]->code - c.sig[kBase][0]->code;
                w.x[a] = sdPhase - sdCode / c.lambda[f];
                w.p[Ix(a, a, n)] = kAmbiguitySigmaCycles * kAmbiguitySigmaCycles;
            }
        }
    }

    // ---- Measurements: every double difference, innovations and covariance ----
    const int32_t m = nd;
    std::fill(w.ht, w.ht + static_cast<size_t>(n) * static_cast<size_t>(m), 0.0);
    std::fill(w.r, w.r + static_cast<size_t>(m) * static_cast<size_t>(m), 0.0);
    for (int32_t j = 0; j < m; ++j) {
        Difference &d = w.dd[j];
        const Common &ci = w.common[d.i];
        const Common &cr = w.common[d.r];
        const double model = (rangeR[d.i] - ci.baseRange) - (rangeR[d.r] - cr.baseRange);
        double *col = w.ht + static_cast<size_t>(j) * static_cast<size_t>(n);
        for (int k = 0; k < 3; ++k) {
            col[k] = -(losR[d.i].v[k] - losR[d.r].v[k]);
        }
        if (d.phase) {
            const double lam = ci.lambda[d.freq];
            d.ambI = ambIndex[d.i][d.freq];
            d.ambR = ambIndex[d.r][d.freq];
            const double sdI = ci.sig[kRover][d.freq]->phase - ci.sig[kBase][d.freq]->phase;
            const double sdR = cr.sig[kRover][d.freq]->phase - cr.sig[kBase][d.freq]->phase;
            w.v[j] = lam * (sdI - sdR) - (model + lam * (w.x[d.ambI] - w.x[d.ambR]));
            col[d.ambI] = lam;
            col[d.ambR] = -lam;
        } else {
            const double sdI = ci.sig[kRover][d.freq]->code - ci.sig[kBase][d.freq]->code;
            const double sdR = cr.sig[kRover][d.freq]->code - cr.sig[kBase][d.freq]->code;
            w.v[j] = (sdI - sdR) - model;
        }
        // Single differences have twice the undifferenced variance; two double differences of one group share
        // their reference's.
        const double varI = 2.0 * (d.phase ? ci.phaseVar : ci.codeVar);
        const double varR = 2.0 * (d.phase ? cr.phaseVar : cr.codeVar);
        for (int32_t l = 0; l < m; ++l) {
            const Difference &e = w.dd[l];
            if (e.r == d.r && e.freq == d.freq && e.phase == d.phase) {
                w.r[Ix(j, l, m)] = varR + (l == j ? varI : 0.0);
            }
        }
    }
    if (FilterSolution(w.x, w.p, w.ht, w.v, w.r, n, m) != 0) {
        return GNSENSORS_RTK_SINGULAR;
    }

    sol.status = GNSENSORS_RTK_SOLUTION_FLOAT;
    for (int k = 0; k < 3; ++k) {
        sol.ecef[k] = sol.floatEcef[k] = w.x[k];
        for (int l = 0; l < 3; ++l) {
            sol.cov[Ix(k, l, 3)] = w.p[Ix(k, l, n)];
        }
    }

    // ---- Integer resolution on the double-difference ambiguities ----
    int32_t na = 0;
    int32_t ddOf[kMaxMeasurements];
    for (int32_t j = 0; j < m; ++j) {
        if (w.dd[j].phase) {
            ddOf[na++] = j;
        }
    }
    sol.ambiguities = na;
    bool hold = false;
    if (na >= 1 && na <= GNSENSORS_ILS_MAX_DIMENSION) {
        for (int32_t a = 0; a < na; ++a) {
            const Difference &da = w.dd[ddOf[a]];
            w.af[a] = w.x[da.ambI] - w.x[da.ambR];
            for (int32_t b = 0; b < na; ++b) {
                const Difference &db = w.dd[ddOf[b]];
                w.qa[Ix(a, b, na)] = w.p[Ix(da.ambI, db.ambI, n)] - w.p[Ix(da.ambI, db.ambR, n)] -
                                     w.p[Ix(da.ambR, db.ambI, n)] + w.p[Ix(da.ambR, db.ambR, n)];
            }
            for (int k = 0; k < 3; ++k) {
                w.qxa[Ix(k, a, 3)] = w.p[Ix(k, da.ambI, n)] - w.p[Ix(k, da.ambR, n)];
            }
        }
        if (capture != nullptr) {
            capture->count = na;
            std::memcpy(capture->a, w.af, sizeof(double) * static_cast<size_t>(na));
            std::memcpy(capture->q, w.qa, sizeof(double) * static_cast<size_t>(na) * static_cast<size_t>(na));
        }
        double norms[2] = {0.0, 0.0};
        double ratio = 0.0;
        const int32_t ils = IntegerLeastSquares(w.af, w.qa, na, w.work, static_cast<int32_t>(sizeof w.work / sizeof w.work[0]),
                                                w.fixed, norms, &ratio);
        if (ils == GNSENSORS_ILS_OK) {
            sol.ratio = std::isfinite(ratio) ? ratio : 1e99;
        }
        if (ils == GNSENSORS_ILS_OK && ratio >= opt.ratioThreshold) {
            // Right-hand sides: a - a_fixed and the three columns of Q_ax.
            for (int32_t a = 0; a < na; ++a) {
                w.rhs[Ix(a, 0, na)] = w.af[a] - w.fixed[a];
                for (int k = 0; k < 3; ++k) {
                    w.rhs[Ix(a, 1 + k, na)] = w.qxa[Ix(k, a, 3)];
                }
            }
            if (SolveLinearEq(0, w.qa, w.rhs, na, 4, w.sol) == 0) {
                double fixedPos[3];
                double fixedCov[9];
                for (int k = 0; k < 3; ++k) {
                    double sum = 0.0;
                    for (int32_t a = 0; a < na; ++a) {
                        sum += w.qxa[Ix(k, a, 3)] * w.sol[Ix(a, 0, na)];
                    }
                    fixedPos[k] = w.x[k] - sum;
                    for (int l = 0; l < 3; ++l) {
                        double s2 = 0.0;
                        for (int32_t a = 0; a < na; ++a) {
                            s2 += w.qxa[Ix(k, a, 3)] * w.sol[Ix(a, 1 + l, na)];
                        }
                        fixedCov[Ix(k, l, 3)] = w.p[Ix(k, l, n)] - s2;
                    }
                }
                // The products round differently either side of the diagonal: report the symmetric mean.
                for (int k = 0; k < 3; ++k) {
                    for (int l = k + 1; l < 3; ++l) {
                        const double mean = 0.5 * (fixedCov[Ix(k, l, 3)] + fixedCov[Ix(l, k, 3)]);
                        fixedCov[Ix(k, l, 3)] = fixedCov[Ix(l, k, 3)] = mean;
                    }
                }
                // Validation: every double-difference phase residual at the fixed position and integers.
                bool valid = Finite3(fixedPos);
                Coord3 losF{};
                double rangeF[kMaxSats];
                for (int32_t i = 0; i < count && valid; ++i) {
                    rangeF[i] = Range(w.common[i].satPos[kRover], fixedPos, &losF);
                    valid = std::isfinite(rangeF[i]);
                }
                for (int32_t a = 0; a < na && valid; ++a) {
                    const Difference &d = w.dd[ddOf[a]];
                    const Common &ci = w.common[d.i];
                    const Common &cr = w.common[d.r];
                    const double lam = ci.lambda[d.freq];
                    const double sdI = ci.sig[kRover][d.freq]->phase - ci.sig[kBase][d.freq]->phase;
                    const double sdR = cr.sig[kRover][d.freq]->phase - cr.sig[kBase][d.freq]->phase;
                    const double model = (rangeF[d.i] - ci.baseRange) - (rangeF[d.r] - cr.baseRange);
                    const double res = lam * (sdI - sdR - w.fixed[a]) - model;
                    valid = std::fabs(res) <= opt.validationM;
                }
                if (valid) {
                    sol.status = GNSENSORS_RTK_SOLUTION_FIXED;
                    sol.fixedAmbiguities = na;
                    for (int k = 0; k < 3; ++k) {
                        sol.ecef[k] = fixedPos[k];
                    }
                    std::memcpy(sol.cov, fixedCov, sizeof fixedCov);
                    hold = opt.mode == GNSENSORS_RTK_CONTINUOUS;
                }
            }
        }
    }

    // ---- Hold: the validated integers enter the carried states as measurements of the double differences ----
    // Code errors are correlated in time (multipath) while the filter takes them as white, so carried float
    // ambiguities grow overconfident and biased; held integers keep the carried states at the fixed solution,
    // and a satellite that slips is then resolved against a millimetre position.
    // Only double differences not yet held enter (variance above kHoldGate times the hold's): holding the same
    // ones every epoch would shrink their variances without end and leave the next search and solve with a
    // covariance conditioned beyond what the inversions accept.
    int32_t nh = 0;
    if (hold) {
        std::fill(w.ht, w.ht + static_cast<size_t>(n) * static_cast<size_t>(na), 0.0);
        for (int32_t a = 0; a < na; ++a) {
            if (!(w.qa[Ix(a, a, na)] > kHoldGate * kHoldVarianceCycles2)) {
                continue;
            }
            const Difference &d = w.dd[ddOf[a]];
            double *col = w.ht + static_cast<size_t>(nh) * static_cast<size_t>(n);
            col[d.ambI] = 1.0;
            col[d.ambR] = -1.0;
            w.v[nh] = w.fixed[a] - (w.x[d.ambI] - w.x[d.ambR]);
            ++nh;
        }
        std::fill(w.r, w.r + static_cast<size_t>(nh) * static_cast<size_t>(nh), 0.0);
        for (int32_t a = 0; a < nh; ++a) {
            w.r[Ix(a, a, nh)] = kHoldVarianceCycles2;
        }
        // A refused update leaves the float states as they were: the epoch stays fixed, nothing is held.
        if (nh > 0) {
            (void)FilterSolution(w.x, w.p, w.ht, w.v, w.r, n, nh);
        }
    }

    // ---- The new state: float position, this epoch's ambiguities and their covariance ----
    for (int32_t i = 0; i < count; ++i) {
        RtkTrack &t = next.track[w.common[i].track];
        for (int32_t f = 0; f < kFreqs; ++f) {
            t.hasAmbiguity[f] = ambIndex[i][f] >= 0 && opt.mode == GNSENSORS_RTK_CONTINUOUS ? 1 : 0;
        }
    }
    rememberPhases();
    for (int k = 0; k < 3; ++k) {
        next.x[k] = w.x[k];
    }
    for (int32_t a = 3; a < n; ++a) {
        const int32_t sa = w.packed[a];
        next.x[sa] = w.x[a];
        for (int32_t b = 3; b < n; ++b) {
            next.p[Ix(sa, w.packed[b], kMaxStates)] = w.p[Ix(a, b, n)];
        }
    }
    next.epochs = state.epochs + 1;
    next.last = rxTime;
    *out = sol;
    return GNSENSORS_RTK_OK;
}

}  // namespace

namespace gnsensors::positioning {

int32_t RtkSolveEpochCapturing(RtkState *state, const RtkOptions *options, const PositioningEphemeris *set,
                               int32_t setCount, const GpsTime *rxTime, const PositioningMeasurement *rover,
                               int32_t roverCount, const PositioningMeasurement *base, int32_t baseCount,
                               const double *baseEcef, RtkSolution *solution, RtkFloatCapture *capture)
{
    if (!ValidOptions(*options) || setCount < 0 || setCount > GNSENSORS_POSITIONING_MAX_EPHEMERIDES ||
        !ValidRecords(rover, roverCount) || !ValidRecords(base, baseCount) || !Finite3(baseEcef)) {
        return GNSENSORS_RTK_BAD_INPUT;
    }
    const double norm = std::sqrt(baseEcef[0] * baseEcef[0] + baseEcef[1] * baseEcef[1] + baseEcef[2] * baseEcef[2]);
    if (!(norm >= kMinBaseNormM && norm <= kMaxBaseNormM) || state->epochs < 0) {
        return GNSENSORS_RTK_BAD_INPUT;
    }
    auto *w = new (std::nothrow) Scratch;
    if (w == nullptr) {
        return GNSENSORS_RTK_NO_MEMORY;
    }
    RtkSolution sol{};
    const int32_t status = Solve(*w, *state, *options, set, setCount, *rxTime, rover, roverCount, base, baseCount,
                                 baseEcef, &sol, capture);
    if (status == GNSENSORS_RTK_OK) {
        *state = w->next;
        *solution = sol;
    }
    delete w;
    return status;
}

}  // namespace gnsensors::positioning

int32_t RtkSolveEpoch(RtkState *state, const RtkOptions *options, const PositioningEphemeris *set, int32_t setCount,
                      const GpsTime *rxTime, const PositioningMeasurement *rover, int32_t roverCount,
                      const PositioningMeasurement *base, int32_t baseCount, const double *baseEcef,
                      RtkSolution *solution)
{
    return gnsensors::positioning::RtkSolveEpochCapturing(state, options, set, setCount, rxTime, rover, roverCount,
                                                          base, baseCount, baseEcef, solution, nullptr);
}

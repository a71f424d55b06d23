// SPDX-License-Identifier: Apache-2.0
// One epoch's fix: candidates (ephemeris, state at transmission, corrected code), the iterated weighted least
// squares with one clock per system, the residual test with exclusion, the DOPs, and the Doppler velocity.
// Everything lives on the stack in arrays of GNSENSORS_POSITIONING_MAX_SATELLITES; nothing is allocated.
#include <cmath>
#include <cstring>

#include "gnsensors/atmosphere.h"
#include "gnsensors/geodesy.h"
#include "gnsensors/gnss_constants.h"
#include "gnsensors/positioning.h"
#include "positioning_internal.h"

namespace gnsensors::positioning {
namespace {

#include "chi_square_table.inc"

// Clocks, delays and residuals are kept in metres; a time in seconds is multiplied by kC before it
// joins them.
constexpr double kC = GNSENSORS_SPEED_OF_LIGHT_M_S;
constexpr int32_t kMaxSats = GNSENSORS_POSITIONING_MAX_SATELLITES;
constexpr int32_t kSystems = GNSENSORS_POSITIONING_SYSTEMS;
// Clock groups: one per system, and BDS-3 (satellites 19 and above) apart from BDS-2, whose B1I and B3I
// hardware delays differ by metres in receivers.
constexpr int32_t kGroups = kSystems + 1;
// A system's group is its own index, so the group added for BDS-3 takes the index just after the
// last system.
constexpr int32_t kBds3Group = kSystems;
constexpr int32_t kFirstBds3 = 19;
// Sizes the stack matrices. The matrices themselves are packed with stride p, the unknowns really
// present, so an entry is [r * p + k] and not [r * kMaxUnknowns + k].
constexpr int32_t kMaxUnknowns = 3 + kGroups;
constexpr int32_t kMaxIterations = 12;
constexpr double kConvergedStep = 1e-4;      // m
// A cold start from the Earth's centre lies thousands of kilometres below this band, so the first
// linearisation runs without elevations, mask, atmosphere or elevation weights.
constexpr double kSurfaceHeight = 100000.0;  // m: within it elevations, mask and atmosphere apply
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kMaxCode = 1e8;     // m
constexpr double kMaxDoppler = 1e6;  // Hz
// A satellite with less redundancy than this is fitted exactly whatever its error, for example the
// sole satellite of a clock group. Its residual tells nothing, and dividing by the redundancy
// would blow up.
constexpr double kMinRedundancy = 1e-9;
constexpr int32_t kMaxDopplerExclusions = 3;

struct Frequencies {
    double f1;
    double f2;
};

// The carriers of slots 0 and 1 (GLONASS at its channel).
Frequencies CarriersOf(int32_t system, int32_t channel)
{
    // GLONASS falls to the default case, where each channel step shifts both carriers. The other
    // systems ignore the channel.
    switch (system) {
        case GNSENSORS_POSITIONING_GPS: return {GNSENSORS_FREQ_GPS_L1_HZ, GNSENSORS_FREQ_GPS_L2_HZ};
        case GNSENSORS_POSITIONING_GALILEO: return {GNSENSORS_FREQ_GAL_E1_HZ, GNSENSORS_FREQ_GAL_E5A_HZ};
        case GNSENSORS_POSITIONING_BDS: return {GNSENSORS_FREQ_BDS_B1I_HZ, GNSENSORS_FREQ_BDS_B3I_HZ};
        case GNSENSORS_POSITIONING_QZSS: return {GNSENSORS_FREQ_QZS_L1_HZ, GNSENSORS_FREQ_QZS_L2_HZ};
        default:
            return {GNSENSORS_FREQ_GLO_G1_HZ + channel * GNSENSORS_FREQ_GLO_G1_STEP_HZ,
                    GNSENSORS_FREQ_GLO_G2_HZ + channel * GNSENSORS_FREQ_GLO_G2_STEP_HZ};
    }
}

// A satellite with a usable measurement and state.
struct Candidate {
    // Candidates are packed without gaps while results go out per measurement; this index leads
    // from one to the other.
    int32_t index;  // in the measurements
    int32_t system;
    int32_t group;  // clock group
    double pos[3];
    double vel[3];
    double clockDrift;  // s/s
    // What is left in it is range, receiver clock of the group, atmosphere and noise.
    double code;        // corrected code (or combination), m: no atmosphere
    double f1;          // slot-0 carrier, Hz
    // 1 for a single frequency. It multiplies the sigma in Linearise, so the combination's larger
    // noise lowers the weight.
    double gain;        // noise gain of the combination
    double doppler;     // Hz
    bool hasDoppler;
    // Set by the residual test and kept through later iterations, unlike inFix, which each
    // linearisation decides anew.
    bool excluded;
    // Of the latest iteration.
    bool inFix;
    // False when the latest linearisation found the satellite under the elevation mask or not
    // above the horizon; reported as its own flag.
    bool aboveMask;
    double az, el;
    // Stays 0 from BuildCandidates until a linearisation gets through to the satellite, which the
    // output of sigma relies on.
    double weight;  // 1 / sigma^2
    // Taken at the position before the step, so it is a post-fit residual only after PostFit
    // subtracts the step's effect.
    double y;       // measured minus modelled, m
    double row[3];  // -line of sight
    double los[3];
};

// Solves N x = b for a symmetric positive definite N of order p (row-major, p x p) by Cholesky; fills inv with
// N^-1 when asked. Returns false when N is not positive definite or a result is not finite.
bool CholeskySolve(const double *n, const double *b, int32_t p, double *x, double *inv)
{
    // Factors N = L L^T, then solves L z = b and L^T r = z. Needs p no larger than kMaxUnknowns.
    // For N = [4 2; 2 3] the factor is 2 on the first row and 1, sqrt(2) on the second.
    double l[kMaxUnknowns * kMaxUnknowns];
    for (int32_t i = 0; i < p; ++i) {
        for (int32_t j = 0; j <= i; ++j) {
            // Only the lower triangle of N is read; the upper one is taken to mirror it.
            double s = n[i * p + j];
            for (int32_t k = 0; k < j; ++k) {
                s -= l[i * p + k] * l[j * p + k];
            }
            if (i == j) {
                // The negated comparison also catches NaN, which would pass a plain s <= 0 test. A
                // pivot of zero means the geometry does not determine some unknown.
                if (!(s > 0.0) || !std::isfinite(s)) {
                    return false;
                }
                l[i * p + i] = std::sqrt(s);
            } else {
                l[i * p + j] = s / l[j * p + j];
            }
        }
    }
    double z[kMaxUnknowns];
    for (int32_t i = 0; i < p; ++i) {
        double s = b[i];
        for (int32_t k = 0; k < i; ++k) {
            s -= l[i * p + k] * z[k];
        }
        z[i] = s / l[i * p + i];
    }
    double r[kMaxUnknowns];
    // Runs from p - 1 down to 0: the test compares before the decrement takes effect in the body.
    for (int32_t i = p; i-- > 0;) {
        double s = z[i];
        for (int32_t k = i + 1; k < p; ++k) {
            // Reads L by column, l[k][i], which is the transpose without storing it.
            s -= l[k * p + i] * r[k];
        }
        r[i] = s / l[i * p + i];
        if (!std::isfinite(r[i])) {
            return false;
        }
    }
    if (inv != nullptr) {
        // Columns of N^-1: solve with the unit vectors.
        for (int32_t c = 0; c < p; ++c) {
            // Holds the forward solution and then the result in place: the backward pass reads
            // w[i] before it overwrites it, and the entries above i are final by then.
            double w[kMaxUnknowns];
            for (int32_t i = 0; i < p; ++i) {
                double s = i == c ? 1.0 : 0.0;
                for (int32_t k = 0; k < i; ++k) {
                    s -= l[i * p + k] * w[k];
                }
                w[i] = s / l[i * p + i];
            }
            for (int32_t i = p; i-- > 0;) {
                double s = w[i];
                for (int32_t k = i + 1; k < p; ++k) {
                    s -= l[k * p + i] * w[k];
                }
                w[i] = s / l[i * p + i];
            }
            for (int32_t i = 0; i < p; ++i) {
                if (!std::isfinite(w[i])) {
                    return false;
                }
                // On a later failure inv is left partly filled, so it counts only when the
                // function returns true.
                inv[i * p + c] = w[i];
            }
        }
    }
    // x is written last, so a failed solve leaves the caller's vector as it was.
    for (int32_t i = 0; i < p; ++i) {
        x[i] = r[i];
    }
    return true;
}

bool Finite(double v) { return std::isfinite(v); }

bool ValidOptions(const PositioningOptions &o)
{
    // An elevation exponent of 0 is accepted and means 2 in Linearise. The upper bound on the
    // false-alarm exponent keeps the row index in Threshold inside its table.
    if ((o.systems & ~GNSENSORS_POSITIONING_ALL_SYSTEMS) != 0 || (o.frequencies != 1 && o.frequencies != 2) ||
        (o.raim != 0 && o.raim != 1) || o.elevationExponent < 0 || o.elevationExponent > 4 ||
        (o.velocity != 0 && o.velocity != 1) || o.maxExclusions < 0 ||
        o.maxExclusions > GNSENSORS_POSITIONING_MAX_EXCLUSIONS || o.falseAlarmExponent < 1 ||
        o.falseAlarmExponent > kChiSquareExponents || (o.klobucharValid != 0 && o.klobucharValid != 1)) {
        return false;
    }
    // The coefficients are checked only when they are declared valid, since otherwise they are not
    // read.
    if (o.klobucharValid == 1) {
        for (int i = 0; i < 4; ++i) {
            if (!Finite(o.klobuchar.alpha[i]) || !Finite(o.klobuchar.beta[i])) {
                return false;
            }
        }
    }
    // Ranges are written as negated comparisons so that NaN fails them. Infinity passes a
    // one-sided bound and needs the separate Finite test.
    if (!(o.elevationMaskRad >= 0.0 && o.elevationMaskRad < kHalfPi) || !(o.cn0MaskDbHz >= 0.0) ||
        !Finite(o.cn0MaskDbHz) || !(o.maxGdop > 0.0) || !Finite(o.maxGdop) || !(o.sigmaA > 0.0) || !Finite(o.sigmaA) ||
        !(o.sigmaB >= 0.0) || !Finite(o.sigmaB) || !(o.sigmaDoppler > 0.0) || !Finite(o.sigmaDoppler) ||
        !(o.humidity >= 0.0 && o.humidity <= 1.0)) {
        return false;
    }
    for (double f : o.systemFactor) {
        // The factor multiplies sigma, and its square enters the variance that Linearise divides
        // by, hence strictly positive and bounded.
        if (!(f > 0.0) || !Finite(f) || f > 1e6) {
            return false;
        }
    }
    // Variances must stay finite: a^2 + b^2 / sin^2(el) with sin(el) >= 1e-3 below the refusal.
    return o.sigmaA < 1e6 && o.sigmaB < 1e6 && o.sigmaDoppler < 1e6;
}

bool ValidSignal(const PositioningSignal &s)
{
    // Each value is checked only when its flag is set, so a field without its flag may hold
    // anything. The upper bound on the code is about a third of a second of travel.
    if ((s.flags & GNSENSORS_POSITIONING_HAS_CODE) != 0 && !(s.code > 0.0 && s.code < kMaxCode)) {
        return false;
    }
    if ((s.flags & GNSENSORS_POSITIONING_HAS_PHASE) != 0 && !Finite(s.phase)) {
        return false;
    }
    // NaN fails the comparison too, so the negation refuses it.
    if ((s.flags & GNSENSORS_POSITIONING_HAS_DOPPLER) != 0 && !(std::fabs(s.doppler) <= kMaxDoppler)) {
        return false;
    }
    return (s.flags & GNSENSORS_POSITIONING_HAS_CN0) == 0 || Finite(s.cn0);
}

bool ValidMeasurements(const PositioningMeasurement *meas, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const PositioningMeasurement &m = meas[i];
        // The system number later serves as a shift count and as an index into the system factors
        // and clock groups, so it has to be checked before BuildCandidates runs.
        if (!ValidSatellite(m.system, m.sat)) {
            return false;
        }
        for (const PositioningSignal &s : m.signal) {
            if (!ValidSignal(s)) {
                return false;
            }
        }
        // A satellite given twice would count twice in the weights and the redundancy, so one
        // duplicate refuses the whole call. The quadratic search is bounded by the satellite limit
        // that the caller checks first.
        for (int32_t j = 0; j < i; ++j) {
            if (meas[j].system == m.system && meas[j].sat == m.sat) {
                return false;
            }
        }
    }
    return true;
}

bool HasCode(const PositioningSignal &s) { return (s.flags & GNSENSORS_POSITIONING_HAS_CODE) != 0; }

bool LowCn0(const PositioningSignal &s, double mask)
{
    // A mask of 0 turns the test off, and a signal that reports no C/N0 passes any mask.
    return mask > 0.0 && (s.flags & GNSENSORS_POSITIONING_HAS_CN0) != 0 && s.cn0 < mask;
}

// The chi-square threshold at 10^-k for d degrees of freedom (d >= 1).
double Threshold(int32_t exponent, int32_t dof)
{
    // Beyond the table the last column is used. Quantiles grow with the degrees of freedom, so the
    // clamped threshold is lower than the exact one and the test stricter.
    const int32_t d = dof > kChiSquareDegrees ? kChiSquareDegrees : dof;
    // Both table indices start at one less than the argument: exponent 3 with 4 degrees of freedom
    // reads row 2, column 3. An argument of 0 would index before the table.
    return kChiSquareQuantile[exponent - 1][d - 1];
}

// Everything the fix needs from the call.
struct EpochWork {
    // Borrowed from the caller for the length of the call.
    const PositioningOptions *o;
    Instant rx;
    // Only the first n entries are filled; the rest stay uninitialised.
    Candidate c[kMaxSats];
    int32_t n;
    uint32_t flags[kMaxSats];  // per measurement
};

// Builds the candidates: ephemeris, state at transmission, corrected code or combination.
void BuildCandidates(EpochWork *ep, const PositioningEphemeris *set, int32_t setCount,
                     const PositioningMeasurement *meas, int32_t count)
{
    const PositioningOptions &o = *ep->o;
    const bool dual = o.frequencies == 2;
    ep->n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const PositioningMeasurement &m = meas[i];
        const PositioningSignal &s1 = m.signal[0];
        const PositioningSignal &s2 = m.signal[1];
        ep->flags[i] = 0;
        // The checks run in a fixed order and the first that fails sets the flag and drops the
        // measurement. A missing slot-0 code is reported in the same way as a system that was not
        // asked for.
        if ((o.systems & (1u << m.system)) == 0 || !HasCode(s1)) {
            ep->flags[i] = GNSENSORS_POSITIONING_SAT_NOT_SELECTED;
            continue;
        }
        if (dual && !HasCode(s2)) {
            ep->flags[i] = GNSENSORS_POSITIONING_SAT_NO_SECOND_FREQUENCY;
            continue;
        }
        if (LowCn0(s1, o.cn0MaskDbHz) || (dual && LowCn0(s2, o.cn0MaskDbHz))) {
            ep->flags[i] = GNSENSORS_POSITIONING_SAT_LOW_CN0;
            continue;
        }
        // Galileo broadcasts a clock per message type: F/NAV refers to E1 with E5a, the pair used
        // here for two frequencies, and I/NAV to E1 with E5b. The wrong type would bring in a
        // clock offset that no later step removes.
        const int32_t navType = m.system != GNSENSORS_POSITIONING_GALILEO ? GNSENSORS_POSITIONING_NAV_ANY
                                : dual                                    ? GNSENSORS_POSITIONING_NAV_FNAV
                                                                          : GNSENSORS_POSITIONING_NAV_INAV;
        PositioningSelection sel{};
        if (Select(set, setCount, m.system, m.sat, navType, m.gloChannel, ep->rx, &sel) != GNSENSORS_POSITIONING_OK) {
            ep->flags[i] = GNSENSORS_POSITIONING_SAT_NO_EPHEMERIS;
            continue;
        }
        const PositioningEphemeris &e = set[sel.index];
        int32_t channel = 0;
        if (m.system == GNSENSORS_POSITIONING_GLONASS) {
            // The channel of the measurement wins when it is in range; otherwise the ephemeris
            // supplies it. It must be known, because it sets the carriers and through them the
            // Klobuchar scaling, the combination and the Doppler wavelength.
            channel = m.gloChannel >= GNSENSORS_GLO_MIN_CHANNEL && m.gloChannel <= GNSENSORS_GLO_MAX_CHANNEL
                          ? m.gloChannel
                          : e.eph.glo.freqNum;
            if (channel < GNSENSORS_GLO_MIN_CHANNEL || channel > GNSENSORS_GLO_MAX_CHANNEL) {
                ep->flags[i] = GNSENSORS_POSITIONING_SAT_NO_EPHEMERIS;
                continue;
            }
        }
        // The clock at the code's own time of transmission, then the state at the corrected time.
        const Instant coarse = Offset(ep->rx, -s1.code / kC);
        SatState st{};
        if (StateAt(e, coarse, &st) != GNSENSORS_ORBIT_OK) {
            ep->flags[i] = GNSENSORS_POSITIONING_SAT_NO_EPHEMERIS;
            continue;
        }
        // A clock that runs ahead by 0.1 ms shows a time 0.1 ms too late; at roughly 4 km/s the
        // satellite moves 0.4 m in that time, so the state is computed again.
        const Instant tx = Offset(coarse, -st.clockBias);
        if (StateAt(e, tx, &st) != GNSENSORS_ORBIT_OK) {
            ep->flags[i] = GNSENSORS_POSITIONING_SAT_NO_EPHEMERIS;
            continue;
        }
        const Frequencies f = CarriersOf(m.system, channel);
        // The slot is taken but not yet counted: n grows at the end of the loop body, so a
        // candidate refused further down leaves its slot to the next one.
        Candidate &c = ep->c[ep->n];
        std::memset(&c, 0, sizeof c);
        c.index = i;
        c.system = m.system;
        // BDS satellite 18 keeps the BDS group and satellite 19 goes to the BDS-3 group; for the
        // other systems the group equals the system.
        c.group = m.system == GNSENSORS_POSITIONING_BDS && m.sat >= kFirstBds3 ? kBds3Group : m.system;
        for (int k = 0; k < 3; ++k) {
            c.pos[k] = st.pos[k];
            c.vel[k] = st.vel[k];
        }
        c.clockDrift = st.clockDrift;
        c.f1 = f.f1;
        c.gain = 1.0;
        if (!dual) {
            // The group delay of the first signal (orbits.h): T_GD, BGD E1-E5b (I/NAV), T_GD1; GLONASS none
            // (tau_n refers to G1).
            const double gd = m.system == GNSENSORS_POSITIONING_GLONASS ? 0.0 : st.groupDelay;
            // The pseudorange contains minus the satellite clock and plus the group delay, so the
            // clock is added and the delay taken off. A bias of 0.1 ms is worth about 30 km.
            c.code = s1.code + kC * (st.clockBias - gd);
        } else {
            // Both stay zero for GPS and Galileo, whose broadcast clocks for these pairs already
            // refer to the ionosphere-free combination.
            double gd1 = 0.0;
            double gd2 = 0.0;
            if (m.system == GNSENSORS_POSITIONING_BDS) {
                gd1 = st.groupDelay;  // T_GD1: the clock refers to B3I
            } else if (m.system == GNSENSORS_POSITIONING_GLONASS) {
                gd2 = e.eph.glo.dTauN;  // G2 minus G1
            }
            // Each code is brought to the reference of the broadcast clock before combining,
            // because the factors below would amplify a leftover delay.
            const double p1 = s1.code + kC * (st.clockBias - gd1);
            const double p2 = s2.code + kC * (st.clockBias - gd2);
            const double a = f.f1 * f.f1;
            const double b = f.f2 * f.f2;
            // The first-order ionospheric delay goes with 1 / f^2, so g1 p1 - g2 p2 cancels it,
            // while g1 - g2 = 1 keeps the range. For GPS L1 and L2, g1 is about 2.546 and g2 about
            // 1.546.
            const double g1 = a / (a - b);
            const double g2 = b / (a - b);
            c.code = g1 * p1 - g2 * p2;
            // Assumes independent noise of equal size on both codes. With the GPS factors the
            // combination is about 2.98 times as noisy as one code.
            c.gain = std::sqrt(g1 * g1 + g2 * g2);
        }
        // The Doppler comes from slot 0 in both modes, which is why f1 alone is kept for its
        // wavelength.
        c.hasDoppler = (s1.flags & GNSENSORS_POSITIONING_HAS_DOPPLER) != 0;
        c.doppler = s1.doppler;
        if (!Finite(c.code) || !Finite(c.clockDrift)) {
            ep->flags[i] = GNSENSORS_POSITIONING_SAT_NO_EPHEMERIS;
            continue;
        }
        ++ep->n;
    }
}

struct Fix {
    double x[3];
    double clk[kGroups];
    // Tells where a group's clock sits in dx and q. It can change between iterations as satellites
    // cross the mask.
    int32_t column[kGroups];  // clock column of each group in this iteration, -1 none
    int32_t p;                // unknowns
    int32_t used;
    int32_t iterations;
    // Packed p x p. As the weights are 1 / sigma^2, its position block is a covariance in square
    // metres.
    double q[kMaxUnknowns * kMaxUnknowns];  // weighted cofactor of the last iteration
    // PostFit needs this last step together with the rows and y of the same linearisation.
    double dx[kMaxUnknowns];
    Coord3 lla;
};

// One linearisation at fix->x: fills each candidate's row, residual, weight and flags. Returns whether the
// position is near the surface (mask and atmosphere applied).
bool Linearise(EpochWork *ep, Fix *fix)
{
    const PositioningOptions &o = *ep->o;
    Coord3 rcv{};
    for (int k = 0; k < 3; ++k) {
        rcv.v[k] = fix->x[k];
    }
    rcv.valid = 1;
    Coord3 lla{};
    Ecef2Lla(&rcv, &lla);
    fix->lla = lla;
    // The receiver may be far off while the iteration starts, and there the elevations would be
    // meaningless. Iterate refuses to call such an iteration converged.
    const bool surface = lla.valid == 1 && std::fabs(lla.v[2]) < kSurfaceHeight;
    const bool single = o.frequencies == 1;
    // The local frame and the zenith troposphere once for every satellite (the bits of Ecef2AzEl,
    // Ecef2EnuSpeeds and SaastamoinenTropoDelay per satellite).
    EnuFrame frame{};
    double zenith = 0.0;
    bool haveZenith = false;
    if (surface) {
        Ecef2EnuFrame(&lla, &frame);
        // When the zenith delay cannot be computed, the satellites stay in the fix without a
        // tropospheric delay.
        haveZenith = SaastamoinenZenithDelay(&lla, o.humidity, &zenith) == GNSENSORS_ATMOSPHERE_OK;
    }
    for (int32_t i = 0; i < ep->n; ++i) {
        Candidate &c = ep->c[i];
        // Cleared first, so each early continue below leaves the satellite out of this iteration.
        // A satellite that was out can come back in the next one.
        c.inFix = false;
        c.aboveMask = true;
        Coord3 sat{};
        for (int k = 0; k < 3; ++k) {
            sat.v[k] = c.pos[k];
        }
        sat.valid = 1;
        double range = 0.0;
        Coord3 los{};
        if (GeometricRange(&sat, &rcv, &range, &los) != 1) {
            continue;
        }
        // Away from the surface all satellites weigh the same, which is enough to bring the
        // position near.
        double weight = 1.0;
        double delay = 0.0;
        if (surface) {
            Coord3 ae{};
            if (Ecef2AzElFrame(&sat, &frame, &ae) != 1) {
                continue;
            }
            // Stored before the mask test, so a satellite under the mask still reports its
            // direction.
            c.az = ae.v[0];
            c.el = ae.v[1];
            if (ae.v[1] < o.elevationMaskRad) {
                c.aboveMask = false;
                continue;
            }
            // sin(el): the up component of the line of sight.
            const double sinEl = frame.up[0] * los.v[0] + frame.up[1] * los.v[1] + frame.up[2] * los.v[2];
            // The variance divides by a power of this sine, so a zero or negative value must not
            // get through even with a mask of 0.
            if (!(sinEl > 0.0)) {
                c.aboveMask = false;
                continue;
            }
            double iono = 0.0;
            // The model applies to single-frequency codes only, since the combination has already
            // removed the delay. A model that fails drops the satellite; coefficients that are not
            // valid leave the delay at zero.
            if (single && o.klobucharValid == 1 &&
                KlobucharIonoDelay(&o.klobuchar, &lla, &ae, ep->rx.sec, c.f1, &iono) != GNSENSORS_ATMOSPHERE_OK) {
                continue;
            }
            double tropo = 0.0;
            // Outside the standard troposphere's heights (-1 km to 11 km) the delay is left out.
            if (!haveZenith || SaastamoinenSlantDelay(zenith, ae.v[1], &tropo) != GNSENSORS_ATMOSPHERE_OK) {
                tropo = 0.0;
            }
            delay = iono + tropo;
            const double k = o.systemFactor[c.system] * c.gain;
            // Starts as sin^2, so exponents 0 and 2 need no branch and the others are built from
            // it.
            double sinP = sinEl * sinEl;
            const int32_t p = o.elevationExponent == 0 ? 2 : o.elevationExponent;
            if (p == 1) {
                sinP = sinEl;
            } else if (p == 3) {
                sinP *= sinEl;
            } else if (p == 4) {
                sinP *= sinP;
            }
            // With sigmaA 0.2, sigmaB 0.4, exponent 2 and an elevation of 30 degrees: 0.04 + 0.16
            // / 0.25 = 0.68, a sigma of 0.82 m and a weight of 1.47. A factor of 1.5 raises the
            // variance to 1.53.
            const double var = k * k * (o.sigmaA * o.sigmaA + o.sigmaB * o.sigmaB / sinP);
            weight = 1.0 / var;
        }
        for (int k = 0; k < 3; ++k) {
            c.los[k] = los.v[k];
            // Moving the receiver towards the satellite shortens the range, hence the minus sign.
            c.row[k] = -los.v[k];
        }
        c.y = c.code - (range + fix->clk[c.group] + delay);
        c.weight = weight;
        // Decided after y, the row and the weight are stored, so an excluded satellite has them
        // too and its residual can still be reported.
        c.inFix = !c.excluded && Finite(c.y) && Finite(weight);
    }
    return surface;
}

// A candidate's row of the design matrix over the fix's p unknowns: its line of sight, then 1 in its group's
// clock column (none when the group has no column) and 0 in the other clocks.
void DesignRow(const Candidate &c, const Fix &fix, double *h)
{
    for (int32_t k = 0; k < fix.p; ++k) {
        h[k] = 0.0;
    }
    h[0] = c.row[0];
    h[1] = c.row[1];
    h[2] = c.row[2];
    // An excluded satellite may have been the last of its group, which then has no clock column.
    const int32_t col = fix.column[c.group];
    if (col >= 0) {
        h[col] = 1.0;
    }
}

enum class Step { kSolved, kTooFew, kSingular };

// One least-squares step from the linearisation: dx and the cofactor.
Step SolveStep(EpochWork *ep, Fix *fix)
{
    // Counted per clock group, so BDS-2 and BDS-3 are separate here.
    int32_t perSystem[kGroups] = {0, 0, 0, 0, 0, 0};
    int32_t used = 0;
    for (int32_t i = 0; i < ep->n; ++i) {
        if (ep->c[i].inFix) {
            ++perSystem[ep->c[i].group];
            ++used;
        }
    }
    int32_t p = 3;
    for (int32_t s = 0; s < kGroups; ++s) {
        // Columns are handed out without gaps to groups that have satellites; an empty column
        // would make the matrix singular. GPS with BDS-3 gives columns 3 and 4, and p = 5.
        fix->column[s] = perSystem[s] > 0 ? p++ : -1;
    }
    fix->p = p;
    fix->used = used;
    // Each further clock costs one satellite: four are enough with one group, two groups need
    // five.
    if (used < p) {
        return Step::kTooFew;
    }
    double n[kMaxUnknowns * kMaxUnknowns];
    double b[kMaxUnknowns];
    for (int32_t i = 0; i < p * p; ++i) {
        n[i] = 0.0;
    }
    for (int32_t i = 0; i < p; ++i) {
        b[i] = 0.0;
    }
    for (int32_t i = 0; i < ep->n; ++i) {
        const Candidate &c = ep->c[i];
        if (!c.inFix) {
            continue;
        }
        double h[kMaxUnknowns];
        DesignRow(c, *fix, h);
        for (int32_t r = 0; r < p; ++r) {
            // Accumulates N = H^T W H and b = H^T W y one satellite at a time, so the design
            // matrix is never stored.
            const double wh = c.weight * h[r];
            for (int32_t k = 0; k < p; ++k) {
                n[r * p + k] += wh * h[k];
            }
            b[r] += wh * c.y;
        }
    }
    if (!CholeskySolve(n, b, p, fix->dx, fix->q)) {
        return Step::kSingular;
    }
    return Step::kSolved;
}

// The post-fit residual of a candidate: y - h dx.
double PostFit(const Candidate &c, const Fix &fix)
{
    const int32_t col = fix.column[c.group];
    // Without a column the group's clock got no correction in this step, so it contributes
    // nothing.
    const double clk = col >= 0 ? fix.dx[col] : 0.0;
    return c.y - (c.row[0] * fix.dx[0] + c.row[1] * fix.dx[1] + c.row[2] * fix.dx[2] + clk);
}

// h^T Q h of a candidate (its row against the cofactor).
double Leverage(const Candidate &c, const Fix &fix)
{
    // Times the weight this is the share of the satellite's own measurement in its fitted value,
    // from 0 to 1. One minus that is its redundancy, and the redundancies add up to used minus p.
    double h[kMaxUnknowns];
    const int32_t p = fix.p;
    DesignRow(c, fix, h);
    double s = 0.0;
    for (int32_t r = 0; r < p; ++r) {
        double t = 0.0;
        for (int32_t k = 0; k < p; ++k) {
            t += fix.q[r * p + k] * h[k];
        }
        s += h[r] * t;
    }
    return s;
}

// Iterates the fix from fix->x to convergence. Returns the result code.
int32_t Iterate(EpochWork *ep, Fix *fix)
{
    bool converged = false;
    int32_t iteration = 0;
    // The loop increments once more after convergence, so the count includes the final step.
    for (; iteration < kMaxIterations && !converged; ++iteration) {
        const bool surface = Linearise(ep, fix);
        const Step step = SolveStep(ep, fix);
        if (step != Step::kSolved) {
            fix->iterations = iteration + 1;
            return step == Step::kTooFew ? GNSENSORS_POSITIONING_TOO_FEW_SATELLITES : GNSENSORS_POSITIONING_SINGULAR;
        }
        for (int k = 0; k < 3; ++k) {
            fix->x[k] += fix->dx[k];
        }
        // A group without satellites keeps the clock it had, ready as a start if its satellites
        // return.
        for (int32_t s = 0; s < kGroups; ++s) {
            if (fix->column[s] >= 0) {
                fix->clk[s] += fix->dx[fix->column[s]];
            }
        }
        const double moved = std::sqrt(fix->dx[0] * fix->dx[0] + fix->dx[1] * fix->dx[1] + fix->dx[2] * fix->dx[2]);
        if (!Finite(moved)) {
            fix->iterations = iteration + 1;
            return GNSENSORS_POSITIONING_SINGULAR;
        }
        // A small step alone is not enough: if the linearisation was made far from the surface,
        // mask and atmosphere were not applied yet, and another round is needed.
        converged = surface && moved < kConvergedStep;
    }
    // Convergence leaves the rows, weights and cofactor of a point less than 0.1 mm from the
    // result, and the tests that follow use them without linearising again.
    fix->iterations = iteration;
    return converged ? GNSENSORS_POSITIONING_OK : GNSENSORS_POSITIONING_NO_CONVERGENCE;
}

// The weighted sum of squared post-fit residuals.
double ChiSquare(const EpochWork &ep, const Fix &fix)
{
    // Follows a chi-square distribution with used minus p degrees of freedom when the errors match
    // their sigmas, which is what Threshold assumes.
    double s = 0.0;
    for (int32_t i = 0; i < ep.n; ++i) {
        const Candidate &c = ep.c[i];
        if (c.inFix) {
            const double v = PostFit(c, fix);
            s += c.weight * v * v;
        }
    }
    return s;
}

// The candidate with the largest normalised residual, or -1.
int32_t Worst(const EpochWork &ep, const Fix &fix)
{
    int32_t worst = -1;
    double largest = -1.0;
    for (int32_t i = 0; i < ep.n; ++i) {
        const Candidate &c = ep.c[i];
        if (!c.inFix) {
            continue;
        }
        // The variance of a residual is r / weight, not 1 / weight: a well-fitted satellite hides
        // much of its own error.
        const double r = 1.0 - c.weight * Leverage(c, fix);
        if (!(r > kMinRedundancy)) {
            continue;
        }
        const double v = PostFit(c, fix);
        // Squared and normalised. At weight 1, a residual of 2 m with r = 0.5 gives 8 and beats
        // 2.5 m with r = 0.9, which gives 6.9.
        const double t = v * v * c.weight / r;
        if (t > largest) {
            largest = t;
            worst = i;
        }
    }
    return worst;
}

// DOPs of the final geometry: unweighted cofactor with every clock, position block in the local frame.
bool Dops(const EpochWork &ep, const Fix &fix, DopSet *dop)
{
    const int32_t p = fix.p;
    double n[kMaxUnknowns * kMaxUnknowns];
    for (int32_t i = 0; i < p * p; ++i) {
        n[i] = 0.0;
    }
    for (int32_t i = 0; i < ep.n; ++i) {
        const Candidate &c = ep.c[i];
        if (!c.inFix) {
            continue;
        }
        double h[kMaxUnknowns];
        DesignRow(c, fix, h);
        for (int32_t r = 0; r < p; ++r) {
            for (int32_t k = 0; k < p; ++k) {
                // Without weights, because a DOP describes geometry alone; the weighted cofactor
                // in the fix would mix in the sigmas.
                n[r * p + k] += h[r] * h[k];
            }
        }
    }
    double q[kMaxUnknowns * kMaxUnknowns];
    // Only the inverse is wanted, so the right-hand side is zero and the solution is thrown away.
    double zero[kMaxUnknowns] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    double unused[kMaxUnknowns];
    if (!CholeskySolve(n, zero, p, unused, q)) {
        return false;
    }
    double cov[9];
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            // Source rows are p apart, not 3. Swapping rows and columns does no harm, as the block
            // is symmetric.
            cov[r + 3 * k] = q[r * p + k];
        }
    }
    double enu[9];
    if (Ecef2EnuCov(cov, &fix.lla, enu) != 1) {
        return false;
    }
    // The TDOP, and through it the GDOP, uses the clock of the first group that has satellites,
    // even when the fix solves several clocks.
    int32_t firstClock = 3;
    const double qtt = q[firstClock * p + firstClock];
    const double qee = enu[0];
    const double qnn = enu[4];
    const double quu = enu[8];
    // The negated form refuses NaN as well as negative variances before the square roots.
    if (!(qee >= 0.0 && qnn >= 0.0 && quu >= 0.0 && qtt >= 0.0)) {
        return false;
    }
    dop->pdop = std::sqrt(qee + qnn + quu);
    dop->hdop = std::sqrt(qee + qnn);
    dop->vdop = std::sqrt(quu);
    dop->tdop = std::sqrt(qtt);
    dop->gdop = std::sqrt(qee + qnn + quu + qtt);
    dop->used = fix.used;
    dop->valid = 1;
    return true;
}

// Protection levels: for each satellite the slope of its fault's position error against the test statistic,
// HPL = max_i |K_H,i| sigma_i / sqrt(r_i) * sqrt(T), and the same for the vertical.
void ProtectionLevels(const EpochWork &ep, const Fix &fix, double threshold, double *hpl, double *vpl)
{
    const int32_t p = fix.p;
    double hMax = 0.0;
    double vMax = 0.0;
    for (int32_t i = 0; i < ep.n; ++i) {
        const Candidate &c = ep.c[i];
        if (!c.inFix) {
            continue;
        }
        double h[kMaxUnknowns];
        DesignRow(c, fix, h);
        // K_i = Q h_i w_i: the position's change per metre of bias on this satellite.
        Coord3 k3{};
        // Only the first three rows of Q matter: the effect on the clocks is not part of a
        // protection level.
        for (int r = 0; r < 3; ++r) {
            double t = 0.0;
            for (int32_t k = 0; k < p; ++k) {
                t += fix.q[r * p + k] * h[k];
            }
            k3.v[r] = t * c.weight;
        }
        Coord3 enu{};
        double horizontal = 0.0;
        // Used here as a plain rotation into the local frame; the vector holds metres per metre,
        // not a speed.
        Ecef2EnuSpeeds(&k3, &fix.lla, &enu, &horizontal);
        const double r = 1.0 - c.weight * Leverage(c, fix);
        if (!(r > kMinRedundancy)) {
            continue;
        }
        // A bias b adds b^2 w r to the statistic, so the bias that just reaches T is sqrt(T / (w
        // r)). With w = 1, r = 0.25, T = 16 and a horizontal K of 0.4 the position moves 0.4 * 2 *
        // 4 = 3.2 m.
        const double scale = 1.0 / std::sqrt(c.weight * r);
        const double hs = horizontal * scale;
        const double vs = std::fabs(enu.v[2]) * scale;
        hMax = hs > hMax ? hs : hMax;
        vMax = vs > vMax ? vs : vMax;
    }
    const double root = std::sqrt(threshold);
    *hpl = hMax * root;
    *vpl = vMax * root;
}

// The Doppler fix at the final position: velocity, one clock drift, covariance; with raim the same test and
// exclusions (at most kMaxDopplerExclusions) on the range-rate residuals.
int32_t Velocity(EpochWork *ep, const Fix &fix, PositioningSolution *sol, double *residuals)
{
    const PositioningOptions &o = *ep->o;
    const double omega = GNSENSORS_GPS_EARTH_ROTATION_RAD_S;
    double y[kMaxSats];
    double w[kMaxSats];
    bool use[kMaxSats];
    int32_t rows = 0;
    for (int32_t i = 0; i < ep->n; ++i) {
        const Candidate &c = ep->c[i];
        use[i] = false;
        residuals[i] = 0.0;
        // A satellite masked or excluded in the position fix takes no part here, even with a good
        // Doppler.
        if (!c.inFix || !c.hasDoppler) {
            continue;
        }
        const double lambda = kC / c.f1;
        // A positive Doppler means the satellite approaches, so the range shrinks. At GPS L1 the
        // wavelength is 0.19 m and 1000 Hz gives about -190 m/s.
        const double rate = -lambda * c.doppler;
        // Range rate of the satellite's motion along the line of sight, with the Earth's rotation in travel.
        // The transmission time moves at 1 - rho_dot / c: the satellite's motion counts by that factor.
        const double motion = c.los[0] * c.vel[0] + c.los[1] * c.vel[1] + c.los[2] * c.vel[2];
        // The correction is small but systematic: at 800 m/s, 800^2 / c is about 2 mm/s.
        const double along = motion * (1.0 - motion / kC);
        // The time derivative of the rotation term omega / c (xs yr - ys xr) from the satellite's
        // motion, with the receiver's position held constant.
        const double sagnac = omega / kC * (c.vel[0] * fix.x[1] - c.vel[1] * fix.x[0]);
        // What remains is the receiver's own velocity along the row plus its clock drift, both in
        // m/s.
        y[i] = rate + kC * c.clockDrift - along - sagnac;
        // sin(el) from the line of sight's up component, as in the position fix.
        Coord3 los{};
        for (int k = 0; k < 3; ++k) {
            los.v[k] = c.los[k];
        }
        Coord3 enu{};
        double horizontal = 0.0;
        Ecef2EnuSpeeds(&los, &fix.lla, &enu, &horizontal);
        const double s = enu.v[2];
        // Equals 1 / sigma^2 at the zenith and falls with elevation: at 30 degrees the bracket is
        // 5 and the weight 0.4 / sigma^2.
        w[i] = 2.0 / (o.sigmaDoppler * o.sigmaDoppler * (1.0 + 1.0 / (s * s)));
        use[i] = Finite(y[i]) && Finite(w[i]);
        rows += use[i] ? 1 : 0;
    }
    // Three velocity components and one drift: a receiver has one oscillator, so the offsets
    // between systems that need separate clocks in the position fix drop out of the rates.
    constexpr int32_t p = 4;
    for (int32_t attempt = 0;; ++attempt) {
        // Can fail on the first pass only: an exclusion requires six rows and leaves five.
        if (rows < p) {
            return GNSENSORS_POSITIONING_TOO_FEW_SATELLITES;
        }
        double n[p * p] = {};
        double b[p] = {};
        for (int32_t i = 0; i < ep->n; ++i) {
            if (!use[i]) {
                continue;
            }
            const Candidate &c = ep->c[i];
            // Reuses the rows of the position fix, so the velocity is linear in its unknowns and
            // needs no iteration.
            const double h[p] = {c.row[0], c.row[1], c.row[2], 1.0};
            for (int32_t r = 0; r < p; ++r) {
                for (int32_t k = 0; k < p; ++k) {
                    n[r * p + k] += w[i] * h[r] * h[k];
                }
                b[r] += w[i] * h[r] * y[i];
            }
        }
        double x[p];
        double q[p * p];
        if (!CholeskySolve(n, b, p, x, q)) {
            return GNSENSORS_POSITIONING_SINGULAR;
        }
        double chi = 0.0;
        int32_t worst = -1;
        double largest = -1.0;
        for (int32_t i = 0; i < ep->n; ++i) {
            const Candidate &c = ep->c[i];
            const double v = y[i] - (c.row[0] * x[0] + c.row[1] * x[1] + c.row[2] * x[2] + x[3]);
            // Also covers satellites rejected in this loop, whose residual is then measured
            // against a solution they did not influence.
            residuals[i] = ep->c[i].hasDoppler && ep->c[i].inFix ? v : 0.0;
            if (!use[i]) {
                continue;
            }
            chi += w[i] * v * v;
            const double h[p] = {c.row[0], c.row[1], c.row[2], 1.0};
            double lev = 0.0;
            for (int32_t r = 0; r < p; ++r) {
                double t = 0.0;
                for (int32_t k = 0; k < p; ++k) {
                    t += q[r * p + k] * h[k];
                }
                lev += h[r] * t;
            }
            const double red = 1.0 - w[i] * lev;
            if (red > kMinRedundancy && w[i] * v * v / red > largest) {
                largest = w[i] * v * v / red;
                worst = i;
            }
        }
        const int32_t dof = rows - p;
        // With one degree of freedom the normalised residuals are all equal, so a fault could be
        // seen but not placed; two are needed. When no further exclusion is allowed, the velocity
        // is returned as it stands.
        if (o.raim == 1 && dof >= 2 && attempt < kMaxDopplerExclusions && worst >= 0 &&
            chi > Threshold(o.falseAlarmExponent, dof)) {
            use[worst] = false;
            --rows;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            sol->velocity[k] = x[k];
        }
        // In metres per second, like the velocity.
        sol->clockDrift = x[3];
        // The upper triangle, mirrored: exactly symmetric.
        for (int32_t r = 0; r < p; ++r) {
            for (int32_t k = 0; k < p; ++k) {
                sol->velocityCov[r * p + k] = r <= k ? q[r * p + k] : q[k * p + r];
            }
        }
        Coord3 v{};
        for (int k = 0; k < 3; ++k) {
            v.v[k] = x[k];
        }
        Coord3 enu{};
        double horizontal = 0.0;
        Ecef2EnuSpeeds(&v, &fix.lla, &enu, &horizontal);
        for (int k = 0; k < 3; ++k) {
            sol->enuVelocity[k] = enu.v[k];
        }
        for (int32_t i = 0; i < ep->n; ++i) {
            // Set only once the solution is accepted, and through the index because the flags are
            // per measurement.
            ep->flags[ep->c[i].index] |= use[i] ? GNSENSORS_POSITIONING_SAT_DOPPLER_USED : 0u;
        }
        return GNSENSORS_POSITIONING_OK;
    }
}

}  // namespace
}  // namespace gnsensors::positioning

using namespace gnsensors::positioning;

extern "C" {

void PositioningDefaultOptions(PositioningOptions *options)
{
    PositioningOptions o;
    // Clears the fields not set below as well, among them the Klobuchar coefficients.
    std::memset(&o, 0, sizeof o);
    o.systems = GNSENSORS_POSITIONING_ALL_SYSTEMS;
    o.frequencies = 1;
    o.raim = 1;
    o.velocity = 1;
    o.maxExclusions = 3;
    // A false alarm in one of 1000 fault-free epochs for each test.
    o.falseAlarmExponent = 3;
    // Without coefficients a single-frequency fix gets no ionospheric correction until the caller
    // supplies them and sets this to 1.
    o.klobucharValid = 0;
    o.elevationMaskRad = 15.0 * 3.14159265358979323846 / 180.0;
    o.cn0MaskDbHz = 0.0;
    o.maxGdop = 30.0;
    o.elevationExponent = 2;
    o.sigmaA = 0.2;
    o.sigmaB = 0.4;
    o.sigmaDoppler = 0.05;
    for (double &f : o.systemFactor) {
        f = 1.0;
    }
    // Raises the GLONASS sigma by half, so its codes count 1 / 2.25 as much as equal ones of other
    // systems.
    o.systemFactor[GNSENSORS_POSITIONING_GLONASS] = 1.5;
    o.humidity = 0.5;
    *options = o;
}

int32_t PositioningSolveEpoch(PositioningState *state, const PositioningOptions *options,
                              const PositioningEphemeris *set, int32_t setCount, const GpsTime *rxTime,
                              const PositioningMeasurement *meas, int32_t count, PositioningSolution *solution,
                              PositioningSatResult *sats, int32_t satCapacity)
{
    Instant rx{};
    // The order matters: the count is checked before the measurements are read, and rx is filled
    // before its seconds are tested. A satCapacity of 0 means no results per satellite are wanted;
    // any other must hold them all. A refusal returns before anything is written to the solution,
    // the results or the state.
    if (!ValidOptions(*options) || setCount < 0 || setCount > GNSENSORS_POSITIONING_MAX_EPHEMERIDES || count < 0 ||
        count > GNSENSORS_POSITIONING_MAX_SATELLITES || satCapacity < 0 || (satCapacity > 0 && satCapacity < count) ||
        !FromGpsTime(*rxTime, &rx) || !(rx.sec >= 0.0 && rx.sec < kSecondsPerWeek) || !ValidMeasurements(meas, count)) {
        return GNSENSORS_POSITIONING_BAD_INPUT;
    }
    bool warm = false;
    if (state != nullptr && state->valid == 1) {
        // An implausible stored position is ignored instead of refused, and the epoch starts cold.
        warm = Finite(state->ecef[0]) && Finite(state->ecef[1]) && Finite(state->ecef[2]) &&
               std::fabs(state->ecef[0]) < 1e8 && std::fabs(state->ecef[1]) < 1e8 && std::fabs(state->ecef[2]) < 1e8;
    }
    EpochWork ep;
    ep.o = options;
    ep.rx = rx;
    BuildCandidates(&ep, set, setCount, meas, count);

    PositioningSolution sol;
    std::memset(&sol, 0, sizeof sol);
    sol.time = *rxTime;
    sol.candidates = ep.n;
    // Stands whenever the velocity step is not reached or not asked for.
    sol.velocityStatus = GNSENSORS_POSITIONING_TOO_FEW_SATELLITES;

    Fix fix;
    // Leaves p at 0, which later tells that no step was ever set up. The columns are 0 and not -1
    // at this point, so they mean nothing without that check.
    std::memset(&fix, 0, sizeof fix);
    for (int k = 0; k < 3; ++k) {
        // Only the position is carried over. The clocks start at zero in each epoch; they enter
        // the model linearly, so the first step finds them.
        fix.x[k] = warm ? state->ecef[k] : 0.0;
    }
    int32_t status = GNSENSORS_POSITIONING_TOO_FEW_SATELLITES;
    // Three coordinates and one clock are the least that can be solved; SolveStep raises the
    // demand once the groups are known.
    if (ep.n >= 4) {
        status = Iterate(&ep, &fix);
    }
    // Fault detection and exclusion on the converged fix.
    double threshold = 0.0;
    double chi = 0.0;
    if (status == GNSENSORS_POSITIONING_OK) {
        // Each round tests the fix, drops at most one satellite and solves again, so the
        // redundancy is recomputed before the next test. Nine satellites in two groups start with
        // 9 - 5 = 4 degrees of freedom.
        for (;;) {
            chi = ChiSquare(ep, fix);
            const int32_t dof = fix.used - fix.p;
            // Zero marks that no test was possible, and it later keeps the protection levels from
            // being computed.
            threshold = options->raim == 1 && dof >= 1 ? Threshold(options->falseAlarmExponent, dof) : 0.0;
            if (options->raim != 1 || dof < 1 || chi <= threshold) {
                break;
            }
            // Detecting a fault takes one degree of freedom, placing it takes two. The count
            // limit, capped in ValidOptions, also bounds the index into the list of exclusions.
            const int32_t worst = dof >= 2 && sol.excludedCount < options->maxExclusions ? Worst(ep, fix) : -1;
            if (worst < 0) {
                status = GNSENSORS_POSITIONING_FAULT_NOT_EXCLUDED;
                break;
            }
            Candidate &bad = ep.c[worst];
            bad.excluded = true;
            sol.excluded[sol.excludedCount].system = bad.system;
            sol.excluded[sol.excludedCount].sat = meas[bad.index].sat;
            ++sol.excludedCount;
            // Continues from the position and clocks just found, which are already close.
            const int32_t again = Iterate(&ep, &fix);
            if (again != GNSENSORS_POSITIONING_OK) {
                status = again;
                break;
            }
        }
    }
    sol.iterations = fix.iterations;
    sol.used = fix.used;
    sol.chiSquare = chi;
    sol.chiThreshold = threshold;
    for (int k = 0; k < 3; ++k) {
        // Filled on failure too, with whatever the last step left, so the status decides whether
        // the position may be used.
        sol.ecef[k] = fix.x[k];
    }
    for (int32_t s = 0; s < kSystems; ++s) {
        // BDS reports the BDS-3 clock when it has one, else BDS-2's.
        const int32_t g = s == GNSENSORS_POSITIONING_BDS && fix.column[kBds3Group] >= 0 ? kBds3Group : s;
        // The test on p guards against the zeroed columns of a fix that was never set up.
        if (fix.column[g] >= 0 && fix.p > 0) {
            sol.clock[s] = fix.clk[g];
            sol.clockMask |= 1 << s;
        }
    }
    for (int32_t i = 0; i < ep.n; ++i) {
        if (ep.c[i].inFix) {
            // Counted by system, so BDS-2 and BDS-3 add up to one number although their clocks are
            // separate.
            ++sol.usedPerSystem[ep.c[i].system];
        }
    }
    {
        // Linearise left the geodetic position of the point before the last step, so it is
        // computed again for the final one. If that is not valid, the earlier one stays in the
        // fix.
        Coord3 rcv{};
        for (int k = 0; k < 3; ++k) {
            rcv.v[k] = fix.x[k];
        }
        Coord3 lla{};
        Ecef2Lla(&rcv, &lla);
        if (lla.valid == 1) {
            for (int k = 0; k < 3; ++k) {
                sol.lla[k] = lla.v[k];
            }
            fix.lla = lla;
        }
    }
    // A fix whose fault could not be excluded still gets covariance and DOPs, so the caller can
    // judge it, but no velocity.
    const bool fixed = status == GNSENSORS_POSITIONING_OK || status == GNSENSORS_POSITIONING_FAULT_NOT_EXCLUDED;
    if (fixed) {
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) {
                sol.positionCov[r * 3 + k] = r <= k ? fix.q[r * fix.p + k] : fix.q[k * fix.p + r];
            }
        }
        // A failed DOP or one above the limit replaces the status, including that of a fault not
        // excluded.
        if (!Dops(ep, fix, &sol.dop)) {
            status = GNSENSORS_POSITIONING_SINGULAR;
        } else if (sol.dop.gdop > options->maxGdop) {
            status = GNSENSORS_POSITIONING_GDOP_TOO_HIGH;
        } else if (threshold > 0.0) {
            ProtectionLevels(ep, fix, threshold, &sol.hpl, &sol.vpl);
        }
    }
    double dopplerResiduals[GNSENSORS_POSITIONING_MAX_SATELLITES];
    for (double &d : dopplerResiduals) {
        d = 0.0;
    }
    if (status == GNSENSORS_POSITIONING_OK && options->velocity == 1) {
        // A velocity that fails is reported in its own status and leaves the position's status as
        // it is.
        sol.velocityStatus = Velocity(&ep, fix, &sol, dopplerResiduals);
    }
    sol.status = status;
    if (satCapacity > 0) {
        for (int32_t i = 0; i < count; ++i) {
            PositioningSatResult &r = sats[i];
            // Results follow the order of the measurements. One that never became a candidate gets
            // its identity and the reason flag, and zeros elsewhere.
            std::memset(&r, 0, sizeof r);
            r.system = meas[i].system;
            r.sat = meas[i].sat;
            r.flags = ep.flags[i];
        }
        for (int32_t i = 0; i < ep.n; ++i) {
            const Candidate &c = ep.c[i];
            PositioningSatResult &r = sats[c.index];
            r.azimuth = c.az;
            r.elevation = c.el;
            r.flags |= c.inFix ? GNSENSORS_POSITIONING_SAT_USED : 0u;
            r.flags |= c.excluded ? GNSENSORS_POSITIONING_SAT_EXCLUDED : 0u;
            r.flags |= c.aboveMask ? 0u : GNSENSORS_POSITIONING_SAT_BELOW_MASK;
            // An excluded satellite shows its residual against the fix made without it, which
            // reveals the size of its fault.
            if (fix.p > 0 && (c.inFix || c.excluded)) {
                r.residual = PostFit(c, fix);
            }
            r.sigma = c.weight > 0.0 ? 1.0 / std::sqrt(c.weight) : 0.0;
            r.dopplerResidual = dopplerResiduals[i];
        }
    }
    // Any other outcome leaves the stored position alone, so a bad epoch does not spoil the start
    // of the next one.
    if (state != nullptr && status == GNSENSORS_POSITIONING_OK) {
        for (int k = 0; k < 3; ++k) {
            state->ecef[k] = fix.x[k];
        }
        state->valid = 1;
    }
    // Copied as a whole at the end, so the caller's solution is not touched while the epoch is
    // being solved.
    std::memcpy(solution, &sol, sizeof sol);
    return status;
}

}  // extern "C"

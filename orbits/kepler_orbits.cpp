// SPDX-License-Identifier: Apache-2.0
// Satellite state from the Keplerian broadcast ephemerides of GPS, QZSS, Galileo and BDS: the user algorithm of
// IS-GPS-200 table 20-IV, which the Galileo and BDS documents repeat with their own constants, with the rates
// of its terms for the velocity, and the BDS GEO satellites' own rotation.
#include <cmath>
#include <cstdint>

#include "gnsensors/orbits.h"
#include "orbits/orbit_constants.h"
#include "portable_math/trig.h"
#include "time/time_constants.h"

namespace {

using gnsensors::trig::Atan2;
using gnsensors::trig::Cos;
using gnsensors::trig::Sin;
using namespace gnsensors::orbits;
using gnsensors::gnss_time::kSecondsPerHalfWeek;
using gnsensors::gnss_time::kSecondsPerWeek;
using gnsensors::gnss_time::kWeeksPerRollover;

constexpr int32_t kValid = 1;
constexpr double kTwoPi = 6.283185307179586;  // 2 pi rounded to double
constexpr double kPi = 3.141592653589793;

// The fields every Keplerian record shares, gathered so one algorithm serves all four systems.
struct KeplerInput {
    const KeplerElements *kepler;
    double toe;
    double toc;
    double af0;
    double af1;
    double af2;
    double groupDelay;
    double fitHours;  // as the record gives it; 0 selects the system's default
    bool geo;         // a BDS GEO satellite
};

bool FiniteElements(const KeplerElements &k)
{
    const double fields[] = {k.sqrtA, k.e,   k.m0,  k.deltaN, k.omega0, k.i0,  k.omega, k.omegaDot,
                             k.idot,  k.cuc, k.cus, k.crc,    k.crs,    k.cic, k.cis};
    for (double f : fields) {
        if (!std::isfinite(f)) {
            return false;
        }
    }
    return true;
}

bool ValidInput(const KeplerInput &in, int32_t week)
{
    const KeplerElements &k = *in.kepler;
    if (!FiniteElements(k) || !std::isfinite(in.toc) || !std::isfinite(in.af0) || !std::isfinite(in.af1) ||
        !std::isfinite(in.af2) || !std::isfinite(in.groupDelay) || !std::isfinite(in.fitHours)) {
        return false;
    }
    // A semi-major axis below kMinSemiMajorAxisM is no orbit; near zero its mean motion would overflow.
    return week >= 0 && in.toe >= 0.0 && in.toe < kSecondsPerWeek && k.sqrtA > 0.0 &&
           k.sqrtA * k.sqrtA >= kMinSemiMajorAxisM && k.e >= 0.0 && k.e < 1.0 && in.fitHours >= 0.0;
}

// Seconds from the week-and-second (week, toe) to the time (fullWeek, sec); the weeks' difference is exact in
// 64 bits and as a double (far below 2^53 seconds).
double SecondsFrom(int64_t fullWeek, double sec, int32_t week, double toe)
{
    const int64_t weeks = fullWeek - week;
    return static_cast<double>(weeks * kSecondsPerWeek) + (sec - toe);
}

// toe - toc across the end of a week: a toc in the week before or after toe's is at most half a week away.
double FoldHalfWeek(double d)
{
    if (d > kSecondsPerHalfWeek) {
        return d - kSecondsPerWeek;
    }
    if (d < -kSecondsPerHalfWeek) {
        return d + kSecondsPerWeek;
    }
    return d;
}

int32_t KeplerState(const KeplerInput &in, const KeplerSystem &sys, double tk, SatState *state)
{
    const double fitHours = in.fitHours > 0.0 ? in.fitHours : sys.defaultFitHours;
    const double halfFitS = fitHours * (kSecondsPerHour / 2.0);
    if (!(tk >= -halfFitS && tk <= halfFitS)) {
        return GNSENSORS_ORBIT_OUTSIDE_FIT;
    }
    const KeplerElements &k = *in.kepler;
    const double pi = sys.semiCircleRad;
    const double omegaE = sys.earthRotationRadPerS;

    const double a = k.sqrtA * k.sqrtA;                        // A = (sqrt A)^2
    const double n0 = std::sqrt(sys.muM3PerS2 / (a * a * a));  // n_0 = sqrt(mu / A^3)
    const double n = n0 + k.deltaN * pi;                       // n = n_0 + delta n
    double mk = k.m0 * pi + n * tk;                            // M_k = M_0 + n t_k
    // Into [-pi, pi], so that Newton's steps can settle to the tolerance (a large M_k has a coarse ulp).
    if (mk > kPi || mk < -kPi) {
        mk -= kTwoPi * std::floor(mk / kTwoPi + 0.5);
    }

    // E_k = M_k + e sin E_k, solved by Newton from E = M_k (from pi for the eccentric orbits, where that start
    // converges and M_k may not).
    const double e = k.e;
    double ek = e < 0.8 ? mk : (mk < 0.0 ? -kPi : kPi);
    bool converged = false;
    for (int i = 0; i < kKeplerMaxIterations; ++i) {
        const double step = (mk - ek + e * Sin(ek)) / (1.0 - e * Cos(ek));
        ek += step;
        if (std::fabs(step) < kKeplerTolerance) {
            converged = true;
            break;
        }
    }
    if (!converged) {
        return GNSENSORS_ORBIT_NO_CONVERGENCE;
    }
    const double sinE = Sin(ek);
    const double cosE = Cos(ek);
    const double oneMinusECosE = 1.0 - e * cosE;
    const double sqrtOneMinusE2 = std::sqrt(1.0 - e * e);

    const double nuK = Atan2(sqrtOneMinusE2 * sinE, cosE - e);  // true anomaly
    const double phiK = nuK + k.omega * pi;                     // argument of latitude
    const double sin2Phi = Sin(2.0 * phiK);
    const double cos2Phi = Cos(2.0 * phiK);
    const double duK = k.cus * sin2Phi + k.cuc * cos2Phi;  // second harmonic perturbations
    const double drK = k.crs * sin2Phi + k.crc * cos2Phi;
    const double diK = k.cis * sin2Phi + k.cic * cos2Phi;
    const double uK = phiK + duK;
    const double rK = a * oneMinusECosE + drK;
    const double iK = k.i0 * pi + diK + k.idot * pi * tk;
    const double sinU = Sin(uK);
    const double cosU = Cos(uK);
    const double xP = rK * cosU;  // position in the orbital plane
    const double yP = rK * sinU;

    // Rates: E_k dot = n / (1 - e cos E_k), nu_k dot = E_k dot sqrt(1 - e^2) / (1 - e cos E_k).
    const double eDot = n / oneMinusECosE;
    const double nuDot = eDot * sqrtOneMinusE2 / oneMinusECosE;
    const double iDot = k.idot * pi + 2.0 * nuDot * (k.cis * cos2Phi - k.cic * sin2Phi);
    const double uDot = nuDot + 2.0 * nuDot * (k.cus * cos2Phi - k.cuc * sin2Phi);
    const double rDot = a * e * sinE * eDot + 2.0 * nuDot * (k.crs * cos2Phi - k.crc * sin2Phi);
    const double xPDot = rDot * cosU - yP * uDot;
    const double yPDot = rDot * sinU + xP * uDot;

    // Longitude of the ascending node: Earth-fixed for MEO and IGSO, inertial for the BDS GEO satellites.
    const double omegaDot = k.omegaDot * pi;
    const double nodeRate = in.geo ? omegaDot : omegaDot - omegaE;
    const double omegaK = k.omega0 * pi + nodeRate * tk - omegaE * in.toe;
    const double sinO = Sin(omegaK);
    const double cosO = Cos(omegaK);
    const double sinI = Sin(iK);
    const double cosI = Cos(iK);

    double pos[3] = {xP * cosO - yP * cosI * sinO, xP * sinO + yP * cosI * cosO, yP * sinI};
    double vel[3] = {
        -xP * nodeRate * sinO + xPDot * cosO - yPDot * sinO * cosI - yP * (nodeRate * cosO * cosI - iDot * sinO * sinI),
        xP * nodeRate * cosO + xPDot * sinO + yPDot * cosO * cosI - yP * (nodeRate * sinO * cosI + iDot * cosO * sinI),
        yPDot * sinI + yP * iDot * cosI};

    if (in.geo) {
        // [X Y Z] = R_z(omega_e t_k) R_x(-5 deg) [X_G Y_G Z_G], and its rate, which adds omega_e times the
        // derivative of R_z applied to the inclined position.
        const double y1 = kBdsGeoCos5Deg * pos[1] - kBdsGeoSin5Deg * pos[2];
        const double z1 = kBdsGeoSin5Deg * pos[1] + kBdsGeoCos5Deg * pos[2];
        const double x1 = pos[0];
        const double vy1 = kBdsGeoCos5Deg * vel[1] - kBdsGeoSin5Deg * vel[2];
        const double vz1 = kBdsGeoSin5Deg * vel[1] + kBdsGeoCos5Deg * vel[2];
        const double vx1 = vel[0];
        const double theta = omegaE * tk;
        const double sinT = Sin(theta);
        const double cosT = Cos(theta);
        pos[0] = cosT * x1 + sinT * y1;
        pos[1] = -sinT * x1 + cosT * y1;
        pos[2] = z1;
        vel[0] = cosT * vx1 + sinT * vy1 + omegaE * (-sinT * x1 + cosT * y1);
        vel[1] = -sinT * vx1 + cosT * vy1 - omegaE * (cosT * x1 + sinT * y1);
        vel[2] = vz1;
    }

    // Clock: dt = t - t_oc; delta t_sv = a_f0 + a_f1 dt + a_f2 dt^2 + delta t_r, delta t_r = F e sqrt(A) sin E_k.
    const double dt = tk + FoldHalfWeek(in.toe - in.toc);
    const double relativity = sys.relativityFSPerSqrtM * e * k.sqrtA * sinE;
    const double relativityRate = sys.relativityFSPerSqrtM * e * k.sqrtA * cosE * eDot;
    const double bias = in.af0 + in.af1 * dt + in.af2 * dt * dt + relativity;
    const double drift = in.af1 + 2.0 * in.af2 * dt + relativityRate;

    const double results[] = {pos[0], pos[1], pos[2], vel[0], vel[1], vel[2], bias, drift};
    for (double r : results) {
        if (!std::isfinite(r)) {
            return GNSENSORS_ORBIT_BAD_INPUT;
        }
    }
    for (int i = 0; i < 3; ++i) {
        state->pos[i] = pos[i];
        state->vel[i] = vel[i];
    }
    state->clockBias = bias;
    state->clockDrift = drift;
    state->relativity = relativity;
    state->groupDelay = in.groupDelay;
    state->valid = kValid;
    state->reserved = 0;
    return GNSENSORS_ORBIT_OK;
}

}  // namespace

int32_t GpsEph2SatState(const GpsEphemeris *eph, const GpsTime *t, SatState *state)
{
    const KeplerInput in = {&eph->kepler,          eph->toe, eph->toc, eph->af0, eph->af1, eph->af2, eph->tgd,
                            eph->fitIntervalHours, false};
    if (!ValidInput(in, eph->week) || !std::isfinite(t->sec)) {
        return GNSENSORS_ORBIT_BAD_INPUT;
    }
    const int64_t fullWeek = int64_t{t->rollover} * kWeeksPerRollover + t->week;
    const double tk = SecondsFrom(fullWeek, t->sec, eph->week, eph->toe);
    return KeplerState(in, eph->prn >= kFirstQzssPrn ? kQzss : kGps, tk, state);
}

int32_t GalEph2SatState(const GalEphemeris *eph, const GalTime *t, SatState *state)
{
    const bool inav = eph->navType == GNSENSORS_GAL_INAV;
    // The clock of each message is referred to its own frequency pair, so is its E1 group delay.
    const KeplerInput in = {
        &eph->kepler,          eph->toe, eph->toc, eph->af0, eph->af1, eph->af2, inav ? eph->bgdE1E5b : eph->bgdE1E5a,
        eph->fitIntervalHours, false};
    if ((!inav && eph->navType != GNSENSORS_GAL_FNAV) || !ValidInput(in, eph->week) || !std::isfinite(t->sec)) {
        return GNSENSORS_ORBIT_BAD_INPUT;
    }
    const double tk = SecondsFrom(t->week, t->sec, eph->week, eph->toe);
    return KeplerState(in, kGalileo, tk, state);
}

int32_t BdsEph2SatState(const BdsEphemeris *eph, const GpsTime *t, SatState *state)
{
    const KeplerInput in = {&eph->kepler,          eph->toe,     eph->toc, eph->a0, eph->a1, eph->a2, eph->tgd1,
                            eph->fitIntervalHours, eph->geo == 1};
    if ((eph->geo != 0 && eph->geo != 1) || !ValidInput(in, eph->week) || !std::isfinite(t->sec)) {
        return GNSENSORS_ORBIT_BAD_INPUT;
    }
    const double tk = SecondsFrom(t->week, t->sec, eph->week, eph->toe);
    return KeplerState(in, kBds, tk, state);
}

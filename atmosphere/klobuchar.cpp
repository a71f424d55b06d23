// SPDX-License-Identifier: Apache-2.0
// The broadcast ionosphere model of IS-GPS-200 (20.3.3.5.2.5), written in the document's order and symbols.
#include <cmath>

#include "gnsensors/atmosphere.h"
#include "gnsensors/gnss_constants.h"
#include "portable_math/trig.h"

namespace {

using gnsensors::trig::Cos;
using gnsensors::trig::Sin;

// pi as IS-GPS-200 fixes it for the model's semi-circles.
constexpr double kGpsPi = GNSENSORS_GNSS_PI;
constexpr double kSpeedOfLightMPerS = GNSENSORS_SPEED_OF_LIGHT_M_S;
constexpr double kL1FrequencyHz = GNSENSORS_FREQ_GPS_L1_HZ;
constexpr double kSecondsPerDay = GNSENSORS_SECONDS_PER_DAY;
constexpr double kHalfPi = 1.5707963267948966;  // pi / 2 rounded to double: the largest elevation

// The model's own constants (figure 20-4).
constexpr double kNightDelayS = 5.0e-9;
constexpr double kPierceLatLimit = 0.416;    // semi-circles
constexpr double kPeakLocalTimeS = 50400.0;  // 14:00 local time
constexpr double kMinPeriodS = 72000.0;
constexpr double kMaxPhase = 1.57;  // beyond it the cosine's series is not used: night

}  // namespace

int32_t KlobucharIonoDelay(const KlobucharCoeffs *coeffs, const Coord3 *rcvLla, const Coord3 *azEl, double gpsSec,
                           double frequencyHz, double *delayM)
{
    const double lat = rcvLla->v[0];
    const double lon = rcvLla->v[1];
    const double az = azEl->v[0];
    const double el = azEl->v[1];
    for (int n = 0; n < 4; ++n) {
        if (!std::isfinite(coeffs->alpha[n]) || !std::isfinite(coeffs->beta[n])) {
            return GNSENSORS_ATMOSPHERE_BAD_INPUT;
        }
    }
    if (!std::isfinite(lon) || !std::isfinite(az) || !std::isfinite(gpsSec) || !(lat >= -kHalfPi && lat <= kHalfPi) ||
        !(el >= 0.0 && el <= kHalfPi) || !(frequencyHz > 0.0) || !std::isfinite(frequencyHz)) {
        return GNSENSORS_ATMOSPHERE_BAD_INPUT;
    }

    const double e = el / kGpsPi;         // elevation, semi-circles
    const double phiU = lat / kGpsPi;     // user latitude, semi-circles
    const double lambdaU = lon / kGpsPi;  // user longitude, semi-circles
    // psi = 0.0137 / (E + 0.11) - 0.022: earth-centred angle to the pierce point, semi-circles.
    const double psi = 0.0137 / (e + 0.11) - 0.022;
    // phi_i = phi_u + psi cos A, held within +-0.416.
    double phiI = phiU + psi * Cos(az);
    if (phiI > kPierceLatLimit) {
        phiI = kPierceLatLimit;
    } else if (phiI < -kPierceLatLimit) {
        phiI = -kPierceLatLimit;
    }
    // lambda_i = lambda_u + psi sin A / cos phi_i.
    const double lambdaI = lambdaU + psi * Sin(az) / Cos(phiI * kGpsPi);
    // phi_m = phi_i + 0.064 cos(lambda_i - 1.617): geomagnetic latitude, semi-circles.
    const double phiM = phiI + 0.064 * Cos((lambdaI - 1.617) * kGpsPi);
    // t = 4.32e4 lambda_i + GPS time, into [0, 86400): local time at the pierce point. fmod is exact.
    double t = std::fmod(4.32e4 * lambdaI + gpsSec, kSecondsPerDay);
    if (t < 0.0) {
        t += kSecondsPerDay;
    }
    // F = 1 + 16 (0.53 - E)^3: obliquity factor.
    const double w = 0.53 - e;
    const double f = 1.0 + 16.0 * w * w * w;
    // AMP = sum alpha_n phi_m^n (>= 0) and PER = sum beta_n phi_m^n (>= 72000), by Horner's scheme.
    const double *alpha = coeffs->alpha;
    const double *beta = coeffs->beta;
    double amp = alpha[0] + phiM * (alpha[1] + phiM * (alpha[2] + phiM * alpha[3]));
    if (amp < 0.0) {
        amp = 0.0;
    }
    double per = beta[0] + phiM * (beta[1] + phiM * (beta[2] + phiM * beta[3]));
    if (per < kMinPeriodS) {
        per = kMinPeriodS;
    }
    // x = 2 pi (t - 50400) / PER: phase, rad.
    const double x = 2.0 * kGpsPi * (t - kPeakLocalTimeS) / per;
    double delayS = f * kNightDelayS;
    if (std::fabs(x) < kMaxPhase) {
        const double x2 = x * x;
        delayS = f * (kNightDelayS + amp * (1.0 - x2 / 2.0 + x2 * x2 / 24.0));
    }
    // First-order dispersion: the delay grows with the inverse square of the frequency.
    const double ratio = kL1FrequencyHz / frequencyHz;
    const double delay = delayS * kSpeedOfLightMPerS * (ratio * ratio);
    if (!std::isfinite(delay)) {
        return GNSENSORS_ATMOSPHERE_BAD_INPUT;
    }
    *delayM = delay;
    return GNSENSORS_ATMOSPHERE_OK;
}

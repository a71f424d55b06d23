// SPDX-License-Identifier: Apache-2.0
// The Saastamoinen tropospheric delay with a standard atmosphere (atmosphere.h gives the formulas).
#include <cmath>

#include "atmosphere/series.h"
#include "gnsensors/atmosphere.h"
#include "portable_math/trig.h"

namespace {

using gnsensors::atmosphere::SeriesExp;
using gnsensors::atmosphere::SeriesLog;
using gnsensors::trig::Cos;
using gnsensors::trig::Sin;

constexpr double kHalfPi = 1.5707963267948966;  // pi / 2 rounded to double
// The standard troposphere the model is evaluated in.
constexpr double kMinHeightM = -1000.0;
constexpr double kMaxHeightM = 11000.0;

// Standard atmosphere at sea level and its height dependence.
constexpr double kSeaLevelPressureHpa = 1013.25;
constexpr double kPressureHeightFactor = 2.2557e-5;  // 1/m
constexpr double kPressureExponent = 5.2568;
constexpr double kSeaLevelTemperatureK = 288.15;
constexpr double kLapseRateKPerM = 6.5e-3;
// Saturation water-vapour pressure e_s = 6.108 hPa exp((17.15 T - 4684) / (T - 38.45)), T in K.
constexpr double kVapourHpa = 6.108;

// Zenith hydrostatic delay 0.0022768 P / (1 - 0.00266 cos 2 phi - 0.28e-6 h) and zenith wet delay
// 0.002277 (1255 / T + 0.05) e, P and e in hPa, delays in metres.
constexpr double kHydrostaticMPerHpa = 0.0022768;
constexpr double kGravityLatitudeTerm = 0.00266;
constexpr double kGravityHeightTermPerM = 0.28e-6;
constexpr double kWetMPerHpa = 0.002277;

}  // namespace

namespace {

bool ValidSite(double lat, double h, double humidity)
{
    return lat >= -kHalfPi && lat <= kHalfPi && h >= kMinHeightM && h <= kMaxHeightM && humidity >= 0.0 &&
           humidity <= 1.0;
}

// zhd + zwd of the standard atmosphere at the site.
double Zenith(double lat, double h, double humidity)
{
    // P = 1013.25 (1 - 2.2557e-5 h)^5.2568 as exp(5.2568 log(base)); base lies in [0.75, 1.03] here.
    const double base = 1.0 - kPressureHeightFactor * h;
    const double pressure = kSeaLevelPressureHpa * SeriesExp(kPressureExponent * SeriesLog(base));
    const double temperature = kSeaLevelTemperatureK - kLapseRateKPerM * h;
    // The exponent lies in [-5.5, 1.5] over the troposphere's temperatures.
    const double vapour = humidity * kVapourHpa * SeriesExp((17.15 * temperature - 4684.0) / (temperature - 38.45));

    const double zhd = kHydrostaticMPerHpa * pressure /
                       (1.0 - kGravityLatitudeTerm * Cos(2.0 * lat) - kGravityHeightTermPerM * h);
    const double zwd = kWetMPerHpa * (1255.0 / temperature + 0.05) * vapour;
    return zhd + zwd;
}

// Mapping function 1 / sin(elevation), Saastamoinen's sec z, for both parts. An elevation so close to 0 that
// the delay overflows is refused.
int32_t Slant(double zenith, double elevation, double *delayM)
{
    const double delay = zenith / Sin(elevation);
    if (!std::isfinite(delay)) {
        return GNSENSORS_ATMOSPHERE_BAD_INPUT;
    }
    *delayM = delay;
    return GNSENSORS_ATMOSPHERE_OK;
}

}  // namespace

int32_t SaastamoinenTropoDelay(const Coord3 *rcvLla, double elevation, double humidity, double *delayM)
{
    const double lat = rcvLla->v[0];
    const double h = rcvLla->v[2];
    if (!ValidSite(lat, h, humidity) || !(elevation > 0.0 && elevation <= kHalfPi)) {
        return GNSENSORS_ATMOSPHERE_BAD_INPUT;
    }
    return Slant(Zenith(lat, h, humidity), elevation, delayM);
}

int32_t SaastamoinenZenithDelay(const Coord3 *rcvLla, double humidity, double *zenithM)
{
    const double lat = rcvLla->v[0];
    const double h = rcvLla->v[2];
    if (!ValidSite(lat, h, humidity)) {
        return GNSENSORS_ATMOSPHERE_BAD_INPUT;
    }
    *zenithM = Zenith(lat, h, humidity);
    return GNSENSORS_ATMOSPHERE_OK;
}

int32_t SaastamoinenSlantDelay(double zenithM, double elevation, double *delayM)
{
    if (!(zenithM >= 0.0 && zenithM < 1e3) || !(elevation > 0.0 && elevation <= kHalfPi)) {
        return GNSENSORS_ATMOSPHERE_BAD_INPUT;
    }
    return Slant(zenithM, elevation, delayM);
}

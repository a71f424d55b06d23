// SPDX-License-Identifier: Apache-2.0
#include "gnsensors/geodesy.h"

#include <cmath>

#include "geodesy/wgs84.h"
#include "portable_math/trig.h"

namespace {

using namespace gnsensors::wgs84;
using gnsensors::trig::Atan;
using gnsensors::trig::Atan2;
using gnsensors::trig::Cos;
using gnsensors::trig::Sin;

constexpr int32_t kValid = 1;
constexpr int32_t kInvalid = 0;

double Cube(double value)
{
    return value * value * value;
}

// Radius of curvature in the prime vertical at a latitude with the given sine.
double PrimeVerticalRadius(double sinLat)
{
    return kSemiMajorAxisM / std::sqrt(1.0 - kFirstEccSq * sinLat * sinLat);
}

}  // namespace

void Ecef2Lla(const Coord3 *ecef, Coord3 *lla)
{
    const double x = ecef->v[0];
    const double y = ecef->v[1];
    const double z = ecef->v[2];

    // On the axis both the longitude and p / cos(latitude) are undefined. NaN fails this test and flows
    // through the formulas below into NaN components.
    const double p2 = x * x + y * y;
    if (p2 < kMinAxisDistanceSqM2) {
        lla->valid = kInvalid;
        return;
    }
    // Near the centre the single step's latitude can leave [-pi/2, pi/2] (wgs84.h); refused like the axis.
    if (p2 + z * z < kMinCentreDistanceSqM2) {
        lla->valid = kInvalid;
        return;
    }
    const double p = std::sqrt(p2);

    // Bowring's formula, evaluated once from the parametric latitude: near the surface one step is already
    // far below a millimetre, so there is no iteration (measured bounds in the header).
    const double theta = Atan(z * kSemiMajorAxisM / (p * kSemiMinorAxisM));
    const double lat = Atan2(z + kSecondEccSqTimesBM * Cube(Sin(theta)),
                             p - kFirstEccSqTimesAM * Cube(Cos(theta)));
    lla->v[0] = lat;
    lla->v[1] = Atan2(y, x);

    const double cosLat = Cos(lat);
    if (cosLat >= -kMinCosLatitude && cosLat <= kMinCosLatitude) {
        lla->valid = kInvalid;
        return;
    }
    const double h = p / cosLat - PrimeVerticalRadius(Sin(lat));
    // Finite coordinates whose squares overflow give an infinite height: refused like the height at the poles.
    if (!std::isfinite(h) && std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
        lla->valid = kInvalid;
        return;
    }
    lla->v[2] = h;
    lla->valid = kValid;
}

void Lla2Ecef(const Coord3 *lla, Coord3 *ecef)
{
    const double lat = lla->v[0];
    const double lon = lla->v[1];
    const double h = lla->v[2];

    const double sinLat = Sin(lat);
    const double cosLat = Cos(lat);
    const double n = PrimeVerticalRadius(sinLat);
    ecef->v[0] = (n + h) * cosLat * Cos(lon);
    ecef->v[1] = (n + h) * cosLat * Sin(lon);
    ecef->v[2] = (n * kOneMinusFirstEccSq + h) * sinLat;
    ecef->valid = kValid;
}

void Ecef2EnuSpeeds(const Coord3 *ecefVel, const Coord3 *lla, Coord3 *enuVel, double *horizontalSpeed)
{
    const double vx = ecefVel->v[0];
    const double vy = ecefVel->v[1];
    const double vz = ecefVel->v[2];
    const double sinLat = Sin(lla->v[0]);
    const double cosLat = Cos(lla->v[0]);
    const double sinLon = Sin(lla->v[1]);
    const double cosLon = Cos(lla->v[1]);

    const double east = -sinLon * vx + cosLon * vy;
    const double north = -sinLat * cosLon * vx - sinLat * sinLon * vy + cosLat * vz;
    const double up = cosLat * cosLon * vx + cosLat * sinLon * vy + sinLat * vz;
    enuVel->v[0] = east;
    enuVel->v[1] = north;
    enuVel->v[2] = up;
    enuVel->valid = kValid;
    *horizontalSpeed = std::sqrt(north * north + east * east);
}

void Enu2EcefSpeeds(const Coord3 *enuVel, Coord3 *ecefVel, const Coord3 *lla)
{
    const double east = enuVel->v[0];
    const double north = enuVel->v[1];
    const double up = enuVel->v[2];
    const int32_t valid = enuVel->valid;
    const double sinLat = Sin(lla->v[0]);
    const double cosLat = Cos(lla->v[0]);
    const double sinLon = Sin(lla->v[1]);
    const double cosLon = Cos(lla->v[1]);

    ecefVel->v[0] = -sinLon * east - sinLat * cosLon * north + cosLat * cosLon * up;
    ecefVel->v[1] = cosLon * east - sinLat * sinLon * north + cosLat * sinLon * up;
    ecefVel->v[2] = cosLat * north + sinLat * up;
    ecefVel->valid = valid;
}

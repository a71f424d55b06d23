// SPDX-License-Identifier: Apache-2.0
// Line-of-sight geometry: azimuth and elevation, local east-north-up positions, covariances rotated into the
// local frame, and the geometric range with the Earth-rotation correction.
#include <cmath>
#include <cstddef>

#include "gnsensors/geodesy.h"
#include "gnsensors/gnss_constants.h"
#include "portable_math/trig.h"

namespace {

using gnsensors::trig::Atan2;
using gnsensors::trig::Cos;
using gnsensors::trig::Sin;

constexpr int32_t kDone = GNSENSORS_GEOMETRY_OK;
constexpr int32_t kRefused = GNSENSORS_GEOMETRY_REFUSED;

constexpr double kTwoPi = 6.283185307179586;  // 2 pi rounded to double
// Below this squared separation, 1 mm, two positions have no direction between them.
constexpr double kMinSeparationSqM2 = 1e-6;
// Earth rotation rate (WGS-84, as IS-GPS-200 fixes it) and the speed of light (exact by definition).
constexpr double kEarthRotationRadPerS = GNSENSORS_GPS_EARTH_ROTATION_RAD_S;
constexpr double kSpeedOfLightMPerS = GNSENSORS_SPEED_OF_LIGHT_M_S;

bool Finite3(const Coord3 *c) { return std::isfinite(c->v[0]) && std::isfinite(c->v[1]) && std::isfinite(c->v[2]); }

// The rows of the rotation from ECEF into east-north-up at a latitude and longitude.
struct EnuRotation {
    double e[3];
    double n[3];
    double u[3];
};

EnuRotation Rotation(double lat, double lon)
{
    const double sinLat = Sin(lat);
    const double cosLat = Cos(lat);
    const double sinLon = Sin(lon);
    const double cosLon = Cos(lon);
    return EnuRotation{{-sinLon, cosLon, 0.0},
                       {-sinLat * cosLon, -sinLat * sinLon, cosLat},
                       {cosLat * cosLon, cosLat * sinLon, sinLat}};
}

// Row times vector, summed x, y, z in that order as Ecef2EnuSpeeds does; the east row's z term is a true zero
// and is left out, as there.
double East(const EnuRotation &r, const double d[3]) { return r.e[0] * d[0] + r.e[1] * d[1]; }
double Dot3(const double row[3], const double d[3]) { return row[0] * d[0] + row[1] * d[1] + row[2] * d[2]; }

// The ECEF position of a geodetic point, as Lla2Ecef gives it.
void OriginEcef(const Coord3 *lla, double out[3])
{
    Coord3 ecef;
    Lla2Ecef(lla, &ecef);
    out[0] = ecef.v[0];
    out[1] = ecef.v[1];
    out[2] = ecef.v[2];
}

// Azimuth and elevation from the satellite's separation d from the receiver and the rows of its local frame: one
// arithmetic for Ecef2AzEl and Ecef2AzElFrame, so that the two give the same bits.
int32_t AzElFromRows(const double d[3], const EnuRotation &r, Coord3 *azEl)
{
    const double dist2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // A finite but huge separation overflows the square: no finite distance, refused as well.
    if (!(dist2 >= kMinSeparationSqM2) || !std::isfinite(dist2)) {
        return kRefused;
    }
    const double east = East(r, d);
    const double north = Dot3(r.n, d);
    const double up = Dot3(r.u, d);
    double az = Atan2(east, north);
    // Folded into [0, 2 pi): a tiny negative angle whose sum with 2 pi rounds to 2 pi is north itself, and
    // -0 becomes +0.
    if (az < 0.0) {
        az += kTwoPi;
        if (az >= kTwoPi) {
            az = 0.0;
        }
    }
    az += 0.0;
    // The elevation from the arctangent of up against the horizontal distance, not from an arcsine of
    // up / distance, which loses precision near the zenith.
    const double el = Atan2(up, std::sqrt(east * east + north * north));
    azEl->v[0] = az;
    azEl->v[1] = el;
    azEl->v[2] = std::sqrt(dist2);
    azEl->valid = kDone;
    return kDone;
}

}  // namespace

int32_t Ecef2AzEl(const Coord3 *satEcef, const Coord3 *rcvLla, Coord3 *azEl)
{
    if (!Finite3(satEcef) || !Finite3(rcvLla)) {
        return kRefused;
    }
    double rcv[3];
    OriginEcef(rcvLla, rcv);
    const double d[3] = {satEcef->v[0] - rcv[0], satEcef->v[1] - rcv[1], satEcef->v[2] - rcv[2]};
    return AzElFromRows(d, Rotation(rcvLla->v[0], rcvLla->v[1]), azEl);
}

int32_t Ecef2EnuFrame(const Coord3 *rcvLla, EnuFrame *frame)
{
    if (!Finite3(rcvLla)) {
        return kRefused;
    }
    EnuFrame f{};
    OriginEcef(rcvLla, f.origin);
    const EnuRotation r = Rotation(rcvLla->v[0], rcvLla->v[1]);
    for (size_t k = 0; k < 3; ++k) {
        f.east[k] = r.e[k];
        f.north[k] = r.n[k];
        f.up[k] = r.u[k];
        f.lla[k] = rcvLla->v[k];
    }
    f.valid = kDone;
    *frame = f;
    return kDone;
}

int32_t Ecef2AzElFrame(const Coord3 *satEcef, const EnuFrame *frame, Coord3 *azEl)
{
    if (frame->valid != kDone || !Finite3(satEcef)) {
        return kRefused;
    }
    const double d[3] = {satEcef->v[0] - frame->origin[0], satEcef->v[1] - frame->origin[1],
                         satEcef->v[2] - frame->origin[2]};
    EnuRotation r{};
    for (size_t k = 0; k < 3; ++k) {
        r.e[k] = frame->east[k];
        r.n[k] = frame->north[k];
        r.u[k] = frame->up[k];
    }
    return AzElFromRows(d, r, azEl);
}

int32_t Ecef2EnuPos(const Coord3 *ecef, const Coord3 *originLla, Coord3 *enu)
{
    if (!Finite3(ecef) || !Finite3(originLla)) {
        return kRefused;
    }
    double origin[3];
    OriginEcef(originLla, origin);
    const double d[3] = {ecef->v[0] - origin[0], ecef->v[1] - origin[1], ecef->v[2] - origin[2]};
    const EnuRotation r = Rotation(originLla->v[0], originLla->v[1]);
    const double east = East(r, d);
    const double north = Dot3(r.n, d);
    const double up = Dot3(r.u, d);
    if (!std::isfinite(east) || !std::isfinite(north) || !std::isfinite(up)) {
        return kRefused;
    }
    enu->v[0] = east;
    enu->v[1] = north;
    enu->v[2] = up;
    enu->valid = kDone;
    return kDone;
}

int32_t Enu2EcefPos(const Coord3 *enu, const Coord3 *originLla, Coord3 *ecef)
{
    if (!Finite3(enu) || !Finite3(originLla)) {
        return kRefused;
    }
    const double east = enu->v[0];
    const double north = enu->v[1];
    const double up = enu->v[2];
    double origin[3];
    OriginEcef(originLla, origin);
    const EnuRotation r = Rotation(originLla->v[0], originLla->v[1]);
    // The transpose of the rotation: column j of R^T is row j of R.
    const double dx = r.e[0] * east + r.n[0] * north + r.u[0] * up;
    const double dy = r.e[1] * east + r.n[1] * north + r.u[1] * up;
    const double dz = r.n[2] * north + r.u[2] * up;
    const double x = origin[0] + dx;
    const double y = origin[1] + dy;
    const double z = origin[2] + dz;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        return kRefused;
    }
    ecef->v[0] = x;
    ecef->v[1] = y;
    ecef->v[2] = z;
    ecef->valid = kDone;
    return kDone;
}

int32_t Ecef2EnuCov(const double *ecefCov, const Coord3 *lla, double *enuCov)
{
    constexpr size_t kDim = 3;
    if (!std::isfinite(lla->v[0]) || !std::isfinite(lla->v[1])) {
        return kRefused;
    }
    double p[kDim][kDim];  // the symmetric input from its upper triangle
    for (size_t i = 0; i < kDim; ++i) {
        for (size_t j = i; j < kDim; ++j) {
            const double value = ecefCov[i + kDim * j];
            if (!std::isfinite(value)) {
                return kRefused;
            }
            p[i][j] = value;
            p[j][i] = value;
        }
    }
    const EnuRotation rot = Rotation(lla->v[0], lla->v[1]);
    const double *const r[kDim] = {rot.e, rot.n, rot.u};

    // T = R P, then C = T R^T: each element summed over its index from 0, the upper triangle formed and
    // mirrored so that the result is exactly symmetric.
    double t[kDim][kDim];
    for (size_t i = 0; i < kDim; ++i) {
        for (size_t j = 0; j < kDim; ++j) {
            t[i][j] = r[i][0] * p[0][j] + r[i][1] * p[1][j] + r[i][2] * p[2][j];
        }
    }
    double c[kDim][kDim];
    for (size_t i = 0; i < kDim; ++i) {
        for (size_t j = i; j < kDim; ++j) {
            const double value = t[i][0] * r[j][0] + t[i][1] * r[j][1] + t[i][2] * r[j][2];
            if (!std::isfinite(value)) {
                return kRefused;
            }
            c[i][j] = value;
            c[j][i] = value;
        }
    }
    for (size_t i = 0; i < kDim; ++i) {
        for (size_t j = 0; j < kDim; ++j) {
            enuCov[i + kDim * j] = c[i][j];
        }
    }
    return kDone;
}

int32_t GeometricRange(const Coord3 *satEcef, const Coord3 *rcvEcef, double *range, Coord3 *los)
{
    if (!Finite3(satEcef) || !Finite3(rcvEcef)) {
        return kRefused;
    }
    const double sx = satEcef->v[0];
    const double sy = satEcef->v[1];
    const double rx = rcvEcef->v[0];
    const double ry = rcvEcef->v[1];
    const double d[3] = {sx - rx, sy - ry, satEcef->v[2] - rcvEcef->v[2]};
    const double dist2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(dist2 >= kMinSeparationSqM2) || !std::isfinite(dist2)) {
        return kRefused;
    }
    const double dist = std::sqrt(dist2);
    // The receiver's frame has turned by omega_e * tau during the travel time tau = dist / c; to first order
    // that lengthens the range by omega_e (s_x r_y - s_y r_x) / c.
    const double sagnac = kEarthRotationRadPerS * (sx * ry - sy * rx) / kSpeedOfLightMPerS;
    const double corrected = dist + sagnac;
    if (!std::isfinite(corrected)) {
        return kRefused;
    }
    *range = corrected;
    los->v[0] = d[0] / dist;
    los->v[1] = d[1] / dist;
    los->v[2] = d[2] / dist;
    los->valid = kDone;
    return kDone;
}

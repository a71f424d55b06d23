// SPDX-License-Identifier: Apache-2.0
// The four frame conversions on arbitrary components (NaN, infinities, signed zeros, extremes) and on
// positions drawn inside the documented accuracy domain. Besides surviving, every call must keep its
// documented promises:
// - Ecef2Lla's two refusals leave exactly the documented components untouched; NaN gives NaN latitude and
//   height with valid 1; accepted finite points give a latitude in [-pi/2, pi/2], a longitude in [-pi, pi]
//   and a finite height;
// - Lla2Ecef and the velocity rotations set valid as documented, turn finite inputs into finite outputs and
//   keep magnitudes to rounding; the two rotations undo each other;
// - an output record may be the input record: the results keep their bits;
// - inside the documented domain (latitude to 0.01 deg from the poles, heights -1 km to 100 km) the round
//   trip Ecef2Lla(Lla2Ecef(p)) stays within the header's accuracy bounds.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_values.h"
#include "gnsensors/geodesy.h"

namespace {

using gnsfuzz::SameBits;
using gnsfuzz::TakeFraction;
using gnsfuzz::TakeValue;

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = kPi / 2;
constexpr double kRadPerDeg = kPi / 180.0;

// The header's accuracy bounds over its domain.
constexpr double kMaxLatDeg = 89.99;
constexpr double kMinHeightM = -1000.0;
constexpr double kMaxHeightM = 100000.0;
constexpr double kLatBoundRad = 1.5e-11;
constexpr double kLonBoundRad = 4.5e-16;
constexpr double kHeightBoundM = 1.1e-4;

// Ecef2Lla's thresholds, as documented.
constexpr double kMinAxisDistanceSqM2 = 1e-12;
constexpr double kMinCosLatitude = 1e-12;

// Magnitudes whose squares neither overflow nor lose bits as subnormals (sqrt(DBL_MAX) is 1.3e154,
// sqrt(DBL_MIN) 1.5e-154): where norms of velocities are compared.
constexpr double kLargestSquared = 1e150;
constexpr double kSmallestSquared = 1e-150;

// Relative rounding allowed to the orthonormal rotations: a few ulps of the largest component.
constexpr double kRotationTolerance = 8e-15;

// Within 2 e^2 a of the centre (85395.3 m, as documented) the single Bowring step is refused like the axis.
constexpr double kFirstEccSq = 6.69437999014e-3;
constexpr double kSemiMajorAxisM = 6378137.0;
constexpr double kMinCentreDistanceM = 2.0 * kFirstEccSq * kSemiMajorAxisM;
// Points this close to that sphere may fall either side of it by rounding: either answer is fine there.
constexpr double kCentreBand = 1e-9;

bool Finite(const double *v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

bool AnyNan(const double *v)
{
    return std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]);
}

double MaxAbs(const double *v)
{
    return std::fmax(std::fabs(v[0]), std::fmax(std::fabs(v[1]), std::fabs(v[2])));
}

double NormOf(const double *v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The fields' bytes (the record's tail padding is nobody's).
bool SameRecord(const Coord3 &a, const Coord3 &b)
{
    return std::memcmp(a.v, b.v, sizeof a.v) == 0 && a.valid == b.valid;
}

Coord3 Sentinel(int pattern = 0xA5)
{
    Coord3 c;
    std::memset(&c, pattern, sizeof c);
    return c;
}

void CheckEcef2Lla(const Coord3 &ecef)
{
    const double *e = ecef.v;
    const Coord3 before = Sentinel();
    Coord3 lla = before;
    Ecef2Lla(&ecef, &lla);
    GNS_FUZZ_CHECK(lla.valid == 0 || lla.valid == 1);

    const double p2 = e[0] * e[0] + e[1] * e[1];
    const double r = std::sqrt(p2 + e[2] * e[2]);
    const bool insideCentre = r < kMinCentreDistanceM * (1.0 - kCentreBand);
    const bool nearCentreBound = !insideCentre && r < kMinCentreDistanceM * (1.0 + kCentreBand);
    if (p2 < kMinAxisDistanceSqM2 || insideCentre) {
        GNS_FUZZ_CHECK(lla.valid == 0);
        GNS_FUZZ_CHECK(std::memcmp(lla.v, before.v, sizeof lla.v) == 0);
    } else if (AnyNan(e)) {
        GNS_FUZZ_CHECK(lla.valid == 1 && std::isnan(lla.v[0]) && std::isnan(lla.v[2]));
    } else if (lla.valid == 0) {
        if (!nearCentreBound) {
            // Refused at the height step: latitude and longitude stored, the height untouched. Either
            // |cos(latitude)| is negligible, or the squares of finite coordinates overflowed.
            GNS_FUZZ_CHECK(SameBits(lla.v[2], before.v[2]));
            GNS_FUZZ_CHECK(SameBits(lla.v[1], std::atan2(e[1], e[0])));
            const double cosLat = std::cos(lla.v[0]);
            GNS_FUZZ_CHECK(std::isinf(r) || (cosLat >= -kMinCosLatitude && cosLat <= kMinCosLatitude));
        }
    } else if (Finite(e)) {
        GNS_FUZZ_CHECK(lla.v[0] >= -kHalfPi && lla.v[0] <= kHalfPi);
        GNS_FUZZ_CHECK(lla.v[1] >= -kPi && lla.v[1] <= kPi);
        GNS_FUZZ_CHECK(std::isfinite(lla.v[2]));
    }

    // The output may be the input: the same bits come out, and where the separate output was left alone
    // (it keeps two different sentinels, which an input could not both produce), the in-place one keeps the
    // input's component.
    const Coord3 before2 = Sentinel(0x5A);
    Coord3 lla2 = before2;
    Ecef2Lla(&ecef, &lla2);
    Coord3 inPlace = ecef;
    Ecef2Lla(&inPlace, &inPlace);
    Coord3 expected = lla;
    for (int i = 0; i < 3; ++i) {
        if (SameBits(lla.v[i], before.v[i]) && SameBits(lla2.v[i], before2.v[i])) {
            expected.v[i] = ecef.v[i];
        }
    }
    GNS_FUZZ_CHECK(SameRecord(inPlace, expected));
}

void CheckLla2Ecef(const Coord3 &lla)
{
    Coord3 ecef = Sentinel();
    Lla2Ecef(&lla, &ecef);
    GNS_FUZZ_CHECK(ecef.valid == 1);
    GNS_FUZZ_CHECK(Finite(lla.v) == Finite(ecef.v));
    Coord3 inPlace = lla;
    Lla2Ecef(&inPlace, &inPlace);
    GNS_FUZZ_CHECK(SameRecord(inPlace, ecef));
}

void CheckRotations(const Coord3 &vel, const Coord3 &lla, int32_t validIn)
{
    Coord3 enu = Sentinel();
    double speed = -1.0;
    Ecef2EnuSpeeds(&vel, &lla, &enu, &speed);
    GNS_FUZZ_CHECK(enu.valid == 1);
    GNS_FUZZ_CHECK(std::isnan(speed) || speed >= 0.0);
    // Non-finite when east or north is; finite ones may still overflow the sum of squares.
    if (!std::isfinite(enu.v[0]) || !std::isfinite(enu.v[1])) {
        GNS_FUZZ_CHECK(!std::isfinite(speed));
    }

    Coord3 enuIn = enu;
    enuIn.valid = validIn;
    Coord3 back = Sentinel();
    Enu2EcefSpeeds(&enuIn, &back, &lla);
    GNS_FUZZ_CHECK(back.valid == validIn);

    // Finite angles and velocities small enough that no square overflows: magnitudes kept, rotations inverse.
    const bool anglesFinite = std::isfinite(lla.v[0]) && std::isfinite(lla.v[1]);
    if (anglesFinite && Finite(vel.v) && MaxAbs(vel.v) < kLargestSquared && MaxAbs(vel.v) > kSmallestSquared) {
        const double norm = NormOf(vel.v);
        const double tol = kRotationTolerance * norm;
        GNS_FUZZ_CHECK(Finite(enu.v) && Finite(back.v));
        GNS_FUZZ_CHECK(std::fabs(NormOf(enu.v) - norm) <= tol);
        // The speed is defined as sqrt(north^2 + east^2): below about 1e-150 its squares lose bits to
        // underflow, so it is compared with the scaled hypot only above that.
        const double horizontal = std::hypot(enu.v[0], enu.v[1]);
        if (horizontal > kSmallestSquared) {
            GNS_FUZZ_CHECK(std::fabs(horizontal - speed) <= tol);
        }
        for (int i = 0; i < 3; ++i) {
            GNS_FUZZ_CHECK(std::fabs(back.v[i] - vel.v[i]) <= tol);
        }
    }
    if (!anglesFinite) {
        GNS_FUZZ_CHECK(!Finite(enu.v));
    }

    // In place, over the velocity and over the position.
    Coord3 velInPlace = vel;
    double speed2 = -1.0;
    Ecef2EnuSpeeds(&velInPlace, &lla, &velInPlace, &speed2);
    GNS_FUZZ_CHECK(SameRecord(velInPlace, enu) && SameBits(speed, speed2));
    Coord3 llaInPlace = lla;
    Ecef2EnuSpeeds(&vel, &llaInPlace, &llaInPlace, &speed2);
    GNS_FUZZ_CHECK(SameRecord(llaInPlace, enu));
    Coord3 enuInPlace = enuIn;
    Enu2EcefSpeeds(&enuInPlace, &enuInPlace, &lla);
    GNS_FUZZ_CHECK(SameRecord(enuInPlace, back));
    llaInPlace = lla;
    Enu2EcefSpeeds(&enuIn, &llaInPlace, &llaInPlace);
    GNS_FUZZ_CHECK(SameRecord(llaInPlace, back));
}

// A geodetic position inside the documented accuracy domain, back from ECEF within the header's bounds.
void CheckRoundTrip(FuzzInput &in)
{
    const double lat = (2.0 * TakeFraction(in) - 1.0) * kMaxLatDeg * kRadPerDeg;
    const double lon = (2.0 * TakeFraction(in) - 1.0) * kPi;
    const double h = kMinHeightM + TakeFraction(in) * (kMaxHeightM - kMinHeightM);
    const Coord3 lla{{lat, lon, h}, 0};
    Coord3 ecef = Sentinel();
    Lla2Ecef(&lla, &ecef);
    Coord3 back = Sentinel();
    Ecef2Lla(&ecef, &back);
    GNS_FUZZ_CHECK(back.valid == 1);
    GNS_FUZZ_CHECK(std::fabs(back.v[0] - lat) <= kLatBoundRad);
    GNS_FUZZ_CHECK(std::fabs(std::remainder(back.v[1] - lon, 2 * kPi)) <= kLonBoundRad);
    GNS_FUZZ_CHECK(std::fabs(back.v[2] - h) <= kHeightBoundM);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in{data, size};
    const auto selector = in.Take<uint8_t>();
    if (selector % 2 == 0) {
        CheckRoundTrip(in);
        return 0;
    }
    Coord3 a{};
    Coord3 b{};
    for (double &value : a.v) {
        value = TakeValue(in);
    }
    for (double &value : b.v) {
        value = TakeValue(in);
    }
    a.valid = in.Take<int32_t>();
    b.valid = in.Take<int32_t>();
    // Ecef2Lla sees the raw components, and also them scaled onto the Earth's surface (where its formulas
    // are exercised in earnest) when they are finite and not all zero.
    CheckEcef2Lla(a);
    const double norm = NormOf(a.v);
    if (std::isfinite(norm) && norm > 0.0) {
        Coord3 surface = a;
        for (double &value : surface.v) {
            value = value / norm * 6371000.0;
        }
        CheckEcef2Lla(surface);
    }
    CheckLla2Ecef(a);
    CheckRotations(a, b, b.valid);
    CheckRotations(b, a, a.valid);
    return 0;
}

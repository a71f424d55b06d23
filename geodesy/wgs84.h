// SPDX-License-Identifier: Apache-2.0
// The WGS-84 ellipsoid as this library fixes it, and the thresholds of the geodetic conversion.
#ifndef GNSENSORS_GEODESY_WGS84_H
#define GNSENSORS_GEODESY_WGS84_H

namespace gnsensors {
namespace wgs84 {

// Defining values. b is the WGS-84 semi-minor axis rounded to four decimals and e^2 the first eccentricity
// squared rounded to 14 decimals; they are not derived from each other, so b is used only where the
// conversion needs the parametric latitude (and in kSecondEccSqTimesB), while the radius of curvature and
// the forward conversion use a and e^2.
constexpr double kSemiMajorAxisM = 6378137.0;
constexpr double kSemiMinorAxisM = 6356752.3142;
constexpr double kFirstEccSq = 0.00669437999014;
constexpr double kOneMinusFirstEccSq = 0.99330562000986;

// Bowring's correction terms: e'^2 * b with e'^2 = e^2 / (1 - e^2), and e^2 * a.
constexpr double kSecondEccSqTimesBM = kFirstEccSq / kOneMinusFirstEccSq * kSemiMinorAxisM;
constexpr double kFirstEccSqTimesAM = kFirstEccSq * kSemiMajorAxisM;

static_assert(kOneMinusFirstEccSq == 1.0 - kFirstEccSq, "1 - e^2 must be the difference in double");
static_assert(kSecondEccSqTimesBM == 42841.311513000604, "e'^2 * b as fixed for the conversion");
static_assert(kFirstEccSqTimesAM == 42697.672707171565, "e^2 * a as fixed for the conversion");

// Below this squared distance from the polar axis the longitude is undefined and the conversion refuses:
// 1e-12 m^2, i.e. one micrometre.
constexpr double kMinAxisDistanceSqM2 = 1e-12;
// At |cos(latitude)| up to this the height p / cos(latitude) is not formed.
constexpr double kMinCosLatitude = 1e-12;

// Near the centre the single Bowring step breaks down. Its denominator p - e^2 a cos^3(theta) turns negative, and
// the latitude leaves [-pi/2, pi/2], exactly where (p^2 b^2 + z^2 a^2)^(3/2) < e^2 a b^3 p^2; since a > b that
// region lies within e^2 a = 42.7 km of the centre (it reaches that distance on the equatorial plane). Approaching
// it the step's error grows without bound (0.25 rad at 50 km), so the conversion refuses points closer than
// twice that distance, where the latitude stays within 0.03 rad (measured, see geodesy.h).
constexpr double kMinCentreDistanceM = 2.0 * kFirstEccSqTimesAM;
constexpr double kMinCentreDistanceSqM2 = kMinCentreDistanceM * kMinCentreDistanceM;
static_assert(kMinCentreDistanceM > 85395.0 && kMinCentreDistanceM < 85396.0, "twice e^2 * a: 85.4 km");

}  // namespace wgs84
}  // namespace gnsensors

#endif  // GNSENSORS_GEODESY_WGS84_H

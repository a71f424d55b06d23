/* Coordinate frames on the WGS-84 ellipsoid: ECEF, geodetic and east-north-up.
 *
 * Units: metres for positions and heights (heights are ellipsoidal), radians for angles; velocities keep the
 * caller's unit, since the rotations do not scale. Latitude lies in [-pi/2, pi/2]; longitude is atan2(y, x) as
 * it stands, in (-pi, pi] except that -pi (not pi) comes back for x < 0 with y = -0.0, and for x < 0 with y < 0
 * so small that -pi + |y / x| rounds to the double -pi: |y| below about 3.4e-16 |x| (the double -pi lies 1.2e-16
 * above -pi, and half its spacing is 2.2e-16).
 *
 * Every function works only on the memory passed to it: none allocates, logs, blocks or keeps state, and all
 * may run on any threads at once (two calls must not write the same record at the same time). Pointers are
 * never tested for null and never retained. Each function reads all of its inputs before it writes, so an
 * output record may be the same as an input record.
 *
 * Non-finite inputs never trap: they give non-finite components or a refusal (valid 0).
 *
 * The sines, cosines and arctangents are the C library's, so the last bits of the results can differ between C
 * libraries; a build with GNSENSORS_PORTABLE_MATH uses the library's own instead and gives the same bits on
 * every platform. The accuracy bounds below hold for both. */
#ifndef GNSENSORS_GEODESY_H
#define GNSENSORS_GEODESY_H

#include <stddef.h>
#include <stdint.h>

#include "gnsensors/export.h"

GNSENSORS_BEGIN_DECLS

/** Three components and a validity flag. The meaning of v[] depends on the function:
 *  ECEF position x, y, z (m); geodetic latitude (rad), longitude (rad), height (m); ENU velocity east, north,
 *  up; or ECEF velocity x, y, z. Where a function reads only the components of a record, a pointer to an
 *  array of three doubles (cast to const Coord3 *) serves as well: nothing after v[] is read then. */
typedef struct Coord3 {
    double v[3];   /**< the three components, in the order above */
    int32_t valid; /**< 1 when v[] holds a result, 0 when it does not */
} Coord3;

GNSENSORS_STATIC_ASSERT(sizeof(Coord3) == 32, coord3_size);
GNSENSORS_STATIC_ASSERT(offsetof(Coord3, v) == 0, coord3_v);
GNSENSORS_STATIC_ASSERT(offsetof(Coord3, valid) == 24, coord3_valid);

/** Converts an ECEF position to geodetic latitude, longitude and height, with one closed-form Bowring step
 *  (no iteration).
 *  @param[in]  ecef  components read: x, y, z in m.
 *  @param[out] lla   v[0] latitude (rad), v[1] longitude (rad), v[2] ellipsoidal height (m), valid.
 *  Refusals (valid 0):
 *   - x^2 + y^2 < 1e-12 m^2 (within a micrometre of the polar axis, the centre included): v[] is untouched;
 *   - x^2 + y^2 + z^2 < (2 e^2 a)^2, within 85395.3 m of the centre: v[] is untouched. The single step's
 *     latitude leaves [-pi/2, pi/2] where its denominator p - e^2 a cos^3(theta) turns negative, a region that
 *     reaches e^2 a = 42.7 km from the centre, and its error grows without bound towards it (0.25 rad at 50 km);
 *     twice that distance is the margin;
 *   - |cos(latitude)| <= 1e-12 (within about 6 um of the axis at the poles): latitude and longitude are
 *     stored, the height is untouched;
 *   - finite x, y, z whose height is not finite (x^2 + y^2 beyond the double range): latitude and longitude
 *     are stored as computed, the height is untouched.
 *  Otherwise valid is 1. A NaN component gives a NaN latitude and height with valid 1; an infinite one gives
 *  non-finite components or the third refusal.
 *  Accuracy, measured against GeographicLib's exact conversion on the same ellipsoid (a, e^2 below) over all
 *  longitudes, latitudes to 0.01 deg from the poles (1.1 km from the axis) and heights from -1 km to 100 km:
 *  latitude within 1.5e-11 rad (0.1 mm on the ground; 1.3e-13 rad up to 10 km), longitude within 4.5e-16 rad,
 *  height within 1.1e-4 m (4e-6 m up to 10 km). The single step degrades
 *   - away from the surface, roughly with the square of the height: latitude 9e-10 rad and height 8 mm at
 *     1000 km up, 8e-9 rad and 0.25 m at 20000 km (GNSS orbits); 2.3e-9 rad and 15 mm at 1000 km deep;
 *   - deep inside, steeply towards the centre: 1.8e-5 rad and 18 m at 854 km from the centre, 2.8e-2 rad and
 *     3.1 km just outside the refusal at 85.4 km;
 *   - near the poles, in the height only: p / cos(latitude) magnifies the rounding of the latitude, giving
 *     an error of up to 4.5e-3 m^2 / d at a distance d from the axis (5 mm at 1 m, 0.5 m at 1 cm, some
 *     hundreds of metres just outside the second refusal).
 *  Ellipsoid: a = 6378137.0 m, e^2 = 0.00669437999014; b = 6356752.3142 m (the parametric latitude only). */
GNSENSORS_API void Ecef2Lla(const Coord3 *ecef, Coord3 *lla);

/** Converts geodetic latitude, longitude and height to an ECEF position on the same ellipsoid. No refusal.
 *  @param[in]  lla   components read: latitude (rad), longitude (rad), ellipsoidal height (m). Any finite
 *                    angle is accepted (latitudes beyond +-pi/2 are not folded).
 *  @param[out] ecef  v[] = x, y, z in m; valid is set to 1 (also for non-finite inputs, which give
 *                    non-finite components). */
GNSENSORS_API void Lla2Ecef(const Coord3 *lla, Coord3 *ecef);

/** Rotates an ECEF velocity into the local east-north-up frame at a geodetic position.
 *  @param[in]  ecefVel          components read: ECEF velocity x, y, z (any unit).
 *  @param[in]  lla              v[0] latitude and v[1] longitude read (rad); nothing else.
 *  @param[out] enuVel           v[] = east, north, up in the unit of ecefVel; valid is set to 1.
 *  @param[out] horizontalSpeed  receives sqrt(north^2 + east^2): >= 0, non-finite when east or north is.
 *  The rotation is orthonormal: magnitudes are kept to rounding. */
GNSENSORS_API void Ecef2EnuSpeeds(const Coord3 *ecefVel, const Coord3 *lla, Coord3 *enuVel,
                                  double *horizontalSpeed);

/** Rotates a local east-north-up velocity into ECEF: the transpose of Ecef2EnuSpeeds' rotation.
 *  @param[in]  enuVel   v[] = east, north, up (any unit) and valid are read.
 *  @param[out] ecefVel  v[] = ECEF velocity x, y, z in the unit of enuVel; valid is copied from enuVel, whatever
 *                       its value.
 *  @param[in]  lla      v[0] latitude and v[1] longitude read (rad); nothing else. */
GNSENSORS_API void Enu2EcefSpeeds(const Coord3 *enuVel, Coord3 *ecefVel, const Coord3 *lla);

GNSENSORS_END_DECLS

#endif /* GNSENSORS_GEODESY_H */

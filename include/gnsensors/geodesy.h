/* SPDX-License-Identifier: Apache-2.0 */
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

/* ---- Line-of-sight geometry ----
 * These functions refuse non-finite inputs: they return GNSENSORS_GEOMETRY_REFUSED (0) and leave every output
 * exactly as it was (a Coord3 output keeps v[] and valid). On success they return GNSENSORS_GEOMETRY_OK (1) and
 * set valid of a Coord3 output to 1. Of an input
 * Coord3 only the components named are read. The local frame is east-north-up at a geodetic latitude and
 * longitude, the rotation of Ecef2EnuSpeeds; the ECEF origin of a local frame is Lla2Ecef of the geodetic
 * position given. */

/** A line-of-sight function's result: done, the outputs written. */
#define GNSENSORS_GEOMETRY_OK 1
/** A line-of-sight function's result: refused, every output untouched. */
#define GNSENSORS_GEOMETRY_REFUSED 0

/** Azimuth, elevation and distance of a satellite seen from a receiver.
 *  @param[in]  satEcef  v[] = satellite ECEF position x, y, z, m.
 *  @param[in]  rcvLla   v[] = receiver latitude (rad, [-pi/2, pi/2]), longitude (rad), ellipsoidal height (m).
 *  @param[out] azEl     v[0] azimuth from north towards east, rad, in [0, 2 pi); v[1] elevation above the
 *                       ellipsoid's tangent plane, rad, in [-pi/2, pi/2]; v[2] distance, m.
 *  @return GNSENSORS_GEOMETRY_OK done; GNSENSORS_GEOMETRY_REFUSED a non-finite input, a satellite within 1 mm of
 *          the receiver (no direction), or a separation whose square overflows. */
GNSENSORS_API int32_t Ecef2AzEl(const Coord3 *satEcef, const Coord3 *rcvLla, Coord3 *azEl);

/** The local frame of a receiver, computed once for many satellites: the ECEF origin (Lla2Ecef of the point)
 *  and the rows of the rotation into east-north-up, as Ecef2AzEl and Ecef2EnuSpeeds form them. */
typedef struct EnuFrame {
    double origin[3]; /**< ECEF position of the point, m */
    double east[3];   /**< the east row: (-sin lon, cos lon, 0) */
    double north[3];  /**< the north row: (-sin lat cos lon, -sin lat sin lon, cos lat) */
    double up[3];     /**< the up row: (cos lat cos lon, cos lat sin lon, sin lat) */
    double lla[3];    /**< the geodetic point the frame was made for, as given */
    int32_t valid;    /**< 1 when made by Ecef2EnuFrame */
    int32_t reserved; /**< written 0 */
} EnuFrame;

GNSENSORS_STATIC_ASSERT(sizeof(EnuFrame) == 128, enu_frame_size);
GNSENSORS_STATIC_ASSERT(offsetof(EnuFrame, origin) == 0, enu_frame_origin);
GNSENSORS_STATIC_ASSERT(offsetof(EnuFrame, east) == 24, enu_frame_east);
GNSENSORS_STATIC_ASSERT(offsetof(EnuFrame, north) == 48, enu_frame_north);
GNSENSORS_STATIC_ASSERT(offsetof(EnuFrame, up) == 72, enu_frame_up);
GNSENSORS_STATIC_ASSERT(offsetof(EnuFrame, lla) == 96, enu_frame_lla);
GNSENSORS_STATIC_ASSERT(offsetof(EnuFrame, valid) == 120, enu_frame_valid);
GNSENSORS_STATIC_ASSERT(offsetof(EnuFrame, reserved) == 124, enu_frame_reserved);

/** Makes the local frame of a receiver for Ecef2AzElFrame.
 *  @param[in]  rcvLla  v[] = latitude (rad, [-pi/2, pi/2]), longitude (rad), ellipsoidal height (m).
 *  @param[out] frame   every field written.
 *  @return 1 done; 0 a non-finite input (frame untouched). */
GNSENSORS_API int32_t Ecef2EnuFrame(const Coord3 *rcvLla, EnuFrame *frame);

/** Azimuth, elevation and distance of a satellite in a frame made by Ecef2EnuFrame: the same bits as Ecef2AzEl
 *  for the frame's point, without recomputing the frame (its two sines, two cosines and Lla2Ecef) for every
 *  satellite.
 *  @param[in]  satEcef  v[] = satellite ECEF position x, y, z, m.
 *  @param[in]  frame    a frame with valid 1.
 *  @param[out] azEl     as Ecef2AzEl.
 *  @return 1 done; 0 a frame not valid, a non-finite position, a satellite within 1 mm of the origin, or a
 *          separation whose square overflows (azEl untouched). */
GNSENSORS_API int32_t Ecef2AzElFrame(const Coord3 *satEcef, const EnuFrame *frame, Coord3 *azEl);

/** Local east-north-up coordinates of a position, relative to a geodetic origin.
 *  @param[in]  ecef       v[] = ECEF position x, y, z, m.
 *  @param[in]  originLla  v[] = origin latitude (rad, [-pi/2, pi/2]), longitude (rad), ellipsoidal height (m).
 *  @param[out] enu        v[] = east, north, up of the position, m.
 *  @return GNSENSORS_GEOMETRY_OK done; GNSENSORS_GEOMETRY_REFUSED a non-finite input or result. */
GNSENSORS_API int32_t Ecef2EnuPos(const Coord3 *ecef, const Coord3 *originLla, Coord3 *enu);

/** ECEF position of local east-north-up coordinates: the inverse of Ecef2EnuPos (round trips agree to
 *  rounding, a few 1e-9 m at GNSS distances).
 *  @param[in]  enu        v[] = east, north, up, m.
 *  @param[in]  originLla  v[] = origin latitude (rad, [-pi/2, pi/2]), longitude (rad), ellipsoidal height (m).
 *  @param[out] ecef       v[] = ECEF position x, y, z, m.
 *  @return GNSENSORS_GEOMETRY_OK done; GNSENSORS_GEOMETRY_REFUSED a non-finite input or result. */
GNSENSORS_API int32_t Enu2EcefPos(const Coord3 *enu, const Coord3 *originLla, Coord3 *ecef);

/** Rotates a 3 x 3 covariance of an ECEF position (or velocity) into the local east-north-up frame:
 *  C_enu = R C_ecef R^T with R the rotation of Ecef2EnuSpeeds.
 *  @param[in]  ecefCov  9 doubles, column-major (element (i, j) at i + 3 j), x, y, z order, symmetric; the
 *                       upper triangle (i <= j) is read, the lower is taken as its mirror.
 *  @param[in]  lla      v[0] latitude and v[1] longitude, rad, read.
 *  @param[out] enuCov   9 doubles, column-major, east, north, up order; exactly symmetric. May be the same
 *                       array as ecefCov (all inputs are read before the first write).
 *  @return GNSENSORS_GEOMETRY_OK done; GNSENSORS_GEOMETRY_REFUSED a non-finite input or result (enuCov untouched). */
GNSENSORS_API int32_t Ecef2EnuCov(const double *ecefCov, const Coord3 *lla, double *enuCov);

/** Geometric range from a receiver to a satellite with the Earth-rotation (Sagnac) correction, and the unit
 *  line-of-sight vector: range = |s - r| + omega_e (s_x r_y - s_y r_x) / c, with omega_e = 7.2921151467e-5 rad/s
 *  (WGS-84) and c = 299792458 m/s. The correction turns the satellite's position, given in the Earth-fixed frame
 *  of the transmission time, into that of the reception time (to first order, good to a millimetre).
 *  @param[in]  satEcef  v[] = satellite ECEF position at transmission time, m.
 *  @param[in]  rcvEcef  v[] = receiver ECEF position at reception time, m.
 *  @param[out] range    the corrected range, m.
 *  @param[out] los      v[] = (s - r) / |s - r|, the unit vector from the receiver towards the satellite (not
 *                       rotated).
 *  @return GNSENSORS_GEOMETRY_OK done; GNSENSORS_GEOMETRY_REFUSED a non-finite input, the two positions within
 *          1 mm of each other, or a separation whose square overflows. */
GNSENSORS_API int32_t GeometricRange(const Coord3 *satEcef, const Coord3 *rcvEcef, double *range, Coord3 *los);

GNSENSORS_END_DECLS

#endif /* GNSENSORS_GEODESY_H */

/* SPDX-License-Identifier: Apache-2.0 */
/* Signal delays in the atmosphere: the broadcast (Klobuchar) ionosphere model and the Saastamoinen troposphere
 * model with a standard atmosphere.
 *
 * Both give the slant delay in metres along the line of sight at the given elevation: a pseudorange is corrected
 * by subtracting it. Angles are radians, heights metres.
 *
 * Every function works only on the memory passed to it: none allocates, logs, blocks or keeps state, and all may
 * run on any threads at once. Pointers are never tested for null and never retained. Of a Coord3 only the
 * components named are read (valid is not). The output is written only when GNSENSORS_ATMOSPHERE_OK is
 * returned; on a refusal it is left exactly as it was. Non-finite inputs are refused.
 *
 * The cosines and sines are the C library's, so the last bits can differ between C libraries; a build with
 * GNSENSORS_PORTABLE_MATH uses the library's own and gives the same bits on every platform. The standard
 * atmosphere's powers and exponentials are evaluated by this library from + - * / alone (relative error below
 * 1e-14), so they are the same bits with every C library in any build. */
#ifndef GNSENSORS_ATMOSPHERE_H
#define GNSENSORS_ATMOSPHERE_H

#include <stddef.h>
#include <stdint.h>

#include "gnsensors/export.h"
#include "gnsensors/geodesy.h"

GNSENSORS_BEGIN_DECLS

/** The delay was computed and written. */
#define GNSENSORS_ATMOSPHERE_OK 0
/** An input is not finite or outside its range; the output is untouched. */
#define GNSENSORS_ATMOSPHERE_BAD_INPUT 1

/** The eight ionosphere coefficients of the GPS LNAV message (IS-GPS-200 20.3.3.5.1.7 and table 20-X), scaled as
 *  published, in the units of the model's powers of the geomagnetic latitude in semi-circles. */
typedef struct KlobucharCoeffs {
    double alpha[4]; /**< amplitude: alpha_0 s, alpha_1 s/semi-circle, ..., alpha_3 s/semi-circle^3 */
    double beta[4];  /**< period: beta_0 s, beta_1 s/semi-circle, ..., beta_3 s/semi-circle^3 */
} KlobucharCoeffs;

GNSENSORS_STATIC_ASSERT(sizeof(KlobucharCoeffs) == 64, klobuchar_coeffs_size);
GNSENSORS_STATIC_ASSERT(offsetof(KlobucharCoeffs, alpha) == 0, klobuchar_coeffs_alpha);
GNSENSORS_STATIC_ASSERT(offsetof(KlobucharCoeffs, beta) == 32, klobuchar_coeffs_beta);

/** The broadcast ionosphere model (IS-GPS-200 20.3.3.5.2.5, figure 20-4), in the document's order: earth-centred
 *  angle, ionospheric pierce point at 350 km, geomagnetic latitude, local time, obliquity factor, and the
 *  amplitude and period clamped from below (0 s and 72000 s); the cosine of the phase by its fourth-order series
 *  within |x| < 1.57, else the night-time 5 ns. The L1 delay is scaled to another frequency f by
 *  (1575.42 MHz / f)^2, the ionosphere's first-order dispersion.
 *  @param[in]  coeffs       the eight coefficients.
 *  @param[in]  rcvLla       v[0] geodetic latitude, v[1] longitude of the receiver, rad (v[2] not read);
 *                           latitude in [-pi/2, pi/2], longitude any finite value.
 *  @param[in]  azEl         v[0] azimuth, any finite value, and v[1] elevation, [0, pi/2], of the satellite, rad
 *                           (as Ecef2AzEl gives them; v[2] not read).
 *  @param[in]  gpsSec       GPS time, s (seconds of the week or of the day: the model reads the time of day).
 *  @param[in]  frequencyHz  carrier frequency, Hz, > 0 (1575.42e6 for L1).
 *  @param[out] delayM       the slant delay on that frequency, m, >= 0.
 *  @return GNSENSORS_ATMOSPHERE_OK, or GNSENSORS_ATMOSPHERE_BAD_INPUT for a non-finite input, one outside its
 *          range, or a frequency so low that the delay overflows (delayM untouched). */
GNSENSORS_API int32_t KlobucharIonoDelay(const KlobucharCoeffs *coeffs, const Coord3 *rcvLla, const Coord3 *azEl,
                                         double gpsSec, double frequencyHz, double *delayM);

/** The Saastamoinen tropospheric delay with a standard atmosphere:
 *   pressure    P = 1013.25 hPa (1 - 2.2557e-5 h)^5.2568,
 *   temperature T = 288.15 K - 6.5e-3 K/m h,
 *   water vapour e = humidity * 6.108 hPa exp((17.15 T - 4684) / (T - 38.45)),
 *  with h the height (the ellipsoidal height stands for the height above sea level; the geoid's +-100 m change
 *  the delay by 3 cm at most). Zenith hydrostatic delay 0.0022768 P / (1 - 0.00266 cos(2 lat) - 0.28e-6 h) and
 *  zenith wet delay 0.002277 (1255 / T + 0.05) e (P, e in hPa, delays in m); mapping function 1 / sin(elevation)
 *  for both (Saastamoinen's sec z), good to a few centimetres above 15 degrees and growing without bound at the
 *  horizon.
 *  @param[in]  rcvLla     v[0] geodetic latitude, rad, in [-pi/2, pi/2], and v[2] height, m, in [-1000, 11000]
 *                         (the standard troposphere); v[1] not read.
 *  @param[in]  elevation  of the satellite, rad, in (0, pi/2].
 *  @param[in]  humidity   relative humidity, [0, 1] (0.5 is the usual standard-atmosphere choice).
 *  @param[out] delayM     the slant delay, m, > 0.
 *  @return GNSENSORS_ATMOSPHERE_OK, or GNSENSORS_ATMOSPHERE_BAD_INPUT for a non-finite input, one outside its
 *          range, or an elevation so small (below about 1e-308 rad) that the delay overflows (delayM
 *          untouched). */
GNSENSORS_API int32_t SaastamoinenTropoDelay(const Coord3 *rcvLla, double elevation, double humidity,
                                             double *delayM);

/** The zenith delay of SaastamoinenTropoDelay (hydrostatic plus wet), for a receiver that maps it to many
 *  satellites with SaastamoinenSlantDelay: SaastamoinenSlantDelay(zenith, el) gives the bits of
 *  SaastamoinenTropoDelay(rcvLla, el, humidity), and costs one sine and one division where the whole model
 *  evaluates its series (26 dependent divisions) again.
 *  @param[in]  rcvLla    as for SaastamoinenTropoDelay (v[0] latitude and v[2] height read, same ranges).
 *  @param[in]  humidity  relative humidity, [0, 1].
 *  @param[out] zenithM   the zenith delay, m, > 0.
 *  @return GNSENSORS_ATMOSPHERE_OK, or GNSENSORS_ATMOSPHERE_BAD_INPUT for a non-finite input or one outside its
 *          range (zenithM untouched). */
GNSENSORS_API int32_t SaastamoinenZenithDelay(const Coord3 *rcvLla, double humidity, double *zenithM);

/** The slant delay from a zenith delay of SaastamoinenZenithDelay: zenith / sin(elevation).
 *  @param[in]  zenithM    the zenith delay, m, in [0, 1000).
 *  @param[in]  elevation  of the satellite, rad, in (0, pi/2].
 *  @param[out] delayM     the slant delay, m.
 *  @return GNSENSORS_ATMOSPHERE_OK, or GNSENSORS_ATMOSPHERE_BAD_INPUT for a non-finite input, one outside its
 *          range, or an elevation so small that the delay overflows (delayM untouched). */
GNSENSORS_API int32_t SaastamoinenSlantDelay(double zenithM, double elevation, double *delayM);

GNSENSORS_END_DECLS

#endif /* GNSENSORS_ATMOSPHERE_H */

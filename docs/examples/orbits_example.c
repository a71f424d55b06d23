/* SPDX-License-Identifier: Apache-2.0 */
/* Orbits family: a GPS satellite's state from its broadcast ephemeris, a GLONASS state vector carried forward,
 * and a time outside the fit interval. */
#include <stdio.h>

#include "gnsensors/gnss_constants.h"
#include "gnsensors/orbits.h"

/* The navigation file gives angles in radians; the record takes semi-circles, with the documents' pi. */
static const double kGpsPi = GNSENSORS_GNSS_PI;

int main(void)
{
    GpsEphemeris gps = {0};
    GloEphemeris glo = {0};
    GpsTime t = {0};
    GloTime gt = {0};
    SatState s;
    int32_t rc;

    /* PRN 2 of 1 July 2010, toe 14:00 (GPS week 1590, 396000 s), from the IGS broadcast file brdc1820.10n. */
    gps.prn = 2;
    gps.week = 1590;
    gps.toe = 396000.0;
    gps.toc = 396000.0;
    gps.af0 = 0.269269105047e-03;
    gps.af1 = 0.318323145621e-11;
    gps.tgd = -0.172294676304e-07;
    gps.kepler.sqrtA = 0.515360141182e+04;
    gps.kepler.e = 0.960762077011e-02;
    gps.kepler.m0 = 0.272566833713e+01 / kGpsPi;
    gps.kepler.deltaN = 0.504556731099e-08 / kGpsPi;
    gps.kepler.omega0 = -0.127501246792e+01 / kGpsPi;
    gps.kepler.i0 = 0.939362278838e+00 / kGpsPi;
    gps.kepler.omega = 0.309789880888e+01 / kGpsPi;
    gps.kepler.omegaDot = -0.822927135361e-08 / kGpsPi;
    gps.kepler.idot = 0.364300888880e-09 / kGpsPi;
    gps.kepler.cuc = 0.218674540520e-05;
    gps.kepler.cus = 0.668875873089e-05;
    gps.kepler.crc = 0.234468750000e+03;
    gps.kepler.crs = 0.389687500000e+02;
    gps.kepler.cic = -0.229105353355e-06;
    gps.kepler.cis = 0.409781932831e-07;
    gps.fitIntervalHours = 0.0; /* the 4-hour default */

    /* 15:00 GPS time: week 1590 is rollover 1, week 566. */
    t.rollover = 1;
    t.week = 566;
    t.sec = 399600.0;
    rc = GpsEph2SatState(&gps, &t, &s);
    printf("G02 at 15:00: rc %d, x %.3f km, y %.3f km, z %.3f km\n", (int)rc, s.pos[0] / 1e3, s.pos[1] / 1e3,
           s.pos[2] / 1e3);
    printf("  velocity %.3f, %.3f, %.3f m/s; clock %.3f us (relativity %.3f ns); TGD %.3f ns\n", s.vel[0],
           s.vel[1], s.vel[2], s.clockBias * 1e6, s.relativity * 1e9, s.groupDelay * 1e9);

    /* Three hours after toe lies beyond the 4-hour fit interval: refused, s keeps its contents. */
    t.sec = 406800.0;
    rc = GpsEph2SatState(&gps, &t, &s);
    printf("G02 at 17:00: rc %d (GNSENSORS_ORBIT_OUTSIDE_FIT is %d)\n", (int)rc, GNSENSORS_ORBIT_OUTSIDE_FIT);

    /* GLONASS slot 2 of 1 April 2009, tb 00:15 UTC = 03:15 GLONASS time, from brdc0910.09g (km, km/s). */
    glo.slot = 2;
    glo.freqNum = 1;
    glo.n4 = 4;    /* 2008-2011 */
    glo.nt = 457;  /* 1 April 2009 */
    glo.tb = 11700.0;
    glo.pos[0] = 9364.73925781;
    glo.pos[1] = -15908.7973633;
    glo.pos[2] = -17614.3896484;
    glo.vel[0] = -0.267867088318;
    glo.vel[1] = 2.39853191376;
    glo.vel[2] = -2.30765628815;
    glo.acc[0] = 0.0;
    glo.acc[1] = 0.186264514923e-08;
    glo.acc[2] = 0.186264514923e-08;
    glo.tauN = -0.206762924790e-04; /* the file gives -tau_n */
    glo.gammaN = -0.272848410532e-11;
    gt.fourYearNum = 4;
    gt.dayNum = 457;
    gt.tod = 11700.0 + 600.0;
    rc = GloEph2SatState(&glo, &gt, &s);
    printf("R02 10 min after tb: rc %d, x %.3f km, y %.3f km, z %.3f km, clock %.3f us\n", (int)rc,
           s.pos[0] / 1e3, s.pos[1] / 1e3, s.pos[2] / 1e3, s.clockBias * 1e6);
    return 0;
}

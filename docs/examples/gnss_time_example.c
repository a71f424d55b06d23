/* SPDX-License-Identifier: Apache-2.0 */
/* GNSS time family: one instant in the GPS, UTC, BDS, Galileo and GLONASS scales, and back. */
#include <stdio.h>
#include <string.h>

#include "gnsensors/gnss_time.h"

static void PrintEpoch(const char *label, const Epoch *e)
{
    printf("%-22s %04d-%02d-%02d %02u:%02u:%06.3f valid %d\n", label, (int)e->year, (int)e->month, (int)e->day,
           (unsigned)e->hour, (unsigned)e->minute, e->second, (int)e->valid);
}

int main(void)
{
    GpsTime gps, utcAsGps, bds, back, later;
    Epoch gpsCal, utc, utcFromBds, utcFromGlo;
    GalTime gal;
    GloTime glo;
    LeapSecInfo bdsLeap, gpsLeap;
    uint64_t ms = 0;
    double gloSod = 0.0;

    memset(&bds, 0, sizeof bds);
    memset(&bdsLeap, 0, sizeof bdsLeap);
    bdsLeap.leapSec = 4.0; /* BDS - UTC since 2017 */
    bdsLeap.valid = 1;
    memset(&gpsLeap, 0, sizeof gpsLeap);
    gpsLeap.leapSec = 18.0; /* GPS - UTC */
    gpsLeap.valid = 1;

    SetGpsTimeByWksec(2300, &gps, 100000.25); /* full GPS week 2300 = rollover 2, week 252 */
    printf("GpsTime: rollover %u, week %d, sec %.3f\n", (unsigned)gps.rollover, (int)gps.week, gps.sec);

    GpsTime2Epoch(&gps, &gpsCal); /* GPS calendar time: no leap seconds */
    PrintEpoch("GpsTime2Epoch (GPS)", &gpsCal);
    Epoch2GpsTime(&gpsCal, &back);
    printf("Epoch2GpsTime: rollover %u, week %d, sec %.3f\n", (unsigned)back.rollover, (int)back.week, back.sec);

    utcAsGps = gps; /* UTC = GPS - 18 s (the leap seconds since 2017) */
    AdjustTimeBySecTemp(&utcAsGps, -18.0);
    GpsTime2Epoch(&utcAsGps, &utc);
    PrintEpoch("UTC", &utc);

    GpsTime2Bd2Time(&gps, &bds);
    printf("GpsTime2Bd2Time: BDS week %d, sec %.3f, valid %d\n", (int)bds.week, bds.sec, (int)bds.valid);
    Bd2Time2Utc(&bds, &utcFromBds, &bdsLeap);
    PrintEpoch("Bd2Time2Utc", &utcFromBds);

    GpsTime2GalTime(&gps, &gal);
    printf("GpsTime2GalTime: Galileo week %d, sec %.3f, valid %d\n", (int)gal.week, gal.sec, (int)gal.valid);

    Utc2GloTime(&utc, &glo);
    printf("Utc2GloTime: interval %d, day %d, tod %.3f, valid %d\n", (int)glo.fourYearNum, (int)glo.dayNum, glo.tod,
           (int)glo.valid);
    GloTime2Utc(&glo, &utcFromGlo);
    PrintEpoch("GloTime2Utc", &utcFromGlo);
    GpsWs2GlnDs(&gloSod, &gpsLeap, gps.sec); /* seconds of week straight to GLONASS seconds of day */
    printf("GpsWs2GlnDs: %.3f s of the GLONASS day\n", gloSod);

    later = gps;
    AdjustTimeBySecTemp(&later, 604800.0 * 3 + 60.0);
    printf("CalcTimeDiff(3 weeks + 60 s later, now) = %.3f s\n", CalcTimeDiff(&later, &gps));

    UtcTime2Ms(&ms, &utc);
    printf("UtcTime2Ms: %llu ms since 1970\n", (unsigned long long)ms);
    return 0;
}

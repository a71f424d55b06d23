/* SPDX-License-Identifier: Apache-2.0 */
/* GNSS time: UTC from a leap-second list with its expiry, and from the broadcast GPS-UTC parameters. */
#include <stdio.h>
#include <string.h>

#include "gnsensors/gnss_time.h"

/* The IERS list's data lines with its update, expiry and hash lines (a real file also has comments). */
static const char kList[] =
    "#$\t3992312697\n#@\t4023129600\n"
    "2272060800\t10\n2287785600\t11\n2303683200\t12\n2335219200\t13\n2366755200\t14\n2398291200\t15\n"
    "2429913600\t16\n2461449600\t17\n2492985600\t18\n2524521600\t19\n2571782400\t20\n2603318400\t21\n"
    "2634854400\t22\n2698012800\t23\n2776982400\t24\n2840140800\t25\n2871676800\t26\n2918937600\t27\n"
    "2950473600\t28\n2982009600\t29\n3029443200\t30\n3076704000\t31\n3124137600\t32\n3345062400\t33\n"
    "3439756800\t34\n3550089600\t35\n3644697600\t36\n3692217600\t37\t# 1 Jan 2017\n"
    "#h\ta9bad145 84c31c70 758402aa b37bfd54 5923836a\n";

static void PrintUtc(const char *label, int32_t rc, const Epoch *e)
{
    printf("%-28s rc %d  %04d-%02d-%02d %02u:%02u:%015.12f\n", label, (int)rc, (int)e->year, (int)e->month,
           (int)e->day, (unsigned)e->hour, (unsigned)e->minute, e->second);
}

int main(void)
{
    LeapSecondTable table;
    GpsUtcParams params;
    GpsTime gps;
    Epoch utc;
    uint32_t line = 0;
    int32_t rc;

    rc = ParseLeapSecondsList(kList, (uint32_t)strlen(kList), &table, &line);
    printf("ParseLeapSecondsList: rc %d, %d entries, expires %04d-%02d-%02d\n", (int)rc, (int)table.count,
           (int)table.expiryYear, (int)table.expiryMonth, (int)table.expiryDay);

    memset(&gps, 0, sizeof gps);
    gps.rollover = 2; /* full GPS week 2320 (2024-06-23) */
    gps.week = 2320 - 2048;
    gps.sec = 116400.0; /* Monday 08:20:00 GPS */
    rc = GpsTime2UtcTable(&gps, &table, &utc);
    PrintUtc("GpsTime2UtcTable, 2024", rc, &utc);
    gps.week = 2477 - 2048; /* 2027-06-27 */
    gps.sec = 86400.0 + 17.5; /* the list's last half second, then its expiry */
    rc = GpsTime2UtcTable(&gps, &table, &utc);
    PrintUtc("GpsTime2UtcTable, 2027", rc, &utc);
    gps.sec += 0.5;
    rc = GpsTime2UtcTable(&gps, &table, &utc);
    PrintUtc("GpsTime2UtcTable, expired", rc, &utc);

    /* The 2024 navigation header: GPUT -9.3132257462E-10-7.993605777E-15 319488 2320, LEAP SECONDS 18. */
    memset(&params, 0, sizeof params);
    params.a0 = -9.3132257462E-10;
    params.a1 = -7.993605777E-15;
    params.tot = 319488;
    params.wnt = 2320;
    params.dtLs = 18;
    params.dtLsf = 18; /* the header gives no future count: no event */
    gps.week = 2320 - 2048;
    gps.sec = 116400.0;
    rc = GpsTime2UtcBroadcast(&gps, &params, &utc);
    PrintUtc("GpsTime2UtcBroadcast, 2024", rc, &utc);

    /* The leap second of 2016 as the satellites announced it: WN_LSF 1929 (137 modulo 256), DN 7. */
    params.a0 = 0.0;
    params.a1 = 0.0;
    params.tot = 0;
    params.wnt = 137;
    params.dtLs = 17;
    params.wnLsf = 137;
    params.dn = 7;
    params.dtLsf = 18;
    gps.rollover = 1;
    gps.week = 1930 - 1024;
    for (gps.sec = 16.5; gps.sec <= 18.5; gps.sec += 1.0) {
        rc = GpsTime2UtcBroadcast(&gps, &params, &utc);
        PrintUtc("GpsTime2UtcBroadcast, 2016", rc, &utc);
    }
    return 0;
}

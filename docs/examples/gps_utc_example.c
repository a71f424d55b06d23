/* SPDX-License-Identifier: Apache-2.0 */
/* GNSS time: GPS time to UTC across the leap second at the end of 2016, and back. */
#include <stdio.h>

#include "gnsensors/gnss_time.h"

/* Prints UTC for GPS times on both sides of a leap second, converts one UTC time inside it back to
   GPS time, and shows the last entry of the built-in table. */
int main(void)
{
    GpsTime gps = {0};
    GpsTime back = {0};
    Epoch utc = {0};
    const Epoch leap = {2016, 12, 31, 23, 59, 60.5, 0};
    double sec;
    int32_t rc;

    /* GPS week 1930 (rollover 1, week 906) began at 2017-01-01 00:00:00 GPS time. */
    gps.rollover = 1;
    gps.week = 906;
    /* Multiples of 0.5 are exact in binary, so the loop reaches 18.5 and runs five times. GPS
       minus UTC grows from 17 to 18 s here, so 17.0 and 17.5 fall inside second 60. */
    for (sec = 16.5; sec <= 18.5; sec += 0.5) {
        gps.sec = sec;
        rc = GpsTime2Utc(&gps, NULL, 0, &utc);
        printf("GPS 1930 %4.1f s -> rc %d, UTC %04d-%02d-%02d %02u:%02u:%04.1f\n", sec, (int)rc, (int)utc.year,
               (int)utc.month, (int)utc.day, utc.hour, utc.minute, utc.second);
    }
    rc = Utc2GpsTime(&leap, NULL, 0, &back);
    /* The full week is rebuilt from its two parts, as in 1 * 1024 + 906 = 1930. */
    printf("UTC 2016-12-31 23:59:60.5 -> rc %d, GPS week %d s %.1f\n", (int)rc,
           (int)(back.rollover * 1024u) + (int)back.week, back.sec);
    printf("the built-in table has %d entries, the last %04d-%02d-%02d with %d s\n",
           GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES,
           (int)g_gpsUtcLeapSeconds[GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES - 1].year,
           (int)g_gpsUtcLeapSeconds[GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES - 1].month,
           (int)g_gpsUtcLeapSeconds[GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES - 1].day,
           (int)g_gpsUtcLeapSeconds[GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES - 1].gpsMinusUtc);
    return 0;
}

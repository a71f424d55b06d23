/* SPDX-License-Identifier: Apache-2.0 */
/* From a drained record's milliseconds to GPS time: on a host the records carry CLOCK_MONOTONIC, and one
 * reading of that clock beside a GNSS time (a tie) places every sample on GPS time. */
#define _POSIX_C_SOURCE 200809L

#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include "gnsensors/gnss_time.h"
#include "gnsensors/sensor_capture.h"

static AccSensorDataSet g_acc;

/* Milliseconds of CLOCK_MONOTONIC, truncated as the records' time stamps are. */
static int64_t MonotonicMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* The GPS time of a sample: the tie's GPS time shifted by the sample's distance from the tie on the
 * capture clock. */
static GpsTime SampleGpsTime(const GpsTime *tieGps, int64_t tieMs, int64_t sampleMs)
{
    GpsTime t = *tieGps;
    AdjustTimeBySecTemp(&t, (double)(sampleMs - tieMs) / 1000.0);
    return t;
}

static void PrintSample(const char *what, const GpsTime *tieGps, int64_t tieMs, int64_t sampleMs)
{
    const GpsTime gps = SampleGpsTime(tieGps, tieMs, sampleMs);
    GpsTime utcAsGps = gps;
    Epoch utc;
    AdjustTimeBySecTemp(&utcAsGps, -18.0); /* GPS - UTC = 18 s since 2017 */
    GpsTime2Epoch(&utcAsGps, &utc);
    printf("%-12s %lld ms -> GPS week %d, %.3f s = %04d-%02d-%02d %02u:%02u:%06.3f UTC\n", what,
           (long long)sampleMs, (int)(gps.rollover * 1024u + (uint32_t)gps.week), gps.sec, (int)utc.year,
           (int)utc.month, (int)utc.day, (unsigned)utc.hour, (unsigned)utc.minute, utc.second);
}

int main(void)
{
    const struct timespec wait = {0, 300000000}; /* 300 ms */
    const int64_t before = MonotonicMs();
    int64_t after;
    int inside = 1;
    uint32_t i;
    GpsTime tieGps;

    /* 1. On a host the records' milliseconds are CLOCK_MONOTONIC's: every record drained lies between a
     *    reading before the start and one after the drain. */
    GnStartSensor();
    nanosleep(&wait, NULL);
    GnGetAccSensorDataSet(&g_acc);
    after = MonotonicMs();
    GnStopSensor();
    for (i = 0; i < g_acc.count; ++i) {
        inside = inside && g_acc.records[i].timestamp >= before && g_acc.records[i].timestamp <= after;
    }
    printf("records drained: %s; each stamped between CLOCK_MONOTONIC before the start and after the drain: %s\n",
           g_acc.count > 0 ? "some" : "none", inside ? "yes" : "no");

    /* 2. A tie: the capture clock read at a GNSS epoch. Here the epoch is GPS week 2345, 345600.000 s
     *    (2024-12-19 00:00:00 GPS), seen at 86400123 ms of the capture clock; then three samples. */
    SetGpsTimeByWksec(2345, &tieGps, 345600.0);
    PrintSample("tie", &tieGps, 86400123, 86400123);
    PrintSample("sample", &tieGps, 86400123, 86399900);
    PrintSample("sample", &tieGps, 86400123, 86400010);
    PrintSample("sample", &tieGps, 86400123, 86400130);
    return 0;
}

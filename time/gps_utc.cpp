#include "gnsensors/gnss_time.h"

const LeapSecondEntry g_gpsUtcLeapSeconds[GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES] = {};

int32_t GpsTime2Utc(const GpsTime *, const LeapSecondEntry *, int32_t, Epoch *) { return 0; }
int32_t Utc2GpsTime(const Epoch *, const LeapSecondEntry *, int32_t, GpsTime *) { return 0; }

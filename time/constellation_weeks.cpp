// SPDX-License-Identifier: Apache-2.0
// GPS time versus the week-and-second and day-and-second forms of BDS, Galileo, the LEO scale, SBAS and GLONASS.
#include <cmath>
#include <cstdint>

#include "gnsensors/gnss_time.h"
#include "time/calendar_internal.h"
#include "time/time_constants.h"

using namespace gnsensors::gnss_time;

namespace {

constexpr double kWeekSeconds = kSecondsPerWeek;
constexpr double kDaySeconds = kSecondsPerDay;
constexpr double kHalfDaySeconds = kSecondsPerHalfDay;

// The one-step week fold that ends every seconds-of-week conversion (the rule of NormalizeSecond).
double FoldWeek(double sec)
{
    NormalizeSecond(&sec);
    return sec;
}

// GPS time to a scale that runs offsetSeconds behind GPS and whose week 0 is GPS week originWeek. The full week
// of the scale goes into week; rollover and reserved of the output are the caller's.
void GpsTimeToShiftedScale(const GpsTime *gps, GpsTime *out, int32_t offsetSeconds, int32_t originWeek)
{
    double sec = gps->sec - offsetSeconds;
    int64_t week = int64_t{gps->rollover} * kWeeksPerRollover + gps->week - originWeek;
    if (sec < 0.0) {
        sec += kWeekSeconds;
        --week;
    } else if (sec >= kWeekSeconds) {
        sec -= kWeekSeconds;
        ++week;
    }
    if (!FitsInt32(week)) {
        out->week = 0;
        out->sec = 0.0;
        out->valid = 0;
        return;
    }
    out->week = static_cast<int32_t>(week);
    out->sec = sec;
    out->valid = gps->valid;
}

}  // namespace

void GpsWs2GlnDs(double *gloSod, const LeapSecInfo *leap, double gpsSec)
{
    const double leapSeconds = leap->valid == 1 ? leap->leapSec : kDefaultLeapSeconds;
    double utcSec = gpsSec - leapSeconds;
    if (utcSec < 0.0) {
        utcSec += kDaySeconds;
    }
    const double glo = utcSec + kGlonassMinusUtcSeconds;
    *gloSod = glo < kDaySeconds ? glo : std::fmod(glo, kDaySeconds);
}

void GpsWs2SbasDs(double *sbasSod, double gpsSec)
{
    double sec = gpsSec;
    if (std::fabs(sec) >= kDaySeconds) {
        sec = std::fmod(sec, kDaySeconds);
    }
    if (sec < 0.0) {
        sec += kDaySeconds;
    }
    *sbasSod = sec;
}

void GpsWs2Bd2Ws(double *bdsSec, double gpsSec)
{
    *bdsSec = FoldWeek(gpsSec - kGpsMinusBdsSeconds);
}

void Bd2Ws2GpsWs(double *gpsSec, double bdsSec)
{
    *gpsSec = FoldWeek(bdsSec + kGpsMinusBdsSeconds);
}

void LeoWs2GpsWs(double *gpsSec, double leoSec)
{
    *gpsSec = FoldWeek(leoSec + kGpsMinusLeoSeconds);
}

// Galileo seconds of week equal GPS seconds of week, so both directions are the same fold.
void GpsWs2GalWs(double *galSec, double gpsSec)
{
    *galSec = FoldWeek(gpsSec);
}

void GalWs2GpsWs(double *gpsSec, double galSec)
{
    *gpsSec = FoldWeek(galSec);
}

void GpsTime2Bd2Time(const GpsTime *gps, GpsTime *bds)
{
    GpsTimeToShiftedScale(gps, bds, kGpsMinusBdsSeconds, kBdsOriginGpsWeek);
}

void GpsTime2LeoTime(const GpsTime *gps, GpsTime *leo)
{
    GpsTimeToShiftedScale(gps, leo, kGpsMinusLeoSeconds, kLeoOriginGpsWeek);
}

void GpsTime2GalTime(const GpsTime *gps, GalTime *gal)
{
    if (gps != nullptr && gps->valid != 0 && gps->rollover != 0 && !(gps->sec < -kGalNegativeSecondTolerance)) {
        const int64_t week = int64_t{gps->rollover} * kWeeksPerRollover + gps->week - kGalOriginGpsWeek;
        if (FitsInt32(week)) {
            gal->week = static_cast<int32_t>(week);
            gal->sec = gps->sec;
            gal->valid = 1;
            return;
        }
    }
    gal->week = 0;
    gal->sec = 0.0;
    gal->valid = 0;
}

void NormalizeSbasTime(double *sec)
{
    double x = *sec;
    if (std::fabs(x) >= kDaySeconds) {
        x = std::fmod(x, kDaySeconds);
    }
    if (x < -kHalfDaySeconds) {
        x += kDaySeconds;
    } else if (x > kHalfDaySeconds) {
        x -= kDaySeconds;
    }
    *sec = x;
}

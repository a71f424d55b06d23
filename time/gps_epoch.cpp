// GPS week and second versus GPS calendar time. No leap seconds enter either direction.
#include <cmath>
#include <cstdint>

#include "gnsensors/gnss_time.h"
#include "time/calendar_internal.h"
#include "time/time_constants.h"

using namespace gnsensors::gnss_time;

namespace {

void ClearEpoch(Epoch *epoch)
{
    epoch->year = 0;
    epoch->month = 0;
    epoch->day = 0;
    epoch->hour = 0;
    epoch->minute = 0;
    epoch->second = 0.0;
    epoch->valid = 0;
}

}  // namespace

namespace gnsensors::gnss_time {

void CalculateTime(int32_t year, int32_t dayOfYear, const int32_t (&row)[kMonthTableEntries], Epoch *out,
                   double secOfDay)
{
    const int32_t month = MonthOfDay(dayOfYear, row);
    out->year = year;
    out->month = month;
    out->day = dayOfYear - row[month] + 1;
    out->valid = 1;
    // Hour and minute come from the truncated seconds; a negative time of day keeps its sign in both and is
    // stored in the unsigned fields as it is.
    const int32_t hour = static_cast<int32_t>(secOfDay) / kSecondsPerHour;
    out->hour = static_cast<uint32_t>(hour);
    const double rest = secOfDay - static_cast<double>(hour) * kSecondsPerHour;
    const int32_t minute = static_cast<int32_t>(rest) / kSecondsPerMinute;
    out->minute = static_cast<uint32_t>(minute);
    out->second = rest - static_cast<double>(minute) * kSecondsPerMinute;
}

}  // namespace gnsensors::gnss_time

void GpsTime2Epoch(const GpsTime *gps, Epoch *epoch)
{
    if (!TruncatesToInt64(gps->sec)) {
        ClearEpoch(epoch);
        return;
    }
    const int64_t dayOfWeek = static_cast<int64_t>(gps->sec) / kSecondsPerDay;
    const int64_t days = int64_t{gps->rollover} * kDaysPerRollover + int64_t{gps->week} * kDaysPerWeek + dayOfWeek;
    if (days < kGpsDayOfFirstServedYear) {
        ClearEpoch(epoch);
        return;
    }
    int64_t dayOfYear = days - (kGpsDayOfFirstServedYear - 1);
    int64_t year = kGpsFirstServedYear;
    WalkYearAndDay(&dayOfYear, &year);
    if (year > INT32_MAX) {
        ClearEpoch(epoch);
        return;
    }
    int32_t row[kMonthTableEntries];
    BuildFirstDayRow(static_cast<int32_t>(year), row);
    const double secOfDay = gps->sec - static_cast<double>(dayOfWeek * kSecondsPerDay);
    CalculateTime(static_cast<int32_t>(year), static_cast<int32_t>(dayOfYear), row, epoch, secOfDay);
}

void Epoch2GpsTime(const Epoch *epoch, GpsTime *gps)
{
    if (epoch->year < kGpsFirstServedYear || epoch->month < 0 || epoch->month > kMonthsPerYear) {
        ClearGpsTime(gps);
        return;
    }
    int32_t row[kMonthTableEntries];
    BuildFirstDayRow(epoch->year, row);
    // The count of GetDaysFrom1980, in 64 bits. A day far below 1 takes it before the origin; its truncating
    // quotients then give a negative week and second within rollover 0, and from a whole rollover back a
    // negative rollover, which the unsigned field cannot hold.
    const int64_t days = int64_t{row[epoch->month]} + kGpsDayOfFirstServedYear + DaysFrom1981ToYear(epoch->year) +
                         epoch->day - 2;
    if (days / kDaysPerRollover < 0) {
        ClearGpsTime(gps);
        return;
    }
    const int64_t fullWeek = days / kDaysPerWeek;
    const int64_t dayOfWeek = days - kDaysPerWeek * fullWeek;
    gps->rollover = static_cast<uint32_t>(days / kDaysPerRollover);
    gps->week = static_cast<int32_t>(fullWeek % kWeeksPerRollover);
    const double minuteSeconds = static_cast<double>(uint64_t{epoch->minute} * kSecondsPerMinute);
    const double hourSeconds = static_cast<double>(uint64_t{epoch->hour} * kSecondsPerHour);
    gps->sec = static_cast<double>(dayOfWeek * kSecondsPerDay) + ((epoch->second + minuteSeconds) + hourSeconds);
    gps->valid = 1;
}

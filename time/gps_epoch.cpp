// SPDX-License-Identifier: Apache-2.0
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

// Whole Gregorian cycles are counted from 1 January 1601, the first day of a 400-year cycle whose leap day
// comes last in each century and each 4-year group, so that each step below caps its quotient at the group's
// leap part.
constexpr int64_t kCycleBaseYear = 1601;
constexpr int64_t LeapYearsBefore(int64_t year)
{
    return (year - 1) / kLeapYearInterval - (year - 1) / kYearsPerCentury + (year - 1) / kYearsPerGregorianCycle;
}
constexpr int64_t kDaysFromCycleBaseToFirstServedYear = (kGpsFirstServedYear - kCycleBaseYear) * kDaysPerCommonYear +
                                                       LeapYearsBefore(kGpsFirstServedYear) -
                                                       LeapYearsBefore(kCycleBaseYear);
static_assert(kDaysFromCycleBaseToFirstServedYear == 138792, "days from 1 January 1601 to 1 January 1981");
constexpr int64_t kDaysPerCommonCentury =
    kYearsPerCentury * kDaysPerCommonYear + kYearsPerCentury / kLeapYearInterval - 1;
constexpr int64_t kCenturiesPerCycle = kYearsPerGregorianCycle / kYearsPerCentury;
constexpr int64_t kDaysPerLeapGroup = kLeapYearInterval * kDaysPerCommonYear + 1;
static_assert(kDaysPerCommonCentury == 36524 && kDaysPerLeapGroup == 1461, "days per century and 4-year group");

// Year and day of the year (from 1) of the day that lies dayOfYear - 1 days after 1 January 1981: the
// calendar that the year-by-year walk also reaches, in a fixed number of steps.
void SplitGregorianDays(int64_t *dayOfYear, int64_t *year)
{
    int64_t d = *dayOfYear - 1 + kDaysFromCycleBaseToFirstServedYear;  // >= 0: days after 1 January 1601
    const int64_t cycles = d / kDaysPerGregorianCycle;
    d -= cycles * kDaysPerGregorianCycle;
    int64_t centuries = d / kDaysPerCommonCentury;
    centuries = centuries > kCenturiesPerCycle - 1 ? kCenturiesPerCycle - 1 : centuries;  // the cycle's leap day
    d -= centuries * kDaysPerCommonCentury;
    const int64_t groups = d / kDaysPerLeapGroup;
    d -= groups * kDaysPerLeapGroup;
    int64_t years = d / kDaysPerCommonYear;
    years = years > kLeapYearInterval - 1 ? kLeapYearInterval - 1 : years;  // the leap day of the group
    d -= years * kDaysPerCommonYear;
    *year = kCycleBaseYear + cycles * kYearsPerGregorianCycle + centuries * kYearsPerCentury +
            groups * kLeapYearInterval + years;
    *dayOfYear = d + 1;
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
    SplitGregorianDays(&dayOfYear, &year);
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

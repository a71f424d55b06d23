// SPDX-License-Identifier: Apache-2.0
// GpsTime2Epoch as it stood before its closed-form era arithmetic: whole 400-year cycles, then the year walk.
#include "tests/reference/time_reference.h"

#include <cstdint>

#include "time/calendar_internal.h"
#include "time/time_constants.h"

namespace gnsensors::reference {

namespace {

using namespace gnsensors::gnss_time;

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

// Turns a 1-based day count that starts in the given year into a year and a day within it,
// updating both in place.
void WalkYearAndDay(int64_t *dayOfYear, int64_t *year)
{
    int64_t day = *dayOfYear;
    int64_t y = *year;
    if (day > kDaysPerLeapYear + kDaysPerGregorianCycle) {
        // Leaves at least one day more than a leap year, so the walk below still runs: day 146464
        // gives one cycle and becomes 367.
        const int64_t cycles = (day - kDaysPerLeapYear - 1) / kDaysPerGregorianCycle;
        day -= cycles * kDaysPerGregorianCycle;
        y += cycles * kYearsPerGregorianCycle;
    }
    while (day > kDaysPerLeapYear) {
        day -= YearLength(y);
        ++y;
    }
    // The loop stops at 366 even in a common year, where that day is 1 January of the next.
    if (day == kDaysPerLeapYear && !IsLeap(y)) {
        day = 1;
        ++y;
    }
    *dayOfYear = day;
    *year = y;
}

}  // namespace

void GpsTime2Epoch(const GpsTime *gps, Epoch *epoch)
{
    // Converting a double outside the int64_t range is undefined, so this test must precede the
    // cast.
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
    // The first served day becomes day 1, not 0.
    int64_t dayOfYear = days - (kGpsDayOfFirstServedYear - 1);
    int64_t year = kGpsFirstServedYear;
    WalkYearAndDay(&dayOfYear, &year);
    // Checked before the year is narrowed to int32_t below.
    if (year > INT32_MAX) {
        ClearEpoch(epoch);
        return;
    }
    int32_t row[kMonthTableEntries];
    BuildFirstDayRow(static_cast<int32_t>(year), row);
    // Keeps the fraction: 90000.5 s is day 1 and 3600.5 s.
    const double secOfDay = gps->sec - static_cast<double>(dayOfWeek * kSecondsPerDay);
    CalculateTime(static_cast<int32_t>(year), static_cast<int32_t>(dayOfYear), row, epoch, secOfDay);
}

}  // namespace gnsensors::reference

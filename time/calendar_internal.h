// SPDX-License-Identifier: Apache-2.0
// Calendar helpers shared by the time conversions. Internal to the time family.
#ifndef GNSENSORS_TIME_CALENDAR_INTERNAL_H
#define GNSENSORS_TIME_CALENDAR_INTERNAL_H

#include <cstdint>

#include "gnsensors/gnss_time.h"
#include "time/time_constants.h"

namespace gnsensors::gnss_time {

// The Gregorian rule over the whole 64-bit range.
bool IsLeap(int64_t year);

// Length of a Gregorian year in days.
int32_t YearLength(int64_t year);

// Leap years among 1..year under the Gregorian rule, for year >= 0.
int64_t LeapYearsThrough(int64_t year);

// Days from 1 January 1981 to 1 January of year (0 for years up to 1981).
int64_t DaysFrom1981ToYear(int64_t year);

// The year walk of NormalizeYearAndDay on 64-bit values; whole 400-year cycles are taken at once, which gives
// the same result as walking year by year.
void WalkYearAndDay(int64_t *dayOfYear, int64_t *year);

// The 13-entry first-day-of-month row of year.
void BuildFirstDayRow(int32_t year, int32_t (&row)[kMonthTableEntries]);

// Month of a day of the year in a 13-entry first-day row (0 for a day below 1).
int32_t MonthOfDay(int32_t dayOfYear, const int32_t (&row)[kMonthTableEntries]);

// True when value fits a 32-bit signed integer.
constexpr bool FitsInt32(int64_t value)
{
    return value >= INT32_MIN && value <= INT32_MAX;
}

// Largest magnitude below which a double converts to int64 (2^63).
constexpr double kInt64ConversionLimit = 9223372036854775808.0;

// True when d truncated toward zero fits an int64 (false for NaN and infinities).
constexpr bool TruncatesToInt64(double d)
{
    return d > -kInt64ConversionLimit && d < kInt64ConversionLimit;
}

// Splits a day of the year and a time of day into a calendar record: month from the row, day in the month, and
// hour and minute by truncating division of the time of day. Needs |secOfDay| below 2^31 and a dayOfYear - row
// entry + 1 within 32 bits; sets valid 1.
void CalculateTime(int32_t year, int32_t dayOfYear, const int32_t (&row)[kMonthTableEntries], Epoch *out,
                   double secOfDay);

}  // namespace gnsensors::gnss_time

#endif  // GNSENSORS_TIME_CALENDAR_INTERNAL_H

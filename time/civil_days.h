// SPDX-License-Identifier: Apache-2.0
// Day counts of Gregorian dates over the whole 64-bit range, usable at compile time. Internal to the time family.
#ifndef GNSENSORS_TIME_CIVIL_DAYS_H
#define GNSENSORS_TIME_CIVIL_DAYS_H

#include <cstdint>

#include "gnsensors/gnss_time.h"
#include "time/time_constants.h"

namespace gnsensors::gnss_time {

// 1 March of year 0 to 1 January 1970, in days.
constexpr int64_t kDaysFromEraStartTo1970 = 719468;
// Days per five months from March: the months from March on repeat 31 30 31 30 31 (153 days) twice and start a
// third time, so (153 m + 2) / 5 is the day of the year of month m counted from March.
constexpr int64_t kDaysPerFiveMonthsFromMarch = 153;

// Days from 1 January 1970 to a Gregorian date (negative before it), by whole 400-year eras counted from
// 1 March of year 0, so that the leap day ends each era's year.
constexpr int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    const int64_t y = month <= kFebruary ? year - 1 : year;
    const int64_t era = (y >= 0 ? y : y - (kYearsPerGregorianCycle - 1)) / kYearsPerGregorianCycle;
    const int64_t yearOfEra = y - era * kYearsPerGregorianCycle;
    const int64_t monthFromMarch = month > kFebruary ? month - 3 : month + 9;
    const int64_t dayOfYear = (kDaysPerFiveMonthsFromMarch * monthFromMarch + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * kDaysPerCommonYear + yearOfEra / kLeapYearInterval -
                             yearOfEra / kYearsPerCentury + dayOfYear;
    return era * kDaysPerGregorianCycle + dayOfEra - kDaysFromEraStartTo1970;
}

// The Gregorian date of a day count from 1 January 1970: the inverse of DaysFromCivil.
constexpr void CivilFromDays(int64_t days, int64_t *year, int32_t *month, int32_t *day)
{
    const int64_t z = days + kDaysFromEraStartTo1970;
    const int64_t era = (z >= 0 ? z : z - (kDaysPerGregorianCycle - 1)) / kDaysPerGregorianCycle;
    const int64_t dayOfEra = z - era * kDaysPerGregorianCycle;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / kDaysPerCommonYear;
    const int64_t dayOfYear = dayOfEra - (kDaysPerCommonYear * yearOfEra + yearOfEra / kLeapYearInterval -
                                          yearOfEra / kYearsPerCentury);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / kDaysPerFiveMonthsFromMarch;
    *day = static_cast<int32_t>(dayOfYear - (kDaysPerFiveMonthsFromMarch * monthFromMarch + 2) / 5 + 1);
    *month = static_cast<int32_t>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    *year = yearOfEra + era * kYearsPerGregorianCycle + (*month <= kFebruary ? 1 : 0);
}

constexpr bool IsGregorianLeap(int64_t year)
{
    return (year % kLeapYearInterval == 0 && year % kYearsPerCentury != 0) || year % kYearsPerGregorianCycle == 0;
}

// Shortest month: a day up to it is a date in every month.
constexpr int32_t kShortestMonthDays = 28;

constexpr int32_t MonthLength(int64_t year, int32_t month)
{
    constexpr int32_t kDays[kMonthTableEntries] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == kFebruary && IsGregorianLeap(year) ? kDays[month] + 1 : kDays[month];
}

constexpr bool IsCalendarDate(int64_t year, int32_t month, int32_t day)
{
    return month >= 1 && month <= kMonthsPerYear && day >= 1 &&
           (day <= kShortestMonthDays || day <= MonthLength(year, month));
}

// Days from 1 January 1970 to the GPS origin, 6 January 1980.
constexpr int64_t kGpsOriginDays = DaysFromCivil(kGpsOriginYear, 1, kGpsOriginDayOfYear);

// UTC seconds (without leap seconds) from 00:00 of the GPS origin day to 00:00 of a date.
constexpr int64_t MidnightSeconds(int64_t year, int32_t month, int32_t day)
{
    return (DaysFromCivil(year, month, day) - kGpsOriginDays) * kSecondsPerDay;
}

}  // namespace gnsensors::gnss_time

#endif  // GNSENSORS_TIME_CIVIL_DAYS_H

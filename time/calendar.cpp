// SPDX-License-Identifier: Apache-2.0
// Gregorian calendar arithmetic: the month tables, leap years, month lookup, the year walk and the GPS day count.
#include <cstdint>

#include "gnsensors/gnss_time.h"
#include "securec.h"
#include "time/calendar_internal.h"
#include "time/time_constants.h"

using namespace gnsensors::gnss_time;

const int32_t g_monthFirstDay[kMonthTableEntries] = {0, 1, 32, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};

const int32_t g_monthDays[2][kMonthTableEntries] = {
    {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

const int32_t g_daysBeforeMonth[2][kMonthTableEntries] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

namespace {

// The leap-year row of g_monthFirstDay is one higher from March on.
constexpr int32_t kFirstLeapShiftedMonth = kFebruary + 1;

}  // namespace

namespace gnsensors::gnss_time {

int64_t LeapYearsThrough(int64_t year)
{
    return year / kLeapYearInterval - year / kYearsPerCentury + year / kYearsPerGregorianCycle;
}

bool IsLeap(int64_t year)
{
    return (year % kLeapYearInterval == 0 && year % kYearsPerCentury != 0) || year % kYearsPerGregorianCycle == 0;
}

int32_t YearLength(int64_t year)
{
    return IsLeap(year) ? kDaysPerLeapYear : kDaysPerCommonYear;
}

int64_t DaysFrom1981ToYear(int64_t year)
{
    if (year <= kGpsFirstServedYear) {
        return 0;
    }
    const int64_t years = year - kGpsFirstServedYear;
    return years * kDaysPerCommonYear + LeapYearsThrough(year - 1) - LeapYearsThrough(kGpsFirstServedYear - 1);
}

void WalkYearAndDay(int64_t *dayOfYear, int64_t *year)
{
    int64_t day = *dayOfYear;
    int64_t y = *year;
    // Any 400 consecutive Gregorian years hold the same number of days, and skipping cycles only while the day
    // stays above 366 afterwards keeps every skipped step one that the year-by-year walk would also take.
    if (day > kDaysPerLeapYear + kDaysPerGregorianCycle) {
        const int64_t cycles = (day - kDaysPerLeapYear - 1) / kDaysPerGregorianCycle;
        day -= cycles * kDaysPerGregorianCycle;
        y += cycles * kYearsPerGregorianCycle;
    }
    while (day > kDaysPerLeapYear) {
        day -= YearLength(y);
        ++y;
    }
    if (day == kDaysPerLeapYear && !IsLeap(y)) {
        day = 1;
        ++y;
    }
    *dayOfYear = day;
    *year = y;
}

void BuildFirstDayRow(int32_t year, int32_t (&row)[kMonthTableEntries])
{
    (void)memcpy_s(row, sizeof row, g_monthFirstDay, sizeof g_monthFirstDay);
    AdjustFirstDayOfMonthOnLeapYear(row, kMonthTableEntries, year);
}

int32_t MonthOfDay(int32_t dayOfYear, const int32_t (&row)[kMonthTableEntries])
{
    return FindMonth(dayOfYear, row, kMonthTableEntries);
}

}  // namespace gnsensors::gnss_time

int32_t IsLeapYear(int32_t year)
{
    return IsLeap(year) ? 1 : 0;
}

void AdjustFirstDayOfMonthOnLeapYear(int32_t *firstDay, int32_t count, int32_t year)
{
    if (!IsLeap(year) || count <= kFirstLeapShiftedMonth) {
        return;
    }
    // An entry of INT32_MAX has no successor: the table is then left as it is, like any table not adjusted.
    for (int32_t i = kFirstLeapShiftedMonth; i < count; ++i) {
        if (firstDay[i] == INT32_MAX) {
            return;
        }
    }
    for (int32_t i = kFirstLeapShiftedMonth; i < count; ++i) {
        ++firstDay[i];
    }
}

int32_t FindMonth(int32_t dayOfYear, const int32_t *firstDay, int32_t count)
{
    if (count < 2) {
        return 0;
    }
    for (int32_t i = 1; i < count; ++i) {
        if (firstDay[i] > dayOfYear) {
            return i - 1;
        }
    }
    return count - 1;
}

void NormalizeYearAndDay(int32_t *dayOfYear, int32_t *year)
{
    int64_t day = *dayOfYear;
    int64_t y = *year;
    WalkYearAndDay(&day, &y);
    if (y > INT32_MAX) {
        return;
    }
    *dayOfYear = static_cast<int32_t>(day);
    *year = static_cast<int32_t>(y);
}

int32_t GetDaysFrom1980(const Epoch *date, int32_t year, int32_t monthFirstDay)
{
    // Two days come off: the month's first day and the day of the month both count from 1.
    const int64_t days =
        kGpsDayOfFirstServedYear + DaysFrom1981ToYear(year) + int64_t{monthFirstDay} + date->day - 2;
    if (days > INT32_MAX) {
        return INT32_MAX;
    }
    if (days < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(days);
}

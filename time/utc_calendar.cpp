// SPDX-License-Identifier: Apache-2.0
// UTC calendar records: advancing by a day, carrying a second that reads 60, and milliseconds since 1970.
#include <cmath>
#include <cstdint>

#include "gnsensors/gnss_time.h"
#include "time/calendar_internal.h"
#include "time/time_constants.h"

using namespace gnsensors::gnss_time;

namespace {

constexpr uint32_t kLastMinuteOfHour = kMinutesPerHour - 1;
constexpr uint32_t kLastHourOfDay = kHoursPerDay - 1;
constexpr double kLeapSecondReading = kSecondsPerMinute;

constexpr uint64_t kMsPerSecondU = kMsPerSecond;

// seconds * 1000 + millis as a count in 0..UINT64_MAX, exactly; false when it is negative or beyond 64 bits.
// millis lies within -999..999 (the truncated thousandths of a fraction of a second).
bool CountMs(int64_t seconds, int64_t millis, uint64_t *count)
{
    if (seconds < 0 || (seconds == 0 && millis < 0)) {
        return false;  // seconds * 1000 <= -1000 outweighs any millis
    }
    // Borrow a second so that the milliseconds are 0..999 and the count is seconds * 1000 + millis with both
    // parts non-negative.
    if (millis < 0) {
        --seconds;
        millis += kMsPerSecond;
    }
    const auto whole = static_cast<uint64_t>(seconds);
    const auto part = static_cast<uint64_t>(millis);
    if (whole > (UINT64_MAX - part) / kMsPerSecondU) {
        return false;
    }
    *count = whole * kMsPerSecondU + part;
    return true;
}

// The day advance shared by UtcAdd1Day and NormalizeUtc; false when the date is left as it was.
bool AddOneDay(Epoch *date)
{
    if (date->month < 0 || date->month > kMonthsPerYear) {
        return false;
    }
    const int32_t length = g_monthDays[IsLeapYear(date->year)][date->month];
    if (date->day != length) {
        if (date->day == INT32_MAX) {
            return false;
        }
        ++date->day;
        return true;
    }
    if (date->month == kDecember) {
        if (date->year == INT32_MAX) {
            return false;
        }
        ++date->year;
        date->month = 1;
    } else {
        ++date->month;
    }
    date->day = 1;
    return true;
}

}  // namespace

void UtcAdd1Day(Epoch *date)
{
    if (date == nullptr) {
        return;
    }
    (void)AddOneDay(date);
}

void NormalizeUtc(Epoch *utc)
{
    if (utc == nullptr) {
        return;
    }
    const double excess = utc->second - kLeapSecondReading;
    if (!(excess > -kLeapSecondReadingTolerance && excess < kLeapSecondReadingTolerance)) {
        return;
    }
    utc->second = 0.0;
    if (utc->minute != kLastMinuteOfHour) {
        ++utc->minute;
        return;
    }
    utc->minute = 0;
    if (utc->hour != kLastHourOfDay) {
        ++utc->hour;
        return;
    }
    utc->hour = 0;
    (void)AddOneDay(utc);
}

void UtcTime2Ms(uint64_t *ms, const Epoch *utc)
{
    if (ms == nullptr || utc == nullptr || utc->year < kUnixEpochYear || utc->month < 1 ||
        utc->month > kMonthsPerYear || utc->day < 1 || !TruncatesToInt64(utc->second)) {
        return;
    }
    const int64_t year = utc->year;
    // Leap years among 1970..year-1 by the Gregorian rule: those up to year - 1 less those up to 1969.
    const int64_t leapDays = LeapYearsThrough(year - 1) - LeapYearsThrough(kUnixEpochYear - 1);
    const int32_t leapDayThisYear = (IsLeap(year) && utc->month > kFebruary) ? 1 : 0;
    const int64_t days = kDaysPerCommonYear * (year - kUnixEpochYear) + leapDays +
                         g_daysBeforeMonth[0][utc->month - 1] + leapDayThisYear + (utc->day - 1);

    const double wholeSeconds = std::trunc(utc->second);
    const int64_t whole = static_cast<int64_t>(wholeSeconds);
    const int64_t millis = static_cast<int64_t>((utc->second - wholeSeconds) * kMsPerSecond);

    // Exact in 64 bits: days stay below 2^40 and hour and minute below 2^32, so this is below 2^57 and >= 0.
    const int64_t dateSeconds = ((days * kHoursPerDay + utc->hour) * kMinutesPerHour + utc->minute) * kSecondsPerMinute;
    if (whole > INT64_MAX - dateSeconds) {
        return;  // the seconds alone pass 2^63, so the milliseconds pass 2^64
    }
    uint64_t count = 0;
    if (CountMs(dateSeconds + whole, millis, &count)) {
        *ms = count;
    }
}

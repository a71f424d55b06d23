// SPDX-License-Identifier: Apache-2.0
// GLONASS time versus UTC, and BDS week and second to UTC and to BDS calendar time.
//
// None of these refuses an ordinary input. Where the output record cannot hold the result (a year, day, hour or
// minute beyond its field, or seconds too large to split), the other fields are left alone and valid is 0.
#include <cmath>
#include <cstdint>

#include "gnsensors/gnss_time.h"
#include "time/calendar_internal.h"
#include "time/time_constants.h"

using namespace gnsensors::gnss_time;

namespace {

constexpr double kDaySeconds = kSecondsPerDay;
constexpr double kGlonassOffsetSeconds = kGlonassMinusUtcSeconds;
// A double converts to uint32 when its truncation lies in 0..2^32-1, that is, when it lies in (-1, 2^32).
constexpr double kUint32ConversionLimit = 4294967296.0;

bool TruncatesToUint32(double d)
{
    return d > -1.0 && d < kUint32ConversionLimit;
}

// First year of GLONASS four-year interval n (1996 for interval 1).
int64_t FirstYearOfInterval(int64_t interval)
{
    return kGlonassFirstIntervalYear + kGlonassYearsPerInterval * (interval - 1);
}

int32_t IntervalLength(int64_t firstYear)
{
    return IsLeap(firstYear) ? kGlonassDaysPerInterval : kGlonassDaysPerInterval - 1;
}

// Calendar time from a year, a day of the year and a time of day, or valid 0 when the record cannot hold it.
void FillEpoch(int64_t year, int64_t dayOfYear, double secOfDay, Epoch *out)
{
    if (!FitsInt32(year) || !FitsInt32(dayOfYear)) {
        out->valid = 0;
        return;
    }
    int32_t row[kMonthTableEntries];
    BuildFirstDayRow(static_cast<int32_t>(year), row);
    CalculateTime(static_cast<int32_t>(year), static_cast<int32_t>(dayOfYear), row, out, secOfDay);
}

// Calendar time of a BDS day count (day 0 is 1 January 2006) and a time of day. Before the origin the year
// stays 2006 with month 0, and the day counts back from it: 0 is 31 December 2005, -1 the day before.
void FillBdsEpoch(int64_t days, double secOfDay, Epoch *out)
{
    int64_t dayOfYear = days + 1;
    int64_t year = kBdsOriginYear;
    WalkYearAndDay(&dayOfYear, &year);
    FillEpoch(year, dayOfYear, secOfDay, out);
    // Month 0's first-day entry is 0, so the split above gives the day of the year plus one there.
    if (dayOfYear < 1 && out->valid == 1) {
        out->day = static_cast<int32_t>(dayOfYear);
    }
}

}  // namespace

void Utc2GloTime(const Epoch *utc, GloTime *glo)
{
    if (utc->month < 0 || utc->month > kMonthsPerYear) {
        glo->valid = 0;
        return;
    }
    const int64_t year = utc->year;
    const int64_t interval = (year - kGlonassFirstIntervalYear) / kGlonassYearsPerInterval;
    int64_t dayNum = 0;
    double tod = 0.0;
    int64_t firstYear = year;
    if (utc->month != 0) {
        const uint64_t clock = uint64_t{utc->hour} * kSecondsPerHour + uint64_t{utc->minute} * kSecondsPerMinute;
        tod = utc->second + static_cast<double>(clock);
        if (IsLeap(year)) {
            dayNum = int64_t{g_daysBeforeMonth[1][utc->month - 1]} + utc->day;
        } else {
            // The interval's first year: the last year before this one that is a multiple of four.
            int64_t back = year % kGlonassYearsPerInterval;
            if (back == 0) {
                back = kGlonassYearsPerInterval;
            }
            firstYear = year - back;
            dayNum = int64_t{utc->day} + g_daysBeforeMonth[0][utc->month - 1] +
                     kDaysPerCommonYear * ((year - 1) % kGlonassYearsPerInterval) + YearLength(firstYear);
        }
    }
    tod += kGlonassOffsetSeconds;
    int64_t outInterval = interval + 1;
    if (!(tod < kDaySeconds)) {
        tod -= kDaySeconds;
        // The day after the interval's last day is day 1 of the next interval.
        if (dayNum == IntervalLength(firstYear)) {
            outInterval = interval + 2;
            dayNum = 1;
        } else {
            ++dayNum;
        }
    }
    if (!FitsInt32(dayNum)) {
        glo->valid = 0;
        return;
    }
    glo->fourYearNum = static_cast<int32_t>(outInterval);
    glo->dayNum = static_cast<int32_t>(dayNum);
    glo->tod = tod;
    glo->valid = 1;
}

void GloTime2Utc(const GloTime *glo, Epoch *utc)
{
    double secOfDay = glo->tod - kGlonassOffsetSeconds;
    int64_t interval = glo->fourYearNum;
    int64_t dayNum = glo->dayNum;
    if (secOfDay < 0.0) {
        secOfDay += kDaySeconds;
        --dayNum;
        if (dayNum == 0) {
            dayNum = IntervalLength(FirstYearOfInterval(interval - 1));
            --interval;
        }
    }
    // Split the day number into a year of the interval and a day of that year; a day number beyond the
    // interval stays unsplit in the first year.
    const int64_t firstYear = FirstYearOfInterval(interval);
    int64_t year = firstYear;
    int64_t dayOfYear = dayNum;
    int64_t yearStart = 0;
    for (int32_t k = 0; k < kGlonassYearsPerInterval; ++k) {
        const int32_t length = k == 0 ? YearLength(firstYear) : kDaysPerCommonYear;
        if (dayNum <= yearStart + length) {
            year = firstYear + k;
            dayOfYear = dayNum - yearStart;
            break;
        }
        yearStart += length;
    }

    // Hour and minute come from the double quotients, not from truncated seconds.
    const double hours = std::trunc(secOfDay / kSecondsPerHour);
    if (!TruncatesToUint32(hours) || !FitsInt32(year) || !FitsInt32(dayOfYear)) {
        utc->valid = 0;
        return;
    }
    const double rest = secOfDay - hours * kSecondsPerHour;
    const double minutes = std::trunc(rest / kSecondsPerMinute);
    if (!TruncatesToUint32(minutes)) {
        utc->valid = 0;
        return;
    }
    int32_t row[kMonthTableEntries];
    BuildFirstDayRow(static_cast<int32_t>(year), row);
    const int32_t day = static_cast<int32_t>(dayOfYear);
    const int32_t month = day < 1 ? 0 : MonthOfDay(day, row);
    utc->year = static_cast<int32_t>(year);
    utc->month = month;
    utc->day = day - row[month] + 1;
    utc->hour = static_cast<uint32_t>(hours);
    utc->minute = static_cast<uint32_t>(minutes);
    utc->second = rest - minutes * kSecondsPerMinute;
    utc->valid = 1;
}

void Bd2Time2Utc(const GpsTime *bds, Epoch *utc, const LeapSecInfo *leap)
{
    double sec = bds->sec - leap->leapSec;
    int64_t borrowedDays = 0;
    if (sec < 0.0) {
        sec += kDaySeconds;
        borrowedDays = 1;
    }
    if (!TruncatesToInt64(sec)) {
        utc->valid = 0;
        return;
    }
    const int64_t dayOfWeek = static_cast<int64_t>(sec) / kSecondsPerDay;
    const int64_t days = int64_t{bds->week} * kDaysPerWeek + dayOfWeek - borrowedDays;
    FillBdsEpoch(days, sec - static_cast<double>(dayOfWeek * kSecondsPerDay), utc);
}

void BdsTime2Epoch(const GpsTime *bds, Epoch *epoch)
{
    if (!TruncatesToInt64(bds->sec)) {
        epoch->valid = 0;
        return;
    }
    const int64_t dayOfWeek = static_cast<int64_t>(bds->sec) / kSecondsPerDay;
    const int64_t days = int64_t{bds->rollover} * kDaysPerRollover + int64_t{bds->week} * kDaysPerWeek + dayOfWeek;
    FillBdsEpoch(days, bds->sec - static_cast<double>(dayOfWeek * kSecondsPerDay), epoch);
}

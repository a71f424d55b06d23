// SPDX-License-Identifier: Apache-2.0
// GpsTime2Utc and Utc2GpsTime as they stood before the prepared built-in table: every call checks the whole
// table and computes each entry's midnight, and searches it front to back. Carries the two corrections of the
// rounded reading (a fraction that rounds up to the end of a minute is the next minute's 0.0).
#include <cmath>
#include <cstdint>

#include "tests/reference/time_reference.h"
#include "time/time_constants.h"

namespace gnsensors::reference {

using namespace gnsensors::gnss_time;

namespace {

constexpr int32_t kConverted = 1;
constexpr int32_t kConvertedBeyondValidity = 2;
constexpr int32_t kRefused = 0;

// The built-in table holds until 00:00:00 UTC of 28 June 2027, the expiry of the IERS list it follows (header):
// the first instant it may be wrong.
constexpr int32_t kValidUntilYear = 2027;
constexpr int32_t kValidUntilMonth = 6;
constexpr int32_t kValidUntilDay = 28;

// A GPS second of week beyond this magnitude has no fraction left to keep.
constexpr double kMaxSecondMagnitude = 0x1p52;
// The leap second's reading: 23:59:60.
constexpr int64_t kLastMinuteOfDayS = int64_t{kSecondsPerDay} - kSecondsPerMinute;
constexpr int32_t kInsertedSecondReading = kSecondsPerMinute;

// Days from 1 January 1970 to a Gregorian date (negative before it), by whole 400-year eras counted from
// 1 March of year 0, so that the leap day ends each era's year.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    const int64_t y = month <= kFebruary ? year - 1 : year;
    const int64_t era = (y >= 0 ? y : y - (kYearsPerGregorianCycle - 1)) / kYearsPerGregorianCycle;
    const int64_t yearOfEra = y - era * kYearsPerGregorianCycle;
    const int64_t monthFromMarch = month > kFebruary ? month - 3 : month + 9;
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;  // 153 days per five months from March
    const int64_t dayOfEra = yearOfEra * kDaysPerCommonYear + yearOfEra / kLeapYearInterval -
                             yearOfEra / kYearsPerCentury + dayOfYear;
    constexpr int64_t kDaysFromEraStartTo1970 = 719468;  // 1 March of year 0 to 1 January 1970
    return era * kDaysPerGregorianCycle + dayOfEra - kDaysFromEraStartTo1970;
}

// The Gregorian date of a day count from 1 January 1970: the inverse of DaysFromCivil.
void CivilFromDays(int64_t days, int64_t *year, int32_t *month, int32_t *day)
{
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - (kDaysPerGregorianCycle - 1)) / kDaysPerGregorianCycle;
    const int64_t dayOfEra = z - era * kDaysPerGregorianCycle;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / kDaysPerCommonYear;
    const int64_t dayOfYear = dayOfEra - (kDaysPerCommonYear * yearOfEra + yearOfEra / kLeapYearInterval -
                                          yearOfEra / kYearsPerCentury);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    *day = static_cast<int32_t>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    *month = static_cast<int32_t>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    *year = yearOfEra + era * kYearsPerGregorianCycle + (*month <= kFebruary ? 1 : 0);
}

int32_t MonthLength(int64_t year, int32_t month)
{
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return g_monthDays[leap ? 1 : 0][month];
}

bool IsCalendarDate(int64_t year, int32_t month, int32_t day)
{
    return month >= 1 && month <= kMonthsPerYear && day >= 1 && day <= MonthLength(year, month);
}

const int64_t kGpsOriginDays = DaysFromCivil(kGpsOriginYear, 1, kGpsOriginDayOfYear);

// UTC seconds (without leap seconds) from 00:00 of the GPS origin day to 00:00 of a date.
int64_t MidnightSeconds(int64_t year, int32_t month, int32_t day)
{
    return (DaysFromCivil(year, month, day) - kGpsOriginDays) * kSecondsPerDay;
}

// A table as LeapSecondEntry describes it: calendar dates in ascending order, steps of +-1.
bool WellFormed(const LeapSecondEntry *table, int32_t count)
{
    if (count < 1) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        const LeapSecondEntry &e = table[i];
        if (e.year < kGpsOriginYear || !IsCalendarDate(e.year, e.month, e.day)) {
            return false;
        }
        if (i > 0) {
            const LeapSecondEntry &p = table[i - 1];
            const int64_t step = int64_t{e.gpsMinusUtc} - p.gpsMinusUtc;
            if (MidnightSeconds(e.year, e.month, e.day) <= MidnightSeconds(p.year, p.month, p.day) ||
                (step != 1 && step != -1)) {
                return false;
            }
        }
    }
    return true;
}

// A table and the UTC instant (seconds from the GPS origin's midnight) from which it may be wrong; a table
// without an expiry never is.
struct Table {
    const LeapSecondEntry *entries;
    int32_t count;
    bool expires;
    int64_t expiry;
};

Table Select(const LeapSecondEntry *table, int32_t count)
{
    if (table == nullptr) {
        return Table{g_gpsUtcLeapSeconds, GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES, true,
                     MidnightSeconds(kValidUntilYear, kValidUntilMonth, kValidUntilDay)};
    }
    return Table{table, count, false, 0};
}

// A LeapSecondTable as its record describes it, or null for the built-in one; false when its count or expiry is
// out of range.
bool SelectTable(const LeapSecondTable *table, Table *t)
{
    if (table == nullptr) {
        *t = Select(nullptr, 0);
        return true;
    }
    if (table->count < 1 || table->count > GNSENSORS_LEAP_SECOND_TABLE_CAPACITY ||
        !IsCalendarDate(table->expiryYear, table->expiryMonth, table->expiryDay)) {
        return false;
    }
    *t = Table{table->entries, table->count, true,
               MidnightSeconds(table->expiryYear, table->expiryMonth, table->expiryDay)};
    return true;
}

int64_t EntryMidnight(const LeapSecondEntry &e) { return MidnightSeconds(e.year, e.month, e.day); }

int32_t Result(const Table &table, int64_t utcSeconds)
{
    if (table.expires && utcSeconds >= table.expiry) {
        return kConvertedBeyondValidity;
    }
    return kConverted;
}

// The UTC reading of a whole GPS second, before the fraction is added.
struct Reading {
    int64_t year;
    int32_t month;
    int32_t day;
    int64_t minuteOfDay;
    int64_t secondOfMinute;
    int64_t utcSeconds;
};

bool ReadWholeSecond(const Table &t, int64_t gpsSeconds, Reading *r);

int32_t ToUtc(const GpsTime *gps, const Table &t, Epoch *utc);
int32_t ToGps(const Epoch *utc, const Table &t, GpsTime *gps);

}  // namespace

int32_t GpsTime2Utc(const GpsTime *gps, const LeapSecondEntry *table, int32_t count, Epoch *utc)
{
    return ToUtc(gps, Select(table, count), utc);
}

int32_t Utc2GpsTime(const Epoch *utc, const LeapSecondEntry *table, int32_t count, GpsTime *gps)
{
    return ToGps(utc, Select(table, count), gps);
}

int32_t GpsTime2UtcTable(const GpsTime *gps, const LeapSecondTable *table, Epoch *utc)
{
    Table t{};
    return SelectTable(table, &t) ? ToUtc(gps, t, utc) : kRefused;
}

int32_t Utc2GpsTimeTable(const Epoch *utc, const LeapSecondTable *table, GpsTime *gps)
{
    Table t{};
    return SelectTable(table, &t) ? ToGps(utc, t, gps) : kRefused;
}

namespace {

bool ReadWholeSecond(const Table &t, int64_t gpsSeconds, Reading *r)
{
    if (gpsSeconds < 0) {
        return false;  // before the GPS origin
    }
    // The last step in force: its date's midnight in UTC is GPS second midnight + count.
    int32_t i = -1;
    for (int32_t k = 0; k < t.count; ++k) {
        if (gpsSeconds >= EntryMidnight(t.entries[k]) + t.entries[k].gpsMinusUtc) {
            i = k;
        }
    }
    if (i < 0) {
        return false;
    }
    const int32_t offset = t.entries[i].gpsMinusUtc;
    int64_t utcSeconds = gpsSeconds - offset;
    int64_t secondOfDay = 0;
    int64_t days = 0;
    // The GPS second just before an inserted second's step is 23:59:60 of the day before the step's date:
    // with the old count it would read as 00:00:00 of that date.
    const bool inserted = i + 1 < t.count && t.entries[i + 1].gpsMinusUtc == offset + 1 &&
                          gpsSeconds == EntryMidnight(t.entries[i + 1]) + offset;
    if (inserted) {
        utcSeconds -= 1;
        days = EntryMidnight(t.entries[i + 1]) / kSecondsPerDay - 1;
        secondOfDay = kLastMinuteOfDayS + kInsertedSecondReading;
    } else {
        days = utcSeconds >= 0 ? utcSeconds / kSecondsPerDay : -((-utcSeconds + kSecondsPerDay - 1) / kSecondsPerDay);
        secondOfDay = utcSeconds - days * kSecondsPerDay;
    }
    CivilFromDays(days + kGpsOriginDays, &r->year, &r->month, &r->day);
    if (r->year > INT32_MAX || r->year < INT32_MIN) {
        return false;
    }
    r->minuteOfDay = inserted ? kLastMinuteOfDayS / kSecondsPerMinute : secondOfDay / kSecondsPerMinute;
    r->secondOfMinute = secondOfDay - r->minuteOfDay * kSecondsPerMinute;
    r->utcSeconds = utcSeconds;
    return true;
}

int32_t ToUtc(const GpsTime *gps, const Table &t, Epoch *utc)
{
    const double sec = gps->sec;
    if (!WellFormed(t.entries, t.count) || !(std::fabs(sec) < kMaxSecondMagnitude)) {
        return kRefused;
    }
    double whole = std::floor(sec);
    // Exact, except for a tiny negative sec, where 1 - |sec| rounds to 1: that is the next whole second.
    double fraction = sec - whole;
    if (fraction >= 1.0) {
        whole += 1.0;
        fraction = 0.0;
    }
    const int64_t fullWeek = int64_t{gps->rollover} * kWeeksPerRollover + gps->week;
    // GPS seconds from the origin: at most 2^42 weeks and 2^52 s, far inside 64 bits.
    const int64_t gpsSeconds = fullWeek * kSecondsPerWeek + static_cast<int64_t>(whole);
    Reading r{};
    if (!ReadWholeSecond(t, gpsSeconds, &r)) {
        return kRefused;
    }
    double second = static_cast<double>(r.secondOfMinute) + fraction;
    if (second >= static_cast<double>(r.secondOfMinute + 1)) {
        // The fraction rounded up to the next whole second: that second's reading, which at the end of a minute
        // (or of an inserted or shortened one) is the next minute's 0.
        if (!ReadWholeSecond(t, gpsSeconds + 1, &r)) {
            return kRefused;
        }
        second = static_cast<double>(r.secondOfMinute);
    }
    const int32_t result = Result(t, r.utcSeconds);
    utc->year = static_cast<int32_t>(r.year);
    utc->month = r.month;
    utc->day = r.day;
    utc->hour = static_cast<uint32_t>(r.minuteOfDay / kMinutesPerHour);
    utc->minute = static_cast<uint32_t>(r.minuteOfDay % kMinutesPerHour);
    utc->second = second;
    utc->valid = 1;
    return result;
}

int32_t ToGps(const Epoch *utc, const Table &t, GpsTime *gps)
{
    if (!WellFormed(t.entries, t.count)) {
        return kRefused;
    }
    const int64_t year = utc->year;
    const double second = utc->second;
    if (!IsCalendarDate(year, utc->month, utc->day) || utc->hour >= static_cast<uint32_t>(kHoursPerDay) ||
        utc->minute >= static_cast<uint32_t>(kMinutesPerHour) || !(second >= 0.0 && second < kSecondsPerMinute + 1)) {
        return kRefused;
    }
    const double whole = std::floor(second);
    const double fraction = second - whole;
    const int64_t midnight = MidnightSeconds(year, utc->month, utc->day);
    const int64_t secondOfDay = int64_t{utc->hour} * kSecondsPerHour + int64_t{utc->minute} * kSecondsPerMinute +
                                static_cast<int64_t>(whole);
    const int64_t nextMidnight = midnight + kSecondsPerDay;

    // The step at the end of this day, if the table has one.
    int32_t stepAtEnd = 0;
    int32_t offsetBefore = 0;
    for (int32_t k = 1; k < t.count; ++k) {
        if (EntryMidnight(t.entries[k]) == nextMidnight) {
            stepAtEnd = t.entries[k].gpsMinusUtc - t.entries[k - 1].gpsMinusUtc;
            offsetBefore = t.entries[k - 1].gpsMinusUtc;
        }
    }
    // 23:59 by the fields themselves: a second of 60 must not carry 23:58 into the last minute.
    const bool lastMinute = int64_t{utc->hour} * kSecondsPerHour + int64_t{utc->minute} * kSecondsPerMinute ==
                            kLastMinuteOfDayS;
    if (whole >= kSecondsPerMinute && !(lastMinute && stepAtEnd == 1)) {
        return kRefused;  // 23:59:60 exists only before an inserted second
    }
    if (lastMinute && stepAtEnd == -1 && whole >= kSecondsPerMinute - 1) {
        return kRefused;  // 23:59:59 is left out before a -1 step
    }

    int64_t gpsSeconds = 0;
    const int64_t utcSeconds = midnight + secondOfDay;
    if (whole >= kSecondsPerMinute) {
        // 23:59:60 still counts with the old offset: it is the GPS second before the new one's midnight.
        gpsSeconds = utcSeconds + offsetBefore;
    } else {
        int32_t i = -1;
        for (int32_t k = 0; k < t.count; ++k) {
            if (utcSeconds >= EntryMidnight(t.entries[k])) {
                i = k;
            }
        }
        if (i < 0) {
            return kRefused;
        }
        gpsSeconds = utcSeconds + t.entries[i].gpsMinusUtc;
    }
    if (gpsSeconds < 0) {
        return kRefused;
    }
    int64_t fullWeek = gpsSeconds / kSecondsPerWeek;
    const int64_t secondOfWeek = gpsSeconds - fullWeek * kSecondsPerWeek;
    // The fraction is added at the resolution of the second of week (2^-33 s near its end), where a fraction
    // just below 1 s can round the last second up to 604800: that instant is second 0 of the next week.
    double sec = static_cast<double>(secondOfWeek) + fraction;
    if (sec >= kSecondsPerWeek) {
        sec = 0.0;
        ++fullWeek;
    }
    const int64_t rollover = fullWeek / kWeeksPerRollover;
    if (rollover > INT64_C(0xFFFFFFFF)) {
        return kRefused;
    }
    const int32_t result = Result(t, whole >= kSecondsPerMinute ? utcSeconds - 1 : utcSeconds);
    gps->rollover = static_cast<uint32_t>(rollover);
    gps->week = static_cast<int32_t>(fullWeek - rollover * kWeeksPerRollover);
    gps->sec = sec;
    gps->valid = 1;
    return result;
}

}  // namespace

}  // namespace gnsensors::reference

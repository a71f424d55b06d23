// SPDX-License-Identifier: Apache-2.0
// GPS time versus UTC with leap seconds: the built-in table, tables with an expiry, and the two conversions.
//
// The built-in table is checked and its midnights computed at compile time; a caller's table is checked on every
// call by comparing its dates as (year, month, day), which needs no day count, and only the entries that the
// search looks at have their midnights computed. The search is a bisection over the instants at which the steps
// come into force, which rise strictly in a table as LeapSecondEntry describes it (dates at least a day apart,
// counts changing by one), so it finds the same entry as a walk through the whole table.
// tests/reference/gps_utc_reference.cpp keeps the walk, and the tests hold the two equal bit for bit.
#include <cmath>
#include <cstdint>

#include "gnsensors/gnss_time.h"
#include "time/civil_days.h"
#include "time/time_constants.h"

using namespace gnsensors::gnss_time;

// IERS Bulletin C: GPS - UTC from 00:00:00 UTC of each date on.
constexpr LeapSecondEntry g_gpsUtcLeapSeconds[GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES] = {
    {1980, 1, 6, 0},  {1981, 7, 1, 1},  {1982, 7, 1, 2},  {1983, 7, 1, 3},  {1985, 7, 1, 4},
    {1988, 1, 1, 5},  {1990, 1, 1, 6},  {1991, 1, 1, 7},  {1992, 7, 1, 8},  {1993, 7, 1, 9},
    {1994, 7, 1, 10}, {1996, 1, 1, 11}, {1997, 7, 1, 12}, {1999, 1, 1, 13}, {2006, 1, 1, 14},
    {2009, 1, 1, 15}, {2012, 7, 1, 16}, {2015, 7, 1, 17}, {2017, 1, 1, 18},
};

namespace {

constexpr int32_t kConverted = GNSENSORS_TIME_CONVERTED;
constexpr int32_t kConvertedBeyondValidity = GNSENSORS_TIME_PAST_VALIDITY;
constexpr int32_t kRefused = GNSENSORS_TIME_REFUSED;
constexpr int32_t kBuiltInCount = GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES;

// The built-in table holds until 00:00:00 UTC of 28 June 2027, the expiry of the IERS list it follows (header):
// the first instant it may be wrong. The list's last update, 6 July 2026, is carried into the filled table.
constexpr int32_t kValidUntilYear = 2027;
constexpr int32_t kValidUntilMonth = 6;
constexpr int32_t kValidUntilDay = 28;
constexpr int32_t kUpdatedYear = 2026;
constexpr int32_t kUpdatedMonth = 7;
constexpr int32_t kUpdatedDay = 6;

// A GPS second of week beyond this magnitude has no fraction left to keep.
constexpr double kMaxSecondMagnitude = 0x1p52;
// The leap second's reading: 23:59:60.
constexpr int64_t kLastMinuteOfDayS = int64_t{kSecondsPerDay} - kSecondsPerMinute;
constexpr int32_t kInsertedSecondReading = kSecondsPerMinute;

constexpr int64_t EntryMidnight(const LeapSecondEntry &e) { return MidnightSeconds(e.year, e.month, e.day); }

// Dates compared as (year, month, day): for calendar dates the order of their midnights.
constexpr bool DateAfter(const LeapSecondEntry &e, const LeapSecondEntry &p)
{
    if (e.year != p.year) {
        return e.year > p.year;
    }
    if (e.month != p.month) {
        return e.month > p.month;
    }
    return e.day > p.day;
}

// A table as LeapSecondEntry describes it: calendar dates from 1980 in ascending order, steps of +-1.
constexpr bool WellFormed(const LeapSecondEntry *table, int32_t count)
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
            if (!DateAfter(e, p) || (step != 1 && step != -1)) {
                return false;
            }
        }
    }
    return true;
}

static_assert(WellFormed(g_gpsUtcLeapSeconds, kBuiltInCount), "the built-in table is as LeapSecondEntry describes");

struct BuiltInMidnights {
    int64_t seconds[kBuiltInCount];
};

constexpr BuiltInMidnights PrepareBuiltIn()
{
    BuiltInMidnights m{};
    for (int32_t k = 0; k < kBuiltInCount; ++k) {
        m.seconds[k] = EntryMidnight(g_gpsUtcLeapSeconds[k]);
    }
    return m;
}

constexpr BuiltInMidnights kBuiltInMidnights = PrepareBuiltIn();
constexpr int64_t kBuiltInExpiry = MidnightSeconds(kValidUntilYear, kValidUntilMonth, kValidUntilDay);
static_assert(kBuiltInMidnights.seconds[kBuiltInCount - 1] < kBuiltInExpiry, "the expiry follows the last step");

// A checked table: its entries, where their midnights come from, and the UTC instant (seconds from the GPS
// origin's midnight) from which it may be wrong, if it has one.
struct View {
    const LeapSecondEntry *entries;
    int32_t count;
    const int64_t *midnights;  // precomputed (the built-in entries), or null: computed when asked for
    bool expires;
    int64_t expiry;

    int64_t Midnight(int32_t k) const { return midnights != nullptr ? midnights[k] : EntryMidnight(entries[k]); }

    int32_t Result(int64_t utcSeconds) const
    {
        return expires && utcSeconds >= expiry ? kConvertedBeyondValidity : kConverted;
    }
};

constexpr View kBuiltIn{g_gpsUtcLeapSeconds, kBuiltInCount, kBuiltInMidnights.seconds, true, kBuiltInExpiry};

// The view of a (table, count) argument pair; false for a table that is not as LeapSecondEntry describes.
bool SelectEntries(const LeapSecondEntry *table, int32_t count, View *view)
{
    if (table == nullptr) {
        *view = kBuiltIn;
        return true;
    }
    if (table == g_gpsUtcLeapSeconds && count == kBuiltInCount) {
        *view = View{table, count, kBuiltInMidnights.seconds, false, 0};  // the built-in entries, no expiry
        return true;
    }
    if (!WellFormed(table, count)) {
        return false;
    }
    *view = View{table, count, nullptr, false, 0};
    return true;
}

// The view of a LeapSecondTable, or of the built-in table for null.
bool SelectTable(const LeapSecondTable *table, View *view)
{
    if (table == nullptr) {
        *view = kBuiltIn;
        return true;
    }
    if (table->count < 1 || table->count > GNSENSORS_LEAP_SECOND_TABLE_CAPACITY ||
        !IsCalendarDate(table->expiryYear, table->expiryMonth, table->expiryDay) ||
        !WellFormed(table->entries, table->count)) {
        return false;
    }
    *view = View{table->entries, table->count, nullptr, true,
                 MidnightSeconds(table->expiryYear, table->expiryMonth, table->expiryDay)};
    return true;
}

// The last entry k, or -1, for which at(k) <= value, where at rises strictly with k. The newest entry is tried
// first: present-day times need no other.
template <class At>
int32_t LastAtOrBelow(int32_t count, int64_t value, At at)
{
    if (at(count - 1) <= value) {
        return count - 1;
    }
    int32_t lo = -1;  // at(lo) <= value, or lo = -1
    int32_t hi = count - 1;  // at(hi) > value
    while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (at(mid) <= value) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return lo;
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

bool ReadWholeSecond(const View &t, int64_t gpsSeconds, Reading *r)
{
    if (gpsSeconds < 0) {
        return false;  // before the GPS origin
    }
    // The last step in force: its date's midnight in UTC is GPS second midnight + count.
    const int32_t i = LastAtOrBelow(t.count, gpsSeconds,
                                    [&t](int32_t k) { return t.Midnight(k) + t.entries[k].gpsMinusUtc; });
    if (i < 0) {
        return false;
    }
    const int32_t offset = t.entries[i].gpsMinusUtc;
    int64_t utcSeconds = gpsSeconds - offset;
    int64_t secondOfDay = 0;
    int64_t days = 0;
    // The GPS second just before an inserted second's step is 23:59:60 of the day before the step's date:
    // with the old count it would read as 00:00:00 of that date.
    bool inserted = false;
    if (i + 1 < t.count && t.entries[i + 1].gpsMinusUtc == offset + 1) {
        const int64_t nextMidnight = t.Midnight(i + 1);
        if (gpsSeconds == nextMidnight + offset) {
            inserted = true;
            utcSeconds -= 1;
            days = nextMidnight / kSecondsPerDay - 1;
            secondOfDay = kLastMinuteOfDayS + kInsertedSecondReading;
        }
    }
    if (!inserted) {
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

int32_t ToUtc(const GpsTime *gps, const View &t, Epoch *utc)
{
    const double sec = gps->sec;
    if (!(std::fabs(sec) < kMaxSecondMagnitude)) {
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
    const int32_t result = t.Result(r.utcSeconds);
    utc->year = static_cast<int32_t>(r.year);
    utc->month = r.month;
    utc->day = r.day;
    utc->hour = static_cast<uint32_t>(r.minuteOfDay / kMinutesPerHour);
    utc->minute = static_cast<uint32_t>(r.minuteOfDay % kMinutesPerHour);
    utc->second = second;
    utc->valid = 1;
    return result;
}

int32_t ToGps(const Epoch *utc, const View &t, GpsTime *gps)
{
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

    // The step in force at this day's midnight; no step falls inside the day, so it is also the one in force at
    // any of its seconds before 24:00.
    const int32_t i = LastAtOrBelow(t.count, midnight, [&t](int32_t k) { return t.Midnight(k); });
    // The step at the end of this day, if the table has one (never the first entry: it is no step).
    int32_t stepAtEnd = 0;
    int32_t offsetBefore = 0;
    if (i + 1 >= 1 && i + 1 < t.count && t.Midnight(i + 1) == nextMidnight) {
        stepAtEnd = t.entries[i + 1].gpsMinusUtc - t.entries[i].gpsMinusUtc;
        offsetBefore = t.entries[i].gpsMinusUtc;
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
    const int32_t result = t.Result(whole >= kSecondsPerMinute ? utcSeconds - 1 : utcSeconds);
    gps->rollover = static_cast<uint32_t>(rollover);
    gps->week = static_cast<int32_t>(fullWeek - rollover * kWeeksPerRollover);
    gps->sec = sec;
    gps->valid = 1;
    return result;
}

}  // namespace

int32_t GpsTime2Utc(const GpsTime *gps, const LeapSecondEntry *table, int32_t count, Epoch *utc)
{
    View t{};
    return SelectEntries(table, count, &t) ? ToUtc(gps, t, utc) : kRefused;
}

int32_t Utc2GpsTime(const Epoch *utc, const LeapSecondEntry *table, int32_t count, GpsTime *gps)
{
    View t{};
    return SelectEntries(table, count, &t) ? ToGps(utc, t, gps) : kRefused;
}

int32_t GpsTime2UtcTable(const GpsTime *gps, const LeapSecondTable *table, Epoch *utc)
{
    View t{};
    return SelectTable(table, &t) ? ToUtc(gps, t, utc) : kRefused;
}

int32_t Utc2GpsTimeTable(const Epoch *utc, const LeapSecondTable *table, GpsTime *gps)
{
    View t{};
    return SelectTable(table, &t) ? ToGps(utc, t, gps) : kRefused;
}

void GetBuiltInLeapSecondTable(LeapSecondTable *table)
{
    *table = LeapSecondTable{};
    table->count = kBuiltInCount;
    table->expiryYear = kValidUntilYear;
    table->expiryMonth = kValidUntilMonth;
    table->expiryDay = kValidUntilDay;
    table->updatedYear = kUpdatedYear;
    table->updatedMonth = kUpdatedMonth;
    table->updatedDay = kUpdatedDay;
    for (int32_t k = 0; k < kBuiltInCount; ++k) {
        table->entries[k] = g_gpsUtcLeapSeconds[k];
    }
}

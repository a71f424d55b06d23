// SPDX-License-Identifier: Apache-2.0
// An independent proleptic-Gregorian reference for the time tests: day counts from a civil date and back by
// the era-of-400-years method (shifting the year to begin in March so that the leap day falls last), which shares
// nothing with the library's year walks and month tables.
#ifndef GNSENSORS_TESTS_TIME_CIVIL_REFERENCE_H
#define GNSENSORS_TESTS_TIME_CIVIL_REFERENCE_H

#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "gnsensors/gnss_time.h"

namespace timeref {

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;
constexpr int64_t kWeek = 7 * kDay;
constexpr int64_t kWeeksPerRollover = 1024;

struct CivilDate {
    int64_t year;
    int32_t month;  // 1..12
    int32_t day;    // 1..31
};

// Days from 1970-01-01 to the date.
constexpr int64_t DaysFromCivil(int64_t year, int32_t month, int32_t day)
{
    const int64_t y = month <= 2 ? year - 1 : year;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;                                      // 0..399
    const int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;             // 0..11
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;           // 0..365
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;  // 0..146096
    return era * 146097 + dayOfEra - 719468;
}

// The date that lies the given number of days after 1970-01-01.
constexpr CivilDate CivilFromDays(int64_t days)
{
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;                                                  // 0..146096
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // 0..399
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);  // 0..365
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;                                  // 0..11
    const int32_t day = static_cast<int32_t>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int32_t month = static_cast<int32_t>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr int64_t kGpsOriginDay = DaysFromCivil(1980, 1, 6);
constexpr int64_t kBdsOriginDay = DaysFromCivil(2006, 1, 1);
constexpr int64_t kGlonassOriginDay = DaysFromCivil(1996, 1, 1);

// Floor division and the matching non-negative remainder.
constexpr int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}
constexpr int64_t FloorMod(int64_t a, int64_t b)
{
    return a - FloorDiv(a, b) * b;
}

// The calendar time of a day count from 1970 and a whole second of that day plus a fraction.
inline Epoch CalendarOf(int64_t days, int64_t secondOfDay, double fraction)
{
    const CivilDate date = CivilFromDays(days);
    Epoch e{};
    e.year = static_cast<int32_t>(date.year);
    e.month = date.month;
    e.day = date.day;
    e.hour = static_cast<uint32_t>(secondOfDay / kHour);
    e.minute = static_cast<uint32_t>(secondOfDay % kHour / kMinute);
    e.second = static_cast<double>(secondOfDay % kMinute) + fraction;
    e.valid = 1;
    return e;
}

// Random whole seconds in [first, last) and dyadic fractions of a second (exact in double, so that every split
// of a time built from them is exact too). Fixed seeds only.
class InstantSource {
public:
    explicit InstantSource(uint64_t seed) : rng_(seed) {}
    int64_t Seconds(int64_t first, int64_t last)
    {
        return std::uniform_int_distribution<int64_t>(first, last - 1)(rng_);
    }
    double Fraction()
    {
        return static_cast<double>(std::uniform_int_distribution<int32_t>(0, 1023)(rng_)) / 1024.0;
    }
    int64_t Int(int64_t lo, int64_t hi)
    {
        return std::uniform_int_distribution<int64_t>(lo, hi)(rng_);
    }
    double Real(double lo, double hi)
    {
        return std::uniform_real_distribution<double>(lo, hi)(rng_);
    }

private:
    std::mt19937_64 rng_;
};

inline void ExpectEpochEq(const Epoch &actual, const Epoch &expected)
{
    EXPECT_EQ(actual.year, expected.year);
    EXPECT_EQ(actual.month, expected.month);
    EXPECT_EQ(actual.day, expected.day);
    EXPECT_EQ(actual.hour, expected.hour);
    EXPECT_EQ(actual.minute, expected.minute);
    EXPECT_EQ(actual.second, expected.second);
    EXPECT_EQ(actual.valid, expected.valid);
}

inline Epoch MakeEpoch(int32_t year, int32_t month, int32_t day, uint32_t hour, uint32_t minute, double second,
                       int32_t valid = 1)
{
    Epoch e{};
    e.year = year;
    e.month = month;
    e.day = day;
    e.hour = hour;
    e.minute = minute;
    e.second = second;
    e.valid = valid;
    return e;
}

inline GpsTime MakeGpsTime(uint32_t rollover, int32_t week, double sec, int32_t valid = 1)
{
    GpsTime t{};
    t.rollover = rollover;
    t.week = week;
    t.sec = sec;
    t.valid = valid;
    return t;
}

// An Epoch whose every field holds a marker, to show which fields a call leaves alone.
inline Epoch MarkedEpoch()
{
    return MakeEpoch(-7, -7, -7, 77, 77, -7.5, 9);
}

}  // namespace timeref

#endif  // GNSENSORS_TESTS_TIME_CIVIL_REFERENCE_H

// SPDX-License-Identifier: Apache-2.0
// Defining values of the GNSS time scales and the Gregorian calendar, each derived from the ones before it.
// Internal to the time family.
#ifndef GNSENSORS_TIME_TIME_CONSTANTS_H
#define GNSENSORS_TIME_TIME_CONSTANTS_H

#include <cstdint>

#include "gnsensors/gnss_constants.h"

namespace gnsensors::gnss_time {

// Clock.
constexpr int32_t kSecondsPerMinute = 60;
constexpr int32_t kMinutesPerHour = 60;
constexpr int32_t kHoursPerDay = 24;
constexpr int32_t kSecondsPerHour = kSecondsPerMinute * kMinutesPerHour;
constexpr int32_t kSecondsPerDay = kSecondsPerHour * kHoursPerDay;
constexpr int32_t kSecondsPerHalfDay = kSecondsPerDay / 2;
constexpr int32_t kMsPerSecond = 1000;

// GPS week and its 1024-week rollover (the 10-bit week number of the navigation message, IS-GPS-200).
constexpr int32_t kDaysPerWeek = 7;
constexpr int32_t kSecondsPerWeek = kSecondsPerDay * kDaysPerWeek;
constexpr int32_t kSecondsPerHalfWeek = kSecondsPerWeek / 2;
constexpr int32_t kWeeksPerRollover = 1024;
constexpr int32_t kDaysPerRollover = kDaysPerWeek * kWeeksPerRollover;
constexpr int32_t kLastWeekOfRollover = kWeeksPerRollover - 1;
constexpr int64_t kSecondsPerRollover = int64_t{kSecondsPerWeek} * kWeeksPerRollover;
// A GpsTime holds at most 2^32 rollovers; full weeks from this count on have no record.
constexpr int64_t kRepresentableFullWeeks = (int64_t{UINT32_MAX} + 1) * kWeeksPerRollover;

static_assert(kSecondsPerDay == 86400, "seconds per day");
static_assert(kSecondsPerWeek == 604800, "seconds per week");
static_assert(kSecondsPerRollover == 619315200, "seconds per rollover");
static_assert(kDaysPerRollover == 7168, "days per rollover");

// Gregorian calendar.
constexpr int32_t kMonthsPerYear = 12;
constexpr int32_t kMonthTableEntries = kMonthsPerYear + 1;  // index 0 is a placeholder month
constexpr int32_t kDaysPerCommonYear = 365;
constexpr int32_t kDaysPerLeapYear = kDaysPerCommonYear + 1;
constexpr int32_t kLeapYearInterval = 4;
constexpr int32_t kYearsPerCentury = 100;
constexpr int32_t kYearsPerGregorianCycle = 400;
constexpr int32_t kLeapYearsPerGregorianCycle =
    kYearsPerGregorianCycle / kLeapYearInterval - kYearsPerGregorianCycle / kYearsPerCentury + 1;
constexpr int32_t kDaysPerGregorianCycle =
    kDaysPerCommonYear * kYearsPerGregorianCycle + kLeapYearsPerGregorianCycle;
constexpr int32_t kFebruary = 2;
constexpr int32_t kDecember = 12;
static_assert(kDaysPerGregorianCycle == 146097, "days per 400 Gregorian years");

// GPS origin: 00:00 of Sunday 6 January 1980 (a leap year). The conversions serve dates from 1 January 1981,
// which is GPS day 361: the days of 1980 from 6 January on.
constexpr int32_t kGpsOriginYear = 1980;
constexpr int32_t kGpsOriginDayOfYear = 6;
constexpr int32_t kGpsFirstServedYear = kGpsOriginYear + 1;
constexpr int32_t kGpsDayOfFirstServedYear = kDaysPerLeapYear - (kGpsOriginDayOfYear - 1);
static_assert(kGpsDayOfFirstServedYear == 361, "GPS day of 1 January 1981");

// UTC milliseconds count from 00:00 of 1 January 1970, without leap seconds.
constexpr int32_t kUnixEpochYear = 1970;

// A calendar second that reads 60 within this many seconds is a leap second to carry out.
constexpr double kLeapSecondReadingTolerance = 0.005;

// Galileo System Time: week 0 is GPS week 1024 (22 August 1999); seconds of week equal GPS (Galileo OS SIS ICD).
constexpr int32_t kGalOriginGpsWeek = kWeeksPerRollover;
// GPS seconds of week below -kGalNegativeSecondTolerance are refused as no time.
constexpr double kGalNegativeSecondTolerance = 1e-12;

// BDS time: GPS time - 14 s, BDS week 0 is GPS week 1356 (00:00 of 1 January 2006 BDT; BDS-SIS-ICD).
constexpr int32_t kGpsMinusBdsSeconds = 14;
constexpr int32_t kBdsOriginGpsWeek = 1356;
constexpr int32_t kBdsOriginYear = 2006;

// The LEO scale: GPS time - 18 s, its week 0 is GPS week 1930 (1 January 2017).
constexpr int32_t kGpsMinusLeoSeconds = 18;
constexpr int32_t kLeoOriginGpsWeek = 1930;

// GLONASS time: UTC(SU) + 3 h, with days counted in four-year intervals; interval 1 begins 1 January 1996
// (GLONASS ICD).
constexpr int32_t kGlonassMinusUtcHours = 3;
constexpr int32_t kGlonassMinusUtcSeconds = kGlonassMinusUtcHours * kSecondsPerHour;
constexpr int32_t kGlonassFirstIntervalYear = 1996;
constexpr int32_t kGlonassYearsPerInterval = kLeapYearInterval;
// Days of an interval that begins with a leap year; one that begins with a common year has one fewer.
constexpr int32_t kGlonassDaysPerInterval = kDaysPerLeapYear + (kGlonassYearsPerInterval - 1) * kDaysPerCommonYear;
static_assert(kGlonassDaysPerInterval == 1461, "days of a GLONASS four-year interval");

// GPS - UTC leap-second count used where a constellation's own count is not available (since 1 January 2017).
constexpr double kDefaultLeapSeconds = 18.0;
// Plausible broadcast leap-second counts: 1..127, two counts at most this far apart.
constexpr uint16_t kMinLeapSecondCount = 1;
constexpr uint16_t kMaxLeapSecondCount = 127;
constexpr int32_t kMaxLeapSecondCountStep = 2;

// The public table of defining values says the same.
static_assert(GNSENSORS_SECONDS_PER_DAY == kSecondsPerDay, "seconds per day, public table");
static_assert(GNSENSORS_SECONDS_PER_WEEK == kSecondsPerWeek, "seconds per week, public table");
static_assert(GNSENSORS_GPS_WEEKS_PER_ROLLOVER == kWeeksPerRollover, "weeks per rollover, public table");
static_assert(GNSENSORS_GPS_MINUS_BDS_SECONDS == kGpsMinusBdsSeconds, "GPS - BDS seconds, public table");
static_assert(GNSENSORS_BDS_WEEK0_GPS_WEEK == kBdsOriginGpsWeek, "BDS week 0, public table");
static_assert(GNSENSORS_GAL_WEEK0_GPS_WEEK == kGalOriginGpsWeek, "Galileo week 0, public table");
static_assert(GNSENSORS_GLONASS_MINUS_UTC_SECONDS == kGlonassMinusUtcSeconds, "GLONASS - UTC, public table");

}  // namespace gnsensors::gnss_time

#endif  // GNSENSORS_TIME_TIME_CONSTANTS_H

/* SPDX-License-Identifier: Apache-2.0 */
/* GNSS time: records, calendar arithmetic and the constellations' time scales.
 *
 * Scales and origins (00:00:00 of the scale on the date given):
 *   GPS      6 January 1980, week 0, second 0.
 *   Galileo  week 0 is GPS week 1024 (22 August 1999); seconds of week equal GPS.
 *   BDS      1 January 2006; BDS time is GPS time - 14 s; BDS week 0 is GPS week 1356.
 *   LEO      GPS time - 18 s; week 0 is GPS week 1930 (1 January 2017).
 *   SBAS     seconds of the GPS day.
 *   GLONASS  UTC + 3 h; days counted within four-year intervals, interval 1 beginning 1 January 1996.
 *   UTC      calendar time (Epoch), no leap seconds inside the record.
 *
 * Every function works only on the memory passed to it: none allocates, logs, blocks or keeps state, and all may
 * run on any threads at once (two calls must not write the same record at the same time). Pointers are never
 * retained. Unless a function says otherwise it does not test its pointers for null.
 *
 * No field value leads to undefined behaviour: where a sum or product could overflow 32 bits it is formed in 64
 * bits, and a result that the output record cannot hold is refused in the way the function documents. */
#ifndef GNSENSORS_GNSS_TIME_H
#define GNSENSORS_GNSS_TIME_H

#include <stddef.h>
#include <stdint.h>

#include "gnsensors/export.h"

GNSENSORS_BEGIN_DECLS

/** A time as GPS week and second. The full GPS week is rollover * 1024 + week. BDS and LEO times use the same
 *  layout: the record conversions into those scales put the full week of the scale into week. */
typedef struct GpsTime {
    uint32_t rollover;   /**< completed 1024-week cycles since the GPS origin */
    int32_t week;        /**< week within the cycle, 0..1023 */
    double sec;          /**< seconds of the week; normalised values lie in [0, 604800) */
    uint8_t reserved[8]; /**< not interpreted; only SetGpsTimeByWksec writes it (with zeros) */
    int32_t valid;       /**< 1 when the record holds a time, 0 when it does not */
} GpsTime;

GNSENSORS_STATIC_ASSERT(sizeof(GpsTime) == 32, gps_time_size);
GNSENSORS_STATIC_ASSERT(offsetof(GpsTime, rollover) == 0, gps_time_rollover);
GNSENSORS_STATIC_ASSERT(offsetof(GpsTime, week) == 4, gps_time_week);
GNSENSORS_STATIC_ASSERT(offsetof(GpsTime, sec) == 8, gps_time_sec);
GNSENSORS_STATIC_ASSERT(offsetof(GpsTime, reserved) == 16, gps_time_reserved);
GNSENSORS_STATIC_ASSERT(offsetof(GpsTime, valid) == 24, gps_time_valid);

/** A calendar date and time of day. Its time scale is set by the function that fills it. */
typedef struct Epoch {
    int32_t year;    /**< Gregorian year */
    int32_t month;   /**< 1..12 */
    int32_t day;     /**< day of the month, from 1 */
    uint32_t hour;   /**< 0..23 */
    uint32_t minute; /**< 0..59 */
    double second;   /**< seconds of the minute, [0, 60) */
    int32_t valid;   /**< 1 when the record holds a time, 0 when it does not */
} Epoch;

GNSENSORS_STATIC_ASSERT(sizeof(Epoch) == 40, epoch_size);
GNSENSORS_STATIC_ASSERT(offsetof(Epoch, year) == 0, epoch_year);
GNSENSORS_STATIC_ASSERT(offsetof(Epoch, month) == 4, epoch_month);
GNSENSORS_STATIC_ASSERT(offsetof(Epoch, day) == 8, epoch_day);
GNSENSORS_STATIC_ASSERT(offsetof(Epoch, hour) == 12, epoch_hour);
GNSENSORS_STATIC_ASSERT(offsetof(Epoch, minute) == 16, epoch_minute);
GNSENSORS_STATIC_ASSERT(offsetof(Epoch, second) == 24, epoch_second);
GNSENSORS_STATIC_ASSERT(offsetof(Epoch, valid) == 32, epoch_valid);

/** A time in GLONASS time (UTC + 3 h). */
typedef struct GloTime {
    int32_t fourYearNum; /**< four-year interval: 1 for 1996-1999, 2 for 2000-2003, ... */
    int32_t dayNum;      /**< day within the interval: 1 is 1 January of its first year; at most 1461 */
    double tod;          /**< seconds of the day, [0, 86400) */
    int32_t valid;       /**< 1 when the record holds a time, 0 when it does not */
} GloTime;

GNSENSORS_STATIC_ASSERT(sizeof(GloTime) == 24, glo_time_size);
GNSENSORS_STATIC_ASSERT(offsetof(GloTime, fourYearNum) == 0, glo_time_four_year_num);
GNSENSORS_STATIC_ASSERT(offsetof(GloTime, dayNum) == 4, glo_time_day_num);
GNSENSORS_STATIC_ASSERT(offsetof(GloTime, tod) == 8, glo_time_tod);
GNSENSORS_STATIC_ASSERT(offsetof(GloTime, valid) == 16, glo_time_valid);

/** A time in Galileo system time. */
typedef struct GalTime {
    int32_t week;  /**< Galileo week: full GPS week - 1024 */
    double sec;    /**< seconds of the week, equal to the GPS seconds of week */
    int32_t valid; /**< 1 when the record holds a time, 0 when it does not */
} GalTime;

GNSENSORS_STATIC_ASSERT(sizeof(GalTime) == 24, gal_time_size);
GNSENSORS_STATIC_ASSERT(offsetof(GalTime, week) == 0, gal_time_week);
GNSENSORS_STATIC_ASSERT(offsetof(GalTime, sec) == 8, gal_time_sec);
GNSENSORS_STATIC_ASSERT(offsetof(GalTime, valid) == 16, gal_time_valid);

/** A constellation's leap-second count. The caller owns the record; only leapSec and valid are read. */
typedef struct LeapSecInfo {
    uint64_t callerSlots[3]; /**< the caller's own fields, not read */
    double leapSec;          /**< seconds by which the constellation's time is ahead of UTC */
    int32_t valid;           /**< 1 means leapSec holds a value */
} LeapSecInfo;

GNSENSORS_STATIC_ASSERT(sizeof(LeapSecInfo) == 40, leap_sec_info_size);
GNSENSORS_STATIC_ASSERT(offsetof(LeapSecInfo, callerSlots) == 0, leap_sec_info_caller_slots);
GNSENSORS_STATIC_ASSERT(offsetof(LeapSecInfo, leapSec) == 24, leap_sec_info_leap_sec);
GNSENSORS_STATIC_ASSERT(offsetof(LeapSecInfo, valid) == 32, leap_sec_info_valid);

/** A GLONASS reference record. The caller owns the record; only refMinute (the 4th 32-bit word) and refDay (the
 *  31st) are read. */
typedef struct GloRefRecord {
    uint32_t callerHead[3];  /**< the caller's own words 1..3, not read */
    int32_t refMinute;       /**< reference time of day in whole minutes */
    uint32_t callerBody[26]; /**< the caller's own words 5..30, not read */
    int32_t refDay;          /**< day of the reference within the four-year interval; 1461 or more: absent */
} GloRefRecord;

GNSENSORS_STATIC_ASSERT(sizeof(GloRefRecord) == 124, glo_ref_record_size);
GNSENSORS_STATIC_ASSERT(offsetof(GloRefRecord, refMinute) == 12, glo_ref_record_ref_minute);
GNSENSORS_STATIC_ASSERT(offsetof(GloRefRecord, callerBody) == 16, glo_ref_record_caller_body);
GNSENSORS_STATIC_ASSERT(offsetof(GloRefRecord, refDay) == 120, glo_ref_record_ref_day);

/* ---- Month tables (Gregorian) ---- */

/** Day of the year, from 1, on which each month 1..12 begins in a common year; entry 0 is 0. The leap-year row
 *  is this row with AdjustFirstDayOfMonthOnLeapYear applied to a copy of all 13 entries. */
GNSENSORS_API extern const int32_t g_monthFirstDay[13];

/** Length of each month 1..12; entry 0 is 0. Row 0 for a common year, row 1 for a leap year. */
GNSENSORS_API extern const int32_t g_monthDays[2][13];

/** Days of the year before month m, at index m - 1 (0..11); index 12 holds the length of the year. Row 0 for a
 *  common year, row 1 (which directly follows row 0) for a leap year. */
GNSENSORS_API extern const int32_t g_daysBeforeMonth[2][13];

/* ---- Records and calendar arithmetic ---- */

/** Sets rollover and week to 0, sec to 0.0 and valid to 0; reserved keeps its contents.
 *  @param[out] t  the record to clear. */
GNSENSORS_API void ClearGpsTime(GpsTime *t);

/** Fills a whole record from a full GPS week and seconds of week.
 *  @param[in]  fullWeek  full GPS week; split by truncating division into rollover = fullWeek / 1024 and
 *                        week = fullWeek % 1024 (a negative full week gives a negative week and a rollover
 *                        of the unsigned value of fullWeek / 1024).
 *  @param[out] t         every byte is written: reserved zeros, valid 1.
 *  @param[in]  sec       seconds of week, stored as given (not normalised). */
GNSENSORS_API void SetGpsTimeByWksec(int32_t fullWeek, GpsTime *t, double sec);

/** @return 1 when year is a Gregorian leap year (divisible by 4 and not by 100, or by 400), else 0. */
GNSENSORS_API int32_t IsLeapYear(int32_t year);

/** Turns a first-day-of-month row into its leap-year form: when year is a leap year and count > 3, entries
 *  3..count-1 grow by 1; otherwise, or when one of them is already INT32_MAX, the table is left unchanged.
 *  @param[in,out] firstDay  count entries. */
GNSENSORS_API void AdjustFirstDayOfMonthOnLeapYear(int32_t *firstDay, int32_t count, int32_t year);

/** Finds the month of a day of the year in a first-day row.
 *  @param[in] firstDay  count entries (read).
 *  @return 0 when count < 2; else the first index i >= 1 with firstDay[i] > dayOfYear, minus 1, or count - 1 when
 *          no entry is greater. On a 13-entry row days of 0 or less give 0. */
GNSENSORS_API int32_t FindMonth(int32_t dayOfYear, const int32_t *firstDay, int32_t count);

/** Walks a day of the year beyond the year's end into later years: while the day exceeds 366 the year's length
 *  is taken off and the year advanced; a day of exactly 366 in a common year then becomes day 1 of the next.
 *  A day of 0 or less is left unchanged; so are both values when the year would pass INT32_MAX.
 *  @param[in,out] dayOfYear  day of the year, from 1.
 *  @param[in,out] year       Gregorian year. */
GNSENSORS_API void NormalizeYearAndDay(int32_t *dayOfYear, int32_t *year);

/** Whole days from the GPS origin to a date from 1 January 1981 on: 361 plus the lengths of the years 1981 to
 *  year - 1, plus monthFirstDay + day - 2. For a year below 1982 no year lengths are added.
 *  @param[in] date           only day is read.
 *  @param[in] year           the date's year (not read from date).
 *  @param[in] monthFirstDay  the month's entry in that year's first-day row.
 *  @return the count; a count beyond the 32-bit range is clamped to INT32_MIN or INT32_MAX. */
GNSENSORS_API int32_t GetDaysFrom1980(const Epoch *date, int32_t year, int32_t monthFirstDay);

/** Advances a calendar date by one day (time of day untouched). Nothing happens when date is null, month lies
 *  outside 0..12, or the result would pass INT32_MAX in day or year. When day equals the month's length (0 for
 *  month 0) the date moves to day 1 of the next month (December to January of the next year); else day grows
 *  by 1.
 *  @param[in,out] date  UTC calendar date; may be null. */
GNSENSORS_API void UtcAdd1Day(Epoch *date);

/** Carries a second that reads 60 (within 5 ms either way) into the next minute, hour and day; every other
 *  second is left alone. The date advances as UtcAdd1Day does (it stays when that would do nothing).
 *  @param[in,out] utc  UTC calendar time; may be null (nothing happens). */
GNSENSORS_API void NormalizeUtc(Epoch *utc);

/** Milliseconds since 1970-01-01 00:00:00 UTC of a UTC calendar time, without leap seconds; leap days follow
 *  the Gregorian rule. The second is split into whole seconds and milliseconds, each truncated toward zero.
 *  Nothing is written when a pointer is null, year is below 1970, month lies outside 1..12, day is below 1,
 *  second is not finite, or the count is negative or beyond UINT64_MAX.
 *  @param[out] ms   the count.
 *  @param[in]  utc  the time (valid not read). */
GNSENSORS_API void UtcTime2Ms(uint64_t *ms, const Epoch *utc);

/** Moves a record by at most one week to bring sec into [0, 604800]: sec above 604800 loses a week (week + 1,
 *  or week - 1023 and rollover + 1 from a week of 1023 or more); sec below 0 gains a week (week - 1, or
 *  week + 1023 and rollover - 1, modulo 2^32, from a week of 0 or less). A sec of exactly 604800.0 stays.
 *  @param[in,out] t  valid is neither read nor changed. */
GNSENSORS_API void NormalizeGpsWeekNum(GpsTime *t);

/** Adds a shift to a record. A shift shorter than a week is added to sec, followed by NormalizeGpsWeekNum; when
 *  that fold would take rollover past 2^32 - 1 or below 0 (wrapping it), the record is left unchanged. A shift
 *  of a week or more adds its whole weeks to the full week and its remainder to sec, folds sec once as
 *  NormalizeGpsWeekNum does, and splits the full week into rollover and a week in 0..1023; when that full week
 *  is below 0 or needs a rollover beyond 32 bits, or the shift is not finite, the record is left unchanged.
 *  @param[in,out] t      valid is neither read nor changed.
 *  @param[in]     shift  seconds, either sign. */
GNSENSORS_API void AdjustTimeBySecTemp(GpsTime *t, double shift);

/** One fold of a seconds-of-week value: below 0 it gains 604800; else at 604800 or more it loses 604800.
 *  @param[in,out] sec  seconds of week. */
GNSENSORS_API void NormalizeSecond(double *sec);

/** Picks the nearest week for a difference of two seconds-of-week values.
 *  @return diff - 604800 above 302400, diff + 604800 below -302400, else diff (including +-302400). */
GNSENSORS_API double NormalizeTranTime(double diff);

/** Time from b to a in seconds: (a.rollover - b.rollover) * 619315200 + (a.week - b.week) * 604800 + a.sec - b.sec,
 *  in double (each rollover converted to double and scaled, each week scaled exactly in 64-bit integers).
 *  @param[in] a  valid not read.
 *  @param[in] b  must have valid 1.
 *  @return the difference, or -1.0 when b.valid is not 1 (a true difference of -1.0 s looks the same). */
GNSENSORS_API double CalcTimeDiff(const GpsTime *a, const GpsTime *b);

/** Time from b to a in seconds from week and sec only: the week term is +604800 for a.week 0 and b.week 1023,
 *  -604800 for a.week 1023 and b.week 0, else (a.week - b.week) * 604800; the result is the week term +
 *  (a.sec - b.sec). rollover and valid are not read, so the last and first weeks of a cycle are adjacent.
 *  @param[in] a, b  the two times. */
GNSENSORS_API double CalcWsDiff(const GpsTime *a, const GpsTime *b);

/** a - b folded into one day: d - 86400 above 43200, d + 86400 below -43200, else d.
 *  @param[in] a, b  seconds of day. */
GNSENSORS_API double DiffTimeDay(double a, double b);

/** Seconds from a GLONASS reference to a GLONASS time: d = tod - 60 * refMinute, plus (dayNum - refDay) * 86400
 *  when refDay is at most 1460; otherwise refDay counts as absent and d is folded as by DiffTimeDay.
 *  @param[in] ref  refMinute and refDay are read.
 *  @param[in] t    dayNum and tod are read. */
GNSENSORS_API double CalcDaySecDiff(const GloRefRecord *ref, const GloTime *t);

/** @return 1 when both leap-second counts lie in 1..127 and differ by at most 2, else 0. */
GNSENSORS_API int32_t IsLeapSecondValid(uint16_t leapSecA, uint16_t leapSecB);

/* ---- GPS week and second versus GPS calendar time (no leap seconds) ---- */

/** GPS week and second to GPS calendar time, for dates from 1 January 1981. The day is
 *  rollover * 7168 + week * 7 + (truncated sec) / 86400 days from the origin; the time of day is what is left of
 *  sec, split into hour and minute by truncation (a negative sec gives a negative time of day, stored as is).
 *  @param[in]  gps    rollover, week, sec are read; valid is not.
 *  @param[out] epoch  every field is written. valid 1 with the time, or all fields 0 and valid 0 when the day lies
 *                     before 1 January 1981, sec is not finite or beyond +-2^63, or the year passes INT32_MAX. */
GNSENSORS_API void GpsTime2Epoch(const GpsTime *gps, Epoch *epoch);

/** GPS calendar time to GPS week and second. Day, hour, minute and second are not range-checked: they simply add
 *  their seconds; sec is not normalised (a second of 60 on a Saturday gives 604800.0). A day far enough below 1
 *  to reach before the GPS origin gives rollover 0 with a negative week and second (truncating division).
 *  @param[in]  epoch  year, month, day, hour, minute, second are read; valid is not.
 *  @param[out] gps    rollover, week, sec, valid are written (reserved never). Refused as by ClearGpsTime
 *                     (valid 0) for a year before 1981, a month outside 0..12, or a date 7168 or more days before
 *                     the GPS origin (its rollover would be negative). second is added as it is, not checked: a
 *                     NaN or infinite second gives that sec (NaN, +-infinity) with valid 1. */
GNSENSORS_API void Epoch2GpsTime(const Epoch *epoch, GpsTime *gps);

/* ---- The other constellations' week and second ---- */

/** GPS seconds of week to GLONASS seconds of day: x = gpsSec - L (L = leap->leapSec when leap->valid is exactly
 *  1, else 18), plus 86400 once when negative; then + 10800, reduced with fmod by 86400 when 86400 or more.
 *  @param[out] gloSod  result.
 *  @param[in]  leap    GPS - UTC leap seconds. */
GNSENSORS_API void GpsWs2GlnDs(double *gloSod, const LeapSecInfo *leap, double gpsSec);

/** GPS seconds of week to SBAS seconds of day: fmod by 86400 when |gpsSec| >= 86400, then + 86400 when negative.
 *  The formula is kept as written, so the result lies in [0, 86400] with two edges: -0.0 comes back for a gpsSec
 *  of -0.0 and for every negative whole multiple of 86400 (fmod keeps the sign of its dividend, and -0.0 is not
 *  negative), and 86400.0 itself for a negative remainder of at most 2^-37 s (7.3e-12 s, half the spacing of
 *  doubles just below 86400), where the addition rounds up to 86400.
 *  @param[out] sbasSod  result. */
GNSENSORS_API void GpsWs2SbasDs(double *sbasSod, double gpsSec);

/** GPS to BDS seconds of week: gpsSec - 14, folded once into [0, 604800) (NormalizeSecond).
 *  @param[out] bdsSec  result. */
GNSENSORS_API void GpsWs2Bd2Ws(double *bdsSec, double gpsSec);

/** BDS to GPS seconds of week: bdsSec + 14, folded once.
 *  @param[out] gpsSec  result. */
GNSENSORS_API void Bd2Ws2GpsWs(double *gpsSec, double bdsSec);

/** LEO-scale to GPS seconds of week: leoSec + 18, folded once.
 *  @param[out] gpsSec  result. */
GNSENSORS_API void LeoWs2GpsWs(double *gpsSec, double leoSec);

/** GPS to Galileo seconds of week: the value folded once. One function with GalWs2GpsWs.
 *  @param[out] galSec  result. */
GNSENSORS_API void GpsWs2GalWs(double *galSec, double gpsSec);

/** Galileo to GPS seconds of week: the value folded once. One function with GpsWs2GalWs.
 *  @param[out] gpsSec  result. */
GNSENSORS_API void GalWs2GpsWs(double *gpsSec, double galSec);

/** GPS time to BDS time: sec - 14 and full week - 1356, with one week carried either way when the seconds leave
 *  [0, 604800). week receives the full BDS week (not reduced modulo 1024; negative before the BDS origin), valid
 *  the input's valid whatever its value.
 *  @param[in]  gps  rollover, week, sec, valid are read.
 *  @param[out] bds  week, sec, valid are written; rollover and reserved keep their contents. A full BDS week
 *                   beyond the 32-bit range gives week 0, sec 0.0, valid 0. */
GNSENSORS_API void GpsTime2Bd2Time(const GpsTime *gps, GpsTime *bds);

/** GPS time to the LEO scale: as GpsTime2Bd2Time with 18 s and origin week 1930.
 *  @param[in]  gps  rollover, week, sec, valid are read.
 *  @param[out] leo  week, sec, valid are written; rollover and reserved keep their contents. */
GNSENSORS_API void GpsTime2LeoTime(const GpsTime *gps, GpsTime *leo);

/** GPS time to Galileo time: week = full GPS week - 1024, sec unchanged (not folded), valid 1.
 *  @param[in]  gps  may be null; any non-zero valid counts as valid.
 *  @param[out] gal  every field written. week 0, sec 0.0, valid 0 when gps is null or not valid, its rollover is 0,
 *                   its sec is below -1e-12, or the Galileo week is beyond the 32-bit range. Only that test looks
 *                   at sec: a NaN or +infinite sec is copied with valid 1 (NaN is not below -1e-12), while
 *                   -infinity is refused. */
GNSENSORS_API void GpsTime2GalTime(const GpsTime *gps, GalTime *gal);

/** Folds a time of day or a difference of times of day into [-43200, 43200]: fmod by 86400 when |value| >= 86400,
 *  then + 86400 below -43200 or - 86400 above 43200.
 *  @param[in,out] sec  seconds. */
GNSENSORS_API void NormalizeSbasTime(double *sec);

/* ---- GLONASS and BDS time versus UTC ---- */

/** UTC calendar time to GLONASS time (UTC + 10800 s, no leap seconds), for dates from 1996 to 2099. A month of 0
 *  skips the date and the time of day (day 0, tod 10800 of the year's interval).
 *  @param[in]  utc  all fields but valid are read.
 *  @param[out] glo  valid 1 with the time; for a month outside 0..12, or a day number beyond the 32-bit range, the
 *                   other fields are left alone and valid is 0. second is not checked: a NaN or +infinite one
 *                   gives that tod one day later (the day carry's test tod < 86400 fails for it), -infinity a tod
 *                   of -infinity on the same day, all with valid 1; with month 0 it is not read. */
GNSENSORS_API void Utc2GloTime(const Epoch *utc, GloTime *glo);

/** GLONASS time to UTC calendar time. A day number beyond its interval is not split into years; a day of 0 or
 *  less gives month 0.
 *  @param[in]  glo  fourYearNum, dayNum, tod are read.
 *  @param[out] utc  valid 1 with the time; when the year, day, hour or minute cannot be held by the record (a tod
 *                   that is not finite, or so large or so far below -75600 that the hour or minute leaves
 *                   0..2^32-1) the other fields are left alone and valid is 0. */
GNSENSORS_API void GloTime2Utc(const GloTime *glo, Epoch *utc);

/** BDS week and second to UTC calendar time: the seconds lose leap->leapSec (whatever leap->valid says; a
 *  negative result borrows one day); the day is week * 7 + whole days of the seconds from 1 January 2006. rollover
 *  is not read. Days before 2006 give year 2006, month 0 and a day of 0 or less counting back from the origin
 *  (0 for 31 December 2005, -1 for 30 December).
 *  @param[in]  bds   week and sec are read.
 *  @param[out] utc   valid 1 with the time; when the seconds are not finite or beyond +-2^63, or the year or day
 *                    cannot be held by the record, the other fields are left alone and valid is 0.
 *  @param[in]  leap  BDS - UTC leap seconds. */
GNSENSORS_API void Bd2Time2Utc(const GpsTime *bds, Epoch *utc, const LeapSecInfo *leap);

/** BDS week and second to BDS calendar time (no leap seconds), as GpsTime2Epoch does for GPS, counting
 *  rollover * 7168 + week * 7 days from 1 January 2006. Days before 2006 give year 2006, month 0 and a day of 0
 *  or less counting back from the origin (0 for 31 December 2005, -1 for 30 December).
 *  @param[in]  bds    rollover, week, sec are read.
 *  @param[out] epoch  valid 1 with the time; when sec is not finite or beyond +-2^63, or the year or day cannot be
 *                     held by the record, the other fields are left alone and valid is 0. */
GNSENSORS_API void BdsTime2Epoch(const GpsTime *bds, Epoch *epoch);

/* ---- GPS time versus UTC with leap seconds ---- */

/** One step of a leap-second table: from 00:00:00 UTC of the date on, GPS time is ahead of UTC by gpsMinusUtc
 *  whole seconds. A table lists its steps in ascending date order; consecutive counts differ by +1 (a second
 *  23:59:60 inserted at the end of the day before the date) or -1 (23:59:59 of that day left out). */
typedef struct LeapSecondEntry {
    int32_t year;        /**< Gregorian year of the date, >= 1980 */
    int32_t month;       /**< 1..12 */
    int32_t day;         /**< day of the month, from 1 */
    int32_t gpsMinusUtc; /**< GPS - UTC from that date on, s */
} LeapSecondEntry;

GNSENSORS_STATIC_ASSERT(sizeof(LeapSecondEntry) == 16, leap_second_entry_size);
GNSENSORS_STATIC_ASSERT(offsetof(LeapSecondEntry, year) == 0, leap_second_entry_year);
GNSENSORS_STATIC_ASSERT(offsetof(LeapSecondEntry, month) == 4, leap_second_entry_month);
GNSENSORS_STATIC_ASSERT(offsetof(LeapSecondEntry, day) == 8, leap_second_entry_day);
GNSENSORS_STATIC_ASSERT(offsetof(LeapSecondEntry, gpsMinusUtc) == 12, leap_second_entry_gps_minus_utc);

/** Entries of g_gpsUtcLeapSeconds. */
#define GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES 19

/** The built-in table: 0 s from the GPS origin (6 January 1980), then the 18 leap seconds inserted from
 *  1 July 1981 to 1 January 2017 (IERS Bulletin C), the last one at the end of 31 December 2016, giving 18 s.
 *  Valid until 28 June 2027, 00:00:00 UTC (exclusive): the expiry of the IERS list `leap-seconds.list` that this
 *  table follows (last updated 6 July 2026 through Bulletin C, as shipped in the tzdata 2026f release), which
 *  states no leap second after 1 January 2017. From that instant the conversions with it return 2. */
GNSENSORS_API extern const LeapSecondEntry g_gpsUtcLeapSeconds[GNSENSORS_GPS_UTC_LEAP_SECOND_ENTRIES];

/** GPS time to UTC calendar time, with the inserted second read as 23:59:60 (and a left-out one skipped).
 *  @param[in]  gps    rollover, week and sec are read (the full week rollover * 1024 + week; sec any finite
 *                     value below 2^52 in magnitude, counted from the week's start); valid and reserved are not.
 *  @param[in]  table  count entries of a caller's table as LeapSecondEntry describes, or null for the built-in
 *                     table (count is then not read).
 *  @param[in]  count  entries of table, 1 or more.
 *  @param[out] utc    UTC: every field written, valid 1, second in [0, 60) (in [60, 61) during an inserted
 *                     second), the fraction of gps->sec kept to the resolution of the second (2^-47 s at
 *                     most), exactly for a sec of 64 or more, whose round trip through Utc2GpsTime then gives
 *                     the same bits; untouched when 0 is returned.
 *  A reading that would round up to the end of its minute (60, or 61 in an inserted second) is the next
 *  minute's 0.0: the instant rounded to the second's resolution.
 *  @return 1 converted; 2 converted with the built-in table at a time after its validity (the count may miss a
 *          leap second announced since); 0 refused: a non-finite or too large sec, a time before the GPS origin
 *          or the table's first date, a year beyond INT32_MAX, or a table that is not as LeapSecondEntry describes (dates not
 *          ascending, not calendar dates or before 1980, steps other than +-1, count below 1). */
GNSENSORS_API int32_t GpsTime2Utc(const GpsTime *gps, const LeapSecondEntry *table, int32_t count, Epoch *utc);

/** UTC calendar time to GPS time: the inverse of GpsTime2Utc; 23:59:60 (second in [60, 61)) is accepted only
 *  at the end of a day followed by a +1 step, and 23:59:59 is refused before a -1 step.
 *  @param[in]  utc    year, month, day, hour, minute and second are read (valid is not): a calendar date,
 *                     hour 0..23, minute 0..59, second in [0, 60) or as above.
 *  @param[in]  table  count entries of a caller's table, or null for the built-in table.
 *  @param[in]  count  entries of table, 1 or more.
 *  @param[out] gps    rollover, week (0..1023), sec (in [0, 604800), the fraction of utc->second kept to the
 *                     resolution of the second of week; one that rounds up to 604800 becomes second 0 of the
 *                     next week) and valid (1) written, reserved not; untouched when 0 is returned.
 *  @return 1 converted; 2 converted with the built-in table at a time after its validity; 0 refused: a field
 *          out of its range, a non-finite second, a time before the table's first date, or a table that is not
 *          as LeapSecondEntry describes. */
GNSENSORS_API int32_t Utc2GpsTime(const Epoch *utc, const LeapSecondEntry *table, int32_t count, GpsTime *gps);

/* ---- Leap-second tables with an expiry, and the IERS list ---- */

/** Result: refused; the output is untouched. */
#define GNSENSORS_TIME_REFUSED 0
/** Result: converted (or, for ParseLeapSecondsList, parsed). */
#define GNSENSORS_TIME_CONVERTED 1
/** Result: converted, but at or after the expiry of the table used: a leap second announced since may be
 *  missing from it. */
#define GNSENSORS_TIME_PAST_VALIDITY 2
/** ParseLeapSecondsList: a line is not in the format (its number is reported). */
#define GNSENSORS_TIME_LIST_BAD_LINE 3
/** ParseLeapSecondsList: the hash line is missing (a cut file) or its SHA-1 does not match the data. */
#define GNSENSORS_TIME_LIST_BAD_HASH 4
/** ParseLeapSecondsList: the list lacks its last-update or expiry line, or has no leap-second line. */
#define GNSENSORS_TIME_LIST_INCOMPLETE 5
/** ParseLeapSecondsList: the list has more steps from 1980 on than a LeapSecondTable holds. */
#define GNSENSORS_TIME_LIST_TOO_MANY 6
/** ParseLeapSecondsList: the steps do not form a table as LeapSecondEntry describes (times not ascending, a
 *  step other than +-1 from 1980 on, a step not at 00:00:00 UTC). */
#define GNSENSORS_TIME_LIST_BAD_TABLE 7

/** Entries a LeapSecondTable holds. */
#define GNSENSORS_LEAP_SECOND_TABLE_CAPACITY 64
/** Longest text ParseLeapSecondsList reads, in bytes (the IERS list is about 10 KiB). */
#define GNSENSORS_LEAP_SECONDS_LIST_MAX_BYTES 1048576

/** A leap-second table that carries its validity. The caller owns it; ParseLeapSecondsList and
 *  GetBuiltInLeapSecondTable fill it, or the caller fills it by hand. The conversions read count, entries[0 ..
 *  count-1] (as LeapSecondEntry describes) and the expiry; the update date and reserved are not read. */
typedef struct LeapSecondTable {
    int32_t count;        /**< entries in use, 1..GNSENSORS_LEAP_SECOND_TABLE_CAPACITY */
    int32_t expiryYear;   /**< the table holds until 00:00:00 UTC of this calendar date (exclusive) */
    int32_t expiryMonth;  /**< 1..12 */
    int32_t expiryDay;    /**< day of the month, from 1 */
    int32_t updatedYear;  /**< UTC date of the table's last update (informational; 0 when unknown) */
    int32_t updatedMonth; /**< 1..12, or 0 */
    int32_t updatedDay;   /**< from 1, or 0 */
    int32_t reserved;     /**< written 0 by the library's fills, never read */
    LeapSecondEntry entries[GNSENSORS_LEAP_SECOND_TABLE_CAPACITY]; /**< the steps, ascending */
} LeapSecondTable;

GNSENSORS_STATIC_ASSERT(sizeof(LeapSecondTable) == 32 + 16 * GNSENSORS_LEAP_SECOND_TABLE_CAPACITY,
                        leap_second_table_size);
GNSENSORS_STATIC_ASSERT(offsetof(LeapSecondTable, count) == 0, leap_second_table_count);
GNSENSORS_STATIC_ASSERT(offsetof(LeapSecondTable, expiryYear) == 4, leap_second_table_expiry_year);
GNSENSORS_STATIC_ASSERT(offsetof(LeapSecondTable, expiryMonth) == 8, leap_second_table_expiry_month);
GNSENSORS_STATIC_ASSERT(offsetof(LeapSecondTable, expiryDay) == 12, leap_second_table_expiry_day);
GNSENSORS_STATIC_ASSERT(offsetof(LeapSecondTable, updatedYear) == 16, leap_second_table_updated_year);
GNSENSORS_STATIC_ASSERT(offsetof(LeapSecondTable, updatedMonth) == 20, leap_second_table_updated_month);
GNSENSORS_STATIC_ASSERT(offsetof(LeapSecondTable, updatedDay) == 24, leap_second_table_updated_day);
GNSENSORS_STATIC_ASSERT(offsetof(LeapSecondTable, reserved) == 28, leap_second_table_reserved);
GNSENSORS_STATIC_ASSERT(offsetof(LeapSecondTable, entries) == 32, leap_second_table_entries);

/** Fills a table with the built-in g_gpsUtcLeapSeconds and its expiry (28 June 2027), the update date of the
 *  list it follows, reserved 0 and the unused entries zero.
 *  @param[out] table  every byte written. */
GNSENSORS_API void GetBuiltInLeapSecondTable(LeapSecondTable *table);

/** Parses the text of an IERS/NIST leap-second list (`leap-seconds.list`, as the tz database and the IERS
 *  distribute it) into a caller's table. The text is lines ending in LF (a CR before it is allowed):
 *    - `#$ N`: the last update, N seconds since 1900-01-01 00:00:00 UTC (an NTP timestamp); exactly once;
 *    - `#@ N`: the expiry, as an NTP timestamp; exactly once;
 *    - `#h H H H H H`: the SHA-1 of the data as five hexadecimal 32-bit words (leading zeros may be left out);
 *      exactly once;
 *    - `N D [# comment]`: from the NTP timestamp N (00:00:00 UTC of a day) on, TAI - UTC is D seconds;
 *      timestamps strictly ascending;
 *    - any other line beginning with `#` is a comment, and a line of blanks is skipped.
 *  The hash is the SHA-1 of the digits of N of `#$`, then of `#@`, then of N and D (with its sign, if written) of
 *  each data line in file order, as written and with nothing between them; it must match. Blanks are spaces and
 *  tabs; numbers are decimal, at most 15 digits, D at most 10^9 in magnitude and may carry a sign. A data line
 *  begins in the first column or after blanks; a `#` not in the first column starts its comment.
 *  The table gets GPS - UTC = D - 19 s. The step in force at the GPS origin becomes the first entry, dated
 *  6 January 1980 (as in g_gpsUtcLeapSeconds), earlier steps are dropped, later ones follow as listed; so the
 *  current IERS list gives exactly the built-in entries. The expiry date is the UTC date of the expiry timestamp
 *  (truncated to its day, so never later than the list says); the update date likewise; reserved and the
 *  unused entries are zero.
 *  @param[in]  text    length bytes (NUL bytes are refused as a bad line); may be null only when length is 0.
 *  @param[in]  length  bytes of text, at most GNSENSORS_LEAP_SECONDS_LIST_MAX_BYTES.
 *  @param[out] table   written only when GNSENSORS_TIME_CONVERTED is returned (every byte).
 *  @param[out] line    may be null; else the 1-based line of the fault for GNSENSORS_TIME_LIST_BAD_LINE and
 *                      GNSENSORS_TIME_LIST_BAD_TABLE, 0 for every other result.
 *  @return GNSENSORS_TIME_CONVERTED (1); GNSENSORS_TIME_REFUSED (0) for a null table, a null text with a length
 *          or a length beyond the maximum; or one of the GNSENSORS_TIME_LIST_ codes. */
GNSENSORS_API int32_t ParseLeapSecondsList(const char *text, uint32_t length, LeapSecondTable *table,
                                           uint32_t *line);

/** GPS time to UTC with a table that carries its expiry: as GpsTime2Utc, with 2 for a time at or after the
 *  table's expiry (the instant is compared in UTC).
 *  @param[in]  gps    as for GpsTime2Utc.
 *  @param[in]  table  count 1..GNSENSORS_LEAP_SECOND_TABLE_CAPACITY entries as LeapSecondEntry describes and an
 *                     expiry that is a calendar date; or null for the built-in table (as GetBuiltInLeapSecondTable
 *                     fills it).
 *  @param[out] utc    as for GpsTime2Utc; untouched when 0 is returned.
 *  @return GNSENSORS_TIME_CONVERTED, GNSENSORS_TIME_PAST_VALIDITY, or GNSENSORS_TIME_REFUSED as GpsTime2Utc
 *          refuses, and for a table whose count or expiry is out of range. */
GNSENSORS_API int32_t GpsTime2UtcTable(const GpsTime *gps, const LeapSecondTable *table, Epoch *utc);

/** UTC to GPS time with a table that carries its expiry: as Utc2GpsTime, with 2 for a time at or after the
 *  table's expiry.
 *  @param[in]  utc    as for Utc2GpsTime.
 *  @param[in]  table  as for GpsTime2UtcTable; null for the built-in table.
 *  @param[out] gps    as for Utc2GpsTime; untouched when 0 is returned.
 *  @return GNSENSORS_TIME_CONVERTED, GNSENSORS_TIME_PAST_VALIDITY or GNSENSORS_TIME_REFUSED. */
GNSENSORS_API int32_t Utc2GpsTimeTable(const Epoch *utc, const LeapSecondTable *table, GpsTime *gps);

/* ---- GPS time to UTC from the broadcast parameters ---- */

/** The GPS-UTC parameters of the navigation message (IS-GPS-200, LNAV subframe 4 page 18), as a receiver decodes
 *  them or a RINEX 3 navigation header gives them: `TIME SYSTEM CORR` GPUT gives a0, a1, tot and wnt;
 *  `LEAP SECONDS` gives dtLs, dtLsf, wnLsf and dn (a header that gives only the current count: dtLsf = dtLs, and
 *  wnLsf and dn are then not read). */
typedef struct GpsUtcParams {
    double a0;     /**< A0, bias of GPS time against UTC(USNO), s; |a0| < 2 */
    double a1;     /**< A1, its drift, s/s; |a1| < 2^-27 */
    int32_t tot;   /**< t_ot, reference time of a0 and a1, seconds of week wnt, 0..604799 */
    int32_t wnt;   /**< WN_t, week of tot: the 8-bit broadcast value, or any full or 10-bit week (taken modulo 256) */
    int32_t dtLs;  /**< delta t_LS, leap seconds in force before the announced event, s; -128..127 */
    int32_t wnLsf; /**< WN_LSF, week of the event: as wnt, taken modulo 256 */
    int32_t dn;    /**< DN, day of week WN_LSF at whose end the event takes effect, 1..7 (day 1 begins the week) */
    int32_t dtLsf; /**< delta t_LSF, leap seconds after the event, s; within 1 of dtLs */
} GpsUtcParams;

GNSENSORS_STATIC_ASSERT(sizeof(GpsUtcParams) == 40, gps_utc_params_size);
GNSENSORS_STATIC_ASSERT(offsetof(GpsUtcParams, a0) == 0, gps_utc_params_a0);
GNSENSORS_STATIC_ASSERT(offsetof(GpsUtcParams, a1) == 8, gps_utc_params_a1);
GNSENSORS_STATIC_ASSERT(offsetof(GpsUtcParams, tot) == 16, gps_utc_params_tot);
GNSENSORS_STATIC_ASSERT(offsetof(GpsUtcParams, wnt) == 20, gps_utc_params_wnt);
GNSENSORS_STATIC_ASSERT(offsetof(GpsUtcParams, dtLs) == 24, gps_utc_params_dt_ls);
GNSENSORS_STATIC_ASSERT(offsetof(GpsUtcParams, wnLsf) == 28, gps_utc_params_wn_lsf);
GNSENSORS_STATIC_ASSERT(offsetof(GpsUtcParams, dn) == 32, gps_utc_params_dn);
GNSENSORS_STATIC_ASSERT(offsetof(GpsUtcParams, dtLsf) == 36, gps_utc_params_dt_lsf);

/** GPS time to UTC calendar time from the broadcast parameters, as IS-GPS-200 (20.3.3.5.2.4) defines it. With
 *  t_E the GPS time and WN its full week, delta t_UTC = delta t_LS + A0 + A1 (t_E - t_ot + 604800 (WN - WN_t)).
 *  WN_t and WN_LSF are resolved to the full weeks nearest WN (-128..+127 weeks) that agree with them modulo 256,
 *  as the document asks for its truncated week numbers. The event's time is the end of day DN of week WN_LSF
 *  (GPS time); then
 *    (a) before the six hours preceding it: t_UTC = (t_E - delta t_UTC) modulo 86400;
 *    (b) from six hours before to six hours after it: W = (t_E - delta t_UTC - 43200) modulo 86400 + 43200 and
 *        t_UTC = W modulo (86400 + delta t_LSF - delta t_LS), so that an inserted second reads 23:59:60 and a
 *        left-out 23:59:59 never appears;
 *    (c) after that span: as (a) with delta t_LSF in place of delta t_LS.
 *  The date is the UTC day that t_UTC belongs to. The whole seconds are formed exactly in integers and
 *  A0 + A1 (...) is taken from the fraction, so the second keeps the input's fraction to its resolution; a
 *  reading that would round up to the end of its minute is the next minute's 0.0.
 *  @param[in]  gps     rollover, week, sec as for GpsTime2Utc (sec any finite value below 2^52 in magnitude).
 *  @param[in]  params  the parameters; every field is checked against its range (wnLsf and dn only when dtLsf
 *                      differs from dtLs, since the event's time matters only then).
 *  @param[out] utc     every field written, valid 1; untouched when 0 is returned.
 *  @return GNSENSORS_TIME_CONVERTED (1); GNSENSORS_TIME_REFUSED (0) for a non-finite or too large sec, a time
 *          before the GPS origin (or whose UTC lies before it), a year beyond INT32_MAX, or a parameter out of its
 *          range or not finite. The broadcast set carries no expiry: the caller judges its age from tot. */
GNSENSORS_API int32_t GpsTime2UtcBroadcast(const GpsTime *gps, const GpsUtcParams *params, Epoch *utc);

GNSENSORS_END_DECLS

#endif /* GNSENSORS_GNSS_TIME_H */

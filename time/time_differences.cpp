// SPDX-License-Identifier: Apache-2.0
// Differences between two times: seconds of week, whole GPS times, seconds of day and GLONASS references.
#include <cstdint>

#include "gnsensors/gnss_time.h"
#include "time/time_constants.h"

using namespace gnsensors::gnss_time;

namespace {

constexpr double kWeekSeconds = kSecondsPerWeek;
constexpr double kHalfWeekSeconds = kSecondsPerHalfWeek;
constexpr double kDaySeconds = kSecondsPerDay;
constexpr double kHalfDaySeconds = kSecondsPerHalfDay;
constexpr double kRolloverSeconds = static_cast<double>(kSecondsPerRollover);
constexpr double kSecondsPerMinuteD = kSecondsPerMinute;
// Day numbers of a four-year interval run to 1460 at most in a reference; larger ones mark it absent.
constexpr int32_t kLastReferenceDay = kGlonassDaysPerInterval - 1;

// The fold of a seconds-of-day difference into one day.
double FoldIntoDay(double d)
{
    if (d > kHalfDaySeconds) {
        return d - kDaySeconds;
    }
    if (d < -kHalfDaySeconds) {
        return d + kDaySeconds;
    }
    return d;
}

// A week count in seconds, exact in 64 bits and then in double (weeks below 2^33 times 604800 stay below 2^53).
double WeekSeconds(int64_t weeks)
{
    return static_cast<double>(weeks * kSecondsPerWeek);
}

}  // namespace

double NormalizeTranTime(double diff)
{
    if (diff > kHalfWeekSeconds) {
        return diff - kWeekSeconds;
    }
    if (diff < -kHalfWeekSeconds) {
        return diff + kWeekSeconds;
    }
    return diff;
}

double CalcTimeDiff(const GpsTime *a, const GpsTime *b)
{
    // The one sentinel of the subsystem: callers test b's flag through this value.
    constexpr double kNoDifference = -1.0;
    if (b->valid != 1) {
        return kNoDifference;
    }
    const double rollovers = static_cast<double>(a->rollover) * kRolloverSeconds -
                             static_cast<double>(b->rollover) * kRolloverSeconds;
    const double weeks = WeekSeconds(a->week) - WeekSeconds(b->week);
    return rollovers + weeks + a->sec - b->sec;
}

double CalcWsDiff(const GpsTime *a, const GpsTime *b)
{
    double weekTerm;
    if (a->week == 0 && b->week == kLastWeekOfRollover) {
        weekTerm = kWeekSeconds;
    } else if (a->week == kLastWeekOfRollover && b->week == 0) {
        weekTerm = -kWeekSeconds;
    } else {
        weekTerm = WeekSeconds(int64_t{a->week} - b->week);
    }
    return weekTerm + (a->sec - b->sec);
}

double DiffTimeDay(double a, double b)
{
    return FoldIntoDay(a - b);
}

double CalcDaySecDiff(const GloRefRecord *ref, const GloTime *t)
{
    const double d = t->tod - kSecondsPerMinuteD * ref->refMinute;
    if (ref->refDay <= kLastReferenceDay) {
        const int64_t days = int64_t{t->dayNum} - ref->refDay;
        return d + static_cast<double>(days * kSecondsPerDay);
    }
    return FoldIntoDay(d);
}

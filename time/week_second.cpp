// SPDX-License-Identifier: Apache-2.0
// GPS week-and-second records: clearing, setting, and bringing week and second back into range after arithmetic.
#include <cmath>
#include <cstdint>

#include "gnsensors/gnss_time.h"
#include "securec.h"
#include "time/time_constants.h"

using namespace gnsensors::gnss_time;

namespace {

constexpr double kWeekSeconds = kSecondsPerWeek;

// Whole weeks of a shift beyond this cannot lead to a representable record from any record.
constexpr double kMaxShiftWeeks = static_cast<double>(2 * kRepresentableFullWeeks);

// A shift of a week or more: whole weeks go to the full week and are split back into rollover and week, so that
// week ends in 0..1023 and multiples of 1024 weeks reach rollover.
void AddWholeWeeksAndRemainder(GpsTime *t, double sign, double magnitude, double weeks)
{
    if (!std::isfinite(magnitude) || weeks > kMaxShiftWeeks) {
        return;
    }
    double sec = t->sec + sign * (magnitude - weeks * kWeekSeconds);
    int64_t fullWeek = int64_t{t->rollover} * kWeeksPerRollover + t->week +
                       static_cast<int64_t>(sign) * static_cast<int64_t>(weeks);
    // The one-week fold of NormalizeGpsWeekNum.
    if (sec - kWeekSeconds > 0.0) {
        sec -= kWeekSeconds;
        ++fullWeek;
    } else if (sec < 0.0) {
        sec += kWeekSeconds;
        --fullWeek;
    }
    if (fullWeek < 0 || fullWeek >= kRepresentableFullWeeks) {
        return;
    }
    t->rollover = static_cast<uint32_t>(fullWeek / kWeeksPerRollover);
    t->week = static_cast<int32_t>(fullWeek % kWeeksPerRollover);
    t->sec = sec;
}

}  // namespace

void ClearGpsTime(GpsTime *t)
{
    t->rollover = 0;
    t->week = 0;
    t->sec = 0.0;
    t->valid = 0;
}

void SetGpsTimeByWksec(int32_t fullWeek, GpsTime *t, double sec)
{
    (void)memset_s(t, sizeof *t, 0, sizeof *t);
    t->rollover = static_cast<uint32_t>(fullWeek / kWeeksPerRollover);
    t->week = fullWeek % kWeeksPerRollover;
    t->sec = sec;
    t->valid = 1;
}

void NormalizeGpsWeekNum(GpsTime *t)
{
    const int32_t week = t->week;
    if (t->sec - kWeekSeconds > 0.0) {
        t->sec -= kWeekSeconds;
        if (week >= kLastWeekOfRollover) {
            t->week = week - kLastWeekOfRollover;
            ++t->rollover;
        } else {
            t->week = week + 1;
        }
    } else if (t->sec < 0.0) {
        t->sec += kWeekSeconds;
        if (week <= 0) {
            t->week = week + kLastWeekOfRollover;
            --t->rollover;
        } else {
            t->week = week - 1;
        }
    }
}

void AdjustTimeBySecTemp(GpsTime *t, double shift)
{
    const double magnitude = std::fabs(shift);
    const double sign = shift < 0.0 ? -1.0 : 1.0;
    const double weeks = std::trunc(magnitude / kWeekSeconds);
    // NaN compares false here and goes the long way, which refuses it.
    if (weeks == 0.0) {
        GpsTime moved = *t;
        moved.sec += sign * magnitude;
        NormalizeGpsWeekNum(&moved);
        // A fold past the last representable week, or before the first week of the origin, would wrap rollover
        // modulo 2^32 and move the time by 2^32 cycles the other way; refused, as the long shift refuses it.
        const bool wrapped = (t->rollover == UINT32_MAX && moved.rollover == 0) ||
                             (t->rollover == 0 && moved.rollover == UINT32_MAX);
        if (!wrapped) {
            *t = moved;
        }
        return;
    }
    AddWholeWeeksAndRemainder(t, sign, magnitude, weeks);
}

void NormalizeSecond(double *sec)
{
    if (*sec < 0.0) {
        *sec += kWeekSeconds;
    } else if (*sec >= kWeekSeconds) {
        *sec -= kWeekSeconds;
    }
}

// SPDX-License-Identifier: Apache-2.0
// GPS time to UTC from the broadcast GPS-UTC parameters, as IS-GPS-200 (20.3.3.5.2.4) defines it.
//
// The document gives t_UTC as seconds of the day from seconds of the week. Here the same arithmetic runs on the
// full count of seconds from the GPS origin, split into an exact integer part and a fraction: the integer part
// carries t_E's whole seconds and the whole leap seconds, the fraction carries t_E's fraction less
// A0 + A1 (t_E - t_ot + 604800 (WN - WN_t)). The day of t_UTC is the UTC day it belongs to.
#include <cmath>
#include <cstdint>

#include "gnsensors/gnss_time.h"
#include "time/civil_days.h"
#include "time/time_constants.h"

using namespace gnsensors::gnss_time;

namespace {

constexpr int32_t kConverted = GNSENSORS_TIME_CONVERTED;
constexpr int32_t kRefused = GNSENSORS_TIME_REFUSED;

// A GPS second of week beyond this magnitude has no fraction left to keep.
constexpr double kMaxSecondMagnitude = 0x1p52;
// Ranges of the broadcast fields (IS-GPS-200, table 20-IX): A0 32 bits of 2^-30 s, A1 24 bits of 2^-50 s/s,
// t_ot 8 bits of 2^12 s (the library takes any second of the week), delta t_LS and delta t_LSF 8 bits signed,
// DN 1..7.
constexpr double kMaxA0 = 2.0;
constexpr double kMaxA1 = 0x1p-27;
constexpr int32_t kMinLeapSeconds = -128;
constexpr int32_t kMaxLeapSeconds = 127;
constexpr int32_t kFirstDayNumber = 1;
constexpr int32_t kLastDayNumber = kDaysPerWeek;
// WN_t and WN_LSF are sent modulo 256 (8 bits); each is the full week nearest WN with that remainder.
constexpr int64_t kTruncatedWeeks = 256;
constexpr int64_t kHalfTruncatedWeeks = kTruncatedWeeks / 2;
// Case (b) holds from six hours before the event to six hours after it.
constexpr int64_t kEventSpanSeconds = 6 * int64_t{kSecondsPerHour};

// The full week nearest fullWeek (-128..+127 weeks from it) that agrees with week modulo 256.
int64_t ResolveWeek(int64_t fullWeek, int32_t week)
{
    const int64_t lowBits = ((int64_t{week} % kTruncatedWeeks) + kTruncatedWeeks) % kTruncatedWeeks;
    int64_t diff = lowBits - ((fullWeek % kTruncatedWeeks) + kTruncatedWeeks) % kTruncatedWeeks;
    if (diff >= kHalfTruncatedWeeks) {
        diff -= kTruncatedWeeks;
    } else if (diff < -kHalfTruncatedWeeks) {
        diff += kTruncatedWeeks;
    }
    return fullWeek + diff;
}

bool LeapSecondsInRange(int32_t dt) { return dt >= kMinLeapSeconds && dt <= kMaxLeapSeconds; }

bool ParamsInRange(const GpsUtcParams &p)
{
    const int64_t step = int64_t{p.dtLsf} - p.dtLs;
    if (!(std::fabs(p.a0) < kMaxA0) || !(std::fabs(p.a1) < kMaxA1) || p.tot < 0 || p.tot >= kSecondsPerWeek ||
        !LeapSecondsInRange(p.dtLs) || !LeapSecondsInRange(p.dtLsf) || step < -1 || step > 1) {
        return false;
    }
    return step == 0 || (p.dn >= kFirstDayNumber && p.dn <= kLastDayNumber);
}

// Floor division for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The UTC reading of a whole second: its day from the GPS origin and its second of that day.
struct Reading {
    int64_t days;         // from the GPS origin
    int64_t secondOfDay;  // may reach 86400 in an inserted second
};

// t_E - delta t_UTC, in whole seconds u (fraction apart), read as UTC by the case it falls in; dayLength is
// 86400 + delta t_LSF - delta t_LS, the length of the day that ends with the event.
Reading Read(int64_t u, bool inSpan, int64_t dayLength)
{
    if (!inSpan) {
        const int64_t days = FloorDiv(u, kSecondsPerDay);
        return Reading{days, u - days * kSecondsPerDay};
    }
    // (b): W = (u - 43200) modulo 86400 + 43200, in [43200, 129600); t_UTC = W modulo the event day's length,
    // so W below that length is still the day before the event's midnight (23:59:60 included), and W beyond it
    // the day after.
    const int64_t d0 = FloorDiv(u - kSecondsPerHalfDay, kSecondsPerDay);
    const int64_t w = u - d0 * kSecondsPerDay;
    if (w < dayLength) {
        return Reading{d0, w};
    }
    return Reading{d0 + 1, w - dayLength};
}

}  // namespace

int32_t GpsTime2UtcBroadcast(const GpsTime *gps, const GpsUtcParams *params, Epoch *utc)
{
    const GpsUtcParams &p = *params;
    const double sec = gps->sec;
    if (!(std::fabs(sec) < kMaxSecondMagnitude) || !ParamsInRange(p)) {
        return kRefused;
    }
    double whole = std::floor(sec);
    double fraction = sec - whole;  // exact but for a tiny negative sec, where it rounds to 1: the next second
    if (fraction >= 1.0) {
        whole += 1.0;
        fraction = 0.0;
    }
    const int64_t fullWeek = int64_t{gps->rollover} * kWeeksPerRollover + gps->week;
    // GPS seconds from the origin: at most 2^42 weeks and 2^52 s, far inside 64 bits.
    const int64_t gpsSeconds = fullWeek * kSecondsPerWeek + static_cast<int64_t>(whole);
    if (gpsSeconds < 0) {
        return kRefused;
    }
    // WN and t_E of the document: the week and second of week of the instant.
    const int64_t wn = FloorDiv(gpsSeconds, kSecondsPerWeek);
    const double tE = static_cast<double>(gpsSeconds - wn * kSecondsPerWeek) + fraction;
    const int64_t wnt = ResolveWeek(wn, p.wnt);
    // A0 + A1 (t_E - t_ot + 604800 (WN - WN_t)), in the document's order; at most 2 s + 2^-27 * 129 weeks.
    const double correction =
        p.a0 + p.a1 * (tE - static_cast<double>(p.tot) + static_cast<double>(kSecondsPerWeek) *
                                                             static_cast<double>(wn - wnt));

    // Where the instant stands against the event: the end of day DN of week WN_LSF, in GPS time.
    bool inSpan = false;
    int64_t dtLs = p.dtLs;
    const int64_t dayLength = int64_t{kSecondsPerDay} + p.dtLsf - p.dtLs;
    if (p.dtLsf != p.dtLs) {
        const int64_t event = ResolveWeek(wn, p.wnLsf) * kSecondsPerWeek + int64_t{p.dn} * kSecondsPerDay;
        if (gpsSeconds >= event - kEventSpanSeconds && gpsSeconds < event + kEventSpanSeconds) {
            inSpan = true;  // (b)
        } else if (gpsSeconds >= event + kEventSpanSeconds) {
            dtLs = p.dtLsf;  // (c)
        }
    }

    // u = t_E - delta t_UTC = whole - delta t_LS + (fraction - correction), with the last term brought into
    // [0, 1) by moving whole seconds to the first.
    double f = fraction - correction;
    double carried = std::floor(f);
    f -= carried;
    if (f >= 1.0) {  // a tiny negative f, where 1 + f rounds to 1: the next whole second
        carried += 1.0;
        f = 0.0;
    }
    const int64_t u = gpsSeconds - dtLs + static_cast<int64_t>(carried);
    if (u < 0) {
        return kRefused;  // UTC before the GPS origin's midnight
    }
    Reading r = Read(u, inSpan, dayLength);
    int64_t minuteOfDay = r.secondOfDay >= kSecondsPerDay ? kSecondsPerDay / kSecondsPerMinute - 1
                                                          : r.secondOfDay / kSecondsPerMinute;
    int64_t secondOfMinute = r.secondOfDay - minuteOfDay * kSecondsPerMinute;
    double second = static_cast<double>(secondOfMinute) + f;
    if (second >= static_cast<double>(secondOfMinute + 1)) {
        // The fraction rounded up to the next whole second: that second's reading (the next minute's 0 at the
        // end of a minute, of an inserted second or of a shortened minute).
        r = Read(u + 1, inSpan, dayLength);
        minuteOfDay = r.secondOfDay >= kSecondsPerDay ? kSecondsPerDay / kSecondsPerMinute - 1
                                                      : r.secondOfDay / kSecondsPerMinute;
        secondOfMinute = r.secondOfDay - minuteOfDay * kSecondsPerMinute;
        second = static_cast<double>(secondOfMinute);
    }
    int64_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    CivilFromDays(r.days + kGpsOriginDays, &year, &month, &day);
    if (year > INT32_MAX) {
        return kRefused;
    }
    utc->year = static_cast<int32_t>(year);
    utc->month = month;
    utc->day = day;
    utc->hour = static_cast<uint32_t>(minuteOfDay / kMinutesPerHour);
    utc->minute = static_cast<uint32_t>(minuteOfDay % kMinutesPerHour);
    utc->second = second;
    utc->valid = 1;
    return kConverted;
}

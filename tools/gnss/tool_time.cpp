// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/tool_time.h"

#include <cmath>
#include <cstdio>

namespace gns::tools {
namespace {

constexpr double kSecondsPerWeek = 604800.0;
constexpr int32_t kWeeksPerRollover = 1024;
constexpr double kLineResolution = 0.001;

}  // namespace

bool ParseTimeScale(const std::string &text, TimeScale *scale)
{
    if (text == "gpst") {
        *scale = TimeScale::kGpst;
        return true;
    }
    if (text == "utc") {
        *scale = TimeScale::kUtc;
        return true;
    }
    return false;
}

GpsTime RoundGpsTime(const GpsTime &gps, double resolution)
{
    GpsTime r = gps;
    if (!std::isfinite(r.sec)) {
        return r;
    }
    r.sec = std::round(r.sec / resolution) * resolution;
    if (r.sec >= kSecondsPerWeek) {
        r.sec -= kSecondsPerWeek;
        if (++r.week >= kWeeksPerRollover) {
            r.week = 0;
            ++r.rollover;
        }
    }
    return r;
}

bool UtcClock::ToUtc(const GpsTime &gps, double resolution, Epoch *utc)
{
    const GpsTime rounded = RoundGpsTime(gps, resolution);
    Epoch t{};
    const int32_t result = GpsTime2Utc(&rounded, nullptr, 0, &t);
    if (result == 0) {
        return false;
    }
    if (result == 2 && !warned_) {
        warned_ = true;
        std::fprintf(stderr,
                     "%s: warning: %s UTC is past the validity of the library's leap-second table: a leap second "
                     "announced since would be missing from the UTC times\n",
                     tool_.c_str(), FormatCalendar(t).c_str());
    }
    *utc = t;
    return true;
}

std::string FormatCalendar(const Epoch &t)
{
    if (t.valid != 1) {
        return "----------- --:--:--.---";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02u:%02u:%06.3f", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

std::string FormatTimeLabel(const GpsTime &gps, TimeScale scale, UtcClock *clock)
{
    Epoch t{};
    if (scale == TimeScale::kGpst) {
        const GpsTime rounded = RoundGpsTime(gps, kLineResolution);
        GpsTime2Epoch(&rounded, &t);
        return FormatCalendar(t) + " GPST";
    }
    if (!clock->ToUtc(gps, kLineResolution, &t)) {
        t = Epoch{};
    }
    return FormatCalendar(t) + " UTC";
}

}  // namespace gns::tools

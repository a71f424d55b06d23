// SPDX-License-Identifier: Apache-2.0
// The times the positioning tools print: GPS time (--time gpst) or UTC (--time utc, the default), as
// "YYYY-MM-DD hh:mm:ss.sss GPST|UTC". UTC comes from the library's GpsTime2Utc; when it says that the epoch
// lies past the validity of the leap seconds it used (result 2), the tool warns once on standard error, since
// a leap second announced since would be missing from every UTC it prints.
#ifndef GNSENSORS_TOOLS_GNSS_TOOL_TIME_H
#define GNSENSORS_TOOLS_GNSS_TOOL_TIME_H

#include <string>

#include "gnsensors/gnss_time.h"

namespace gns::tools {

enum class TimeScale { kGpst, kUtc };

// "gpst" or "utc".
bool ParseTimeScale(const std::string &text, TimeScale *scale);

// gps with sec rounded to a multiple of resolution (s, e.g. 0.001), carried into the next week when it
// rounds up to the week's end; so that a time is rounded once, on the GPS scale, before it is split into a
// calendar time (a second of 59.9996 printed as 60.000 is never seen).
GpsTime RoundGpsTime(const GpsTime &gps, double resolution);

// Converts GPS times to UTC for one tool, warning once when the conversion is past its leap seconds'
// validity.
class UtcClock {
public:
    explicit UtcClock(const char *tool) : tool_(tool) {}
    // The UTC of gps rounded to resolution seconds (see RoundGpsTime); false when the library refuses it.
    bool ToUtc(const GpsTime &gps, double resolution, Epoch *utc);
    bool Warned() const { return warned_; }

private:
    std::string tool_;
    bool warned_ = false;
};

// "YYYY-MM-DD hh:mm:ss.sss" of a calendar time (the caller rounds), or dashes when it is not valid.
std::string FormatCalendar(const Epoch &t);
// The label of an epoch in the scale: its calendar time to the millisecond and " GPST" or " UTC".
std::string FormatTimeLabel(const GpsTime &gps, TimeScale scale, UtcClock *clock);

}  // namespace gns::tools

#endif  // GNSENSORS_TOOLS_GNSS_TOOL_TIME_H

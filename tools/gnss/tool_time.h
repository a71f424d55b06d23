// SPDX-License-Identifier: Apache-2.0
// The times the positioning tools print: GPS time (--time gpst) or UTC (--time utc, the default), as
// "YYYY-MM-DD hh:mm:ss.sss GPST|UTC". UTC comes from the library: from the GPS-UTC parameters a navigation
// file broadcasts (GpsTime2UtcBroadcast) while the epoch lies within their validity, else from the library's
// leap-second table (GpsTime2UtcTable): the built-in one, or a leap-seconds.list the user names or the system
// has, when it expires later. When the epoch lies past the validity of what is used, the tool warns once on
// standard error, since a leap second announced since would be missing from every UTC it prints.
//
// The validity of a broadcast set: the parameters know every leap second announced by their reference time
// tot, and a leap second takes effect only at the end of 30 June or 31 December; so the set holds up to the
// end of the first of those days on or after tot's date. Its full week is resolved against the week of the
// navigation file's GPS records (the broadcast's own time), not against the epoch converted.
#ifndef GNSENSORS_TOOLS_GNSS_TOOL_TIME_H
#define GNSENSORS_TOOLS_GNSS_TOOL_TIME_H

#include <string>

#include "gnsensors/gnss_time.h"
#include "tools/gnss/rinex_nav.h"

namespace gns::tools {

enum class TimeScale { kGpst, kUtc };

// "gpst" or "utc".
bool ParseTimeScale(const std::string &text, TimeScale *scale);

// gps with sec rounded to a multiple of resolution (s, e.g. 0.001), carried into the next week when it
// rounds up to the week's end; so that a time is rounded once, on the GPS scale, before it is split into a
// calendar time (a second of 59.9996 printed as 60.000 is never seen).
GpsTime RoundGpsTime(const GpsTime &gps, double resolution);

// Debian's copy of the IERS list of leap seconds (tzdata), which the tools read when it is there.
constexpr const char *kSystemLeapSecondsList = "/usr/share/zoneinfo/leap-seconds.list";

// Reads an IERS/NIST leap-second list (leap-seconds.list) with the library's ParseLeapSecondsList (its hash
// and expiry checked). False with error "PATH: reason" when it cannot be read or is refused.
bool ReadLeapSecondsList(const std::string &path, LeapSecondTable *table, std::string *error);

// A navigation file's GPS-UTC parameters and the GPS time up to which they hold (exclusive).
struct BroadcastUtc {
    GpsUtcParams params{};
    GpsTime validUntil{};
    Epoch validUntilUtc{};  // the same instant as a UTC date, 00:00:00
};

// The broadcast set of a navigation file: its header's GPS-UTC correction (RINEX 3 TIME SYSTEM CORR GPUT,
// RINEX 2 DELTA-UTC: A0,A1,T,W) and LEAP SECONDS, with the file's GPS records dating it. False when the
// header lacks either, the file has no GPS record, or the values are out of range.
bool BroadcastUtcOf(const files::NavFile &nav, BroadcastUtc *out);

// The calendar time with its second rounded to a multiple of resolution (s), carried into the next minute,
// hour, day, month and year when it reaches the minute's end (60, or 61 in an inserted second): a UTC from
// broadcast parameters lies a fraction of a nanosecond off the GPS time's grid, and 59.9999999999 must print as
// the next minute's 00.000, never as 60.000.
Epoch RoundCalendar(const Epoch &t, double resolution);

// Converts GPS times to UTC for one tool, warning once when the conversion is past the validity of what it
// uses.
class UtcClock {
public:
    // Starts with the library's built-in table.
    explicit UtcClock(const char *tool);
    // Uses table, from source (a file name), in place of the table held: always (force), or only when it
    // expires later (the newest table wins). Returns whether it is used.
    bool UseTable(const LeapSecondTable &table, const std::string &source, bool force);
    // Uses the broadcast set for the epochs within its validity (the first set given is kept).
    void UseBroadcast(const BroadcastUtc &broadcast);
    bool HasBroadcast() const { return hasBroadcast_; }
    // The UTC of gps rounded to resolution seconds (see RoundGpsTime and RoundCalendar); false when the
    // library refuses it.
    bool ToUtc(const GpsTime &gps, double resolution, Epoch *utc);
    bool Warned() const { return warned_; }

private:
    std::string tool_;
    LeapSecondTable table_{};
    std::string tableName_ = "the library's leap-second table";
    bool hasBroadcast_ = false;
    BroadcastUtc broadcast_{};
    bool warned_ = false;
    bool notedStale_ = false;
};

// "YYYY-MM-DD hh:mm:ss.sss" of a calendar time (the caller rounds), or dashes when it is not valid.
std::string FormatCalendar(const Epoch &t);
// The label of an epoch in the scale: its calendar time to the millisecond and " GPST" or " UTC".
std::string FormatTimeLabel(const GpsTime &gps, TimeScale scale, UtcClock *clock);

}  // namespace gns::tools

#endif  // GNSENSORS_TOOLS_GNSS_TOOL_TIME_H

// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/tool_time.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace gns::tools {
namespace {

// Turns GPS times into the calendar text the tools print. FormatTimeLabel rounds GPST itself and
// sends UTC through UtcClock::ToUtc, which chooses for each epoch between a broadcast parameter
// set and a leap-second table. BroadcastUtcOf builds the first from a parsed navigation file and
// ReadLeapSecondsList loads the second; both reach the clock through UseBroadcast and UseTable,
// which affect later conversions only. The clock also remembers which notices it has printed, so
// the order of conversions decides which epoch a notice names.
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
    // The match is exact and case-sensitive; on false, *scale keeps its old value.
    return false;
}

GpsTime RoundGpsTime(const GpsTime &gps, double resolution)
{
    GpsTime r = gps;
    // Infinity or NaN would pass through the arithmetic below without meaning, so such a time goes
    // back unchanged.
    if (!std::isfinite(r.sec)) {
        return r;
    }
    r.sec = std::round(r.sec / resolution) * resolution;
    // One week at most is carried. At 0.001, 604799.9996 becomes 604800.000 and then second 0 of
    // the next week; from week 1023 that is week 0 with rollover one higher.
    if (r.sec >= kSecondsPerWeek) {
        r.sec -= kSecondsPerWeek;
        if (++r.week >= kWeeksPerRollover) {
            r.week = 0;
            ++r.rollover;
        }
    }
    return r;
}

namespace {

constexpr int32_t kWeeksPerByte = 256;

// Weeks counted without rollover, so they compare and subtract directly: rollover 2, week 252 is 2
// * 1024 + 252 = 2300. FromFullWeek is the inverse for weeks that are not negative.
int64_t FullWeek(const GpsTime &t) { return static_cast<int64_t>(t.rollover) * kWeeksPerRollover + t.week; }

GpsTime FromFullWeek(int64_t week, double sec)
{
    GpsTime t{};
    t.rollover = static_cast<uint32_t>(week / kWeeksPerRollover);
    t.week = static_cast<int32_t>(week % kWeeksPerRollover);
    t.sec = sec;
    t.valid = 1;
    return t;
}

// The full week nearest `near` (-128..+127 weeks) that agrees with week modulo 256.
int64_t NearestWeek(int64_t near, int64_t week)
{
    // With near 2300 and week 250, -2050 % 256 is -2 in C++, which the next step lifts to 254; as
    // that is at least 128 it counts as -2, giving 2298. A week already given in full, 2298, ends
    // at the same result.
    int64_t d = (week - near) % kWeeksPerByte;
    if (d < 0) {
        d += kWeeksPerByte;
    }
    return near + (d >= kWeeksPerByte / 2 ? d - kWeeksPerByte : d);
}

bool Before(const GpsTime &a, const GpsTime &b)
{
    return FullWeek(a) != FullWeek(b) ? FullWeek(a) < FullWeek(b) : a.sec < b.sec;
}

std::string Date(int32_t year, int32_t month, int32_t day)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

}  // namespace

bool BroadcastUtcOf(const files::NavFile &nav, BroadcastUtc *out)
{
    const files::TimeSystemCorrection *gput = nav.header.Correction("GPUT");
    if (gput == nullptr || !nav.header.hasLeapSeconds) {
        return false;
    }
    // The newest GPS record's week: the time the file was broadcast.
    double newest = -1.0;
    for (const files::KeplerRecord &r : nav.kepler) {
        // The upper bound keeps the later cast to int64_t in range, and a NaN week fails both
        // comparisons. The start value of -1 doubles as the mark for "no GPS record found".
        if (r.system == 'G' && r.week > newest && r.week < 1e6) {
            newest = r.week;
        }
    }
    if (newest < 0.0) {
        return false;
    }
    BroadcastUtc b;
    b.params.a0 = gput->a0;
    b.params.a1 = gput->a1;
    b.params.tot = gput->referenceSeconds;
    b.params.wnt = gput->referenceWeek;
    b.params.dtLs = nav.header.leapSeconds;
    // Without a leap-second event the count after it equals the count before it, so the parameters
    // describe no step; the header's event replaces this just below.
    b.params.dtLsf = nav.header.leapSeconds;
    if (nav.header.hasLeapSecondEvent) {
        b.params.dtLsf = nav.header.futureLeapSeconds;
        b.params.wnLsf = nav.header.leapSecondWeek;
        b.params.dn = nav.header.leapSecondDay;
    }
    // The seconds must lie within one week, since FromFullWeek stores them without carrying. A
    // negative week is refused before NearestWeek could turn it into a plausible one.
    if (gput->referenceSeconds < 0 || gput->referenceSeconds >= 604800 || gput->referenceWeek < 0) {
        return false;
    }
    const int64_t totWeek = NearestWeek(static_cast<int64_t>(newest), gput->referenceWeek);
    const GpsTime tot = FromFullWeek(totWeek, static_cast<double>(gput->referenceSeconds));
    Epoch totDate{};
    GpsTime2Epoch(&tot, &totDate);
    if (totDate.valid != 1) {
        return false;
    }
    // The end of the first 30 June or 31 December on or after tot's date, as a UTC instant on the GPS scale
    // (UTC plus the leap seconds the set states after its event).
    b.validUntilUtc = Epoch{
        totDate.month <= 6 ? totDate.year : totDate.year + 1, totDate.month <= 6 ? 7 : 1, 1, 0, 0, 0.0, 1};
    // A tot in March 2024 gives 2024-07-01 00:00:00 here, and one in September 2024 gives
    // 2025-01-01. The conversion reads that date as if it were GPS time; the leap seconds are
    // added below.
    Epoch2GpsTime(&b.validUntilUtc, &b.validUntil);
    if (b.validUntil.valid != 1) {
        return false;
    }
    // For 2024-07-01, a Monday, the second of the week is 86400, and with 18 leap seconds the
    // limit becomes 86418. Rounding to 1 s leaves a whole second for Before to compare with.
    b.validUntil = RoundGpsTime(
        GpsTime{
            b.validUntil.rollover, b.validUntil.week, b.validUntil.sec + static_cast<double>(b.params.dtLsf), {}, 1},
        1.0);
    *out = b;
    return true;
}

Epoch RoundCalendar(const Epoch &t, double resolution)
{
    if (t.valid != 1 || !std::isfinite(t.second)) {
        return t;
    }
    // A second of 60 or more means the minute holds an inserted leap second and is 61 s long. So
    // 59.9996 at 0.001 carries into the next minute, 60.4 stays as it is, and 60.9996 carries.
    const double end = t.second >= 60.0 ? 61.0 : 60.0;
    Epoch r = t;
    r.second = std::round(t.second / resolution) * resolution;
    if (r.second < end) {
        return r;
    }
    // The next minute's first second, by the calendar arithmetic of the GPS scale (no leap seconds: only the
    // date and the time of day are normalised).
    Epoch next = t;
    next.minute += 1;
    next.second = 0.0;
    GpsTime g{};
    Epoch2GpsTime(&next, &g);
    // When the next minute cannot be converted, the time is returned unrounded rather than lost.
    if (g.valid != 1) {
        return t;
    }
    GpsTime2Epoch(&g, &r);
    // Sets an exact zero, so no residue of the conversion through GPS time can show in the printed
    // second.
    r.second = 0.0;
    return r;
}

bool ReadLeapSecondsList(const std::string &path, LeapSecondTable *table, std::string *error)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    std::string text;
    char block[4096];
    size_t n = 0;
    // Reading stops once the text exceeds the limit, so an endless or huge input costs at most the
    // limit plus one block of memory.
    while ((n = std::fread(block, 1, sizeof block, f)) > 0 && text.size() <= GNSENSORS_LEAP_SECONDS_LIST_MAX_BYTES) {
        text.append(block, n);
    }
    // fread returns 0 both at the end and on an error; only the stream's error flag tells them
    // apart, and it must be read before fclose.
    const bool readFailed = std::ferror(f) != 0;
    std::fclose(f);
    if (readFailed) {
        *error = path + ": read failed";
        return false;
    }
    if (text.size() > GNSENSORS_LEAP_SECONDS_LIST_MAX_BYTES) {
        *error = path + ": larger than a leap-second list may be (" +
                 std::to_string(GNSENSORS_LEAP_SECONDS_LIST_MAX_BYTES) + " bytes)";
        return false;
    }
    uint32_t line = 0;
    const int32_t result = ParseLeapSecondsList(text.data(), static_cast<uint32_t>(text.size()), table, &line);
    switch (result) {
        case GNSENSORS_TIME_CONVERTED: return true;
        case GNSENSORS_TIME_LIST_BAD_LINE:
            *error = path + ":" + std::to_string(line) + ": not a line of a leap-second list";
            break;
        case GNSENSORS_TIME_LIST_BAD_HASH:
            *error = path + ": the hash line is missing or does not match the data (a cut or altered list)";
            break;
        case GNSENSORS_TIME_LIST_INCOMPLETE:
            *error = path + ": no last-update or expiry line, or no leap second";
            break;
        case GNSENSORS_TIME_LIST_TOO_MANY: *error = path + ": more leap seconds than a table holds"; break;
        case GNSENSORS_TIME_LIST_BAD_TABLE:
            *error = path + ":" + std::to_string(line) + ": the steps do not form a leap-second table";
            break;
        default: *error = path + ": refused"; break;
    }
    return false;
}

UtcClock::UtcClock(const char *tool) : tool_(tool) { GetBuiltInLeapSecondTable(&table_); }

bool UtcClock::UseTable(const LeapSecondTable &table, const std::string &source, bool force)
{
    const auto expiry = [](const LeapSecondTable &t) {
        return (static_cast<int64_t>(t.expiryYear) * 100 + t.expiryMonth) * 100 + t.expiryDay;
    };
    // Expiry dates compare as numbers, 28 June 2025 being 20250628. On a tie the table already
    // held stays, and force skips the comparison.
    if (!force && expiry(table) <= expiry(table_)) {
        return false;
    }
    table_ = table;
    tableName_ = "the leap-second table of " + source;
    return true;
}

void UtcClock::UseBroadcast(const BroadcastUtc &broadcast)
{
    if (!hasBroadcast_) {
        hasBroadcast_ = true;
        broadcast_ = broadcast;
    }
}

bool UtcClock::ToUtc(const GpsTime &gps, double resolution, Epoch *utc)
{
    // Source choice and conversion both use the rounded time, so an epoch that rounds up to
    // validUntil already counts as past the broadcast set.
    const GpsTime rounded = RoundGpsTime(gps, resolution);
    Epoch t{};
    if (hasBroadcast_ && Before(rounded, broadcast_.validUntil)) {
        // A refusal by the broadcast parameters ends the conversion; the table is not tried
        // instead.
        if (GpsTime2UtcBroadcast(&rounded, &broadcast_.params, &t) != GNSENSORS_TIME_CONVERTED) {
            return false;
        }
        *utc = RoundCalendar(t, resolution);
        return true;
    }
    const int32_t result = GpsTime2UtcTable(&rounded, &table_, &t);
    // Only a refusal fails. A result past the table's validity still yields a UTC, with the
    // warning below.
    if (result == GNSENSORS_TIME_REFUSED) {
        return false;
    }
    const Epoch &until = broadcast_.validUntilUtc;
    // Reaching this point with a broadcast set means the epoch lies at or past its limit. The note
    // appears once per clock and is separate from the expiry warning, so one epoch can print both.
    if (hasBroadcast_ && !notedStale_) {
        notedStale_ = true;
        std::fprintf(
            stderr,
            "%s: note: %s UTC is past the validity of the navigation files' GPS-UTC parameters (to %s 00:00 UTC): "
            "UTC from %s instead\n",
            tool_.c_str(), FormatCalendar(t).c_str(), Date(until.year, until.month, until.day).c_str(),
            tableName_.c_str());
    }
    if (result == GNSENSORS_TIME_PAST_VALIDITY && !warned_) {
        warned_ = true;
        std::fprintf(stderr,
                     "%s: warning: %s UTC is past the validity of %s (to %s 00:00 UTC): a leap second "
                     "announced since would be missing from the UTC times\n",
                     tool_.c_str(), FormatCalendar(t).c_str(), tableName_.c_str(),
                     Date(table_.expiryYear, table_.expiryMonth, table_.expiryDay).c_str());
    }
    *utc = RoundCalendar(t, resolution);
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

// clock is used for UTC only; the GPST branch never touches it.
std::string FormatTimeLabel(const GpsTime &gps, TimeScale scale, UtcClock *clock)
{
    Epoch t{};
    if (scale == TimeScale::kGpst) {
        const GpsTime rounded = RoundGpsTime(gps, kLineResolution);
        GpsTime2Epoch(&rounded, &t);
        return FormatCalendar(t) + " GPST";
    }
    if (!clock->ToUtc(gps, kLineResolution, &t)) {
        // Drops whatever a refused conversion left in t, so FormatCalendar prints dashes instead
        // of a half-made date.
        t = Epoch{};
    }
    return FormatCalendar(t) + " UTC";
}

}  // namespace gns::tools

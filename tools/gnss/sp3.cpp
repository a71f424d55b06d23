// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/sp3.h"

#include <bitset>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace gns::files {
namespace {

// Reads SP3-c/d orbit files into an Sp3File and formats one back to text. The three read entry
// points differ only in where lines come from: each runs the reader built by Sp3Reader, which
// clears the result, then takes the header and the epochs from one cursor. Fields are found by
// fixed, zero-based columns, not by splitting at spaces, and FormatSp3 writes to the same columns.
// Missing positions and clocks travel as special values in the text and as valid flags in memory.
constexpr size_t kSatsPerPlusLine = 17;
constexpr int32_t kMinPlusLines = 5;    // SP3-c has exactly 5 satellite lines, SP3-d at least 5
constexpr double kBadClock = 999999.0;  // µs: the format's 999999.999999 marks a missing clock
constexpr size_t kRecordField = 14;     // F14.6

using Cursor = LineCursor;

// A prefix longer than s gives false, since substr then returns less than the prefix; an empty
// line is fine.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Year, month, day, hour, minute and second at columns 3, 8, 11, 14, 17 and 20 (the first line and every
// epoch line share them).
bool ReadTime(Cursor &c, std::string_view line, CivilTime *t)
{
    const bool ok = ParseInt(Columns(line, 3, 4), &t->year) && ParseInt(Columns(line, 8, 2), &t->month) &&
                    ParseInt(Columns(line, 11, 2), &t->day) && ParseInt(Columns(line, 14, 2), &t->hour) &&
                    ParseInt(Columns(line, 17, 2), &t->minute) && ParseReal(Columns(line, 20, 11), &t->second);
    if (!ok || !IsValidCivilTime(*t)) {
        return c.Fail("time missing or out of range");
    }
    return true;
}

// An identifier of a satellite system the readers do not keep: a capital letter outside GRESJCI and a number.
bool IsOtherSystem(std::string_view id)
{
    // For example "L51" and "L 5" are true, while "G05" is false because G is one of the kept
    // letters, and "L5" is false for its length.
    return id.size() == 3 && id[0] >= 'A' && id[0] <= 'Z' && std::strchr("GRESJCI", id[0]) == nullptr &&
           (id[1] == ' ' || (id[1] >= '0' && id[1] <= '9')) && id[2] >= '0' && id[2] <= '9';
}

int SystemIndex(char system)
{
    const char *const systems = "GRESJCI";
    const char *p = std::strchr(systems, system);
    // strchr also finds the terminating zero of its string, so '\0' needs its own test to give -1
    // and not 7.
    return p == nullptr || system == '\0' ? -1 : static_cast<int>(p - systems);
}

bool ReadHeader(Cursor &c, Sp3File *f)
{
    if (c.AtEnd()) {
        return c.FailAt(1, "empty file");
    }
    std::string_view line = c.Take();
    if (line.size() < 3 || line[0] != '#' || (line[1] != 'c' && line[1] != 'd')) {
        return c.Fail("first line does not start with #c or #d (SP3-c/d)");
    }
    f->version = line[1];
    f->dataType = line[2];
    if (f->dataType != 'P' && f->dataType != 'V') {
        return c.Fail("data type is neither P nor V");
    }
    if (!ReadTime(c, line, &f->start)) {
        return false;
    }
    if (!ParseInt(Columns(line, 32, 7), &f->epochCount) || f->epochCount < 0) {
        return c.Fail("number of epochs missing");
    }
    f->coordinateSystem = std::string(Trim(Columns(line, 46, 5)));
    if (c.AtEnd()) {
        return c.Fail("file ends after the first line");
    }
    line = c.Take();
    // Written as !(interval > 0) so that a NaN is rejected along with zero and negative values.
    if (!StartsWith(line, "##") || !ParseReal(Columns(line, 24, 14), &f->interval) || !(f->interval > 0.0)) {
        return c.Fail("second line is not ## with a positive epoch interval");
    }
    // Satellite lines: the count on the first, identifiers 17 a line. Satellites of systems the tools do not
    // use (SP3-d lists LEO satellites as Lnn, for one) count toward the stated number but are not kept.
    int32_t count = 0;
    int32_t listed = 0;
    int32_t plusLines = 0;
    // The space in the prefix matters: it ends the loop at the "++" lines, which the later header
    // loop skips.
    while (!c.AtEnd() && StartsWith(c.Peek(), "+ ")) {
        line = c.Take();
        if (plusLines == 0) {
            if (!ParseInt(Columns(line, 3, 3), &count) || count < 1 || count > kMaxSp3Satellites) {
                return c.Fail("satellite count missing or outside 1.." + std::to_string(kMaxSp3Satellites));
            }
        }
        for (size_t k = 0; k < kSatsPerPlusLine; ++k) {
            // The rest of the line past the stated count is filler and must not be parsed. With a
            // count of 20, the first line gives 17 identifiers, the second 3, and the remaining
            // lines none, though they still count toward kMinPlusLines.
            if (listed == count) {
                break;
            }
            const std::string_view id = Columns(line, 9 + 3 * k, 3);
            char system = ' ';
            int32_t prn = 0;
            if (IsOtherSystem(id)) {
                ++listed;
                continue;
            }
            if (!ParseSatellite(id, 'G', &system, &prn)) {
                return c.Fail("satellite identifier " + std::to_string(listed + 1) + " malformed");
            }
            f->satellites.emplace_back(system, prn);
            ++listed;
        }
        ++plusLines;
    }
    // The count must be reached exactly; the loop above cannot exceed it, so a mismatch means too
    // few lines.
    if (plusLines < kMinPlusLines || listed != count) {
        return c.Fail("satellite lines do not list the stated number of satellites");
    }
    bool haveTimeSystem = false;
    while (!c.AtEnd()) {
        const std::string_view peek = c.Peek();
        // The line is only peeked at, so ReadEpochs still finds the first epoch line, or the EOF
        // of a file without epochs, as its own first line.
        if (StartsWith(peek, "* ")) {
            return true;
        }
        if (StartsWith(peek, "EOF")) {
            return true;
        }
        line = c.Take();
        if (StartsWith(line, "++") || StartsWith(line, "%f") || StartsWith(line, "%i") || StartsWith(line, "/*")) {
            continue;
        }
        if (StartsWith(line, "%c")) {
            // Only the first %c line names the time system; later ones are skipped. A blank or the
            // placeholder "ccc" is taken as GPS.
            if (!haveTimeSystem) {
                const std::string_view ts = Trim(Columns(line, 9, 3));
                f->timeSystem = ts.empty() || ts == "ccc" ? "GPS" : std::string(ts);
                haveTimeSystem = true;
            }
            continue;
        }
        return c.Fail("unexpected header line (expected ++, %c, %f, %i, /* or the first epoch)");
    }
    return c.Fail("file ends inside the header");
}

bool ReadPosition(Cursor &c, std::string_view line, Sp3Position *p)
{
    if (!ParseSatellite(Columns(line, 1, 3), 'G', &p->system, &p->prn)) {
        return c.Fail("position record without a satellite identifier");
    }
    for (size_t i = 0; i < 3; ++i) {
        if (!ParseReal(Columns(line, 4 + kRecordField * i, kRecordField), &p->position[i])) {
            return c.Fail("position coordinate " + std::to_string(i + 1) + " is not a number");
        }
    }
    // Three exact zeros mark a missing position. A single zero coordinate is still valid.
    p->positionValid = p->position[0] != 0.0 || p->position[1] != 0.0 || p->position[2] != 0.0;
    // The clock follows the three coordinates: 4 + 3 * 14 = 46. A blank field is a missing clock,
    // not an error, whereas other text that is not a number fails the read.
    const std::string_view clock = Columns(line, 46, kRecordField);
    if (IsBlank(clock)) {
        p->clock = 0.0;
        p->clockValid = 0;
    } else if (!ParseReal(clock, &p->clock)) {
        return c.Fail("clock is not a number");
    } else {
        // A clock of 999999.999999 is stored but flagged invalid; 123.456789 is valid. The bound
        // is set slightly below the marker, so the test does not rest on an exact floating-point
        // match.
        p->clockValid = std::fabs(p->clock) < kBadClock;
    }
    return true;
}

}  // namespace

namespace {

bool ReadEpochs(Cursor &c, Sp3File *out)
{
    // Satellites already met in the current epoch, 100 slots for each of the seven kept systems.
    // It is cleared at every epoch line.
    std::bitset<7 * 100> seen;
    while (!c.AtEnd()) {
        const std::string_view line = c.Take();
        if (StartsWith(line, "EOF")) {
            return true;
        }
        if (IsBlank(line)) {
            continue;
        }
        if (StartsWith(line, "* ")) {
            // Tested before the epoch is added, so exactly kMaxSp3Epochs are accepted and the next
            // one fails.
            if (static_cast<int64_t>(out->epochs.size()) >= kMaxSp3Epochs) {
                return c.Fail("more than " + std::to_string(kMaxSp3Epochs) + " epochs");
            }
            Sp3Epoch epoch;
            if (!ReadTime(c, line, &epoch.time)) {
                return false;
            }
            out->epochs.push_back(std::move(epoch));
            seen.reset();
        } else if (line[0] == 'P') {
            if (out->epochs.empty()) {
                return c.Fail("position record before the first epoch line");
            }
            // Skipped before ReadPosition, as in the header, so these records reach neither the
            // duplicate test nor the result.
            if (IsOtherSystem(Columns(line, 1, 3))) {
                continue;
            }
            Sp3Position p;
            if (!ReadPosition(c, line, &p)) {
                return false;
            }
            // The key is system index times 100 plus number: G05 gives 5, and J02, with index 4,
            // gives 402.
            const size_t key = static_cast<size_t>(SystemIndex(p.system)) * 100 + static_cast<size_t>(p.prn);
            if (seen.test(key)) {
                return c.Fail("satellite listed twice in one epoch");
            }
            seen.set(key);
            out->epochs.back().satellites.push_back(p);
        } else if (line[0] == 'V' || StartsWith(line, "EP") || StartsWith(line, "EV")) {
            // Velocity and correlation records are checked for their place in the file, but their
            // contents are not kept.
            if (out->epochs.empty()) {
                return c.Fail("record before the first epoch line");
            }
        } else {
            return c.Fail("unexpected line (not *, P, V, EP, EV or EOF)");
        }
    }
    // SP3 files end with EOF, but a missing one loses nothing that was read.
    return !c.SourceFailed();
}

ReadFunction Sp3Reader(Sp3File *out)
{
    // The reader holds the bare pointer, so out must outlive the read. Earlier contents are
    // dropped at the start, and a failed read can leave out partly filled.
    return [out](Cursor &c) {
        *out = Sp3File{};
        return ReadHeader(c, out) && ReadEpochs(c, out);
    };
}

}  // namespace

bool ParseSp3(std::string text, Sp3File *out, ParseError *error)
{
    return ReadLinesOfText(std::move(text), error, Sp3Reader(out));
}

bool ReadSp3(const std::string &path, Sp3File *out, ParseError *error)
{
    return ReadLinesOfFile(path, error, Sp3Reader(out));
}

bool ReadSp3(LineSource &lines, Sp3File *out, ParseError *error) { return ReadLinesOf(lines, error, Sp3Reader(out)); }

namespace {

bool AppendLine(std::string *out, const char *format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs, so 256 or more means it was cut. Nothing
    // is appended then, and out keeps only whole lines.
    if (n < 0 || static_cast<size_t>(n) >= sizeof line) {
        return false;
    }
    out->append(line, static_cast<size_t>(n));
    out->push_back('\n');
    return true;
}

// A value in an F14.6 field, or false when it needs more than 14 characters.
bool FitsRecordField(double v) { return std::isfinite(v) && std::fabs(v) < 999999.9999995; }

// A time whose seconds, rounded to the 8 decimals of an F11.8 field, stay below 61.
bool TimeFits(const CivilTime &t) { return IsValidCivilTime(t) && t.second < 60.999999995; }

}  // namespace

std::string FormatSp3(const Sp3File &f)
{
    std::string out;
    const CivilTime &s = f.start;
    // The limits keep each field within its columns: 9999999 fills the 7 digits of the epoch
    // count, and an interval of 1e5 would need 15 characters where 14 are reserved. The negated
    // range test also turns down a NaN interval.
    if (!TimeFits(s) || !(f.interval >= 1e-6 && f.interval < 1e5) || f.epochCount < 0 || f.epochCount > 9999999 ||
        f.satellites.size() > static_cast<size_t>(kMaxSp3Satellites) || f.satellites.empty() ||
        (f.version != 'c' && f.version != 'd') || (f.dataType != 'P' && f.dataType != 'V') ||
        f.coordinateSystem.size() > 5 || f.timeSystem.size() > 3) {
        return {};
    }
    // Numbers with a decimal point go through FormatFixed, which ignores the locale.
    bool ok = AppendLine(&out, "#%c%c%4d %2d %2d %2d %2d %s %7d ORBIT %-5s FIT  GNS", f.version, f.dataType, s.year,
                         s.month, s.day, s.hour, s.minute, FormatFixed(s.second, 11, 8).c_str(), f.epochCount,
                         f.coordinateSystem.c_str());
    // ReadHeader takes only the interval, at column 24, from this line; the other fields are
    // written as zeros.
    ok = ok && AppendLine(&out, "## %4d %s %s %5d %s", 0, FormatFixed(0.0, 15, 8).c_str(),
                          FormatFixed(f.interval, 14, 8).c_str(), 0, FormatFixed(0.0, 15, 13).c_str());
    const size_t n = f.satellites.size();
    // Up to 85 satellites fit the minimum of 5 lines; above that the division rounds up, so 86
    // gives (86 + 16) / 17 = 6.
    const size_t plusLines = n > kSatsPerPlusLine * kMinPlusLines ? (n + kSatsPerPlusLine - 1) / kSatsPerPlusLine
                                                                  : static_cast<size_t>(kMinPlusLines);
    for (size_t l = 0; ok && l < plusLines; ++l) {
        std::string ids;
        for (size_t k = 0; k < kSatsPerPlusLine; ++k) {
            const size_t i = l * kSatsPerPlusLine + k;
            char id[8];
            if (i < n) {
                std::snprintf(id, sizeof id, "%c%02d", f.satellites[i].first, f.satellites[i].second % 100);
            } else {
                // Filler is as wide as an identifier, which keeps every line at 17 full slots.
                std::snprintf(id, sizeof id, "  0");
            }
            ids += id;
        }
        if (l == 0) {
            // The count lands in columns 3 to 5 and the identifiers start at column 9, where
            // ReadHeader looks for them.
            ok = AppendLine(&out, "+  %3zu   %s", n, ids.c_str());
        } else {
            ok = AppendLine(&out, "+        %s", ids.c_str());
        }
    }
    ok = ok && AppendLine(&out, "%%c M  cc %-3s ccc cccc cccc cccc cccc ccccc ccccc ccccc ccccc", f.timeSystem.c_str());
    ok = ok && AppendLine(&out, "/* written by the SP3 formatter of libgnsensors' tools");
    for (const Sp3Epoch &e : f.epochs) {
        const CivilTime &t = e.time;
        // Also catches a failed append from the lines before. An empty string is returned, never
        // the part built so far.
        if (!ok || !TimeFits(t)) {
            return {};
        }
        ok = AppendLine(&out, "*  %4d %2d %2d %2d %2d %s", t.year, t.month, t.day, t.hour, t.minute,
                        FormatFixed(t.second, 11, 8).c_str());
        for (const Sp3Position &p : e.satellites) {
            const double x = p.positionValid ? p.position[0] : 0.0;
            const double y = p.positionValid ? p.position[1] : 0.0;
            const double z = p.positionValid ? p.position[2] : 0.0;
            // Invalid values are written as the markers ReadPosition recognises, zeros for the
            // position and 999999.999999 for the clock, so the flags survive a round trip.
            const double clock = p.clockValid ? p.clock : 999999.999999;
            if (!ok || !FitsRecordField(x) || !FitsRecordField(y) || !FitsRecordField(z) ||
                !(std::isfinite(clock) && std::fabs(clock) < 9999999.9999995)) {
                return {};
            }
            // The four numbers have no separators: they start at columns 4, 18, 32 and 46, and one
            // character too many would shift all that follow.
            ok = AppendLine(&out, "P%c%02d%s%s%s%s", p.system, p.prn % 100, FormatFixed(x, 14, 6).c_str(),
                            FormatFixed(y, 14, 6).c_str(), FormatFixed(z, 14, 6).c_str(),
                            FormatFixed(clock, 14, 6).c_str());
        }
    }
    ok = ok && AppendLine(&out, "EOF");
    return ok ? out : std::string();
}

}  // namespace gns::files

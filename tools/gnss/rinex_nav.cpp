// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/rinex_nav.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace gns::files {
namespace {

// Turns the fixed-column text of RINEX 2 and 3 navigation files into a NavFile and formats single
// records back to RINEX 3 lines. The public readers differ only in where the lines come from: each
// hands NavReader's function to a line helper. That function clears the output, reads the header,
// then passes record lines to the RINEX 2 or 3 record reader. The header must come first, because
// its version picks the column layout and its system or file type decides how satellites are
// named. Both record readers collect a flat array of numbers, which MakeKepler or MakeGlonass maps
// to named fields.
constexpr size_t kLabelColumn = 60;
constexpr size_t kFieldWidth = 19;  // D19.12
// The RINEX 2 time ends with a seconds field of 5 columns at column 17, so the clock terms start
// at 17 + 5 = 22.
constexpr size_t kV2FirstLineField = 22;
constexpr size_t kV2OrbitField = 3;
// One more than in RINEX 2: a three-character satellite, a four-digit year and whole seconds at
// column 21 fill columns 0..22.
constexpr size_t kV3FirstLineField = 23;
constexpr size_t kV3OrbitField = 4;
// Broadcast orbit lines after the first line of a record, by system.
constexpr int32_t kKeplerOrbitLines = 7;
constexpr int32_t kGlonassOrbitLines = 3;
constexpr int32_t kGlonassOrbitLinesFrom305 = 4;
constexpr int32_t kSbasOrbitLines = 3;
// Fit intervals of a flag 0 (IS-GPS-200 and IS-QZSS), h.
constexpr double kGpsFitHours = 4.0;
constexpr double kQzssFitHours = 2.0;
// GLONASS frequency numbers -7..-1 as an unsigned byte.
constexpr double kByteValues = 256.0;
// 256 - 7 = 249 stands for channel -7, and 256 - 1 = 255 for channel -1.
constexpr double kUnsignedChannelFirst = kByteValues - 7.0;
constexpr double kUnsignedChannelLast = kByteValues - 1.0;
// Values a record holds: 3 on the first line, 4 on each orbit line.
constexpr int32_t kMaxRecordValues = 3 + 4 * kKeplerOrbitLines;

// Trimming lets a label padded with blanks to its 20 columns compare equal to the bare text.
std::string_view Label(std::string_view line) { return Trim(Columns(line, kLabelColumn, 20)); }

using Cursor = LineCursor;

// Reads four adjacent fields of 12 columns. With first = 2 (ION ALPHA, ION BETA) they start at 2,
// 14, 26 and 38; with first = 5 (IONOSPHERIC CORR) at 5, 17, 29 and 41. A failure can leave the
// earlier coefficients already stored, so callers set their has flag only after success.
bool ReadFourCoefficients(Cursor &c, std::string_view line, size_t first, std::array<double, 4> *out)
{
    for (size_t k = 0; k < 4; ++k) {
        if (!ParseReal(Columns(line, first + 12 * k, 12), &(*out)[k])) {
            return c.Fail("ionosphere coefficient " + std::to_string(k) + " is not a number");
        }
    }
    return true;
}

// Largest week a header may name: the year 2100.
constexpr int32_t kMaxWeek = 6300;
constexpr int32_t kMaxLeapSeconds = 127;  // delta t_LSF is a signed byte in the message
constexpr int32_t kWeekDays = 7;
constexpr int32_t kSecondsPerWeek = 604800;

// The fields after the count of a LEAP SECONDS line: delta t_LSF, WN_LSF, DN (I6 each), all blank or all given.
bool ReadLeapSecondEvent(Cursor &c, std::string_view line, NavHeader *h)
{
    const std::string_view system = Trim(Columns(line, 24, 3));
    // A blank system leaves the default set in NavHeader in place.
    if (!system.empty()) {
        h->leapSecondsTimeSystem = std::string(system);
    }
    const std::string_view future = Columns(line, 6, 6), week = Columns(line, 12, 6), day = Columns(line, 18, 6);
    // A line with the count alone is valid: it succeeds with hasLeapSecondEvent still false. If
    // just some of the three are blank, the line goes on to the parses below.
    if (IsBlank(future) && IsBlank(week) && IsBlank(day)) {
        return true;
    }
    if (!ParseInt(future, &h->futureLeapSeconds) || !ParseInt(week, &h->leapSecondWeek) ||
        !ParseInt(day, &h->leapSecondDay) || h->futureLeapSeconds < -kMaxLeapSeconds ||
        h->futureLeapSeconds > kMaxLeapSeconds || h->leapSecondWeek < 0 || h->leapSecondWeek > kMaxWeek ||
        h->leapSecondDay < 0 || h->leapSecondDay > kWeekDays) {
        return c.Fail("LEAP SECONDS future count, week and day are not numbers in range");
    }
    // Set last, so the flag is true only when all three values have parsed and passed their
    // ranges.
    h->hasLeapSecondEvent = true;
    return true;
}

// RINEX 3 TIME SYSTEM CORR (A4, 1X, D17.10, D16.9, I7, I5) or RINEX 2 DELTA-UTC: A0,A1,T,W (3X, 2D19.12, 2I9).
bool ReadTimeCorrection(Cursor &c, std::string_view line, bool v3, NavHeader *h)
{
    TimeSystemCorrection t;
    // The RINEX 2 line carries no type field, so its type is filled in here and Correction("GPUT")
    // works for both versions.
    t.type = v3 ? std::string(Columns(line, 0, 4)) : std::string("GPUT");
    const std::string_view a0 = v3 ? Columns(line, 5, 17) : Columns(line, 3, 19);
    const std::string_view a1 = v3 ? Columns(line, 22, 16) : Columns(line, 22, 19);
    const std::string_view tref = v3 ? Columns(line, 38, 7) : Columns(line, 41, 9);
    const std::string_view week = v3 ? Columns(line, 45, 5) : Columns(line, 50, 9);
    bool ok = t.type.size() == 4 && ParseReal(a0, &t.a0) && ParseReal(a1, &t.a1);
    // Together with the length test above, this accepts exactly four capital letters, so a short
    // or blank type is refused.
    for (const char ch : t.type) {
        ok = ok && ch >= 'A' && ch <= 'Z';
    }
    // GLONASS corrections leave the reference time blank.
    ok = ok && (IsBlank(tref) || ParseInt(tref, &t.referenceSeconds)) &&
         (IsBlank(week) || ParseInt(week, &t.referenceWeek));
    // The reference time is a second within a week, 0..604799; 604800 would already be the start
    // of the next week. Fields left blank keep their default 0 and pass.
    if (!ok || t.referenceSeconds < 0 || t.referenceSeconds >= kSecondsPerWeek || t.referenceWeek < 0 ||
        t.referenceWeek > kMaxWeek) {
        return c.Fail(std::string(v3 ? "TIME SYSTEM CORR" : "DELTA-UTC: A0,A1,T,W") +
                      " is not a correction (type, a0, a1, reference time and week)");
    }
    h->timeCorrections.push_back(std::move(t));
    return true;
}

// Fills the header and leaves the cursor just after END OF HEADER, where the records begin. Lines
// with other labels are skipped, while a known label with bad content fails the whole read.
bool ReadHeader(Cursor &c, NavHeader *h)
{
    if (c.AtEnd()) {
        return c.FailAt(1, "empty file");
    }
    std::string_view line = c.Take();
    if (Label(line) != "RINEX VERSION / TYPE") {
        return c.Fail("first line is not RINEX VERSION / TYPE");
    }
    // Major versions 2 and 3 are accepted; 4.0 and above are refused.
    if (!ParseReal(Columns(line, 0, 9), &h->version) || h->version < 2.0 || h->version >= 4.0) {
        return c.Fail("RINEX version missing or not 2.xx/3.xx");
    }
    const std::string_view type = Columns(line, 20, 1);
    // strchr also finds the terminating null of its string, so a null character in the type column
    // would count as a match without the last test.
    if (type.empty() || std::strchr("NGHJE", type[0]) == nullptr || type[0] == '\0') {
        return c.Fail("not a navigation file (type is not N, G or H)");
    }
    h->fileType = type[0];
    // The same 3.0 bound selects the record reader in NavReader, so 'M' never reaches
    // ReadRecordV2.
    if (h->version >= 3.0) {
        h->recordSystem = 'M';
    } else {
        // RINEX 2.12 names a QZSS or Galileo file by the type letter or, beside N, by the system in column 41.
        const std::string_view system = Columns(line, 40, 1);
        const char named = h->fileType == 'J' || h->fileType == 'E'
                               ? h->fileType
                               : (h->fileType == 'N' && (system == "J" || system == "E") ? system[0] : ' ');
        // A named system moves to recordSystem and the type becomes N: type J gives N with J, and
        // type N with E in column 41 also gives N with E. Otherwise G maps to R, H to S and a
        // plain N to G.
        if (named != ' ') {
            h->fileType = 'N';
            h->recordSystem = named;
        } else {
            h->recordSystem = h->fileType == 'G' ? 'R' : h->fileType == 'H' ? 'S' : 'G';
        }
    }
    // Header lines may come in any order. A repeated ionosphere or leap second line overwrites the
    // earlier values, while each time correction is appended.
    while (!c.AtEnd()) {
        line = c.Take();
        const std::string_view label = Label(line);
        if (label == "END OF HEADER") {
            return true;
        }
        if (label == "ION ALPHA") {
            if (!ReadFourCoefficients(c, line, 2, &h->ionoAlpha)) {
                return false;
            }
            h->hasIonoAlpha = true;
        } else if (label == "ION BETA") {
            if (!ReadFourCoefficients(c, line, 2, &h->ionoBeta)) {
                return false;
            }
            h->hasIonoBeta = true;
        } else if (label == "IONOSPHERIC CORR") {
            // Only the two GPS coefficient sets are kept; lines for other systems are passed over
            // without being checked.
            const std::string_view which = Columns(line, 0, 4);
            if (which == "GPSA") {
                if (!ReadFourCoefficients(c, line, 5, &h->ionoAlpha)) {
                    return false;
                }
                h->hasIonoAlpha = true;
            } else if (which == "GPSB") {
                if (!ReadFourCoefficients(c, line, 5, &h->ionoBeta)) {
                    return false;
                }
                h->hasIonoBeta = true;
            }
        } else if (label == "LEAP SECONDS") {
            if (!ParseInt(Columns(line, 0, 6), &h->leapSeconds) || h->leapSeconds < 0 || h->leapSeconds > 100) {
                return c.Fail("LEAP SECONDS is not a count in 0..100");
            }
            h->hasLeapSeconds = true;
            // The same line may also describe an event; a malformed event fails the header even
            // though the count was good.
            if (!ReadLeapSecondEvent(c, line, h)) {
                return false;
            }
        } else if (label == "TIME SYSTEM CORR" || label == "DELTA-UTC: A0,A1,T,W") {
            if (!ReadTimeCorrection(c, line, label == "TIME SYSTEM CORR", h)) {
                return false;
            }
        }
    }
    // Reached only when the lines run out before END OF HEADER.
    return c.Fail("file ends inside the header");
}

// The values of a record: 3 on the first line from column firstColumn, then 4 on each of orbitLines lines
// from column orbitColumn. Blank fields read as 0.
bool ReadValues(Cursor &c, std::string_view first, size_t firstColumn, int32_t orbitLines, size_t orbitColumn,
                double *values)
{
    for (size_t k = 0; k < 3; ++k) {
        if (!ParseRealOrZero(Columns(first, firstColumn + kFieldWidth * k, kFieldWidth), &values[k])) {
            return c.Fail("clock term " + std::to_string(k) + " is not a number");
        }
    }
    for (int32_t i = 0; i < orbitLines; ++i) {
        // Blank fields are allowed but missing lines are not: each orbit line must be present even
        // if it holds no values.
        if (c.AtEnd()) {
            return c.Fail("file ends inside a navigation record");
        }
        const std::string_view line = c.Take();
        // The leading columns of an orbit line are blank, whereas a new record has its satellite
        // there. A record that is cut short is therefore reported instead of taking the next
        // record's numbers as its own.
        if (!IsBlank(Columns(line, 0, orbitColumn))) {
            return c.Fail("broadcast orbit line does not start with " + std::to_string(orbitColumn) + " blanks");
        }
        for (size_t k = 0; k < 4; ++k) {
            // The three clock terms take slots 0..2. Orbit line i = 2, field k = 1 goes to 3 + 4 *
            // 2 + 1 = 12.
            const size_t slot = 3 + 4 * static_cast<size_t>(i) + k;
            double v = 0.0;
            if (!ParseRealOrZero(Columns(line, orbitColumn + kFieldWidth * k, kFieldWidth), &v)) {
                return c.Fail("broadcast orbit " + std::to_string(i + 1) + " field " + std::to_string(k + 1) +
                              " is not a number");
            }
            // Seven orbit lines end at slot 3 + 4 * 6 + 3 = 30, the last of the 31; the test keeps
            // a larger line count from writing past the array.
            if (slot < static_cast<size_t>(kMaxRecordValues)) {
                values[slot] = v;
            }
        }
    }
    return true;
}

// Seconds are read as a real number here, unlike in RINEX 3, where the field holds whole seconds.
bool ReadTimeV2(Cursor &c, std::string_view line, CivilTime *t)
{
    int32_t year = 0;
    const bool ok = ParseInt(Columns(line, 3, 2), &year) && ParseInt(Columns(line, 6, 2), &t->month) &&
                    ParseInt(Columns(line, 9, 2), &t->day) && ParseInt(Columns(line, 12, 2), &t->hour) &&
                    ParseInt(Columns(line, 15, 2), &t->minute) && ParseReal(Columns(line, 17, 5), &t->second);
    // FullYear is called only with a two-digit year; anything else becomes -1, which leaves the
    // refusal to the check below.
    t->year = ok && year >= 0 && year <= 99 ? FullYear(year) : -1;
    if (!ok || !IsValidCivilTime(*t)) {
        return c.Fail("record time missing or out of range");
    }
    return true;
}

bool ReadTimeV3(Cursor &c, std::string_view line, CivilTime *t)
{
    // CivilTime keeps seconds as a real number, so the integer field is parsed into a local and
    // then converted.
    int32_t second = 0;
    const bool ok = ParseInt(Columns(line, 4, 4), &t->year) && ParseInt(Columns(line, 9, 2), &t->month) &&
                    ParseInt(Columns(line, 12, 2), &t->day) && ParseInt(Columns(line, 15, 2), &t->hour) &&
                    ParseInt(Columns(line, 18, 2), &t->minute) && ParseInt(Columns(line, 21, 2), &second);
    t->second = second;
    if (!ok || !IsValidCivilTime(*t)) {
        return c.Fail("record time missing or out of range");
    }
    return true;
}

// Expects at least 29 values in v: 3 clock terms and the first 26 orbit values. The two spare
// fields at the end of the seventh orbit line are not stored.
KeplerRecord MakeKepler(char system, int32_t prn, const CivilTime &toc, const double *v)
{
    KeplerRecord r;
    r.system = system;
    r.prn = prn;
    r.toc = toc;
    // The order of this list is the file format: entry i receives v[i], so moving, adding or
    // dropping an entry shifts every later field. FormatRinex3Record writes the same order.
    double *const fields[] = {
        &r.af0,      &r.af1,     &r.af2,      &r.iode,   &r.crs,      &r.deltaN,     &r.m0,
        &r.cuc,      &r.e,       &r.cus,      &r.sqrtA,  &r.toe,      &r.cic,        &r.omega0,
        &r.cis,      &r.i0,      &r.crc,      &r.omega,  &r.omegaDot, &r.idot,       &r.codesOrSources,
        &r.week,     &r.l2pFlag, &r.accuracy, &r.health, &r.tgd,      &r.iodcOrTgd2, &r.transmissionTime,
        &r.fitOrAodc};
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
        *fields[i] = v[i];
    }
    // For GPS a blank (0) or a flag of 1 gives 4 h and a written 6 stays 6. For QZSS 0 and 1 give
    // 2 h and a written 4 stays 4. Other systems keep the default 0.
    if (system == 'G') {
        r.fitIntervalHours = r.fitOrAodc < kGpsFitHours ? kGpsFitHours : r.fitOrAodc;
    } else if (system == 'J') {
        r.fitIntervalHours = r.fitOrAodc < kQzssFitHours ? kQzssFitHours : r.fitOrAodc;
    }
    return r;
}

// The slot number has the range its caller checked; it is not narrowed here.
GlonassRecord MakeGlonass(int32_t slot, const CivilTime &toc, const double *v)
{
    GlonassRecord r;
    r.slot = slot;
    r.toc = toc;
    r.clockBias = v[0];
    r.gammaN = v[1];
    r.frameTime = v[2];
    // Each orbit line holds one axis: position, velocity, acceleration, then one other value. For
    // axis 1 these are v[7], v[8] and v[9], and the fourth values of the three lines are v[6],
    // v[10] and v[14].
    for (size_t axis = 0; axis < 3; ++axis) {
        r.position[axis] = v[3 + 4 * axis];
        r.velocity[axis] = v[4 + 4 * axis];
        r.acceleration[axis] = v[5 + 4 * axis];
    }
    r.health = v[6];
    // Some writers print the frequency number as the message's unsigned byte: 249..255 for -7..-1.
    r.frequencyNumber = v[10] >= kUnsignedChannelFirst && v[10] <= kUnsignedChannelLast ? v[10] - kByteValues : v[10];
    r.ageOfOperation = v[14];
    return r;
}

// Must run before a record is added, so that both lists together hold at most kMaxNavRecords.
// Skipped systems add nothing to the total.
bool CheckRoom(Cursor &c, const NavFile &out)
{
    if (static_cast<int64_t>(out.kepler.size() + out.glonass.size()) >= kMaxNavRecords) {
        return c.Fail("more than " + std::to_string(kMaxNavRecords) + " records");
    }
    return true;
}

bool ReadRecordV2(Cursor &c, std::string_view line, NavFile *out)
{
    // RINEX 2 record lines carry only a number, so the system comes from the header.
    const char system = out->header.recordSystem;
    int32_t prn = 0;
    if (!ParseInt(Columns(line, 0, 2), &prn) || prn < 1 || prn > 99) {
        return c.Fail("record does not start with a satellite number 1..99");
    }
    CivilTime toc;
    if (!ReadTimeV2(c, line, &toc)) {
        return false;
    }
    // Zeroed because a three-line record fills only 3 + 12 = 15 of the 31 slots.
    double v[kMaxRecordValues] = {};
    const bool kepler = system == 'G' || system == 'J' || system == 'E';
    const int32_t orbitLines = kepler ? kKeplerOrbitLines : kGlonassOrbitLines;
    if (!ReadValues(c, line, kV2FirstLineField, orbitLines, kV2OrbitField, v) || !CheckRoom(c, *out)) {
        return false;
    }
    // An SBAS record matches neither branch: its lines have been consumed, which puts the cursor
    // at the next record, and its values are dropped.
    if (kepler) {
        out->kepler.push_back(MakeKepler(system, prn, toc, v));
    } else if (system == 'R') {
        out->glonass.push_back(MakeGlonass(prn, toc, v));
    }
    return true;
}

bool ReadRecordV3(Cursor &c, std::string_view line, NavFile *out)
{
    char system = ' ';
    int32_t prn = 0;
    // In a GLONASS file R is passed as the system to fall back on; in other files a blank is
    // passed.
    if (!ParseSatellite(Columns(line, 0, 3), out->header.fileType == 'G' ? 'R' : ' ', &system, &prn)) {
        return c.Fail("record does not start with a satellite identifier");
    }
    CivilTime toc;
    if (!ReadTimeV3(c, line, &toc)) {
        return false;
    }
    double v[kMaxRecordValues] = {};
    int32_t orbitLines = kKeplerOrbitLines;
    // The bound of 3.045 lies midway between 3.04 and 3.05, so the rounding of a decimal version
    // cannot put it on the wrong side. The fourth line must be consumed to reach the next record,
    // but its values land in slots 15..18, which MakeGlonass does not read.
    if (system == 'R') {
        // RINEX 3.05 adds a fourth line (status flags, group delay, URAI, health flags).
        orbitLines = out->header.version >= 3.045 ? kGlonassOrbitLinesFrom305 : kGlonassOrbitLines;
    } else if (system == 'S') {
        orbitLines = kSbasOrbitLines;
    }
    if (!ReadValues(c, line, kV3FirstLineField, orbitLines, kV3OrbitField, v) || !CheckRoom(c, *out)) {
        return false;
    }
    // Satellites of other systems are read with their full line count and then dropped, so that
    // the following record is still found.
    if (system == 'G' || system == 'J' || system == 'E' || system == 'C') {
        out->kepler.push_back(MakeKepler(system, prn, toc, v));
    } else if (system == 'R') {
        out->glonass.push_back(MakeGlonass(prn, toc, v));
    }
    return true;
}

}  // namespace

// If a type occurs more than once, the first in file order is returned. The pointer refers into
// timeCorrections, so it lasts only until that vector changes or the header is destroyed.
const TimeSystemCorrection *NavHeader::Correction(std::string_view type) const
{
    for (const TimeSystemCorrection &t : timeCorrections) {
        if (t.type == type) {
            return &t;
        }
    }
    return nullptr;
}

namespace {

// The returned function keeps the bare pointer, so out must outlive its run. It resets out first,
// so nothing from an earlier read survives, and a failure later on can leave a partly filled
// result.
ReadFunction NavReader(NavFile *out)
{
    return [out](Cursor &c) {
        *out = NavFile{};
        if (!ReadHeader(c, &out->header)) {
            return false;
        }
        const bool v3 = out->header.version >= 3.0;
        return ReadRecords(c, [&c, out, v3](std::string_view line) {
            return v3 ? ReadRecordV3(c, line, out) : ReadRecordV2(c, line, out);
        });
    };
}

// A value as a D19.12 field holds it ("%19.12E"), or false when the exponent needs three digits.
bool AppendField(std::string *out, double v)
{
    // Values from 9.9999999999995e99 up would round at 12 decimals to 1.0E+100, and those below
    // 1e-99 would need E-100 or lower. Zero has no such exponent and is exempt; infinities and NaN
    // are refused.
    if (!std::isfinite(v) || (v != 0.0 && (std::fabs(v) >= 9.9999999999995e99 || std::fabs(v) < 1e-99))) {
        return false;
    }
    out->append(FormatScientific(v, 19, 12));
    return true;
}

// May already have appended part of the line when it returns false, so the caller must discard the
// string.
bool AppendFirstLine(std::string *out, char system, int32_t prn, const CivilTime &t, const double *clock)
{
    char head[32];
    // The text is 3 + 5 + 5 * 3 = 23 characters long, so the first clock term starts at
    // kV3FirstLineField. The remainders keep non-negative numbers within their columns, and the
    // fraction of a second is cut because the field holds whole seconds.
    std::snprintf(head, sizeof head, "%c%02d %04d %02d %02d %02d %02d %02d", system, prn % 100, t.year % 10000,
                  t.month % 100, t.day % 100, t.hour % 100, t.minute % 100, static_cast<int>(t.second) % 100);
    out->append(head);
    for (int i = 0; i < 3; ++i) {
        if (!AppendField(out, clock[i])) {
            return false;
        }
    }
    out->push_back('\n');
    return true;
}

// Starts a line before every fourth value and ends it after the fourth or the last. The 26 orbit
// values of a KeplerRecord make six full lines and one of two values; the 12 of a GlonassRecord
// make three full lines.
bool AppendOrbitLines(std::string *out, const double *v, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (i % 4 == 0) {
            out->append("    ");
        }
        if (!AppendField(out, v[i])) {
            return false;
        }
        if (i % 4 == 3 || i + 1 == count) {
            out->push_back('\n');
        }
    }
    return true;
}

}  // namespace

bool ReadRinexNav(LineSource &lines, NavFile *out, ParseError *error)
{
    return ReadLinesOf(lines, error, NavReader(out));
}

bool ParseRinexNav(std::string text, NavFile *out, ParseError *error)
{
    return ReadLinesOfText(std::move(text), error, NavReader(out));
}

bool ReadRinexNav(const std::string &path, NavFile *out, ParseError *error)
{
    return ReadLinesOfFile(path, error, NavReader(out));
}

// Writes the raw fitOrAodc, not fitIntervalHours, which MakeKepler derives again on reading.
// Returns an empty string if a value does not fit its field.
std::string FormatRinex3Record(const KeplerRecord &r)
{
    const double clock[3] = {r.af0, r.af1, r.af2};
    // Must stay in step with the list in MakeKepler from iode onwards, since position alone
    // identifies a value.
    const double orbit[] = {r.iode,
                            r.crs,
                            r.deltaN,
                            r.m0,
                            r.cuc,
                            r.e,
                            r.cus,
                            r.sqrtA,
                            r.toe,
                            r.cic,
                            r.omega0,
                            r.cis,
                            r.i0,
                            r.crc,
                            r.omega,
                            r.omegaDot,
                            r.idot,
                            r.codesOrSources,
                            r.week,
                            r.l2pFlag,
                            r.accuracy,
                            r.health,
                            r.tgd,
                            r.iodcOrTgd2,
                            r.transmissionTime,
                            r.fitOrAodc};
    std::string out;
    if (!AppendFirstLine(&out, r.system, r.prn, r.toc, clock) ||
        !AppendOrbitLines(&out, orbit, sizeof orbit / sizeof orbit[0])) {
        return {};
    }
    return out;
}

std::string FormatRinex3Record(const GlonassRecord &r)
{
    const double clock[3] = {r.clockBias, r.gammaN, r.frameTime};
    // One axis per row, matching the slots MakeGlonass reads. The frequency number goes out as
    // decoded, so a channel read as 255 is written as -1.
    const double orbit[] = {r.position[0], r.velocity[0], r.acceleration[0], r.health,
                            r.position[1], r.velocity[1], r.acceleration[1], r.frequencyNumber,
                            r.position[2], r.velocity[2], r.acceleration[2], r.ageOfOperation};
    std::string out;
    if (!AppendFirstLine(&out, 'R', r.slot, r.toc, clock) ||
        !AppendOrbitLines(&out, orbit, sizeof orbit / sizeof orbit[0])) {
        // The partly built text is dropped, so a caller gets either a whole record or nothing.
        return {};
    }
    return out;
}

}  // namespace gns::files

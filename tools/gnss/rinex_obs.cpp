// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/rinex_obs.h"

#include <cstring>

#include "tools/gnss/text_source.h"

namespace gns::files {
namespace {

// Columns of the header's label, and of RINEX 2 and 3 observation fields.
constexpr size_t kLabelColumn = 60;
// A field is 14 columns of value plus two more columns of flags. ReadValues steps by the full 16
// but parses only the first 14, so the flags never run into the number.
constexpr size_t kObsFieldWidth = 16;
constexpr size_t kObsValueWidth = 14;
constexpr int32_t kV2ObsPerLine = 5;
// Twelve identifiers of three columns starting at column 32 end at column 68, which is where the
// receiver clock offset of a RINEX 2 epoch line begins.
constexpr int32_t kV2SatsPerLine = 12;
// The ninth code starts at column 10 + 6 * 8 = 58 and ends just before the label at column 60.
constexpr int32_t kV2TypesPerLine = 9;
constexpr int32_t kV3TypesPerLine = 13;

std::string_view Label(std::string_view line) { return Trim(Columns(line, kLabelColumn, 20)); }

using Cursor = LineCursor;

// Reads the types of a "# / TYPES OF OBSERV" (RINEX 2) or "SYS / # / OBS TYPES" (RINEX 3) item from its
// first line and as many continuation lines as the count needs.
bool ReadTypes(Cursor &c, std::string_view first, bool v3, std::vector<std::string> *types, char *system)
{
    // A RINEX 3 line has the system letter in column 0 and the count in columns 3 to 5; a RINEX 2
    // line has no letter and gives the count in columns 0 to 5.
    const size_t countWidth = v3 ? 3 : 6;
    const size_t countColumn = v3 ? 3 : 0;
    int32_t count = 0;
    // At least one type: a satellite then takes at least one line, so what a file holds grows with its lines.
    if (!ParseInt(Columns(first, countColumn, countWidth), &count) || count < 1 || count > kMaxObsTypes) {
        return c.Fail("observation type count missing or outside 1.." + std::to_string(kMaxObsTypes));
    }
    *system = v3 ? first[0] : ' ';
    if (v3 && std::strchr("GRESJCI", *system) == nullptr) {
        return c.Fail("unknown satellite system in SYS / # / OBS TYPES");
    }
    const int32_t perLine = v3 ? kV3TypesPerLine : kV2TypesPerLine;
    std::string_view line = first;
    types->clear();
    for (int32_t i = 0; i < count; ++i) {
        // Moves to a continuation line only when another code is still due, so a list that exactly
        // fills its line takes no extra one. Twenty RINEX 3 types, for example, take a new line at
        // i = 13 only, leaving seven codes on it.
        if (i > 0 && i % perLine == 0) {
            if (c.AtEnd()) {
                return c.Fail("observation type list ends with the file");
            }
            line = c.Take();
            const std::string_view label = Label(line);
            // Without this check a count larger than its list would take codes out of whatever
            // header item comes next.
            if (label != "# / TYPES OF OBSERV" && label != "SYS / # / OBS TYPES") {
                return c.Fail("observation type list continues on a line labelled otherwise");
            }
        }
        // Position within the current line. For i = 14 in RINEX 3, k is 1 and the code is read
        // from columns 11 to 13; for i = 10 in RINEX 2, k is also 1 and the code is in columns 16
        // and 17.
        const size_t k = static_cast<size_t>(i % perLine);
        const std::string_view code = v3 ? Columns(line, 7 + 4 * k, 3) : Columns(line, 10 + 6 * k, 2);
        const std::string_view trimmed = Trim(code);
        // RINEX 3 codes have three characters, but receivers also list their own two-character types (a
        // channel number as "X1"): any code without inner blanks is kept, so the columns after it line up,
        // and the tools ignore codes they do not look for.
        if (v3 ? (trimmed.size() < 2 || trimmed.find(' ') != std::string_view::npos) : trimmed.size() != 2) {
            return c.Fail("observation type " + std::to_string(i + 1) + " is missing or malformed");
        }
        types->emplace_back(trimmed);
    }
    return true;
}

bool ReadObsHeader(Cursor &c, ObsHeader *h)
{
    if (c.AtEnd()) {
        return c.FailAt(1, "empty file");
    }
    std::string_view line = c.Take();
    if (Label(line) != "RINEX VERSION / TYPE") {
        return c.Fail("first line is not RINEX VERSION / TYPE");
    }
    if (!ParseReal(Columns(line, 0, 9), &h->version) || h->version < 2.0 || h->version >= 4.0) {
        return c.Fail("RINEX version missing or not 2.xx/3.xx");
    }
    if (Columns(line, 20, 1) != "O") {
        return c.Fail("not an observation file (type is not O)");
    }
    const std::string_view sys = Columns(line, 40, 1);
    // A blank system column means GPS. The letter kept here matters later: ReadEpochV2 hands it to
    // ParseSatellite as the system to fall back on.
    h->fileSystem = sys.empty() || sys == " " ? 'G' : sys[0];
    if (std::strchr("GRESJCIM", h->fileSystem) == nullptr) {
        return c.Fail("unknown satellite system in RINEX VERSION / TYPE");
    }
    const bool v3 = h->version >= 3.0;
    bool haveTypes = false;
    // Items may come in any order and unknown labels are passed over. The only successful way out
    // is END OF HEADER; running out of lines is a failure.
    while (!c.AtEnd()) {
        line = c.Take();
        const std::string_view label = Label(line);
        if (label == "END OF HEADER") {
            // Without types no observation field could be given a meaning, so the header is
            // refused here rather than at the first epoch.
            if (!haveTypes) {
                return c.Fail("header ends without observation types");
            }
            return true;
        }
        if (label == "MARKER NAME") {
            h->markerName = std::string(Trim(Columns(line, 0, 60)));
        } else if (label == "APPROX POSITION XYZ") {
            // Three fields of 14 columns, so Y is read from columns 14 to 27. The flag is set only
            // after all three have parsed, because a failure part way leaves the earlier ones
            // already stored.
            for (size_t i = 0; i < 3; ++i) {
                if (!ParseReal(Columns(line, 14 * i, 14), &h->approxPosition[i])) {
                    return c.Fail("APPROX POSITION XYZ is not three numbers");
                }
            }
            h->hasApproxPosition = true;
        } else if (label == "ANTENNA: DELTA H/E/N") {
            for (size_t i = 0; i < 3; ++i) {
                if (!ParseReal(Columns(line, 14 * i, 14), &h->antennaDeltaHen[i])) {
                    return c.Fail("ANTENNA: DELTA H/E/N is not three numbers");
                }
            }
        } else if (label == "INTERVAL") {
            if (!ParseReal(Columns(line, 0, 10), &h->interval) || h->interval < 0.0) {
                return c.Fail("INTERVAL is not a non-negative number");
            }
        } else if ((!v3 && label == "# / TYPES OF OBSERV") || (v3 && label == "SYS / # / OBS TYPES")) {
            std::vector<std::string> types;
            char system = ' ';
            // ReadTypes takes the continuation lines from the cursor itself, so the next pass of
            // this loop starts at the item after the whole list.
            if (!ReadTypes(c, line, v3, &types, &system)) {
                return false;
            }
            if (!v3) {
                // RINEX 2 has one list for all systems. It is copied under each letter so that
                // TypesOf works the same way for both versions; clearing first means a repeated
                // item replaces the earlier list instead of adding to it.
                h->types.clear();
                for (const char s : std::string_view("GRESJCI")) {
                    h->types.emplace_back(s, types);
                }
            } else {
                // TypesOf returns the first match, so a second list for the same system would be
                // silently ignored if it were let in.
                for (auto &entry : h->types) {
                    if (entry.first == system) {
                        return c.Fail(std::string("observation types of system ") + system + " listed twice");
                    }
                }
                h->types.emplace_back(system, std::move(types));
            }
            haveTypes = true;
        }
    }
    return c.Fail("file ends inside the header");
}

// Reads the epoch time from the fixed columns of either version and checks it as a whole. The &&
// chain stops at the first bad field, so after a false return *t may be partly overwritten and
// must not be used.
bool ReadTime(Cursor &c, std::string_view line, bool v3, CivilTime *t)
{
    int32_t year = 0;
    bool ok;
    if (v3) {
        ok = ParseInt(Columns(line, 2, 4), &year) && ParseInt(Columns(line, 7, 2), &t->month) &&
             ParseInt(Columns(line, 10, 2), &t->day) && ParseInt(Columns(line, 13, 2), &t->hour) &&
             ParseInt(Columns(line, 16, 2), &t->minute) && ParseReal(Columns(line, 18, 11), &t->second);
        t->year = year;
    } else {
        ok = ParseInt(Columns(line, 1, 2), &year) && ParseInt(Columns(line, 4, 2), &t->month) &&
             ParseInt(Columns(line, 7, 2), &t->day) && ParseInt(Columns(line, 10, 2), &t->hour) &&
             ParseInt(Columns(line, 13, 2), &t->minute) && ParseReal(Columns(line, 15, 11), &t->second);
        // FullYear is asked only about two-digit years from 0 to 99; for anything else the year
        // becomes -1 before the check below.
        t->year = ok && year >= 0 && year <= 99 ? FullYear(year) : -1;
    }
    if (!ok || !IsValidCivilTime(*t)) {
        return c.Fail("epoch time missing or out of range");
    }
    return true;
}

// Skips count lines (an event epoch's special records).
bool SkipLines(Cursor &c, int32_t count)
{
    // A count of 0 takes nothing and succeeds, which is normal for an event without records.
    for (int32_t i = 0; i < count; ++i) {
        if (c.AtEnd()) {
            return c.Fail("file ends inside an event record");
        }
        c.Take();
    }
    return true;
}

// Appends count fields of a line from column first to sat's values (a field beyond the line's end is blank).
bool ReadValues(Cursor &c, std::string_view line, size_t first, size_t count, SatelliteObs *sat)
{
    for (size_t k = 0; k < count; ++k) {
        const size_t column = first + kObsFieldWidth * k;
        // Lines may end early when the last fields are blank. With count 8 and a line of three
        // fields, k = 3 finds no column left and five absent entries are appended at once, so
        // values and present stay the same length and index i still means type i.
        if (column >= line.size()) {
            sat->values.resize(sat->values.size() + (count - k), 0.0);
            sat->present.resize(sat->present.size() + (count - k), 0);
            break;
        }
        const std::string_view field = Columns(line, column, kObsValueWidth);
        double v = 0.0;
        uint8_t present = 0;
        // A blank field and a written 0.000 both give the value 0.0; only present tells them
        // apart.
        if (!IsBlank(field)) {
            if (!ParseReal(field, &v)) {
                // The size counts the values from this satellite's earlier lines too, so the
                // number reported is the type's place in the header list, starting from 1.
                return c.Fail("observation " + std::to_string(sat->values.size() + 1) + " of " +
                              std::string(1, sat->system) + std::to_string(sat->prn) + " is not a number");
            }
            present = 1;
        }
        sat->values.push_back(v);
        sat->present.push_back(present);
    }
    return true;
}

// Drops the absent values after the last one the file gives, so that a satellite keeps no more than its lines
// hold.
void TrimAbsent(SatelliteObs *sat)
{
    // Only the tail is cut: present {1, 0, 1, 0, 0} shrinks to three entries. The blank in the
    // middle must stay, or the later value would move to another type's index.
    size_t n = sat->present.size();
    while (n > 0 && sat->present[n - 1] == 0) {
        --n;
    }
    sat->values.resize(n);
    sat->present.resize(n);
}

// The satellite slot i of an epoch whose storage is reused: emptied, its vectors' capacity kept.
SatelliteObs &Slot(ObsEpoch *epoch, size_t i)
{
    // Callers ask for slots in rising order from 0, so one new element is always enough. Growing
    // the vector can move its elements, so a returned reference is good only until the next call.
    // The system and number are left as they were for ParseSatellite to fill.
    if (i >= epoch->satellites.size()) {
        epoch->satellites.emplace_back();
    }
    SatelliteObs &sat = epoch->satellites[i];
    sat.values.clear();
    sat.present.clear();
    return sat;
}

constexpr const char *kCutLine = "file ends inside an epoch (its last line has no newline)";

// What reading one epoch line and its records gave.
enum class EpochRead { kObservations, kSkipped, kFailed };

// Turns the result of a Fail call into the enum, so one return statement both records the reason
// and reports the failure.
EpochRead Failed(bool) { return EpochRead::kFailed; }

// A RINEX 2 epoch: the epoch line with up to 12 satellites, continuation lines for the rest, then each
// satellite's values, 5 to a line.
EpochRead ReadEpochV2(Cursor &c, std::string_view line, const ObsHeader &h, ObsEpoch *epoch)
{
    int32_t flag = 0;
    int32_t count = 0;
    if (!ParseInt(Columns(line, 28, 1), &flag) || flag < 0 || flag > 6) {
        return Failed(c.Fail("epoch flag missing or not 0..6"));
    }
    // The count is read before the flag is acted on because it has two meanings: satellites for an
    // observation epoch, lines to skip for an event.
    if (!ParseInt(Columns(line, 29, 3), &count) || count < 0 || count > kMaxEpochSatellites) {
        return Failed(c.Fail("satellite count missing or outside 0.." + std::to_string(kMaxEpochSatellites)));
    }
    if (flag >= 2 && flag <= 5) {
        // An event: count special records follow; its time may be blank.
        return SkipLines(c, count) ? EpochRead::kSkipped : EpochRead::kFailed;
    }
    if (!ReadTime(c, line, false, &epoch->time)) {
        return EpochRead::kFailed;
    }
    epoch->flag = flag;
    // The epoch object is reused, so without this reset a blank clock field would keep the offset
    // of the epoch before.
    epoch->receiverClockOffset = 0.0;
    const std::string_view clock = Columns(line, 68, 12);
    if (!IsBlank(clock) && !ParseReal(clock, &epoch->receiverClockOffset)) {
        return Failed(c.Fail("receiver clock offset is not a number"));
    }
    const size_t n = static_cast<size_t>(count);
    std::string_view satLine = line;
    for (size_t i = 0; i < n; ++i) {
        // Continuation lines start at satellites 13, 25 and so on. The 14th satellite has i = 13
        // and k = 1, and is read from columns 35 to 37 of the second line.
        if (i > 0 && i % kV2SatsPerLine == 0) {
            if (c.AtEnd()) {
                return Failed(c.Fail("file ends inside an epoch's satellite list"));
            }
            satLine = c.Take();
            // Catches a count larger than its list, where the first observation line would
            // otherwise be read as satellite identifiers.
            if (!IsBlank(Columns(satLine, 0, 32))) {
                return Failed(c.Fail("satellite list continuation does not start with 32 blanks"));
            }
        }
        SatelliteObs &sat = Slot(epoch, i);
        const size_t k = i % kV2SatsPerLine;
        // M names no single system, so a mixed file falls back on GPS where the identifier does
        // not settle the system.
        if (!ParseSatellite(Columns(satLine, 32 + 3 * k, 3), h.fileSystem == 'M' ? 'G' : h.fileSystem, &sat.system,
                            &sat.prn)) {
            return Failed(c.Fail("satellite " + std::to_string(i + 1) + " of the epoch is not a satellite identifier"));
        }
    }
    // Drops the slots left over from a larger earlier epoch. This has to come before the loop
    // below, which takes lines for each entry and would otherwise read lines for satellites that
    // are not in this epoch.
    epoch->satellites.resize(n);
    for (SatelliteObs &sat : epoch->satellites) {
        const std::vector<std::string> *types = h.TypesOf(sat.system);
        const size_t ntypes = types == nullptr ? 0 : types->size();
        for (size_t done = 0; done < ntypes;) {
            if (c.AtEnd()) {
                return Failed(c.Fail("file ends inside an epoch's observations"));
            }
            const std::string_view obsLine = c.Take();
            // Twelve types are read as lines of 5, 5 and 2. ReadValues pads a short line to m
            // entries, so the next line's first value still lands at index 5 or 10.
            const size_t m = ntypes - done < kV2ObsPerLine ? ntypes - done : kV2ObsPerLine;
            if (!ReadValues(c, obsLine, 0, m, &sat)) {
                return EpochRead::kFailed;
            }
            done += m;
        }
        // Trimming waits for the satellite's last line; doing it after each line would shift the
        // values of the next one.
        TrimAbsent(&sat);
    }
    // Cycle-slip records (flag 6) are read, not kept.
    return flag == 6 ? EpochRead::kSkipped : EpochRead::kObservations;
}

// A RINEX 3 epoch: the '>' line, then one line per satellite.
EpochRead ReadEpochV3(Cursor &c, std::string_view line, const ObsHeader &h, ObsEpoch *epoch)
{
    // If the previous epoch gave a count lower than its number of satellite lines, a leftover
    // satellite line arrives here and is caught.
    if (line[0] != '>') {
        return Failed(c.Fail("expected an epoch line starting with '>'"));
    }
    int32_t flag = 0;
    int32_t count = 0;
    if (!ParseInt(Columns(line, 31, 1), &flag) || flag < 0 || flag > 6) {
        return Failed(c.Fail("epoch flag missing or not 0..6"));
    }
    if (!ParseInt(Columns(line, 32, 3), &count) || count < 0 || count > kMaxEpochSatellites) {
        return Failed(c.Fail("satellite count missing or outside 0.." + std::to_string(kMaxEpochSatellites)));
    }
    if (flag >= 2 && flag <= 5) {
        return SkipLines(c, count) ? EpochRead::kSkipped : EpochRead::kFailed;
    }
    if (!ReadTime(c, line, true, &epoch->time)) {
        return EpochRead::kFailed;
    }
    epoch->flag = flag;
    epoch->receiverClockOffset = 0.0;
    const std::string_view clock = Columns(line, 41, 15);
    if (!IsBlank(clock) && !ParseReal(clock, &epoch->receiverClockOffset)) {
        return Failed(c.Fail("receiver clock offset is not a number"));
    }
    const size_t n = static_cast<size_t>(count);
    for (size_t i = 0; i < n; ++i) {
        if (c.AtEnd()) {
            // Leaves the satellites read so far and none from an earlier, larger epoch.
            epoch->satellites.resize(i);
            return Failed(c.Fail("file ends inside an epoch's observations"));
        }
        const std::string_view obsLine = c.Take();
        SatelliteObs &sat = Slot(epoch, i);
        if (!ParseSatellite(Columns(obsLine, 0, 3), ' ', &sat.system, &sat.prn)) {
            return Failed(c.Fail("observation line does not start with a satellite identifier"));
        }
        const std::vector<std::string> *types = h.TypesOf(sat.system);
        // One line holds all of a satellite's fields, and their number and meaning come only from
        // the header, so a system the header does not list makes the line unreadable.
        if (types == nullptr) {
            return Failed(c.Fail(std::string("satellite of system ") + sat.system + " without observation types"));
        }
        // Fields start right after the three-column identifier: the third type, k = 2, has its
        // value in columns 35 to 48.
        if (!ReadValues(c, obsLine, 3, types->size(), &sat)) {
            return EpochRead::kFailed;
        }
        TrimAbsent(&sat);
    }
    epoch->satellites.resize(n);
    return flag == 6 ? EpochRead::kSkipped : EpochRead::kObservations;
}

}  // namespace

// Returns a pointer into the header itself, so it holds only as long as the header and its list
// are unchanged; null means the system is not listed.
const std::vector<std::string> *ObsHeader::TypesOf(char system) const
{
    for (const auto &entry : types) {
        if (entry.first == system) {
            return &entry.second;
        }
    }
    return nullptr;
}

bool ObsReader::ReadHeader(ParseError *error)
{
    // A second call is refused without touching the reader's state, so after a header read
    // successfully NextEpoch goes on working.
    if (haveHeader_ || stopped_) {
        *error = {0, "header already read"};
        return false;
    }
    if (!ReadObsHeader(cursor_, &header_)) {
        stopped_ = true;
        stopStatus_ = ObsStatus::kFailed;
        *error = error_;
        return false;
    }
    haveHeader_ = true;
    return true;
}

// Makes a status final, so that NextEpoch repeats it without touching the input again. The reason
// must already be in error_; for kEnd the caller's error is left alone.
ObsStatus ObsReader::Stop(ObsStatus status, ParseError *error)
{
    stopped_ = true;
    stopStatus_ = status;
    if (status != ObsStatus::kEnd) {
        *error = error_;
    }
    return status;
}

ObsStatus ObsReader::NextEpoch(ObsEpoch *epoch, ParseError *error)
{
    if (stopped_) {
        if (stopStatus_ != ObsStatus::kEnd) {
            *error = error_;
        }
        return stopStatus_;
    }
    if (!haveHeader_) {
        // Asking too early stops the reader for good: a ReadHeader call after this fails as well.
        error_ = {0, "epochs asked for before the header"};
        return Stop(ObsStatus::kFailed, error);
    }
    const bool v3 = header_.version >= 3.0;
    for (;;) {
        if (cursor_.AtEnd()) {
            // A source that failed also shows up as having no more lines, so this is tested first;
            // otherwise a read error could pass for a normal end.
            if (cursor_.SourceFailed()) {
                return Stop(ObsStatus::kFailed, error);
            }
            if (cursor_.TakenUnterminated()) {  // whatever the last line was, the input may go on beyond it
                error_ = {cursor_.Number(), kCutLine};
                return Stop(ObsStatus::kTruncated, error);
            }
            return Stop(ObsStatus::kEnd, error);
        }
        const std::string_view line = cursor_.Take();
        // Blank lines are tolerated only between epochs; inside one, the epoch readers take them
        // as records.
        if (IsBlank(line)) {
            continue;
        }
        const EpochRead read = v3 ? ReadEpochV3(cursor_, line, header_, epoch)
                                  : ReadEpochV2(cursor_, line, header_, epoch);
        // A failure on the input's last line when that line has no newline, or on reaching the end of the
        // input, is a cut: the epochs before it stand. So is an epoch whose last line has no newline.
        const bool unterminated = cursor_.TakenUnterminated();
        if (read == EpochRead::kFailed) {
            if (cursor_.SourceFailed() || !(cursor_.CleanEnd() || unterminated)) {
                return Stop(ObsStatus::kFailed, error);
            }
            // On a clean end the reader's own message already says where the file stopped.
            // Otherwise the failure came from a half-written last line, and its complaint about a
            // malformed field is replaced by the real cause.
            if (!cursor_.CleanEnd()) {
                error_ = {cursor_.Number(), kCutLine};
            }
            return Stop(ObsStatus::kTruncated, error);
        }
        if (read == EpochRead::kObservations && unterminated) {
            error_ = {cursor_.Number(), kCutLine};
            return Stop(ObsStatus::kTruncated, error);
        }
        // If the skipped record's last line has no newline, the next pass finds the input at its
        // end and reports kTruncated there.
        if (read == EpochRead::kSkipped) {
            continue;
        }
        // Checked before counting, so the epoch that reaches the cap is still given and only the
        // one after it fails. Skipped records do not count.
        if (epochs_ >= kMaxObsEpochs) {
            error_ = {cursor_.Number(), "more than " + std::to_string(kMaxObsEpochs) + " epochs"};
            return Stop(ObsStatus::kFailed, error);
        }
        ++epochs_;
        return ObsStatus::kEpoch;
    }
}

// Collects what ObsReader streams. A cut file returns false just like an invalid one, but the
// whole epochs read before the cut stay in out.
bool ReadRinexObs(LineSource &lines, ObsFile *out, ParseError *error)
{
    *out = ObsFile{};
    ObsReader reader(lines);
    if (!reader.ReadHeader(error)) {
        return false;
    }
    // Copied before the first epoch, so a failure further on still leaves the header in out.
    out->header = reader.Header();
    ObsEpoch epoch;
    for (;;) {
        switch (reader.NextEpoch(&epoch, error)) {
            case ObsStatus::kEpoch:
                // A copy keeps only what the epoch holds, not the capacity the reused one grew to.
                out->epochs.push_back(epoch);
                break;
            case ObsStatus::kEnd: return true;
            case ObsStatus::kTruncated:
            case ObsStatus::kFailed: return false;
        }
    }
}

bool ParseRinexObs(std::string text, ObsFile *out, ParseError *error)
{
    LineSource lines(StringBytes(std::move(text)));
    return ReadRinexObs(lines, out, error);
}

bool ReadRinexObs(const std::string &path, ObsFile *out, ParseError *error)
{
    std::unique_ptr<ByteSource> bytes = OpenPlainBytes(path, error);
    if (bytes == nullptr) {
        return false;
    }
    LineSource lines(std::move(bytes));
    return ReadRinexObs(lines, out, error);
}

}  // namespace gns::files

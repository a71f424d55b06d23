// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/rinex_obs.h"

#include <cstring>

namespace gns::files {
namespace {

// Columns of the header's label, and of RINEX 2 and 3 observation fields.
constexpr size_t kLabelColumn = 60;
constexpr size_t kObsFieldWidth = 16;
constexpr size_t kObsValueWidth = 14;
constexpr int32_t kV2ObsPerLine = 5;
constexpr int32_t kV2SatsPerLine = 12;
constexpr int32_t kV2TypesPerLine = 9;
constexpr int32_t kV3TypesPerLine = 13;

std::string_view Label(std::string_view line) { return Trim(Columns(line, kLabelColumn, 20)); }

struct Cursor {
    const Lines &lines;
    size_t next = 0;
    ParseError *error;

    bool AtEnd() const { return next >= lines.Count(); }
    // 1-based number of the line last taken.
    int64_t Number() const { return static_cast<int64_t>(next); }
    std::string_view Take() { return lines.At(next++); }
    bool Fail(const std::string &message)
    {
        *error = {Number(), message};
        return false;
    }
    bool FailAt(int64_t line, const std::string &message)
    {
        *error = {line, message};
        return false;
    }
};

// Reads the types of a "# / TYPES OF OBSERV" (RINEX 2) or "SYS / # / OBS TYPES" (RINEX 3) item from its
// first line and as many continuation lines as the count needs.
bool ReadTypes(Cursor &c, std::string_view first, bool v3, std::vector<std::string> *types, char *system)
{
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
        if (i > 0 && i % perLine == 0) {
            if (c.AtEnd()) {
                return c.Fail("observation type list ends with the file");
            }
            line = c.Take();
            const std::string_view label = Label(line);
            if (label != "# / TYPES OF OBSERV" && label != "SYS / # / OBS TYPES") {
                return c.Fail("observation type list continues on a line labelled otherwise");
            }
        }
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

bool ReadHeader(Cursor &c, ObsHeader *h)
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
    h->fileSystem = sys.empty() || sys == " " ? 'G' : sys[0];
    if (std::strchr("GRESJCIM", h->fileSystem) == nullptr) {
        return c.Fail("unknown satellite system in RINEX VERSION / TYPE");
    }
    const bool v3 = h->version >= 3.0;
    bool haveTypes = false;
    while (!c.AtEnd()) {
        line = c.Take();
        const std::string_view label = Label(line);
        if (label == "END OF HEADER") {
            if (!haveTypes) {
                return c.Fail("header ends without observation types");
            }
            return true;
        }
        if (label == "MARKER NAME") {
            h->markerName = std::string(Trim(Columns(line, 0, 60)));
        } else if (label == "APPROX POSITION XYZ") {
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
            if (!ReadTypes(c, line, v3, &types, &system)) {
                return false;
            }
            if (!v3) {
                h->types.clear();
                for (const char s : std::string_view("GRESJCI")) {
                    h->types.emplace_back(s, types);
                }
            } else {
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
    for (int32_t i = 0; i < count; ++i) {
        if (c.AtEnd()) {
            return c.Fail("file ends inside an event record");
        }
        c.Take();
    }
    return true;
}

bool ReadValues(Cursor &c, std::string_view line, size_t first, size_t count, SatelliteObs *sat)
{
    for (size_t k = 0; k < count; ++k) {
        const std::string_view field = Columns(line, first + kObsFieldWidth * k, kObsValueWidth);
        double v = 0.0;
        uint8_t present = 0;
        if (!IsBlank(field)) {
            if (!ParseReal(field, &v)) {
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

bool ReadEpochV2(Cursor &c, std::string_view line, const ObsHeader &h, ObsFile *out)
{
    ObsEpoch epoch;
    int32_t flag = 0;
    int32_t count = 0;
    if (!ParseInt(Columns(line, 28, 1), &flag) || flag < 0 || flag > 6) {
        return c.Fail("epoch flag missing or not 0..6");
    }
    if (!ParseInt(Columns(line, 29, 3), &count) || count < 0 || count > kMaxEpochSatellites) {
        return c.Fail("satellite count missing or outside 0.." + std::to_string(kMaxEpochSatellites));
    }
    if (flag >= 2 && flag <= 5) {
        // An event: count special records follow; its time may be blank.
        return SkipLines(c, count);
    }
    if (!ReadTime(c, line, false, &epoch.time)) {
        return false;
    }
    epoch.flag = flag;
    const std::string_view clock = Columns(line, 68, 12);
    if (!IsBlank(clock) && !ParseReal(clock, &epoch.receiverClockOffset)) {
        return c.Fail("receiver clock offset is not a number");
    }
    std::string_view satLine = line;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0 && i % kV2SatsPerLine == 0) {
            if (c.AtEnd()) {
                return c.Fail("file ends inside an epoch's satellite list");
            }
            satLine = c.Take();
            if (!IsBlank(Columns(satLine, 0, 32))) {
                return c.Fail("satellite list continuation does not start with 32 blanks");
            }
        }
        SatelliteObs sat;
        const size_t k = static_cast<size_t>(i % kV2SatsPerLine);
        if (!ParseSatellite(Columns(satLine, 32 + 3 * k, 3), h.fileSystem == 'M' ? 'G' : h.fileSystem, &sat.system,
                            &sat.prn)) {
            return c.Fail("satellite " + std::to_string(i + 1) + " of the epoch is not a satellite identifier");
        }
        epoch.satellites.push_back(std::move(sat));
    }
    for (SatelliteObs &sat : epoch.satellites) {
        const std::vector<std::string> *types = h.TypesOf(sat.system);
        const size_t ntypes = types == nullptr ? 0 : types->size();
        sat.values.reserve(ntypes);
        sat.present.reserve(ntypes);
        for (size_t done = 0; done < ntypes;) {
            if (c.AtEnd()) {
                return c.Fail("file ends inside an epoch's observations");
            }
            const std::string_view obsLine = c.Take();
            const size_t n = ntypes - done < kV2ObsPerLine ? ntypes - done : kV2ObsPerLine;
            if (!ReadValues(c, obsLine, 0, n, &sat)) {
                return false;
            }
            done += n;
        }
    }
    if (flag == 6) {
        return true;  // cycle slips: the records are read, not kept
    }
    if (static_cast<int64_t>(out->epochs.size()) >= kMaxObsEpochs) {
        return c.Fail("more than " + std::to_string(kMaxObsEpochs) + " epochs");
    }
    out->epochs.push_back(std::move(epoch));
    return true;
}

bool ReadEpochV3(Cursor &c, std::string_view line, const ObsHeader &h, ObsFile *out)
{
    ObsEpoch epoch;
    int32_t flag = 0;
    int32_t count = 0;
    if (!ParseInt(Columns(line, 31, 1), &flag) || flag < 0 || flag > 6) {
        return c.Fail("epoch flag missing or not 0..6");
    }
    if (!ParseInt(Columns(line, 32, 3), &count) || count < 0 || count > kMaxEpochSatellites) {
        return c.Fail("satellite count missing or outside 0.." + std::to_string(kMaxEpochSatellites));
    }
    if (flag >= 2 && flag <= 5) {
        return SkipLines(c, count);
    }
    if (!ReadTime(c, line, true, &epoch.time)) {
        return false;
    }
    epoch.flag = flag;
    const std::string_view clock = Columns(line, 41, 15);
    if (!IsBlank(clock) && !ParseReal(clock, &epoch.receiverClockOffset)) {
        return c.Fail("receiver clock offset is not a number");
    }
    for (int32_t i = 0; i < count; ++i) {
        if (c.AtEnd()) {
            return c.Fail("file ends inside an epoch's observations");
        }
        const std::string_view obsLine = c.Take();
        SatelliteObs sat;
        if (!ParseSatellite(Columns(obsLine, 0, 3), ' ', &sat.system, &sat.prn)) {
            return c.Fail("observation line does not start with a satellite identifier");
        }
        const std::vector<std::string> *types = h.TypesOf(sat.system);
        if (types == nullptr) {
            return c.Fail(std::string("satellite of system ") + sat.system + " without observation types");
        }
        sat.values.reserve(types->size());
        sat.present.reserve(types->size());
        if (!ReadValues(c, obsLine, 3, types->size(), &sat)) {
            return false;
        }
        epoch.satellites.push_back(std::move(sat));
    }
    if (flag == 6) {
        return true;
    }
    if (static_cast<int64_t>(out->epochs.size()) >= kMaxObsEpochs) {
        return c.Fail("more than " + std::to_string(kMaxObsEpochs) + " epochs");
    }
    out->epochs.push_back(std::move(epoch));
    return true;
}

}  // namespace

const std::vector<std::string> *ObsHeader::TypesOf(char system) const
{
    for (const auto &entry : types) {
        if (entry.first == system) {
            return &entry.second;
        }
    }
    return nullptr;
}

bool ParseRinexObs(std::string text, ObsFile *out, ParseError *error)
{
    Lines lines;
    if (!lines.Load(std::move(text), error)) {
        return false;
    }
    *out = ObsFile{};
    Cursor c{lines, 0, error};
    if (!ReadHeader(c, &out->header)) {
        return false;
    }
    const bool v3 = out->header.version >= 3.0;
    while (!c.AtEnd()) {
        const std::string_view line = c.Take();
        if (IsBlank(line)) {
            continue;
        }
        if (v3) {
            if (line[0] != '>') {
                return c.Fail("expected an epoch line starting with '>'");
            }
            if (!ReadEpochV3(c, line, out->header, out)) {
                return false;
            }
        } else if (!ReadEpochV2(c, line, out->header, out)) {
            return false;
        }
    }
    return true;
}

bool ReadRinexObs(const std::string &path, ObsFile *out, ParseError *error)
{
    std::string text;
    return ReadFile(path, &text, error) && ParseRinexObs(std::move(text), out, error);
}

}  // namespace gns::files

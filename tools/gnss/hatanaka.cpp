// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/hatanaka.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tools/gnss/rinex_obs.h"
#include "tools/gnss/text_fields.h"

namespace gns::files {
namespace {

// Turns compact RINEX lines back into RINEX text on demand. HatanakaBytes::Read hands out decoded
// bytes and, once they run out, calls Step, which checks the two compact lines at the top, copies
// the header while noting the observation type counts, then decodes one epoch per call. Decoded
// text waits in pending_ and moves to out_ only when what follows shows it was not cut. Epoch
// rebuilds the epoch line, the clock and the satellite lines from the state of the previous epoch,
// so the input has to be taken strictly in order. A failure is stored once and returned by later
// reads.
constexpr int kMaxOrder = 9;
// The count field is three characters wide, so 999 is the largest it can say. The limit also
// bounds how many Satellite entries an epoch allocates.
constexpr int32_t kMaxSatellites = 999;

// One arc of differences: d[i] is the i-th difference at the last epoch, level the highest order known.
struct Arc {
    int order = -1;  // -1: no arc
    int level = 0;
    // d[0] is the value itself, so an arc of order 9 needs ten slots.
    std::array<int64_t, kMaxOrder + 1> d{};
};

// What the next epoch needs to know about one satellite. Once Epoch has filled it, flags is twice
// as long as arcs, and Format relies on that when it cuts out two characters per observation.
struct Satellite {
    std::string id;
    std::vector<Arc> arcs;
    std::string flags;  // two characters per observation
};

// The previous text changed by a difference line (see the header).
void ApplyDifference(std::string_view diff, std::string *text)
{
    // The text may grow, for instance when the satellite list gets longer, but a short difference
    // never shortens it: the characters past its end stay.
    if (text->size() < diff.size()) {
        text->resize(diff.size(), ' ');
    }
    // Example: the text "1234" with the difference " & 5" becomes "1 35": 1 and 3 are kept, 2 is
    // blanked and 4 is replaced.
    for (size_t i = 0; i < diff.size(); ++i) {
        if (diff[i] == '&') {
            (*text)[i] = ' ';
        } else if (diff[i] != ' ') {
            (*text)[i] = diff[i];
        }
    }
}

void TrimRight(std::string *s)
{
    while (!s->empty() && s->back() == ' ') {
        s->pop_back();
    }
}

// An integer of at most 18 digits with an optional minus sign.
bool ParseInteger(std::string_view s, int64_t *value)
{
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) {
        s.remove_prefix(1);
    }
    // 18 digits stay below the int64_t limit of about 9.2e18, so the sum below cannot overflow. A
    // lone "-" is empty by now and is refused here too.
    if (s.empty() || s.size() > 18) {
        return false;
    }
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    *value = negative ? -v : v;
    return true;
}

// Appends v / 10^decimals right-aligned in width columns as Fortran's Fw.d writes it; false when it does not
// fit.
bool AppendFixed(int64_t v, int decimals, size_t width, std::string *out)
{
    const bool negative = v < 0;
    // The negation is done unsigned because the smallest int64_t has no positive counterpart, and
    // sums of differences can reach it.
    uint64_t m = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    std::string digits;  // last digit first
    // Example: v = -5 with 3 decimals collects "500", ".", "0" and "-", which reversed reads
    // "-0.005".
    for (int k = 0; k < decimals; ++k) {
        digits.push_back(static_cast<char>('0' + m % 10));
        m /= 10;
    }
    digits.push_back('.');
    // Runs at least once, so a value below one still gets its 0 before the point.
    do {
        digits.push_back(static_cast<char>('0' + m % 10));
        m /= 10;
    } while (m > 0);
    if (negative) {
        digits.push_back('-');
    }
    // Checked before out is touched, so a value that does not fit leaves out unchanged.
    if (digits.size() > width) {
        return false;
    }
    out->append(width - digits.size(), ' ');
    out->append(digits.rbegin(), digits.rend());
    return true;
}

// Passes bytes through and remembers whether the input ended without a line end: its last line was cut.
class TailBytes final : public ByteSource {
public:
    explicit TailBytes(std::unique_ptr<ByteSource> in) : in_(std::move(in)) {}
    size_t Read(char *buffer, size_t size, ParseError *error) override
    {
        const size_t n = in_->Read(buffer, size, error);
        // A read that gives nothing keeps the last byte seen, so EndsInsideLine still answers
        // correctly after the end.
        if (n > 0) {
            last_ = buffer[n - 1];
        }
        return n;
    }
    bool Failed() const override { return in_->Failed(); }
    bool EndsInsideLine() const { return last_ != '\n'; }

private:
    std::unique_ptr<ByteSource> in_;
    // Starts as a line end so that an empty input does not count as cut.
    char last_ = '\n';
};

// The decoder itself. Lines come in through lines_, Step turns them into text in pending_, and
// Read gives out what has been moved to out_. The differences refer to epochLine_, clock_ and
// previous_, which therefore have to match the last epoch decoded.
class HatanakaBytes final : public ByteSource {
public:
    HatanakaBytes(std::unique_ptr<ByteSource> in, uint64_t cap)
    {
        auto tail = std::make_unique<TailBytes>(std::move(in));
        // The pointer is taken before ownership moves into lines_. It stays valid as long as
        // lines_ lives, since the object itself does not move.
        tail_ = tail.get();
        lines_ = std::make_unique<LineSource>(std::move(tail));
        cap_ = cap;
    }

    size_t Read(char *buffer, size_t size, ParseError *error) override
    {
        // One Step may yield no text, as for the first two lines, so the loop goes on until there
        // are bytes, a failure or the end.
        for (;;) {
            if (outPos_ < out_.size()) {
                const size_t n = std::min(size, out_.size() - outPos_);
                std::copy(out_.data() + outPos_, out_.data() + outPos_ + n, buffer);
                outPos_ += n;
                produced_ += n;
                if (produced_ > cap_) {
                    out_.clear();
                    outPos_ = 0;
                    Fail(0, "decompressed data exceed " + std::to_string(cap_) + " bytes");
                    *error = error_;
                    return 0;
                }
                return n;
            }
            out_.clear();
            outPos_ = 0;
            // Looked at only after out_ is drained: Epoch may release the previous epoch and then
            // fail on the current one, and the good text has to go out before the error.
            if (failed_) {
                *error = error_;
                return 0;
            }
            if (ended_) {
                return 0;
            }
            // The result is not needed here, because Step leaves its outcome in out_, failed_ and
            // ended_.
            Step();
        }
    }
    bool Failed() const override { return failed_; }

private:
    enum class Stage { kFirst, kProgram, kHeader, kBody };

    bool Fail(int64_t line, const std::string &message)
    {
        failed_ = true;
        error_ = {0, line > 0 ? "compact line " + std::to_string(line) + ": " + message : message};
        return false;
    }

    // The next compact line; false at the end (ended_ set when endAllowed, else a failure) or on a failure.
    bool NextLine(std::string_view *line, bool endAllowed)
    {
        ParseError e;
        if (lines_->Next(line, &e)) {
            return true;
        }
        // Next returns false both at the end and on a read error; only AtEnd tells them apart.
        if (!lines_->AtEnd()) {
            return Fail(e.line, e.message);
        }
        if (endAllowed) {
            ended_ = true;
            return false;
        }
        // One past the last line read: the line that was expected and is not there.
        return Fail(lines_->LineNumber() + 1,
                    stage_ == Stage::kBody ? "the file ends inside an epoch" : "the file ends inside the header");
    }

    // Adds to pending_, not to out_, so the line is not given out until a later step releases it.
    void Emit(std::string line)
    {
        TrimRight(&line);
        pending_ += line;
        pending_ += '\n';
    }

    // Takes one line in the first three stages and one whole epoch in the body. Returns false at
    // the end of the input or on a failure.
    bool Step()
    {
        std::string_view line;
        switch (stage_) {
        case Stage::kFirst:
            if (!NextLine(&line, false)) {
                return false;
            }
            if (!IsHatanakaFirstLine(line)) {
                return Fail(lines_->LineNumber(), "first line is not CRINEX VERS / TYPE");
            } else {
                const std::string_view v = Trim(Columns(line, 0, 20));
                if (v == "1.0") {
                    version_ = 1;
                } else if (v == "3.0") {
                    version_ = 3;
                } else {
                    return Fail(lines_->LineNumber(), "compact RINEX version " + std::string(v) + " not 1.0 or 3.0");
                }
            }
            // The first two lines belong to the compact form only, so they are checked and not
            // passed on.
            stage_ = Stage::kProgram;
            return true;
        case Stage::kProgram:
            if (!NextLine(&line, false)) {
                return false;
            }
            if (Trim(Columns(line, 60, 20)) != "CRINEX PROG / DATE") {
                return Fail(lines_->LineNumber(), "second line is not CRINEX PROG / DATE");
            }
            stage_ = Stage::kHeader;
            return true;
        case Stage::kHeader:
            if (!NextLine(&line, false)) {
                return false;
            }
            if (!HeaderLine(line)) {
                return false;
            }
            // The previous header line is whole: this one began.
            out_ = std::move(pending_);
            // A moved-from string has unspecified content, so it is cleared before Emit appends to
            // it.
            pending_.clear();
            // The END OF HEADER line also waits in pending_; the first call of Epoch releases it.
            Emit(std::string(line));
            return true;
        case Stage::kBody:
            return Epoch();
        }
        return false;
    }

    // Picks the type counts out of the header and switches to the body at its end; Step copies the
    // line itself.
    bool HeaderLine(std::string_view line)
    {
        const std::string_view label = Trim(Columns(line, 60, 20));
        const int64_t number = lines_->LineNumber();
        if (label == "END OF HEADER") {
            // The counts are required before the body, as they say how many fields to expect on a
            // satellite line.
            if (version_ == 1 ? types2_ <= 0 : systems_.empty()) {
                return Fail(number, "the header lists no observation types");
            }
            stage_ = Stage::kBody;
            return true;
        }
        int32_t count = 0;
        if (version_ == 1 && label == "# / TYPES OF OBSERV") {
            if (IsBlank(Columns(line, 0, 6))) {
                return true;  // a continuation line
            }
            if (!ParseInt(Columns(line, 0, 6), &count) || count < 1 || count > kMaxObsTypes) {
                return Fail(number, "bad number of observation types");
            }
            types2_ = count;
        } else if (version_ == 3 && label == "SYS / # / OBS TYPES") {
            const char system = line.empty() ? ' ' : line[0];
            if (system == ' ') {
                return true;  // a continuation line
            }
            if (!ParseInt(Columns(line, 3, 3), &count) || count < 1 || count > kMaxObsTypes ||
                static_cast<unsigned char>(system) >= 128) {
                return Fail(number, "bad SYS / # / OBS TYPES line");
            }
            // A system listed again replaces its earlier count, so systems_ holds one entry per
            // system.
            for (auto &s : systems_) {
                if (s.first == system) {
                    s.second = count;
                    return true;
                }
            }
            systems_.emplace_back(system, count);
        }
        return true;
    }

    // Version 1.0 has one count for all systems; 3.0 has one per system letter. Returns -1 for a
    // letter the header did not list.
    int TypesOf(char system) const
    {
        if (version_ == 1) {
            return types2_;
        }
        for (const auto &s : systems_) {
            if (s.first == system) {
                return s.second;
            }
        }
        return -1;
    }

    // Reads one number of an arc (or starts the arc) into arc; false on a malformed number.
    bool Number(std::string_view field, Arc *arc, int64_t line)
    {
        // Example: "3&123" starts an arc of order 3 at 123. Earlier differences are forgotten by
        // setting level to 0.
        if (field.size() >= 2 && field[1] == '&') {
            if (field[0] < '0' || field[0] > '0' + kMaxOrder) {
                return Fail(line, "bad order of differences in '" + std::string(field) + "'");
            }
            int64_t v = 0;
            if (!ParseInteger(field.substr(2), &v)) {
                return Fail(line, "bad number '" + std::string(field) + "'");
            }
            arc->order = field[0] - '0';
            arc->level = 0;
            arc->d[0] = v;
            return true;
        }
        int64_t v = 0;
        if (!ParseInteger(field, &v)) {
            return Fail(line, "bad number '" + std::string(field) + "'");
        }
        if (arc->order < 0) {
            return Fail(line, "a difference with no arc started");
        }
        // Example for "2&100", 5, 2, 1: 5 becomes d[1] and gives 105; 2 becomes d[2], making d[1]
        // 7 and the value 112; 1 replaces d[2], making d[1] 8 and the value 120. With order 0 the
        // level stays 0 and the number simply replaces the value.
        const int level = std::min(arc->level + 1, arc->order);
        arc->d[static_cast<size_t>(level)] = v;
        // Goes from the highest order down because each sum needs the already updated difference
        // above it.
        for (int i = level - 1; i >= 0; --i) {
            const auto k = static_cast<size_t>(i);
            if (__builtin_add_overflow(arc->d[k], arc->d[k + 1], &arc->d[k])) {
                return Fail(line, "differences overflow");
            }
        }
        arc->level = level;
        return true;
    }

    // Decodes one epoch: releases the previous one, rebuilds the epoch line, then reads the clock
    // line and one line per satellite. The result stays in pending_ until the next call.
    bool Epoch()
    {
        std::string_view line;
        const bool more = NextLine(&line, true);
        // A last line without its line end may have lost characters and still parse, so the epoch
        // built from it is dropped, not given out.
        if (!more && ended_ && tail_->EndsInsideLine()) {
            ended_ = false;
            pending_.clear();
            return Fail(lines_->LineNumber(), "the file ends inside a line (the epoch there is dropped)");
        }
        // The previous epoch is whole: a next line began (or the input ended after a line end).
        out_ = std::move(pending_);
        pending_.clear();
        if (!more) {
            return false;
        }
        int64_t number = lines_->LineNumber();
        const char restart = version_ == 1 ? '&' : '>';
        std::string text;
        if (!line.empty() && line[0] == restart) {
            text = std::string(line);
            if (version_ == 1) {
                // The '&' only marks the restart; a RINEX 2 epoch line has a blank there.
                text[0] = ' ';
            }
            // Without reference satellites and clock, the numbers that follow have to start new
            // arcs or Number refuses them.
            previous_.clear();
            clock_ = Arc{};
        } else {
            if (epochLine_.empty()) {
                return Fail(number, "an epoch line that differs from no earlier one");
            }
            text = epochLine_;
            ApplyDifference(line, &text);
        }
        // Kept whole, with the satellite list, as the next difference applies to all of it.
        epochLine_ = text;
        // A difference can overwrite the first character too, so the rebuilt line is checked. It
        // is not empty: a restart line has its mark, and otherwise epochLine_ was not empty.
        if (version_ == 3 && text[0] != '>') {
            return Fail(number, "not an epoch line");
        }
        // Flag, then a three-character count, from index 28 in version 1.0 and 31 in 3.0.
        const size_t flagAt = version_ == 1 ? 28 : 31;
        const std::string_view flagField = Columns(text, flagAt, 1);
        int32_t flag = 0;
        int32_t count = 0;
        if (!ParseInt(flagField, &flag) || flag < 0 || flag > 6 || !ParseInt(Columns(text, flagAt + 1, 3), &count) ||
            count < 0 || count > kMaxSatellites) {
            return Fail(number, "bad epoch flag or satellite count");
        }
        // For an event, count is the number of records that follow. previous_ and clock_ are not
        // touched here, so arcs go on across the event unless its line was a restart.
        if (flag >= 2 && flag <= 5) {
            Emit(text);
            for (int32_t k = 0; k < count; ++k) {
                if (!NextLine(&line, false)) {
                    return false;
                }
                Emit(std::string(line));
            }
            return true;
        }
        const size_t listAt = version_ == 1 ? 32 : 41;
        const size_t n = static_cast<size_t>(count);
        // Guards the substr calls below. Example: 10 satellites in version 3.0 need 41 + 30 = 71
        // characters.
        if (text.size() < listAt + 3 * n) {
            return Fail(number, "satellite list shorter than its count");
        }
        // The clock offset.
        if (!NextLine(&line, false)) {
            return false;
        }
        number = lines_->LineNumber();
        bool hasClock = false;
        if (IsBlank(line)) {
            clock_ = Arc{};
        } else {
            if (!Number(Trim(line), &clock_, number)) {
                return false;
            }
            hasClock = true;
        }
        std::string head = text.substr(0, std::min(text.size(), listAt));
        head.resize(listAt, ' ');
        std::string body;
        // The entries may hold leftovers of an earlier epoch; id, arcs and flags are all set again
        // below before they are used.
        current_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            Satellite &sat = current_[i];
            const std::string id = text.substr(listAt + 3 * i, 3);
            const int types = TypesOf(id[0]);
            if (types < 0) {
                return Fail(number, "satellite " + id + " of a system the header gives no types for");
            }
            const auto t = static_cast<size_t>(types);
            auto found = std::find_if(previous_.begin(), previous_.end(),
                                      [&](const Satellite &p) { return p.id == id && p.arcs.size() == t; });
            if (found != previous_.end()) {
                sat.arcs = std::move(found->arcs);
                sat.flags = std::move(found->flags);
                // The entry's state has been moved away. Without its id it cannot match again, so
                // a satellite repeated in the list starts without arcs.
                found->id.clear();
            } else {
                sat.arcs.assign(t, Arc{});
                sat.flags.assign(2 * t, ' ');
            }
            sat.id = id;
            if (!NextLine(&line, false)) {
                return false;
            }
            number = lines_->LineNumber();
            if (!ReadSatellite(line, &sat, number)) {
                return false;
            }
            if (!Format(sat, &body, number)) {
                return false;
            }
        }
        // Done only once the whole epoch is decoded. Satellites not in this list drop out of the
        // reference and need a new arc when they return.
        std::swap(previous_, current_);
        // The epoch line(s) as RINEX writes them, then the observations.
        if (version_ == 1) {
            std::string first = head;
            const size_t onFirst = std::min<size_t>(n, 12);
            first += text.substr(listAt, 3 * onFirst);
            if (hasClock) {
                // The offset starts at index 68 = 32 + 12 * 3, after a full list, so a shorter
                // list is padded first.
                first.resize(68, ' ');
                if (!AppendFixed(clock_.d[0], 9, 12, &first)) {
                    return Fail(number, "clock offset does not fit its field");
                }
            }
            Emit(std::move(first));
            // Example: 30 satellites make lines of 12, 12 and 6, the later ones indented to the
            // start of the list.
            for (size_t k = 12; k < n; k += 12) {
                Emit(std::string(32, ' ') + text.substr(listAt + 3 * k, 3 * std::min<size_t>(12, n - k)));
            }
        } else {
            // The satellite list is left off this line, as Format starts each observation line
            // with its satellite's id.
            if (hasClock && !AppendFixed(clock_.d[0], 12, 15, &head)) {
                return Fail(number, "clock offset does not fit its field");
            }
            Emit(std::move(head));
        }
        pending_ += body;
        return true;
    }

    // Splits on single blanks, so two in a row enclose an empty field. Example with three types:
    // "100  200 1" gives 100, nothing and 200, and the "1" left over is the flag difference.
    bool ReadSatellite(std::string_view line, Satellite *sat, int64_t number)
    {
        size_t pos = 0;
        for (Arc &arc : sat->arcs) {
            std::string_view field;
            if (pos < line.size()) {
                const size_t blank = line.find(' ', pos);
                const size_t end = blank == std::string_view::npos ? line.size() : blank;
                field = line.substr(pos, end - pos);
                pos = end + 1;
            } else {
                // The line ended early: the remaining observations are blank, and a position past
                // the end means no flag difference.
                pos = line.size() + 1;
            }
            if (field.empty()) {
                arc = Arc{};
            } else if (!Number(field, &arc, number)) {
                return false;
            }
        }
        if (pos < line.size()) {
            const std::string_view diff = line.substr(pos);
            // ApplyDifference would lengthen flags, which has to stay at two characters per
            // observation.
            if (diff.size() > sat->flags.size()) {
                return Fail(number, "more flag characters than observations");
            }
            ApplyDifference(diff, &sat->flags);
        }
        return true;
    }

    bool Format(const Satellite &sat, std::string *body, int64_t number)
    {
        std::string out = version_ == 1 ? std::string() : sat.id;
        for (size_t k = 0; k < sat.arcs.size(); ++k) {
            // Version 1.0 writes five observations a line, so 7 types give lines of 5 and 2.
            // Version 3.0 keeps them all on one line after the id.
            if (version_ == 1 && k > 0 && k % 5 == 0) {
                TrimRight(&out);
                *body += out;
                *body += '\n';
                out.clear();
            }
            // 14 columns for the number and 2 for the flags, so the observations after it keep
            // their columns.
            if (sat.arcs[k].order < 0) {
                out.append(16, ' ');
                continue;
            }
            // Example: 20123456789 becomes "  20123456.789".
            if (!AppendFixed(sat.arcs[k].d[0], 3, 14, &out)) {
                return Fail(number, "observation of " + sat.id + " does not fit its field");
            }
            out += sat.flags.substr(2 * k, 2);
        }
        TrimRight(&out);
        *body += out;
        *body += '\n';
        return true;
    }

    TailBytes *tail_ = nullptr;  // owned through lines_
    std::unique_ptr<LineSource> lines_;
    uint64_t cap_ = 0;
    // The last epoch decoded, given out once the next epoch line (or a clean end) shows it was not cut.
    std::string pending_;
    // Total of decoded bytes taken from out_, held against cap_.
    uint64_t produced_ = 0;
    std::string out_;
    size_t outPos_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    ParseError error_;

    Stage stage_ = Stage::kFirst;
    int version_ = 1;
    int32_t types2_ = 0;
    std::vector<std::pair<char, int32_t>> systems_;
    // The last epoch line in full, after its differences were applied.
    std::string epochLine_;
    Arc clock_;
    // The satellites of the last decoded epoch, the reference for the arcs and flags of the next
    // one.
    std::vector<Satellite> previous_;
    std::vector<Satellite> current_;
};

}  // namespace

bool IsHatanakaFirstLine(std::string_view line)
{
    // The indexes count from 0. Only the first 11 characters of the label are compared, so what
    // follows them does not matter.
    return Columns(line, 20, 20) == "COMPACT RINEX FORMAT" && Columns(line, 60, 11) == "CRINEX VERS";
}

std::unique_ptr<ByteSource> OpenHatanaka(std::unique_ptr<ByteSource> in, uint64_t cap)
{
    // No line is checked yet; a wrong first line shows up as a failure of the first Read.
    return std::make_unique<HatanakaBytes>(std::move(in), cap);
}

}  // namespace gns::files

// SPDX-License-Identifier: Apache-2.0
// A reference writer of compact RINEX (1.0 over RINEX 2, 3.0 over RINEX 3) for the decoder's fuzz target: it
// writes a set of epochs both as plain RINEX observations and in the compact form, from the format
// description (tools/gnss/hatanaka.h), with its own formatting of the plain values (printf) and its own
// differencing (forward differences where the decoder sums).
#ifndef GNSENSORS_TESTS_REFERENCE_HATANAKA_REFERENCE_H
#define GNSENSORS_TESTS_REFERENCE_HATANAKA_REFERENCE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace gnsref {

// When present is false the value and both flag characters are ignored: the plain text gets
// sixteen blanks, the compact text an empty field, and the arc of differences ends there. The
// bound on value keeps even a negative number within the fourteen columns of "%14.3f", as
// -999999999.999 fills them exactly.
struct CompactObs {
    bool present = false;
    int64_t value = 0;  // thousandths (|value| below 10^12)
    char lli = ' ';
    char ssi = ' ';
};

struct CompactSat {
    std::string id;  // three characters, e.g. G05
    std::vector<CompactObs> obs;
};

// An event epoch puts the number of records where the satellite count would stand, and both
// writers skip its clock and satellites. The hour is fixed at 0 in the epoch line, so minute has
// to stay within 0..59 to give a valid time.
struct CompactEpoch {
    int minute = 0;
    int second = 0;
    int flag = 0;                      // 0 or 1; 2..5 an event with `records` and no satellites
    std::vector<std::string> records;  // the event's header lines
    bool hasClock = false;
    int64_t clock = 0;     // 10^-9 s (RINEX 2, below 10^9 in magnitude) or 10^-12 s (RINEX 3, below 10^12)
    bool restart = false;  // the writer starts every difference anew here
    std::vector<CompactSat> sats;
};

// For version 1 types must not be empty, since types[0] is read without a check. The writers
// branch on 1 and 3 only, so another version would give an inconsistent mixture of the two
// layouts.
struct CompactFile {
    int version = 1;                          // 1 (RINEX 2.11 inside) or 3 (RINEX 3.04)
    std::vector<std::pair<char, int>> types;  // RINEX 2: one entry, its system ignored; RINEX 3: per system
    int order = 3;                            // of the differences, 0..9
    bool dropTrailingEmptyFields = false;
    std::vector<CompactEpoch> epochs;
};

namespace detail {

// Pads or cuts content to 60 columns so that the label starts in column 61, where RINEX readers
// look for it.
inline std::string Label(std::string content, const char *label)
{
    content.resize(60, ' ');
    return content + label + "\n";
}

inline void Trim(std::string *s)
{
    while (!s->empty() && s->back() == ' ') {
        s->pop_back();
    }
}

// Both writers take their RINEX header from here, so the two texts agree on it character for
// character. The type names are placeholders taken in turn, repeating after twelve (RINEX 2) or
// ten (RINEX 3); values are matched to types by position.
inline std::string Header(const CompactFile &f)
{
    static const char *const kNames2[] = {"C1", "L1", "S1", "P2", "L2", "S2", "C5", "L5", "S5", "D1", "D2", "P1"};
    static const char *const kNames3[] = {"C1C", "L1C", "S1C", "C2W", "L2W", "S2W", "C5Q", "L5Q", "S5Q", "D1C"};
    std::string h;
    if (f.version == 1) {
        h += Label("     2.11           OBSERVATION DATA    M (MIXED)", "RINEX VERSION / TYPE");
        const int n = f.types[0].second;
        std::string line;
        char count[8];
        std::snprintf(count, sizeof count, "%6d", n);
        line = count;
        for (int k = 0; k < n; ++k) {
            // Nine types of six columns after the six-column count fill the 60 columns exactly.
            // With n = 10 the tenth goes on a continuation line whose count field is blank.
            if (k > 0 && k % 9 == 0) {
                h += Label(line, "# / TYPES OF OBSERV");
                line = std::string(6, ' ');
            }
            line += std::string("    ") + kNames2[k % 12];
        }
        h += Label(line, "# / TYPES OF OBSERV");
    } else {
        h += Label("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE");
        for (const auto &s : f.types) {
            char start[8];
            std::snprintf(start, sizeof start, "%c  %3d", s.first, s.second);
            std::string line = start;
            for (int k = 0; k < s.second; ++k) {
                // The system and count take six columns and thirteen types of four columns bring
                // the line to 58, so a fourteenth would be cut by Label.
                if (k > 0 && k % 13 == 0) {
                    h += Label(line, "SYS / # / OBS TYPES");
                    line = std::string(6, ' ');
                }
                line += std::string(" ") + kNames3[k % 10];
            }
            h += Label(line, "SYS / # / OBS TYPES");
        }
    }
    h += Label("", "END OF HEADER");
    return h;
}

// The epoch line up to the satellite count (RINEX 2: 32 columns; RINEX 3: 35).
inline std::string EpochHead(const CompactFile &f, const CompactEpoch &e, int count)
{
    char text[64];
    if (f.version == 1) {
        std::snprintf(text, sizeof text, " 24  1  1  0 %2d%11.7f  %1d%3d", e.minute, static_cast<double>(e.second),
                      e.flag, count);
    } else {
        std::snprintf(text, sizeof text, "> 2024 01 01 00 %02d%11.7f  %1d%3d", e.minute,
                      static_cast<double>(e.second), e.flag, count);
    }
    return text;
}

inline std::string Fixed(double value, const char *format)
{
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The difference line that turns old into now.
inline std::string Difference(const std::string &old, const std::string &now)
{
    std::string d;
    for (size_t i = 0; i < std::max(old.size(), now.size()); ++i) {
        const char o = i < old.size() ? old[i] : ' ';
        const char n = i < now.size() ? now[i] : ' ';
        d += n == o ? ' ' : (n == ' ' ? '&' : n);
    }
    Trim(&d);
    return d;
}

// After a number is written, d[i] holds the i-th difference at that value, valid for i up to
// level. While live is false the other fields mean nothing, and the next value opens a new arc.
struct ArcState {
    bool live = false;
    int level = 0;
    std::vector<int64_t> d;
};

// The number that carries value in its arc, and the arc after it.
inline std::string ArcNumber(int order, int64_t value, ArcState *arc)
{
    if (!arc->live) {
        arc->live = true;
        arc->level = 0;
        arc->d.assign(static_cast<size_t>(order) + 1, 0);
        arc->d[0] = value;
        return std::to_string(order) + "&" + std::to_string(value);
    }
    const int level = std::min(arc->level + 1, order);
    // The new differences are built apart because next[i] needs the previous value's d[i - 1],
    // which updating in place would already have overwritten.
    std::vector<int64_t> next(arc->d.size(), 0);
    next[0] = value;
    for (int i = 1; i <= level; ++i) {
        next[static_cast<size_t>(i)] = next[static_cast<size_t>(i) - 1] - arc->d[static_cast<size_t>(i) - 1];
    }
    arc->d = next;
    arc->level = level;
    return std::to_string(next[static_cast<size_t>(level)]);
}

// What carries over from one epoch to the next for a satellite: an arc per observation type, and
// in flags two characters per type, lli at 2k and ssi at 2k + 1.
struct SatState {
    std::string id;
    std::vector<ArcState> arcs;
    std::string flags;
};

}  // namespace detail

// In RINEX 3 a system that is not listed has zero types.
inline int TypesOf(const CompactFile &f, char system)
{
    if (f.version == 1) {
        return f.types[0].second;
    }
    for (const auto &s : f.types) {
        if (s.first == system) {
            return s.second;
        }
    }
    return 0;
}

// Lines pass through emit, which strips trailing blanks, so a RINEX 2 satellite without any
// observation still takes up its lines, as empty ones. The number of those lines follows from
// obs.size(), which therefore has to match the header's type count.
inline std::string PlainText(const CompactFile &f)
{
    using namespace detail;
    std::string out = Header(f);
    auto emit = [&](std::string line) {
        Trim(&line);
        out += line + "\n";
    };
    for (const CompactEpoch &e : f.epochs) {
        if (e.flag >= 2) {
            emit(EpochHead(f, e, static_cast<int>(e.records.size())));
            for (const std::string &r : e.records) {
                emit(r);
            }
            continue;
        }
        const size_t n = e.sats.size();
        std::string head = EpochHead(f, e, static_cast<int>(n));
        if (f.version == 1) {
            std::string first = head;
            for (size_t k = 0; k < std::min<size_t>(n, 12); ++k) {
                first += e.sats[k].id;
            }
            if (e.hasClock) {
                // Twelve satellites of three characters after the 32-column head end at column 68.
                // Padding a shorter list to there keeps the clock in columns 69 to 80.
                first.resize(68, ' ');
                first += Fixed(static_cast<double>(e.clock) / 1e9, "%12.9f");
            }
            emit(first);
            for (size_t k = 12; k < n; k += 12) {
                std::string more(32, ' ');
                for (size_t j = k; j < std::min(n, k + 12); ++j) {
                    more += e.sats[j].id;
                }
                emit(more);
            }
        } else {
            if (e.hasClock) {
                head += std::string(6, ' ') + Fixed(static_cast<double>(e.clock) / 1e12, "%15.12f");
            }
            emit(head);
        }
        for (const CompactSat &s : e.sats) {
            std::string line = f.version == 1 ? "" : s.id;
            for (size_t k = 0; k < s.obs.size(); ++k) {
                // Five observations of sixteen columns fill an 80-column line. The break comes
                // before the sixth, so exactly five give one line and no empty one after it.
                if (f.version == 1 && k > 0 && k % 5 == 0) {
                    emit(line);
                    line.clear();
                }
                const CompactObs &o = s.obs[k];
                if (o.present) {
                    // Within the stated bound the division error is far below half a thousandth,
                    // so printf gives back the exact integer: 20000000123 prints as "
                    // 20000000.123".
                    line += Fixed(static_cast<double>(o.value) / 1000.0, "%14.3f") + o.lli + o.ssi;
                } else {
                    line += std::string(16, ' ');
                }
            }
            emit(line);
        }
    }
    return out;
}

// Keeps the last epoch line, the clock arc and the satellite states in step with what a decoder
// holds after reading the same lines. A change to when any of them is reset changes the
// differences that follow.
inline std::string CompactText(const CompactFile &f)
{
    using namespace detail;
    std::string out = Label(f.version == 1 ? "1.0                 COMPACT RINEX FORMAT"
                                           : "3.0                 COMPACT RINEX FORMAT",
                            "CRINEX VERS   / TYPE") +
                      Label("reference writer                        01-Jan-24 00:00", "CRINEX PROG / DATE") +
                      Header(f);
    std::string previous;  // the last epoch line, whole
    std::vector<SatState> states;
    ArcState clock;
    // The first epoch has no earlier line to differ from, so it must be written whole.
    bool restartNext = true;
    for (const CompactEpoch &e : f.epochs) {
        if (e.flag >= 2) {
            std::string line = EpochHead(f, e, static_cast<int>(e.records.size()));
            if (f.version == 1) {
                // RINEX 2 marks a whole line with '&' in the first column, which is blank in the
                // epoch line; a RINEX 3 line already starts with '>'.
                line[0] = '&';
            }
            Trim(&line);
            out += line + "\n";
            for (const std::string &r : e.records) {
                out += r + "\n";
            }
            previous = EpochHead(f, e, static_cast<int>(e.records.size()));
            // An event breaks the chain, so the next epoch is written whole and its clock and
            // satellite arcs start again.
            restartNext = true;
            continue;
        }
        std::string full = EpochHead(f, e, static_cast<int>(e.sats.size()));
        if (f.version == 3) {
            // These blanks bring the 35-column head to 41, so the satellite list starts in column
            // 42.
            full += std::string(6, ' ');
        }
        for (const CompactSat &s : e.sats) {
            full += s.id;
        }
        const bool restart = restartNext || e.restart;
        restartNext = false;
        if (restart) {
            std::string line = full;
            if (f.version == 1) {
                line[0] = '&';
            }
            out += line + "\n";
            states.clear();
            clock = ArcState{};
        } else {
            out += Difference(previous, full) + "\n";
        }
        // Keeps the line without the '&' marker, so the next difference is taken against the plain
        // epoch line.
        previous = full;
        if (e.hasClock) {
            out += ArcNumber(f.order, e.clock, &clock) + "\n";
        } else {
            // The clock line is written even when empty, because the satellite lines are found by
            // counting from it. Ending the arc makes a returning clock open with its order and
            // full value.
            clock = ArcState{};
            out += "\n";
        }
        std::vector<SatState> next;
        for (const CompactSat &s : e.sats) {
            // Matching by id lets satellites change places between epochs. The state is copied
            // with its old sizes, so a satellite must keep the same number of observations until a
            // restart, or the indexing by k below would run out of range.
            auto found = std::find_if(states.begin(), states.end(), [&](const SatState &p) { return p.id == s.id; });
            SatState state;
            if (found != states.end()) {
                state = *found;
            } else {
                state.id = s.id;
                state.arcs.assign(s.obs.size(), ArcState{});
                state.flags.assign(2 * s.obs.size(), ' ');
            }
            std::string line;
            // Starts from the old flags, so a missing observation leaves its two characters
            // unchanged and adds nothing to the flag difference.
            std::string flags = state.flags;
            for (size_t k = 0; k < s.obs.size(); ++k) {
                if (k > 0) {
                    line += ' ';
                }
                const CompactObs &o = s.obs[k];
                if (o.present) {
                    line += ArcNumber(f.order, o.value, &state.arcs[k]);
                    flags[2 * k] = o.lli;
                    flags[2 * k + 1] = o.ssi;
                } else {
                    state.arcs[k] = ArcState{};
                }
            }
            const std::string diff = Difference(state.flags, flags);
            state.flags = flags;
            if (!diff.empty()) {
                line += " " + diff;
            } else if (f.dropTrailingEmptyFields) {
                // Empty fields may go only when no flag text follows, since the separators before
                // it tell where it begins. With three types and only the first present, "5  "
                // becomes "5".
                Trim(&line);
            }
            out += line + "\n";
            next.push_back(std::move(state));
        }
        // Only satellites of this epoch are kept, so one that is absent for an epoch comes back
        // with new arcs and blank flags.
        states = std::move(next);
    }
    return out;
}

}  // namespace gnsref

#endif  // GNSENSORS_TESTS_REFERENCE_HATANAKA_REFERENCE_H

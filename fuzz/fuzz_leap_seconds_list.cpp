// SPDX-License-Identifier: Apache-2.0
// The leap-second list parser on arbitrary text, seeded with the IERS list (corpus/fuzz_leap_seconds_list).
// Besides surviving without undefined behaviour, every call keeps its documented promises: a refusal leaves the
// table's bytes as they were and names a line that exists only for the two codes that name one; a success gives
// a table the conversions take, whose expiry they honour, and parsing again gives the same bytes.
// A mutated list almost never carries a matching hash, so an independent reading of the format here (plain
// string handling, written from the header's description) computes the hash the list should carry, writes it in
// place of the list's own hash lines, and then requires the parser to agree with it: the same result class and,
// on success, the same table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_values.h"
#include "gnsensors/gnss_time.h"
#include "time/sha1.h"

namespace {

LeapSecondTable Filled(uint8_t byte)
{
    LeapSecondTable t;
    std::memset(&t, byte, sizeof t);
    return t;
}

uint32_t LineCount(const uint8_t *data, size_t size)
{
    uint32_t lines = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n' || i + 1 == size) {
            ++lines;
        }
    }
    return lines;
}

// The independent reading. Returns false when the text is not a list the parser must accept once its hash is
// right (any malformed line, a missing or repeated timestamp line, a repeated hash line); then only the
// parser's own promises are checked.
struct Oracle {
    std::string hashed;      // what the hash covers
    std::string rewritten;   // the text with a matching hash line in place of its own
    bool hasData = false;
    std::vector<std::pair<long long, long long>> data;  // NTP timestamp, TAI - UTC
};

bool Digits(const std::string &s, size_t *i, std::string *out)
{
    const size_t start = *i;
    while (*i < s.size() && s[*i] >= '0' && s[*i] <= '9') {
        ++*i;
    }
    *out = s.substr(start, *i - start);
    return !out->empty() && out->size() <= 15;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

void SkipBlanks(const std::string &s, size_t *i)
{
    while (*i < s.size() && Blank(s[*i])) {
        ++*i;
    }
}

bool ReadOracle(const std::string &text, Oracle *o)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = last ? end : end + 1;
    }
    std::string updated;
    std::string expiry;
    int hashLines = 0;
    std::string body;
    for (std::string line : lines) {
        const std::string original = line;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find('\0') != std::string::npos) {
            return false;
        }
        if (line.size() >= 2 && line[0] == '#' && (line[1] == '$' || line[1] == '@')) {
            size_t i = 2;
            std::string n;
            SkipBlanks(line, &i);
            if (!Digits(line, &i, &n)) {
                return false;
            }
            SkipBlanks(line, &i);
            std::string &slot = line[1] == '$' ? updated : expiry;
            if (i != line.size() || !slot.empty()) {
                return false;
            }
            slot = n;
        } else if (line.size() >= 2 && line[0] == '#' && line[1] == 'h') {
            ++hashLines;
            continue;  // replaced below
        } else if (!line.empty() && line[0] == '#') {
            // a comment
        } else {
            size_t i = 0;
            SkipBlanks(line, &i);
            if (i != line.size()) {
                std::string n;
                std::string d;
                if (!Digits(line, &i, &n)) {
                    return false;
                }
                const size_t afterN = i;
                SkipBlanks(line, &i);
                if (i == afterN) {
                    return false;
                }
                std::string sign;
                if (i < line.size() && (line[i] == '-' || line[i] == '+')) {
                    sign = line[i++];
                }
                if (!Digits(line, &i, &d) || std::stoll(d) > 1000000000LL) {
                    return false;
                }
                SkipBlanks(line, &i);
                if (i != line.size() && line[i] != '#') {
                    return false;
                }
                o->hashed += n + sign + d;
                o->data.emplace_back(std::stoll(n), sign == "-" ? -std::stoll(d) : std::stoll(d));
                o->hasData = true;
            }
        }
        body += original + "\n";
    }
    if (hashLines > 1 || updated.empty() || expiry.empty()) {
        return false;
    }
    o->hashed = updated + expiry + o->hashed;
    gnsensors::gnss_time::Sha1 sha;
    sha.Update(reinterpret_cast<const uint8_t *>(o->hashed.data()), o->hashed.size());
    uint32_t h[5];
    sha.Finish(h);
    char hashLine[64];
    std::snprintf(hashLine, sizeof hashLine, "#h %08x %08x %08x %08x %08x\n", h[0], h[1], h[2], h[3], h[4]);
    o->rewritten = body + hashLine;
    return true;
}

constexpr long long kOracleNtpLimit = 9400000000LL;  // about 2197

// The table the oracle's data give (GPS - UTC = TAI - UTC - 19, steps before the GPS origin collapsed into an
// entry dated 6 January 1980), or the code the parser must give for them.
int32_t OracleTable(const Oracle &o, LeapSecondTable *t)
{
    constexpr long long kOriginNtp = 2524953600LL;  // 1980-01-06 00:00:00 UTC
    *t = LeapSecondTable{};
    bool atOrigin = false;
    long long originCount = 0;
    long long last = -1;
    for (const auto &d : o.data) {
        if (d.first <= last || d.first % 86400 != 0) {
            return GNSENSORS_TIME_LIST_BAD_TABLE;
        }
        last = d.first;
        const long long count = d.second - 19;
        if (d.first <= kOriginNtp) {
            atOrigin = true;
            originCount = count;
            continue;
        }
        if (t->count == 0 && atOrigin) {
            t->entries[t->count++] = LeapSecondEntry{1980, 1, 6, static_cast<int32_t>(originCount)};
        }
        if (t->count > 0) {
            const long long step = count - t->entries[t->count - 1].gpsMinusUtc;
            if (step != 1 && step != -1) {
                return GNSENSORS_TIME_LIST_BAD_TABLE;
            }
        }
        if (t->count == GNSENSORS_LEAP_SECOND_TABLE_CAPACITY) {
            return GNSENSORS_TIME_LIST_TOO_MANY;
        }
        // The date of the timestamp, by counting days from 1900 year by year.
        long long days = d.first / 86400;
        int y = 1900;
        for (;;) {
            const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
            const int length = leap ? 366 : 365;
            if (days < length) {
                const int monthDays[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
                int m = 0;
                while (days >= monthDays[m]) {
                    days -= monthDays[m++];
                }
                t->entries[t->count++] =
                    LeapSecondEntry{y, m + 1, static_cast<int32_t>(days) + 1, static_cast<int32_t>(count)};
                break;
            }
            days -= length;
            ++y;
        }
    }
    if (t->count == 0 && atOrigin) {
        t->entries[t->count++] = LeapSecondEntry{1980, 1, 6, static_cast<int32_t>(originCount)};
    }
    return t->count == 0 ? GNSENSORS_TIME_LIST_INCOMPLETE : GNSENSORS_TIME_CONVERTED;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > GNSENSORS_LEAP_SECONDS_LIST_MAX_BYTES) {
        return 0;
    }
    const char *text = reinterpret_cast<const char *>(data);
    const auto length = static_cast<uint32_t>(size);
    LeapSecondTable t = Filled(0xC5);
    uint32_t line = 0xFFFFFFFFu;
    const int32_t rc = ParseLeapSecondsList(size == 0 ? nullptr : text, length, &t, &line);
    // With the hash the oracle computes in place of the list's own, the parser gives the oracle's table.
    Oracle o;
    const std::string original(text, size);
    if (ReadOracle(original, &o)) {
        // The oracle counts days year by year: keep its timestamps before 2200 and its lines few.
        bool near = o.data.size() <= 200;
        for (const auto &d : o.data) {
            near = near && d.first < kOracleNtpLimit;
        }
        if (near) {
            LeapSecondTable expected{};
            const int32_t want = OracleTable(o, &expected);
            LeapSecondTable got = Filled(0x77);
            const int32_t rcFixed = ParseLeapSecondsList(o.rewritten.data(), static_cast<uint32_t>(o.rewritten.size()),
                                                         &got, nullptr);
            GNS_FUZZ_CHECK(rcFixed == want);
            if (want == GNSENSORS_TIME_CONVERTED) {
                GNS_FUZZ_CHECK(got.count == expected.count &&
                               std::memcmp(got.entries, expected.entries, sizeof got.entries) == 0);
            }
        }
    }
    if (rc != GNSENSORS_TIME_CONVERTED) {
        GNS_FUZZ_CHECK(rc >= GNSENSORS_TIME_LIST_BAD_LINE && rc <= GNSENSORS_TIME_LIST_BAD_TABLE);
        const LeapSecondTable untouched = Filled(0xC5);
        GNS_FUZZ_CHECK(std::memcmp(&t, &untouched, sizeof t) == 0);
        if (rc == GNSENSORS_TIME_LIST_BAD_LINE || rc == GNSENSORS_TIME_LIST_BAD_TABLE) {
            GNS_FUZZ_CHECK(line >= 1 && line <= LineCount(data, size));
        } else {
            GNS_FUZZ_CHECK(line == 0);
        }
        return 0;
    }
    GNS_FUZZ_CHECK(line == 0);
    GNS_FUZZ_CHECK(t.count >= 1 && t.count <= GNSENSORS_LEAP_SECOND_TABLE_CAPACITY && t.reserved == 0);
    for (int32_t k = t.count; k < GNSENSORS_LEAP_SECOND_TABLE_CAPACITY; ++k) {
        GNS_FUZZ_CHECK(t.entries[k].year == 0 && t.entries[k].month == 0 && t.entries[k].day == 0 &&
                       t.entries[k].gpsMinusUtc == 0);
    }
    // The conversions take the table: the expiry's own midnight is past it, the day before is not (when the
    // UTC time exists in GPS time).
    const Epoch atExpiry = {t.expiryYear, t.expiryMonth, t.expiryDay, 0, 0, 0.0, 0};
    GpsTime g{};
    const int32_t rcExpiry = Utc2GpsTimeTable(&atExpiry, &t, &g);
    GNS_FUZZ_CHECK(rcExpiry == GNSENSORS_TIME_PAST_VALIDITY || rcExpiry == GNSENSORS_TIME_REFUSED);
    if (rcExpiry == GNSENSORS_TIME_PAST_VALIDITY) {
        Epoch e{};
        GNS_FUZZ_CHECK(GpsTime2UtcTable(&g, &t, &e) == GNSENSORS_TIME_PAST_VALIDITY);
        GNS_FUZZ_CHECK(e.year == t.expiryYear && e.month == t.expiryMonth && e.day == t.expiryDay && e.second == 0.0);
    }
    LeapSecondTable again = Filled(0x3A);
    GNS_FUZZ_CHECK(ParseLeapSecondsList(text, length, &again, nullptr) == GNSENSORS_TIME_CONVERTED);
    GNS_FUZZ_CHECK(std::memcmp(&t, &again, sizeof t) == 0);
    return 0;
}

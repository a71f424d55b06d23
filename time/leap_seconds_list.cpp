// SPDX-License-Identifier: Apache-2.0
// The IERS/NIST leap-second list (`leap-seconds.list`) into a LeapSecondTable, with its SHA-1 checked.
//
// One pass reads and checks every line and builds the table; a second pass hashes the data lines (already known
// to be well formed), because the hash begins with the update and expiry timestamps wherever their lines stand.
#include <cstddef>
#include <cstdint>

#include "gnsensors/gnss_time.h"
#include "time/civil_days.h"
#include "time/sha1.h"
#include "time/time_constants.h"

using namespace gnsensors::gnss_time;

namespace {

constexpr int32_t kParsed = GNSENSORS_TIME_CONVERTED;
constexpr int32_t kRefused = GNSENSORS_TIME_REFUSED;
constexpr int32_t kBadLine = GNSENSORS_TIME_LIST_BAD_LINE;
constexpr int32_t kBadHash = GNSENSORS_TIME_LIST_BAD_HASH;
constexpr int32_t kIncomplete = GNSENSORS_TIME_LIST_INCOMPLETE;
constexpr int32_t kTooMany = GNSENSORS_TIME_LIST_TOO_MANY;
constexpr int32_t kBadTable = GNSENSORS_TIME_LIST_BAD_TABLE;

// NTP timestamps count seconds from 1900-01-01 00:00:00 UTC.
constexpr int32_t kNtpEpochYear = 1900;
constexpr int64_t kNtpEpochDays = DaysFromCivil(kNtpEpochYear, 1, 1);  // from 1970
constexpr int64_t kGpsOriginNtp = (kGpsOriginDays - kNtpEpochDays) * kSecondsPerDay;
static_assert(kGpsOriginNtp == 2524953600, "NTP timestamp of the GPS origin");
// TAI - UTC at the GPS origin: GPS time is TAI - 19 s.
constexpr int32_t kTaiMinusGpsSeconds = 19;

// Longest number read; keeps every value inside 64 bits and every date's year inside 32.
constexpr size_t kMaxDigits = 15;
// Largest magnitude of TAI - UTC read (far beyond any real value; keeps GPS - UTC inside 32 bits).
constexpr int64_t kMaxTaiMinusUtc = 1000000000;
constexpr size_t kHashWords = Sha1::kDigestWords;
constexpr size_t kMaxHashWordDigits = 8;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A cursor over one line (no line end in it).
struct Cursor {
    const char *p;
    const char *end;

    void SkipBlanks()
    {
        while (p < end && IsBlank(*p)) {
            ++p;
        }
    }
    bool AtEnd() const { return p == end; }

    // Decimal digits, 1..kMaxDigits of them; the span read goes to first/last.
    bool Unsigned(int64_t *value, const char **first)
    {
        *first = p;
        int64_t v = 0;
        size_t n = 0;
        while (p < end && IsDigit(*p)) {
            if (++n > kMaxDigits) {
                return false;
            }
            v = v * 10 + (*p - '0');
            ++p;
        }
        *value = v;
        return n > 0;
    }
};

// A span of the text that goes into the hash.
struct Span {
    const char *first;
    const char *last;  // one past the end
};

// Blanks, then an unsigned number: its value, and its digits as the hash takes them.
bool ReadFirstNumber(Cursor *c, int64_t *value, Span *digits)
{
    c->SkipBlanks();
    const char *first = nullptr;
    if (!c->Unsigned(value, &first)) {
        return false;
    }
    *digits = Span{first, c->p};
    return true;
}

struct Timestamp {
    bool seen;
    int64_t ntp;
    Span digits;
};

// "#$ N" or "#@ N" after its two characters: blanks, the number, blanks.
bool ReadTimestampLine(Cursor c, Timestamp *t)
{
    if (!ReadFirstNumber(&c, &t->ntp, &t->digits)) {
        return false;
    }
    c.SkipBlanks();
    t->seen = true;
    return c.AtEnd();
}

// "#h" after its two characters: five hexadecimal words.
bool ReadHashLine(Cursor c, uint32_t (&words)[kHashWords])
{
    for (uint32_t &w : words) {
        c.SkipBlanks();
        uint32_t v = 0;
        size_t n = 0;
        while (!c.AtEnd() && HexValue(*c.p) >= 0) {
            if (++n > kMaxHashWordDigits) {
                return false;
            }
            v = (v << 4) | static_cast<uint32_t>(HexValue(*c.p));
            ++c.p;
        }
        if (n == 0) {
            return false;
        }
        w = v;
    }
    c.SkipBlanks();
    return c.AtEnd();
}

// A data line: "N D", then blanks and an optional comment. ntpDigits and taiDigits are what the hash takes.
struct DataLine {
    int64_t ntp;
    int64_t taiMinusUtc;
    Span ntpDigits;
    Span taiDigits;
};

bool ReadDataLine(Cursor c, DataLine *d)
{
    if (!ReadFirstNumber(&c, &d->ntp, &d->ntpDigits)) {
        return false;
    }
    const char *beforeBlanks = c.p;
    c.SkipBlanks();
    if (c.p == beforeBlanks) {
        return false;  // the two numbers need blanks between them
    }
    const char *signAt = c.p;
    const bool negative = !c.AtEnd() && *c.p == '-';
    if (!c.AtEnd() && (*c.p == '-' || *c.p == '+')) {
        ++c.p;
    }
    int64_t magnitude = 0;
    const char *first = nullptr;
    if (!c.Unsigned(&magnitude, &first) || magnitude > kMaxTaiMinusUtc) {
        return false;
    }
    d->taiMinusUtc = negative ? -magnitude : magnitude;
    d->taiDigits = Span{signAt, c.p};
    c.SkipBlanks();
    return c.AtEnd() || *c.p == '#';
}

// Splits the text into lines and hands each (without its LF, and without a CR before it) to visit, with its
// 1-based number; stops at the first line visit refuses.
template <class Visit>
bool ForEachLine(const char *text, size_t length, Visit visit)
{
    const char *p = text;
    const char *end = text + length;
    uint32_t number = 0;
    while (p < end) {
        const char *lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n') {
            ++lineEnd;
        }
        const char *next = lineEnd < end ? lineEnd + 1 : lineEnd;
        if (lineEnd > p && lineEnd[-1] == '\r') {
            --lineEnd;
        }
        ++number;
        if (!visit(Cursor{p, lineEnd}, number)) {
            return false;
        }
        p = next;
    }
    return true;
}

void DateOfNtp(int64_t ntp, int32_t *year, int32_t *month, int32_t *day)
{
    int64_t y = 0;
    CivilFromDays(ntp / kSecondsPerDay + kNtpEpochDays, &y, month, day);
    *year = static_cast<int32_t>(y);  // at most 15 digits of seconds: far inside 32 bits of years
}

void HashSpan(Sha1 *sha, const Span &s)
{
    sha->Update(reinterpret_cast<const uint8_t *>(s.first), static_cast<size_t>(s.last - s.first));
}

}  // namespace

int32_t ParseLeapSecondsList(const char *text, uint32_t length, LeapSecondTable *table, uint32_t *line)
{
    if (line != nullptr) {
        *line = 0;
    }
    if (table == nullptr || (text == nullptr && length > 0) || length > GNSENSORS_LEAP_SECONDS_LIST_MAX_BYTES) {
        return kRefused;
    }
    LeapSecondTable out{};
    Timestamp updated{};
    Timestamp expiry{};
    bool hashSeen = false;
    uint32_t hash[kHashWords] = {};
    bool atOrigin = false;  // a step in force at the GPS origin has been read
    int32_t originCount = 0;
    int64_t lastNtp = -1;
    int32_t status = kParsed;
    uint32_t faultLine = 0;

    // The entries from the GPS origin on; the first one is the step in force at the origin, if any.
    auto append = [&out](const LeapSecondEntry &e) {
        if (out.count >= GNSENSORS_LEAP_SECOND_TABLE_CAPACITY) {
            return false;
        }
        out.entries[out.count++] = e;
        return true;
    };
    auto isStep = [&out](int32_t gpsMinusUtc) {
        if (out.count == 0) {
            return true;  // the first entry of a list that begins after the GPS origin
        }
        const int64_t step = int64_t{gpsMinusUtc} - out.entries[out.count - 1].gpsMinusUtc;
        return step == 1 || step == -1;
    };

    const bool read = ForEachLine(text, length, [&](Cursor c, uint32_t number) {
        for (const char *q = c.p; q < c.end; ++q) {
            if (*q == '\0') {
                status = kBadLine;
            }
        }
        bool ok = status == kParsed;
        if (ok && !c.AtEnd() && *c.p == '#') {
            const char kind = c.end - c.p >= 2 ? c.p[1] : '\0';
            Cursor rest{c.p + (c.end - c.p >= 2 ? 2 : 1), c.end};
            if (kind == '$') {
                ok = !updated.seen && ReadTimestampLine(rest, &updated);
            } else if (kind == '@') {
                ok = !expiry.seen && ReadTimestampLine(rest, &expiry);
            } else if (kind == 'h') {
                ok = !hashSeen && ReadHashLine(rest, hash);
                hashSeen = true;
            }
            status = ok ? kParsed : kBadLine;
        } else if (ok) {
            Cursor probe = c;
            probe.SkipBlanks();
            if (!probe.AtEnd()) {
                DataLine d{};
                if (!ReadDataLine(c, &d)) {
                    status = kBadLine;
                } else if (d.ntp <= lastNtp || d.ntp % kSecondsPerDay != 0) {
                    status = kBadTable;  // not ascending, or not at 00:00:00 UTC
                } else {
                    lastNtp = d.ntp;
                    const auto gpsMinusUtc = static_cast<int32_t>(d.taiMinusUtc - kTaiMinusGpsSeconds);
                    if (d.ntp <= kGpsOriginNtp) {
                        atOrigin = true;
                        originCount = gpsMinusUtc;
                    } else {
                        if (out.count == 0 && atOrigin &&
                            !append(LeapSecondEntry{kGpsOriginYear, 1, kGpsOriginDayOfYear, originCount})) {
                            status = kTooMany;
                        }
                        LeapSecondEntry e{};
                        DateOfNtp(d.ntp, &e.year, &e.month, &e.day);
                        e.gpsMinusUtc = gpsMinusUtc;
                        if (status == kParsed && !isStep(gpsMinusUtc)) {
                            status = kBadTable;
                        } else if (status == kParsed && !append(e)) {
                            status = kTooMany;
                        }
                    }
                }
            }
        }
        if (status != kParsed) {
            faultLine = status == kTooMany ? 0 : number;
            return false;
        }
        return true;
    });
    if (read && out.count == 0 && atOrigin) {
        out.entries[out.count++] = LeapSecondEntry{kGpsOriginYear, 1, kGpsOriginDayOfYear, originCount};
    }
    if (read && (!updated.seen || !expiry.seen || out.count == 0)) {
        status = kIncomplete;
    } else if (read && !hashSeen) {
        status = kBadHash;
    }
    if (status != kParsed) {
        if (line != nullptr) {
            *line = faultLine;
        }
        return status;
    }

    Sha1 sha;
    HashSpan(&sha, updated.digits);
    HashSpan(&sha, expiry.digits);
    ForEachLine(text, length, [&sha](Cursor c, uint32_t) {
        Cursor probe = c;
        probe.SkipBlanks();
        DataLine d{};
        if (!probe.AtEnd() && *probe.p != '#' && ReadDataLine(c, &d)) {
            HashSpan(&sha, d.ntpDigits);
            HashSpan(&sha, d.taiDigits);
        }
        return true;
    });
    uint32_t digest[kHashWords] = {};
    sha.Finish(digest);
    for (size_t i = 0; i < kHashWords; ++i) {
        if (digest[i] != hash[i]) {
            return kBadHash;
        }
    }

    DateOfNtp(expiry.ntp, &out.expiryYear, &out.expiryMonth, &out.expiryDay);
    DateOfNtp(updated.ntp, &out.updatedYear, &out.updatedMonth, &out.updatedDay);
    *table = out;
    return kParsed;
}

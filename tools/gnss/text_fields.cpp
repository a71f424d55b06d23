// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/text_fields.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "gnsensors/gnss_time.h"
#include "tools/gnss/text_source.h"

namespace gns::files {
namespace {

// Longest number a field may hold, in characters: the widest RINEX field is 19 (D19.12).
constexpr size_t kMaxNumberChars = 40;
constexpr size_t kMaxIntDigits = 9;
constexpr size_t kMaxExponentDigits = 3;
// Fortran writes an exponent without its letter only when it needs three digits.
constexpr size_t kLetterlessExponentDigits = 3;

// The exact fast path: a decimal m * 10^e with m < 2^53 and |e| <= 22 is m and 10^e, both exact doubles, under
// one correctly rounded multiplication or division, which is the decimal's nearest double, as from_chars gives.
constexpr uint64_t kMaxExactMantissa = uint64_t{1} << 53;
constexpr int32_t kMaxExactPowerOfTen = 22;
constexpr double kPowersOfTen[kMaxExactPowerOfTen + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Most significant digits a uint64_t accumulates without overflow.
constexpr int32_t kMaxMantissaDigits = 19;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string FormatError(const std::string &file, const ParseError &error)
{
    if (error.line > 0) {
        return file + ":" + std::to_string(error.line) + ": " + error.message;
    }
    return file + ": " + error.message;
}

// The views in lines_ point into text_, so the old ones are dropped before text_ is replaced, and
// text_ must not change once they are cut. After a failure inside the text, the lines before the
// faulty one stay in lines_.
bool Lines::Load(std::string text, ParseError *error)
{
    lines_.clear();
    if (text.size() > kMaxFileBytes) {
        *error = {0, "file larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB"};
        return false;
    }
    text_ = std::move(text);
    const std::string_view all(text_);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        std::string_view line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const int64_t number = static_cast<int64_t>(lines_.size()) + 1;
        if (lines_.size() >= kMaxLines) {
            *error = {number, "more than " + std::to_string(kMaxLines) + " lines"};
            return false;
        }
        if (line.size() > kMaxLineChars) {
            *error = {number, "line longer than " + std::to_string(kMaxLineChars) + " characters"};
            return false;
        }
        if (line.find('\0') != std::string_view::npos) {
            *error = {number, "NUL byte in a text line"};
            return false;
        }
        lines_.push_back(line);
        start = end + 1;
    }
    return true;
}

bool ReadFile(const std::string &path, std::string *text, ParseError *error)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = {0, std::string("cannot open: ") + std::strerror(errno)};
        return false;
    }
    std::string out;
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, f);
        if (n == 0) {
            break;
        }
        if (out.size() + n > kMaxFileBytes) {
            *error = {0, "file larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB"};
            ok = false;
            break;
        }
        out.append(buffer, n);
    }
    // fread returns 0 both at the end and on an error; only the stream's error flag tells them
    // apart.
    if (ok && std::ferror(f)) {
        *error = {0, "read error"};
        ok = false;
    }
    std::fclose(f);
    if (ok) {
        *text = std::move(out);
    }
    return ok;
}

// Fetches the look-ahead line itself, so it must have returned false before a Take or Peek.
// Repeated calls read nothing more while a line is pending or once the end is reached. When it
// does fetch, the source may move its buffer, which invalidates the line taken before.
bool LineCursor::AtEnd()
{
    if (havePending_) {
        return false;
    }
    if (end_) {
        return true;
    }
    if (lines_.Next(&pending_, error_)) {
        havePending_ = true;
        // Saved with the line, since the source's flag moves on with its next line. Take copies it
        // on, so TakenUnterminated still describes the taken line after the look-ahead has
        // advanced.
        pendingTerminated_ = lines_.LastLineTerminated();
        return false;
    }
    end_ = true;
    return true;
}

std::string_view LineCursor::Take()
{
    havePending_ = false;
    takenTerminated_ = pendingTerminated_;
    ++number_;
    return pending_;
}

bool LineCursor::FailAt(int64_t line, const std::string &message)
{
    if (!SourceFailed()) {
        *error_ = {line, message};
    }
    return false;
}

// end_ is set when Next gives no line, whatever the cause, while the source's AtEnd is true only
// for a clean end; the two together single out a fault. Until AtEnd has met the fault this is
// false.
bool LineCursor::SourceFailed() const { return end_ && !lines_.AtEnd(); }

// The result is read's alone: a source fault ends the lines early but makes the result false only
// if read checks for it, as ReadRecords does with SourceFailed.
bool ReadLinesOf(LineSource &lines, ParseError *error, const ReadFunction &read)
{
    LineCursor cursor(lines, error);
    return read(cursor);
}

bool ReadLinesOfText(std::string text, ParseError *error, const ReadFunction &read)
{
    LineSource lines(StringBytes(std::move(text)));
    return ReadLinesOf(lines, error, read);
}

bool ReadLinesOfFile(const std::string &path, ParseError *error, const ReadFunction &read)
{
    std::unique_ptr<ByteSource> bytes = OpenPlainBytes(path, error);
    if (bytes == nullptr) {
        return false;
    }
    LineSource lines(std::move(bytes));
    return ReadLinesOf(lines, error, read);
}

// Blank lines are skipped but still counted by Take, so c.Number() inside record is the line's
// true position. The loop ends alike at a clean end and at a fault, hence the last check.
bool ReadRecords(LineCursor &c, const std::function<bool(std::string_view)> &record)
{
    while (!c.AtEnd()) {
        const std::string_view line = c.Take();
        if (!IsBlank(line) && !record(line)) {
            return false;
        }
    }
    return !c.SourceFailed();
}

std::string_view Columns(std::string_view line, size_t first, size_t width)
{
    // substr throws when first is past the end, so that case gets an empty view; a width past the
    // end is clipped. From "ABCDE", first 3 and width 4 give "DE".
    if (first >= line.size()) {
        return {};
    }
    return line.substr(first, width);
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

bool IsBlank(std::string_view s) { return Trim(s).empty(); }

// One scan checks the grammar and collects the number twice: as an integer mantissa with a decimal
// scale, and as text in buffer. Numbers within the exact limits are computed from the first; the
// rest go through from_chars on the second. On failure *value is left as it was.
bool ParseReal(std::string_view field, double *value)
{
    const std::string_view s = Trim(field);
    if (s.empty() || s.size() > kMaxNumberChars) {
        return false;
    }
    // The number as from_chars reads it (no '+' of the mantissa, the exponent marked 'e').
    char buffer[kMaxNumberChars + 8];
    size_t n = 0;
    size_t i = 0;
    const bool negative = s[0] == '-';
    if (s[0] == '+' || s[0] == '-') {
        ++i;
    }
    if (negative) {
        buffer[n++] = '-';
    }
    uint64_t mantissa = 0;
    int32_t significant = 0;
    int32_t fractionDigits = 0;
    size_t digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        const char ch = s[i];
        if (IsDigit(ch)) {
            // Leading zeros are not significant: 0.005 counts one digit and leaves mantissa 5,
            // with three fraction digits.
            if (mantissa != 0 || ch != '0') {
                ++significant;
            }
            // From the 20th significant digit the mantissa stops growing, to avoid overflow. It is
            // then incomplete, and the fast path refuses it by the same count.
            if (significant <= kMaxMantissaDigits) {
                mantissa = mantissa * 10 + static_cast<uint64_t>(ch - '0');
            }
            fractionDigits += point ? 1 : 0;
            ++digits;
        } else if (ch == '.' && !point) {
            point = true;
        } else {
            break;
        }
        buffer[n++] = ch;
    }
    if (digits == 0) {
        return false;
    }
    int32_t exponent = 0;
    if (i < s.size()) {
        const char e = s[i];
        const bool letter = e == 'E' || e == 'e' || e == 'D' || e == 'd';
        // Without a letter the sign starts an exponent only after a decimal point: "1.2+345" has
        // one, "12+345" is refused.
        if (!letter && !((e == '+' || e == '-') && point)) {
            return false;
        }
        i += letter ? 1 : 0;
        bool exponentNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            exponentNegative = s[i] == '-';
            ++i;
        }
        size_t exponentDigits = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i, ++exponentDigits) {
            if (exponentDigits < kMaxExponentDigits) {  // more digits are refused below
                exponent = exponent * 10 + (s[i] - '0');
            }
        }
        // The exponent must reach the end of the field: "1.5E3x" fails, and so does "1.5-26",
        // whose letterless exponent has only two digits.
        if (exponentDigits == 0 || exponentDigits > kMaxExponentDigits || i != s.size() ||
            (!letter && exponentDigits != kLetterlessExponentDigits)) {
            return false;
        }
        exponent = exponentNegative ? -exponent : exponent;
    }
    // The point is folded into the exponent: "1.25D+01" has mantissa 125, two fraction digits and
    // exponent 1, so scale is -1 and the value is 125 / 10 = 12.5.
    const int32_t scale = exponent - fractionDigits;
    if (significant <= kMaxMantissaDigits && mantissa <= kMaxExactMantissa && scale >= -kMaxExactPowerOfTen &&
        scale <= kMaxExactPowerOfTen) {
        const double m = static_cast<double>(mantissa);
        const double v = scale < 0 ? m / kPowersOfTen[-scale] : m * kPowersOfTen[scale];
        *value = negative ? -v : v;
        return true;
    }
    // The text in buffer keeps its point, so the exponent as written is appended, not scale:
    // "0.4990633144-269" becomes "0.4990633144e-269".
    buffer[n++] = 'e';
    const std::to_chars_result printed = std::to_chars(buffer + n, buffer + sizeof buffer, exponent);
    if (printed.ec != std::errc()) {
        return false;
    }
    n = static_cast<size_t>(printed.ptr - buffer);
    double v = 0.0;
    const std::from_chars_result r = std::from_chars(buffer, buffer + n, v);
    if (r.ptr != buffer + n) {
        return false;
    }
    if (r.ec == std::errc::result_out_of_range) {
        // At most 40 characters of mantissa: out of range with a negative exponent is below the smallest
        // subnormal, otherwise beyond the largest double.
        if (exponent >= 0) {
            return false;
        }
        v = negative ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || !std::isfinite(v)) {
        return false;
    }
    *value = v;
    return true;
}

namespace {

// Returns "" also when the text does not fit buffer, as with a very large precision. to_chars
// ignores the locale but writes 'e', which becomes 'E'; padding goes in front, and a text already
// wider than width is kept whole.
std::string Formatted(double v, int width, std::chars_format format, int precision)
{
    char buffer[400];  // a fixed-point 1e308 with its decimals
    if (!std::isfinite(v)) {
        return {};
    }
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v, format, precision);
    if (r.ec != std::errc()) {
        return {};
    }
    std::string text(buffer, r.ptr);
    for (char &ch : text) {
        ch = ch == 'e' ? 'E' : ch;
    }
    if (text.size() < static_cast<size_t>(width)) {
        text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    }
    return text;
}

}  // namespace

std::string FormatScientific(double v, int width, int precision)
{
    return Formatted(v, width, std::chars_format::scientific, precision);
}

std::string FormatFixed(double v, int width, int precision)
{
    return Formatted(v, width, std::chars_format::fixed, precision);
}

bool ParseRealOrZero(std::string_view field, double *value)
{
    if (IsBlank(field)) {
        *value = 0.0;
        return true;
    }
    return ParseReal(field, value);
}

// *value is set only once every character has passed. An empty field or a lone sign is refused by
// the i == s.size() test, and leading zeros count towards the nine digits.
bool ParseInt(std::string_view field, int32_t *value)
{
    const std::string_view s = Trim(field);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i == s.size() || s.size() - i > kMaxIntDigits) {
        return false;
    }
    int32_t v = 0;
    for (; i < s.size(); ++i) {
        if (!IsDigit(s[i])) {
            return false;
        }
        v = v * 10 + (s[i] - '0');
    }
    *value = negative ? -v : v;
    return true;
}

bool IsValidCivilTime(const CivilTime &t)
{
    // The test on second is a negated range so that a NaN, which fails both comparisons, is
    // refused.
    if (t.year < 1980 || t.year > 2100 || t.month < 1 || t.month > 12 || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
        t.minute > 59 || !(t.second >= 0.0 && t.second < 61.0)) {
        return false;
    }
    // Reached only with month in 1..12, since month indexes the table directly; the first index
    // picks the leap-year row.
    return t.day >= 1 && t.day <= g_monthDays[IsLeapYear(t.year) != 0 ? 1 : 0][t.month];
}

int32_t FullYear(int32_t twoDigits) { return twoDigits >= 80 ? 1900 + twoDigits : 2000 + twoDigits; }

// Needs exactly three characters, so an identifier cut short by the line's end fails. With
// default_system 'G', " 12" gives system G and number 12; "G3 " is refused, as the last digit may
// not be blank.
bool ParseSatellite(std::string_view field, char default_system, char *system, int32_t *prn)
{
    if (field.size() != 3) {
        return false;
    }
    char sys = field[0] == ' ' ? default_system : field[0];
    // strchr also matches the terminating zero of its string, so a NUL character has to be refused
    // separately.
    if (std::strchr("GRESJCI", sys) == nullptr || sys == '\0') {
        return false;
    }
    const char tens = field[1] == ' ' ? '0' : field[1];
    const char ones = field[2];
    if (!IsDigit(tens) || !IsDigit(ones)) {
        return false;
    }
    const int32_t n = (tens - '0') * 10 + (ones - '0');
    if (n < 1) {
        return false;
    }
    *system = sys;
    *prn = n;
    return true;
}

}  // namespace gns::files

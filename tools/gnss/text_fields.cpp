// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/text_fields.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gns::files {
namespace {

// Longest number a field may hold, in characters: the widest RINEX field is 19 (D19.12).
constexpr size_t kMaxNumberChars = 40;
// Nine digits reach at most 999999999, which fits int32_t (2147483647), so ParseInt can accumulate
// without an overflow check.
constexpr size_t kMaxIntDigits = 9;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string FormatError(const std::string &file, const ParseError &error)
{
    if (error.line > 0) {
        return file + ":" + std::to_string(error.line) + ": " + error.message;
    }
    return file + ": " + error.message;
}

// Splits the text into lines and enforces the limits on the way. Empty text gives no lines and
// succeeds. On failure the lines before the offending one may remain stored, so the result must
// not be used.
bool Lines::Load(std::string text, ParseError *error)
{
    lines_.clear();
    if (text.size() > kMaxFileBytes) {
        *error = {0, "file larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB"};
        return false;
    }
    // Moved into the member before splitting, because the line views are cut from text_ and would
    // dangle if they pointed into the parameter.
    text_ = std::move(text);
    const std::string_view all(text_);
    size_t start = 0;
    // A final newline ends the last line and does not start an empty one: "a\nb\n" and "a\nb" both
    // give two lines.
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        std::string_view line = all.substr(start, end - start);
        // Drops the carriage return of CRLF files, so that it counts neither as a column nor
        // towards the length limit.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Taken before the checks, so that an error names the line being examined. Empty lines are
        // stored as well, which keeps index plus 1 equal to the line number.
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

// Reads in blocks of 64 KiB and hands the text over only when the whole file was read; on failure
// the caller's string is untouched. Binary mode keeps the bytes as they are.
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
        // Checked before appending, so memory stays bounded even for input whose size is not known
        // beforehand, such as a pipe.
        if (out.size() + n > kMaxFileBytes) {
            *error = {0, "file larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB"};
            ok = false;
            break;
        }
        out.append(buffer, n);
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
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

std::string_view Columns(std::string_view line, size_t first, size_t width)
{
    // The first column counts from 0. Lines may be cut short of trailing blanks, so a missing
    // field is empty, and the test also keeps substr from throwing. A partly present field is
    // clipped: columns 4 to 8 of "abcdef" give "ef".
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

// Checks the form by hand and leaves the conversion to strtod, which alone would also take
// hexadecimal, "inf", "nan" and trailing text. The value is written only on success.
bool ParseReal(std::string_view field, double *value)
{
    const std::string_view s = Trim(field);
    if (s.empty() || s.size() > kMaxNumberChars) {
        return false;
    }
    char buffer[kMaxNumberChars + 1];
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') {
        ++i;
    }
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // a lone sign do not.
    if (digits == 0) {
        return false;
    }
    size_t exponentAt = s.size();
    if (i < s.size()) {
        const char e = s[i];
        if (e != 'E' && e != 'e' && e != 'D' && e != 'd') {
            return false;
        }
        exponentAt = i;
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        size_t exponentDigits = 0;
        while (i < s.size() && IsDigit(s[i])) {
            ++i;
            ++exponentDigits;
        }
        // At least one and at most three exponent digits, with nothing after them.
        if (exponentDigits == 0 || exponentDigits > 3 || i != s.size()) {
            return false;
        }
    }
    // A view has no terminator and strtod needs one. The length check above guarantees room for
    // it.
    std::memcpy(buffer, s.data(), s.size());
    buffer[s.size()] = '\0';
    if (exponentAt < s.size()) {
        // strtod does not know the Fortran letter D: "1.5D+03" becomes "1.5E+03" and gives 1500.
        buffer[exponentAt] = 'E';
    }
    char *end = nullptr;
    const double v = std::strtod(buffer, &end);
    // Refuses a number that strtod did not consume whole, and one that overflows, such as 1E999,
    // which comes back as infinity.
    if (end != buffer + s.size() || !std::isfinite(v)) {
        return false;
    }
    *value = v;
    return true;
}

// For fields where blank stands for zero. Text that is present but malformed still fails.
bool ParseRealOrZero(std::string_view field, double *value)
{
    if (IsBlank(field)) {
        *value = 0.0;
        return true;
    }
    return ParseReal(field, value);
}

bool ParseInt(std::string_view field, int32_t *value)
{
    const std::string_view s = Trim(field);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Refuses blank fields and a lone sign. Leading zeros count towards the digit limit.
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
    static const int32_t kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked here because it indexes the table below. Seconds up to 61 admit a leap
    // second, and the negated form also rejects NaN.
    if (t.year < 1980 || t.year > 2100 || t.month < 1 || t.month > 12 || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
        t.minute > 59 || !(t.second >= 0.0 && t.second < 61.0)) {
        return false;
    }
    // Gregorian rule: 2000 is a leap year, 2100 is not.
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    const int32_t days = kDaysInMonth[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
    return t.day >= 1 && t.day <= days;
}

// The pivot is 80: 80 gives 1980 and 79 gives 2079.
int32_t FullYear(int32_t twoDigits) { return twoDigits >= 80 ? 1900 + twoDigits : 2000 + twoDigits; }

// Takes exactly three characters, a system letter and two digits. A blank letter means the default
// system and a blank tens digit means 0: " 7" after G gives G, 7. Number 0 is refused, and the
// outputs are written only on success.
bool ParseSatellite(std::string_view field, char default_system, char *system, int32_t *prn)
{
    if (field.size() != 3) {
        return false;
    }
    char sys = field[0] == ' ' ? default_system : field[0];
    // strchr also matches the terminating NUL of its string, so a NUL character needs its own
    // test.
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

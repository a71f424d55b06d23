// SPDX-License-Identifier: Apache-2.0
// Lines and fixed-column fields of the RINEX and SP3 text formats. Every reader of an outside file goes
// through these: a file is cut into numbered lines with a size cap, and a field is read from its columns with
// a strict grammar, so no byte sequence makes a reader run past its input, grow without bound or accept a
// number that is not one (no "nan", no "inf", no hex). Numbers are read the same whatever the process's
// locale (LC_NUMERIC plays no part).
#ifndef GNSENSORS_TOOLS_GNSS_TEXT_FIELDS_H
#define GNSENSORS_TOOLS_GNSS_TEXT_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gns::files {

// Largest file a reader that keeps a whole file accepts (navigation, SP3, the collecting observation reader),
// in bytes: a day of 1 Hz multi-constellation observations is below 200 MiB. Streamed observations have their
// own caps (text_source.h).
constexpr size_t kMaxFileBytes = size_t{512} << 20;
// Longest line, in characters: a RINEX 3 observation line holds 3 + 16 * kMaxObsTypes characters.
constexpr size_t kMaxLineChars = 4096;
// Most lines such a file may hold: a day of 1 Hz RINEX 3 observations of 60 satellites has 5.3 million. The
// cap bounds the line index (16 bytes a line) of Lines for a file of newlines.
constexpr size_t kMaxLines = size_t{1} << 23;

// Where and why a reader stopped. line is 1-based; 0 only for a failure before the first line (the file
// could not be opened or is too large).
struct ParseError {
    int64_t line = 0;
    std::string message;
};

// Formats "FILE:LINE: MESSAGE" (or "FILE: MESSAGE" when line is 0).
std::string FormatError(const std::string &file, const ParseError &error);

// A file's text cut into lines (without their "\n" or "\r\n"), each a view into the owned text.
class Lines {
public:
    // Takes the bytes as they are. Fails (line set to the offending line) on a line longer than kMaxLineChars,
    // a NUL byte or more than kMaxLines lines; text beyond kMaxFileBytes fails with line 0.
    bool Load(std::string text, ParseError *error);
    size_t Count() const { return lines_.size(); }
    // Line i (0-based); the caller keeps i < Count().
    std::string_view At(size_t i) const { return lines_[i]; }

private:
    std::string text_;
    std::vector<std::string_view> lines_;
};

// Reads a whole file into text (at most kMaxFileBytes).
bool ReadFile(const std::string &path, std::string *text, ParseError *error);

// The columns [first, first + width) of a line; the part beyond the line's end reads as blanks (writers trim
// trailing blanks).
std::string_view Columns(std::string_view line, size_t first, size_t width);
// s without leading and trailing blanks.
std::string_view Trim(std::string_view s);
bool IsBlank(std::string_view s);

// A decimal number in a field: optional sign, digits with an optional point, optional exponent marked E, e,
// D or d (Fortran's D format) with an optional sign and 1-3 digits; blanks around it. Fortran drops the letter
// of an exponent of three digits, so a sign straight after the digits also starts one ("0.4990633144-269").
// The value is the decimal's nearest double (subnormals kept; below the smallest subnormal it is a zero of
// the number's sign); a value beyond the largest double fails. Returns false for anything else, including a
// blank field.
bool ParseReal(std::string_view field, double *value);
// As ParseReal, but a blank field gives 0.0 (RINEX writes absent orbit terms as blanks).
bool ParseRealOrZero(std::string_view field, double *value);
// A decimal integer with an optional sign, blanks around it, of at most 9 digits (no overflow in 32 bits).
bool ParseInt(std::string_view field, int32_t *value);

// v as printf's "%W.PE" (FormatScientific) or "%W.Pf" (FormatFixed) writes it in the "C" locale, whatever the
// process's locale: right-aligned in width characters, or wider when it needs more. "" for a non-finite v.
std::string FormatScientific(double v, int width, int precision);
std::string FormatFixed(double v, int width, int precision);

// A civil date and time of day in the file's time scale.
struct CivilTime {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    double second = 0.0;
};

// Checks the ranges: year 1980..2100, month 1..12, day 1..days of the month, hour 0..23, minute 0..59,
// second [0, 61) (the leap second's 60 included).
bool IsValidCivilTime(const CivilTime &t);
// A two-digit year as RINEX 2 writes it: 80..99 are 1980..1999, 00..79 are 2000..2079.
int32_t FullYear(int32_t twoDigits);

class LineSource;

// The lines of one input as a reader takes them: one line of look-ahead over a LineSource, the number of the
// line last taken, and the reader's failure recorded with that number. When the source itself stops on a fault
// (a read error, an overlong line, a NUL byte, a cap), AtEnd is true and the source's error stands: a reader
// that then fails with "file ends inside ..." does not overwrite it.
class LineCursor {
public:
    LineCursor(LineSource &lines, ParseError *error) : lines_(lines), error_(error) {}
    // Whether no line follows (the end of the input, or a fault of the source).
    bool AtEnd();
    // The next line; the caller has checked !AtEnd(). Valid until the next call on the cursor.
    std::string_view Take();
    // The next line without taking it; the caller has checked !AtEnd().
    std::string_view Peek() const { return pending_; }
    // 1-based number of the line last taken (0 before the first).
    int64_t Number() const { return number_; }
    // Records {Number(), message} (or {line, message}) unless the source failed; returns false.
    bool Fail(const std::string &message) { return FailAt(number_, message); }
    bool FailAt(int64_t line, const std::string &message);
    // Whether the source stopped on a fault (its error is in *error).
    bool SourceFailed() const;
    // Whether the input ended cleanly and every line has been taken.
    bool CleanEnd() const { return end_ && !havePending_ && !SourceFailed(); }
    // Whether the line last taken was the input's last and lacked its newline (the input may have been cut).
    bool TakenUnterminated() const { return !takenTerminated_; }
    ParseError *Error() const { return error_; }

private:
    LineSource &lines_;
    ParseError *error_;
    std::string_view pending_;
    bool havePending_ = false;
    bool pendingTerminated_ = true;
    bool takenTerminated_ = true;
    bool end_ = false;
    int64_t number_ = 0;
};

// The driver every reader shares. read runs on a cursor over the lines of a text, of the file at path ("-" for
// standard input) or of a LineSource the caller opened (a container's decoder); the first two read with the
// caps of a whole-file reader (kMaxFileBytes, kMaxLines; kMaxLineChars always). Each returns read's result.
using ReadFunction = std::function<bool(LineCursor &)>;
bool ReadLinesOfText(std::string text, ParseError *error, const ReadFunction &read);
bool ReadLinesOfFile(const std::string &path, ParseError *error, const ReadFunction &read);
bool ReadLinesOf(LineSource &lines, ParseError *error, const ReadFunction &read);
// The record loop after a header: record(line) for each line that is not blank, to the end of the input.
// False when record fails or the source stops on a fault.
bool ReadRecords(LineCursor &c, const std::function<bool(std::string_view)> &record);

// Reads a satellite identifier "Snn" from 3 columns: system letter (a blank is default_system) and a number
// 1..99 (a blank between letter and digits reads as 0, as RINEX 2 writers put it: "G 3").
bool ParseSatellite(std::string_view field, char default_system, char *system, int32_t *prn);

}  // namespace gns::files

#endif  // GNSENSORS_TOOLS_GNSS_TEXT_FIELDS_H

// SPDX-License-Identifier: Apache-2.0
#include "recording/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

namespace gnsensors::recording {

namespace {

constexpr size_t kMaxFields = kRecordingColumnCount;
constexpr size_t kReadChunk = 64 * 1024;

// One field of a line: where it starts and its length (it is not terminated).
struct Span {
    const char *text;
    size_t length;
};

// A field copied out with its terminator, for the C conversions.
struct FieldText {
    char text[kMaxRecordingLine + 1];

    explicit FieldText(const Span &field)
    {
        std::memcpy(text, field.text, field.length);
        text[field.length] = '\0';
    }
};

bool Equals(const Span &field, const char *text)
{
    return std::strlen(text) == field.length && std::memcmp(field.text, text, field.length) == 0;
}

// The header row of format 2: every column's name, in order.
bool IsHeaderRow(const Span *fields, size_t count)
{
    if (count != kRecordingColumnCount || !Equals(fields[0], kSensorColumn) || !Equals(fields[1], kTimeColumn)) {
        return false;
    }
    for (const RecordingSchema &schema : kRecordingSchemas) {
        for (size_t i = 0; i < ValueColumnsOf(schema.sensor); ++i) {
            if (!Equals(fields[ValueColumnOffset(schema.sensor) + i], schema.valueColumns[i])) {
                return false;
            }
        }
    }
    return true;
}

const RecordingSchema *FindSchema(const Span &name)
{
    for (const RecordingSchema &schema : kRecordingSchemas) {
        if (Equals(name, schema.name)) {
            return &schema;
        }
    }
    return nullptr;
}

// Whole-field conversions: no blanks, no trailing characters, no overflow.
bool ToInt64(const Span &field, int64_t *out)
{
    if (field.length == 0 || std::isspace(static_cast<unsigned char>(field.text[0])) != 0) {
        return false;
    }
    const FieldText copy(field);
    char *end = nullptr;
    errno = 0;
    const long long v = std::strtoll(copy.text, &end, 10);
    if (errno != 0 || *end != '\0') {
        return false;
    }
    *out = static_cast<int64_t>(v);
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualsIgnoringCase(const char *text, size_t length, const char *word)
{
    if (std::strlen(word) != length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) {
            return false;
        }
    }
    return true;
}

// A value as the recording writes one (C's %g in the C locale): an optional sign, then digits with at most one decimal
// point (a digit at least) and an optional exponent (e or E, an optional sign, digits); or inf, infinity or
// nan in any case. Nothing else: no blank, no hexadecimal, no nan(...).
bool IsRecordedNumber(const Span &field)
{
    const char *p = field.text;
    const char *end = field.text + field.length;
    if (p < end && (*p == '+' || *p == '-')) {
        ++p;
    }
    const size_t rest = static_cast<size_t>(end - p);
    if (EqualsIgnoringCase(p, rest, "inf") || EqualsIgnoringCase(p, rest, "infinity") ||
        EqualsIgnoringCase(p, rest, "nan")) {
        return true;
    }
    size_t digits = 0;
    while (p < end && IsDigit(*p)) {
        ++p;
        ++digits;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && IsDigit(*p)) {
            ++p;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) {
            ++p;
        }
        if (p == end || !IsDigit(*p)) {
            return false;
        }
        while (p < end && IsDigit(*p)) {
            ++p;
        }
    }
    return p == end;
}

// Whether a recorded number (IsRecordedNumber) that does not fit a float is too small rather than too large:
// the decimal position of its first non-zero digit, plus its exponent, is negative. Out-of-range values are
// below 1e-45 or above 3.4e38, so the sign of that order tells them apart.
bool UnderflowsFloat(const char *p, const char *end)
{
    int64_t order = 0;  // the first non-zero digit's decimal order, without the exponent
    bool seen = false;
    bool fraction = false;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            fraction = true;
        } else if (!seen) {
            order -= fraction ? 1 : 0;  // the k-th digit after the point has the order -k
            seen = *p != '0';
        } else if (!fraction) {
            ++order;  // each digit after the first non-zero one, before the point
        }
    }
    int64_t exponent = 0;
    if (p < end) {
        ++p;
        const bool negative = *p == '-';
        p += *p == '-' || *p == '+' ? 1 : 0;
        for (; p < end; ++p) {
            exponent = exponent < 1000000 ? exponent * 10 + (*p - '0') : exponent;  // saturates: only the sign counts
        }
        exponent = negative ? -exponent : exponent;
    }
    return order + exponent < 0;
}

// The text is rounded once, to the nearest float, so a value written with 9 significant digits reads back with
// the bits it was written from. std::from_chars reads the C locale's form whatever the process's LC_NUMERIC, so
// that a host that set another locale (a decimal comma) reads the same recordings. It reports a value that
// rounds to zero as out of range; that value is the signed zero, as C's strtof gives it, while one beyond the
// largest float is refused.
bool ToFloat(const Span &field, float *out)
{
    if (!IsRecordedNumber(field)) {
        return false;
    }
    const char *begin = field.text;
    const char *end = field.text + field.length;
    const bool negative = *begin == '-';
    if (*begin == '+') {
        ++begin;  // from_chars takes no plus sign
    }
    float v = 0.0f;
    const std::from_chars_result read = std::from_chars(begin, end, v, std::chars_format::general);
    if (read.ec == std::errc::result_out_of_range && UnderflowsFloat(negative ? begin + 1 : begin, end)) {
        v = negative ? -0.0f : 0.0f;
    } else if (read.ec != std::errc{} || read.ptr != end) {
        return false;
    }
    *out = v;
    return true;
}

// Splits the lines of a byte stream and parses each into a recording. A line is kept up to one character
// beyond the longest that is read (with its '\r'), which is enough to tell that it is too long.
class LineReader {
public:
    explicit LineReader(Recording &out) : out_(out) {}

    // Takes the next size bytes; false once the row cap was passed (the rest is not read).
    bool Feed(const char *data, size_t size)
    {
        while (size > 0 && !out_.tooManyRows) {
            const void *newline = std::memchr(data, '\n', size);
            const size_t take = newline == nullptr ? size
                                                   : static_cast<size_t>(static_cast<const char *>(newline) - data);
            Append(data, take);
            if (newline == nullptr) {
                break;
            }
            EndLine();
            data += take + 1;
            size -= take + 1;
        }
        return !out_.tooManyRows;
    }

    // The last line, when the input does not end with a line end.
    void Finish()
    {
        if ((length_ > 0 || overlong_) && !out_.tooManyRows) {
            EndLine();
        }
    }

private:
    void Append(const char *data, size_t size)
    {
        const size_t room = sizeof line_ - length_;
        if (size > room) {
            overlong_ = true;
            size = room;
        }
        std::memcpy(line_ + length_, data, size);
        length_ += size;
    }

    void EndLine()
    {
        ++number_;
        RecordedSample sample;
        const char *reason = "line too long";
        if (!overlong_ && ParseRecordingLine(line_, length_, &sample, &reason)) {
            if (out_.samples.size() == kMaxRecordingRows) {
                out_.tooManyRows = true;
            } else {
                out_.samples.push_back(sample);
            }
        } else if (reason != nullptr) {
            if (out_.badLines.size() < kMaxKeptBadLines) {
                out_.badLines.push_back(BadLine{number_, reason});
            }
            ++out_.badLineCount;
        }
        length_ = 0;
        overlong_ = false;
    }

    Recording &out_;
    char line_[kMaxRecordingLine + 2];
    size_t length_ = 0;
    bool overlong_ = false;  // characters beyond line_ were dropped
    size_t number_ = 0;
};

// Closes a descriptor when it goes out of scope.
struct FileDescriptor {
    int fd;
    ~FileDescriptor()
    {
        if (fd >= 0) {
            (void)close(fd);
        }
    }
};

const char *FileTypeName(uint32_t type)
{
    switch (type) {
        case S_IFIFO: return "a FIFO";
        case S_IFCHR: return "a character device";
        case S_IFBLK: return "a block device";
        case S_IFDIR: return "a directory";
        case S_IFSOCK: return "a socket";
        default: return "of an unknown type";
    }
}

}  // namespace

bool ParseRecordingLine(const char *line, size_t length, RecordedSample *sample, const char **reason)
{
    *reason = nullptr;
    if (length > 0 && line[length - 1] == '\r') {
        --length;
    }
    // The checks of a whole line come first, so that they hold for comments too.
    if (length > kMaxRecordingLine) {
        *reason = "line too long";
        return false;
    }
    if (std::memchr(line, '\0', length) != nullptr) {
        *reason = "NUL character in the line";
        return false;
    }
    if (length == 0 || line[0] == '#') {
        return false;
    }
    Span fields[kMaxFields];
    size_t count = 0;
    size_t start = 0;
    while (true) {
        size_t stop = start;
        while (stop < length && line[stop] != ',') {
            ++stop;
        }
        if (count == kMaxFields) {
            *reason = "too many fields";
            return false;
        }
        fields[count++] = Span{line + start, stop - start};
        if (stop == length) {
            break;
        }
        start = stop + 1;
    }
    if (Equals(fields[0], kSensorColumn)) {
        if (!IsHeaderRow(fields, count)) {
            *reason = "not the header row of the recording's columns";
        }
        return false;
    }
    const RecordingSchema *schema = FindSchema(fields[0]);
    if (schema == nullptr) {
        *reason = "unknown sensor";
        return false;
    }
    // Format 1: the sensor's own fields only. Format 2: every column, the sensor's filled, the rest empty.
    const size_t own = ValueColumnsOf(schema->sensor);
    size_t first = 2;
    if (count == kRecordingColumnCount) {
        first = ValueColumnOffset(schema->sensor);
        for (size_t column = 2; column < count; ++column) {
            if ((column < first || column >= first + own) && fields[column].length != 0) {
                *reason = "a value in another sensor's column";
                return false;
            }
        }
    } else if (count != 2 + own) {
        *reason = "wrong number of fields for its sensor";
        return false;
    }
    RecordedSample parsed;
    parsed.sensor = schema->sensor;
    if (!ToInt64(fields[1], &parsed.timestampMs)) {
        *reason = "bad time stamp";
        return false;
    }
    if (schema->sensor == RecordedSensor::kStepCounter) {
        if (!ToInt64(fields[first], &parsed.steps) || parsed.steps < 0) {
            *reason = "bad step count";
            return false;
        }
    } else {
        for (size_t i = 0; i < own; ++i) {
            if (!ToFloat(fields[first + i], &parsed.values[i])) {
                *reason = "bad value";
                return false;
            }
        }
    }
    *sample = parsed;
    return true;
}

void ParseRecordingText(const char *text, size_t size, Recording &out)
{
    LineReader reader(out);
    if (reader.Feed(text, size)) {
        reader.Finish();
    }
}

void ParseRecording(std::istream &in, Recording &out)
{
    LineReader reader(out);
    char chunk[4096];
    while (in) {
        in.read(chunk, sizeof chunk);
        const std::streamsize got = in.gcount();
        if (got <= 0 || !reader.Feed(chunk, static_cast<size_t>(got))) {
            break;
        }
    }
    reader.Finish();
}

ReadResult ReadRecording(const char *path, Recording &out)
{
    // O_NONBLOCK: opening a FIFO that has no writer returns at once (and is then refused) instead of
    // waiting for one. A regular file reads the same with it.
    const FileDescriptor file{open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) {
        const int error = errno;
        return {error == ENOENT || error == ENOTDIR ? ReadStatus::kMissing : ReadStatus::kUnreadable, error, 0, 0};
    }
    struct stat info {};
    if (fstat(file.fd, &info) != 0) {
        return {ReadStatus::kUnreadable, errno, 0, 0};
    }
    if (!S_ISREG(info.st_mode)) {
        return {ReadStatus::kNotRegularFile, 0, static_cast<uint32_t>(info.st_mode & S_IFMT), 0};
    }
    if (static_cast<uint64_t>(info.st_size) > kMaxRecordingBytes) {
        return {ReadStatus::kTooLarge, 0, 0, 0};
    }
    const std::unique_ptr<char[]> chunk(new (std::nothrow) char[kReadChunk]);
    if (chunk == nullptr) {
        return {ReadStatus::kReadFailed, ENOMEM, 0, 0};
    }
    LineReader reader(out);
    uint64_t total = 0;
    while (true) {
        const ssize_t got = read(file.fd, chunk.get(), kReadChunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {ReadStatus::kReadFailed, errno, 0, total};
        }
        if (got == 0) {
            break;
        }
        total += static_cast<uint64_t>(got);
        if (total > kMaxRecordingBytes) {
            return {ReadStatus::kTooLarge, 0, 0, total};
        }
        if (!reader.Feed(chunk.get(), static_cast<size_t>(got))) {
            return {ReadStatus::kTooManyRows, 0, 0, total};
        }
    }
    reader.Finish();
    return {out.tooManyRows ? ReadStatus::kTooManyRows : ReadStatus::kRead, 0, 0, total};
}

ReadResult CheckRecording(const char *path, Recording &out)
{
    const size_t before = out.samples.size();
    ReadResult result = ReadRecording(path, out);
    if (result.status == ReadStatus::kRead && out.samples.size() == before) {
        result.status = result.bytes == 0 ? ReadStatus::kEmpty : ReadStatus::kNoValidRows;
    }
    return result;
}

ReadResult CheckRecording(const char *path)
{
    Recording recording;
    return CheckRecording(path, recording);
}

void DescribeReadResult(const ReadResult &result, char *text, size_t size)
{
    if (size == 0) {
        return;
    }
    switch (result.status) {
        case ReadStatus::kRead: (void)std::snprintf(text, size, "read"); break;
        case ReadStatus::kMissing:
            (void)std::snprintf(text, size, "it does not exist (%s)", std::strerror(result.error));
            break;
        case ReadStatus::kUnreadable:
            (void)std::snprintf(text, size, "it cannot be opened (%s)", std::strerror(result.error));
            break;
        case ReadStatus::kNotRegularFile:
            (void)std::snprintf(text, size, "not a regular file (%s)", FileTypeName(result.fileType));
            break;
        case ReadStatus::kTooLarge:
            (void)std::snprintf(text, size, "larger than %llu bytes",
                                static_cast<unsigned long long>(kMaxRecordingBytes));
            break;
        case ReadStatus::kTooManyRows: (void)std::snprintf(text, size, "more than %zu rows", kMaxRecordingRows); break;
        case ReadStatus::kReadFailed:
            (void)std::snprintf(text, size, "a read failed (%s)", std::strerror(result.error));
            break;
        case ReadStatus::kEmpty: (void)std::snprintf(text, size, "the file is empty"); break;
        case ReadStatus::kNoValidRows: (void)std::snprintf(text, size, "it holds no valid row"); break;
    }
}

}  // namespace gnsensors::recording

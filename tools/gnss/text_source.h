// SPDX-License-Identifier: Apache-2.0
// A stream of text lines from a file, from standard input ("-") or from a compressed container, read a block at
// a time so that memory stays flat with the file's size (one 64 KiB block and at most one line beside it). The
// readers of outside formats take their lines from here; what a line may hold (length, NUL bytes) is checked as
// Lines::Load checks a whole text, and the bytes and lines taken from one input are capped.
#ifndef GNSENSORS_TOOLS_GNSS_TEXT_SOURCE_H
#define GNSENSORS_TOOLS_GNSS_TEXT_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tools/gnss/text_fields.h"

namespace gns::files {

// The bytes of an input as they arrive: a plain file, standard input or a decompressor over one of those.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to size bytes into buffer; returns how many (0 at the end). On a failure returns 0 and
    // Failed() is true with the reason in *error (line 0).
    virtual size_t Read(char *buffer, size_t size, ParseError *error) = 0;
    virtual bool Failed() const = 0;
};

// Most bytes and lines one input may give a reader that streams it (the observation reader): a day of 10 Hz
// RINEX 3 observations of 60 satellites is about 10 GiB in 52 million lines. Memory does not grow with either;
// the caps bound the time a reader spends on one input.
constexpr uint64_t kMaxStreamBytes = uint64_t{16} << 30;
constexpr int64_t kMaxStreamLines = int64_t{1} << 27;

// What one LineSource accepts. The defaults are those of a reader that keeps a whole file (navigation, SP3):
// kMaxFileBytes and kMaxLines of text_fields.h.
struct LineLimits {
    uint64_t maxBytes = kMaxFileBytes;
    int64_t maxLines = static_cast<int64_t>(kMaxLines);
};
// The limits of a streamed input.
constexpr LineLimits kStreamLimits{kMaxStreamBytes, kMaxStreamLines};

// Numbered lines over a ByteSource, without their "\n" or "\r\n".
class LineSource {
public:
    explicit LineSource(std::unique_ptr<ByteSource> bytes, LineLimits limits = LineLimits{});
    // The next line, valid until the next call; false at the end of the input or on a failure (error set:
    // a read failure, a line longer than kMaxLineChars, a NUL byte, more lines or bytes than the limits).
    bool Next(std::string_view *line, ParseError *error);
    // 1-based number of the line Next returned last (0 before the first).
    int64_t LineNumber() const { return number_; }
    // Whether the last Next ended the input cleanly (false after a failure).
    bool AtEnd() const { return end_ && !failed_; }
    // Whether the line Next returned last ended with a newline: false only for an input's last line when the
    // input stops without one (a file written in full ends with a newline; a cut one need not).
    bool LastLineTerminated() const { return terminated_; }
    // Bytes taken from the ByteSource so far.
    uint64_t BytesRead() const { return bytesRead_; }

private:
    bool Fill(ParseError *error);

    std::unique_ptr<ByteSource> bytes_;
    LineLimits limits_;
    std::string buffer_;
    size_t start_ = 0;
    bool eof_ = false;
    bool end_ = false;
    bool failed_ = false;
    bool terminated_ = true;
    int64_t number_ = 0;
    uint64_t bytesRead_ = 0;
};

// Opens path ("-" for standard input) as plain bytes.
std::unique_ptr<ByteSource> OpenPlainBytes(const std::string &path, ParseError *error);
// The bytes of a text held in memory (the readers' Parse functions read their text through it).
std::unique_ptr<ByteSource> StringBytes(std::string text);

}  // namespace gns::files

#endif  // GNSENSORS_TOOLS_GNSS_TEXT_SOURCE_H

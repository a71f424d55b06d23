// SPDX-License-Identifier: Apache-2.0
// A stream of text lines from a file, from standard input ("-") or from a compressed container, read a block at
// a time so that memory stays flat with the file's size. The readers of outside formats take their lines from
// here; what a line may hold (length, NUL bytes) is checked as Lines::Load checks a whole text.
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

// Numbered lines over a ByteSource, without their "\n" or "\r\n".
class LineSource {
public:
    explicit LineSource(std::unique_ptr<ByteSource> bytes);
    // The next line, valid until the next call; false at the end of the input or on a failure (error set:
    // a read failure, a line longer than kMaxLineChars, a NUL byte, more than kMaxLines lines).
    bool Next(std::string_view *line, ParseError *error);
    // 1-based number of the line Next returned last (0 before the first).
    int64_t LineNumber() const { return number_; }
    // Whether the last Next ended the input cleanly (false after a failure).
    bool AtEnd() const { return end_ && !failed_; }

private:
    bool Fill(ParseError *error);

    std::unique_ptr<ByteSource> bytes_;
    std::string buffer_;
    size_t start_ = 0;
    bool eof_ = false;
    bool end_ = false;
    bool failed_ = false;
    int64_t number_ = 0;
};

// Opens path ("-" for standard input) as plain bytes.
std::unique_ptr<ByteSource> OpenPlainBytes(const std::string &path, ParseError *error);

}  // namespace gns::files

#endif  // GNSENSORS_TOOLS_GNSS_TEXT_SOURCE_H

// SPDX-License-Identifier: Apache-2.0
// The line source the readers take their lines from: line ends, the last line, the caps and the faults of the
// bytes below it, each against the lines a plain split of the same text gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/gnss/text_source.h"

namespace gns::files {
namespace {

// Bytes in pieces of a given size (1 byte at a time, say), optionally failing after some of them.
class PiecewiseBytes final : public ByteSource {
public:
    // A piece of 0 would make every read return 0, which looks like the end of the text. A
    // failAfter beyond the length of the text is never reached, so the default means no fault.
    PiecewiseBytes(std::string text, size_t piece, size_t failAfter = SIZE_MAX)
        : text_(std::move(text)), piece_(piece), failAfter_(failAfter)
    {
    }
    size_t Read(char *buffer, size_t size, ParseError *error) override
    {
        // Tested before the subtraction below, so failAfter_ - offset_ is at least 1 there and a 0
        // from that path can only mean the end of the text.
        if (offset_ >= failAfter_) {
            // Both the end and a fault return 0; this flag is what tells them apart.
            failed_ = true;
            *error = {0, "read error: device gone"};
            return 0;
        }
        // At the end of the text the third term is 0, so n is 0 and Failed() stays false.
        size_t n = std::min({size, piece_, text_.size() - offset_});
        // Cuts the read short at the fault: with "a\nb\nc\n" and failAfter 3 the first call gives
        // the 3 bytes "a\nb" and the next one fails.
        n = std::min(n, failAfter_ - offset_);
        text_.copy(buffer, n, offset_);
        offset_ += n;
        return n;
    }
    bool Failed() const override { return failed_; }

private:
    std::string text_;
    size_t piece_;
    size_t failAfter_;
    size_t offset_ = 0;
    bool failed_ = false;
};

struct Drained {
    std::vector<std::string> lines;
    // Stays true when no line was delivered, which is what the empty input row expects.
    bool terminated = true;  // of the last line
    bool atEnd = false;
    ParseError error;
};

// Takes lines until Next refuses, whether at the end or at a fault, and keeps what the source
// reported.
Drained Drain(std::unique_ptr<ByteSource> bytes, LineLimits limits = LineLimits{})
{
    LineSource source(std::move(bytes), limits);
    Drained d;
    std::string_view line;
    while (source.Next(&line, &d.error)) {
        // Copies the characters, since the view must not outlive the source, which is destroyed on
        // return.
        d.lines.emplace_back(line);
        d.terminated = source.LastLineTerminated();
        // Line numbers count from 1: after the first line both sides are 1.
        EXPECT_EQ(source.LineNumber(), static_cast<int64_t>(d.lines.size()));
    }
    // Next returns false for the end and for a fault alike; only this separates them.
    d.atEnd = source.AtEnd();
    return d;
}

TEST(LineSource, LineEndsAndTheLastLine)
{
    const struct {
        const char *name;
        std::string text;
        std::vector<std::string> lines;
        bool lastTerminated;
    } rows[] = {
        {"empty input", "", {}, true},
        {"one newline", "\n", {""}, true},
        {"LF lines", "a\nbc\n\nd\n", {"a", "bc", "", "d"}, true},
        {"CRLF lines, the CR dropped", "a\r\nbc\r\n\r\n", {"a", "bc", ""}, true},
        {"a CR inside a line stays", "a\rb\n", {"a\rb"}, true},
        {"last line without newline", "a\nlast", {"a", "last"}, false},
        {"last line without newline after CR", "a\nlast\r", {"a", "last"}, false},
        {"line of the longest length", std::string(kMaxLineChars, 'x') + "\n", {std::string(kMaxLineChars, 'x')}, true},
        {"longest line with CRLF", std::string(kMaxLineChars, 'x') + "\r\n", {std::string(kMaxLineChars, 'x')}, true},
        {"longest line unterminated", std::string(kMaxLineChars, 'x'), {std::string(kMaxLineChars, 'x')}, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Whole blocks, and a byte at a time (every line then spans reads).
        for (const size_t piece : {size_t{1} << 16, size_t{1}, size_t{7}}) {
            // Bytes are consumed by reading, so each piece size needs a fresh source. At one byte
            // a time the CR and LF of a pair arrive in separate reads.
            const Drained d = Drain(std::make_unique<PiecewiseBytes>(row.text, piece));
            EXPECT_TRUE(d.atEnd) << d.error.message;
            EXPECT_EQ(d.lines, row.lines);
            EXPECT_EQ(d.terminated, row.lastTerminated);
        }
    }
}

// Lines across the source's 64 KiB blocks: the same lines as a plain split.
TEST(LineSource, LinesAcrossBlocksAsASplit)
{
    std::string text;
    std::vector<std::string> expected;
    // Stops at 196608 bytes or just over, so the block boundaries at 65536 and 131072 fall inside
    // the text.
    for (int i = 0; text.size() < (size_t{3} << 16); ++i) {
        // Lengths run 0, 37, 74 and so on, wrapping below 4000 (i = 109 gives 33), so no line
        // meets the length cap.
        expected.push_back(std::string(static_cast<size_t>(i * 37 % 4000), static_cast<char>('a' + i % 26)));
        text += expected.back() + (i % 3 == 0 ? "\r\n" : "\n");
    }
    EXPECT_EQ(Drain(StringBytes(text)).lines, expected);
}

TEST(LineSource, FaultsNameTheirLine)
{
    const struct {
        const char *name;
        std::string text;
        LineLimits limits;
        size_t failAfter;
        // The line expected in the error, counted from 1; 0 where the fault belongs to the whole
        // file, as with the size cap.
        int64_t line;
        const char *reason;
        // An upper bound on the lines delivered before the fault, not an exact count.
        size_t linesBefore;
    } rows[] = {
        {"line one character too long", "ok\n" + std::string(kMaxLineChars + 1, 'x') + "\n", LineLimits{}, SIZE_MAX, 2,
         "line longer than 4096 characters", 1},
        {"overlong last line without newline", "ok\n" + std::string(kMaxLineChars + 1, 'x'), LineLimits{}, SIZE_MAX, 2,
         "line longer", 1},
        {"a line of a megabyte", std::string(1 << 20, 'x'), LineLimits{}, SIZE_MAX, 1, "line longer", 0},
        {"NUL byte", std::string("a\nb\nc\0d\n", 8), LineLimits{}, SIZE_MAX, 3, "NUL byte in a text line", 2},
        {"NUL byte in the unterminated last line", std::string("a\n\0", 3), LineLimits{}, SIZE_MAX, 2, "NUL", 1},
        {"more lines than the cap", "a\nb\nc\n", LineLimits{1 << 20, 2}, SIZE_MAX, 3, "more than 2 lines", 2},
        {"more bytes than the cap", std::string(3 << 20, '\n'), LineLimits{1 << 20, 1 << 30}, SIZE_MAX, 0,
         "file larger than 1 MiB", 1 << 20},
        {"read error", "a\nb\nc\n", LineLimits{}, 3, 2, "read error", 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const Drained d = Drain(std::make_unique<PiecewiseBytes>(row.text, size_t{1} << 16, row.failAfter), row.limits);
        EXPECT_FALSE(d.atEnd);
        EXPECT_EQ(d.error.line, row.line);
        EXPECT_NE(d.error.message.find(row.reason), std::string::npos) << d.error.message;
        EXPECT_LE(d.lines.size(), row.linesBefore);
    }
}

}  // namespace
}  // namespace gns::files

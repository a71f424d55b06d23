// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/text_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace gns::files {
namespace {

// Bytes read from the input at a time.
constexpr size_t kReadBlock = size_t{1} << 16;

// A stdio stream as a source. owned_ is false for standard input, which is then left open; copying
// is barred because two objects would close the same stream.
class FileBytes final : public ByteSource {
public:
    FileBytes(std::FILE *file, bool owned) : file_(file), owned_(owned) {}
    ~FileBytes() override
    {
        if (owned_) {
            std::fclose(file_);
        }
    }
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;

    size_t Read(char *buffer, size_t size, ParseError *error) override
    {
        const size_t n = std::fread(buffer, 1, size, file_);
        // A short read before an error still hands over its bytes; the fault is reported by the
        // call that gets none.
        if (n == 0 && std::ferror(file_) != 0) {
            failed_ = true;
            *error = {0, std::string("read error: ") + std::strerror(errno)};
        }
        return n;
    }
    bool Failed() const override { return failed_; }

private:
    std::FILE *file_;
    bool owned_;
    bool failed_ = false;
};

class StringSource final : public ByteSource {
public:
    explicit StringSource(std::string text) : text_(std::move(text)) {}
    size_t Read(char *buffer, size_t size, ParseError *) override
    {
        // offset_ never passes text_.size(), so the subtraction cannot wrap; at the end n is 0,
        // which tells the caller the text is over.
        const size_t n = std::min(size, text_.size() - offset_);
        std::memcpy(buffer, text_.data() + offset_, n);
        offset_ += n;
        return n;
    }
    bool Failed() const override { return false; }

private:
    std::string text_;
    size_t offset_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> StringBytes(std::string text) { return std::make_unique<StringSource>(std::move(text)); }

std::unique_ptr<ByteSource> OpenPlainBytes(const std::string &path, ParseError *error)
{
    if (path == "-") {
        return std::make_unique<FileBytes>(stdin, false);
    }
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = {0, std::string("cannot open: ") + std::strerror(errno)};
        return nullptr;
    }
    return std::make_unique<FileBytes>(f, true);
}

LineSource::LineSource(std::unique_ptr<ByteSource> bytes, LineLimits limits) : bytes_(std::move(bytes)), limits_(limits)
{
}

// Drops the consumed bytes and appends one block. Both steps can move the text, which is why a
// line from Next is valid only until the next call. At the end of the input it sets eof_ and still
// returns true, so that Next can hand out an unterminated last line.
bool LineSource::Fill(ParseError *error)
{
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    const size_t old = buffer_.size();
    buffer_.resize(old + kReadBlock);
    const size_t n = bytes_->Read(&buffer_[old], kReadBlock, error);
    buffer_.resize(old + n);
    bytesRead_ += n;
    if (bytesRead_ > limits_.maxBytes) {
        *error = {0, "file larger than " + std::to_string(limits_.maxBytes >> 20) + " MiB"};
        failed_ = true;
        return false;
    }
    if (n == 0) {
        if (bytes_->Failed()) {
            error->line = number_ + 1;
            failed_ = true;
            return false;
        }
        eof_ = true;
    }
    return true;
}

bool LineSource::Next(std::string_view *line, ParseError *error)
{
    if (end_ || failed_) {
        return false;
    }
    for (;;) {
        // Rebuilt on each pass, as Fill may have moved buffer_.
        const std::string_view pending = std::string_view(buffer_).substr(start_);
        const size_t newline = pending.find('\n');
        // One character over the limit is allowed for a '\r' whose '\n' has not arrived yet. At
        // 4098 characters without a newline the line is too long with or without it, so reading
        // stops and buffer_ stays bounded.
        if (newline == std::string_view::npos && !eof_ && pending.size() <= kMaxLineChars + 1) {
            if (!Fill(error)) {
                return false;
            }
            continue;
        }
        // An input that ends with a newline has no further empty line.
        if (pending.empty() && eof_) {
            end_ = true;
            return false;
        }
        std::string_view text = newline == std::string_view::npos ? pending : pending.substr(0, newline);
        const size_t consumed = newline == std::string_view::npos ? pending.size() : newline + 1;
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        const int64_t number = number_ + 1;
        if (number > limits_.maxLines) {
            *error = {number, "more than " + std::to_string(limits_.maxLines) + " lines"};
            failed_ = true;
            return false;
        }
        if (text.size() > kMaxLineChars) {
            *error = {number, "line longer than " + std::to_string(kMaxLineChars) + " characters"};
            failed_ = true;
            return false;
        }
        if (text.find('\0') != std::string_view::npos) {
            *error = {number, "NUL byte in a text line"};
            failed_ = true;
            return false;
        }
        // Set only after the checks have passed, so after a failure number_ still names the last
        // good line.
        number_ = number;
        start_ += consumed;
        terminated_ = newline != std::string_view::npos;
        *line = text;
        return true;
    }
}

}  // namespace gns::files

// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/input.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/gnss/hatanaka.h"

namespace gns::files {
namespace {

// Bytes held back to tell the container: enough for a compact RINEX first line.
constexpr size_t kPeekBytes = 128;

// Gives out a held-back prefix, then the rest of the source.
class PrefixedBytes final : public ByteSource {
public:
    PrefixedBytes(std::string prefix, std::unique_ptr<ByteSource> rest)
        : prefix_(std::move(prefix)), rest_(std::move(rest))
    {
    }
    size_t Read(char *buffer, size_t size, ParseError *error) override
    {
        // A call is served either from the prefix or from the rest, never from both, so it can
        // return fewer bytes than asked for while more follow.
        if (pos_ < prefix_.size()) {
            const size_t n = std::min(size, prefix_.size() - pos_);
            std::copy(prefix_.data() + pos_, prefix_.data() + pos_ + n, buffer);
            pos_ += n;
            return n;
        }
        return rest_->Read(buffer, size, error);
    }
    bool Failed() const override { return rest_->Failed(); }

private:
    std::string prefix_;
    size_t pos_ = 0;
    std::unique_ptr<ByteSource> rest_;
};

// Reads up to kPeekBytes (stopping early at a newline past the first two bytes) into *prefix.
bool Peek(ByteSource *source, std::string *prefix, ParseError *error)
{
    char block[kPeekBytes];
    while (prefix->size() < kPeekBytes) {
        // Two bytes are enough for the magic numbers and a newline completes the first line, so
        // there is no need to read further.
        if (prefix->size() >= 2 && prefix->find('\n') != std::string::npos) {
            break;
        }
        // Asks only for what is missing, which keeps the prefix within kPeekBytes and the read
        // within block.
        const size_t n = source->Read(block, kPeekBytes - prefix->size(), error);
        if (n == 0) {
            // An input shorter than kPeekBytes is no error; the prefix is then short or even
            // empty.
            return !source->Failed();
        }
        prefix->append(block, n);
    }
    return true;
}

}  // namespace

std::unique_ptr<ByteSource> OpenInputBytes(std::unique_ptr<ByteSource> raw, ParseError *error, uint64_t cap,
                                           std::vector<Container> *layers)
{
    std::unique_ptr<ByteSource> source = std::move(raw);
    // Each round looks at the start of the current stream, puts the bytes back and, if they are a
    // compressed container's, wraps the stream in its decompressor. The next round then sees the
    // decompressed bytes, so stacked containers come off from the outside in.
    for (int depth = 0;; ++depth) {
        std::string prefix;
        if (!Peek(source.get(), &prefix, error)) {
            return nullptr;
        }
        // Both tests come before the prefix is moved into PrefixedBytes below.
        const bool gzip = prefix.size() >= 2 && prefix[0] == '\x1f' && prefix[1] == '\x8b';
        const bool lzw = prefix.size() >= 2 && prefix[0] == '\x1f' && prefix[1] == '\x9d';
        source = std::make_unique<PrefixedBytes>(std::move(prefix), std::move(source));
        // depth is the number of layers already undone. With a limit of 3, layers at depths 0, 1
        // and 2 are opened and a fourth is refused.
        if ((gzip || lzw) && depth == kMaxCompressionLayers) {
            *error = {0, "more than " + std::to_string(kMaxCompressionLayers) + " layers of compression"};
            return nullptr;
        }
        if (gzip || lzw) {
            source = gzip ? OpenGzip(std::move(source), cap) : OpenUnixCompress(std::move(source), cap);
            if (layers != nullptr) {
                layers->push_back(gzip ? Container::kGzip : Container::kUnixCompress);
            }
            continue;
        }
        break;
    }
    // The first line, to see whether it is compact RINEX (PrefixedBytes holds it: peek it again cheaply).
    std::string prefix;
    if (!Peek(source.get(), &prefix, error)) {
        return nullptr;
    }
    // Without a newline, find returns npos and substr takes the whole prefix.
    const std::string_view first = std::string_view(prefix).substr(0, prefix.find('\n'));
    // first points into prefix, so the test has to come before the move below. A carriage return
    // and what follows it are cut off.
    const bool compact = IsHatanakaFirstLine(first.substr(0, first.find('\r')));
    source = std::make_unique<PrefixedBytes>(std::move(prefix), std::move(source));
    if (compact) {
        // The decoded text gets its own count against the same cap, as it can be much longer than
        // the compact one.
        source = OpenHatanaka(std::move(source), cap);
        if (layers != nullptr) {
            layers->push_back(Container::kHatanaka);
        }
    }
    return source;
}

std::unique_ptr<ByteSource> OpenInput(const std::string &path, ParseError *error, uint64_t cap,
                                      std::vector<Container> *layers)
{
    std::unique_ptr<ByteSource> raw = OpenPlainBytes(path, error);
    if (raw == nullptr) {
        return nullptr;
    }
    return OpenInputBytes(std::move(raw), error, cap, layers);
}

bool ReadInputText(const std::string &path, std::string *text, ParseError *error)
{
    std::unique_ptr<ByteSource> source = OpenInput(path, error);
    if (source == nullptr) {
        return false;
    }
    text->clear();
    std::vector<char> block(size_t{1} << 16);
    for (;;) {
        // Zero bytes mean either the end or a failure, and Failed tells which. Text read before a
        // failure stays in *text.
        const size_t n = source->Read(block.data(), block.size(), error);
        if (n == 0) {
            return !source->Failed();
        }
        // Checked before appending, so *text never grows past the limit, which here applies on top
        // of the decompressors' own cap.
        if (text->size() + n > kMaxFileBytes) {
            *error = {0, "file larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB"};
            return false;
        }
        text->append(block.data(), n);
    }
}

bool ReadRinexObsInput(const std::string &path, ObsFile *out, ParseError *error)
{
    std::string text;
    // Parsing starts only if reading succeeded, so error comes from the step that failed.
    return ReadInputText(path, &text, error) && ParseRinexObs(std::move(text), out, error);
}

bool ReadRinexNavInput(const std::string &path, NavFile *out, ParseError *error)
{
    std::string text;
    return ReadInputText(path, &text, error) && ParseRinexNav(std::move(text), out, error);
}

bool ReadSp3Input(const std::string &path, Sp3File *out, ParseError *error)
{
    std::string text;
    return ReadInputText(path, &text, error) && ParseSp3(std::move(text), out, error);
}

}  // namespace gns::files

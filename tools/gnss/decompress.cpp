// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/decompress.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#if GNS_HAVE_ZLIB
#include <zlib.h>
#endif

namespace gns::files {
namespace {

// Compressed bytes read from the input at a time.
constexpr size_t kInBlock = size_t{1} << 16;

std::string CapMessage(uint64_t cap) { return "decompressed data exceed " + std::to_string(cap) + " bytes"; }

#if GNS_HAVE_ZLIB

class GzipBytes final : public ByteSource {
public:
    GzipBytes(std::unique_ptr<ByteSource> in, uint64_t cap) : in_(std::move(in)), cap_(cap), input_(kInBlock)
    {
        // 16 + 15: a gzip wrapper (not zlib's, not raw deflate) and the largest window.
        ready_ = inflateInit2(&z_, 16 + 15) == Z_OK;
    }
    ~GzipBytes() override
    {
        if (ready_) {
            inflateEnd(&z_);
        }
    }
    GzipBytes(const GzipBytes &) = delete;
    GzipBytes &operator=(const GzipBytes &) = delete;

    size_t Read(char *buffer, size_t size, ParseError *error) override
    {
        if (failed_) {
            *error = error_;
            return 0;
        }
        if (!ready_) {
            return Fail("gzip: cannot start the decompressor", error);
        }
        if (done_ || size == 0) {
            return 0;
        }
        // One byte more than the cap leaves room to see that the output goes past it.
        const uint64_t room = cap_ - produced_ + 1;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(size, room));
        z_.next_out = reinterpret_cast<Bytef *>(buffer);
        z_.avail_out = static_cast<uInt>(std::min<size_t>(want, size_t{1} << 30));
        const uInt outStart = z_.avail_out;
        while (z_.avail_out == outStart) {
            if (z_.avail_in == 0 && !inputEnded_) {
                const size_t n = in_->Read(reinterpret_cast<char *>(input_.data()), input_.size(), &error_);
                if (n == 0) {
                    if (in_->Failed()) {
                        failed_ = true;
                        *error = error_;
                        return 0;
                    }
                    inputEnded_ = true;
                }
                z_.next_in = input_.data();
                z_.avail_in = static_cast<uInt>(n);
            }
            if (betweenMembers_) {
                if (z_.avail_in == 0 && inputEnded_) {
                    done_ = true;
                    break;
                }
                if (inflateReset(&z_) != Z_OK) {
                    return Fail("gzip: cannot restart the decompressor", error);
                }
                betweenMembers_ = false;
            }
            const int ret = inflate(&z_, Z_NO_FLUSH);
            if (ret == Z_STREAM_END) {
                betweenMembers_ = true;
                continue;
            }
            if (ret == Z_BUF_ERROR && z_.avail_in == 0 && inputEnded_) {
                return Fail("gzip: the data end inside a member", error);
            }
            if (ret != Z_OK && ret != Z_BUF_ERROR) {
                const std::string why = z_.msg != nullptr ? z_.msg : "corrupt data";
                return Fail("gzip: " + why, error);
            }
        }
        const size_t n = outStart - z_.avail_out;
        produced_ += n;
        if (produced_ > cap_) {
            return Fail(CapMessage(cap_), error);
        }
        return n;
    }
    bool Failed() const override { return failed_; }

private:
    size_t Fail(std::string message, ParseError *error)
    {
        failed_ = true;
        error_ = {0, std::move(message)};
        *error = error_;
        return 0;
    }

    std::unique_ptr<ByteSource> in_;
    uint64_t cap_;
    std::vector<Bytef> input_;
    z_stream z_{};
    bool ready_ = false;
    bool inputEnded_ = false;
    bool betweenMembers_ = false;
    bool done_ = false;
    bool failed_ = false;
    uint64_t produced_ = 0;
    ParseError error_;
};

#endif  // GNS_HAVE_ZLIB

// A source that fails at once (a container this build cannot read).
class FailedBytes final : public ByteSource {
public:
    explicit FailedBytes(std::string message) : message_(std::move(message)) {}
    size_t Read(char *, size_t, ParseError *error) override
    {
        *error = {0, message_};
        return 0;
    }
    bool Failed() const override { return true; }

private:
    std::string message_;
};

// Unix compress. Codes are packed from the low bit of each byte up. The writer emits them in groups of eight,
// a group of n-bit codes filling n bytes, and starts a new group when the code width grows or after a clear
// code: the reader skips the rest of the group at those points.
class LzwBytes final : public ByteSource {
public:
    LzwBytes(std::unique_ptr<ByteSource> in, uint64_t cap) : in_(std::move(in)), cap_(cap), input_(kInBlock) {}

    size_t Read(char *buffer, size_t size, ParseError *error) override
    {
        if (failed_) {
            *error = error_;
            return 0;
        }
        size_t n = 0;
        while (n < size) {
            if (stackTop_ > 0) {
                const size_t take = std::min(size - n, stackTop_);
                // The stack holds the current string last byte first.
                for (size_t k = 0; k < take; ++k) {
                    buffer[n + k] = static_cast<char>(stack_[stackTop_ - 1 - k]);
                }
                stackTop_ -= take;
                n += take;
                continue;
            }
            if (done_ || !NextString(error)) {
                break;
            }
        }
        if (failed_) {
            return 0;
        }
        produced_ += n;
        if (produced_ > cap_) {
            return Fail(CapMessage(cap_), error);
        }
        return n;
    }
    bool Failed() const override { return failed_; }

private:
    static constexpr int kInitBits = 9;
    static constexpr uint32_t kClear = 256;

    size_t Fail(std::string message, ParseError *error)
    {
        failed_ = true;
        error_ = {0, std::move(message)};
        *error = error_;
        return 0;
    }

    // The next input byte into *byte; false at the end of the input or on a read failure.
    bool NextByte(uint8_t *byte, ParseError *error)
    {
        if (inPos_ == inSize_) {
            if (inputEnded_) {
                return false;
            }
            inSize_ = in_->Read(reinterpret_cast<char *>(input_.data()), input_.size(), &error_);
            inPos_ = 0;
            if (inSize_ == 0) {
                inputEnded_ = true;
                if (in_->Failed()) {
                    failed_ = true;
                    *error = error_;
                }
                return false;
            }
        }
        *byte = input_[inPos_++];
        return true;
    }

    // Reads width bits (at most 16) into *value; false when the input ends first.
    bool Bits(int width, uint32_t *value, ParseError *error)
    {
        while (accBits_ < width) {
            uint8_t b = 0;
            if (!NextByte(&b, error)) {
                return false;
            }
            acc_ |= static_cast<uint32_t>(b) << accBits_;
            accBits_ += 8;
        }
        *value = acc_ & ((uint32_t{1} << width) - 1);
        acc_ >>= width;
        accBits_ -= width;
        groupBits_ += static_cast<uint32_t>(width);
        return true;
    }

    // Skips the rest of the current group of eight codes of the current width.
    bool EndGroup(ParseError *error)
    {
        const uint32_t groupSize = static_cast<uint32_t>(bits_) * 8;
        uint32_t skip = (groupSize - groupBits_ % groupSize) % groupSize;
        while (skip > 0) {
            const int step = static_cast<int>(std::min<uint32_t>(skip, 16));
            uint32_t ignored = 0;
            if (!Bits(step, &ignored, error)) {
                return false;
            }
            skip -= static_cast<uint32_t>(step);
        }
        groupBits_ = 0;
        return true;
    }

    bool ReadHeader(ParseError *error)
    {
        uint8_t magic0 = 0, magic1 = 0, flags = 0;
        if (!NextByte(&magic0, error) || !NextByte(&magic1, error) || !NextByte(&flags, error)) {
            if (!failed_) {
                Fail("compress: input shorter than its 3-byte header", error);
            }
            return false;
        }
        if (magic0 != 0x1f || magic1 != 0x9d) {
            Fail("compress: not a compress stream (no 1F 9D magic)", error);
            return false;
        }
        maxBits_ = flags & 0x1f;
        blockMode_ = (flags & 0x80) != 0;
        if ((flags & 0x60) != 0) {
            Fail("compress: reserved flag bits set", error);
            return false;
        }
        if (maxBits_ < kInitBits || maxBits_ > 16) {
            Fail("compress: code width " + std::to_string(maxBits_) + " outside 9..16", error);
            return false;
        }
        maxMaxCode_ = uint32_t{1} << maxBits_;
        ResetTable();
        return true;
    }

    void ResetTable()
    {
        bits_ = kInitBits;
        maxCode_ = (uint32_t{1} << bits_) - 1;
        freeEntry_ = blockMode_ ? kClear + 1 : kClear;
        previous_ = -1;
    }

    // Decodes the next code's string onto the stack; false at the end of the data or on a failure.
    bool NextString(ParseError *error)
    {
        if (!started_) {
            started_ = true;
            if (!ReadHeader(error)) {
                return false;
            }
        }
        for (;;) {
            // A full table of 9-bit codes still widens them to 10 bits, as compress and gzip do.
            if (freeEntry_ > maxCode_) {
                if (!EndGroup(error)) {
                    done_ = true;
                    return false;
                }
                ++bits_;
                maxCode_ = bits_ == maxBits_ ? maxMaxCode_ : (uint32_t{1} << bits_) - 1;
            }
            uint32_t code = 0;
            if (!Bits(bits_, &code, error)) {
                done_ = true;
                return false;
            }
            // The stream's first code is a byte: gzip refuses a clear code there, and so does this reader.
            if (!anyCode_ && code >= 256) {
                Fail("compress: corrupt data (first code " + std::to_string(code) + " is not a byte)", error);
                return false;
            }
            anyCode_ = true;
            if (code == kClear && blockMode_) {
                if (!EndGroup(error)) {
                    done_ = true;
                    return false;
                }
                ResetTable();
                continue;
            }
            if (previous_ < 0) {
                if (code >= 256) {
                    Fail("compress: corrupt data (first code " + std::to_string(code) + " is not a byte)", error);
                    return false;
                }
                previous_ = static_cast<int32_t>(code);
                first_ = static_cast<uint8_t>(code);
                stack_[stackTop_++] = first_;
                return true;
            }
            uint32_t c = code;
            if (c > freeEntry_ || (c == freeEntry_ && freeEntry_ >= maxMaxCode_)) {
                Fail("compress: corrupt data (code " + std::to_string(code) + " beyond the table)", error);
                return false;
            }
            if (c == freeEntry_) {
                // The string being defined: the previous string and its own first byte.
                stack_[stackTop_++] = first_;
                c = static_cast<uint32_t>(previous_);
            }
            while (c >= 256) {
                stack_[stackTop_++] = suffix_[c];
                c = prefix_[c];
            }
            first_ = static_cast<uint8_t>(c);
            stack_[stackTop_++] = first_;
            if (freeEntry_ < maxMaxCode_) {
                prefix_[freeEntry_] = static_cast<uint16_t>(previous_);
                suffix_[freeEntry_] = first_;
                ++freeEntry_;
            }
            previous_ = static_cast<int32_t>(code);
            return true;
        }
    }

    std::unique_ptr<ByteSource> in_;
    uint64_t cap_;
    std::vector<uint8_t> input_;
    size_t inPos_ = 0;
    size_t inSize_ = 0;
    bool inputEnded_ = false;
    uint32_t acc_ = 0;
    int accBits_ = 0;
    uint32_t groupBits_ = 0;

    bool started_ = false;
    bool done_ = false;
    bool failed_ = false;
    ParseError error_;
    uint64_t produced_ = 0;

    int maxBits_ = 16;
    bool blockMode_ = true;
    int bits_ = kInitBits;
    uint32_t maxCode_ = 0;
    uint32_t maxMaxCode_ = 0;
    uint32_t freeEntry_ = 0;
    int32_t previous_ = -1;
    bool anyCode_ = false;
    uint8_t first_ = 0;
    // Table entries 256.. as (prefix code, last byte); a string is at most 64 Ki bytes long.
    std::array<uint16_t, 65536> prefix_{};
    std::array<uint8_t, 65536> suffix_{};
    std::array<uint8_t, 65537> stack_{};
    size_t stackTop_ = 0;
};

}  // namespace

bool GzipAvailable() { return GNS_HAVE_ZLIB != 0; }

std::unique_ptr<ByteSource> OpenGzip(std::unique_ptr<ByteSource> in, uint64_t cap)
{
#if GNS_HAVE_ZLIB
    return std::make_unique<GzipBytes>(std::move(in), cap);
#else
    (void)in;
    (void)cap;
    return std::make_unique<FailedBytes>("gzip input is not supported by this build (built without zlib)");
#endif
}

std::unique_ptr<ByteSource> OpenUnixCompress(std::unique_ptr<ByteSource> in, uint64_t cap)
{
    return std::make_unique<LzwBytes>(std::move(in), cap);
}

}  // namespace gns::files

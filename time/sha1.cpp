// SPDX-License-Identifier: Apache-2.0
// SHA-1 as FIPS 180-4 defines it: 512-bit blocks, 80 rounds of four functions, a big-endian length at the end.
#include "time/sha1.h"

namespace gnsensors::gnss_time {

namespace {

// Initial hash value H(0) and the round constants K of FIPS 180-4 (sections 5.3.1 and 4.2.1).
constexpr uint32_t kInitial[Sha1::kDigestWords] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                                   0xC3D2E1F0u};
constexpr uint32_t kRoundConstants[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};
constexpr int kRounds = 80;
constexpr int kRoundsPerConstant = 20;
constexpr size_t kLengthBytes = 8;  // the message length in bits, at the end of the last block
constexpr uint8_t kPadStart = 0x80;

// n must stay within 1..31, since a shift by 32 is undefined for a 32-bit value; the calls here
// use 1, 5 and 30.
constexpr uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

Sha1::Sha1() : h_{}, pending_{}, pendingSize_(0), totalBytes_(0)
{
    for (size_t i = 0; i < kDigestWords; ++i) {
        h_[i] = kInitial[i];
    }
}

// Reads exactly 64 bytes and folds them into h_, so blocks must arrive in message order.
void Sha1::Block(const uint8_t *block)
{
    uint32_t w[kRounds];
    for (int t = 0; t < 16; ++t) {
        const uint8_t *b = block + 4 * t;
        // Building each word from bytes makes the result independent of host byte order and of the
        // alignment of block.
        w[t] = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
    }
    for (int t = 16; t < kRounds; ++t) {
        w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    }
    uint32_t a = h_[0];
    uint32_t b = h_[1];
    uint32_t c = h_[2];
    uint32_t d = h_[3];
    uint32_t e = h_[4];
    for (int t = 0; t < kRounds; ++t) {
        uint32_t f = 0;
        switch (t / kRoundsPerConstant) {
            case 0: f = (b & c) | (~b & d); break;           // Ch
            case 2: f = (b & c) | (b & d) | (c & d); break;  // Maj
            // Serves rounds 20..39 and 60..79, where the quotient is 1 or 3.
            default: f = b ^ c ^ d; break;                   // Parity
        }
        const uint32_t temp = RotateLeft(a, 5) + f + e + kRoundConstants[t / kRoundsPerConstant] + w[t];
        // The shifts run from e up to a, so each variable is copied before it is overwritten; temp
        // must be computed first.
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
}

// How the input is split doesn't affect the digest: after 10 bytes, a call with 60 copies 54 to
// fill the block, hashes it and keeps 6 pending.
void Sha1::Update(const uint8_t *data, size_t size)
{
    totalBytes_ += size;
    while (size > 0) {
        // Hashing straight from data is allowed only with nothing pending, or earlier bytes would
        // be hashed out of order.
        if (pendingSize_ == 0 && size >= kBlockBytes) {
            Block(data);
            data += kBlockBytes;
            size -= kBlockBytes;
            continue;
        }
        const size_t room = kBlockBytes - pendingSize_;
        const size_t n = size < room ? size : room;
        for (size_t i = 0; i < n; ++i) {
            pending_[pendingSize_ + i] = data[i];
        }
        pendingSize_ += n;
        data += n;
        size -= n;
        // Emptying a full buffer at once keeps pendingSize_ below 64 between calls, which leaves
        // Finish room for its marker byte.
        if (pendingSize_ == kBlockBytes) {
            Block(pending_);
            pendingSize_ = 0;
        }
    }
}

void Sha1::Finish(uint32_t (&digest)[kDigestWords])
{
    // Padding goes directly into pending_, so it never counts towards this length.
    const uint64_t bits = totalBytes_ * 8u;
    pending_[pendingSize_++] = kPadStart;
    // With 55 pending bytes the marker makes 56 and the length still fits; with 56 it makes 57, so
    // a second block is needed.
    if (pendingSize_ > kBlockBytes - kLengthBytes) {
        while (pendingSize_ < kBlockBytes) {
            pending_[pendingSize_++] = 0;
        }
        Block(pending_);
        pendingSize_ = 0;
    }
    while (pendingSize_ < kBlockBytes - kLengthBytes) {
        pending_[pendingSize_++] = 0;
    }
    for (size_t i = 0; i < kLengthBytes; ++i) {
        // Most significant byte first: the shift runs from 56 down to 0.
        pending_[pendingSize_++] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    }
    Block(pending_);
    pendingSize_ = 0;
    for (size_t i = 0; i < kDigestWords; ++i) {
        digest[i] = h_[i];
    }
}

}  // namespace gnsensors::gnss_time

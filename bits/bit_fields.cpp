// SPDX-License-Identifier: Apache-2.0
#include "gnsensors/bits_crc.h"

#include <cstddef>
#include <limits>

namespace {

constexpr uint32_t kBitsPerByte = 8;
constexpr uint32_t kValueBits = 64;
constexpr uint32_t kMaxPosition = std::numeric_limits<uint32_t>::max();

// Reads the field and advances the position. Bits that a field wider than 64 would shift out of the value
// are skipped rather than read: the result is the same, and fewer bytes are touched. The bits are taken a
// byte at a time: the tail of the first byte, whole bytes, then the head of the last, most significant first;
// exactly the bytes that hold the field's bits are read.
uint64_t ReadField(const uint8_t *buff, uint32_t *pos, uint32_t len)
{
    const uint32_t start = *pos;
    uint64_t value = 0;
    if (len != 0 && len <= kMaxPosition - start) {
        const uint32_t end = start + len;  // one past the last bit; cannot wrap here
        uint32_t k = (len > kValueBits) ? end - kValueBits : start;
        const uint32_t offset = k % kBitsPerByte;
        if (offset != 0) {
            const uint32_t available = kBitsPerByte - offset;
            const uint32_t take = end - k < available ? end - k : available;
            const uint32_t byte = buff[static_cast<size_t>(k / kBitsPerByte)];
            value = (byte >> (available - take)) & ((1u << take) - 1u);
            k += take;
        }
        for (; end - k >= kBitsPerByte; k += kBitsPerByte) {
            value = (value << kBitsPerByte) | buff[static_cast<size_t>(k / kBitsPerByte)];
        }
        if (k < end) {
            const uint32_t take = end - k;
            value = (value << take) | (uint32_t{buff[static_cast<size_t>(k / kBitsPerByte)]} >> (kBitsPerByte - take));
        }
    }
    // The position moves by the width in every case, wrapping modulo 2^32.
    *pos = start + len;
    return value;
}

}  // namespace

uint64_t GetBitU64(const uint8_t *buff, uint32_t *pos, uint32_t len)
{
    return ReadField(buff, pos, len);
}

int64_t GetBitS64(const uint8_t *buff, uint32_t *pos, uint32_t len)
{
    uint64_t value = ReadField(buff, pos, len);
    if (len >= 1 && len < kValueBits && ((value >> (len - 1)) & 1u) != 0) {
        value |= ~uint64_t{0} << len;
    }
    // Two's complement reinterpretation without relying on the implementation-defined narrowing conversion.
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return -static_cast<int64_t>(~value) - 1;
    }
    return static_cast<int64_t>(value);
}

#include "gnsensors/bits_crc.h"

#include <cstddef>
#include <limits>

namespace {

constexpr uint32_t kBitsPerByte = 8;
constexpr uint32_t kValueBits = 64;
constexpr uint32_t kMaxPosition = std::numeric_limits<uint32_t>::max();

// Reads the field and advances the position. Bits that a field wider than 64 would shift out of the value
// are skipped rather than read: the result is the same, and fewer bytes are touched.
uint64_t ReadField(const uint8_t *buff, uint32_t *pos, uint32_t len)
{
    const uint32_t start = *pos;
    uint64_t value = 0;
    if (len != 0 && len <= kMaxPosition - start) {
        const uint32_t end = start + len;  // one past the last bit; cannot wrap here
        for (uint32_t k = (len > kValueBits) ? end - kValueBits : start; k < end; ++k) {
            const uint32_t byte = buff[static_cast<size_t>(k / kBitsPerByte)];
            value = (value << 1) | ((byte >> (kBitsPerByte - 1 - k % kBitsPerByte)) & 1u);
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

// SPDX-License-Identifier: Apache-2.0
// GetBitU64 as it stood before it read a byte at a time.
#include "tests/reference/bits_reference.h"

#include <cstddef>
#include <limits>

namespace gnsensors::reference {

namespace {

constexpr uint32_t kBitsPerByte = 8;
constexpr uint32_t kValueBits = 64;
constexpr uint32_t kMaxPosition = std::numeric_limits<uint32_t>::max();

}  // namespace

uint64_t GetBitU64(const uint8_t *buff, uint32_t *pos, uint32_t len)
{
    const uint32_t start = *pos;
    uint64_t value = 0;
    if (len != 0 && len <= kMaxPosition - start) {
        const uint32_t end = start + len;
        for (uint32_t k = (len > kValueBits) ? end - kValueBits : start; k < end; ++k) {
            const uint32_t byte = buff[static_cast<size_t>(k / kBitsPerByte)];
            value = (value << 1) | ((byte >> (kBitsPerByte - 1 - k % kBitsPerByte)) & 1u);
        }
    }
    *pos = start + len;
    return value;
}

}  // namespace gnsensors::reference

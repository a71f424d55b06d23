// SPDX-License-Identifier: Apache-2.0
// Reads fields of any position and width that stay inside the buffer, and computes and checks the CRCs
// of any length that fits, over arbitrary bytes.
#include <cstring>
#include <vector>

#include "gnsensors/bits_crc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8) {
        return 0;
    }
    uint32_t pos = 0;
    uint32_t len = 0;
    std::memcpy(&pos, data, sizeof pos);
    std::memcpy(&len, data + 4, sizeof len);
    // An exact-size copy, so that AddressSanitizer sees a read past the stream's end.
    const std::vector<uint8_t> stream(data + 8, data + size);
    const uint64_t bits = static_cast<uint64_t>(stream.size()) * 8;
    if (bits > 0) {
        len %= 200;  // widths above 64 included
        const uint64_t start = pos % bits;
        if (start + len <= bits) {
            uint32_t p = static_cast<uint32_t>(start);
            const uint64_t u = GetBitU64(stream.data(), &p, len);
            uint32_t q = static_cast<uint32_t>(start);
            const int64_t s = GetBitS64(stream.data(), &q, len);
            if (p != start + len || q != p || (len >= 1 && len <= 63 && u >> len != 0) ||
                (len >= 1 && len < 64 && static_cast<uint64_t>(s) << (64 - len) >> (64 - len) != u)) {
                __builtin_trap();
            }
        }
    }
    if (stream.size() >= 3 && stream.size() - 3 <= 0xFFFF / 8) {
        const size_t bytes = stream.size() - 3;
        const auto crcBits = static_cast<uint16_t>(bytes * 8);
        uint8_t crc[3];
        const uint32_t value = CalcCrc24Q(stream.data(), crcBits);
        crc[0] = static_cast<uint8_t>(value >> 16);
        crc[1] = static_cast<uint8_t>(value >> 8);
        crc[2] = static_cast<uint8_t>(value);
        if (Crc24Q(stream.data(), crc, crcBits) != GNSENSORS_CRC_MATCH) {
            __builtin_trap();
        }
        (void)Crc24Q(stream.data(), stream.data() + bytes, crcBits);
        (void)CalcCrc16Q(stream.data(), static_cast<uint16_t>(bytes));
        (void)Crc16Ccitt(stream.data(), stream.data() + bytes, static_cast<uint16_t>(bytes));
    }
    return 0;
}

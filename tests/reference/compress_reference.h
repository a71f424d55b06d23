// SPDX-License-Identifier: Apache-2.0
// A reference Unix compress writer for the tests and fuzz targets of the tools' decompressor, from the format
// description and checked against `gzip -d` in the tests.
#ifndef GNSENSORS_TESTS_REFERENCE_COMPRESS_REFERENCE_H
#define GNSENSORS_TESTS_REFERENCE_COMPRESS_REFERENCE_H

#include <cstdint>
#include <string>
#include <unordered_map>

namespace gnsref {

// The writer's side of Unix compress, from the format description: codes from 9 bits up to maxBits, packed
// from the low bit, written in groups of eight; a wider code or a clear code starts a new group. In block
// mode a full table is cleared.
inline std::string LzwEncode(const std::string &data, int maxBits, bool block)
{
    std::string out = {'\x1f', '\x9d', static_cast<char>(maxBits | (block ? 0x80 : 0))};
    uint64_t acc = 0;
    int accBits = 0;
    uint32_t groupBits = 0;
    int bits = 9;
    const uint32_t maxMax = uint32_t{1} << maxBits;
    uint32_t maxCode = (uint32_t{1} << bits) - 1;
    uint32_t next = block ? 257 : 256;
    std::unordered_map<uint32_t, uint32_t> table;  // (prefix code << 8 | byte) to code
    auto put = [&](uint32_t code, int width) {
        acc |= static_cast<uint64_t>(code) << accBits;
        accBits += width;
        groupBits += static_cast<uint32_t>(width);
        while (accBits >= 8) {
            out.push_back(static_cast<char>(acc & 0xff));
            acc >>= 8;
            accBits -= 8;
        }
    };
    auto endGroup = [&]() {
        const uint32_t group = static_cast<uint32_t>(bits) * 8;
        while (groupBits % group != 0) {
            put(0, 1);
        }
        groupBits = 0;
    };
    auto emit = [&](uint32_t code) {
        put(code, bits);
        if (next > maxCode) {
            endGroup();
            ++bits;
            maxCode = bits == maxBits ? maxMax : (uint32_t{1} << bits) - 1;
        }
    };
    if (data.empty()) {
        return out;
    }
    uint32_t ent = static_cast<uint8_t>(data[0]);
    for (size_t i = 1; i < data.size(); ++i) {
        const auto c = static_cast<uint8_t>(data[i]);
        auto found = table.find(ent << 8 | c);
        if (found != table.end()) {
            ent = found->second;
            continue;
        }
        emit(ent);
        if (next < maxMax) {
            table[ent << 8 | c] = next++;
        } else if (block) {
            put(256, bits);
            endGroup();
            table.clear();
            next = 257;
            bits = 9;
            maxCode = (uint32_t{1} << bits) - 1;
        }
        ent = c;
    }
    emit(ent);
    if (accBits > 0) {
        out.push_back(static_cast<char>(acc & 0xff));
    }
    return out;
}

}  // namespace gnsref

#endif  // GNSENSORS_TESTS_REFERENCE_COMPRESS_REFERENCE_H

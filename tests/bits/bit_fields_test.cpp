// SPDX-License-Identifier: Apache-2.0
// Bit-field reads against a reference that spells the stream out as a string of '0' and '1'.
#include "gnsensors/bits_crc.h"

#include <sys/mman.h>

#include <bitset>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reference/bits_reference.h"

namespace {

constexpr uint32_t kSeed = 977;

std::string StreamBits(const std::vector<uint8_t> &bytes)
{
    std::string bits;
    for (uint8_t b : bytes) {
        bits += std::bitset<8>(b).to_string();
    }
    return bits;
}

// The last (at most) 64 bits of the field, as an unsigned value.
uint64_t ReferenceU64(const std::string &bits, uint32_t pos, uint32_t len)
{
    if (len == 0) {
        return 0;
    }
    std::string field = bits.substr(pos, len);
    if (field.size() > 64) {
        field = field.substr(field.size() - 64);
    }
    return std::stoull(field, nullptr, 2);
}

int64_t ReferenceS64(const std::string &bits, uint32_t pos, uint32_t len)
{
    const uint64_t raw = ReferenceU64(bits, pos, len);
    if (len >= 64 || len == 0 || bits[pos] == '0') {
        return static_cast<int64_t>(raw);
    }
    // Negative field of len bits: value = raw - 2^len = -(2^len - raw).
    const uint64_t magnitude = (uint64_t{1} << len) - raw;
    return -static_cast<int64_t>(magnitude - 1) - 1;
}

TEST(GetBit, FixedFields)
{
    struct Row {
        const char *name;
        std::vector<uint8_t> bytes;
        uint32_t pos, len;
        uint64_t u;
        int64_t s;
    };
    const uint64_t allOnes = std::numeric_limits<uint64_t>::max();
    const Row rows[] = {
        {"first byte", {0xA5, 0x0F}, 0, 8, 0xA5, -0x5B},
        {"low nibble of the first byte", {0xA5, 0x0F}, 4, 4, 0x5, 0x5},
        {"across the byte boundary", {0xA5, 0x0F}, 4, 12, 0x50F, 0x50F},
        {"width 0", {0xA5, 0x0F}, 3, 0, 0, 0},
        {"four set bits", {0xF0}, 0, 4, 0xF, -1},
        {"0111", {0x70}, 0, 4, 0x7, 7},
        {"one set bit", {0x01}, 7, 1, 1, -1},
        {"one clear bit", {0xFE}, 7, 1, 0, 0},
        {"64 set bits", std::vector<uint8_t>(8, 0xFF), 0, 64, allOnes, -1},
        {"63 bits, top set", {0x80, 0, 0, 0, 0, 0, 0, 0}, 0, 63, uint64_t{1} << 62, -(int64_t{1} << 62)},
        {"most negative 64-bit value", {0x80, 0, 0, 0, 0, 0, 0, 0}, 0, 64, uint64_t{1} << 63,
         std::numeric_limits<int64_t>::min()},
        {"64 bits at an odd offset", {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80}, 1, 64, allOnes, -1},
        // Six leading ones are shifted out; stream bit 57 becomes value bit 12; bits 70 and 71 lie beyond.
        {"70 bits keep the last 64", {0xFC, 0, 0, 0, 0, 0, 0, 0x40, 0x03}, 0, 70, 0x1000, 0x1000},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        uint32_t pos = row.pos;
        EXPECT_EQ(GetBitU64(row.bytes.data(), &pos, row.len), row.u);
        EXPECT_EQ(pos, row.pos + row.len);
        pos = row.pos;
        EXPECT_EQ(GetBitS64(row.bytes.data(), &pos, row.len), row.s);
        EXPECT_EQ(pos, row.pos + row.len);
    }
}

TEST(GetBit, RandomFieldsMatchTheReference)
{
    std::mt19937 rng(kSeed);
    std::vector<uint8_t> bytes(48);
    for (int round = 0; round < 50; ++round) {
        for (uint8_t &b : bytes) {
            b = static_cast<uint8_t>(rng());
        }
        const std::string bits = StreamBits(bytes);
        for (uint32_t len = 0; len <= 200; ++len) {
            const uint32_t pos = static_cast<uint32_t>(rng() % (bits.size() - len + 1));
            uint32_t uPos = pos;
            uint32_t sPos = pos;
            ASSERT_EQ(GetBitU64(bytes.data(), &uPos, len), ReferenceU64(bits, pos, len)) << pos << " " << len;
            ASSERT_EQ(GetBitS64(bytes.data(), &sPos, len), ReferenceS64(bits, pos, len)) << pos << " " << len;
            ASSERT_EQ(uPos, pos + len);
            ASSERT_EQ(sPos, pos + len);
        }
    }
}

TEST(GetBit, ConsecutiveReadsWalkTheStream)
{
    std::mt19937 rng(kSeed);
    std::vector<uint8_t> bytes(64);
    for (uint8_t &b : bytes) {
        b = static_cast<uint8_t>(rng());
    }
    const std::string bits = StreamBits(bytes);
    uint32_t pos = 0;
    std::string reassembled;
    while (true) {
        const uint32_t len = static_cast<uint32_t>(rng() % 65);
        if (pos + len > bits.size()) {
            break;
        }
        const uint64_t value = GetBitU64(bytes.data(), &pos, len);
        if (len > 0) {
            reassembled += std::bitset<64>(value).to_string().substr(64 - len);
        }
    }
    EXPECT_EQ(reassembled, bits.substr(0, pos));
}

TEST(GetBit, PositionThatWouldPassTwoToThe32ReadsNothingAndWraps)
{
    struct Row {
        const char *name;
        uint32_t pos, len;
    };
    const uint32_t top = std::numeric_limits<uint32_t>::max();
    const Row rows[] = {
        {"sum exactly 2^32", top, 1},
        {"16 bits past the end of the range", top - 15, 32},
        {"widest field from bit 1", 1, top},
        {"both at the top", top, top},
    };
    // A single byte: any read at these positions would be far outside it.
    const uint8_t byte = 0xFF;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        uint32_t pos = row.pos;
        EXPECT_EQ(GetBitU64(&byte, &pos, row.len), 0u);
        EXPECT_EQ(pos, static_cast<uint32_t>(row.pos + row.len));
        pos = row.pos;
        EXPECT_EQ(GetBitS64(&byte, &pos, row.len), 0);
        EXPECT_EQ(pos, static_cast<uint32_t>(row.pos + row.len));
    }

    // Width 0 at the very top reads nothing and leaves the position alone.
    uint32_t pos = top;
    EXPECT_EQ(GetBitU64(&byte, &pos, 0), 0u);
    EXPECT_EQ(pos, top);
}

TEST(GetBit, FieldEndingAtTheLastReachableBit)
{
    // Bit 2^32 - 2 is the last that a field may end on; it lies in byte 2^29 - 1. The mapping is reserved
    // lazily, so only its last page is ever touched.
    constexpr size_t kBytes = size_t{1} << 29;
    void *map = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto *bytes = static_cast<uint8_t *>(map);
    bytes[kBytes - 2] = 0x01;  // bit 2^32 - 9 set
    bytes[kBytes - 1] = 0xFE;  // bits 2^32 - 8 to 2^32 - 2 set, bit 2^32 - 1 clear

    const uint32_t top = std::numeric_limits<uint32_t>::max();
    uint32_t pos = top - 8;
    EXPECT_EQ(GetBitU64(bytes, &pos, 8), 0xFFu);
    EXPECT_EQ(pos, top);
    pos = top - 8;
    EXPECT_EQ(GetBitS64(bytes, &pos, 8), -1);
    EXPECT_EQ(pos, top);

    // One bit later the sum would be 2^32: refused although the bytes are there (they would give 0xFE).
    pos = top - 7;
    EXPECT_EQ(GetBitU64(bytes, &pos, 8), 0u);
    EXPECT_EQ(pos, 0u);
    munmap(map, kBytes);
}

}  // namespace

namespace {

// The byte-at-a-time reader against the bit-at-a-time loop it replaced: every start offset within a few
// bytes and every width up to past 64, including fields that skip their leading bits.
TEST(GetBitU64, EqualsTheBitByBitReader)
{
    std::mt19937_64 rng(20251224);
    std::vector<uint8_t> buff(48);
    for (uint8_t &b : buff) {
        b = static_cast<uint8_t>(rng());
    }
    for (uint32_t start = 0; start < 40; ++start) {
        for (uint32_t len = 0; len <= 96 && start + len <= buff.size() * 8; ++len) {
            uint32_t pos = start;
            uint32_t expectedPos = start;
            const uint64_t value = GetBitU64(buff.data(), &pos, len);
            EXPECT_EQ(value, gnsensors::reference::GetBitU64(buff.data(), &expectedPos, len))
                << "start " << start << " len " << len;
            EXPECT_EQ(pos, expectedPos);
        }
    }
}

}  // namespace

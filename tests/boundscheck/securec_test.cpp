// SPDX-License-Identifier: Apache-2.0
// Our bounds-checked functions: results, and that nothing is written past destMax.
#include "securec.h"

#include <array>
#include <cstdarg>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr unsigned char kGuard = 0xA5;

// A destination of 8 usable bytes followed by guard bytes that no call may touch.
struct Buffer {
    // Indexes 0 to 7 are the usable part and 8 to 15 the guard. Both start as kGuard, so a test
    // can also tell whether a refused call left the usable bytes alone.
    std::array<unsigned char, 16> bytes;
    Buffer() { bytes.fill(kGuard); }
    bool GuardIntact() const
    {
        for (size_t i = 8; i < bytes.size(); ++i) {
            if (bytes[i] != kGuard) {
                return false;
            }
        }
        return true;
    }
};

TEST(MemcpyS, CopiesWithinBounds)
{
    Buffer b;
    const char src[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    EXPECT_EQ(memcpy_s(b.bytes.data(), 8, src, 8), EOK);
    EXPECT_EQ(std::memcmp(b.bytes.data(), src, 8), 0);
    EXPECT_TRUE(b.GuardIntact());
    // A count of zero with valid pointers is a success, not a bad argument.
    EXPECT_EQ(memcpy_s(b.bytes.data(), 8, src, 0), EOK);
}

TEST(MemcpyS, RefusesBadArguments)
{
    const char src[16] = "0123456789abcde";
    struct Row {
        const char *name;
        bool nullDest;
        size_t destMax;
        bool nullSrc;
        size_t count;
        errno_t expected;
        // True when the refusal must also zero the destination. That needs a non-null destination
        // and a destMax within limits, so the first three rows expect the buffer unchanged.
        bool cleared;
    };
    const Row rows[] = {
        {"null destination", true, 8, false, 4, EINVAL, false},
        {"zero destMax", false, 0, false, 4, EINVAL, false},
        {"absurd destMax", false, SECUREC_MEM_MAX_LEN + 1, false, 4, ERANGE, false},
        {"null source", false, 8, true, 4, EINVAL_AND_RESET, true},
        {"count above destMax", false, 8, false, 9, ERANGE_AND_RESET, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Buffer b;
        unsigned char *dest = row.nullDest ? nullptr : b.bytes.data();
        EXPECT_EQ(memcpy_s(dest, row.destMax, row.nullSrc ? nullptr : src, row.count), row.expected);
        EXPECT_TRUE(b.GuardIntact());
        for (size_t i = 0; i < 8; ++i) {
            // All 8 bytes are checked, though the null source row asks for only 4: the reset
            // covers destMax, not count.
            EXPECT_EQ(b.bytes[i], row.cleared ? 0 : kGuard);
        }
    }
}

TEST(MemcpyS, RefusesOverlapButMemmoveSHandlesIt)
{
    std::array<unsigned char, 12> a{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // Source bytes 0 to 7 and destination bytes 2 to 9 share 2 to 7, so a plain forward copy could
    // read bytes it had already overwritten.
    EXPECT_EQ(memcpy_s(a.data() + 2, 8, a.data(), 8), EOVERLAP_AND_RESET);
    std::array<unsigned char, 12> m{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // Starting at index 2 of 12 leaves room for 10. Values 0 to 7 land in indexes 2 to 9, and the
    // last two elements keep 10 and 11.
    EXPECT_EQ(memmove_s(m.data() + 2, 10, m.data(), 8), EOK);
    const std::array<unsigned char, 12> moved{0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 10, 11};
    EXPECT_EQ(m, moved);
    EXPECT_EQ(memmove_s(m.data(), 4, m.data() + 2, 5), ERANGE_AND_RESET);
}

TEST(MemsetS, FillsAndBounds)
{
    Buffer b;
    EXPECT_EQ(memset_s(b.bytes.data(), 8, 0, 8), EOK);
    EXPECT_EQ(b.bytes[7], 0);
    EXPECT_TRUE(b.GuardIntact());
    Buffer c;
    EXPECT_EQ(memset_s(c.bytes.data(), 8, 0x11, 12), ERANGE_AND_RESET);
    // Here the reset fills destMax bytes with the requested value rather than zero; the 12
    // requested would have run into the guard.
    EXPECT_EQ(c.bytes[7], 0x11);
    EXPECT_TRUE(c.GuardIntact());
    EXPECT_EQ(memset_s(nullptr, 8, 0, 8), EINVAL);
    EXPECT_EQ(memset_s(c.bytes.data(), 0, 0, 0), EINVAL);
}

// Turns variadic arguments into the va_list that vsnprintf_s takes, and passes its result back
// unchanged.
int Format(char *dest, size_t destMax, size_t count, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const int n = vsnprintf_s(dest, destMax, count, fmt, args);
    va_end(args);
    return n;
}

TEST(VsnprintfS, ReturnsLengthOrMinusOneWithTerminatedText)
{
    char dest[8];
    EXPECT_EQ(Format(dest, sizeof dest, 7, "%d-%s", 42, "ab"), 5);
    EXPECT_STREQ(dest, "42-ab");
    // Seven characters and the terminator fill all 8 bytes.
    EXPECT_EQ(Format(dest, sizeof dest, 7, "%s", "1234567"), 7);   // exactly count characters
    EXPECT_EQ(Format(dest, sizeof dest, 7, "%s", "12345678"), -1);  // one too many
    EXPECT_STREQ(dest, "1234567");
    EXPECT_EQ(Format(dest, sizeof dest, 3, "%s", "12345"), -1);  // count is the tighter limit
    EXPECT_STREQ(dest, "123");
    EXPECT_EQ(Format(dest, sizeof dest, 100, "%s", "12345678"), -1);  // destMax - 1 is the tighter limit
    // Eight characters do not fit beside a terminator, so 7 are kept even though count allows 100.
    EXPECT_EQ(std::strlen(dest), 7u);
    EXPECT_EQ(Format(dest, sizeof dest, 7, "%s", ""), 0);
    EXPECT_EQ(Format(nullptr, 8, 7, "x"), -1);
    EXPECT_EQ(Format(dest, 0, 7, "x"), -1);
}

}  // namespace

// SPDX-License-Identifier: Apache-2.0
// The shared bit comparisons: which pairs of doubles and vectors count as the same under each rule.
#include "tests/support/bit_compare.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using gnsensors::test::FirstDifference;
using gnsensors::test::SameBits;
using gnsensors::test::SameOrBothNan;

// Two tables, one of doubles and one of vectors, drive the comparisons, with the expected results
// held in each row. The helper copies 64 bits into a double, which keeps the exact pattern where a
// numeric conversion would not; that is how the NaN payload and the neighbour of 1.0 are made.
double FromBits(uint64_t bits)
{
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(BitCompare, PairsOfDoubles)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double payloadNan = FromBits(0x7FF4A5A5A5A5A5A5u);  // signalling, another payload
    struct Row {
        double a;
        double b;
        bool sameBits;
        bool sameOrBothNan;
    };
    const Row rows[] = {
        {1.0, 1.0, true, true},
        {0.0, -0.0, false, false},
        {1.0, FromBits(0x3FF0000000000001u), false, false},  // one ulp
        {nan, nan, true, true},
        {nan, -nan, false, true},
        {nan, payloadNan, false, true},
        {nan, inf, false, false},
        {inf, -inf, false, false},
        {nan, 0.0, false, false},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(SameBits(row.a, row.b), row.sameBits) << row.a << " " << row.b;
        EXPECT_EQ(SameBits(row.b, row.a), row.sameBits) << row.a << " " << row.b;
        EXPECT_EQ(SameOrBothNan(row.a, row.b), row.sameOrBothNan) << row.a << " " << row.b;
        // The swapped order matters: a rule that tested only b for NaN would pass {nan, inf} as
        // written and fail only here.
        EXPECT_EQ(SameOrBothNan(row.b, row.a), row.sameOrBothNan) << row.a << " " << row.b;
    }
}

TEST(BitCompare, Vectors)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Flat = std::vector<double>;
    struct Row {
        Flat a;
        Flat b;
        bool sameBits;
        long firstDifference;
    };
    // When one vector is a prefix of the other, the expected index is the shorter size: two
    // elements against three give 2, one past the last shared element.
    const Row rows[] = {
        {{}, {}, true, -1},
        {{1.0, 2.0}, {1.0, 2.0}, true, -1},
        {{1.0, nan}, {1.0, -nan}, false, -1},
        {{1.0, 2.0, 3.0}, {1.0, -2.0, 3.0}, false, 1},
        {{1.0, 2.0}, {1.0, 2.0, 3.0}, false, 2},
        {{1.0, 2.0, 3.0}, {1.0}, false, 1},
        {{0.0}, {-0.0}, false, 0},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(SameBits(row.a, row.b), row.sameBits);
        EXPECT_EQ(FirstDifference(row.a, row.b), row.firstDifference);
        // The vector form needs no column of its own, as it must hold just when the index is -1. A
        // NaN that differs only in sign gives false for SameBits but true here.
        EXPECT_EQ(SameOrBothNan(row.a, row.b), row.firstDifference < 0);
    }
}

}  // namespace

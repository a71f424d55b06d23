// SPDX-License-Identifier: Apache-2.0
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "gnsensors/matrix.h"
#include "tests/matrix/matrix_oracle.h"

namespace {

using gnsensors::test::Dense;
using gnsensors::test::Flat;
using gnsensors::test::FromFlat;
using gnsensors::test::kMatrixTestSeed;
using gnsensors::test::RandomDense;
using gnsensors::test::SameBytes;
using gnsensors::test::ToPitched;

constexpr double kPadding = -12345.0;  // marks the elements of each row beyond the columns used

TEST(ReviseMat, ConvertsBothWaysAndLeavesThePaddingAlone)
{
    std::mt19937_64 rng(kMatrixTestSeed + 30);
    for (int rows = 1; rows <= 5; ++rows) {
        for (int columns = 1; columns <= 5; ++columns) {
            // Starts at columns, where rows lie back to back with no padding, and never goes below
            // it, since rows would then overlap.
            for (int pitch = columns; pitch <= columns + 2; ++pitch) {
                SCOPED_TRACE(testing::Message() << rows << "x" << columns << " pitch " << pitch);
                const Dense d = RandomDense(rng, rows, columns);
                // The padding of the source is NaN: were it read into the copy, the comparison would fail.
                const Flat pitched = ToPitched(d, pitch, NAN);
                // Holds exactly rows * columns elements, with no room for padding. The fill value
                // makes an element that ReviseMat skips show up as -12345.
                Flat columnMajor(static_cast<size_t>(rows * columns), kPadding);
                ReviseMat(columnMajor.data(), pitched.data(), rows, columns, pitch);
                EXPECT_EQ(FromFlat(columnMajor, rows, columns), d);

                // Every element starts as the marker, so one comparison checks both the copied
                // values and the untouched padding: with 3 columns and pitch 4, element 3 must
                // still be -12345.
                Flat back(pitched.size(), kPadding);
                ReviseMatBack(columnMajor.data(), back.data(), rows, columns, pitch);
                EXPECT_TRUE(SameBytes(back, ToPitched(d, pitch, kPadding)));
            }
        }
    }
}

TEST(ReviseMat, EmptyShapesCopyNothing)
{
    const Flat src = {1, 2, 3, 4};
    struct Row {
        const char *name;
        int rows, columns;
    };
    // A negative count must act as empty: -2 * 2 converted to size_t would be a huge length.
    const Row rows[] = {{"no rows", 0, 2}, {"no columns", 2, 0}, {"negative rows", -2, 2}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // 9 does not occur in src, so even one copied element would show.
        Flat dst = {9, 9, 9, 9};
        ReviseMat(dst.data(), src.data(), row.rows, row.columns, 2);
        EXPECT_TRUE(SameBytes(dst, Flat{9, 9, 9, 9}));
        // Reuses dst, which still holds only nines if the first call wrote nothing.
        ReviseMatBack(src.data(), dst.data(), row.rows, row.columns, 2);
        EXPECT_TRUE(SameBytes(dst, Flat{9, 9, 9, 9}));
    }
}

}  // namespace

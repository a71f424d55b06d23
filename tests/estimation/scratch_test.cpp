// SPDX-License-Identifier: Apache-2.0
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "estimation/scratch.h"

namespace {

using gnsensors::estimation::MatrixElements;
using gnsensors::estimation::Scratch;

// Checks the two guards on scratch sizes: MatrixElements turns a shape into an element count, with
// 0 for a refusal, and Scratch reports through Ok() whether it took a count. Scratch refuses 0
// too, so a refused shape passed on as a count still fails.
TEST(EstimationScratch, MatrixElementsRefusesWhatDoesNotFit)
{
    struct Row {
        const char *name;
        int32_t rows;
        int32_t cols;
        size_t elements;
    };
    // The limit is INT32_MAX, 2147483647: 46341 squared is 2147488281, just past it. Two negative
    // dimensions multiply to a positive 6, so testing the product alone would let them through.
    const Row rows[] = {
        {"one element", 1, 1, 1},
        {"ordinary", 7, 30, 210},
        {"largest square", 46340, 46340, 2147395600},
        {"one past the largest square", 46341, 46341, 0},
        {"exactly INT32_MAX", 1, INT32_MAX, INT32_MAX},
        {"one past INT32_MAX", 2, 1073741824, 0},
        {"largest dimensions", INT32_MAX, INT32_MAX, 0},
        {"zero rows", 0, 5, 0},
        {"negative columns", 5, -1, 0},
        {"both negative", -2, -3, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MatrixElements(row.rows, row.cols), row.elements);
    }
}

TEST(EstimationScratch, BlocksWhoseByteCountWouldWrapAreRefused)
{
    struct Row {
        const char *name;
        size_t count;
        bool ok;
    };
    // With a 64-bit size_t, SIZE_MAX / 8 + 1 is 2^61 elements, or 2^64 bytes, which wraps to 0.
    const Row rows[] = {
        {"one element", 1, true},
        {"no elements", 0, false},
        // count * 8 would wrap to 8 bytes, a block far smaller than the count
        {"byte count wraps to 8", SIZE_MAX / sizeof(double) + 2, false},
        {"byte count wraps to 0", SIZE_MAX / sizeof(double) + 1, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Scratch<double> block(row.count);
        EXPECT_EQ(block.Ok(), row.ok);
    }
    // The same wrap with another element type: the byte count would come to a single size_t.
    const Scratch<size_t> indices(SIZE_MAX / sizeof(size_t) + 2);
    EXPECT_FALSE(indices.Ok());
}

}  // namespace

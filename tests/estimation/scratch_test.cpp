#include <vector>

#include <gtest/gtest.h>

#include "estimation/scratch.h"

namespace {

using gnsensors::estimation::MatrixElements;

TEST(EstimationScratch, MatrixElementsRefusesWhatDoesNotFit)
{
    struct Row {
        const char *name;
        int32_t rows;
        int32_t cols;
        size_t elements;
    };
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

}  // namespace

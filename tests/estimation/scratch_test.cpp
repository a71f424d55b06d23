#include <vector>

#include <gtest/gtest.h>

#include "estimation/scratch.h"

namespace {

using gnsensors::estimation::CopyDoubles;
using gnsensors::estimation::MatrixElements;
using gnsensors::estimation::ZeroDoubles;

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

// Large matrices pass the bounded functions in runs; short runs show that every element is covered once.
TEST(EstimationScratch, CopiesAndClearsInRuns)
{
    for (const size_t run : {1u, 3u, 4u, 10u, 11u}) {
        SCOPED_TRACE(run);
        std::vector<double> src(10);
        for (size_t i = 0; i < src.size(); ++i) {
            src[i] = 1.5 + static_cast<double>(i);
        }
        std::vector<double> dst(11, -1.0);
        CopyDoubles(dst.data(), src.data(), src.size(), run);
        EXPECT_EQ(std::vector<double>(dst.begin(), dst.begin() + 10), src);
        EXPECT_EQ(dst[10], -1.0);
        ZeroDoubles(dst.data(), 10, run);
        EXPECT_EQ(dst, (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1.0}));
    }
}

}  // namespace

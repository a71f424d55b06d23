// SPDX-License-Identifier: Apache-2.0
// The fast kernels (matrix/mat_kernels.cpp) against the in-order reference, bit for bit, through every entry
// point built on them: the products and their four kernels, LuDecomp, MatInv and SolveLinearEq
// (lu_inverse.cpp) and the row-major family (row_major.cpp). Results agree exactly, except that any two
// NaNs count as equal: the sign and payload of a NaN are not part of any result.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/matrix.h"
#include "tests/reference/matrix_reference.h"
#include "tests/support/bit_compare.h"

namespace ref = gnsensors::reference;

namespace {

using Flat = std::vector<double>;

constexpr uint64_t kSeed = 20251224;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Index of the first element that differs (NaN equal to NaN), or -1.
using gnsensors::test::FirstDifference;

// Entries: uniform in [-1, 1], with a sprinkling of specials when asked (zeros of both signs, huge values
// that overflow in products, infinities and NaN).
struct Filler {
    std::mt19937_64 rng{kSeed};

    double Entry(bool specials)
    {
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        if (specials) {
            switch (std::uniform_int_distribution<int>(0, 40)(rng)) {
                case 0: return kNaN;
                case 1: return kInf;
                case 2: return -kInf;
                case 3: return 0.0;
                case 4: return -0.0;
                case 5: return 1e300;
                case 6: return 1e-300;
                default: break;
            }
        }
        return uniform(rng);
    }

    Flat Matrix(size_t count, bool specials)
    {
        Flat f(count);
        for (double &v : f) {
            v = Entry(specials);
        }
        return f;
    }

    // A random square matrix with a heavy diagonal, so that it is comfortably invertible.
    Flat Invertible(int n)
    {
        Flat f = Matrix(static_cast<size_t>(n) * static_cast<size_t>(n), false);
        for (int i = 0; i < n; ++i) {
            f[static_cast<size_t>(i) * static_cast<size_t>(n + 1)] += 3.0;
        }
        return f;
    }

    int Size(int largest) { return std::uniform_int_distribution<int>(1, largest)(rng); }
};

// Shapes that cover single rows and columns, odd sizes and sizes off every tile multiple.
const int kEdgeSizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 13, 16, 17};
const double kAlphas[] = {1.0, -1.0, 0.75, 1e-12, kInf};
const double kBetas[] = {0.0, 1e-12, -1e-12, 1.0000001e-12, -1.0000001e-12, 1.0, -0.5, kNaN};

using Kernel = void (*)(int, int, int, const double *, const double *, double *, double, double);
struct KernelPair {
    const char *name;
    int mode;
    Kernel library;
    Kernel reference;
};
const KernelPair kKernels[] = {
    {"NN", 0, MatMulWithNN, ref::MatMulWithNN},
    {"NT", 1, MatMulWithNT, ref::MatMulWithNT},
    {"TN", 2, MatMulWithTN, ref::MatMulWithTN},
    {"TT", 3, MatMulWithTT, ref::MatMulWithTT},
};

void ExpectProductsAgree(Filler &fill, int n, int k, int m, double alpha, double beta, bool specials)
{
    const size_t inner = m < 1 ? 1 : static_cast<size_t>(m);
    const Flat a = fill.Matrix(static_cast<size_t>(n) * inner, specials);
    const Flat b = fill.Matrix(inner * static_cast<size_t>(k), specials);
    const Flat r0 = fill.Matrix(static_cast<size_t>(n) * static_cast<size_t>(k), specials);
    for (const KernelPair &kernel : kKernels) {
        SCOPED_TRACE(testing::Message() << kernel.name << " n " << n << " k " << k << " m " << m << " alpha "
                                        << alpha << " beta " << beta);
        Flat expected = r0;
        kernel.reference(n, k, m, a.data(), b.data(), expected.data(), alpha, beta);
        Flat viaKernel = r0;
        kernel.library(n, k, m, a.data(), b.data(), viaKernel.data(), alpha, beta);
        EXPECT_EQ(FirstDifference(viaKernel, expected), -1);
        Flat viaMode = r0;
        MatMul(kernel.mode, n, k, m, a.data(), b.data(), viaMode.data(), alpha, beta);
        EXPECT_EQ(FirstDifference(viaMode, expected), -1);
    }
}

TEST(MatKernels, ProductsEqualTheReferenceOnEdgeShapes)
{
    Filler fill;
    for (int n : kEdgeSizes) {
        for (int k : kEdgeSizes) {
            const int m = fill.Size(19);
            ExpectProductsAgree(fill, n, k, m, 1.0, 0.0, false);
            ExpectProductsAgree(fill, n, k, m, -1.0, 1.0, true);
        }
    }
}

TEST(MatKernels, ProductsEqualTheReferenceForEveryAlphaAndBeta)
{
    Filler fill;
    for (double alpha : kAlphas) {
        for (double beta : kBetas) {
            ExpectProductsAgree(fill, fill.Size(11), fill.Size(11), fill.Size(11), alpha, beta, false);
            ExpectProductsAgree(fill, fill.Size(11), fill.Size(11), fill.Size(11), alpha, beta, true);
        }
    }
}

TEST(MatKernels, ProductsEqualTheReferenceOnRandomAndLargeShapes)
{
    Filler fill;
    for (int trial = 0; trial < 40; ++trial) {
        ExpectProductsAgree(fill, fill.Size(40), fill.Size(40), fill.Size(40), 0.5, trial % 2 == 0 ? 0.0 : 2.0,
                            trial % 3 == 0);
    }
    ExpectProductsAgree(fill, 67, 45, 70, 1.0, 1.0, false);
    // An inner dimension deeper than a packed column panel holds.
    ExpectProductsAgree(fill, 9, 5, 300, 1.0, -0.5, true);
    ExpectProductsAgree(fill, 12, 8, 257, 1.0, 1.0, true);
    // Mode TN copies op(A) in blocks of rows, fewer the deeper the inner dimension (32 rows at depth 64, 40 at
    // 50): shapes whose rows run past one block and end in a partial block of 6, 1 and 3 rows, with R's old
    // values in play; the deepest shape that takes the copy and one past it; the smallest shapes that take it.
    ExpectProductsAgree(fill, 70, 9, 64, 0.5, 2.0, false);
    ExpectProductsAgree(fill, 33, 8, 64, 1.0, -0.5, true);
    ExpectProductsAgree(fill, 43, 11, 50, 1.0, 1.0, true);
    ExpectProductsAgree(fill, 40, 12, 65, 1.0, 1.0, true);
    ExpectProductsAgree(fill, 8, 8, 1, 1.0, 1.0, true);
    ExpectProductsAgree(fill, 8, 13, 31, -1.0, 0.0, true);
    ExpectProductsAgree(fill, 7, 8, 31, 0.75, 0.0, false);
    // The four-lane path copies op(A) in blocks up to an inner dimension of 256, 8 rows a block from depth 129:
    // partial last blocks of 5 and 3 rows, and the deepest shape it takes.
    ExpectProductsAgree(fill, 21, 9, 256, 1.0, 1.0, true);
    ExpectProductsAgree(fill, 19, 10, 200, 0.5, 2.0, false);
    // An empty inner dimension: every element is the scaled beta term alone.
    ExpectProductsAgree(fill, 5, 3, 0, 2.0, 3.0, true);
    ExpectProductsAgree(fill, 5, 3, -2, kInf, 0.0, false);
}

void ExpectInversionsAgree(const Flat &a, int n)
{
    SCOPED_TRACE(testing::Message() << "n " << n);
    const size_t count = static_cast<size_t>(n) * static_cast<size_t>(n);
    Flat luExpected = a;
    Flat luActual = a;
    std::vector<int> pivotExpected(static_cast<size_t>(n), -7);
    std::vector<int> pivotActual(static_cast<size_t>(n), -7);
    EXPECT_EQ(LuDecomp(luActual.data(), n, pivotActual.data()),
              ref::LuDecomp(luExpected.data(), n, pivotExpected.data()));
    EXPECT_EQ(FirstDifference(luActual, luExpected), -1);
    EXPECT_EQ(pivotActual, pivotExpected);

    Flat expected = a;
    Flat actual = a;
    EXPECT_EQ(MatInv(actual.data(), n), ref::MatInv(expected.data(), n));
    EXPECT_EQ(FirstDifference(actual, expected), -1);

    Filler fill;
    const int m = 3;
    const Flat y = fill.Matrix(static_cast<size_t>(n) * m, false);
    for (int mode = 0; mode < 4; ++mode) {
        Flat xExpected(static_cast<size_t>(n) * m, -7.0);
        Flat xActual = xExpected;
        EXPECT_EQ(SolveLinearEq(mode, a.data(), y.data(), n, m, xActual.data()),
                  ref::SolveLinearEq(mode, a.data(), y.data(), n, m, xExpected.data()));
        EXPECT_EQ(FirstDifference(xActual, xExpected), -1) << "mode " << mode;
    }

    // The row-major inversion, through a pitch wider than the order.
    const int pitch = n + 2;
    Flat pitched(static_cast<size_t>(n) * static_cast<size_t>(pitch), -3.0);
    for (size_t i = 0; i < count; ++i) {
        pitched[(i / static_cast<size_t>(n)) * static_cast<size_t>(pitch) + i % static_cast<size_t>(n)] = a[i];
    }
    Flat dstExpected(pitched.size(), -5.0);
    Flat dstActual = dstExpected;
    EXPECT_EQ(MatInvPVT(pitch, n, pitched.data(), dstActual.data()),
              ref::MatInvPVT(pitch, n, pitched.data(), dstExpected.data()));
    EXPECT_EQ(FirstDifference(dstActual, dstExpected), -1);
}

TEST(MatKernels, InversionsEqualTheReference)
{
    Filler fill;
    for (int n : kEdgeSizes) {
        ExpectInversionsAgree(fill.Invertible(n), n);
        ExpectInversionsAgree(fill.Matrix(static_cast<size_t>(n) * static_cast<size_t>(n), false), n);
    }
    for (int n : {24, 33, 64}) {
        ExpectInversionsAgree(fill.Invertible(n), n);
    }
}

TEST(MatKernels, InversionsEqualTheReferenceOnSpecialEntries)
{
    Filler fill;
    struct Row {
        const char *name;
        int n;
        Flat a;
    };
    const Row rows[] = {
        // Factors that overflow: a term L(i,x)*0.0 is NaN, so a column's forward sums must start exactly
        // where LuBackSub starts them.
        // L(1,0) overflows and U(1,1) becomes -inf, which is no singular pivot. A term L(1,0)*0.0 is NaN, so
        // the second identity column's forward sum must start at row 1, where LuBackSub starts it.
        {"infinite factor above a column's start", 2, {2e-12, 1e300, 1e-13, 1e308}},
        {"huge factor below a tiny pivot", 3, {2e-12, 1e300, 0.5, 1.0, 1.0, 0.25, 0.0, 0.5, 1.0}},
        {"infinite entry", 3, {1.0, kInf, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}},
        {"negative zeros", 2, {-0.0, 1.0, 1.0, -0.0}},
        {"singular at the last step", 3, {1, 2, 3, 2, 4, 6, 0, 1, 5}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ExpectInversionsAgree(row.a, row.n);
    }
    for (int trial = 0; trial < 30; ++trial) {
        const int n = fill.Size(12);
        Flat a = fill.Invertible(n);
        // A few specials on a matrix that is otherwise invertible.
        for (int s = 0; s < 1 + trial % 3; ++s) {
            a[static_cast<size_t>(fill.Size(n * n) - 1)] = fill.Entry(true);
        }
        ExpectInversionsAgree(a, n);
    }
}

TEST(MatKernels, RowMajorProductsEqualTheReference)
{
    Filler fill;
    for (int trial = 0; trial < 60; ++trial) {
        const int n = fill.Size(13);
        const int k = fill.Size(13);
        const int m = fill.Size(13);
        const bool specials = trial % 4 == 0;
        SCOPED_TRACE(testing::Message() << "n " << n << " k " << k << " m " << m);
        const Flat a = fill.Matrix(static_cast<size_t>(n) * static_cast<size_t>(m), specials);
        const Flat b = fill.Matrix(static_cast<size_t>(m) * static_cast<size_t>(k), specials);
        const Flat r0 = fill.Matrix(static_cast<size_t>(n) * static_cast<size_t>(k), specials);
        Flat expected = r0;
        Flat actual = r0;
        ref::MatMulPvtAB(n, k, m, a.data(), b.data(), expected.data());
        MatMulPvtAB(n, k, m, a.data(), b.data(), actual.data());
        EXPECT_EQ(FirstDifference(actual, expected), -1);

        const Flat s0 = fill.Matrix(static_cast<size_t>(n) * static_cast<size_t>(n), specials);
        Flat gramExpected = s0;
        Flat gramActual = s0;
        ref::MatMulPvtATA(m, n, a.data(), gramExpected.data());
        MatMulPvtATA(m, n, a.data(), gramActual.data());
        EXPECT_EQ(FirstDifference(gramActual, gramExpected), -1);

        // Pitched operands of the stored shapes of each mode, padding poisoned.
        const int pitch = 15;
        const Flat pa = fill.Matrix(static_cast<size_t>(15 * pitch), specials);
        const Flat pb = fill.Matrix(static_cast<size_t>(15 * pitch), specials);
        const Flat pr = fill.Matrix(static_cast<size_t>(15 * pitch), specials);
        for (int mode = 0; mode < 4; ++mode) {
            Flat rExpected = pr;
            Flat rActual = pr;
            EXPECT_EQ(MatMulPVT(pitch, pitch, pitch, mode, n, k, m, pa.data(), pb.data(), rActual.data(), 0.5, 1.0),
                      ref::MatMulPVT(pitch, pitch, pitch, mode, n, k, m, pa.data(), pb.data(), rExpected.data(), 0.5,
                                     1.0));
            EXPECT_EQ(FirstDifference(rActual, rExpected), -1) << "mode " << mode;
        }
    }
}

}  // namespace

// SPDX-License-Identifier: Apache-2.0
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/matrix.h"
#include "tests/matrix/matrix_oracle.h"

namespace {

using gnsensors::test::Dense;
using gnsensors::test::Flat;
using gnsensors::test::FromFlat;
using gnsensors::test::kMatrixTestSeed;
using gnsensors::test::MaxAbs;
using gnsensors::test::RandomDense;
using gnsensors::test::SameBytes;
using gnsensors::test::ToFlat;

using Kernel = void (*)(int, int, int, const double *, const double *, double *, double, double);

struct Mode {
    const char *name;
    int code;
    bool transposeA;
    bool transposeB;
    Kernel kernel;
};
const Mode kModes[] = {
    {"NN", 0, false, false, MatMulWithNN},
    {"NT", 1, false, true, MatMulWithNT},
    {"TN", 2, true, false, MatMulWithTN},
    {"TT", 3, true, true, MatMulWithTT},
};

// Operands of R = alpha*op(A)*op(B) + beta*R, stored in the shapes the mode asks for.
struct Operands {
    Dense a;  // n x m when A enters as stored, m x n when transposed
    Dense b;  // m x k when B enters as stored, k x m when transposed
};

Operands RandomOperands(std::mt19937_64 &rng, const Mode &mode, int n, int k, int m)
{
    return {mode.transposeA ? RandomDense(rng, m, n) : RandomDense(rng, n, m),
            mode.transposeB ? RandomDense(rng, k, m) : RandomDense(rng, m, k)};
}

Dense Reference(const Mode &mode, const Operands &ops, const Dense &oldR, double alpha, double beta, bool betaIsZero)
{
    const Dense opA = mode.transposeA ? Dense(ops.a.transpose()) : ops.a;
    const Dense opB = mode.transposeB ? Dense(ops.b.transpose()) : ops.b;
    Dense r = alpha * (opA * opB);
    if (!betaIsZero) {
        r += beta * oldR;
    }
    return r;
}

TEST(MatMul, AllModesMatchTheReferenceAndTheirKernelBitForBit)
{
    std::mt19937_64 rng(kMatrixTestSeed + 10);
    std::uniform_int_distribution<int> size(1, 9);
    std::uniform_real_distribution<double> scale(-2.0, 2.0);
    for (const Mode &mode : kModes) {
        SCOPED_TRACE(mode.name);
        for (int trial = 0; trial < 60; ++trial) {
            const int n = size(rng);
            const int k = size(rng);
            const int m = size(rng);
            SCOPED_TRACE(testing::Message() << n << "x" << k << " inner " << m);
            const Operands ops = RandomOperands(rng, mode, n, k, m);
            const Dense oldR = RandomDense(rng, n, k);
            const double alpha = scale(rng);
            const bool betaIsZero = trial % 3 == 0;
            const double beta = betaIsZero ? 0.0 : scale(rng);
            const Flat af = ToFlat(ops.a);
            const Flat bf = ToFlat(ops.b);
            Flat viaMatMul = ToFlat(oldR);
            MatMul(mode.code, n, k, m, af.data(), bf.data(), viaMatMul.data(), alpha, beta);
            Flat viaKernel = ToFlat(oldR);
            mode.kernel(n, k, m, af.data(), bf.data(), viaKernel.data(), alpha, beta);
            EXPECT_TRUE(SameBytes(viaMatMul, viaKernel));
            const Dense expected = Reference(mode, ops, oldR, alpha, beta, betaIsZero);
            EXPECT_LE(MaxAbs(FromFlat(viaMatMul, n, k) - expected), 1e-13);
        }
    }
}

// Inner vectors whose sum depends on how it is formed: from 0.0, in ascending order, every product rounded
// before it is added. Each mode must give exactly the stated value.
TEST(MatMul, SumsFromZeroInAscendingOrderWithoutFusedMultiplyAdd)
{
    const double tiny = std::ldexp(1.0, -30);
    struct Row {
        const char *name;
        Flat left;   // row of op(A)
        Flat right;  // column of op(B)
        double alpha;
        double expected;
        bool negativeZero;  // the exact value's sign bit
    };
    const Row rows[] = {
        // ascending: 1e16 absorbs the first 1, cancels, then 1 remains; other orders give 0
        {"order of the terms", {1e16, 1, -1e16, 1}, {1, 1, 1, 1}, 1.0, 1.0, false},
        // (1 + 2^-30)^2 rounds to 1 + 2^-29 before -1 is added; a fused step would keep 2^-60
        {"products rounded before adding", {-1, 1 + tiny}, {1, 1 + tiny}, 1.0, std::ldexp(1.0, -29), false},
        // 0.0 + (-0.0) is +0.0: a sum started from the first product would stay -0.0
        {"starts from positive zero", {-1, -1}, {0, 0}, 1.0, 0.0, false},
        // the sum is scaled once it is complete: 11 * (1/3) rounds to 3.6666666666666665, while the scaled
        // terms 1/3 + 5/3 + 5/3 would sum to 3.666666666666666
        {"scaled once at the end", {1, 5, 5}, {1, 1, 1}, 1.0 / 3.0, 11.0 * (1.0 / 3.0), false},
    };
    for (const Mode &mode : kModes) {
        SCOPED_TRACE(mode.name);
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            const int m = static_cast<int>(row.left.size());
            // 1 x 1 result: A's one row and B's one column hold the vectors whatever the storage.
            double r = NAN;
            MatMul(mode.code, 1, 1, m, row.left.data(), row.right.data(), &r, row.alpha, 0.0);
            EXPECT_EQ(r, row.expected);
            EXPECT_EQ(std::signbit(r), row.negativeZero);
        }
    }
}

TEST(MatMul, OldValueIsAddedAfterScalingWithoutFusedMultiplyAdd)
{
    // t = -1, then t + R*beta with R = beta = 1 + 2^-30: the product rounds to 1 + 2^-29 first.
    const double tiny = std::ldexp(1.0, -30);
    const double a = -1.0;
    const double b = 1.0;
    double r = 1 + tiny;
    MatMul(0, 1, 1, 1, &a, &b, &r, 1.0, 1 + tiny);
    EXPECT_EQ(r, std::ldexp(1.0, -29));
}

TEST(MatMul, BetaWithinTheToleranceIgnoresTheOldValue)
{
    // A = rows (1, 2) and (3, 4), B = I: alpha*A*B = 2*A.
    const Flat a = {1, 3, 2, 4};
    const Flat identity = {1, 0, 0, 1};
    const Flat twiceA = {2, 6, 4, 8};
    struct Row {
        const char *name;
        double beta;
        bool ignoresOldR;
    };
    const Row rows[] = {
        {"zero", 0.0, true},
        {"1e-13", 1e-13, true},
        {"upper bound 1e-12 is inside", 1e-12, true},
        {"lower bound -1e-12 is inside", -1e-12, true},
        {"negative zero", -0.0, true},
        {"2e-12 adds the scaled old value", 2e-12, false},
        {"-2e-12 adds the scaled old value", -2e-12, false},
        {"one", 1.0, false},
    };
    for (const Mode &mode : kModes) {
        SCOPED_TRACE(mode.name);
        // Transposed modes take A's transpose as stored, so store A^T there to form the same product.
        const Flat aStored = mode.transposeA ? Flat{1, 2, 3, 4} : a;
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            Flat withNaN(4, NAN);
            MatMul(mode.code, 2, 2, 2, aStored.data(), identity.data(), withNaN.data(), 2.0, row.beta);
            Flat withValues = {1e12, 1e12, 1e12, 1e12};
            MatMul(mode.code, 2, 2, 2, aStored.data(), identity.data(), withValues.data(), 2.0, row.beta);
            for (size_t i = 0; i < 4; ++i) {
                if (row.ignoresOldR) {
                    EXPECT_EQ(withNaN[i], twiceA[i]) << i;
                    EXPECT_EQ(withValues[i], twiceA[i]) << i;
                } else {
                    EXPECT_TRUE(std::isnan(withNaN[i])) << i;
                    EXPECT_EQ(withValues[i], twiceA[i] + 1e12 * row.beta) << i;
                }
            }
        }
    }
}

TEST(MatMul, UnknownModeCodesLeaveTheResultUntouched)
{
    const Flat a = {1, 2, 3, 4};
    const Flat b = {5, 6, 7, 8};
    const Flat before = {NAN, -0.0, 3, 4};
    for (int code : {4, -1, 7, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(code);
        Flat r = before;
        MatMul(code, 2, 2, 2, a.data(), b.data(), r.data(), 1.0, 0.0);
        EXPECT_TRUE(SameBytes(r, before));
    }
}

TEST(MatMul, EmptyDimensions)
{
    const Flat a = {1, 2, 3, 4};
    const Flat b = {5, 6, 7, 8};
    struct Row {
        const char *name;
        int n, k, m;
        double beta;
        Flat before;
        Flat after;
    };
    const Row rows[] = {
        {"empty inner dimension scales R by beta", 2, 2, 0, 0.5, {2, 4, 6, 8}, {1, 2, 3, 4}},
        {"empty inner dimension and beta zero clears even NaN", 2, 2, 0, 0.0, {NAN, 4, 6, NAN}, {0, 0, 0, 0}},
        {"negative inner dimension acts as empty", 2, 2, -3, 2.0, {1, 1, 1, 1}, {2, 2, 2, 2}},
        {"no rows", 0, 2, 2, 0.0, {NAN, 4, 6, 8}, {NAN, 4, 6, 8}},
        {"no columns", 2, 0, 2, 0.0, {NAN, 4, 6, 8}, {NAN, 4, 6, 8}},
        {"negative rows", -1, 2, 2, 0.0, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Mode &mode : kModes) {
        SCOPED_TRACE(mode.name);
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            Flat r = row.before;
            MatMul(mode.code, row.n, row.k, row.m, a.data(), b.data(), r.data(), 3.0, row.beta);
            EXPECT_TRUE(SameBytes(r, row.after));
        }
    }
}

// With an empty inner dimension each element is the empty sum times alpha, plus beta*R: the formula as written,
// so a negative alpha leaves -0.0 where beta counts as zero, and an infinite or NaN alpha gives NaN (0 * inf).
TEST(MatMul, EmptyInnerDimensionKeepsTheFormulaForAnyAlpha)
{
    const Flat a = {1, 2, 3, 4};
    const Flat b = {5, 6, 7, 8};
    struct Row {
        const char *name;
        double alpha, beta;
        Flat after;  // NaN: any NaN
    };
    const Row rows[] = {
        {"negative alpha, beta zero", -3.0, 0.0, {-0.0, -0.0, -0.0, -0.0}},
        {"negative alpha, beta 0.5", -3.0, 0.5, {1, 2, 3, 4}},
        {"infinite alpha, beta zero", INFINITY, 0.0, {NAN, NAN, NAN, NAN}},
        {"-infinite alpha, beta 0.5", -INFINITY, 0.5, {NAN, NAN, NAN, NAN}},
        {"NaN alpha, beta 0.5", NAN, 0.5, {NAN, NAN, NAN, NAN}},
    };
    for (const Mode &mode : kModes) {
        SCOPED_TRACE(mode.name);
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            for (int m : {0, -2}) {
                Flat viaMatMul = {2, 4, 6, 8};
                MatMul(mode.code, 2, 2, m, a.data(), b.data(), viaMatMul.data(), row.alpha, row.beta);
                Flat viaKernel = {2, 4, 6, 8};
                mode.kernel(2, 2, m, a.data(), b.data(), viaKernel.data(), row.alpha, row.beta);
                for (size_t i = 0; i < 4; ++i) {
                    for (const double r : {viaMatMul[i], viaKernel[i]}) {
                        if (std::isnan(row.after[i])) {
                            EXPECT_TRUE(std::isnan(r)) << i;
                        } else {
                            EXPECT_TRUE(SameBytes(Flat{r}, Flat{row.after[i]})) << i;
                        }
                    }
                }
            }
        }
    }
}

TEST(MatMul, SameOperandGivesExactlySymmetricProducts)
{
    std::mt19937_64 rng(kMatrixTestSeed + 11);
    const int n = 5;
    const int m = 7;
    const Dense wide = RandomDense(rng, n, m);  // n x m
    const Dense tall = RandomDense(rng, m, n);  // m x n
    const Flat wf = ToFlat(wide);
    const Flat tf = ToFlat(tall);
    struct Row {
        const char *name;
        Kernel kernel;
        const Flat *operand;
        Dense expected;
    };
    const Row rows[] = {
        {"NT with A = B gives A*A^T", MatMulWithNT, &wf, wide * wide.transpose()},
        {"TN with A = B gives A^T*A", MatMulWithTN, &tf, tall.transpose() * tall},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Flat r(static_cast<size_t>(n * n), NAN);
        row.kernel(n, n, m, row.operand->data(), row.operand->data(), r.data(), 1.0, 0.0);
        const Dense result = FromFlat(r, n, n);
        EXPECT_EQ(result, Dense(result.transpose()));
        EXPECT_LE(MaxAbs(result - row.expected), 1e-13);
    }
}

TEST(MatMulWithTElementBroadcast, ScalesTheTransposeColumnByColumn)
{
    std::mt19937_64 rng(kMatrixTestSeed + 12);
    for (int n = 1; n <= 6; ++n) {
        for (int m = 1; m <= 6; ++m) {
            SCOPED_TRACE(n * 10 + m);
            const Dense a = RandomDense(rng, m, n);
            const Dense v = RandomDense(rng, m, 1);
            const Flat af = ToFlat(a);
            const Flat vf = ToFlat(v);
            Flat r(static_cast<size_t>(n * m), NAN);
            MatMulWithTElementBroadcast(n, m, af.data(), vf.data(), r.data());
            // Each element is a single product, so the reference is exact.
            const Dense expected = a.transpose() * v.asDiagonal();
            EXPECT_EQ(FromFlat(r, n, m), expected);

            const Flat ones(static_cast<size_t>(m), 1.0);
            MatMulWithTElementBroadcast(n, m, af.data(), ones.data(), r.data());
            EXPECT_EQ(FromFlat(r, n, m), Dense(a.transpose()));
        }
    }
}

TEST(MatMulWithTElementBroadcast, EmptyDimensionsWriteNothing)
{
    const Flat a = {1, 2, 3, 4};
    const Flat v = {1, 1};
    const std::pair<int, int> shapes[] = {{0, 2}, {2, 0}, {-1, 2}};
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.first * 10 + shape.second);
        Flat r = {7, 7, 7, 7};
        MatMulWithTElementBroadcast(shape.first, shape.second, a.data(), v.data(), r.data());
        EXPECT_TRUE(SameBytes(r, Flat{7, 7, 7, 7}));
    }
}

}  // namespace

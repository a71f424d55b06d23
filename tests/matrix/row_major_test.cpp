// SPDX-License-Identifier: Apache-2.0
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/matrix.h"
#include "tests/matrix/matrix_oracle.h"
#include "tests/matrix/scratch_keeping.h"
#include "tests/support/alloc_failure.h"

namespace {

using gnsensors::test::AllocationReport;
using gnsensors::test::AllocationScope;
using gnsensors::test::Dense;
using gnsensors::test::Flat;
using gnsensors::test::ForEachAllocationFailure;
using gnsensors::test::FromFlat;
using gnsensors::test::kMatrixTestSeed;
using gnsensors::test::MaxAbs;
using gnsensors::test::RandomDense;
using gnsensors::test::SameBytes;
using gnsensors::test::ToFlat;
using gnsensors::test::ToPitched;
using gnsensors::test::WellConditioned;

using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// The matrix family's results (gnsensors/matrix.h), short for the tables.
constexpr int kOk = GNSENSORS_MATRIX_OK;
constexpr int kBadSize = GNSENSORS_MATRIX_BAD_SIZE;
constexpr int kSingular = GNSENSORS_MATRIX_SINGULAR;

// Elements beyond the columns used; NaN so that reading one into a result would show.
constexpr double kPadding = NAN;

// The used part of a pitched matrix as a dense matrix (padding dropped).
Dense FromPitched(const Flat &f, int rows, int columns, int pitch)
{
    // Element (i, j) lies at i * pitch + j, so with a pitch of 5 element (2, 1) is at index 11.
    // The result is column-major whatever the pitch, which lets it be compared with MatInv and
    // MatMul output.
    Dense d(rows, columns);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            d(i, j) = f[static_cast<size_t>(i) * static_cast<size_t>(pitch) + static_cast<size_t>(j)];
        }
    }
    return d;
}

// True when every padding element still holds NaN.
bool PaddingIntact(const Flat &f, int rows, int columns, int pitch)
{
    for (int i = 0; i < rows; ++i) {
        // With a pitch equal to the column count there is no padding, the loop body does not run
        // and the answer is true.
        for (int j = columns; j < pitch; ++j) {
            if (!std::isnan(f[static_cast<size_t>(i) * static_cast<size_t>(pitch) + static_cast<size_t>(j)])) {
                return false;
            }
        }
    }
    return true;
}

TEST(MatInvPVT, EqualsMatInvOnTheConvertedMatrix)
{
    std::mt19937_64 rng(kMatrixTestSeed + 40);
    for (int n = 1; n <= 8; ++n) {
        for (int pitch = n; pitch <= n + 2; ++pitch) {
            SCOPED_TRACE(testing::Message() << "order " << n << " pitch " << pitch);
            const Dense a = WellConditioned(rng, n);
            Flat expected = ToFlat(a);
            ASSERT_EQ(MatInv(expected.data(), n), GNSENSORS_MATRIX_OK);
            const Flat src = ToPitched(a, pitch, kPadding);

            Flat dst(src.size(), kPadding);
            ASSERT_EQ(MatInvPVT(pitch, n, src.data(), dst.data()), GNSENSORS_MATRIX_OK);
            EXPECT_TRUE(SameBytes(ToFlat(FromPitched(dst, n, n, pitch)), expected));
            EXPECT_TRUE(PaddingIntact(dst, n, n, pitch));
            EXPECT_TRUE(SameBytes(ToFlat(FromPitched(src, n, n, pitch)), ToFlat(a)));

            Flat inPlace = src;
            ASSERT_EQ(MatInvPVT(pitch, n, inPlace.data(), inPlace.data()), GNSENSORS_MATRIX_OK);
            EXPECT_TRUE(SameBytes(inPlace, dst));
        }
    }
}

TEST(MatInvPVT, RefusalsLeaveTheDestination)
{
    struct Row {
        const char *name;
        int n;
        Dense a;
        int status;
    };
    Dense dependent(3, 3);
    dependent << 1, 2, 3, 2, 4, 6, 0, 1, 1;
    const Row rows[] = {
        {"dependent rows", 3, dependent, 3},
        {"zero row", 3, Dense::Zero(3, 3), kSingular},
        {"order zero", 0, Dense::Identity(3, 3), kBadSize},
        {"negative order", -3, Dense::Identity(3, 3), kBadSize},
        {"order whose element count does not fit", 46341, Dense::Identity(3, 3), kBadSize},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Flat src = ToPitched(row.a, 4, kPadding);
        const Flat before(src.size(), 5.0);
        Flat dst = before;
        EXPECT_EQ(MatInvPVT(4, row.n, src.data(), dst.data()), row.status);
        EXPECT_TRUE(SameBytes(dst, before));
        Flat inPlace = src;
        EXPECT_EQ(MatInvPVT(4, row.n, inPlace.data(), inPlace.data()), row.status);
        EXPECT_TRUE(SameBytes(inPlace, src));
    }
}

TEST(MatInvPVT, HeapExhaustionAtEveryAllocation)
{
    const gnsensors::test::ScratchNotKept notKept;  // one heap block per scratch, freed in the call
    Dense a(2, 2);
    a << 4, 7, 2, 6;
    const Flat src = ToPitched(a, 3, kPadding);
    const Flat before(src.size(), 5.0);
    Flat dst = before;
    const size_t allocations = ForEachAllocationFailure(
        [&] { return MatInvPVT(3, 2, src.data(), dst.data()); },
        [&](size_t k, int status, const AllocationReport &report) {
            SCOPED_TRACE(k);
            EXPECT_EQ(status, kBadSize);
            EXPECT_EQ(report.outstanding, 0);
            EXPECT_TRUE(SameBytes(dst, before));
        });
    EXPECT_EQ(allocations, 1u);  // the working matrix; MatInv of order 2 takes none
    EXPECT_NEAR(dst[0], 0.6, 1e-15);
}

// Pairs a mode code with the storage shapes of its operands. A transposed operand is stored with
// its dimensions swapped, so the flags choose shapes for the test and are not passed to the
// library.
struct Mode {
    const char *name;
    int code;
    bool transposeA;
    bool transposeB;
};
const Mode kModes[] = {
    {"NN", 0, false, false},
    {"NT", 1, false, true},
    {"TN", 2, true, false},
    {"TT", 3, true, true},
    {"unknown code 7 takes the transposed shapes", 7, true, true},
};

TEST(MatMulPVT, EqualsMatMulOnTheConvertedMatrices)
{
    std::mt19937_64 rng(kMatrixTestSeed + 41);
    std::uniform_int_distribution<int> size(1, 6);
    std::uniform_int_distribution<int> extra(0, 2);
    for (const Mode &mode : kModes) {
        SCOPED_TRACE(mode.name);
        for (int trial = 0; trial < 30; ++trial) {
            const int n = size(rng);
            const int k = size(rng);
            const int m = size(rng);
            SCOPED_TRACE(testing::Message() << n << "x" << k << " inner " << m);
            // For a result of n x k, A is stored n x m, or m x n when transposed; B is m x k, or k
            // x m.
            const Dense a = mode.transposeA ? RandomDense(rng, m, n) : RandomDense(rng, n, m);
            const Dense b = mode.transposeB ? RandomDense(rng, k, m) : RandomDense(rng, m, k);
            const Dense r = RandomDense(rng, n, k);
            // The pitch follows the columns as stored: m plus up to 2 for a plain A, n plus up to
            // 2 for a transposed one.
            const int pitchA = static_cast<int>(a.cols()) + extra(rng);
            const int pitchB = static_cast<int>(b.cols()) + extra(rng);
            const int pitchR = k + extra(rng);
            const double alpha = 1.5;
            // Even trials drop the old result and odd ones blend it in, so both uses of R are
            // covered.
            const double beta = trial % 2 == 0 ? 0.0 : -0.75;

            // R goes in with its random values because MatMul updates it in place; with beta -0.75
            // the old contents are part of the answer.
            Flat expected = ToFlat(r);
            MatMul(mode.code, n, k, m, ToFlat(a).data(), ToFlat(b).data(), expected.data(), alpha, beta);

            const Flat pa = ToPitched(a, pitchA, kPadding);
            const Flat pb = ToPitched(b, pitchB, kPadding);
            Flat pr = ToPitched(r, pitchR, kPadding);
            ASSERT_EQ(MatMulPVT(pitchA, pitchB, pitchR, mode.code, n, k, m, pa.data(), pb.data(), pr.data(), alpha,
                                beta),
                      0);
            // Equality of bytes holds only if the wrapper passes on the same numbers in the same
            // order; a separate multiplication loop could differ in the last bits.
            EXPECT_TRUE(SameBytes(ToFlat(FromPitched(pr, n, k, pitchR)), expected));
            EXPECT_TRUE(PaddingIntact(pr, n, k, pitchR));
        }
    }
}

TEST(MatMulPVT, RefusalsLeaveTheResult)
{
    struct Row {
        const char *name;
        int n, k, m;
    };
    const Row rows[] = {
        {"empty inner dimension (MatMul would scale R)", 2, 2, 0},
        {"no rows", 0, 2, 2},
        {"no columns", 2, 0, 2},
        {"negative inner dimension", 2, 2, -1},
        {"two negative dimensions make n*k negative", -2, 2, -2},
        {"n*m above INT32_MAX", 46341, 1, 46341},
        {"m*k above INT32_MAX", 1, 65536, 65536},
        {"every dimension negative, n*k above INT32_MAX", -65536, -65536, -1},
    };
    const Flat a = {1, 2, 3, 4};
    const Flat b = {5, 6, 7, 8};
    const Flat before = {9, 9, 9, 9};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Flat r = before;
        AllocationScope scope(0);
        const int status = MatMulPVT(2, 2, 2, 0, row.n, row.k, row.m, a.data(), b.data(), r.data(), 1.0, 0.5);
        const size_t attempts = scope.End().attempts;
        EXPECT_EQ(status, kBadSize);
        EXPECT_EQ(attempts, 0u);
        EXPECT_TRUE(SameBytes(r, before));
    }
}

TEST(MatMulPVT, EveryDimensionNegativeIsAnEmptyProduct)
{
    // n*m, m*k and n*k are all positive: the copies are taken, the product and the conversions have nothing
    // to do, and the call succeeds with R as it was.
    const Flat a = {1, 2, 3, 4, 5, 6};
    const Flat b = {1, 2, 3, 4, 5, 6};
    const Flat before = {9, NAN, -0.0, 9, 9, 9};
    for (const Mode &mode : kModes) {
        SCOPED_TRACE(mode.name);
        Flat r = before;
        AllocationScope scope(0);
        const int status = MatMulPVT(2, 2, 2, mode.code, -2, -3, -1, a.data(), b.data(), r.data(), 1.0, 0.5);
        const AllocationReport report = scope.End();
        EXPECT_EQ(status, kOk);
        EXPECT_EQ(report.attempts, 3u);
        EXPECT_EQ(report.outstanding, 0);
        EXPECT_TRUE(SameBytes(r, before));
    }
}

TEST(MatMulPVT, UnknownModeSucceedsWithTheValuesUnchanged)
{
    const Flat a = {1, 2, 3, 4};
    const Flat b = {5, 6, 7, 8};
    const Flat before = {1, -2, kPadding, 3, -0.0, kPadding};  // 2 x 2 with pitch 3
    for (int code : {7, -1, 4}) {
        SCOPED_TRACE(code);
        Flat r = before;
        EXPECT_EQ(MatMulPVT(2, 2, 3, code, 2, 2, 2, a.data(), b.data(), r.data(), 1.0, 0.0), GNSENSORS_MATRIX_OK);
        EXPECT_TRUE(SameBytes(r, before));
    }
}

TEST(MatMulPVT, HeapExhaustionAtEveryAllocation)
{
    const Flat a = {1, 2, 3, 4};
    const Flat b = {5, 6, 7, 8};
    const Flat before = {9, 9, 9, 9};
    Flat r = before;
    const size_t allocations = ForEachAllocationFailure(
        [&] { return MatMulPVT(2, 2, 2, 0, 2, 2, 2, a.data(), b.data(), r.data(), 1.0, 0.0); },
        [&](size_t k, int status, const AllocationReport &report) {
            SCOPED_TRACE(k);
            EXPECT_EQ(status, kBadSize);
            EXPECT_EQ(report.outstanding, 0);
            EXPECT_TRUE(SameBytes(r, before));
        });
    EXPECT_EQ(allocations, 3u);  // the copies of A, B and R
    EXPECT_EQ(r, (Flat{19, 22, 43, 50}));
}

TEST(MatMulPvtAB, AddsTheProductToTheOldValues)
{
    std::mt19937_64 rng(kMatrixTestSeed + 42);
    for (int trial = 0; trial < 40; ++trial) {
        // n runs through 1 to 5 and k through 1 to 4. The inner size is 1 to 3 in the first twenty
        // trials and 2 to 4 afterwards.
        const int n = 1 + trial % 5;
        const int k = 1 + trial / 5 % 4;
        const int m = 1 + trial / 20 + trial % 3;
        SCOPED_TRACE(testing::Message() << n << "x" << k << " inner " << m);
        // Assigning to a RowMajor matrix changes the storage order, not the values, so data() can
        // be handed over directly. These products take no pitch: rows lie directly one after
        // another.
        const RowMajor a = RandomDense(rng, n, m);
        const RowMajor b = RandomDense(rng, m, k);
        const RowMajor r = RandomDense(rng, n, k);
        RowMajor result = r;
        MatMulPvtAB(n, k, m, a.data(), b.data(), result.data());
        EXPECT_LE(MaxAbs(result - (r + a * b)), 1e-14);
    }
    // The sum starts from the old value: 1e16 + 1 + 1 stays 1e16, while adding the finished product 2 would
    // give 1e16 + 2.
    const double ones[] = {1, 1};
    double big = 1e16;
    // Near 1e16 doubles are 2 apart, so each single 1 is rounded away when added to the running
    // total.
    MatMulPvtAB(1, 1, 2, ones, ones, &big);
    EXPECT_EQ(big, 1e16);
}

TEST(MatMulPvtATA, AddsTheGramMatrixToTheOldValues)
{
    const Flat a = {1, 2, 3, 4};  // rows (1, 2) and (3, 4)
    Flat r(4, 0.0);
    MatMulPvtATA(2, 2, a.data(), r.data());
    // The entries are dot products of columns: 1 * 1 + 3 * 3 = 10, 1 * 2 + 3 * 4 = 14 and 2 * 2 +
    // 4 * 4 = 20. Products of rows would start with 5 instead.
    EXPECT_EQ(r, (Flat{10, 14, 14, 20}));

    std::mt19937_64 rng(kMatrixTestSeed + 43);
    for (int m = 1; m <= 6; ++m) {
        for (int n = 1; n <= 5; ++n) {
            // Both sizes are below 10, so the trace reads as two digits: 32 means m = 3 and n = 2.
            SCOPED_TRACE(m * 10 + n);
            const RowMajor x = RandomDense(rng, m, n);
            // The old values are not symmetric in general, although the added product is.
            // Computing one triangle of the result and mirroring it would therefore be wrong.
            const RowMajor old = RandomDense(rng, n, n);
            RowMajor result = old;
            MatMulPvtATA(m, n, x.data(), result.data());
            EXPECT_LE(MaxAbs(result - (old + x.transpose() * x)), 1e-14);
        }
    }
}

TEST(MatMulPvtProducts, EmptyDimensionsWriteNothing)
{
    const Flat a = {1, 2, 3, 4};
    // With an inner size of 0 the sum has no terms, so the old values stay; the routine adds to R
    // and does not clear it.
    const int productShapes[][3] = {{0, 2, 2}, {2, 0, 2}, {2, 2, 0}, {-1, 2, 2}};  // n, k, m
    for (const auto &d : productShapes) {
        SCOPED_TRACE(testing::Message() << d[0] << " " << d[1] << " " << d[2]);
        Flat r = {NAN, 9, 9, 9};
        MatMulPvtAB(d[0], d[1], d[2], a.data(), a.data(), r.data());
        EXPECT_TRUE(SameBytes(r, Flat{NAN, 9, 9, 9}));
    }
    // Zero rows in A likewise contribute nothing to a 2 x 2 result, which keeps its old contents.
    const int gramShapes[][2] = {{0, 2}, {2, 0}, {-1, 2}};  // m, n
    for (const auto &d : gramShapes) {
        SCOPED_TRACE(testing::Message() << d[0] << " " << d[1]);
        Flat r = {NAN, 9, 9, 9};
        MatMulPvtATA(d[0], d[1], a.data(), r.data());
        EXPECT_TRUE(SameBytes(r, Flat{NAN, 9, 9, 9}));
    }
}

TEST(MatPvtIMinusA, SubtractsFromTheIdentity)
{
    std::mt19937_64 rng(kMatrixTestSeed + 44);
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        const RowMajor m = RandomDense(rng, n, n);
        RowMajor once = m;
        MatPvtIMinusA(n, n, once.data());
        // Exact equality is fair: negation does not round, so 1 - m is rounded once whether it is
        // formed as a difference or as -m + 1.
        EXPECT_EQ(once, RowMajor(RowMajor::Identity(n, n) - m));
        RowMajor twice = once;
        MatPvtIMinusA(n, n, twice.data());
        // On the diagonal 1 - (1 - m) can lose low bits of m in the inner subtraction, so the
        // round trip needs a tolerance there.
        EXPECT_LE(MaxAbs(twice - m), 1e-15);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                if (i != j) {
                    EXPECT_EQ(twice(i, j), m(i, j));  // off the diagonal a double negation is exact
                }
            }
        }
    }
    Flat zero(9, 0.0);
    MatPvtIMinusA(3, 3, zero.data());
    // Compared by value, so an off-diagonal 0.0 that was negated to -0.0 still counts as 0.
    EXPECT_EQ(zero, (Flat{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(MatPvtIMinusA, ConditionsOnRowsAndColumns)
{
    struct Row {
        const char *name;
        int rows, n;
        Flat before, after;
    };
    // Two separate conditions are tested: rows*n decides how many leading elements are negated,
    // and n alone decides how many diagonal places get 1 added, at indexes i * (n + 1). For n = 2
    // these are 0 and 3, so in the first row -1 + 1 = 0 and -4 + 1 = -3. The buffer must therefore
    // hold n*n elements even when rows is smaller than n, or negative.
    const Row rows[] = {
        // 3 x 2: all six negated, 1 added at (0, 0) and (1, 1)
        {"more rows than columns", 3, 2, {1, 2, 3, 4, 5, 6}, {0, -2, -3, -3, -5, -6}},
        // the diagonal of an n-column matrix is still taken
        {"no rows", 0, 2, {1, 2, 3, 4, 5, 6}, {2, 2, 3, 5, 5, 6}},
        {"no columns", 2, 0, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        // rows*n = 6 is at least 1, so six elements are negated; n < 1 takes no diagonal
        {"both negative", -2, -3, {1, 2, 3, 4, 5, 6}, {-1, -2, -3, -4, -5, -6}},
        {"both negative, product two", -1, -2, {1, 2, 3, 4, 5, 6}, {-1, -2, 3, 4, 5, 6}},
        // rows*n is negative: nothing is negated, the diagonal of the two columns is still taken
        {"negative rows", -1, 2, {1, 2, 3, 4, 5, 6}, {2, 2, 3, 5, 5, 6}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Flat m = row.before;
        MatPvtIMinusA(row.rows, row.n, m.data());
        // All six elements are compared, so those beyond the negated range are checked too, such
        // as 3 to 6 in the row with product two.
        EXPECT_EQ(m, row.after);
    }
}

}  // namespace

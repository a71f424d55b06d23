// SPDX-License-Identifier: Apache-2.0
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/matrix.h"
#include "matrix/mat_storage.h"
#include "tests/support/alloc_failure.h"

namespace {

using gnsensors::test::AllocationReport;
using gnsensors::test::AllocationScope;
using gnsensors::test::ForEachAllocationFailure;

// Exercises buffer allocation, release and the bulk copy and clear routines, most of it with heap
// use counted. An AllocationScope is opened before the calls under test, and the report from End()
// tells how many allocations were tried, how many blocks remain and whether a failure was
// injected. Tables of shapes feed the same few calls, so a new edge case is one more row. Pointers
// and counts often start from a recognisable value, which separates a written result from one left
// alone.
bool AllPositiveZero(const double *p, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        // The comparison alone would accept -0.0, which equals 0.0; signbit rejects it. NaN fails
        // the comparison, since NaN != 0.0 is true.
        if (p[i] != 0.0 || std::signbit(p[i])) {
            return false;
        }
    }
    return true;
}

TEST(MallocMatMem, CountDecidesBetweenBufferAndNull)
{
    struct Row {
        const char *name;
        int count;
        bool allocates;
    };
    const Row rows[] = {
        {"one element", 1, true},
        {"several elements", 9, true},
        {"zero count", 0, false},
        {"negative count", -4, false},
        {"most negative count", INT32_MIN, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Real stack addresses serve as the old pointer values, so a refused count that returned
        // without storing NULL would show up as a non-null pointer below.
        double stale = 0.0;
        int staleInt = 0;
        double *d = &stale;  // a stale value must never survive
        int *i = &staleInt;
        MallocMatMemFloat(&d, row.count);
        MallocMatMemInt(&i, row.count);
        EXPECT_EQ(d != nullptr, row.allocates);
        EXPECT_EQ(i != nullptr, row.allocates);
        // The guard is needed because count - 1 is no valid index for the refused rows: it is -1
        // for a zero count and overflows for INT32_MIN.
        if (row.allocates) {
            d[row.count - 1] = 1.0;  // the whole buffer is usable (checked by the sanitizer builds)
            i[row.count - 1] = 1;
        }
        // Refused rows come through here as well, so releasing a pointer that is already NULL is
        // covered together with the normal release.
        FreeMatMem(&d);
        FreeMatMem(&i);
        EXPECT_EQ(d, nullptr);
        EXPECT_EQ(i, nullptr);
    }
    MallocMatMemFloat(nullptr, 4);  // a NULL address is ignored
    MallocMatMemInt(nullptr, 4);
}

TEST(MallocMatMem, HeapExhaustionLeavesNull)
{
    double stale = 0.0;
    double *d = &stale;
    // This pointer is only overwritten and compared, not dereferenced, so its mismatched type does
    // no harm.
    int *i = reinterpret_cast<int *>(&stale);
    {
        AllocationScope scope(1);
        MallocMatMemFloat(&d, 3);
        // Without this check a NULL could equally come from a refusal made before the heap was
        // asked.
        EXPECT_TRUE(scope.End().failureInjected);
    }
    {
        AllocationScope scope(1);
        MallocMatMemInt(&i, 3);
        EXPECT_TRUE(scope.End().failureInjected);
    }
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(i, nullptr);
}

TEST(FreeMatMem, FreesOnceAndClears)
{
    // The scope opens before the first allocation and closes after the last release, so its
    // balance covers the whole life of both buffers.
    AllocationScope scope(0);
    double *d = nullptr;
    int *i = nullptr;
    MallocMatMemFloat(&d, 4);
    MallocMatMemInt(&i, 4);
    FreeMatMem(&d);
    FreeMatMem(&d);  // already NULL: nothing more is freed
    FreeMatMem(&i);
    const AllocationReport report = scope.End();
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(i, nullptr);
    // One attempt for the double buffer and one for the int buffer; releases do not count as
    // attempts.
    EXPECT_EQ(report.attempts, 2u);
    EXPECT_EQ(report.outstanding, 0);
}

// The arguments mix buffers with pointers that are already NULL, so an empty entry in the middle
// must not stop the later ones from being released.
TEST(FreeMatMem, ThreeAndFiveFreeEachAddressInTurn)
{
    AllocationScope scope(0);
    double *a = GetZeros(2, 2);
    int *b = nullptr;
    MallocMatMemInt(&b, 3);
    double *c = nullptr;
    FreeThreePtr(&a, &b, &c);

    double *p1 = GetEye(2);
    double *p2 = nullptr;
    int *p3 = nullptr;
    MallocMatMemInt(&p3, 1);
    double *p5 = GetZeros(1, 1);
    // The same variable twice: the second visit finds it cleared by the first.
    FreeFivePtr(&p1, &p2, &p3, &p1, &p5);
    const AllocationReport report = scope.End();
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(p1, nullptr);
    EXPECT_EQ(p3, nullptr);
    EXPECT_EQ(p5, nullptr);
    // Five buffers were taken (a, b, p1, p3 and p5), and a zero balance shows that none of them
    // was skipped.
    EXPECT_EQ(report.outstanding, 0);
}

TEST(GetZeros, ShapesAndRefusals)
{
    struct Row {
        const char *name;
        int rows;
        int columns;
        bool allocates;
    };
    // The large shapes are chosen for what 32-bit arithmetic would make of them. 46341 * 46341 is
    // 2147488281, just over INT32_MAX; 65537 * 65536 would wrap to 65536, a believable positive
    // count; INT32_MAX * 2 would wrap to -2. A check made after a 32-bit multiplication would miss
    // the second.
    const Row rows[] = {
        {"2 x 3", 2, 3, true},
        {"1 x 1", 1, 1, true},
        {"no rows", 0, 5, false},
        {"no columns", 5, 0, false},
        {"negative rows", -1, 3, false},
        {"negative columns", 3, -1, false},
        // the element count is the product of the two dimensions: two negative ones give a positive count
        {"two negative dimensions give their product", -2, -3, true},
        {"minus one squared is one element", -1, -1, true},
        {"INT32_MIN times -1 is 2^31, above INT32_MAX", INT32_MIN, -1, false},
        {"count above INT32_MAX", 46341, 46341, false},
        {"count 2^32 wraps to 0 in 32 bits", 65536, 65536, false},
        {"count 2^32 + 2^16", 65537, 65536, false},
        {"count twice INT32_MAX", INT32_MAX, 2, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        AllocationScope scope(0);
        double *z = GetZeros(row.rows, row.columns);
        // The scope ends before the assertions, so only the GetZeros call lies inside it.
        const size_t attempts = scope.End().attempts;
        EXPECT_EQ(z != nullptr, row.allocates);
        EXPECT_EQ(attempts, row.allocates ? 1u : 0u);  // refusals never reach the heap
        if (z != nullptr) {
            // One factor is widened before multiplying. For -2 by -3 this gives 6, the number of
            // elements to inspect.
            const int64_t count = static_cast<int64_t>(row.rows) * row.columns;
            EXPECT_TRUE(AllPositiveZero(z, static_cast<size_t>(count)));
        }
        FreeMatMem(&z);
    }
}

TEST(GetEye, IdentityAndRefusals)
{
    double *eye = GetEye(3);
    ASSERT_NE(eye, nullptr);
    const double expected[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Bytes are compared, so an off-diagonal -0.0 would fail although it equals 0.0. The identity
    // is symmetric, so storage order plays no part.
    EXPECT_EQ(std::memcmp(eye, expected, sizeof expected), 0);
    FreeMatMem(&eye);

    double *one = GetEye(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one[0], 1.0);
    FreeMatMem(&one);

    // Unlike GetZeros, a negative order is refused even though its square is positive: -3 * -3
    // would pass a test of the product alone. 65536 squared is 2^32, which is 0 in 32 bits.
    for (int n : {0, -1, -3, INT32_MIN, 46341, 65536}) {
        SCOPED_TRACE(n);
        AllocationScope scope(0);
        double *refused = GetEye(n);
        const size_t attempts = scope.End().attempts;
        EXPECT_EQ(refused, nullptr);
        EXPECT_EQ(attempts, 0u);
    }
}

TEST(GetZerosAndGetEye, HeapExhaustionReturnsNull)
{
    // Called for the runs with an injected failure; k tells which allocation failed.
    const auto check = [](size_t k, double *result, const AllocationReport &report) {
        SCOPED_TRACE(k);
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(report.outstanding, 0);
    };
    double *z = nullptr;
    // The lambda also stores its result in z, so the buffer from the run that succeeds can be
    // released afterwards. The expected 1 is the number of allocations GetZeros makes.
    EXPECT_EQ(ForEachAllocationFailure([&] { return z = GetZeros(3, 4); }, check), 1u);
    FreeMatMem(&z);
    double *e = nullptr;
    EXPECT_EQ(ForEachAllocationFailure([&] { return e = GetEye(4); }, check), 1u);
    FreeMatMem(&e);
}

TEST(MatrixElementCount, RefusesWhatAnIntCannotCount)
{
    struct Row {
        const char *name;
        int rows;
        int columns;
        bool fits;
        size_t count;
    };
    // 46340 squared is 2147395600 and still fits; the next square does not. The count given in the
    // refused rows is not used.
    const Row rows[] = {
        {"1 x 1", 1, 1, true, 1},
        {"largest square", 46340, 46340, true, 2147395600u},
        {"INT32_MAX x 1", INT32_MAX, 1, true, 2147483647u},
        {"just above INT32_MAX", 46341, 46341, false, 0},
        {"INT32_MAX x 2", INT32_MAX, 2, false, 0},
        {"INT32_MAX squared", INT32_MAX, INT32_MAX, false, 0},
        {"zero", 0, 7, false, 0},
        {"negative times negative", -4, -4, false, 0},
        {"INT32_MIN", INT32_MIN, 1, false, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // An arbitrary starting value: a refusal must leave the output as it was, so callers may
        // not take it for zero.
        size_t count = 12345;
        EXPECT_EQ(gnsensors::matrix::MatrixElementCount(row.rows, row.columns, &count), row.fits);
        EXPECT_EQ(count, row.fits ? row.count : 12345u);
    }
}

TEST(AllocateElements, RefusesByteCountsThatWrap)
{
    AllocationScope scope(0);
    // With 8-byte doubles this product is exactly SIZE_MAX + 1, which wraps to 0 bytes. In the
    // next call SIZE_MAX * 2 wraps to SIZE_MAX - 1.
    EXPECT_EQ(gnsensors::matrix::AllocateElements(SIZE_MAX / sizeof(double) + 1, sizeof(double)), nullptr);
    EXPECT_EQ(gnsensors::matrix::AllocateElements(SIZE_MAX, 2), nullptr);
    EXPECT_EQ(gnsensors::matrix::AllocateElements(0, sizeof(double)), nullptr);
    EXPECT_EQ(scope.End().attempts, 0u);
}

// Runs longer than libboundscheck accepts in one call are copied and cleared in pieces; the piece size is a
// parameter so that small runs exercise every boundary.
TEST(BoundedRuns, PiecesCoverTheRunExactly)
{
    struct Row {
        const char *name;
        size_t count;
        size_t piece;
    };
    // A run of 10 with pieces of 3 splits into 3, 3, 3 and 1. The exact multiples check that no
    // extra piece follows the last full one.
    const Row rows[] = {
        {"several whole pieces", 12, 3},
        {"a short last piece", 10, 3},
        {"one-element pieces", 5, 1},
        {"one piece exactly", 7, 7},
        {"piece longer than the run", 4, 100},
        {"empty run", 0, 3},
    };
    // Negative, so it cannot be mistaken for a source value, which are 1 and upwards.
    constexpr double kGuard = -99.0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Two elements beyond the run, in both vectors, reveal a last piece that is too long.
        std::vector<double> src(row.count + 2);
        for (size_t i = 0; i < src.size(); ++i) {
            src[i] = static_cast<double>(i) + 1.0;
        }
        std::vector<double> dst(row.count + 2, kGuard);
        gnsensors::matrix::CopyDoubles(dst.data(), src.data(), row.count, row.piece);
        for (size_t i = 0; i < dst.size(); ++i) {
            EXPECT_EQ(dst[i], i < row.count ? src[i] : kGuard) << i;
        }
        // Clearing must come after the comparison above, which still reads the source values. The
        // two elements past the run keep count + 1 and count + 2.
        gnsensors::matrix::ZeroDoubles(src.data(), row.count, row.piece);
        for (size_t i = 0; i < src.size(); ++i) {
            EXPECT_EQ(src[i], i < row.count ? 0.0 : static_cast<double>(i) + 1.0) << i;
        }
    }
}

}  // namespace

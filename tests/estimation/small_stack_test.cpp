// SPDX-License-Identifier: Apache-2.0
// The heaviest calls of the matrix and estimation families on a thread whose stack is 64 KiB, as engine
// threads with small stacks have: each must finish (an overflow would crash the test) and leave its bits as on
// the main thread. The stack is painted first, and the deepest byte each call reached is reported (the peaks
// that docs/matrix.md and docs/estimation.md state).
#include <limits.h>
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/estimation.h"
#include "gnsensors/matrix.h"
#include "tests/estimation/test_problems.h"
#include "tests/support/painted_stack.h"

namespace {

using gnsensors::test::ColumnMajor;
using gnsensors::test::RandomCovariance;
using gnsensors::test::RandomMatrix;
using gnsensors::test::RunOnPaintedStack;
using gnsensors::test::SameBits;
using Flat = std::vector<double>;

// The same constant decides whether the test can run, sizes the painted stack and bounds the
// measured use, so changing it moves all three together.
constexpr size_t kStackBytes = 64 * 1024;

// Each entry in the table copies whatever its call modifies and returns every output in one
// vector, with the status or trace appended as a double where there is one. A single bit
// comparison therefore covers the results and the return value.
TEST(SmallStack, HeaviestCallsFitIn64KiB)
{
    // glibc on arm64 refuses thread stacks below its 128 KiB minimum (64 KiB pages); the device's C library
    // and x86-64 take 64 KiB.
    if (static_cast<size_t>(PTHREAD_STACK_MIN) > kStackBytes) {
        // The skip returns from the test body, so none of the calls below run.
        GTEST_SKIP() << "this C library's smallest thread stack is " << PTHREAD_STACK_MIN << " bytes";
    }
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "under ThreadSanitizer pthread_create refuses a stack the caller provides";
#endif
    // The seed is fixed and the matrices are drawn in sequence from one generator, so adding or
    // reordering a draw changes the later inputs.
    std::mt19937 rng(64);
    const int n = 200;
    const int m = 64;
    const Flat x = ColumnMajor(RandomMatrix(rng, n, 1, 1.0, 5.0));
    const Flat p = ColumnMajor(RandomCovariance(rng, n));
    const Flat h = ColumnMajor(RandomMatrix(rng, n, m));
    const Flat v = ColumnMajor(RandomMatrix(rng, m, 1));
    const Flat r = ColumnMajor(RandomCovariance(rng, m));
    const Flat a = ColumnMajor(RandomMatrix(rng, n, n));
    const Flat b = ColumnMajor(RandomMatrix(rng, n, n));
    const Flat square = ColumnMajor(RandomMatrix(rng, n, n) + 8.0 * gnsensors::test::Matrix::Identity(n, n));
    const Flat p64 = ColumnMajor(RandomCovariance(rng, 64));
    const Flat r32 = ColumnMajor(RandomCovariance(rng, 32));
    Flat xOff = x;
    // Zeroes indices 0, 3, ..., 198, which is 67 of the 200 states; KalmanFilter leaves those out
    // as inactive.
    for (size_t i = 0; i < xOff.size(); i += 3) {
        xOff[i] = 0.0;
    }
    const std::vector<std::pair<std::string, std::function<Flat()>>> calls = {
        {"MatMul TN 200x64x200 (row blocks)",
         [&] {
             Flat out(static_cast<size_t>(n * n));
             // With an inner dimension of 64 the factors take 200 * 64 = 12800 values each, so
             // only the front of a and b is used.
             MatMul(2, n, n, m, a.data(), b.data(), out.data(), 1.0, 0.0);
             return out;
         }},
        {"MatMul NN 200x200x200 (packed panels)",
         [&] {
             Flat out(static_cast<size_t>(n * n));
             MatMul(0, n, n, n, a.data(), b.data(), out.data(), 1.0, 0.0);
             return out;
         }},
        {"MatMul TT 200x200x200",
         [&] {
             Flat out(static_cast<size_t>(n * n));
             MatMul(3, n, n, n, a.data(), b.data(), out.data(), 1.0, 0.0);
             return out;
         }},
        {"MatInv 200",
         [&] {
             Flat inv = square;
             // The inversion overwrites its input, hence the copy. The call finishes before
             // push_back can reallocate, so the pointer it receives stays valid throughout.
             inv.push_back(MatInv(inv.data(), n));
             return inv;
         }},
        {"MatInv 8 (stack buffers)",
         [&] {
             Flat inv(square.begin(), square.begin() + 64);
             for (size_t i = 0; i < 8; ++i) {
                 // The 64 values come from the first column of square, where only entry 0 had 8
                 // added. Read as 8 x 8 their diagonal sits at 0, 9, ..., 63, so it needs its own
                 // shift.
                 inv[i * 9] += 8.0;
             }
             inv.push_back(MatInv(inv.data(), 8));
             return inv;
         }},
        {"SolveLinearEq 200",
         [&] {
             Flat out(static_cast<size_t>(n) * 2);
             out.push_back(SolveLinearEq(0, square.data(), b.data(), n, 2, out.data()));
             return out;
         }},
        {"FilterSolution 200/64",
         [&] {
             Flat xs = x;
             Flat ps = p;
             xs.push_back(FilterSolution(xs.data(), ps.data(), h.data(), v.data(), r.data(), n, m));
             // The covariance is appended only after the update has changed it: 200 states, the
             // status at index 200, then 40000 entries.
             xs.insert(xs.end(), ps.begin(), ps.end());
             return xs;
         }},
        {"KalmanFilter 200/64, a third inactive",
         [&] {
             Flat xs = xOff;
             Flat ps = p;
             xs.push_back(KalmanFilter(xs.data(), ps.data(), h.data(), v.data(), r.data(), n, m));
             xs.insert(xs.end(), ps.begin(), ps.end());
             return xs;
         }},
        {"KalmanFilter 64/32 (H^T F by row blocks)",
         [&] {
             Flat xs(x.begin(), x.begin() + 64);
             Flat ps = p64;
             // H and v can be prefixes of the larger arrays, but P and R cannot: the first 4096
             // values of p would run through columns of 200 and not form a 64 x 64 covariance.
             xs.push_back(KalmanFilter(xs.data(), ps.data(), h.data(), v.data(), r32.data(), 64, 32));
             xs.insert(xs.end(), ps.begin(), ps.end());
             return xs;
         }},
        {"Lsq 60x200",
         [&] {
             Flat xs(60);
             Flat qs(3600);
             xs.push_back(Lsq(a.data(), b.data(), 60, 200, xs.data(), qs.data()));
             xs.insert(xs.end(), qs.begin(), qs.end());
             return xs;
         }},
        {"LsqWeightSolve 60x200",
         [&] {
             Flat xs(60);
             Flat qs(3600);
             const Flat w(200, 1.5);
             // Flag 1 passes the weights directly, and both strides equal n, so the rows have no
             // padding.
             xs.push_back(LsqWeightSolve(1, 60, 60, a.data(), b.data(), w.data(), xs.data(), qs.data(), 60, 200));
             xs.insert(xs.end(), qs.begin(), qs.end());
             return xs;
         }},
        {"SolveDop 8x56 (stack buffer)", [&] { return Flat{SolveDop(8, a.data(), 8, 56)}; }},
    };
    for (const auto &call : calls) {
        SCOPED_TRACE(call.first);
        // The run on the calling thread comes first and supplies the expected bits.
        const Flat serial = call.second();
        Flat onThread;
        size_t used = 0;
        // Fatal on failure, because onThread and used would hold nothing worth checking.
        ASSERT_TRUE(RunOnPaintedStack(kStackBytes, [&] { onThread = call.second(); }, &used));
        EXPECT_TRUE(SameBits(onThread, serial));
        EXPECT_LT(used, kStackBytes);
        // Printed even when an expectation above has failed, since those do not end the test.
        std::printf("    %-40s %6zu bytes of stack\n", call.first.c_str(), used);
    }
}

}  // namespace

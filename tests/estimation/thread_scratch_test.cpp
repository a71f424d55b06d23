// SPDX-License-Identifier: Apache-2.0
// Scratch kept per thread: the same sizes called again on one thread take no heap block (so no page fault),
// the kept blocks are released on request and at thread exit, allocation failure stays a reported path at
// every block, and threads calling at once get the serial results.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/estimation.h"
#include "gnsensors/matrix.h"
#include "matrix/thread_scratch.h"
#include "tests/estimation/test_problems.h"
#include "tests/matrix/scratch_keeping.h"
#include "tests/support/alloc_failure.h"

namespace {

using gnsensors::test::AllocationScope;
using gnsensors::test::ColumnMajor;
using gnsensors::test::ForEachAllocationFailure;
using gnsensors::test::RandomCovariance;
using gnsensors::test::RandomMatrix;
using gnsensors::test::SameBits;
using gnsensors::test::ScratchNotKept;
using Flat = std::vector<double>;

// Problems of 12 states and 10 measurements (and least squares of 10 parameters from 30 measurements): beyond
// every stack path, so that each function and its inversion take scratch. Each call starts from the inputs
// and returns its status with every output appended.
struct Problems {
    std::mt19937 rng{515};
    const int n = 12;
    const int m = 10;
    const Flat x = ColumnMajor(RandomMatrix(rng, n, 1, 1.0, 5.0));
    const Flat p = ColumnMajor(RandomCovariance(rng, n));
    const Flat h = ColumnMajor(RandomMatrix(rng, n, m));
    const Flat v = ColumnMajor(RandomMatrix(rng, m, 1));
    const Flat r = ColumnMajor(RandomCovariance(rng, m));
    const Flat a = ColumnMajor(RandomMatrix(rng, 10, 30));  // H^T of least squares, and rows of H
    const Flat y = ColumnMajor(RandomMatrix(rng, 30, 1));
    const Flat w = Flat(30, 1.5);
    const Flat square = ColumnMajor(RandomMatrix(rng, n, n) + 4.0 * gnsensors::test::Matrix::Identity(n, n));

    struct Call {
        std::string name;
        std::function<Flat()> run;
    };

    std::vector<Call> Calls() const
    {
        std::vector<Call> calls;
        for (const bool inactive : {false, true}) {
            for (const bool filter : {true, false}) {
                if (filter && inactive) {
                    continue;
                }
                calls.push_back({filter ? "FilterSolution" : inactive ? "KalmanFilter, one state off" : "KalmanFilter",
                                 [this, filter, inactive] {
                                     Flat xs = x;
                                     Flat ps = p;
                                     if (inactive) {
                                         xs[3] = 0.0;
                                     }
                                     const auto update = filter ? FilterSolution : KalmanFilter;
                                     Flat out{static_cast<double>(
                                         update(xs.data(), ps.data(), h.data(), v.data(), r.data(), n, m))};
                                     out.insert(out.end(), xs.begin(), xs.end());
                                     out.insert(out.end(), ps.begin(), ps.end());
                                     return out;
                                 }});
            }
        }
        calls.push_back({"Lsq", [this] {
                             Flat xs(10, -7.0);
                             Flat qs(100, -7.0);
                             Flat out{static_cast<double>(Lsq(a.data(), y.data(), 10, 30, xs.data(), qs.data()))};
                             out.insert(out.end(), xs.begin(), xs.end());
                             out.insert(out.end(), qs.begin(), qs.end());
                             return out;
                         }});
        calls.push_back({"LsqWeightSolve", [this] {
                             Flat xs(10, -7.0);
                             Flat qs(100, -7.0);
                             Flat out{LsqWeightSolve(1, 10, 10, a.data(), y.data(), w.data(), xs.data(), qs.data(),
                                                     10, 30)};
                             out.insert(out.end(), xs.begin(), xs.end());
                             out.insert(out.end(), qs.begin(), qs.end());
                             return out;
                         }});
        calls.push_back({"SolveDop", [this] { return Flat{SolveDop(10, a.data(), 10, 30)}; }});
        calls.push_back({"SolveLinearEq", [this] {
                             Flat xs(static_cast<size_t>(n) * 2, -7.0);
                             Flat out{static_cast<double>(
                                 SolveLinearEq(0, square.data(), p.data(), n, 2, xs.data()))};
                             out.insert(out.end(), xs.begin(), xs.end());
                             return out;
                         }});
        calls.push_back({"MatInv", [this] {
                             Flat inv = square;
                             Flat out{static_cast<double>(MatInv(inv.data(), n))};
                             out.insert(out.end(), inv.begin(), inv.end());
                             return out;
                         }});
        return calls;
    }
};

TEST(ThreadScratch, TheSameSizesAgainTakeNoHeapBlock)
{
    const Problems problems;
    for (const auto &call : problems.Calls()) {
        SCOPED_TRACE(call.name);
        const Flat first = call.run();
        ASSERT_GE(first[0], 0.0);  // a status of 0, or a trace
        AllocationScope scope(0);
        const Flat again = call.run();
        const gnsensors::test::AllocationReport report = scope.End();
        EXPECT_EQ(report.attempts, 0u);
        EXPECT_TRUE(SameBits(again, first));
    }
}

TEST(ThreadScratch, EveryBlockCanFailAndIsReported)
{
    const ScratchNotKept notKept;  // one heap block per scratch, freed in the call
    const Problems problems;
    // Blocks per call: the function's own (KalmanFilter's selection one, and one more when it packs), then the
    // inversion's; SolveDop's 10 x 30 geometry fits its stack buffer.
    const size_t blocks[] = {2, 3, 4, 2, 2, 1, 1, 1};
    const auto calls = problems.Calls();
    ASSERT_EQ(calls.size(), std::size(blocks));
    for (size_t c = 0; c < calls.size(); ++c) {
        SCOPED_TRACE(calls[c].name);
        const size_t clean = ForEachAllocationFailure(
            [&] { return calls[c].run(); },
            [&](size_t k, const Flat &out, const gnsensors::test::AllocationReport &report) {
                SCOPED_TRACE(k);
                EXPECT_EQ(out[0], calls[c].name == "LsqWeightSolve" || calls[c].name == "SolveDop" ? -2.0 : 1.0);
                EXPECT_EQ(report.outstanding, 0);
            });
        EXPECT_EQ(clean, blocks[c]);
    }
}

TEST(ThreadScratch, KeptBlocksAreReleasedOnRequest)
{
    const Problems problems;
    for (const auto &call : problems.Calls()) {
        SCOPED_TRACE(call.name);
        gnsensors::matrix::KeepThreadScratch(false);  // start with nothing kept
        gnsensors::matrix::KeepThreadScratch(true);
        AllocationScope scope(0);
        (void)call.run();
        gnsensors::matrix::KeepThreadScratch(false);
        const gnsensors::test::AllocationReport report = scope.End();
        gnsensors::matrix::KeepThreadScratch(true);
        EXPECT_GT(report.attempts, 0u);
        EXPECT_EQ(report.outstanding, 0);
    }
}

TEST(ThreadScratch, ThreadsCallingAtOnceGetTheSerialResults)
{
    // Each thread keeps its own blocks and frees them when it exits (a leak there would fail the sanitizer
    // builds).
    const Problems problems;
    const auto calls = problems.Calls();
    std::vector<Flat> serial;
    for (const auto &call : calls) {
        serial.push_back(call.run());
    }
    constexpr int kThreads = 4;
    std::vector<std::vector<Flat>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                results[static_cast<size_t>(t)].clear();
                for (const auto &call : calls) {
                    results[static_cast<size_t>(t)].push_back(call.run());
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (const auto &result : results) {
        ASSERT_EQ(result.size(), serial.size());
        for (size_t c = 0; c < serial.size(); ++c) {
            EXPECT_TRUE(SameBits(result[c], serial[c])) << calls[c].name;
        }
    }
}

}  // namespace

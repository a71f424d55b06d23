// SPDX-License-Identifier: Apache-2.0
// Scratch kept per thread: the same sizes called again on one thread take no heap block (so no page fault),
// the kept blocks are released on request (FreeThreadScratch) and at thread exit, calls from other thread-exit
// handlers are served, allocation failure stays a reported path at every block, and threads calling at once get
// the serial results.
#include <pthread.h>

#include <cstdint>
#include <functional>
#include <mutex>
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

TEST(ThreadScratch, FreeThreadScratchReleasesTheKeptBlocks)
{
    const Problems problems;
    for (const auto &call : problems.Calls()) {
        SCOPED_TRACE(call.name);
        const Flat first = call.run();  // its blocks kept, beside what earlier calls kept
        AllocationScope freeing(0);
        FreeThreadScratch();
        const int64_t freed = -freeing.End().outstanding;
        EXPECT_GT(freed, 0);
        AllocationScope taking(0);
        const Flat again = call.run();  // takes its blocks again and keeps them
        const gnsensors::test::AllocationReport taken = taking.End();
        EXPECT_GT(taken.attempts, 0u);
        EXPECT_EQ(taken.outstanding, static_cast<int64_t>(taken.attempts));
        EXPECT_LE(taken.outstanding, freed);
        EXPECT_TRUE(SameBits(again, first));
        // Exactly those blocks are kept now: everything older went with the first release.
        AllocationScope freeingAgain(0);
        FreeThreadScratch();
        FreeThreadScratch();  // nothing left to free
        EXPECT_EQ(freeingAgain.End().outstanding, -taken.outstanding);
    }
}

// What the calls made from one thread-exit handler found.
struct ExitHandlerRun {
    std::string handler;
    bool sameBits = true;
    bool counted = false;  // whether the heap blocks were counted (below)
    gnsensors::test::AllocationReport report;
};

struct ExitHandlerLog {
    std::mutex mutex;
    const Problems *problems = nullptr;
    std::vector<Flat> serial;
    std::vector<ExitHandlerRun> runs;

    void Run(const char *handler, bool count)
    {
        ExitHandlerRun run;
        run.handler = handler;
        run.counted = count;
        const auto calls = problems->Calls();
        AllocationScope scope(0);
        for (size_t c = 0; c < calls.size(); ++c) {
            run.sameBits = SameBits(calls[c].run(), serial[c]) && run.sameBits;
        }
        run.report = scope.End();
        FreeThreadScratch();  // allowed here too (outside the count, which must see what the calls left kept)
        const std::lock_guard<std::mutex> lock(mutex);
        runs.push_back(run);
    }
};

ExitHandlerLog g_exitLog;

// A C++ thread_local whose destructor calls the library: it is constructed before the thread's first call, so
// it is destroyed after everything the library could have registered as a C++ thread_local.
struct CallsAtDestruction {
    bool armed = false;
    ~CallsAtDestruction()
    {
        if (armed) {
            g_exitLog.Run("thread_local destructor", false);
        }
    }
};
thread_local CallsAtDestruction t_callsAtDestruction;

// A pthread key's destructor that calls the library twice: in the first round of destructors, in whatever order
// with the library's own, and in a second round that it asks for by setting its value again: by then every
// destructor of the first round, the library's included, has run, so nothing is kept any more and each scratch
// must be a block of its own, freed within its call.
void CallsFromKeyDestructor(void *value);
pthread_key_t g_callingKey;
int g_roundOne = 1;
int g_roundTwo = 2;

void CallsFromKeyDestructor(void *value)
{
    if (value == &g_roundOne) {
        g_exitLog.Run("key destructor, first round", false);
        (void)pthread_setspecific(g_callingKey, &g_roundTwo);
    } else {
        g_exitLog.Run("key destructor, second round", true);
    }
}

TEST(ThreadScratch, CallsFromOtherThreadExitHandlersAreServed)
{
    const Problems problems;
    g_exitLog.problems = &problems;
    for (const auto &call : problems.Calls()) {
        g_exitLog.serial.push_back(call.run());
    }
    ASSERT_EQ(pthread_key_create(&g_callingKey, &CallsFromKeyDestructor), 0);
    std::thread thread([&] {
        t_callsAtDestruction.armed = true;
        ASSERT_EQ(pthread_setspecific(g_callingKey, &g_roundOne), 0);
        for (const auto &call : problems.Calls()) {
            (void)call.run();  // blocks kept
        }
    });
    thread.join();
    ASSERT_EQ(pthread_key_delete(g_callingKey), 0);
    ASSERT_EQ(g_exitLog.runs.size(), 3u);
    for (const ExitHandlerRun &run : g_exitLog.runs) {
        SCOPED_TRACE(run.handler);
        EXPECT_TRUE(run.sameBits);
        if (run.counted) {
            EXPECT_GT(run.report.attempts, 0u);
            EXPECT_EQ(run.report.outstanding, 0);
        }
    }
    // Run under the sanitizer builds too: a block kept after the thread's own release, or used after it was
    // freed, fails them.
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

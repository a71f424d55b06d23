// SPDX-License-Identifier: Apache-2.0
// The heap-exhaustion support itself: which allocation fails, and what the report counts.
#include "tests/support/alloc_failure.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace {

using gnsensors::test::AllocationReport;
using gnsensors::test::AllocationScope;
using gnsensors::test::ForEachAllocationFailure;

// Blocks live here so that the compiler cannot drop an allocation whose result looks unused.
void *volatile g_blocks[3];

// Takes three blocks, one by each allocator, and gives back all it took when one of them fails.
// leakOnFailure keeps the blocks already taken instead, as a faulty path would.
bool TakeThree(bool leakOnFailure)
{
    g_blocks[0] = std::malloc(16);
    g_blocks[1] = g_blocks[0] != nullptr ? std::calloc(2, 8) : nullptr;
    g_blocks[2] = g_blocks[1] != nullptr ? std::realloc(nullptr, 32) : nullptr;
    const bool ok = g_blocks[2] != nullptr;
    if (!ok && leakOnFailure) {
        return false;
    }
    for (void *volatile &b : g_blocks) {
        std::free(b);
        b = nullptr;
    }
    return ok;
}

TEST(AllocationFailure, FailsEachAllocationInTurn)
{
    std::vector<size_t> failedRuns;
    const size_t allocations = ForEachAllocationFailure(
        [] { return TakeThree(false); },
        [&failedRuns](size_t k, bool ok, const AllocationReport &report) {
            SCOPED_TRACE(k);
            failedRuns.push_back(k);
            EXPECT_FALSE(ok);
            EXPECT_TRUE(report.failureInjected);
            EXPECT_EQ(report.attempts, k);  // nothing is attempted after the failed one
            EXPECT_EQ(report.outstanding, 0);
        });
    EXPECT_EQ(allocations, 3u);
    EXPECT_EQ(failedRuns, (std::vector<size_t>{1, 2, 3}));
}

TEST(AllocationFailure, ReportsBlocksLeftBehind)
{
    std::vector<int64_t> outstanding;
    ForEachAllocationFailure([] { return TakeThree(true); },
                             [&outstanding](size_t, bool, const AllocationReport &report) {
                                 outstanding.push_back(report.outstanding);
                                 for (void *volatile &b : g_blocks) {  // the blocks the faulty path kept
                                     std::free(b);
                                     b = nullptr;
                                 }
                             });
    // The k-th failure leaves the k - 1 blocks taken before it.
    EXPECT_EQ(outstanding, (std::vector<int64_t>{0, 1, 2}));
}

TEST(AllocationFailure, ReallocToZeroThatFreesIsNoLeak)
{
    AllocationScope scope(0);
    g_blocks[0] = std::malloc(16);
    ASSERT_NE(g_blocks[0], nullptr);
    void *shrunk = std::realloc(g_blocks[0], 0);  // frees the block here, or returns a new minimal one
    g_blocks[0] = shrunk;
    std::free(g_blocks[0]);
    g_blocks[0] = nullptr;
    const AllocationReport report = scope.End();
    EXPECT_FALSE(report.failureInjected);
    EXPECT_EQ(report.outstanding, 0);
}

}  // namespace

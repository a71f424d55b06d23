// SPDX-License-Identifier: Apache-2.0
#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "osal/osal.h"
#include "tests/support/alloc_failure.h"
#include "tests/support/log_capture.h"

namespace {

using gnsensors::test::LogCapture;

// The library never destroys its mutex; tests release theirs so that leak checking stays meaningful.
struct MutexDeleter {
    // Destroying comes before freeing because the mutex lives in that memory. The mutex must be
    // unlocked by then, as POSIX leaves destroying a locked one undefined. A unique_ptr skips its
    // deleter for null, so a failed creation needs no check here.
    void operator()(void *m) const
    {
        pthread_mutex_destroy(static_cast<pthread_mutex_t *>(m));
        std::free(m);
    }
};
using MutexPtr = std::unique_ptr<void, MutexDeleter>;

TEST(OsalDeadline, AddsTimeoutAndCarries)
{
    struct Row {
        const char *name;
        timespec now;
        int32_t timeoutMs;
        timespec deadline;
    };
    // Worked example: 1500 ms added to 5 s 600000000 ns gives 6 s 1100000000 ns, which carries to
    // 7 s 100000000 ns. There is no borrow the other way: -1500 ms splits into -1 s and -500000000
    // ns, leaving 4 s and -400000000 ns.
    const Row rows[] = {
        {"carry into seconds", {5, 600000000}, 1500, {7, 100000000}},
        {"zero timeout is now", {5, 600000000}, 0, {5, 600000000}},
        {"library timeout", {100, 999999999}, 10000, {110, 999999999}},
        {"just reaches a whole second", {0, 999000000}, 1, {1, 0}},
        {"negative timeout keeps its sign", {5, 100000000}, -1500, {4, -400000000}},
        {"largest timeout", {0, 0}, INT32_MAX, {2147483, 647000000}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const timespec d = OsalDeadline(row.now, row.timeoutMs);
        EXPECT_EQ(d.tv_sec, row.deadline.tv_sec);
        EXPECT_EQ(d.tv_nsec, row.deadline.tv_nsec);
    }
}

TEST(OsalMutex, NullHandlesReport257AndLogNothing)
{
    LogCapture log;
    EXPECT_EQ(OSAL_LockMutex(nullptr, 10000), kOsalNullHandle);
    EXPECT_EQ(OSAL_UnlockMutex(nullptr), kOsalNullHandle);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(OsalMutex, LocksAndUnlocks)
{
    MutexPtr owner(OSAL_CreateMutex());
    void *m = owner.get();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(OSAL_LockMutex(m, 0), kOsalOk);  // a free mutex is taken even with a deadline of now
    EXPECT_EQ(OSAL_UnlockMutex(m), kOsalOk);
    EXPECT_EQ(OSAL_LockMutex(m, 10000), kOsalOk);
    EXPECT_EQ(OSAL_UnlockMutex(m), kOsalOk);
}

// Two promises fix the order: the timed attempt starts only once the holder owns the mutex, and
// the holder keeps it until that attempt has returned.
TEST(OsalMutex, TimesOutAgainstAHolderAndLogsTheCode)
{
    MutexPtr owner(OSAL_CreateMutex());
    void *m = owner.get();
    ASSERT_NE(m, nullptr);
    std::promise<void> locked;
    std::promise<void> release;
    std::thread holder([&] {
        ASSERT_EQ(OSAL_LockMutex(m, 10000), kOsalOk);
        locked.set_value();
        release.get_future().wait();
        OSAL_UnlockMutex(m);
    });
    locked.get_future().wait();
    // Starts after the holder has its lock, so the one line expected below can only come from the
    // timeout.
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OSAL_LockMutex(m, 50), kOsalFailed);
    // Only a lower bound is checked, since scheduling can lengthen the wait by any amount.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    // Has to precede the join, because the holder waits for this before it unlocks and ends.
    release.set_value();
    holder.join();
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 5u);  // level 3 maps to HiLog warning
    // The number is built from the macro because the value of ETIMEDOUT differs between platforms.
    EXPECT_EQ(lines[0].text, "pthread_mutex_timedlock_monotonic_np return failure, ret:" + std::to_string(ETIMEDOUT));
    // After the join the holder has unlocked, so even a deadline of now succeeds; this shows the
    // timed-out attempt left the mutex usable.
    EXPECT_EQ(OSAL_LockMutex(m, 0), kOsalOk);
    EXPECT_EQ(OSAL_UnlockMutex(m), kOsalOk);
}

TEST(OsalMutex, CreateReportsAllocationFailure)
{
    // Returning a MutexPtr means that a mutex which does get created is released by its deleter.
    // With the allocation failing, creation must give null and leave nothing outstanding.
    const size_t allocations = gnsensors::test::ForEachAllocationFailure(
        [] { return MutexPtr(OSAL_CreateMutex()); },
        [](size_t, MutexPtr m, const gnsensors::test::AllocationReport &report) {
            EXPECT_EQ(m, nullptr);
            EXPECT_EQ(report.outstanding, 0);
        });
    // Pins creation to a single allocation; adding another to OSAL_CreateMutex means changing this
    // count.
    EXPECT_EQ(allocations, 1u);
}

}  // namespace

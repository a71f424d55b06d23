// SPDX-License-Identifier: Apache-2.0
#include "osal/osal.h"

#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "securec.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// The platform's monotonic timed lock, or the POSIX clock-selecting lock that serves for it on a host.
int TimedLockMonotonic(pthread_mutex_t *mutex, const timespec *deadline)
{
#if defined(GNSENSORS_PLATFORM_OHOS)
    return pthread_mutex_timedlock_monotonic_np(mutex, deadline);
#else
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer does not intercept the clock-selecting lock; tell it about the acquisition.
    __tsan_mutex_pre_lock(mutex, __tsan_mutex_try_lock);
    const int ret = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, deadline);
    // The failed flag after a timeout keeps ThreadSanitizer from counting the mutex as held by
    // this thread.
    __tsan_mutex_post_lock(mutex, __tsan_mutex_try_lock | (ret != 0 ? __tsan_mutex_try_lock_failed : 0u), 0);
    return ret;
#else
    return pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, deadline);
#endif
#endif
}

}  // namespace

// Gives the absolute time that the timed lock needs. From 10 s 900000000 ns, 1250 ms gives 11 s
// 1150000000 ns, and the carry makes that 12 s 150000000 ns.
timespec OsalDeadline(const timespec &now, int32_t timeoutMs)
{
    timespec deadline = now;
    deadline.tv_nsec += static_cast<long>((timeoutMs % kMsPerSecond) * kNsPerMs);
    deadline.tv_sec += static_cast<time_t>(timeoutMs / kMsPerSecond);
    // The carry must be taken before the next line reduces tv_nsec, or the extra second would be
    // lost.
    deadline.tv_sec += static_cast<time_t>(deadline.tv_nsec / kNsPerSecond);
    deadline.tv_nsec %= kNsPerSecond;
    return deadline;
}

void *OSAL_CreateMutex(void)
{
    auto *mutex = static_cast<pthread_mutex_t *>(std::malloc(sizeof(pthread_mutex_t)));
    if (mutex == nullptr) {
        return nullptr;
    }
    if (pthread_mutex_init(mutex, nullptr) != 0) {
        // No handle goes out on this path, so the memory must be freed here.
        std::free(mutex);
        return nullptr;
    }
    return mutex;
}

int32_t OSAL_LockMutex(void *handle, int32_t timeoutMs)
{
    if (handle == nullptr) {
        return kOsalNullHandle;
    }
    timespec now;
    (void)memset_s(&now, sizeof now, 0, sizeof now);
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        // Saved at once, because later library calls may overwrite errno.
        const int err = errno;
        OsalLogProc(kOsalLogFailure, "clock_gettime return failure, errno is %d - %s", err, strerror(err));
        return kOsalFailed;
    }
    const timespec deadline = OsalDeadline(now, timeoutMs);
    // The lock returns its error code instead of setting errno. A timeout is logged and reported
    // as kOsalFailed like every other error. With timeoutMs 0 a free mutex is still taken, since
    // the deadline matters only when the call has to wait.
    const int ret = TimedLockMonotonic(static_cast<pthread_mutex_t *>(handle), &deadline);
    if (ret != 0) {
        OsalLogProc(kOsalLogFailure, "pthread_mutex_timedlock_monotonic_np return failure, ret:%d", ret);
        return kOsalFailed;
    }
    return kOsalOk;
}

int32_t OSAL_UnlockMutex(void *handle)
{
    if (handle == nullptr) {
        return kOsalNullHandle;
    }
    return pthread_mutex_unlock(static_cast<pthread_mutex_t *>(handle)) != 0 ? kOsalFailed : kOsalOk;
}

// SPDX-License-Identifier: Apache-2.0
// OS abstraction layer: a heap mutex with a timed lock on the monotonic clock, a microsecond sleep and the
// formatted log line. Internal to the library; none of these is exported.
#ifndef GNSENSORS_OSAL_OSAL_H
#define GNSENSORS_OSAL_OSAL_H

#include <cstdint>
#include <ctime>

// Units of the clocks and intervals of the OS layer and of sensor capture.
constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kUsPerSecond = 1000000;
constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kNsPerSecond = kNsPerMs * kMsPerSecond;

// Lock and unlock results.
constexpr int32_t kOsalOk = 0;
constexpr int32_t kOsalFailed = -1;
constexpr int32_t kOsalNullHandle = 257;

// Log levels of OsalLogProc; levels outside 0..4 are not logged.
constexpr int32_t kOsalLogDebug = 0;
constexpr int32_t kOsalLogInfo = 1;     // progress lines
constexpr int32_t kOsalLogNotice = 2;   // refused calls and notices
constexpr int32_t kOsalLogFailure = 3;  // failures
constexpr int32_t kOsalLogFatal = 4;

// Every line is one HiLog line of this type, domain and tag.
constexpr uint32_t kOsalLogType = 3;  // the platform's core-service log type
constexpr uint32_t kOsalLogDomain = 0xD002302;
constexpr const char *kOsalLogTag = "TavoLog";

// Longest formatted text that is logged; longer texts are dropped whole.
constexpr size_t kOsalLogBufferSize = 4096;

// Allocates and initialises a default (non-recursive, process-private) mutex; nullptr on failure. The
// mutex is never destroyed.
void *OSAL_CreateMutex(void);

// Locks with a deadline timeoutMs after now on the monotonic clock. Returns kOsalOk, kOsalNullHandle for a
// null handle (nothing logged), or kOsalFailed after logging one level-3 line (clock or lock failure,
// including the time-out). A negative timeout gives a deadline in the past and is not rejected.
int32_t OSAL_LockMutex(void *handle, int32_t timeoutMs);

// Returns kOsalOk, kOsalNullHandle, or kOsalFailed if the unlock call reports an error. Never logs.
int32_t OSAL_UnlockMutex(void *handle);

// Waits us microseconds (split into whole seconds and the signed remainder).
void OSAL_Usleep(int64_t us);

// Formats one line (at most 4095 characters; an empty, failing or longer text is dropped) and logs it at
// the HiLog level for `level`: 0 debug, 1 info, 2 and 3 warning, 4 fatal. The format attribute (GCC and
// Clang, the compilers of every supported build) checks each call's arguments against its format.
void OsalLogProc(int32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Internals, exposed for tests.

// The absolute deadline timeoutMs after now, with truncating signed division (a negative timeout keeps
// its sign in both fields before the carry, so the nanoseconds may be negative).
timespec OsalDeadline(const timespec &now, int32_t timeoutMs);

// HiLog level for an OS-layer level, or 0 when the level is not logged.
uint32_t OsalHiLogLevel(int32_t level);

// First word of this library's GNU build-id (little-endian), or 0 when it has none.
uint32_t OsalBuildIdWord(void);

#endif  // GNSENSORS_OSAL_OSAL_H

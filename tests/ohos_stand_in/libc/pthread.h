// SPDX-License-Identifier: Apache-2.0
// Stand-in for the device C library's <pthread.h> (a system header, not a platform room): the host's, plus
// the device's timed lock on the monotonic clock that osal/ calls.
#ifndef GNSENSORS_OHOS_STAND_IN_PTHREAD_H
#define GNSENSORS_OHOS_STAND_IN_PTHREAD_H

#include_next <pthread.h>

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

int pthread_mutex_timedlock_monotonic_np(pthread_mutex_t *mutex, const struct timespec *deadline);

#ifdef __cplusplus
}
#endif

#endif  // GNSENSORS_OHOS_STAND_IN_PTHREAD_H

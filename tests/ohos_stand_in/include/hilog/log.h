// SPDX-License-Identifier: Apache-2.0
// Stand-in for the device's log, for the compile-and-link check of a device build: the one entry osal/
// calls, with the argument types osal/ passes.
#ifndef GNSENSORS_OHOS_STAND_IN_HILOG_LOG_H
#define GNSENSORS_OHOS_STAND_IN_HILOG_LOG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int HiLogPrintDict(uint32_t type, uint32_t level, uint32_t domain, const char *tag, const uint32_t *dict,
                   const char *fmt, ...);

#ifdef __cplusplus
}
#endif

#endif  // GNSENSORS_OHOS_STAND_IN_HILOG_LOG_H

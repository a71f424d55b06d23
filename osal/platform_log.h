// SPDX-License-Identifier: Apache-2.0
// The one place the OS layer chooses between the device's log and the host substitute.
#ifndef GNSENSORS_OSAL_PLATFORM_LOG_H
#define GNSENSORS_OSAL_PLATFORM_LOG_H

#if defined(GNSENSORS_PLATFORM_OHOS)
#include <hilog/log.h>
#else
#include "platform/host/hilog.h"
#endif

#endif  // GNSENSORS_OSAL_PLATFORM_LOG_H

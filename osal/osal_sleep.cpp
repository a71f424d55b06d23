// SPDX-License-Identifier: Apache-2.0
#include <sys/select.h>

#include "osal/osal.h"

void OSAL_Usleep(int64_t us)
{
    timeval wait;
    // Whole seconds and the remainder go separately: 2500000 gives 2 s and 500000 us.
    wait.tv_sec = static_cast<time_t>(us / kUsPerSecond);
    wait.tv_usec = static_cast<suseconds_t>(us % kUsPerSecond);
    (void)select(0, nullptr, nullptr, nullptr, &wait);
}

// SPDX-License-Identifier: Apache-2.0
#include <chrono>

#include <gtest/gtest.h>

#include "osal/osal.h"

namespace {

// Checks that OSAL_Usleep blocks for no less than the requested microseconds on the steady clock,
// for 0, 20 ms and 1.2 s.
TEST(OsalUsleep, WaitsAtLeastTheDuration)
{
    for (int64_t us : {int64_t{0}, int64_t{20000}, int64_t{1200000}}) {
        SCOPED_TRACE(us);
        const auto start = std::chrono::steady_clock::now();
        OSAL_Usleep(us);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(us));
    }
}

}  // namespace

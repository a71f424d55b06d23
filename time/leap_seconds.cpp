// SPDX-License-Identifier: Apache-2.0
// Plausibility of broadcast leap-second counts.
#include <cstdint>

#include "gnsensors/gnss_time.h"
#include "time/time_constants.h"

using namespace gnsensors::gnss_time;

namespace {

// Two counts pass, giving 1, only if each lies in the inclusive range and they differ by at most
// the allowed step.
bool InRange(uint16_t count)
{
    return count >= kMinLeapSecondCount && count <= kMaxLeapSecondCount;
}

}  // namespace

int32_t IsLeapSecondValid(uint16_t leapSecA, uint16_t leapSecB)
{
    // Signed, so either count may be larger: 18 and 20 pass, 18 and 21 give -3 and fail.
    const int32_t step = int32_t{leapSecA} - int32_t{leapSecB};
    return (InRange(leapSecA) && InRange(leapSecB) && step <= kMaxLeapSecondCountStep &&
            step >= -kMaxLeapSecondCountStep)
               ? 1
               : 0;
}

// SPDX-License-Identifier: Apache-2.0
#include "platform/host/refbase.h"

namespace OHOS {

// Out of line: inlined into a final class derived through a virtual base, GCC 12 takes the delete below
// for the freeing of a pointer with an offset and warns (-Wfree-nonheap-object).

void RefBase::IncStrongRef(const void * /*objectId*/) { strongCount_.fetch_add(1, std::memory_order_relaxed); }

void RefBase::DecStrongRef(const void * /*objectId*/)
{
    // acq_rel: every holder's writes happen before the destructor that the last one runs.
    if (strongCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
    }
}

}  // namespace OHOS

// SPDX-License-Identifier: Apache-2.0
// Definitions behind the stand-in platform headers, so that a device build links with every symbol
// resolved (-Wl,--no-undefined -z defs). Never run: the service is always unavailable and logging does
// nothing.
#include <hdi_base.h>
#include <hilog/log.h>
#include <pthread.h>
#include <refbase.h>
#include <v2_0/isensor_callback.h>
#include <v2_0/isensor_interface.h>

namespace OHOS {

RefBase::RefBase() : strongCount_(0) {}
RefBase::~RefBase() = default;

void RefBase::IncStrongRef(const void * /*objectId*/) { ++strongCount_; }

void RefBase::DecStrongRef(const void * /*objectId*/)
{
    if (--strongCount_ == 0) {
        delete this;
    }
}

namespace HDI {
HdiBase::~HdiBase() = default;

namespace Sensor::V2_0 {
ISensorCallback::~ISensorCallback() = default;
ISensorInterface::~ISensorInterface() = default;

sptr<ISensorInterface> ISensorInterface::Get(bool /*isStub*/) { return nullptr; }
}  // namespace Sensor::V2_0
}  // namespace HDI
}  // namespace OHOS

extern "C" int HiLogPrintDict(uint32_t /*type*/, uint32_t /*level*/, uint32_t /*domain*/, const char * /*tag*/,
                              const uint32_t * /*dict*/, const char * /*fmt*/, ...)
{
    return 0;
}

extern "C" int pthread_mutex_timedlock_monotonic_np(pthread_mutex_t *mutex, const struct timespec *deadline)
{
    return pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, deadline);
}

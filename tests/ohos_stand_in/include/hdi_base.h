// SPDX-License-Identifier: Apache-2.0
// Stand-in for the device's base of every HDI interface, for the compile-and-link check of a device build.
#ifndef GNSENSORS_OHOS_STAND_IN_HDI_BASE_H
#define GNSENSORS_OHOS_STAND_IN_HDI_BASE_H

#include <refbase.h>

namespace OHOS::HDI {

class HdiBase : virtual public RefBase {
public:
    ~HdiBase() override;
};

}  // namespace OHOS::HDI

#endif  // GNSENSORS_OHOS_STAND_IN_HDI_BASE_H

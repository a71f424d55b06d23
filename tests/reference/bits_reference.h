// SPDX-License-Identifier: Apache-2.0
// In-order reference of the bit-field reader: the bit-at-a-time loop that defines GetBitU64's result. Tests
// and benchmarks link it, the library never does.
#ifndef GNSENSORS_REFERENCE_BITS_REFERENCE_H
#define GNSENSORS_REFERENCE_BITS_REFERENCE_H

#include <cstdint>

namespace gnsensors::reference {

uint64_t GetBitU64(const uint8_t *buff, uint32_t *pos, uint32_t len);

}  // namespace gnsensors::reference

#endif  // GNSENSORS_REFERENCE_BITS_REFERENCE_H

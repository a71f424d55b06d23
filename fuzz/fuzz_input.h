// SPDX-License-Identifier: Apache-2.0
// Hands a fuzz input out as typed values, front to back; zeros once it runs out.
#ifndef GNSENSORS_FUZZ_FUZZ_INPUT_H
#define GNSENSORS_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

struct FuzzInput {
    const uint8_t *data;
    size_t size;

    template <class T>
    T Take()
    {
        T value;
        std::memset(&value, 0, sizeof value);
        const size_t n = size < sizeof value ? size : sizeof value;
        std::memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }
};

#endif  // GNSENSORS_FUZZ_FUZZ_INPUT_H

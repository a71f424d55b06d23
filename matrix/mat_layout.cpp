// SPDX-License-Identifier: Apache-2.0
#include <cstddef>
#include <cstdint>

#include "gnsensors/matrix.h"

namespace {

// Offset of element (i, j) in a pitched row-major matrix, in 64 bits so that no product of int dimensions
// can overflow.
ptrdiff_t PitchedIndex(size_t i, size_t j, int pitch)
{
    return static_cast<ptrdiff_t>(static_cast<int64_t>(i) * pitch + static_cast<int64_t>(j));
}

}  // namespace

void ReviseMat(double *dst, const double *src, int rows, int columns, int pitch)
{
    if (rows < 1 || columns < 1) {
        return;
    }
    const size_t r = static_cast<size_t>(rows);
    const size_t c = static_cast<size_t>(columns);
    for (size_t i = 0; i < r; ++i) {
        for (size_t j = 0; j < c; ++j) {
            dst[i + j * r] = src[PitchedIndex(i, j, pitch)];
        }
    }
}

void ReviseMatBack(const double *src, double *dst, int rows, int columns, int pitch)
{
    if (rows < 1 || columns < 1) {
        return;
    }
    const size_t r = static_cast<size_t>(rows);
    const size_t c = static_cast<size_t>(columns);
    for (size_t i = 0; i < r; ++i) {
        for (size_t j = 0; j < c; ++j) {
            dst[PitchedIndex(i, j, pitch)] = src[i + j * r];
        }
    }
}

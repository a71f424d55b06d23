// SPDX-License-Identifier: Apache-2.0
// Sizes and scratch memory of the matrix family: element counts that are refused rather than wrapped,
// heap blocks through malloc (so that heap-exhaustion tests see them), and bounded copies and fills.
#ifndef GNSENSORS_MATRIX_MAT_STORAGE_H
#define GNSENSORS_MATRIX_MAT_STORAGE_H

#include <cstddef>

namespace gnsensors::matrix {

// libboundscheck refuses a destination larger than 0x7fffffff bytes (SECUREC_MEM_MAX_LEN); larger runs are
// copied and cleared in pieces of 2^27 doubles (1 GiB), which it always accepts.
constexpr size_t kBoundedPieceElements = size_t{1} << 27;

// Element count of a rows x columns matrix. False when either dimension is below 1 or the count exceeds
// INT32_MAX, the largest count that the int-sized interface can describe.
bool MatrixElementCount(int rows, int columns, size_t *count);

// Element count given by the product of two dimensions alone, as GetZeros and MatMulPVT define their sizes:
// two negative dimensions make a positive count. False when the exact product is below 1 or exceeds
// INT32_MAX (where a 32-bit product would wrap).
bool DimensionProduct(int first, int second, size_t *count);

// malloc of count elements of elementSize bytes; NULL when count is 0, when the byte count does not fit in
// size_t, or when the heap is exhausted. Released with free.
void *AllocateElements(size_t count, size_t elementSize);

// dst[0 .. count-1] = src[0 .. count-1] through memcpy_s, in pieces of at most piece elements.
void CopyDoubles(double *dst, const double *src, size_t count, size_t piece = kBoundedPieceElements);

// dst[0 .. count-1] = 0.0 through memset_s, in pieces of at most piece elements.
void ZeroDoubles(double *dst, size_t count, size_t piece = kBoundedPieceElements);

}  // namespace gnsensors::matrix

#endif  // GNSENSORS_MATRIX_MAT_STORAGE_H

// SPDX-License-Identifier: Apache-2.0
// Sizes, scratch blocks and bounded copies of the estimation functions' matrices.
#ifndef GNSENSORS_ESTIMATION_SCRATCH_H
#define GNSENSORS_ESTIMATION_SCRATCH_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "matrix/mat_storage.h"

namespace gnsensors::estimation {

// Largest element count of a matrix: what the 32-bit dimensions of the interface can describe, as MatInv
// also accepts; on every supported target its byte count fits in size_t.
constexpr size_t kMaxMatrixElements = INT32_MAX;

// Number of elements of a rows-by-cols matrix, or 0 when a dimension is below 1 or the count exceeds
// kMaxMatrixElements (the matrix family's own size rule).
inline size_t MatrixElements(int32_t rows, int32_t cols)
{
    size_t count = 0;
    return matrix::MatrixElementCount(rows, cols, &count) ? count : 0;
}

// Heap block of count elements of T, released when the owner leaves scope. Plain malloc/free (through the
// matrix family's AllocateElements) so that heap exhaustion tests see every block; the memory is not
// initialised. A count of 0, or one whose byte count does not fit in size_t, gives no block (Ok() false).
template <class T>
class Scratch {
public:
    explicit Scratch(size_t count) : data_(static_cast<T *>(matrix::AllocateElements(count, sizeof(T)))) {}
    ~Scratch() { std::free(data_); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    bool Ok() const { return data_ != nullptr; }
    T *Data() const { return data_; }
    T &operator[](size_t i) const { return data_[i]; }

private:
    T *data_;
};

// A matrix carved out of a larger scratch block, used as a Scratch of its own would be.
class Block {
public:
    explicit Block(double *data) : data_(data) {}
    double *Data() const { return data_; }
    double &operator[](size_t i) const { return data_[i]; }

private:
    double *data_;
};

// Bounded copies and fills of large matrices, in pieces libboundscheck accepts: the matrix family's.
using matrix::CopyDoubles;
using matrix::ZeroDoubles;

}  // namespace gnsensors::estimation

#endif  // GNSENSORS_ESTIMATION_SCRATCH_H

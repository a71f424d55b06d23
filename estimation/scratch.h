// Sizes, scratch blocks and bounded copies of the estimation functions' matrices.
#ifndef GNSENSORS_ESTIMATION_SCRATCH_H
#define GNSENSORS_ESTIMATION_SCRATCH_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "securec.h"

namespace gnsensors::estimation {

// Largest element count of a matrix: what the 32-bit dimensions of the interface can describe, as MatInv
// also accepts. Together with the byte bound this keeps every size and index computation from wrapping.
constexpr size_t kMaxMatrixElements = INT32_MAX;

// Number of elements of a rows-by-cols matrix of doubles, or 0 when a dimension is below 1, the count exceeds
// kMaxMatrixElements or its byte count does not fit in size_t. Exact for every pair of 32-bit dimensions.
constexpr size_t MatrixElements(int32_t rows, int32_t cols)
{
    if (rows < 1 || cols < 1) {
        return 0;
    }
    constexpr size_t kMaxBytesElements = SIZE_MAX / sizeof(double);
    constexpr size_t kLimit = kMaxMatrixElements < kMaxBytesElements ? kMaxMatrixElements : kMaxBytesElements;
    const auto r = static_cast<size_t>(rows);
    const auto c = static_cast<size_t>(cols);
    return r <= kLimit / c ? r * c : 0;
}

// Heap block of count elements of T, released when the owner leaves scope. Plain malloc/free so that heap
// exhaustion tests see every block; the memory is not initialised. count * sizeof(T) must fit in size_t.
template <class T>
class Scratch {
public:
    explicit Scratch(size_t count) : data_(static_cast<T *>(std::malloc(count * sizeof(T)))) {}
    ~Scratch() { std::free(data_); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    bool Ok() const { return data_ != nullptr; }
    T *Data() const { return data_; }
    T &operator[](size_t i) const { return data_[i]; }

private:
    T *data_;
};

// The bounded copy and fill functions refuse destinations above SECUREC_MEM_MAX_LEN bytes, so a larger
// matrix goes through them in runs of this many doubles.
constexpr size_t kBoundedRunElements = SECUREC_MEM_MAX_LEN / sizeof(double);

// dst[0 ... count-1] = src[0 ... count-1] through memcpy_s, run by run; the blocks must not overlap.
inline void CopyDoubles(double *dst, const double *src, size_t count, size_t run = kBoundedRunElements)
{
    for (size_t done = 0; done < count;) {
        const size_t n = count - done < run ? count - done : run;
        // Each destination run is exactly the bytes copied and within the limit, so the call cannot fail.
        (void)memcpy_s(dst + done, n * sizeof(double), src + done, n * sizeof(double));
        done += n;
    }
}

// dst[0 ... count-1] = +0.0 (all bytes zero) through memset_s, run by run.
inline void ZeroDoubles(double *dst, size_t count, size_t run = kBoundedRunElements)
{
    for (size_t done = 0; done < count;) {
        const size_t n = count - done < run ? count - done : run;
        (void)memset_s(dst + done, n * sizeof(double), 0, n * sizeof(double));
        done += n;
    }
}

}  // namespace gnsensors::estimation

#endif  // GNSENSORS_ESTIMATION_SCRATCH_H

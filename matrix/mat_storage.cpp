// SPDX-License-Identifier: Apache-2.0
#include "matrix/mat_storage.h"

#include <cstdint>
#include <cstdlib>

#include "gnsensors/matrix.h"
#include "securec.h"

namespace gnsensors::matrix {

// Turns int dimensions into checked element counts, and allocates, fills, copies and releases the
// heap blocks sized by them. A count function's output may be used only after it returns true,
// because a refusal leaves it untouched. GetZeros and GetEye count, allocate and then clear, and
// return NULL if either of the first two steps fails. The caller owns the block, and releases it
// with free or through FreeMatMem, which also clears the caller's pointer variable.
bool MatrixElementCount(int rows, int columns, size_t *count)
{
    if (rows < 1 || columns < 1) {
        return false;
    }
    const int64_t elements = static_cast<int64_t>(rows) * static_cast<int64_t>(columns);  // exact: < 2^62
    if (elements > INT32_MAX) {
        return false;
    }
    *count = static_cast<size_t>(elements);
    return true;
}

bool DimensionProduct(int first, int second, size_t *count)
{
    // Only the sign of the product matters: -2 and -3 give 6 and pass, -2 and 3 give -6 and are
    // refused.
    const int64_t elements = static_cast<int64_t>(first) * static_cast<int64_t>(second);  // exact: |.| <= 2^62
    if (elements < 1 || elements > INT32_MAX) {
        return false;
    }
    *count = static_cast<size_t>(elements);
    return true;
}

void *AllocateElements(size_t count, size_t elementSize)
{
    // Dividing SIZE_MAX tests the byte count without forming it, so the product below cannot wrap.
    // The zero test on elementSize has to come first, as it guards the division.
    if (count == 0 || elementSize == 0 || count > SIZE_MAX / elementSize) {
        return nullptr;
    }
    return std::malloc(count * elementSize);
}

void CopyDoubles(double *dst, const double *src, size_t count, size_t piece)
{
    // piece must be at least 1, or done would never advance. With count 10 and piece 4 the runs
    // are 4, 4 and 2.
    for (size_t done = 0; done < count;) {
        const size_t run = count - done < piece ? count - done : piece;
        const size_t bytes = run * sizeof(double);
        (void)memcpy_s(dst + done, bytes, src + done, bytes);
        done += run;
    }
}

void ZeroDoubles(double *dst, size_t count, size_t piece)
{
    for (size_t done = 0; done < count;) {
        const size_t run = count - done < piece ? count - done : piece;
        const size_t bytes = run * sizeof(double);
        (void)memset_s(dst + done, bytes, 0, bytes);  // all-zero bytes are +0.0 in IEEE 754
        done += run;
    }
}

}  // namespace gnsensors::matrix

using gnsensors::matrix::AllocateElements;
using gnsensors::matrix::DimensionProduct;
using gnsensors::matrix::MatrixElementCount;
using gnsensors::matrix::ZeroDoubles;

void MallocMatMemFloat(double **ptr, int count)
{
    if (ptr == nullptr) {
        return;
    }
    *ptr = nullptr;
    // Tested before the cast, since a negative int would become a huge size_t. A refused count
    // leaves the variable NULL.
    if (count >= 1) {
        *ptr = static_cast<double *>(AllocateElements(static_cast<size_t>(count), sizeof(double)));
    }
}

void MallocMatMemInt(int **ptr, int count)
{
    if (ptr == nullptr) {
        return;
    }
    *ptr = nullptr;
    if (count >= 1) {
        *ptr = static_cast<int *>(AllocateElements(static_cast<size_t>(count), sizeof(int)));
    }
}

void FreeMatMem(void *ptrAddress)
{
    // The variable is a double* or an int*; its value is read and cleared as bytes rather than through a
    // void** lvalue, which would alias an object of another pointer type.
    void *block = nullptr;
    (void)memcpy_s(&block, sizeof block, ptrAddress, sizeof block);
    if (block == nullptr) {
        return;
    }
    std::free(block);
    // Clearing the variable makes a second call on it find NULL and return.
    void *const none = nullptr;
    (void)memcpy_s(ptrAddress, sizeof none, &none, sizeof none);
}

// Each argument is the address of a pointer variable, not the block itself. Two variables must not
// hold the same block: clearing one does not clear the other, and the block would be freed twice.
void FreeThreePtr(void *ptrAddress1, void *ptrAddress2, void *ptrAddress3)
{
    FreeMatMem(ptrAddress1);
    FreeMatMem(ptrAddress2);
    FreeMatMem(ptrAddress3);
}

void FreeFivePtr(void *ptrAddress1, void *ptrAddress2, void *ptrAddress3, void *ptrAddress4, void *ptrAddress5)
{
    FreeMatMem(ptrAddress1);
    FreeMatMem(ptrAddress2);
    FreeMatMem(ptrAddress3);
    FreeMatMem(ptrAddress4);
    FreeMatMem(ptrAddress5);
}

double *GetZeros(int rows, int columns)
{
    size_t count = 0;
    if (!DimensionProduct(rows, columns, &count)) {
        return nullptr;
    }
    auto *zeros = static_cast<double *>(AllocateElements(count, sizeof(double)));
    if (zeros != nullptr) {
        ZeroDoubles(zeros, count);
    }
    return zeros;
}

double *GetEye(int n)
{
    size_t count = 0;
    // DimensionProduct would not do here: n = -3 would pass as 9 elements.
    if (!MatrixElementCount(n, n, &count)) {
        return nullptr;
    }
    auto *eye = static_cast<double *>(AllocateElements(count, sizeof(double)));
    if (eye == nullptr) {
        return nullptr;
    }
    ZeroDoubles(eye, count);
    const size_t order = static_cast<size_t>(n);
    for (size_t i = 0; i < order; ++i) {
        // The diagonal has the same index in row-major and column-major order; for n = 3 it is
        // elements 0, 4 and 8.
        eye[i + i * order] = 1.0;
    }
    return eye;
}

// SPDX-License-Identifier: Apache-2.0
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gnsensors/matrix.h"
#include "matrix/mat_codes.h"
#include "matrix/mat_kernels.h"
#include "matrix/mat_storage.h"

namespace {

using gnsensors::matrix::AllocateElements;
using gnsensors::matrix::DimensionProduct;
using gnsensors::matrix::kModeNN;
using gnsensors::matrix::kModeNT;
using gnsensors::matrix::kModeTN;
using gnsensors::matrix::kStatusBadSize;
using gnsensors::matrix::kStatusOk;
using gnsensors::matrix::MatrixElementCount;
using gnsensors::matrix::Product;
using gnsensors::matrix::ProductUpdate;

double *AllocateDoubles(size_t count)
{
    return static_cast<double *>(AllocateElements(count, sizeof(double)));
}

}  // namespace

int MatInvPVT(int pitch, int n, const double *src, double *dst)
{
    size_t count = 0;
    if (!MatrixElementCount(n, n, &count)) {
        return kStatusBadSize;
    }
    double *work = AllocateDoubles(count);
    if (work == nullptr) {
        return kStatusBadSize;
    }
    // src is read whole into the working matrix before dst is written, so dst may be src.
    ReviseMat(work, src, n, n, pitch);
    const int status = MatInv(work, n);
    if (status == kStatusOk) {
        ReviseMatBack(work, dst, n, n, pitch);
    }
    std::free(work);
    return status;
}

int MatMulPVT(int pitchA, int pitchB, int pitchR, int mode, int n, int k, int m, const double *A, const double *B,
              double *R, double alpha, double beta)
{
    size_t countA = 0;
    size_t countB = 0;
    size_t countR = 0;
    // The sizes are the three products alone: with every dimension negative they are all positive, and the
    // call succeeds with nothing to compute (the conversions and the product see rows below 1).
    if (!DimensionProduct(n, m, &countA) || !DimensionProduct(m, k, &countB) || !DimensionProduct(n, k, &countR)) {
        return kStatusBadSize;
    }
    // Stored shapes: A is n x m unless it enters transposed, B is m x k unless it enters transposed; codes
    // outside 0 ... 3 take the transposed shapes, and MatMul then leaves R's copy as it was read.
    const bool plainA = mode == kModeNN || mode == kModeNT;
    const bool plainB = mode == kModeNN || mode == kModeTN;
    double *copyA = AllocateDoubles(countA);
    double *copyB = AllocateDoubles(countB);
    double *copyR = AllocateDoubles(countR);
    if (copyA == nullptr || copyB == nullptr || copyR == nullptr) {
        std::free(copyA);
        std::free(copyB);
        std::free(copyR);
        return kStatusBadSize;
    }
    ReviseMat(copyA, A, plainA ? n : m, plainA ? m : n, pitchA);
    ReviseMat(copyB, B, plainB ? m : k, plainB ? k : m, pitchB);
    ReviseMat(copyR, R, n, k, pitchR);  // R's old values count unless beta counts as zero
    MatMul(mode, n, k, m, copyA, copyB, copyR, alpha, beta);
    ReviseMatBack(copyR, R, n, k, pitchR);
    std::free(copyA);
    std::free(copyB);
    std::free(copyR);
    return kStatusOk;
}

void MatMulPvtAB(int n, int k, int m, const double *A, const double *B, double *R)
{
    if (n < 1 || k < 1 || m < 1) {
        return;
    }
    // Read column-major, the dense row-major R (n x k) is R^T = B^T A^T with B^T stored k x m and A^T m x n.
    const auto rows = static_cast<size_t>(k);
    const auto columns = static_cast<size_t>(n);
    const auto inner = static_cast<size_t>(m);
    Product(false, false, rows, columns, inner, B, A, R, 1.0, 0.0, ProductUpdate::kAccumulate);
}

void MatMulPvtATA(int m, int n, const double *A, double *R)
{
    if (n < 1 || m < 1) {
        return;
    }
    // Read column-major, A is A^T (n x m) and R is R^T: R^T = A^T (A^T)^T, both operands the same storage.
    const size_t order = static_cast<size_t>(n);
    const auto inner = static_cast<size_t>(m);
    Product(false, true, order, order, inner, A, A, R, 1.0, 0.0, ProductUpdate::kAccumulate);
}

void MatPvtIMinusA(int rows, int n, double *M)
{
    // The negation depends on the element count rows*n alone (two negative dimensions give a positive one),
    // the diagonal on n alone. The count is formed exactly in 64 bits, so it never wraps.
    const int64_t count = static_cast<int64_t>(rows) * static_cast<int64_t>(n);
    if (count >= 1) {
        const size_t elements = static_cast<size_t>(count);  // the caller's buffer holds them all
        for (size_t i = 0; i < elements; ++i) {
            M[i] = -M[i];
        }
    }
    if (n < 1) {
        return;
    }
    // The diagonal is taken over all n columns whatever the row count: callers pass rows = n.
    const size_t columns = static_cast<size_t>(n);
    for (size_t i = 0; i < columns; ++i) {
        M[i * columns + i] = M[i * columns + i] + 1.0;
    }
}

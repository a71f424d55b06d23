// SPDX-License-Identifier: Apache-2.0
// The normal matrix of a design matrix kept as strided rows, shared by weighted least squares and dilution of
// precision so that both form H^T W H (W = I for the latter) with the same products.
#ifndef GNSENSORS_ESTIMATION_NORMAL_MATRIX_H
#define GNSENSORS_ESTIMATION_NORMAL_MATRIX_H

#include <cstddef>
#include <cstdint>

#include "gnsensors/matrix.h"
#include "matrix/mat_codes.h"
#include "matrix/mat_storage.h"

namespace gnsensors::estimation {

// ht (n x m column-major) = H^T for the m x n design matrix h with row stride stride: row i of h, n doubles,
// becomes column i of ht.
inline void GatherTransposedDesign(const double *h, int32_t stride, size_t n, size_t m, double *ht)
{
    for (size_t i = 0; i < m; ++i) {
        matrix::CopyDoubles(ht + i * n, h + static_cast<ptrdiff_t>(i) * stride, n);
    }
}

// normal (n x n column-major) = weighted ht^T: element (r, s) is the sum over measurements l, in ascending
// order from 0.0, of weighted(r, l) * H(l, s). weighted is H^T W, or ht itself for unit weights.
inline void FormNormalMatrix(const double *weighted, const double *ht, size_t n, size_t m, double *normal)
{
    const auto order = static_cast<int>(n);
    MatMul(matrix::kModeNT, order, order, static_cast<int>(m), weighted, ht, normal, 1.0, 0.0);
}

// Trace of the n x n column-major a: its diagonal summed from 0.0 in ascending order.
inline double Trace(const double *a, size_t n)
{
    double trace = 0.0;
    for (size_t k = 0; k < n; ++k) {
        trace += a[k + k * n];
    }
    return trace;
}

}  // namespace gnsensors::estimation

#endif  // GNSENSORS_ESTIMATION_NORMAL_MATRIX_H

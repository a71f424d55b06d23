// SPDX-License-Identifier: Apache-2.0
// Products with a sparse operand that skip the terms whose entry of that operand is exactly zero (of either
// sign), with the dense products' bits.
//
// Why the bits are kept: each sum starts at +0.0 and the other operand is finite (the caller checks it), so a
// skipped term is a product of a finite value and a zero: a zero. A running sum that starts at +0.0 is never
// -0.0 (+0.0 plus a zero of either sign is +0.0, a sum of non-zero terms that cancels exactly is +0.0 in round
// to nearest, and a non-zero sum plus a zero is itself), so adding a zero to it changes no bit, and skipping
// the term leaves every later operation as it was. Not for products whose sums start at an old value of R
// (ProductUpdate::kAccumulate): a sum starting at -0.0 would turn into +0.0 by adding a zero.
#ifndef GNSENSORS_MATRIX_SPARSE_PRODUCTS_H
#define GNSENSORS_MATRIX_SPARSE_PRODUCTS_H

#include <cstddef>

#include "matrix/mat_kernels.h"

namespace gnsensors::matrix {

// Non-zero entries of op(B) (m x k, op the transpose when transposeB: B stored k x m, else m x k), as a count
// against the element count m * k.
size_t CountNonZeros(bool transposeB, size_t k, size_t m, const double *B);

// Whether skipping zeros pays for a product whose sparse operand has nonZeros of count entries.
bool SparseEnough(size_t nonZeros, size_t count);

// R (n x k) = alpha * A op(B) (update kOverwrite) or alpha * A op(B) + beta * R (kScale); A n x m as stored,
// every entry finite; op(B) m x k as for CountNonZeros, its zeros skipped. index and values: m entries of
// scratch each, for a column's non-zero entries as (row, value) pairs.
void SparseRightProduct(bool transposeB, size_t n, size_t k, size_t m, const double *A, const double *B, double *R,
                        double alpha, double beta, ProductUpdate update, size_t *index, double *values);

// R (n x k) = alpha * A^T B (kOverwrite) or alpha * A^T B + beta * R (kScale); A stored m x n, its zeros
// skipped; B m x k, every entry finite. index: m entries of scratch.
void SparseTransposedLeftProduct(size_t n, size_t k, size_t m, const double *A, const double *B, double *R,
                                 double alpha, double beta, ProductUpdate update, size_t *index);

}  // namespace gnsensors::matrix

#endif  // GNSENSORS_MATRIX_SPARSE_PRODUCTS_H

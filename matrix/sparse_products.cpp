// SPDX-License-Identifier: Apache-2.0
#include "matrix/sparse_products.h"

#include "matrix/kernel_variants.h"
#include "matrix/simd2.h"

namespace gnsensors::matrix {
namespace GNS_KERNEL_NS {

namespace {

using simd2::Vec;

// Rows per register block of SparseRightProduct: four two-row registers.
constexpr size_t kBlockPairs = 4;

inline double OpB(bool transposeB, size_t k, size_t m, const double *B, size_t x, size_t j)
{
    return transposeB ? B[j + x * k] : B[x + j * m];
}

inline Vec Finish(Vec sum, const double *r, double alpha, double beta, ProductUpdate update)
{
    const Vec scaled = simd2::Mul(sum, simd2::Splat(alpha));
    return update == ProductUpdate::kScale ? simd2::Add(scaled, simd2::Mul(simd2::Load(r), simd2::Splat(beta)))
                                           : scaled;
}

inline double Finish(double sum, double r, double alpha, double beta, ProductUpdate update)
{
    return update == ProductUpdate::kScale ? sum * alpha + r * beta : sum * alpha;
}

// Rows i0 ... i0 + 2*kPairs - 1 of column j from the non-zero terms listed in index.
template <size_t kPairs>
void SparseRows(size_t n, const double *A, const double *bColumn, const size_t *index, size_t count, double *r,
                size_t i0, double alpha, double beta, ProductUpdate update)
{
    Vec sum[kPairs];
    for (size_t p = 0; p < kPairs; ++p) {
        sum[p] = simd2::Splat(0.0);
    }
    for (size_t e = 0; e < count; ++e) {
        const size_t x = index[e];
        const Vec b = simd2::Splat(bColumn[e]);
        const double *a = A + i0 + x * n;
        for (size_t p = 0; p < kPairs; ++p) {
            sum[p] = simd2::Add(sum[p], simd2::Mul(simd2::Load(a + 2 * p), b));
        }
    }
    for (size_t p = 0; p < kPairs; ++p) {
        simd2::Store(r + i0 + 2 * p, Finish(sum[p], r + i0 + 2 * p, alpha, beta, update));
    }
}

}  // namespace

}  // namespace GNS_KERNEL_NS

// The helpers without vectors, compiled once.
#if !defined(GNS_KERNEL_COPY)

using GNS_KERNEL_NS::Finish;

size_t CountNonZeros(bool transposeB, size_t k, size_t m, const double *B)
{
    (void)transposeB;  // the count does not depend on the layout
    size_t count = 0;
    for (size_t e = 0; e < k * m; ++e) {
        count += B[e] != 0.0 ? 1 : 0;
    }
    return count;
}

bool SparseEnough(size_t nonZeros, size_t count)
{
    // At most one entry in eight non-zero: below that the skipped work outweighs the lost tiling.
    return nonZeros <= count / 8;
}

void SparseTransposedLeftProduct(size_t n, size_t k, size_t m, const double *A, const double *B, double *R,
                                 double alpha, double beta, ProductUpdate update, size_t *index)
{
    for (size_t i = 0; i < n; ++i) {
        const double *a = A + i * m;  // column i of A: row i of A^T
        size_t count = 0;
        for (size_t x = 0; x < m; ++x) {
            if (a[x] != 0.0) {
                index[count++] = x;
            }
        }
        for (size_t j = 0; j < k; ++j) {
            const double *b = B + j * m;
            double sum = 0.0;
            for (size_t e = 0; e < count; ++e) {
                const size_t x = index[e];
                sum = sum + a[x] * b[x];
            }
            double &r = R[i + j * n];
            r = Finish(sum, r, alpha, beta, update);
        }
    }
}

#endif  // !GNS_KERNEL_COPY

namespace GNS_KERNEL_NS {

void SparseRightProduct(bool transposeB, size_t n, size_t k, size_t m, const double *A, const double *B, double *R,
                        double alpha, double beta, ProductUpdate update, size_t *index, double *values)
{
    // The non-zero entries of a column are gathered as (row, value) pairs: rows in index, values in values.
    for (size_t j = 0; j < k; ++j) {
        size_t count = 0;
        for (size_t x = 0; x < m; ++x) {
            const double b = OpB(transposeB, k, m, B, x, j);
            if (b != 0.0) {
                index[count] = x;
                values[count] = b;
                ++count;
            }
        }
        double *r = R + j * n;
        size_t i = 0;
        for (; i + 2 * kBlockPairs <= n; i += 2 * kBlockPairs) {
            SparseRows<kBlockPairs>(n, A, values, index, count, r, i, alpha, beta, update);
        }
        for (; i + 2 <= n; i += 2) {
            SparseRows<1>(n, A, values, index, count, r, i, alpha, beta, update);
        }
        if (i < n) {
            double sum = 0.0;
            for (size_t e = 0; e < count; ++e) {
                sum = sum + A[i + index[e] * n] * values[e];
            }
            r[i] = Finish(sum, r[i], alpha, beta, update);
        }
    }
}

}  // namespace GNS_KERNEL_NS
}  // namespace gnsensors::matrix

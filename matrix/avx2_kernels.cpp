// SPDX-License-Identifier: Apache-2.0
// The four-lane products of x86-64 CPUs with AVX2: the tiles of mat_kernels.cpp with four rows of op(A) to a
// register instead of two. This is the only source compiled with -mavx2 (and never with -mfma): every
// multiply and add is its own separately rounded instruction, the four lanes hold four different output
// elements, and each element's sum runs over the inner index in ascending order from the same start, so
// every element gets exactly the operations of the in-order loop. Only simd_dispatch.cpp's choice calls
// here, and only on a CPU that runs AVX2. Nothing here is inline in a header: no function of this file can
// stand in for another source's copy at link time.
#include <immintrin.h>

#include <cstddef>

#include "matrix/kernel_variants.h"

namespace gnsensors::matrix::avx2 {

namespace {

// The register types, one element per lane: four rows, two rows (the last pair), one row (the last row).
struct Lanes4 {
    using V = __m256d;
    static constexpr size_t kWidth = 4;
    static V Load(const double *p) { return _mm256_loadu_pd(p); }
    static V Broadcast(const double *p) { return _mm256_broadcast_sd(p); }
    static V Splat(double v) { return _mm256_set1_pd(v); }
    static void Store(double *p, V v) { _mm256_storeu_pd(p, v); }
    static V Add(V a, V b) { return _mm256_add_pd(a, b); }
    static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
};

struct Lanes2 {
    using V = __m128d;
    static constexpr size_t kWidth = 2;
    static V Load(const double *p) { return _mm_loadu_pd(p); }
    static V Broadcast(const double *p) { return _mm_load1_pd(p); }
    static V Splat(double v) { return _mm_set1_pd(v); }
    static void Store(double *p, V v) { _mm_storeu_pd(p, v); }
    static V Add(V a, V b) { return _mm_add_pd(a, b); }
    static V Mul(V a, V b) { return _mm_mul_pd(a, b); }
};

struct Lanes1 {
    using V = double;
    static constexpr size_t kWidth = 1;
    static V Load(const double *p) { return *p; }
    static V Broadcast(const double *p) { return *p; }
    static V Splat(double v) { return v; }
    static void Store(double *p, V v) { *p = v; }
    static V Add(V a, V b) { return a + b; }
    static V Mul(V a, V b) { return a * b; }
};

#define GNS_UNROLL_TILE _Pragma("GCC unroll 16")

// Tile: kTileGroups four-row registers by kTileColumns columns, 12 running sums in registers (measured best on
// x86-64: fewer loads per multiply than 2 x 4, no spills unlike 3 x 4); a single column takes more rows.
constexpr size_t kTileGroups = 2;
constexpr size_t kTileColumns = 6;
constexpr size_t kVectorGroups = 4;

// op(A)(i, x) = A[i + x*n]; op(B)(x, j) = B[x + j*m], or B[j + x*k] transposed.
template <bool kTransposeB>
struct Operands {
    const double *A;
    const double *B;
    size_t n;
    size_t k;
    size_t m;

    const double *BPtr(size_t x, size_t j) const { return kTransposeB ? B + j + x * k : B + x + j * m; }
};

struct Result {
    double *R;
    size_t rowStep;
    size_t columnStep;
    double alpha;
    double beta;
    ProductUpdate update;

    double *At(size_t i, size_t j) const { return R + i * rowStep + j * columnStep; }

    // Rows i ... i + width - 1 of column j.
    template <class L>
    typename L::V Load(size_t i, size_t j) const
    {
        if (rowStep == 1) {
            return L::Load(At(i, j));
        }
        double v[L::kWidth];
        for (size_t l = 0; l < L::kWidth; ++l) {
            v[l] = *At(i + l, j);
        }
        return L::Load(v);
    }

    template <class L>
    void Store(size_t i, size_t j, typename L::V value) const
    {
        if (rowStep == 1) {
            L::Store(At(i, j), value);
            return;
        }
        double v[L::kWidth];
        L::Store(v, value);
        for (size_t l = 0; l < L::kWidth; ++l) {
            *At(i + l, j) = v[l];
        }
    }

    // The element's update rule, as mat_kernels.cpp applies it.
    template <class L>
    typename L::V Finish(typename L::V sum, size_t i, size_t j) const
    {
        switch (update) {
            case ProductUpdate::kOverwrite:
                return L::Mul(sum, L::Splat(alpha));
            case ProductUpdate::kScale:
                return L::Add(L::Mul(sum, L::Splat(alpha)), L::Mul(Load<L>(i, j), L::Splat(beta)));
            case ProductUpdate::kAccumulate:
            default:
                return sum;
        }
    }
};

// Columns j0 ... j0 + kColumns - 1 of op(B) for inner indices below kPackedDepth, in the order the tile reads
// them (12 KiB of stack).
constexpr size_t kPackedDepth = 256;

// Rows i0 ... i0 + kGroups*width - 1 by columns j0 ... j0 + kColumns - 1; op(B) read from packed (kColumns
// values per inner index) when it is not null.
template <class L, size_t kGroups, size_t kColumns, bool kTransposeB>
void Tile(const Operands<kTransposeB> &op, const Result &out, size_t i0, size_t j0, const double *packed)
{
    using V = typename L::V;
    constexpr size_t w = L::kWidth;
    V sum[kGroups][kColumns];
    GNS_UNROLL_TILE
    for (size_t c = 0; c < kColumns; ++c) {
        GNS_UNROLL_TILE
        for (size_t g = 0; g < kGroups; ++g) {
            sum[g][c] = out.update == ProductUpdate::kAccumulate ? out.Load<L>(i0 + w * g, j0 + c) : L::Splat(0.0);
        }
    }
    // Locals, so that the loop keeps its strides and bounds in registers.
    const size_t n = op.n;
    const size_t m = op.m;
    const double *a = op.A + i0;
    if (packed != nullptr) {
        const double *b = packed;
        _Pragma("GCC unroll 4")
        for (size_t x = 0; x < m; ++x, a += n, b += kColumns) {
            V av[kGroups];
            GNS_UNROLL_TILE
            for (size_t g = 0; g < kGroups; ++g) {
                av[g] = L::Load(a + w * g);
            }
            GNS_UNROLL_TILE
            for (size_t c = 0; c < kColumns; ++c) {
                const V bv = L::Broadcast(b + c);
                GNS_UNROLL_TILE
                for (size_t g = 0; g < kGroups; ++g) {
                    sum[g][c] = L::Add(sum[g][c], L::Mul(av[g], bv));
                }
            }
        }
    } else {
        // Column j0 + c of op(B) at b + c * columnStep, the next inner index at b + innerStep.
        const double *b = op.BPtr(0, j0);
        const size_t columnStep = kTransposeB ? 1 : m;
        const size_t innerStep = kTransposeB ? op.k : 1;
        _Pragma("GCC unroll 4")
        for (size_t x = 0; x < m; ++x, a += n, b += innerStep) {
            V av[kGroups];
            GNS_UNROLL_TILE
            for (size_t g = 0; g < kGroups; ++g) {
                av[g] = L::Load(a + w * g);
            }
            GNS_UNROLL_TILE
            for (size_t c = 0; c < kColumns; ++c) {
                const V bv = L::Broadcast(b + c * columnStep);
                GNS_UNROLL_TILE
                for (size_t g = 0; g < kGroups; ++g) {
                    sum[g][c] = L::Add(sum[g][c], L::Mul(av[g], bv));
                }
            }
        }
    }
    GNS_UNROLL_TILE
    for (size_t c = 0; c < kColumns; ++c) {
        GNS_UNROLL_TILE
        for (size_t g = 0; g < kGroups; ++g) {
            out.Store<L>(i0 + w * g, j0 + c, out.Finish<L>(sum[g][c], i0 + w * g, j0 + c));
        }
    }
}

// Columns j0 ... j0 + kColumns - 1 over all rows: the widest tiles first, then single four-row registers, a
// last pair and a last row.
template <size_t kColumns, bool kTransposeB>
void Rows(const Operands<kTransposeB> &op, const Result &out, size_t j0, const double *packed)
{
    constexpr size_t kGroups = kColumns == 1 ? kVectorGroups : kTileGroups;
    size_t i = 0;
    for (; i + 4 * kGroups <= op.n; i += 4 * kGroups) {
        Tile<Lanes4, kGroups, kColumns>(op, out, i, j0, packed);
    }
    for (; i + 4 <= op.n; i += 4) {
        Tile<Lanes4, 1, kColumns>(op, out, i, j0, packed);
    }
    for (; i + 2 <= op.n; i += 2) {
        Tile<Lanes2, 1, kColumns>(op, out, i, j0, packed);
    }
    if (i < op.n) {
        Tile<Lanes1, 1, kColumns>(op, out, i, j0, packed);
    }
}

// A full column panel with op(B)'s columns packed first: several row tiles read them, and in B they are
// strided (plain) or one row of B apart per inner index (transposed). Out of line, so that only its calls
// take the copy's stack.
template <bool kTransposeB>
__attribute__((noinline)) void PackedRows(const Operands<kTransposeB> &op, const Result &out, size_t j0)
{
    alignas(32) double packed[kPackedDepth * kTileColumns];
    double *p = packed;
    for (size_t x = 0; x < op.m; ++x) {
        GNS_UNROLL_TILE
        for (size_t c = 0; c < kTileColumns; ++c) {
            *p++ = *op.BPtr(x, j0 + c);
        }
    }
    Rows<kTileColumns>(op, out, j0, packed);
}

template <bool kTransposeB>
void ProductOf(const Operands<kTransposeB> &op, const Result &out)
{
    // The panel is packed when the inner dimension fits the copy and enough row tiles share it.
    const bool pack = op.m <= kPackedDepth && op.n >= 4 * kTileGroups;
    size_t j = 0;
    for (; j + kTileColumns <= op.k; j += kTileColumns) {
        if (pack) {
            PackedRows(op, out, j);
        } else {
            Rows<kTileColumns>(op, out, j, nullptr);
        }
    }
    switch (op.k - j) {
        case 5:
            Rows<5>(op, out, j, nullptr);
            break;
        case 4:
            Rows<4>(op, out, j, nullptr);
            break;
        case 3:
            Rows<3>(op, out, j, nullptr);
            break;
        case 2:
            Rows<2>(op, out, j, nullptr);
            break;
        case 1:
            Rows<1>(op, out, j, nullptr);
            break;
        default:
            break;
    }
}

// The block of op(A)'s rows copied column-major for TransposedABlocks (16 KiB of stack, with the packed
// columns' 12 KiB 28 KiB at most).
constexpr size_t kTransposedBlockSize = 2048;
static_assert(kTransposedBlockSize / kBlockDepth >= 4 * kTileGroups, "a full-depth block holds a row tile");

// Rows i0 ... i0 + kGroups*width - 1 of column r of SparseRightProduct from the count non-zero terms listed in
// index and values (sparse_products.cpp's SparseRows on four lanes).
template <class L, size_t kGroups>
void SparseRows(size_t n, const double *A, const double *values, const size_t *index, size_t count, double *r,
                size_t i0, double alpha, double beta, ProductUpdate update)
{
    using V = typename L::V;
    constexpr size_t w = L::kWidth;
    V sum[kGroups];
    GNS_UNROLL_TILE
    for (size_t g = 0; g < kGroups; ++g) {
        sum[g] = L::Splat(0.0);
    }
    for (size_t e = 0; e < count; ++e) {
        const V b = L::Broadcast(values + e);
        const double *a = A + i0 + index[e] * n;
        GNS_UNROLL_TILE
        for (size_t g = 0; g < kGroups; ++g) {
            sum[g] = L::Add(sum[g], L::Mul(L::Load(a + w * g), b));
        }
    }
    GNS_UNROLL_TILE
    for (size_t g = 0; g < kGroups; ++g) {
        double *out = r + i0 + w * g;
        const V scaled = L::Mul(sum[g], L::Splat(alpha));
        L::Store(out, update == ProductUpdate::kScale ? L::Add(scaled, L::Mul(L::Load(out), L::Splat(beta)))
                                                      : scaled);
    }
}

}  // namespace

void SparseRightProduct(bool transposeB, size_t n, size_t k, size_t m, const double *A, const double *B, double *R,
                        double alpha, double beta, ProductUpdate update, size_t *index, double *values)
{
    // As sparse_products.cpp: each column's non-zero entries gathered as (row, value) pairs.
    for (size_t j = 0; j < k; ++j) {
        size_t count = 0;
        for (size_t x = 0; x < m; ++x) {
            const double b = transposeB ? B[j + x * k] : B[x + j * m];
            if (b != 0.0) {
                index[count] = x;
                values[count] = b;
                ++count;
            }
        }
        double *r = R + j * n;
        size_t i = 0;
        for (; i + 4 * kVectorGroups <= n; i += 4 * kVectorGroups) {
            SparseRows<Lanes4, kVectorGroups>(n, A, values, index, count, r, i, alpha, beta, update);
        }
        for (; i + 4 <= n; i += 4) {
            SparseRows<Lanes4, 1>(n, A, values, index, count, r, i, alpha, beta, update);
        }
        for (; i + 2 <= n; i += 2) {
            SparseRows<Lanes2, 1>(n, A, values, index, count, r, i, alpha, beta, update);
        }
        if (i < n) {
            SparseRows<Lanes1, 1>(n, A, values, index, count, r, i, alpha, beta, update);
        }
    }
}

void Tiles(bool transposeB, size_t n, size_t k, size_t m, const double *A, const double *B, double *R,
           size_t rowStep, size_t columnStep, double alpha, double beta, ProductUpdate update)
{
    const Result out{R, rowStep, columnStep, alpha, beta, update};
    if (transposeB) {
        ProductOf(Operands<true>{A, B, n, k, m}, out);
    } else {
        ProductOf(Operands<false>{A, B, n, k, m}, out);
    }
}

void TransposedABlocks(size_t n, size_t k, size_t m, const double *A, const double *B, double *R, double alpha,
                       double beta, ProductUpdate update)
{
    alignas(32) double block[kTransposedBlockSize];
    // Whole row tiles per block (a last, partial block may have fewer): m <= 64 gives at least 32 rows,
    // m <= kBlockDepth at least 8.
    const size_t blockRows = kTransposedBlockSize / m / (4 * kTileGroups) * (4 * kTileGroups);
    for (size_t i0 = 0; i0 < n; i0 += blockRows) {
        const size_t rows = n - i0 < blockRows ? n - i0 : blockRows;
        // A row tile at a time: sequential reads from its rows, one short run of writes per inner index.
        size_t i = 0;
        for (; i + 4 * kTileGroups <= rows; i += 4 * kTileGroups) {
            const double *a = A + (i0 + i) * m;
            for (size_t x = 0; x < m; ++x) {
                GNS_UNROLL_TILE
                for (size_t r = 0; r < 4 * kTileGroups; ++r) {
                    block[i + r + x * rows] = a[x + r * m];
                }
            }
        }
        for (; i < rows; ++i) {
            const double *a = A + (i0 + i) * m;
            for (size_t x = 0; x < m; ++x) {
                block[i + x * rows] = a[x];
            }
        }
        ProductOf(Operands<false>{block, B, rows, k, m}, Result{R + i0, 1, n, alpha, beta, update});
    }
}

}  // namespace gnsensors::matrix::avx2

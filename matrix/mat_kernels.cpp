// SPDX-License-Identifier: Apache-2.0
// The fast kernels of the matrix family.
//
// The defined order comes first: every element of a product is one running sum that starts at 0.0 (or at R's
// old value where a function accumulates), adds a*b for the inner index 0, 1, 2, ... and is then scaled;
// every LU and substitution element is one running difference taken in the order of its defining loop.
// Nothing below changes an element's operations or their order; multiplies and adds stay separate.
//
// The tiling comes second: a tile keeps several independent elements' running sums in registers at once, two
// to a SIMD register (simd2.h), so that one load of an operand serves several sums and the sums' dependent
// adds overlap. Operands are read along the direction in which they are contiguous wherever the layout
// allows it; where it does not (A transposed times B), the rows of op(A) are first copied into a layout that does.
#include "matrix/mat_kernels.h"

#include <cfloat>
#include <cmath>
#include <cstddef>

#include "matrix/kernel_variants.h"
#include "matrix/mat_codes.h"
#include "matrix/simd2.h"

// The build on the two-lane vectors hands the larger products to the four-lane kernels when asked (wide).
#if defined(GNS_HAVE_AVX2_KERNELS) && !defined(GNS_KERNEL_COPY)
#define GNS_KERNEL_WIDE 1
#endif

namespace gnsensors::matrix {
namespace GNS_KERNEL_NS {

namespace {

using simd2::Vec;

// Loops over the elements of a tile are unrolled whole, so that its running sums live in registers.
#define GNS_UNROLL_TILE _Pragma("GCC unroll 16")

// A pivot of at most this magnitude, or a NaN pivot, makes the matrix singular. The test is absolute, not
// relative to the row scales: callers rely on matrices of uniformly tiny entries being refused.
constexpr double kPivotThreshold = 1e-12;

// ---- Products -----------------------------------------------------------------------------------------------

// Tile sizes: kProductPairs two-row registers by kProductColumns columns; a single column takes more rows.
constexpr size_t kProductPairs = 2;
constexpr size_t kProductColumns = 4;
constexpr size_t kVectorPairs = 4;

template <bool kTransposeA, bool kTransposeB>
struct ProductOperands {
    const double *A;
    const double *B;
    size_t n;
    size_t k;
    size_t m;

    // op(A)(i, x) and op(B)(x, j).
    const double *APtr(size_t i, size_t x) const { return kTransposeA ? A + x + i * m : A + i + x * n; }
    double BAt(size_t x, size_t j) const { return kTransposeB ? B[j + x * k] : B[x + j * m]; }
    // op(A)(i, x) and op(A)(i + 1, x) in one register.
    Vec APair(size_t i, size_t x) const
    {
        return kTransposeA ? simd2::LoadPair(APtr(i, x), APtr(i + 1, x)) : simd2::Load(APtr(i, x));
    }
};

// Where the elements go: element (i, j) of the computed product at R[i * rowStep + j * columnStep], so that
// a product can also be formed as its transpose (rowStep n, columnStep 1).
struct ProductResult {
    double *R;
    size_t rowStep;
    size_t columnStep;
    double alpha;
    double beta;
    ProductUpdate update;

    double *At(size_t i, size_t j) const { return R + i * rowStep + j * columnStep; }
    Vec LoadPair(size_t i, size_t j) const
    {
        return rowStep == 1 ? simd2::Load(At(i, j)) : simd2::LoadPair(At(i, j), At(i + 1, j));
    }
    void StorePair(size_t i, size_t j, Vec v) const
    {
        if (rowStep == 1) {
            simd2::Store(At(i, j), v);
        } else {
            simd2::StorePair(At(i, j), At(i + 1, j), v);
        }
    }
};

inline Vec FinishPair(const ProductResult &out, Vec sum, size_t i, size_t j)
{
    switch (out.update) {
        case ProductUpdate::kOverwrite:
            return simd2::Mul(sum, simd2::Splat(out.alpha));
        case ProductUpdate::kScale:
            return simd2::Add(simd2::Mul(sum, simd2::Splat(out.alpha)),
                              simd2::Mul(out.LoadPair(i, j), simd2::Splat(out.beta)));
        case ProductUpdate::kAccumulate:
        default:
            return sum;
    }
}

inline double FinishOne(const ProductResult &out, double sum, double r)
{
    switch (out.update) {
        case ProductUpdate::kOverwrite:
            return sum * out.alpha;
        case ProductUpdate::kScale:
            return sum * out.alpha + r * out.beta;
        case ProductUpdate::kAccumulate:
        default:
            return sum;
    }
}

// Columns j0 ... j0 + kColumns - 1 of op(B) for inner indices below kPackedDepth, each value repeated in both
// lanes of a register-sized pair, in the order the tile reads them: one aligned load per use, no shuffles.
// The copy takes 16 KiB of stack.
constexpr size_t kPackedDepth = 256;

template <size_t kColumns>
struct PackedColumns {
    alignas(16) double pairs[kPackedDepth * kColumns * 2];
};

template <size_t kColumns, bool kTransposeA, bool kTransposeB>
void PackColumns(const ProductOperands<kTransposeA, kTransposeB> &op, size_t j0, PackedColumns<kColumns> *packed)
{
    double *out = packed->pairs;
    for (size_t x = 0; x < op.m; ++x) {
        for (size_t c = 0; c < kColumns; ++c) {
            const double b = op.BAt(x, j0 + c);
            out[0] = b;
            out[1] = b;
            out += 2;
        }
    }
}

// Rows i0 ... i0 + 2*kPairs - 1 by columns j0 ... j0 + kColumns - 1; op(B) read from the packed copy when
// there is one.
template <size_t kPairs, size_t kColumns, bool kPacked, bool kTransposeA, bool kTransposeB>
void ProductTile(const ProductOperands<kTransposeA, kTransposeB> &op, const ProductResult &out, size_t i0,
                 size_t j0, const PackedColumns<kColumns> *packed)
{
    Vec sum[kPairs][kColumns];
    GNS_UNROLL_TILE
    for (size_t c = 0; c < kColumns; ++c) {
        GNS_UNROLL_TILE
        for (size_t p = 0; p < kPairs; ++p) {
            sum[p][c] = out.update == ProductUpdate::kAccumulate
                            ? out.LoadPair(i0 + 2 * p, j0 + c)
                            : simd2::Splat(0.0);
        }
    }
    const double *pairs = kPacked ? packed->pairs : nullptr;
    _Pragma("GCC unroll 4")
    for (size_t x = 0; x < op.m; ++x) {
        Vec a[kPairs];
        GNS_UNROLL_TILE
        for (size_t p = 0; p < kPairs; ++p) {
            a[p] = op.APair(i0 + 2 * p, x);
        }
        GNS_UNROLL_TILE
        for (size_t c = 0; c < kColumns; ++c) {
            const Vec b = kPacked ? simd2::Load(pairs + 2 * (x * kColumns + c)) : simd2::Splat(op.BAt(x, j0 + c));
            GNS_UNROLL_TILE
            for (size_t p = 0; p < kPairs; ++p) {
                sum[p][c] = simd2::Add(sum[p][c], simd2::Mul(a[p], b));
            }
        }
    }
    GNS_UNROLL_TILE
    for (size_t c = 0; c < kColumns; ++c) {
        GNS_UNROLL_TILE
        for (size_t p = 0; p < kPairs; ++p) {
            out.StorePair(i0 + 2 * p, j0 + c, FinishPair(out, sum[p][c], i0 + 2 * p, j0 + c));
        }
    }
}

// The single row i0 by columns j0 ... j0 + kColumns - 1.
template <size_t kColumns, bool kTransposeA, bool kTransposeB>
void ProductRow(const ProductOperands<kTransposeA, kTransposeB> &op, const ProductResult &out, size_t i0, size_t j0)
{
    double sum[kColumns];
    GNS_UNROLL_TILE
    for (size_t c = 0; c < kColumns; ++c) {
        sum[c] = out.update == ProductUpdate::kAccumulate ? *out.At(i0, j0 + c) : 0.0;
    }
    for (size_t x = 0; x < op.m; ++x) {
        const double a = *op.APtr(i0, x);
        GNS_UNROLL_TILE
        for (size_t c = 0; c < kColumns; ++c) {
            sum[c] = sum[c] + a * op.BAt(x, j0 + c);
        }
    }
    GNS_UNROLL_TILE
    for (size_t c = 0; c < kColumns; ++c) {
        double &r = *out.At(i0, j0 + c);
        r = FinishOne(out, sum[c], r);
    }
}

// Columns j0 ... j0 + kColumns - 1 over all rows: the widest row tiles first, then pairs, then a last row.
template <size_t kColumns, bool kPacked, bool kTransposeA, bool kTransposeB>
void ProductRows(const ProductOperands<kTransposeA, kTransposeB> &op, const ProductResult &out, size_t j0,
                 const PackedColumns<kColumns> *packed)
{
    constexpr size_t kPairs = kColumns == 1 ? kVectorPairs : kProductPairs;
    size_t i = 0;
    for (; i + 2 * kPairs <= op.n; i += 2 * kPairs) {
        ProductTile<kPairs, kColumns, kPacked>(op, out, i, j0, packed);
    }
    for (; i + 2 <= op.n; i += 2) {
        ProductTile<1, kColumns, kPacked>(op, out, i, j0, packed);
    }
    if (i < op.n) {
        ProductRow<kColumns>(op, out, i, j0);
    }
}

// A full column panel serving several row tiles, with op(B) packed first. Kept out of line so that the packed
// copy's stack space is taken only by the calls that use it.
template <bool kTransposeA, bool kTransposeB>
__attribute__((noinline)) void PackedProductRows(const ProductOperands<kTransposeA, kTransposeB> &op,
                                                 const ProductResult &out, size_t j0)
{
    PackedColumns<kProductColumns> packed;
    PackColumns(op, j0, &packed);
    ProductRows<kProductColumns, true>(op, out, j0, &packed);
}

bool PacksColumns(size_t n, size_t m);

template <size_t kColumns, bool kTransposeA, bool kTransposeB>
void ProductColumns(const ProductOperands<kTransposeA, kTransposeB> &op, const ProductResult &out, size_t j0)
{
    if constexpr (kColumns == kProductColumns) {
        if (PacksColumns(op.n, op.m)) {
            PackedProductRows(op, out, j0);
            return;
        }
    }
    ProductRows<kColumns, false>(op, out, j0, nullptr);
}

template <bool kTransposeA, bool kTransposeB>
void ProductOf(const ProductOperands<kTransposeA, kTransposeB> &op, const ProductResult &out)
{
    size_t j = 0;
    for (; j + kProductColumns <= op.k; j += kProductColumns) {
        ProductColumns<kProductColumns>(op, out, j);
    }
    switch (op.k - j) {
        case 3:
            ProductColumns<3>(op, out, j);
            break;
        case 2:
            ProductColumns<2>(op, out, j);
            break;
        case 1:
            ProductColumns<1>(op, out, j);
            break;
        default:
            break;
    }
}

// R = A^T B, A stored m x n: op(A)(i, x) = A[x + i*m] is contiguous along x only, so a tile's two-row register
// would need two gathered loads. Instead the rows of op(A) are copied, a block of them at a time, into a
// column-major block (row i, inner index x at block[i + x*rows]) and the block is multiplied with B as the
// plain product, whose tiles load two rows at once. A copy moves values without rounding them, and every
// element still gets s = start + a(i,0)*b(0,j) + a(i,1)*b(1,j) + ... with a from A and b from B, as before.
// Each block is multiplied as a whole, so B's columns are packed once per block. The block takes 16 KiB of
// stack, on top of the plain product's packed columns (16 KiB, PackedProductRows): 32 KiB at most in this mode,
// kept small for engine threads with small stacks.
constexpr size_t kTransposedBlockSize = 2048;

// Rows per block for inner dimension m (1 ... kTransposedDepth): whole row tiles (a last, partial block may
// have fewer).
constexpr size_t TransposedBlockRows(size_t m)
{
    return kTransposedBlockSize / m / (2 * kProductPairs) * (2 * kProductPairs);
}
// The deepest inner dimension that takes the copy (ChooseProductPath). A block then holds at least 32 rows, so
// B's columns are repacked at most once per 32 rows; deeper products would repack them so often that the
// gathered tiles win.
constexpr size_t kTransposedDepth = 64;
static_assert(TransposedBlockRows(kTransposedDepth) >= 32, "a full-depth block holds 32 rows");

__attribute__((noinline)) void TransposedAProduct(size_t n, size_t k, size_t m, const double *A, const double *B,
                                                  const ProductResult &out)
{
    alignas(16) double block[kTransposedBlockSize];
    const size_t blockRows = TransposedBlockRows(m);
    for (size_t i0 = 0; i0 < n; i0 += blockRows) {
        const size_t rows = n - i0 < blockRows ? n - i0 : blockRows;
        // A row tile at a time: sequential reads from its rows, one short run of writes per inner index.
        size_t i = 0;
        for (; i + 2 * kProductPairs <= rows; i += 2 * kProductPairs) {
            const double *a = A + (i0 + i) * m;
            for (size_t x = 0; x < m; ++x) {
                GNS_UNROLL_TILE
                for (size_t r = 0; r < 2 * kProductPairs; ++r) {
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
        const ProductResult part{out.At(i0, 0), out.rowStep, out.columnStep, out.alpha, out.beta, out.update};
        ProductOf(ProductOperands<false, false>{block, B, rows, k, m}, part);
    }
}

// ---- Small products -----------------------------------------------------------------------------------------
//
// Every dimension at most kSmallDimension: the row count is a compile-time constant, so a column's running sums
// sit in registers (two rows to one, the last of an odd count alone) with no tile bookkeeping, packing or
// run-time choice in the inner loop, and the update rule is fixed at compile time. Two columns at a time share
// each load of op(A).

constexpr size_t kSmallDimension = 8;

// kFixedOrder non-zero: the product is kFixedOrder square, columns and inner dimension fixed as well, so that
// the whole product unrolls (the engine's 3 x 3 and 4 x 4 ones).
template <size_t kRows, bool kTransposeA, bool kTransposeB, ProductUpdate kUpdate, size_t kFixedOrder = 0>
struct SmallProduct {
    static constexpr size_t kPairs = kRows / 2;
    static constexpr bool kOdd = kRows % 2 != 0;

    const ProductOperands<kTransposeA, kTransposeB> op;
    double *R;
    double alpha;
    double beta;

    Vec Finish(Vec sum, const double *r) const
    {
        if constexpr (kUpdate == ProductUpdate::kOverwrite) {
            return simd2::Mul(sum, simd2::Splat(alpha));
        } else if constexpr (kUpdate == ProductUpdate::kScale) {
            return simd2::Add(simd2::Mul(sum, simd2::Splat(alpha)), simd2::Mul(simd2::Load(r), simd2::Splat(beta)));
        } else {
            return sum;
        }
    }

    double Finish(double sum, double r) const
    {
        if constexpr (kUpdate == ProductUpdate::kOverwrite) {
            return sum * alpha;
        } else if constexpr (kUpdate == ProductUpdate::kScale) {
            return sum * alpha + r * beta;
        } else {
            return sum;
        }
    }

    // The terms of inner index x for columns j0 ... j0 + kColumns - 1.
    template <size_t kColumns>
    __attribute__((always_inline)) void Step(size_t x, size_t j0, Vec (&sum)[kColumns][kPairs > 0 ? kPairs : 1],
                                             double (&last)[kColumns]) const
    {
        Vec a[kPairs > 0 ? kPairs : 1];
        GNS_UNROLL_TILE
        for (size_t p = 0; p < kPairs; ++p) {
            a[p] = op.APair(2 * p, x);
        }
        const double aLast = kOdd ? *op.APtr(kRows - 1, x) : 0.0;
        GNS_UNROLL_TILE
        for (size_t c = 0; c < kColumns; ++c) {
            const double bv = op.BAt(x, j0 + c);
            const Vec b = simd2::Splat(bv);
            GNS_UNROLL_TILE
            for (size_t p = 0; p < kPairs; ++p) {
                sum[c][p] = simd2::Add(sum[c][p], simd2::Mul(a[p], b));
            }
            if constexpr (kOdd) {
                last[c] = last[c] + aLast * bv;
            }
        }
    }

    // Columns j0 ... j0 + kColumns - 1.
    template <size_t kColumns>
    void Columns(size_t j0) const
    {
        Vec sum[kColumns][kPairs > 0 ? kPairs : 1];
        double last[kColumns];
        GNS_UNROLL_TILE
        for (size_t c = 0; c < kColumns; ++c) {
            const double *r = R + (j0 + c) * kRows;
            GNS_UNROLL_TILE
            for (size_t p = 0; p < kPairs; ++p) {
                sum[c][p] = kUpdate == ProductUpdate::kAccumulate ? simd2::Load(r + 2 * p) : simd2::Splat(0.0);
            }
            last[c] = kOdd && kUpdate == ProductUpdate::kAccumulate ? r[kRows - 1] : 0.0;
        }
        if constexpr (kFixedOrder != 0) {
            GNS_UNROLL_TILE
            for (size_t x = 0; x < kFixedOrder; ++x) {
                Step<kColumns>(x, j0, sum, last);
            }
        } else {
            for (size_t x = 0; x < op.m; ++x) {
                Step<kColumns>(x, j0, sum, last);
            }
        }
        GNS_UNROLL_TILE
        for (size_t c = 0; c < kColumns; ++c) {
            double *r = R + (j0 + c) * kRows;
            GNS_UNROLL_TILE
            for (size_t p = 0; p < kPairs; ++p) {
                simd2::Store(r + 2 * p, Finish(sum[c][p], r + 2 * p));
            }
            if constexpr (kOdd) {
                r[kRows - 1] = Finish(last[c], r[kRows - 1]);
            }
        }
    }

    void Run() const
    {
        const size_t columns = kFixedOrder != 0 ? kFixedOrder : op.k;
        size_t j = 0;
        for (; j + 2 <= columns; j += 2) {
            Columns<2>(j);
        }
        if (j < columns) {
            Columns<1>(j);
        }
    }
};

template <size_t kRows, bool kTransposeA, bool kTransposeB, size_t kFixedOrder = 0>
void SmallProductOf(size_t k, size_t m, const double *A, const double *B, double *R, double alpha, double beta,
                    ProductUpdate update)
{
    const ProductOperands<kTransposeA, kTransposeB> op{A, B, kRows, k, m};
    switch (update) {
        case ProductUpdate::kOverwrite:
            SmallProduct<kRows, kTransposeA, kTransposeB, ProductUpdate::kOverwrite, kFixedOrder>{op, R, alpha, beta}
                .Run();
            break;
        case ProductUpdate::kScale:
            SmallProduct<kRows, kTransposeA, kTransposeB, ProductUpdate::kScale, kFixedOrder>{op, R, alpha, beta}
                .Run();
            break;
        case ProductUpdate::kAccumulate:
        default:
            // Only the row-major products accumulate, in modes NN and NT (ChooseProductPath).
            if constexpr (!kTransposeA) {
                SmallProduct<kRows, kTransposeA, kTransposeB, ProductUpdate::kAccumulate, kFixedOrder>{op, R, alpha,
                                                                                                     beta}
                    .Run();
            }
            break;
    }
}

template <bool kTransposeA, bool kTransposeB>
void SmallProductRows(size_t n, size_t k, size_t m, const double *A, const double *B, double *R, double alpha,
                      double beta, ProductUpdate update)
{
    switch (n) {
        case 1:
            SmallProductOf<1, kTransposeA, kTransposeB>(k, m, A, B, R, alpha, beta, update);
            break;
        case 2:
            SmallProductOf<2, kTransposeA, kTransposeB>(k, m, A, B, R, alpha, beta, update);
            break;
        case 3:
            if (k == 3 && m == 3) {
                SmallProductOf<3, kTransposeA, kTransposeB, 3>(k, m, A, B, R, alpha, beta, update);
            } else {
                SmallProductOf<3, kTransposeA, kTransposeB>(k, m, A, B, R, alpha, beta, update);
            }
            break;
        case 4:
            if (k == 4 && m == 4) {
                SmallProductOf<4, kTransposeA, kTransposeB, 4>(k, m, A, B, R, alpha, beta, update);
            } else {
                SmallProductOf<4, kTransposeA, kTransposeB>(k, m, A, B, R, alpha, beta, update);
            }
            break;
        case 5:
            SmallProductOf<5, kTransposeA, kTransposeB>(k, m, A, B, R, alpha, beta, update);
            break;
        case 6:
            SmallProductOf<6, kTransposeA, kTransposeB>(k, m, A, B, R, alpha, beta, update);
            break;
        case 7:
            SmallProductOf<7, kTransposeA, kTransposeB>(k, m, A, B, R, alpha, beta, update);
            break;
        default:
            SmallProductOf<8, kTransposeA, kTransposeB>(k, m, A, B, R, alpha, beta, update);
            break;
    }
}

// ---- LU decomposition ---------------------------------------------------------------------------------------

// Rows i0 ... i0 + 2*kPairs - 1 of column j of the Crout step: element i becomes
// a(i,j) - a(i,0)*a(0,j) - a(i,1)*a(1,j) - ... over x < min(i, j), in ascending x. The terms with x below
// both i0 and j reach every row of the tile and go in registers; the rest form the triangle inside the tile.
template <size_t kPairs>
void CroutRows(double *a, size_t n, size_t j, size_t i0)
{
    double *col = a + j * n;
    const size_t lead = i0 < j ? i0 : j;
    Vec sum[kPairs];
    GNS_UNROLL_TILE
    for (size_t p = 0; p < kPairs; ++p) {
        sum[p] = simd2::Load(col + i0 + 2 * p);
    }
    for (size_t x = 0; x < lead; ++x) {
        const Vec u = simd2::Splat(col[x]);
        const double *l = a + i0 + x * n;
        GNS_UNROLL_TILE
        for (size_t p = 0; p < kPairs; ++p) {
            sum[p] = simd2::Sub(sum[p], simd2::Mul(simd2::Load(l + 2 * p), u));
        }
    }
    GNS_UNROLL_TILE
    for (size_t p = 0; p < kPairs; ++p) {
        simd2::Store(col + i0 + 2 * p, sum[p]);
    }
    const size_t end = i0 + 2 * kPairs;
    for (size_t x = i0; x < j && x < end; ++x) {
        for (size_t i = x + 1; i < end; ++i) {
            col[i] = col[i] - a[i + x * n] * col[x];
        }
    }
}

void CroutColumn(double *a, size_t n, size_t j)
{
    size_t i = 0;
    for (; i + 2 * kVectorPairs <= n; i += 2 * kVectorPairs) {
        CroutRows<kVectorPairs>(a, n, j, i);
    }
    for (; i + 2 <= n; i += 2) {
        CroutRows<1>(a, n, j, i);
    }
    if (i < n) {
        double *col = a + j * n;
        const size_t lead = i < j ? i : j;
        double sum = col[i];
        for (size_t x = 0; x < lead; ++x) {
            sum = sum - a[i + x * n] * col[x];
        }
        col[i] = sum;
    }
}

// ---- Inversion ----------------------------------------------------------------------------------------------
//
// The inverse is solved for all identity columns together in a row-major work layout t (row x holds the x-th
// entry of every column, so a row of columns is contiguous) with the factors transposed likewise (lut).
// LuBackSub permutes its right-hand side first; the identity column that lands its 1 in position c starts its
// forward sums at row c, so in the work layout column c is that one: the forward pass gives the unit lower
// inverse with each column's start rule, the backward pass is the same for every column, and a final column
// exchange puts each column where it belongs. Columns are independent, so they are taken in groups whose rows
// stay in cache through both passes.

// Forward pass for columns c0 ... c0 + 2*kPairs - 1: element (i, c) is 0 above c, 1 at c and below
// 0.0 - L(i,c)*t(c,c) - L(i,c+1)*t(c+1,c) - ... - L(i,i-1)*t(i-1,c).
template <size_t kPairs>
void ForwardColumns(const double *lut, size_t n, double *t, size_t c0)
{
    constexpr size_t kWidth = 2 * kPairs;
    for (size_t i = 0; i < n; ++i) {
        double *ti = t + i * n;
        const double *li = lut + i * n;
        for (size_t c = c0; c < c0 + kWidth; ++c) {
            ti[c] = c == i ? 1.0 : 0.0;
        }
        if (i <= c0) {
            continue;
        }
        // Terms whose column has not started for every element of the group, one element at a time.
        const size_t ramp = i < c0 + kWidth ? i : c0 + kWidth;
        for (size_t x = c0; x < ramp; ++x) {
            const double *tx = t + x * n;
            for (size_t c = c0; c <= x; ++c) {
                ti[c] = ti[c] - li[x] * tx[c];
            }
        }
        if (i <= c0 + kWidth) {
            continue;
        }
        Vec sum[kPairs];
        GNS_UNROLL_TILE
        for (size_t p = 0; p < kPairs; ++p) {
            sum[p] = simd2::Load(ti + c0 + 2 * p);
        }
        for (size_t x = c0 + kWidth; x < i; ++x) {
            const Vec l = simd2::Splat(li[x]);
            const double *tx = t + x * n + c0;
            GNS_UNROLL_TILE
            for (size_t p = 0; p < kPairs; ++p) {
                sum[p] = simd2::Sub(sum[p], simd2::Mul(l, simd2::Load(tx + 2 * p)));
            }
        }
        GNS_UNROLL_TILE
        for (size_t p = 0; p < kPairs; ++p) {
            simd2::Store(ti + c0 + 2 * p, sum[p]);
        }
    }
}

// Backward pass for columns c0 ... c0 + 2*kPairs - 1: element (i, c) becomes
// (t(i,c) - U(i,i+1)*t(i+1,c) - ... - U(i,n-1)*t(n-1,c)) / U(i,i), rows from the last up.
template <size_t kPairs>
void BackwardColumns(const double *lut, size_t n, double *t, size_t c0)
{
    for (size_t i = n; i-- > 0;) {
        double *ti = t + i * n + c0;
        const double *ui = lut + i * n;
        Vec sum[kPairs];
        GNS_UNROLL_TILE
        for (size_t p = 0; p < kPairs; ++p) {
            sum[p] = simd2::Load(ti + 2 * p);
        }
        for (size_t x = i + 1; x < n; ++x) {
            const Vec u = simd2::Splat(ui[x]);
            const double *tx = t + x * n + c0;
            GNS_UNROLL_TILE
            for (size_t p = 0; p < kPairs; ++p) {
                sum[p] = simd2::Sub(sum[p], simd2::Mul(u, simd2::Load(tx + 2 * p)));
            }
        }
        const Vec d = simd2::Splat(ui[i]);
        GNS_UNROLL_TILE
        for (size_t p = 0; p < kPairs; ++p) {
            simd2::Store(ti + 2 * p, simd2::Div(sum[p], d));
        }
    }
}

// Both passes for the single column c.
void SolveColumn(const double *lut, size_t n, double *t, size_t c)
{
    for (size_t i = 0; i < n; ++i) {
        double v = i == c ? 1.0 : 0.0;
        if (i > c) {
            const double *li = lut + i * n;
            for (size_t x = c; x < i; ++x) {
                v = v - li[x] * t[x * n + c];
            }
        }
        t[i * n + c] = v;
    }
    for (size_t i = n; i-- > 0;) {
        const double *ui = lut + i * n;
        double v = t[i * n + c];
        for (size_t x = i + 1; x < n; ++x) {
            v = v - ui[x] * t[x * n + c];
        }
        t[i * n + c] = v / ui[i];
    }
}

void TransposeSquare(double *a, size_t n)
{
    for (size_t j = 1; j < n; ++j) {
        for (size_t i = 0; i < j; ++i) {
            const double v = a[i + j * n];
            a[i + j * n] = a[j + i * n];
            a[j + i * n] = v;
        }
    }
}


// ---- The choice of path ----------------------------------------------------------------------------------
//
// Every product of the family (MatMul and its four kernels, the row-major products, and through them the
// estimation functions) takes exactly one of these paths, chosen here and nowhere else. All give the same
// bits; they differ in how independent elements are grouped. Gains are the time of the in-order loop over the
// time of the path, x86-64 SSE2 build, one pinned core, one run of scripts/bench:
//
//   kSmall               every dimension <= 8, any mode and update (accumulation, which only the row-major
//                        products use, in modes NN and NT only): the compile-time row count of SmallProduct
//                        (the whole shape at 3x3x3 and 4x4x4); NN 3x3x3 1.9x, 4x4x4 2.5x, 6x6x6 2.7x,
//                        8x8x8 3.3x; TT 3x3x3 1.4x, 8x8x8 5.2x.
//   kTransposedOfPlain   TT with n >= 4 and k >= 4: formed as R^T = B A in the plain mode, whose tiles read
//                        both operands along their contiguous direction; TT 64x64x64 5.7x, 200x200x200 6.6x.
//   kTransposedOfTT      NN with n < 4 and k < 4 (and an inner dimension beyond 8): R^T = B^T A^T, whose
//                        tile rows read both operands with unit steps (kept from before; not re-measured).
//   kTransposedABlocks   TN with 1 <= m <= 64, n >= 8 and k >= 8: op(A)'s rows copied column-major a block at
//                        a time and multiplied as the plain mode; TN 200x64x200 6.4x, 64x8x64 3.1x.
//   kTiles               everything else, in its own mode: 2x2-register by 4-column tiles; op(B)'s column
//                        panel packed (PacksColumns) when m <= 256 and n >= 8, which takes 16 KiB of stack;
//                        NN 64x64x64 5.0x, 200x200x200 6.5x, 64x8x64 2.3x.
//
// On x86-64 with AVX2 (the automatic choice there, kernel_variants.h), kTransposedOfPlain, kTransposedABlocks
// and kTiles whose op(A) is not transposed run on the four-lane tiles of avx2_kernels.cpp (two four-row
// registers by 6 columns), and kTiles in mode TN with 1 <= m <= 256, n >= 8 and k >= 8 on its row blocks; the
// rest stay on two lanes. Gains over the SSE2 path, same run: NN 16x16x16 1.9x, 64x64x64 1.9x, 200x200x200
// 1.8x; FilterSolution 200/64 1.8x (dense H), 1.5x (6 non-zeros per row).
enum class ProductPath { kSmall, kTransposedOfPlain, kTransposedOfTT, kTransposedABlocks, kTiles };

ProductPath ChooseProductPath(bool transposeA, bool transposeB, size_t n, size_t k, size_t m, ProductUpdate update)
{
    if (n <= kSmallDimension && k <= kSmallDimension && m <= kSmallDimension &&
        !(transposeA && update == ProductUpdate::kAccumulate)) {
        return ProductPath::kSmall;
    }
    if (transposeA && transposeB && n >= 4 && k >= 4) {
        return ProductPath::kTransposedOfPlain;
    }
    if (!transposeA && !transposeB && n < 4 && k < 4) {
        return ProductPath::kTransposedOfTT;
    }
    if (transposeA && !transposeB && m >= 1 && m <= kTransposedDepth && n >= 8 && k >= 8) {
        return ProductPath::kTransposedABlocks;
    }
    return ProductPath::kTiles;
}

bool PacksColumns(size_t n, size_t m)
{
    return m <= kPackedDepth && n >= 4 * kProductPairs;
}

}  // namespace

namespace {

// The paths other than kSmall, kept out of line so that a small product's call sets up none of their state.
__attribute__((noinline)) void LargeProduct(ProductPath path, bool transposeA, bool transposeB, size_t n, size_t k,
                                            size_t m, const double *A, const double *B, double *R, double alpha,
                                            double beta, ProductUpdate update, bool wide)
{
#if defined(GNS_KERNEL_WIDE)
    // The same paths on four lanes where op(A) is read along its contiguous direction; the rest stay here.
    if (wide) {
        switch (path) {
            case ProductPath::kTransposedOfPlain:
                avx2::Tiles(false, k, n, m, B, A, R, n, 1, alpha, beta, update);
                return;
            case ProductPath::kTransposedABlocks:
                avx2::TransposedABlocks(n, k, m, A, B, R, alpha, beta, update);
                return;
            case ProductPath::kTiles:
                if (!transposeA) {
                    avx2::Tiles(transposeB, n, k, m, A, B, R, 1, n, alpha, beta, update);
                    return;
                }
                // A^T B deeper than kTransposedDepth: four-lane tiles pay for the copy up to the block's depth.
                if (!transposeB && m >= 1 && m <= avx2::kBlockDepth && n >= 8 && k >= 8) {
                    avx2::TransposedABlocks(n, k, m, A, B, R, alpha, beta, update);
                    return;
                }
                break;
            case ProductPath::kSmall:
            case ProductPath::kTransposedOfTT:
            default:
                break;
        }
    }
#else
    (void)wide;
#endif
    const ProductResult out{R, 1, n, alpha, beta, update};
    switch (path) {
        case ProductPath::kTransposedOfPlain:
            // R^T = B A with both as stored (B k x m, A m x n), written transposed. Each element keeps its
            // terms and their order; only the factors of each product swap places, which leaves its bits alone.
            ProductOf(ProductOperands<false, false>{B, A, k, n, m}, ProductResult{R, n, 1, alpha, beta, update});
            return;
        case ProductPath::kTransposedOfTT:
            ProductOf(ProductOperands<true, true>{B, A, k, n, m}, ProductResult{R, n, 1, alpha, beta, update});
            return;
        case ProductPath::kTransposedABlocks:
            TransposedAProduct(n, k, m, A, B, out);
            return;
        case ProductPath::kSmall:
        case ProductPath::kTiles:
        default:
            break;
    }
    if (!transposeA && !transposeB) {
        ProductOf(ProductOperands<false, false>{A, B, n, k, m}, out);
    } else if (!transposeA) {
        ProductOf(ProductOperands<false, true>{A, B, n, k, m}, out);
    } else if (!transposeB) {
        ProductOf(ProductOperands<true, false>{A, B, n, k, m}, out);
    } else {
        ProductOf(ProductOperands<true, true>{A, B, n, k, m}, out);
    }
}

}  // namespace

void Product(bool transposeA, bool transposeB, size_t n, size_t k, size_t m, const double *A, const double *B,
             double *R, double alpha, double beta, ProductUpdate update, bool wide)
{
    const ProductPath path = ChooseProductPath(transposeA, transposeB, n, k, m, update);
    if (path != ProductPath::kSmall) {
        LargeProduct(path, transposeA, transposeB, n, k, m, A, B, R, alpha, beta, update, wide);
    } else if (!transposeA && !transposeB) {
        SmallProductRows<false, false>(n, k, m, A, B, R, alpha, beta, update);
    } else if (!transposeA) {
        SmallProductRows<false, true>(n, k, m, A, B, R, alpha, beta, update);
    } else if (!transposeB) {
        SmallProductRows<true, false>(n, k, m, A, B, R, alpha, beta, update);
    } else {
        SmallProductRows<true, true>(n, k, m, A, B, R, alpha, beta, update);
    }
}

const char *const kLanesName = simd2::kName;

}  // namespace GNS_KERNEL_NS

// The scalar helpers, compiled once.
#if !defined(GNS_KERNEL_COPY)

bool AllFinite(const double *v, size_t count)
{
    bool finite = true;
    for (size_t i = 0; i < count; ++i) {
        finite = finite && std::fabs(v[i]) <= DBL_MAX;  // false for NaN as for an infinity
    }
    return finite;
}

bool TakeRowScales(const double *a, size_t n, double *scale)
{
    for (size_t i = 0; i < n; ++i) {
        double g = 0.0;
        for (size_t j = 0; j < n; ++j) {
            const double v = std::fabs(a[i + j * n]);
            if (!(v <= DBL_MAX)) {
                return false;
            }
            if (v > g) {
                g = v;
            }
        }
        if (!(g > 0.0)) {
            return false;
        }
        scale[i] = 1.0 / g;
        if (!(scale[i] <= DBL_MAX)) {
            return false;
        }
    }
    return true;
}

#endif  // !GNS_KERNEL_COPY

namespace GNS_KERNEL_NS {

int CroutDecompose(double *a, size_t n, int *pivot, double *scale)
{
    for (size_t j = 0; j < n; ++j) {
        CroutColumn(a, n, j);
        double *col = a + j * n;
        double big = 0.0;
        // Stays j only when every candidate is NaN; then no exchange is made.
        size_t q = j;
        for (size_t i = j; i < n; ++i) {
            const double d = std::fabs(col[i]) * scale[i];
            if (d >= big) {  // on equal scaled candidates the later row wins
                big = d;
                q = i;
            }
        }
        if (q != j) {
            for (size_t x = 0; x < n; ++x) {
                const double v = a[q + x * n];
                a[q + x * n] = a[j + x * n];
                a[j + x * n] = v;
            }
            scale[q] = scale[j];
        }
        pivot[j] = static_cast<int>(q);
        // Written so that a NaN pivot is singular too, and an infinite one (a running difference that
        // overflowed): either would only spread NaN through the factors.
        const double size = std::fabs(col[j]);
        if (!(size > kPivotThreshold && size <= DBL_MAX)) {
            return kStatusSingular;
        }
        if (j + 1 < n) {
            const double r = 1.0 / col[j];
            for (size_t i = j + 1; i < n; ++i) {
                col[i] = col[i] * r;
            }
        }
        // The column's factors are final now; one that overflowed would make the inverse inf or NaN.
        if (!AllFinite(col, n)) {
            return kStatusSingular;
        }
    }
    return kStatusOk;
}

void InvertFromLu(double *lu, size_t n, const int *pivot, double *out)
{
    TransposeSquare(lu, n);
    size_t c = 0;
    for (; c + 2 * kVectorPairs <= n; c += 2 * kVectorPairs) {
        ForwardColumns<kVectorPairs>(lu, n, out, c);
        BackwardColumns<kVectorPairs>(lu, n, out, c);
    }
    for (; c + 2 <= n; c += 2) {
        ForwardColumns<1>(lu, n, out, c);
        BackwardColumns<1>(lu, n, out, c);
    }
    if (c < n) {
        SolveColumn(lu, n, out, c);
    }
    TransposeSquare(out, n);
    // Column c of the inverse is the work column where identity column c's 1 lands: the exchanges of the
    // forward permutation, undone from the last.
    for (size_t j = n; j-- > 0;) {
        const auto p = static_cast<size_t>(pivot[j]);
        if (p != j) {
            for (size_t i = 0; i < n; ++i) {
                const double v = out[i + j * n];
                out[i + j * n] = out[i + p * n];
                out[i + p * n] = v;
            }
        }
    }
}

}  // namespace GNS_KERNEL_NS
}  // namespace gnsensors::matrix

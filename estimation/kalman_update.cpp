// SPDX-License-Identifier: Apache-2.0
// Kalman filter measurement update: of every state, and of the active states only through a packed problem.
#include <cstddef>

#include "estimation/results.h"
#include "estimation/scratch.h"
#include "gnsensors/estimation.h"
#include "gnsensors/matrix.h"
#include "matrix/mat_kernels.h"
#include "matrix/sparse_products.h"
#include "matrix/thread_scratch.h"

using gnsensors::estimation::Block;
using gnsensors::estimation::CopyDoubles;
using gnsensors::estimation::kStatusDegenerate;
using gnsensors::estimation::kStatusBadSize;
using gnsensors::estimation::kStatusOk;
using gnsensors::estimation::MatrixElements;
using gnsensors::estimation::ZeroDoubles;
using gnsensors::matrix::AllFinite;
using gnsensors::matrix::CountNonZeros;
using gnsensors::matrix::ProductUpdate;
using gnsensors::matrix::SparseEnough;
using gnsensors::matrix::SparseRightProduct;
using gnsensors::matrix::SparseTransposedLeftProduct;
using gnsensors::matrix::ThreadScratch;
using gnsensors::matrix::kModeNN;
using gnsensors::matrix::kModeNT;
using gnsensors::matrix::kModeTN;

namespace {

// A state whose value lies within +-this bound is taken as switched off by the caller and left out of the
// update; callers rely on this to mark inactive states.
constexpr double kInactiveValueBound = 1e-12;

// Runs of states beyond which the run-by-run product below costs more than it saves (each run passes over all of
// P), and the least share of unobserved states (1 in kLeastUnobservedShare) that makes it pay.
constexpr size_t kMostStateRuns = 8;
constexpr size_t kLeastUnobservedShare = 8;

// P = ikh P0 (n x n) where a state l that no measurement sees (row l of H all zero) has the identity's column l in
// ikh, which with a sparse H is exactly e_l (+0.0 off the diagonal). Element (i, j) is the sum over l ascending of
// ikh(i, l) P0(l, j), from +0.0; its terms from such columns are zeros (ikh and P0 are finite, the caller checks)
// except the one at l = i, and skipping a zero changes no bit of a sum that starts at +0.0 (sparse_products.h).
// So the product runs over the states in runs of one kind, in ascending order: each run of observed states is a
// product over its columns whose sums continue from the previous runs' (kAccumulate), and each run of unobserved
// states adds P0(l, j) to row l alone, the one term that survives (1.0 * P0(l, j) is P0(l, j)). rows: room for n x n
// doubles; observed: n entries. False, with nothing written, where it would not pay.
bool ProductSkippingUnobserved(const double *h, const double *ikh, const double *p0, double *p, size_t n, size_t m,
                               double *rows, size_t *observed)
{
    size_t unobserved = 0;
    size_t runs = 0;
    for (size_t l = 0; l < n; ++l) {
        size_t seen = 0;
        for (size_t j = 0; j < m && seen == 0; ++j) {
            seen = h[l + j * n] != 0.0 ? 1 : 0;
        }
        observed[l] = seen;
        unobserved += 1 - seen;
        runs += l == 0 || observed[l] != observed[l - 1] ? 1 : 0;
    }
    if (unobserved * kLeastUnobservedShare < n || runs > kMostStateRuns) {
        return false;
    }
    ZeroDoubles(p, n * n);
    for (size_t l0 = 0; l0 < n;) {
        size_t l1 = l0 + 1;
        while (l1 < n && observed[l1] == observed[l0]) {
            ++l1;
        }
        const size_t length = l1 - l0;
        if (observed[l0] != 0) {
            // P0's rows l0 ... l1 - 1 as a length x n column-major operand.
            for (size_t j = 0; j < n; ++j) {
                CopyDoubles(rows + j * length, p0 + l0 + j * n, length);
            }
            gnsensors::matrix::Product(false, false, n, n, length, ikh + l0 * n, rows, p, 1.0, 0.0,
                                       ProductUpdate::kAccumulate);
        } else {
            for (size_t j = 0; j < n; ++j) {
                for (size_t i = l0; i < l1; ++i) {
                    p[i + j * n] = p[i + j * n] + p0[i + j * n];
                }
            }
        }
        l0 = l1;
    }
    return true;
}

bool IsActive(double value, double variance)
{
    // Written so that a NaN value counts as outside the bound and a NaN variance does not qualify.
    const bool valueOff = value >= -kInactiveValueBound && value <= kInactiveValueBound;
    return !valueOff && variance > 0.0;
}

}  // namespace

int32_t FilterSolution(double *x, double *p, const double *h, const double *v, const double *r, int32_t n,
                       int32_t m)
{
    const size_t gainElements = MatrixElements(n, m);
    const size_t innovationElements = MatrixElements(m, m);
    const size_t stateElements = MatrixElements(n, n);
    if (gainElements == 0 || innovationElements == 0 || stateElements == 0) {
        return kStatusBadSize;
    }
    const auto nn = static_cast<size_t>(n);
    const auto mm = static_cast<size_t>(m);
    // One block of the thread's scratch (each count is at most INT32_MAX, so the sum fits), with room for the
    // values of the sparse products' (row, value) lists (n + m doubles: each list is n or m long).
    const ThreadScratch scratch(2 * gainElements + innovationElements + 3 * stateElements + nn + mm,
                                sizeof(double));
    if (!scratch.Ok()) {
        return kStatusBadSize;
    }
    const Block f{scratch.Doubles()};                    // P H, n x m
    const Block q{f.Data() + gainElements};              // H^T P H + R, m x m, then its inverse
    const Block k{q.Data() + innovationElements};        // the gain, n x m
    const Block p0{k.Data() + gainElements};             // the prior covariance
    const Block ikh{p0.Data() + stateElements};          // I, then I - K H^T
    const Block rows{ikh.Data() + stateElements};        // rows of the prior, for a sparse H
    double *const values = rows.Data() + stateElements;  // the sparse products' values, n + m

    ZeroDoubles(ikh.Data(), stateElements);
    for (size_t i = 0; i < nn; ++i) {
        ikh[i + i * nn] = 1.0;
    }
    CopyDoubles(q.Data(), r, innovationElements);
    CopyDoubles(p0.Data(), p, stateElements);

    // Every sum starts at 0.0 and runs over its index in ascending order, as MatMul forms them; a beta of 1
    // adds the sum to the old element (s + r, s + x, and ikh - s through an alpha of -1), all exactly.
    // A sparse H (as in precise positioning: a few states per measurement) takes the products that skip its
    // zeros where that keeps the bits (sparse_products.h): each skipped term's other factor must be finite.
    const bool sparse = SparseEnough(CountNonZeros(false, mm, nn, h), nn * mm) && AllFinite(p, stateElements);
    // The rows of the sparse products' lists, and the observed flags, in a block of their own type: n + m
    // entries, taken only for a sparse H.
    const ThreadScratch indexScratch(sparse ? nn + mm : 0, sizeof(size_t));
    if (sparse && !indexScratch.Ok()) {
        return kStatusBadSize;
    }
    auto *const index = static_cast<size_t *>(indexScratch.Data());
    if (sparse) {
        SparseRightProduct(false, nn, mm, nn, p, h, f.Data(), 1.0, 0.0, ProductUpdate::kOverwrite, index, values);
    } else {
        MatMul(kModeNN, n, m, n, p, h, f.Data(), 1.0, 0.0);  // F = P H
    }
    if (sparse && AllFinite(f.Data(), gainElements)) {
        SparseTransposedLeftProduct(mm, mm, nn, h, f.Data(), q.Data(), 1.0, 1.0, ProductUpdate::kScale, index);
    } else {
        MatMul(kModeTN, m, m, n, h, f.Data(), q.Data(), 1.0, 1.0);  // Q = H^T F + R
    }
    // x and p are written only after the inversion has succeeded.
    const int status = MatInv(q.Data(), m);
    if (status != kStatusOk) {
        return status;
    }
    MatMul(kModeNN, n, m, m, f.Data(), q.Data(), k.Data(), 1.0, 0.0);  // K = F Q^-1
    // The prior state is kept in f's place, no longer needed, so that a refused update can restore it.
    CopyDoubles(f.Data(), x, nn);
    MatMul(kModeNN, n, 1, m, k.Data(), v, x, 1.0, 1.0);               // x = K v + x
    if (sparse && AllFinite(k.Data(), gainElements)) {
        SparseRightProduct(true, nn, nn, mm, k.Data(), h, ikh.Data(), -1.0, 1.0, ProductUpdate::kScale, index,
                           values);
    } else {
        MatMul(kModeNT, n, n, m, k.Data(), h, ikh.Data(), -1.0, 1.0);  // I - K H^T
    }
    // The plain form (I - K H^T) P, from the copy of the prior since p is being overwritten; with a sparse H
    // the states no measurement sees are skipped where that pays.
    if (!(sparse && AllFinite(ikh.Data(), stateElements) &&
          ProductSkippingUnobserved(h, ikh.Data(), p0.Data(), p, nn, mm, rows.Data(), index))) {
        MatMul(kModeNN, n, n, n, ikh.Data(), p0.Data(), p, 1.0, 0.0);
    }
    // A non-finite x or v, or an update that overflowed, is refused with x and p as they were: the
    // non-finite P, H and R have already been refused by the inversion.
    if (!AllFinite(x, nn) || !AllFinite(p, stateElements)) {
        CopyDoubles(x, f.Data(), nn);
        CopyDoubles(p, p0.Data(), stateElements);
        return kStatusDegenerate;
    }
    return kStatusOk;
}

int32_t KalmanFilter(double *x, double *p, const double *h, const double *v, const double *r, int32_t n,
                     int32_t m)
{
    // Sizes are judged on the full problem, before anything is read, as FilterSolution judges them.
    if (MatrixElements(n, n) == 0 || MatrixElements(n, m) == 0 || MatrixElements(m, m) == 0) {
        return kStatusBadSize;
    }
    const auto nn = static_cast<size_t>(n);
    const auto mm = static_cast<size_t>(m);
    const ThreadScratch indices(nn, sizeof(size_t));
    if (!indices.Ok()) {
        return kStatusBadSize;
    }
    auto *const idx = static_cast<size_t *>(indices.Data());
    size_t active = 0;
    for (size_t i = 0; i < nn; ++i) {
        if (IsActive(x[i], p[i + i * nn])) {
            idx[active++] = i;
        }
    }
    if (active == 0) {
        return kStatusBadSize;
    }
    // With every state active the packed problem is the problem itself, element for element.
    if (active == nn) {
        return FilterSolution(x, p, h, v, r, n, m);
    }

    // active <= n, so the packed blocks are no larger than the full ones checked above.
    const ThreadScratch packedBlocks(active + active * active + active * mm, sizeof(double));
    if (!packedBlocks.Ok()) {
        return kStatusBadSize;
    }
    const Block xa{packedBlocks.Doubles()};
    const Block pa{xa.Data() + active};
    const Block ha{pa.Data() + active * active};
    // Column by column, so that the packed blocks are written in storage order.
    for (size_t a = 0; a < active; ++a) {
        xa[a] = x[idx[a]];
    }
    for (size_t l = 0; l < mm; ++l) {
        for (size_t a = 0; a < active; ++a) {
            ha[a + l * active] = h[idx[a] + l * nn];
        }
    }
    for (size_t b = 0; b < active; ++b) {
        for (size_t a = 0; a < active; ++a) {
            pa[a + b * active] = p[idx[a] + idx[b] * nn];
        }
    }
    const auto packed = static_cast<int32_t>(active);
    const int32_t status = FilterSolution(xa.Data(), pa.Data(), ha.Data(), v, r, packed, m);
    // A failed update leaves the packed copies as gathered, so scattering them only rewrites the same bits.
    for (size_t a = 0; a < active; ++a) {
        x[idx[a]] = xa[a];
    }
    for (size_t b = 0; b < active; ++b) {
        for (size_t a = 0; a < active; ++a) {
            p[idx[a] + idx[b] * nn] = pa[a + b * active];
        }
    }
    return status;
}

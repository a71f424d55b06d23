// SPDX-License-Identifier: Apache-2.0
// Linear least squares through the normal equations: the plain form on a transposed design matrix, and the
// weighted form on a design matrix kept as strided rows.
#include <cstddef>

#include "estimation/normal_matrix.h"
#include "estimation/results.h"
#include "estimation/scratch.h"
#include "gnsensors/estimation.h"
#include "gnsensors/matrix.h"
#include "matrix/mat_kernels.h"
#include "matrix/thread_scratch.h"

using gnsensors::estimation::CopyDoubles;
using gnsensors::estimation::FormNormalMatrix;
using gnsensors::estimation::GatherTransposedDesign;
using gnsensors::estimation::kFigureBadSize;
using gnsensors::estimation::kFigureDegenerate;
using gnsensors::estimation::kStatusBadSize;
using gnsensors::estimation::kStatusDegenerate;
using gnsensors::estimation::kStatusOk;
using gnsensors::estimation::MatrixElements;
using gnsensors::estimation::Block;
using gnsensors::estimation::Trace;
using gnsensors::matrix::AllFinite;
using gnsensors::matrix::ThreadScratch;
using gnsensors::matrix::kModeNN;
using gnsensors::matrix::kModeNT;

namespace {

// The weight-form flag value that marks v as the weights themselves; any other value squares v.
constexpr uint8_t kWeightsDirect = 1;

}  // namespace

int32_t Lsq(const double *a, const double *y, int32_t n, int32_t m, double *x, double *q)
{
    // Too few measurements is reported before a bad n, so m < n gives 3 even when n < 1.
    if (m < n) {
        return kStatusDegenerate;
    }
    // With 1 <= n <= m, A (n x m) is the largest matrix involved.
    if (n < 1 || MatrixElements(n, m) == 0) {
        return kStatusBadSize;
    }
    const auto nn = static_cast<size_t>(n);
    const ThreadScratch scratch(2 * nn, sizeof(double));
    if (!scratch.Ok()) {
        return kStatusBadSize;
    }
    const Block b{scratch.Doubles()};  // A y, then the solution

    MatMul(kModeNN, n, 1, m, a, y, b.Data(), 1.0, 0.0);  // A y
    // Both triangles of A A^T are formed, directly in the caller's q, which keeps it if the inversion fails.
    MatMul(kModeNT, n, n, m, a, a, q, 1.0, 0.0);
    const int status = MatInv(q, n);
    if (status != kStatusOk) {
        return status;
    }
    // The solution is formed apart and written to x only when it is finite: a non-finite y, or an A y or a
    // solution that overflowed, is refused as degenerate with q holding the inverse (as LsqWeightSolve does).
    MatMul(kModeNN, n, 1, n, q, b.Data(), b.Data() + nn, 1.0, 0.0);
    if (!AllFinite(b.Data() + nn, nn)) {
        return kStatusDegenerate;
    }
    CopyDoubles(x, b.Data() + nn, nn);
    return kStatusOk;
}

double LsqWeightSolve(uint8_t weightForm, int32_t strideH, int32_t strideQ, const double *h, const double *y,
                      const double *v, double *x, double *q, int32_t n, int32_t m)
{
    if (m < n) {
        return kFigureDegenerate;
    }
    const size_t designElements = MatrixElements(m, n);  // with 1 <= n <= m, the largest matrix involved
    if (n < 1 || designElements == 0) {
        return kFigureBadSize;
    }
    const auto nn = static_cast<size_t>(n);
    const auto mm = static_cast<size_t>(m);
    // One block of the thread's scratch: designElements <= INT32_MAX and n <= m, so the sum fits.
    const ThreadScratch scratch(mm + 2 * designElements + nn + nn * nn, sizeof(double));
    if (!scratch.Ok()) {
        return kFigureBadSize;
    }
    const Block w{scratch.Doubles()};
    const Block ht{w.Data() + mm};               // H^T, column-major n x m
    const Block bt{ht.Data() + designElements};  // H^T W, column-major n x m
    const Block u{bt.Data() + designElements};
    const Block normal{u.Data() + nn};

    GatherTransposedDesign(h, strideH, nn, mm, ht.Data());
    for (size_t i = 0; i < mm; ++i) {
        w[i] = weightForm == kWeightsDirect ? v[i] : v[i] * v[i];
    }
    for (size_t k = 0; k < mm; ++k) {
        for (size_t r = 0; r < nn; ++r) {
            bt[r + k * nn] = ht[r + k * nn] * w[k];
        }
    }
    FormNormalMatrix(bt.Data(), ht.Data(), nn, mm, normal.Data());

    const int status = MatInv(normal.Data(), n);
    // n >= 1 here, so MatInv's 1 means its own scratch memory was refused: a memory failure, not a singular
    // geometry, and reported as one. Like any failed inversion it leaves x alone and H^T W H for q.
    double result = status == kStatusBadSize ? kFigureBadSize : kFigureDegenerate;
    if (status == kStatusOk) {
        result = Trace(normal.Data(), nn);
        MatMul(kModeNN, n, 1, m, bt.Data(), y, u.Data(), 1.0, 0.0);             // H^T W y
        MatMul(kModeNN, n, 1, n, normal.Data(), u.Data(), w.Data(), 1.0, 0.0);  // (H^T W H)^-1 H^T W y
        // The solution, formed in w (no longer needed, m >= n), reaches x only when it and the trace are
        // finite: a non-finite y or an overflow is refused as degenerate.
        if (AllFinite(w.Data(), nn) && AllFinite(&result, 1)) {
            CopyDoubles(x, w.Data(), nn);
        } else {
            result = kFigureDegenerate;
        }
    }
    // After a failed inversion the normal matrix is still H^T W H, and that is what the caller receives.
    if (q != nullptr) {
        ReviseMatBack(normal.Data(), q, n, n, strideQ);
    }
    return result;
}

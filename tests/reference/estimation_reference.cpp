// SPDX-License-Identifier: Apache-2.0
// The estimation family's loops as they stood before they were built on the matrix kernels, kept verbatim;
// their inversions go through the in-order matrix reference.
#include "tests/reference/estimation_reference.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "estimation/results.h"
#include "estimation/scratch.h"
#include "tests/reference/matrix_reference.h"

namespace gnsensors::reference {

namespace {

// Change from the loops as they stood: results with a non-finite entry are refused, as in the library.
bool Finite(const double *v, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (!(std::fabs(v[i]) <= DBL_MAX)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// ---- estimation/least_squares.cpp

// Linear least squares through the normal equations: the plain form on a transposed design matrix, and the
// weighted form on a design matrix kept as strided rows.


using gnsensors::estimation::kFigureBadSize;
using gnsensors::estimation::kFigureDegenerate;
using gnsensors::estimation::kStatusBadSize;
using gnsensors::estimation::kStatusDegenerate;
using gnsensors::estimation::kStatusOk;
using gnsensors::estimation::MatrixElements;
using gnsensors::estimation::Scratch;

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
    const auto mm = static_cast<size_t>(m);
    Scratch<double> b(nn);
    if (!b.Ok()) {
        return kStatusBadSize;
    }

    for (size_t i = 0; i < nn; ++i) {
        double s = 0.0;
        for (size_t j = 0; j < mm; ++j) {
            s += a[i + j * nn] * y[j];
        }
        b[i] = s;
    }
    // Both triangles of A A^T are formed, directly in the caller's q, which keeps it if the inversion fails.
    for (size_t s = 0; s < nn; ++s) {
        for (size_t r = 0; r < nn; ++r) {
            double sum = 0.0;
            for (size_t l = 0; l < mm; ++l) {
                sum += a[r + l * nn] * a[s + l * nn];
            }
            q[r + s * nn] = sum;
        }
    }
    const int status = MatInv(q, n);
    if (status != kStatusOk) {
        return status;
    }
    // Change from the loops as they stood: the solution is formed apart and kept only when it is finite (a
    // non-finite A y makes every element of it non-finite).
    Scratch<double> solution(nn);
    if (!solution.Ok()) {
        return kStatusBadSize;
    }
    for (size_t k = 0; k < nn; ++k) {
        double s = 0.0;
        for (size_t l = 0; l < nn; ++l) {
            s += q[k + l * nn] * b[l];
        }
        solution[k] = s;
    }
    if (!Finite(solution.Data(), nn)) {
        return kStatusDegenerate;
    }
    for (size_t k = 0; k < nn; ++k) {
        x[k] = solution[k];
    }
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
    Scratch<double> w(mm);
    Scratch<double> g(designElements);   // H, column-major m x n
    Scratch<double> bt(designElements);  // H^T W, column-major n x m
    Scratch<double> u(nn);
    Scratch<double> normal(nn * nn);
    if (!w.Ok() || !g.Ok() || !bt.Ok() || !u.Ok() || !normal.Ok()) {
        return kFigureBadSize;
    }

    for (ptrdiff_t i = 0; i < m; ++i) {
        for (ptrdiff_t j = 0; j < n; ++j) {
            g[static_cast<size_t>(i) + static_cast<size_t>(j) * mm] = h[i * strideH + j];
        }
    }
    for (size_t i = 0; i < mm; ++i) {
        w[i] = weightForm == kWeightsDirect ? v[i] : v[i] * v[i];
    }
    for (size_t k = 0; k < mm; ++k) {
        for (size_t r = 0; r < nn; ++r) {
            bt[r + k * nn] = g[k + r * mm] * w[k];
        }
    }
    for (size_t s = 0; s < nn; ++s) {
        for (size_t r = 0; r < nn; ++r) {
            double sum = 0.0;
            for (size_t l = 0; l < mm; ++l) {
                sum += bt[r + l * nn] * g[l + s * mm];
            }
            normal[r + s * nn] = sum;
        }
    }

    const int status = MatInv(normal.Data(), n);
    // n >= 1 here, so MatInv's 1 means its own scratch memory was refused: a memory failure, not a singular
    // geometry, and reported as one. Like any failed inversion it leaves x alone and H^T W H for q.
    double result = status == kStatusBadSize ? kFigureBadSize : kFigureDegenerate;
    if (status == kStatusOk) {
        result = 0.0;
        for (size_t k = 0; k < nn; ++k) {
            result += normal[k + k * nn];
        }
        for (size_t r = 0; r < nn; ++r) {
            double s = 0.0;
            for (size_t l = 0; l < mm; ++l) {
                s += bt[r + l * nn] * y[l];
            }
            u[r] = s;
        }
        // Change from the loops as they stood: the solution is formed apart (in w, no longer needed) and
        // kept only when it and the trace are finite.
        for (size_t r = 0; r < nn; ++r) {
            double s = 0.0;
            for (size_t c = 0; c < nn; ++c) {
                s += normal[r + c * nn] * u[c];
            }
            w[r] = s;
        }
        if (Finite(w.Data(), nn) && Finite(&result, 1)) {
            for (size_t r = 0; r < nn; ++r) {
                x[r] = w[r];
            }
        } else {
            result = kFigureDegenerate;
        }
    }
    // After a failed inversion the normal matrix is still H^T W H, and that is what the caller receives.
    if (q != nullptr) {
        for (ptrdiff_t i = 0; i < n; ++i) {
            for (ptrdiff_t j = 0; j < n; ++j) {
                q[i * strideQ + j] = normal[static_cast<size_t>(i) + static_cast<size_t>(j) * nn];
            }
        }
    }
    return result;
}

// ---- estimation/kalman_update.cpp

// Kalman filter measurement update: of every state, and of the active states only through a packed problem.


using gnsensors::estimation::CopyDoubles;
using gnsensors::estimation::kStatusBadSize;
using gnsensors::estimation::kStatusDegenerate;
using gnsensors::estimation::kStatusOk;
using gnsensors::estimation::MatrixElements;
using gnsensors::estimation::Scratch;
using gnsensors::estimation::ZeroDoubles;

namespace {

// A state whose value lies within +-this bound is taken as switched off by the caller and left out of the
// update; callers rely on this to mark inactive states.
constexpr double kInactiveValueBound = 1e-12;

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
    Scratch<double> f(gainElements);        // P H, n x m
    Scratch<double> q(innovationElements);  // H^T P H + R, m x m, then its inverse
    Scratch<double> k(gainElements);        // the gain, n x m
    Scratch<double> p0(stateElements);      // the prior covariance
    Scratch<double> ikh(stateElements);     // I, then I - K H^T
    if (!f.Ok() || !q.Ok() || !k.Ok() || !p0.Ok() || !ikh.Ok()) {
        return kStatusBadSize;
    }

    ZeroDoubles(ikh.Data(), stateElements);
    for (size_t i = 0; i < nn; ++i) {
        ikh[i + i * nn] = 1.0;
    }
    CopyDoubles(q.Data(), r, innovationElements);
    CopyDoubles(p0.Data(), p, stateElements);

    for (size_t j = 0; j < mm; ++j) {
        for (size_t i = 0; i < nn; ++i) {
            double s = 0.0;
            for (size_t l = 0; l < nn; ++l) {
                s += p[i + l * nn] * h[l + j * nn];
            }
            f[i + j * nn] = s;
        }
    }
    for (size_t j = 0; j < mm; ++j) {
        for (size_t i = 0; i < mm; ++i) {
            double s = 0.0;
            for (size_t l = 0; l < nn; ++l) {
                s += h[l + i * nn] * f[l + j * nn];
            }
            q[i + j * mm] = s + r[i + j * mm];
        }
    }
    // x and p are written only after the inversion has succeeded.
    const int status = MatInv(q.Data(), m);
    if (status != kStatusOk) {
        return status;
    }
    for (size_t j = 0; j < mm; ++j) {
        for (size_t i = 0; i < nn; ++i) {
            double s = 0.0;
            for (size_t l = 0; l < mm; ++l) {
                s += f[i + l * nn] * q[l + j * mm];
            }
            k[i + j * nn] = s;
        }
    }
    // Change from the loops as they stood: the prior state is kept so that a refused update can restore it.
    CopyDoubles(f.Data(), x, nn);
    for (size_t i = 0; i < nn; ++i) {
        double s = 0.0;
        for (size_t l = 0; l < mm; ++l) {
            s += k[i + l * nn] * v[l];
        }
        x[i] = s + x[i];
    }
    for (size_t j = 0; j < nn; ++j) {
        for (size_t i = 0; i < nn; ++i) {
            double s = 0.0;
            for (size_t l = 0; l < mm; ++l) {
                s += k[i + l * nn] * h[j + l * nn];
            }
            ikh[i + j * nn] = ikh[i + j * nn] - s;
        }
    }
    // The plain form (I - K H^T) P, from the copy of the prior since p is being overwritten.
    for (size_t j = 0; j < nn; ++j) {
        for (size_t i = 0; i < nn; ++i) {
            double s = 0.0;
            for (size_t l = 0; l < nn; ++l) {
                s += ikh[i + l * nn] * p0[l + j * nn];
            }
            p[i + j * nn] = s;
        }
    }
    // Change from the loops as they stood: an update with a non-finite entry is refused, x and p restored.
    if (!Finite(x, nn) || !Finite(p, stateElements)) {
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
    Scratch<size_t> idx(nn);
    if (!idx.Ok()) {
        return kStatusBadSize;
    }
    size_t active = 0;
    for (size_t i = 0; i < nn; ++i) {
        if (IsActive(x[i], p[i + i * nn])) {
            idx[active++] = i;
        }
    }
    if (active == 0) {
        return kStatusBadSize;
    }

    // active <= n, so the packed blocks are no larger than the full ones checked above.
    Scratch<double> xa(active);
    Scratch<double> pa(active * active);
    Scratch<double> ha(active * mm);
    if (!xa.Ok() || !pa.Ok() || !ha.Ok()) {
        return kStatusBadSize;
    }
    for (size_t a = 0; a < active; ++a) {
        xa[a] = x[idx[a]];
        for (size_t l = 0; l < mm; ++l) {
            ha[a + l * active] = h[idx[a] + l * nn];
        }
        for (size_t b = 0; b < active; ++b) {
            pa[a + b * active] = p[idx[a] + idx[b] * nn];
        }
    }
    const auto packed = static_cast<int32_t>(active);
    const int32_t status = FilterSolution(xa.Data(), pa.Data(), ha.Data(), v, r, packed, m);
    // A failed update leaves the packed copies as gathered, so scattering them only rewrites the same bits.
    for (size_t a = 0; a < active; ++a) {
        x[idx[a]] = xa[a];
        for (size_t b = 0; b < active; ++b) {
            p[idx[a] + idx[b] * nn] = pa[a + b * active];
        }
    }
    return status;
}

// ---- estimation/dilution_of_precision.cpp

// Dilution of precision: the trace of the unweighted cofactor matrix (H^T H)^-1 of a measurement geometry.


using gnsensors::estimation::kFigureBadSize;
using gnsensors::estimation::kFigureDegenerate;
using gnsensors::estimation::kStatusBadSize;
using gnsensors::estimation::kStatusOk;
using gnsensors::estimation::MatrixElements;
using gnsensors::estimation::Scratch;

double SolveDop(int32_t stride, const double *h, int32_t n, int32_t m)
{
    // With both dimensions negative the block sizes m * n and n * n are positive, so the problem is not
    // refused as a bad size: it reaches the inversion with a negative order, which MatInv refuses, and
    // gives the figure of a failed inversion. Nothing would be read or computed on the way, so no block is
    // taken for it; products too large to describe a matrix are still a bad size.
    if (n < 0 && m < 0) {
        const int64_t design = static_cast<int64_t>(m) * n;  // exact: at most 2^62
        const int64_t normal = static_cast<int64_t>(n) * n;
        constexpr auto kLimit = static_cast<int64_t>(gnsensors::estimation::kMaxMatrixElements);
        return design <= kLimit && normal <= kLimit ? kFigureDegenerate : kFigureBadSize;
    }
    const size_t designElements = MatrixElements(m, n);
    const size_t normalElements = MatrixElements(n, n);
    if (designElements == 0 || normalElements == 0) {
        return kFigureBadSize;
    }
    const auto nn = static_cast<size_t>(n);
    const auto mm = static_cast<size_t>(m);
    Scratch<double> g(designElements);  // H, column-major m x n
    Scratch<double> normal(normalElements);
    if (!g.Ok() || !normal.Ok()) {
        return kFigureBadSize;
    }

    for (ptrdiff_t i = 0; i < m; ++i) {
        for (ptrdiff_t j = 0; j < n; ++j) {
            g[static_cast<size_t>(i) + static_cast<size_t>(j) * mm] = h[i * stride + j];
        }
    }
    for (size_t s = 0; s < nn; ++s) {
        for (size_t r = 0; r < nn; ++r) {
            double sum = 0.0;
            for (size_t l = 0; l < mm; ++l) {
                sum += g[l + r * mm] * g[l + s * mm];
            }
            normal[r + s * nn] = sum;
        }
    }

    const int status = MatInv(normal.Data(), n);
    if (status != kStatusOk) {
        // n >= 1 here, so MatInv's 1 is its own memory failure; anything else is a singular geometry.
        return status == kStatusBadSize ? kFigureBadSize : kFigureDegenerate;
    }
    double trace = 0.0;
    for (size_t k = 0; k < nn; ++k) {
        trace += normal[k + k * nn];
    }
    // Change from the loops as they stood: a trace that overflowed is refused.
    return Finite(&trace, 1) ? trace : kFigureDegenerate;
}

}  // namespace gnsensors::reference

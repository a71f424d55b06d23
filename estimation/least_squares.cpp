// Linear least squares through the normal equations: the plain form on a transposed design matrix, and the
// weighted form on a design matrix kept as strided rows.
#include <cstddef>

#include "estimation/results.h"
#include "estimation/scratch.h"
#include "gnsensors/estimation.h"
#include "gnsensors/matrix.h"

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
    for (size_t k = 0; k < nn; ++k) {
        double s = 0.0;
        for (size_t l = 0; l < nn; ++l) {
            s += q[k + l * nn] * b[l];
        }
        x[k] = s;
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
        for (size_t r = 0; r < nn; ++r) {
            double s = 0.0;
            for (size_t c = 0; c < nn; ++c) {
                s += normal[r + c * nn] * u[c];
            }
            x[r] = s;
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

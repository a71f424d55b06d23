#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "gnsensors/matrix.h"
#include "matrix/mat_codes.h"
#include "matrix/mat_kernels.h"
#include "matrix/mat_storage.h"

namespace {

using gnsensors::matrix::AllocateElements;
using gnsensors::matrix::CopyDoubles;
using gnsensors::matrix::CroutDecompose;
using gnsensors::matrix::InvertFromLu;
using gnsensors::matrix::kStatusBadSize;
using gnsensors::matrix::kStatusOk;
using gnsensors::matrix::kStatusSingular;
using gnsensors::matrix::MatrixElementCount;

// Element (i, j) of a column-major matrix of the given order.
inline double At(const double *a, size_t order, size_t i, size_t j)
{
    return a[i + j * order];
}

}  // namespace

int LuDecomp(double *a, int n, int *pivot)
{
    if (n < 1) {
        return kStatusBadSize;
    }
    const size_t order = static_cast<size_t>(n);
    auto *scale = static_cast<double *>(AllocateElements(order, sizeof(double)));
    if (scale == nullptr) {
        return kStatusBadSize;
    }
    // All row scales are taken before a is changed, so a zero row leaves a as it was.
    for (size_t i = 0; i < order; ++i) {
        double g = 0.0;
        for (size_t j = 0; j < order; ++j) {
            const double v = std::fabs(At(a, order, i, j));
            if (v > g) {
                g = v;
            }
        }
        if (!(g > 0.0)) {
            std::free(scale);
            return kStatusSingular;
        }
        scale[i] = 1.0 / g;
    }
    const int status = CroutDecompose(a, order, pivot, scale);
    std::free(scale);
    return status;
}

void LuBackSub(const double *a, int n, const int *pivot, double *b)
{
    if (n < 1) {
        return;
    }
    const size_t order = static_cast<size_t>(n);
    // Forward substitution, undoing the row exchanges on the way. Leading entries that are exactly zero
    // contribute nothing to later rows, so the sums start at the first non-zero one; every other entry,
    // however small, is carried.
    bool started = false;
    size_t first = 0;
    for (size_t i = 0; i < order; ++i) {
        const size_t p = static_cast<size_t>(pivot[i]);
        double t = b[p];
        b[p] = b[i];
        if (started) {
            for (size_t x = first; x < i; ++x) {
                t = t - At(a, order, i, x) * b[x];
            }
        } else if (t != 0.0) {
            started = true;
            first = i;
        }
        b[i] = t;
    }
    for (size_t i = order; i-- > 0;) {
        double t = b[i];
        for (size_t x = i + 1; x < order; ++x) {
            t = t - At(a, order, i, x) * b[x];
        }
        b[i] = t / At(a, order, i, i);
    }
}

int MatInv(double *a, int n)
{
    size_t count = 0;
    if (!MatrixElementCount(n, n, &count)) {
        return kStatusBadSize;
    }
    const size_t order = static_cast<size_t>(n);
    auto *pivot = static_cast<int *>(AllocateElements(order, sizeof(int)));
    if (pivot == nullptr) {
        return kStatusBadSize;
    }
    auto *lu = static_cast<double *>(AllocateElements(count, sizeof(double)));
    if (lu == nullptr) {
        std::free(pivot);
        return kStatusBadSize;
    }
    // The decomposition works on a copy so that a failure leaves a exactly as it was.
    CopyDoubles(lu, a, count);
    const int status = LuDecomp(lu, n, pivot);
    if (status == kStatusOk) {
        // Column j is what LuBackSub makes of the j-th identity column; all are solved together.
        InvertFromLu(lu, order, pivot, a);
    }
    std::free(lu);
    std::free(pivot);
    return status;
}

int SolveLinearEq(int mode, const double *A, const double *Y, int n, int m, double *X)
{
    size_t count = 0;
    if (!MatrixElementCount(n, n, &count)) {
        return kStatusBadSize;
    }
    auto *inverse = static_cast<double *>(AllocateElements(count, sizeof(double)));
    if (inverse == nullptr) {
        return kStatusBadSize;
    }
    CopyDoubles(inverse, A, count);
    const int status = MatInv(inverse, n);
    if (status == kStatusOk) {
        // Only whether A enters transposed counts; Y always enters as stored.
        const bool transposed = mode != gnsensors::matrix::kModeNN && mode != gnsensors::matrix::kModeNT;
        MatMul(transposed ? gnsensors::matrix::kModeTN : gnsensors::matrix::kModeNN, n, m, n, inverse, Y, X, 1.0,
               0.0);
    }
    std::free(inverse);
    return status;
}

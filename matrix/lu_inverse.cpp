#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "gnsensors/matrix.h"
#include "matrix/mat_codes.h"
#include "matrix/mat_storage.h"

namespace {

using gnsensors::matrix::AllocateElements;
using gnsensors::matrix::CopyDoubles;
using gnsensors::matrix::kStatusBadSize;
using gnsensors::matrix::kStatusOk;
using gnsensors::matrix::kStatusSingular;
using gnsensors::matrix::MatrixElementCount;
using gnsensors::matrix::ZeroDoubles;

// A pivot of at most this magnitude makes the matrix singular. The test is absolute, not relative to the
// row scales: callers rely on matrices of uniformly tiny entries being refused.
constexpr double kPivotThreshold = 1e-12;

// Element (i, j) of a column-major matrix of the given order.
inline double &At(double *a, size_t order, size_t i, size_t j)
{
    return a[i + j * order];
}

inline double At(const double *a, size_t order, size_t i, size_t j)
{
    return a[i + j * order];
}

// The Crout steps once the row scales are known; returns the status that LuDecomp reports.
int Decompose(double *a, size_t order, int *pivot, double *scale)
{
    for (size_t j = 0; j < order; ++j) {
        for (size_t i = 0; i < j; ++i) {
            double sum = At(a, order, i, j);
            for (size_t x = 0; x < i; ++x) {
                sum = sum - At(a, order, i, x) * At(a, order, x, j);
            }
            At(a, order, i, j) = sum;
        }
        double big = 0.0;
        // Stays j only when every candidate is NaN; then no exchange is made.
        size_t q = j;
        for (size_t i = j; i < order; ++i) {
            double sum = At(a, order, i, j);
            for (size_t x = 0; x < j; ++x) {
                sum = sum - At(a, order, i, x) * At(a, order, x, j);
            }
            At(a, order, i, j) = sum;
            const double d = std::fabs(sum) * scale[i];
            if (d >= big) {  // on equal scaled candidates the later row wins
                big = d;
                q = i;
            }
        }
        if (q != j) {
            for (size_t x = 0; x < order; ++x) {
                const double t = At(a, order, q, x);
                At(a, order, q, x) = At(a, order, j, x);
                At(a, order, j, x) = t;
            }
            scale[q] = scale[j];
        }
        pivot[j] = static_cast<int>(q);
        if (std::fabs(At(a, order, j, j)) <= kPivotThreshold) {
            return kStatusSingular;
        }
        if (j + 1 < order) {
            const double r = 1.0 / At(a, order, j, j);
            for (size_t i = j + 1; i < order; ++i) {
                At(a, order, i, j) = At(a, order, i, j) * r;
            }
        }
    }
    return kStatusOk;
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
    const int status = Decompose(a, order, pivot, scale);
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
        for (size_t j = 0; j < order; ++j) {
            double *column = a + j * order;
            ZeroDoubles(column, order);
            column[j] = 1.0;
            LuBackSub(lu, n, pivot, column);
        }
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

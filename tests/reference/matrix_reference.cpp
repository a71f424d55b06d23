// SPDX-License-Identifier: Apache-2.0
// The matrix family's loops as they stood before the fast kernels, kept verbatim so that every optimised path
// has an in-order twin to equal. Documented exceptions, the library's mends carried here: a NaN pivot is
// singular; a non-finite entry, a scale, factor or pivot that overflows, and an inverse or solution that
// overflows are singular too, with the outputs untouched.
#include "tests/reference/matrix_reference.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gnsensors/matrix.h"
#include "matrix/mat_codes.h"
#include "matrix/mat_storage.h"

namespace gnsensors::reference {

// ---- matrix/mat_products.cpp

namespace {

// A beta this close to zero is taken as exactly zero: R is overwritten without being read, so callers may
// pass an uninitialised (even NaN-filled) R with beta = 0.
constexpr double kBetaZeroTolerance = 1e-12;

// The one product loop behind MatMul and the four kernels. Each element's sum starts at 0.0 and adds the
// inner products in ascending order of the inner index; the build forbids fused multiply-adds, so the
// result is the same on every target and for every entry point of the same mode.
template <bool kTransposeA, bool kTransposeB>
void Multiply(int n, int k, int m, const double *A, const double *B, double *R, double alpha, double beta)
{
    if (n < 1 || k < 1) {
        return;
    }
    const size_t rows = static_cast<size_t>(n);
    const size_t columns = static_cast<size_t>(k);
    const size_t inner = m < 1 ? 0 : static_cast<size_t>(m);
    const bool betaIsZero = beta >= -kBetaZeroTolerance && beta <= kBetaZeroTolerance;
    for (size_t i = 0; i < rows; ++i) {
        for (size_t j = 0; j < columns; ++j) {
            double sum = 0.0;
            for (size_t x = 0; x < inner; ++x) {
                const double a = kTransposeA ? A[x + i * inner] : A[i + x * rows];
                const double b = kTransposeB ? B[j + x * columns] : B[x + j * inner];
                sum = sum + a * b;
            }
            const double scaled = sum * alpha;
            double &r = R[i + j * rows];
            r = betaIsZero ? scaled : scaled + r * beta;
        }
    }
}

}  // namespace

void MatMulWithNN(int n, int k, int m, const double *A, const double *B, double *R, double alpha, double beta)
{
    Multiply<false, false>(n, k, m, A, B, R, alpha, beta);
}

void MatMulWithNT(int n, int k, int m, const double *A, const double *B, double *R, double alpha, double beta)
{
    Multiply<false, true>(n, k, m, A, B, R, alpha, beta);
}

void MatMulWithTN(int n, int k, int m, const double *A, const double *B, double *R, double alpha, double beta)
{
    Multiply<true, false>(n, k, m, A, B, R, alpha, beta);
}

void MatMulWithTT(int n, int k, int m, const double *A, const double *B, double *R, double alpha, double beta)
{
    Multiply<true, true>(n, k, m, A, B, R, alpha, beta);
}

void MatMul(int mode, int n, int k, int m, const double *A, const double *B, double *R, double alpha, double beta)
{
    switch (mode) {
        case gnsensors::matrix::kModeNN:
            MatMulWithNN(n, k, m, A, B, R, alpha, beta);
            break;
        case gnsensors::matrix::kModeNT:
            MatMulWithNT(n, k, m, A, B, R, alpha, beta);
            break;
        case gnsensors::matrix::kModeTN:
            MatMulWithTN(n, k, m, A, B, R, alpha, beta);
            break;
        case gnsensors::matrix::kModeTT:
            MatMulWithTT(n, k, m, A, B, R, alpha, beta);
            break;
        default:
            break;  // an unknown code leaves R untouched
    }
}

void MatMulWithTElementBroadcast(int n, int m, const double *A, const double *v, double *R)
{
    if (n < 1 || m < 1) {
        return;
    }
    const size_t rows = static_cast<size_t>(n);
    const size_t columns = static_cast<size_t>(m);
    for (size_t i = 0; i < rows; ++i) {
        for (size_t x = 0; x < columns; ++x) {
            R[i + x * rows] = A[x + i * columns] * v[x];
        }
    }
}

// ---- matrix/lu_inverse.cpp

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

// Change from the loops as they stood: every entry is checked for being finite.
bool Finite(const double *v, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (!(std::fabs(v[i]) <= DBL_MAX)) {
            return false;
        }
    }
    return true;
}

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
        // Change from the loops as they stood: a NaN or infinite pivot is singular, as in the library.
        const double size = std::fabs(At(a, order, j, j));
        if (!(size > kPivotThreshold && size <= DBL_MAX)) {
            return kStatusSingular;
        }
        if (j + 1 < order) {
            const double r = 1.0 / At(a, order, j, j);
            for (size_t i = j + 1; i < order; ++i) {
                At(a, order, i, j) = At(a, order, i, j) * r;
            }
        }
        // Change from the loops as they stood: column j of the factors, now final, must be finite.
        if (!Finite(a + j * order, order)) {
            return kStatusSingular;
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
            // Change from the loops as they stood: a non-finite entry is singular, before a changes.
            if (!(v <= DBL_MAX)) {
                std::free(scale);
                return kStatusSingular;
            }
            if (v > g) {
                g = v;
            }
        }
        if (!(g > 0.0)) {
            std::free(scale);
            return kStatusSingular;
        }
        scale[i] = 1.0 / g;
        // Change from the loops as they stood: a scale that overflows is singular.
        if (!(scale[i] <= DBL_MAX)) {
            std::free(scale);
            return kStatusSingular;
        }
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
    // Change from the loops as they stood: the inverse is formed apart and kept only when it is finite.
    auto *inverse = static_cast<double *>(AllocateElements(count, sizeof(double)));
    if (inverse == nullptr) {
        std::free(lu);
        std::free(pivot);
        return kStatusBadSize;
    }
    // The decomposition works on a copy so that a failure leaves a exactly as it was.
    CopyDoubles(lu, a, count);
    int status = LuDecomp(lu, n, pivot);
    if (status == kStatusOk) {
        for (size_t j = 0; j < order; ++j) {
            double *column = inverse + j * order;
            ZeroDoubles(column, order);
            column[j] = 1.0;
            LuBackSub(lu, n, pivot, column);
        }
        if (Finite(inverse, count)) {
            CopyDoubles(a, inverse, count);
        } else {
            status = kStatusSingular;
        }
    }
    std::free(inverse);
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
    int status = MatInv(inverse, n);
    if (status == kStatusOk && m >= 1) {
        // Change from the loops as they stood: the solution is formed apart and kept only when it is finite.
        const size_t solution = static_cast<size_t>(n) * static_cast<size_t>(m);
        auto *x = static_cast<double *>(AllocateElements(solution, sizeof(double)));
        if (x == nullptr) {
            std::free(inverse);
            return kStatusBadSize;
        }
        // Only whether A enters transposed counts; Y always enters as stored.
        const bool transposed = mode != gnsensors::matrix::kModeNN && mode != gnsensors::matrix::kModeNT;
        MatMul(transposed ? gnsensors::matrix::kModeTN : gnsensors::matrix::kModeNN, n, m, n, inverse, Y, x, 1.0,
               0.0);
        if (Finite(x, solution)) {
            CopyDoubles(X, x, solution);
        } else {
            status = kStatusSingular;
        }
        std::free(x);
    }
    std::free(inverse);
    return status;
}

// ---- matrix/row_major.cpp

namespace {

using gnsensors::matrix::AllocateElements;
using gnsensors::matrix::DimensionProduct;
using gnsensors::matrix::kModeNN;
using gnsensors::matrix::kModeNT;
using gnsensors::matrix::kModeTN;
using gnsensors::matrix::kStatusBadSize;
using gnsensors::matrix::kStatusOk;
using gnsensors::matrix::MatrixElementCount;

double *AllocateDoubles(size_t count)
{
    return static_cast<double *>(AllocateElements(count, sizeof(double)));
}

}  // namespace

int MatInvPVT(int pitch, int n, const double *src, double *dst)
{
    size_t count = 0;
    if (!MatrixElementCount(n, n, &count)) {
        return kStatusBadSize;
    }
    double *work = AllocateDoubles(count);
    if (work == nullptr) {
        return kStatusBadSize;
    }
    // src is read whole into the working matrix before dst is written, so dst may be src.
    ReviseMat(work, src, n, n, pitch);
    const int status = MatInv(work, n);
    if (status == kStatusOk) {
        ReviseMatBack(work, dst, n, n, pitch);
    }
    std::free(work);
    return status;
}

int MatMulPVT(int pitchA, int pitchB, int pitchR, int mode, int n, int k, int m, const double *A, const double *B,
              double *R, double alpha, double beta)
{
    size_t countA = 0;
    size_t countB = 0;
    size_t countR = 0;
    // The sizes are the three products alone: with every dimension negative they are all positive, and the
    // call succeeds with nothing to compute (the conversions and the product see rows below 1).
    if (!DimensionProduct(n, m, &countA) || !DimensionProduct(m, k, &countB) || !DimensionProduct(n, k, &countR)) {
        return kStatusBadSize;
    }
    // Stored shapes: A is n x m unless it enters transposed, B is m x k unless it enters transposed; codes
    // outside 0 ... 3 take the transposed shapes, and MatMul then leaves R's copy as it was read.
    const bool plainA = mode == kModeNN || mode == kModeNT;
    const bool plainB = mode == kModeNN || mode == kModeTN;
    double *copyA = AllocateDoubles(countA);
    double *copyB = AllocateDoubles(countB);
    double *copyR = AllocateDoubles(countR);
    if (copyA == nullptr || copyB == nullptr || copyR == nullptr) {
        std::free(copyA);
        std::free(copyB);
        std::free(copyR);
        return kStatusBadSize;
    }
    ReviseMat(copyA, A, plainA ? n : m, plainA ? m : n, pitchA);
    ReviseMat(copyB, B, plainB ? m : k, plainB ? k : m, pitchB);
    ReviseMat(copyR, R, n, k, pitchR);  // R's old values count unless beta counts as zero
    MatMul(mode, n, k, m, copyA, copyB, copyR, alpha, beta);
    ReviseMatBack(copyR, R, n, k, pitchR);
    std::free(copyA);
    std::free(copyB);
    std::free(copyR);
    return kStatusOk;
}

void MatMulPvtAB(int n, int k, int m, const double *A, const double *B, double *R)
{
    if (n < 1 || k < 1 || m < 1) {
        return;
    }
    const size_t rows = static_cast<size_t>(n);
    const size_t columns = static_cast<size_t>(k);
    const size_t inner = static_cast<size_t>(m);
    for (size_t i = 0; i < rows; ++i) {
        for (size_t j = 0; j < columns; ++j) {
            double sum = R[i * columns + j];
            for (size_t x = 0; x < inner; ++x) {
                sum = sum + A[i * inner + x] * B[x * columns + j];
            }
            R[i * columns + j] = sum;
        }
    }
}

void MatMulPvtATA(int m, int n, const double *A, double *R)
{
    if (n < 1 || m < 1) {
        return;
    }
    const size_t rows = static_cast<size_t>(m);
    const size_t order = static_cast<size_t>(n);
    for (size_t i = 0; i < order; ++i) {
        for (size_t j = 0; j < order; ++j) {
            double sum = R[i * order + j];
            for (size_t x = 0; x < rows; ++x) {
                sum = sum + A[x * order + i] * A[x * order + j];
            }
            R[i * order + j] = sum;
        }
    }
}

void MatPvtIMinusA(int rows, int n, double *M)
{
    // The negation depends on the element count rows*n alone (two negative dimensions give a positive one),
    // the diagonal on n alone. The count is formed exactly in 64 bits, so it never wraps.
    const int64_t count = static_cast<int64_t>(rows) * static_cast<int64_t>(n);
    if (count >= 1) {
        const size_t elements = static_cast<size_t>(count);  // the caller's buffer holds them all
        for (size_t i = 0; i < elements; ++i) {
            M[i] = -M[i];
        }
    }
    if (n < 1) {
        return;
    }
    // The diagonal is taken over all n columns whatever the row count: callers pass rows = n.
    const size_t columns = static_cast<size_t>(n);
    for (size_t i = 0; i < columns; ++i) {
        M[i * columns + i] = M[i * columns + i] + 1.0;
    }
}

}  // namespace gnsensors::reference

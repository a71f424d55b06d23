// SPDX-License-Identifier: Apache-2.0
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

#include "gnsensors/matrix.h"
#include "matrix/mat_codes.h"
#include "matrix/mat_kernels.h"
#include "matrix/mat_storage.h"
#include "matrix/small_lu.h"
#include "matrix/thread_scratch.h"

namespace {

using gnsensors::matrix::AllFinite;
using gnsensors::matrix::CopyDoubles;
using gnsensors::matrix::CroutDecompose;
using gnsensors::matrix::InvertFromLu;
using gnsensors::matrix::kStatusBadSize;
using gnsensors::matrix::kStatusOk;
using gnsensors::matrix::kStatusSingular;
using gnsensors::matrix::MatrixElementCount;
using gnsensors::matrix::TakeRowScales;
using gnsensors::matrix::ThreadScratch;

// Orders up to this one are decomposed and inverted in buffers on the stack (about 1.7 KiB), with no heap
// block at all, by the fixed-order loops of small_lu.h: the engine's position, velocity and clock problems.
constexpr size_t kStackOrder = gnsensors::matrix::small::kLargestOrder;

// Element (i, j) of a column-major matrix of the given order.
inline double At(const double *a, size_t order, size_t i, size_t j)
{
    return a[i + j * order];
}

// The working storage of an inversion of order n: the LU copy, the inverse, the row scales and the pivot
// record, and `extra` further doubles for a caller's own use. On the stack up to kStackOrder (extra at most
// kStackOrder^2), otherwise one block of the thread's scratch.
class InverseWork {
public:
    InverseWork(size_t n, size_t extra) : n_(n), heap_(HeapDoubles(n, extra), sizeof(double))
    {
        if (n <= kStackOrder && extra <= kStackOrder * kStackOrder) {
            lu_ = stackLu_;
            inverse_ = stackInverse_;
            scale_ = stackScale_;
            pivot_ = stackPivot_;
            extra_ = stackExtra_;
            return;
        }
        if (!heap_.Ok()) {
            return;
        }
        const size_t square = n * n;
        lu_ = heap_.Doubles();
        inverse_ = lu_ + square;
        scale_ = inverse_ + square;
        extra_ = scale_ + n + (n + 1) / 2;
        // The pivot record's room after the scales begins the life of an int array there (rather than reading a
        // double block through an int pointer): placement new of a trivial type takes no extra room and writes
        // nothing, and the block is double-aligned.
        pivot_ = new (static_cast<void *>(scale_ + n)) int[n];
    }
    InverseWork(const InverseWork &) = delete;
    InverseWork &operator=(const InverseWork &) = delete;

    bool Ok() const { return lu_ != nullptr; }

    // The inverse of the n x n column-major a into Inverse(); a is only read. Returns 0, or 3 (nothing
    // usable in Inverse()) for a non-finite entry, a zero row, a scale or factor that overflows, a pivot at
    // or below the threshold, or an inverse with an entry that overflowed.
    int Invert(const double *a)
    {
        CopyDoubles(lu_, a, n_ * n_);
        if (n_ <= kStackOrder) {
            return gnsensors::matrix::small::WithOrder(
                n_, [this](auto order) { return gnsensors::matrix::small::Invert<order()>(lu_, inverse_); });
        }
        if (!TakeRowScales(lu_, n_, scale_)) {
            return kStatusSingular;
        }
        const int status = CroutDecompose(lu_, n_, pivot_, scale_);
        if (status != kStatusOk) {
            return status;
        }
        InvertFromLu(lu_, n_, pivot_, inverse_);
        return AllFinite(inverse_, n_ * n_) ? kStatusOk : kStatusSingular;
    }

    const double *Inverse() const { return inverse_; }
    double *Extra() const { return extra_; }

private:
    // 2 n^2 + n doubles, n ints (as n/2 doubles, rounded up) and extra doubles, or 0 (no block) on the stack
    // path and when the count would wrap: n^2 <= INT32_MAX, so only the extra can make it.
    static size_t HeapDoubles(size_t n, size_t extra)
    {
        if (n <= kStackOrder && extra <= kStackOrder * kStackOrder) {
            return 0;
        }
        const size_t fixed = 2 * n * n + n + (n + 1) / 2;
        return extra > SIZE_MAX - fixed ? 0 : fixed + extra;
    }

    size_t n_;
    ThreadScratch heap_;
    double *lu_ = nullptr;
    double *inverse_ = nullptr;
    double *scale_ = nullptr;
    double *extra_ = nullptr;
    int *pivot_ = nullptr;
    double stackLu_[kStackOrder * kStackOrder];
    double stackInverse_[kStackOrder * kStackOrder];
    double stackScale_[kStackOrder];
    double stackExtra_[kStackOrder * kStackOrder];
    int stackPivot_[kStackOrder];
};

}  // namespace

int LuDecomp(double *a, int n, int *pivot)
{
    if (n < 1) {
        return kStatusBadSize;
    }
    const size_t order = static_cast<size_t>(n);
    if (order <= kStackOrder) {
        return gnsensors::matrix::small::WithOrder(order, [a, pivot](auto fixed) {
            constexpr size_t kOrder = fixed();
            double scale[kOrder];
            return gnsensors::matrix::small::RowScales<kOrder>(a, scale)
                       ? gnsensors::matrix::small::Decompose<kOrder>(a, pivot, scale)
                       : kStatusSingular;
        });
    }
    const ThreadScratch scale(order, sizeof(double));
    if (!scale.Ok()) {
        return kStatusBadSize;
    }
    // All row scales are taken before a is changed, so a zero row or a non-finite entry leaves a as it was.
    return TakeRowScales(a, order, scale.Doubles()) ? CroutDecompose(a, order, pivot, scale.Doubles())
                                                    : kStatusSingular;
}

void LuBackSub(const double *a, int n, const int *pivot, double *b)
{
    if (n < 1) {
        return;
    }
    const size_t order = static_cast<size_t>(n);
    if (order <= kStackOrder) {
        gnsensors::matrix::small::WithOrder(order, [a, pivot, b](auto fixed) {
            gnsensors::matrix::small::BackSub<fixed()>(a, pivot, b);
        });
        return;
    }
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
    InverseWork work(static_cast<size_t>(n), 0);
    if (!work.Ok()) {
        return kStatusBadSize;
    }
    // The inversion works on copies, so that any failure leaves a exactly as it was.
    const int status = work.Invert(a);
    if (status == kStatusOk) {
        CopyDoubles(a, work.Inverse(), count);
    }
    return status;
}

int SolveLinearEq(int mode, const double *A, const double *Y, int n, int m, double *X)
{
    size_t count = 0;
    if (!MatrixElementCount(n, n, &count)) {
        return kStatusBadSize;
    }
    const auto order = static_cast<size_t>(n);
    const size_t columns = m < 1 ? 0 : static_cast<size_t>(m);
    // order * columns: order^2 fits in 31 bits and columns in 31, so the product fits in 62.
    InverseWork work(order, order * columns);
    if (!work.Ok()) {
        return kStatusBadSize;
    }
    int status = work.Invert(A);
    if (status == kStatusOk && columns > 0) {
        // Only whether A enters transposed counts; Y always enters as stored. The solution is formed apart
        // and copied to X only when every entry is finite: a product that overflowed is refused like a
        // singular A, with X untouched.
        const bool transposed = mode != gnsensors::matrix::kModeNN && mode != gnsensors::matrix::kModeNT;
        MatMul(transposed ? gnsensors::matrix::kModeTN : gnsensors::matrix::kModeNN, n, m, n, work.Inverse(), Y,
               work.Extra(), 1.0, 0.0);
        if (AllFinite(work.Extra(), order * columns)) {
            CopyDoubles(X, work.Extra(), order * columns);
        } else {
            status = kStatusSingular;
        }
    }
    return status;
}

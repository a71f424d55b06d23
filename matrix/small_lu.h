// SPDX-License-Identifier: Apache-2.0
// The LU decomposition, the substitution and the inversion of orders 1 ... 8 with the order fixed at compile
// time: the defining loops themselves, element by element and in their order, which the compiler unrolls
// whole. Nothing is reordered, so they give the defining loops' bits by construction; what they save is the
// loop control and the blocking of the general kernels, which at these sizes cost more than the arithmetic.
#ifndef GNSENSORS_MATRIX_SMALL_LU_H
#define GNSENSORS_MATRIX_SMALL_LU_H

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "matrix/mat_codes.h"

namespace gnsensors::matrix::small {

// The largest order taken here.
constexpr size_t kLargestOrder = 8;

// A pivot of at most this magnitude makes the matrix singular (the general kernels' threshold).
constexpr double kPivotThreshold = 1e-12;

#define GNS_UNROLL_SMALL _Pragma("GCC unroll 8")

inline bool Finite(double v) { return std::fabs(v) <= DBL_MAX; }

// The row scales; false (nothing more written) for a non-finite entry, a zero row or a scale that overflows.
template <size_t N>
inline bool RowScales(const double *a, double *scale)
{
    GNS_UNROLL_SMALL
    for (size_t i = 0; i < N; ++i) {
        double g = 0.0;
        bool finite = true;
        GNS_UNROLL_SMALL
        for (size_t j = 0; j < N; ++j) {
            const double v = std::fabs(a[i + j * N]);
            finite = finite && v <= DBL_MAX;
            g = v > g ? v : g;
        }
        if (!finite || !(g > 0.0)) {
            return false;
        }
        scale[i] = 1.0 / g;
        if (!Finite(scale[i])) {
            return false;
        }
    }
    return true;
}

// Crout's steps with implicit partial pivoting, as LuDecomp defines them.
template <size_t N>
inline int Decompose(double *a, int *pivot, double *scale)
{
    GNS_UNROLL_SMALL
    for (size_t j = 0; j < N; ++j) {
        double *col = a + j * N;
        GNS_UNROLL_SMALL
        for (size_t i = 0; i < j; ++i) {
            double sum = col[i];
            GNS_UNROLL_SMALL
            for (size_t x = 0; x < i; ++x) {
                sum = sum - a[i + x * N] * col[x];
            }
            col[i] = sum;
        }
        double big = 0.0;
        size_t q = j;  // stays j only when every candidate is NaN
        GNS_UNROLL_SMALL
        for (size_t i = j; i < N; ++i) {
            double sum = col[i];
            GNS_UNROLL_SMALL
            for (size_t x = 0; x < j; ++x) {
                sum = sum - a[i + x * N] * col[x];
            }
            col[i] = sum;
            const double d = std::fabs(sum) * scale[i];
            if (d >= big) {  // on equal scaled candidates the later row wins
                big = d;
                q = i;
            }
        }
        if (q != j) {
            GNS_UNROLL_SMALL
            for (size_t x = 0; x < N; ++x) {
                const double t = a[q + x * N];
                a[q + x * N] = a[j + x * N];
                a[j + x * N] = t;
            }
            scale[q] = scale[j];
        }
        pivot[j] = static_cast<int>(q);
        const double size = std::fabs(col[j]);
        if (!(size > kPivotThreshold && size <= DBL_MAX)) {
            return kStatusSingular;
        }
        if (j + 1 < N) {
            const double r = 1.0 / col[j];
            GNS_UNROLL_SMALL
            for (size_t i = j + 1; i < N; ++i) {
                col[i] = col[i] * r;
            }
        }
        bool finite = true;
        GNS_UNROLL_SMALL
        for (size_t i = 0; i < N; ++i) {
            finite = finite && Finite(col[i]);
        }
        if (!finite) {
            return kStatusSingular;
        }
    }
    return kStatusOk;
}

// LuBackSub's substitution, start rule included.
template <size_t N>
inline void BackSub(const double *a, const int *pivot, double *b)
{
    bool started = false;
    size_t first = 0;
    GNS_UNROLL_SMALL
    for (size_t i = 0; i < N; ++i) {
        const auto p = static_cast<size_t>(pivot[i]);
        double t = b[p];
        b[p] = b[i];
        if (started) {
            for (size_t x = first; x < i; ++x) {
                t = t - a[i + x * N] * b[x];
            }
        } else if (t != 0.0) {
            started = true;
            first = i;
        }
        b[i] = t;
    }
    GNS_UNROLL_SMALL
    for (size_t r = 0; r < N; ++r) {
        const size_t i = N - 1 - r;
        double t = b[i];
        GNS_UNROLL_SMALL
        for (size_t x = i + 1; x < N; ++x) {
            t = t - a[i + x * N] * b[x];
        }
        b[i] = t / a[i + i * N];
    }
}

// The inverse of a into out (N x N, not overlapping a): column c is what BackSub makes of the c-th identity
// column. 0, or 3 with out unusable (a non-finite entry, a zero row, an overflowing scale or factor, a pivot
// at or below the threshold, or an inverse entry that overflowed). a is overwritten by its LU form.
//
// All columns are solved at once, in a row-major work matrix w whose row i holds entry i of every column, so
// that the innermost loops run along contiguous columns (the compiler gives each SIMD lane its own column).
// BackSub permutes its right-hand side as it goes; the exchanges only touch rows not yet reached, so they are
// all made first. Its start rule skips the rows above the one where the identity column's 1 lands; here the
// sums run from the first row instead, and the extra terms change no bit: above that row every entry of the
// column is +0.0, each extra product L(i,x) * +0.0 is a zero (the factors are finite: Decompose refuses any
// other), and +0.0 minus a zero is +0.0 and 1.0 minus a zero is 1.0, so each sum reaches its first real term
// holding exactly what BackSub starts it with.
template <size_t N>
inline int Invert(double *a, double *out)
{
    double scale[N];
    int pivot[N];
    if (!RowScales<N>(a, scale)) {
        return kStatusSingular;
    }
    const int status = Decompose<N>(a, pivot, scale);
    if (status != kStatusOk) {
        return status;
    }
    double w[N * N];
    GNS_UNROLL_SMALL
    for (size_t i = 0; i < N; ++i) {
        GNS_UNROLL_SMALL
        for (size_t c = 0; c < N; ++c) {
            w[i * N + c] = i == c ? 1.0 : 0.0;
        }
    }
    GNS_UNROLL_SMALL
    for (size_t i = 0; i < N; ++i) {
        const auto p = static_cast<size_t>(pivot[i]);
        GNS_UNROLL_SMALL
        for (size_t c = 0; c < N; ++c) {
            const double t = w[p * N + c];
            w[p * N + c] = w[i * N + c];
            w[i * N + c] = t;
        }
    }
    // Forward: w(i, c) = w(i, c) - L(i,0)*w(0,c) - ... - L(i,i-1)*w(i-1,c).
    GNS_UNROLL_SMALL
    for (size_t i = 1; i < N; ++i) {
        GNS_UNROLL_SMALL
        for (size_t x = 0; x < i; ++x) {
            const double l = a[i + x * N];
            GNS_UNROLL_SMALL
            for (size_t c = 0; c < N; ++c) {
                w[i * N + c] = w[i * N + c] - l * w[x * N + c];
            }
        }
    }
    // Backward: w(i, c) = (w(i, c) - U(i,i+1)*w(i+1,c) - ... - U(i,N-1)*w(N-1,c)) / U(i,i), from the last row.
    GNS_UNROLL_SMALL
    for (size_t r = 0; r < N; ++r) {
        const size_t i = N - 1 - r;
        GNS_UNROLL_SMALL
        for (size_t x = i + 1; x < N; ++x) {
            const double u = a[i + x * N];
            GNS_UNROLL_SMALL
            for (size_t c = 0; c < N; ++c) {
                w[i * N + c] = w[i * N + c] - u * w[x * N + c];
            }
        }
        const double d = a[i + i * N];
        GNS_UNROLL_SMALL
        for (size_t c = 0; c < N; ++c) {
            w[i * N + c] = w[i * N + c] / d;
        }
    }
    bool finite = true;
    GNS_UNROLL_SMALL
    for (size_t c = 0; c < N; ++c) {
        GNS_UNROLL_SMALL
        for (size_t i = 0; i < N; ++i) {
            out[i + c * N] = w[i * N + c];
            finite = finite && Finite(w[i * N + c]);
        }
    }
    return finite ? kStatusOk : kStatusSingular;
}

#undef GNS_UNROLL_SMALL

// Calls f with the order n (1 ... kLargestOrder) as a compile-time constant: f(std::integral_constant<...>).
template <class F>
inline auto WithOrder(size_t n, F &&f)
{
    switch (n) {
        case 1:
            return f(std::integral_constant<size_t, 1>{});
        case 2:
            return f(std::integral_constant<size_t, 2>{});
        case 3:
            return f(std::integral_constant<size_t, 3>{});
        case 4:
            return f(std::integral_constant<size_t, 4>{});
        case 5:
            return f(std::integral_constant<size_t, 5>{});
        case 6:
            return f(std::integral_constant<size_t, 6>{});
        case 7:
            return f(std::integral_constant<size_t, 7>{});
        default:
            return f(std::integral_constant<size_t, 8>{});
    }
}

}  // namespace gnsensors::matrix::small

#endif  // GNSENSORS_MATRIX_SMALL_LU_H

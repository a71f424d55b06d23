// SPDX-License-Identifier: Apache-2.0
#include <cstddef>

#include "gnsensors/matrix.h"
#include "matrix/mat_codes.h"
#include "matrix/mat_kernels.h"

namespace {

// A beta this close to zero is taken as exactly zero: R is overwritten without being read, so callers may
// pass an uninitialised (even NaN-filled) R with beta = 0.
constexpr double kBetaZeroTolerance = 1e-12;

// The one product behind MatMul and the four kernels (mat_kernels.h): each element's sum starts at 0.0 and adds
// the inner products in ascending order of the inner index, with no fused multiply-add, so the result is the
// same on every target and for every entry point of the same mode.
template <bool kTransposeA, bool kTransposeB>
void Multiply(int n, int k, int m, const double *A, const double *B, double *R, double alpha, double beta)
{
    if (n < 1 || k < 1) {
        return;
    }
    const size_t inner = m < 1 ? 0 : static_cast<size_t>(m);
    const bool betaIsZero = beta >= -kBetaZeroTolerance && beta <= kBetaZeroTolerance;
    const auto rows = static_cast<size_t>(n);
    const auto columns = static_cast<size_t>(k);
    gnsensors::matrix::Product(kTransposeA, kTransposeB, rows, columns, inner, A, B, R, alpha, beta,
                               betaIsZero ? gnsensors::matrix::ProductUpdate::kOverwrite
                                          : gnsensors::matrix::ProductUpdate::kScale);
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

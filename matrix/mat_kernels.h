// SPDX-License-Identifier: Apache-2.0
// The fast kernels behind the products, the LU decomposition and the inversion. Each computes every output
// element with exactly the operations of the in-order loop that defines it (see each function); only the
// order in which independent elements are visited, and which of them share a SIMD register, differs.
#ifndef GNSENSORS_MATRIX_MAT_KERNELS_H
#define GNSENSORS_MATRIX_MAT_KERNELS_H

#include <cstddef>

namespace gnsensors::matrix {

// How a product's result element combines its sum s with the old value r of R.
enum class ProductUpdate {
    kOverwrite,  // s starts at 0.0; r becomes s*alpha (beta counts as zero: r is never read)
    kScale,      // s starts at 0.0; r becomes s*alpha + r*beta
    kAccumulate  // s starts at r; r becomes s (alpha and beta unused)
};

// R (n x k, column-major) from op(A) (n x m) and op(B) (m x k), op the transpose when the flag is set: element
// (i, j) is s = start + opA(i,0)*opB(0,j) + opA(i,1)*opB(1,j) + ..., added left to right in ascending order
// of the inner index and combined with R as update says. A is stored n x m (or m x n transposed), B m x k (or
// k x m), both column-major. n, k >= 1; m may be 0. Every product of the family comes through here, and the
// path that forms it is chosen in one place (ChooseProductPath in mat_kernels.cpp).
void Product(bool transposeA, bool transposeB, size_t n, size_t k, size_t m, const double *A, const double *B,
             double *R, double alpha, double beta, ProductUpdate update);

// Which two-lane vectors of simd2.h the kernels were built on: "sse2", "neon" or "plain".
const char *KernelLanes();

// True when every one of v[0 .. count-1] is finite (neither infinite nor NaN).
bool AllFinite(const double *v, size_t count);

// The row scales of LuDecomp: scale[i] = 1 / (largest magnitude in row i of the n x n column-major a). False,
// with nothing more written, when an entry of a is not finite, a row is all zero, or a scale overflows (a
// row whose largest entry is subnormal).
bool TakeRowScales(const double *a, size_t n, double *scale);

// The Crout steps of LuDecomp on the n x n column-major a with the row scales already taken; returns 0 or 3
// (kStatusSingular) as LuDecomp does: 3 for a pivot of magnitude <= 1e-12, NaN or infinite, and for a factor
// column with an entry that overflowed.
int CroutDecompose(double *a, size_t n, int *pivot, double *scale);

// The inverse from the LU form of LuDecomp into out (n x n, column-major, may not overlap lu): column j is
// what LuBackSub makes of the j-th identity column, start rule included. lu is transposed in place on the way.
void InvertFromLu(double *lu, size_t n, const int *pivot, double *out);

}  // namespace gnsensors::matrix

#endif  // GNSENSORS_MATRIX_MAT_KERNELS_H

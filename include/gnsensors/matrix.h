/* SPDX-License-Identifier: Apache-2.0 */
/* Column-major matrices: storage, products, layout conversion, LU inversion and linear solvers.
 *
 * Conventions shared by every function below:
 * - A column-major matrix of r rows and s columns is a flat array of r*s doubles; element (i, j), both
 *   counted from 0, is at index i + j*r. A vector of length n is an n-row, one-column matrix.
 * - A pitched row-major matrix with row pitch p holds element (i, j) at index i*p + j, p being at least the
 *   number of columns used; elements i*p + s ... i*p + p - 1 of each row (s columns used) are neither read
 *   nor written. Functions whose names carry Pvt or PVT take this form, as does one side of ReviseMat and
 *   ReviseMatBack; dense row-major means p equals the number of columns.
 * - Dimensions are int; the caller guarantees that each buffer holds the elements that the dimensions
 *   address. A dimension of 0 or less makes the work empty unless a function says otherwise.
 * - Mode code of a product: 0 NN  R = alpha*A*B     + beta*R  (A stored n x m, B stored m x k)
 *                           1 NT  R = alpha*A*B^T   + beta*R  (A n x m, B k x m)
 *                           2 TN  R = alpha*A^T*B   + beta*R  (A m x n, B m x k)
 *                           3 TT  R = alpha*A^T*B^T + beta*R  (A m x n, B k x m)
 *   R is n x k in every mode.
 * - Status results: 0 success; 1 a dimension below 1, a size whose element or byte count does not fit, or
 *   heap exhaustion; 3 a degenerate input (a zero-length vector, a singular matrix).
 * - No function keeps state other than the calling thread's scratch memory (see FreeThreadScratch), takes a
 *   lock or logs; all are reentrant. Pointers are not checked: NULL where a
 *   buffer is required is outside the contract, except where a function says otherwise. */
#ifndef GNSENSORS_MATRIX_H
#define GNSENSORS_MATRIX_H

#include <stdint.h>

#include "gnsensors/export.h"

GNSENSORS_BEGIN_DECLS

/* The pivot record and MallocMatMemInt's elements are 4-byte int. */
GNSENSORS_STATIC_ASSERT(sizeof(int) == 4, gns_matrix_int_is_32_bit);

/* ---- Result codes of the functions that return an int status ---------------------------------------- */

/** Done: the outputs are written. */
#define GNSENSORS_MATRIX_OK 0
/** A dimension below 1, a size or count that does not fit, or the heap exhausted; outputs untouched. */
#define GNSENSORS_MATRIX_BAD_SIZE 1
/** A degenerate input: a zero-length vector, a zero row, a negligible pivot, or an infinite or NaN entry in
 *  or out (each function says which). */
#define GNSENSORS_MATRIX_SINGULAR 3

/* ---- Allocation and release ---------------------------------------------------------------------------- */

/** Frees the scratch memory that the calling thread keeps between calls of this family and of estimation.h.
 *  Functions that need more than their stack buffers (LuDecomp, MatInv and SolveLinearEq above order 8, the
 *  least-squares, Kalman and DOP functions of larger problems) take it from blocks that each thread keeps, so
 *  that a call repeated with the same sizes takes no heap block: at most 6 blocks of at most 4 MiB, 24 MiB per
 *  thread; a larger need is met by a block freed before the call returns. The blocks are freed when the thread
 *  exits (a call from a thread-exit handler is served too, with blocks freed before it returns). This frees
 *  them at once, for a caller that is done with large problems on a long-lived thread; the next call that needs
 *  scratch takes it again. Safe to call at any time on any thread, from a thread-exit handler included, and as
 *  often as wished; it affects the calling thread only. */
GNSENSORS_API void FreeThreadScratch(void);

/** Allocates an uninitialised buffer of doubles for the caller.
 *  @param[out] ptr    address of the caller's double* variable; if NULL nothing happens. Otherwise *ptr is set
 *                     to NULL first, then to a new buffer of count doubles when count >= 1 and the heap
 *                     provides it (it stays NULL when count < 1 or the heap is exhausted).
 *  @param[in]  count  number of elements.
 *  The buffer belongs to the caller, who releases it with FreeMatMem. */
GNSENSORS_API void MallocMatMemFloat(double **ptr, int count);

/** As MallocMatMemFloat with 4-byte int elements (the pivot record of LuDecomp is one).
 *  @param[out] ptr    address of the caller's int* variable, or NULL (nothing happens).
 *  @param[in]  count  number of elements. */
GNSENSORS_API void MallocMatMemInt(int **ptr, int count);

/** Frees a buffer from this family's allocators (or any malloc'd block) and clears the caller's variable.
 *  @param[in,out] ptrAddress  address of the caller's double* or int* variable (must be valid). When the
 *                             variable is not NULL the block is freed and the variable set to NULL; a NULL
 *                             variable is left alone, so a second call on the same variable does nothing. */
GNSENSORS_API void FreeMatMem(void *ptrAddress);

/** FreeMatMem on each of the three addresses, first to last. */
GNSENSORS_API void FreeThreePtr(void *ptrAddress1, void *ptrAddress2, void *ptrAddress3);

/** FreeMatMem on each of the five addresses, first to last. */
GNSENSORS_API void FreeFivePtr(void *ptrAddress1, void *ptrAddress2, void *ptrAddress3, void *ptrAddress4,
                               void *ptrAddress5);

/** Allocates a column-major rows x columns matrix of zeros for the caller (released with FreeMatMem).
 *  @return the new buffer of rows*columns doubles, all 0.0; NULL when the product rows*columns is below 1 or
 *          exceeds INT32_MAX, or when the heap is exhausted. Only the product counts: two negative dimensions
 *          give a buffer of their (positive) product. */
GNSENSORS_API double *GetZeros(int rows, int columns);

/** Allocates the column-major n x n identity for the caller (released with FreeMatMem).
 *  @return the new buffer of n*n doubles: 1.0 at index i + i*n, 0.0 elsewhere; NULL when n < 1, when n*n
 *          exceeds INT32_MAX, or when the heap is exhausted. */
GNSENSORS_API double *GetEye(int n);

/* ---- Vectors -------------------------------------------------------------------------------------------- */

/** Dot product.
 *  @param[in] a, b  n doubles each.
 *  @return the sum of a[i]*b[i], accumulated from 0.0 in index order; 0.0 when n < 1. */
GNSENSORS_API double Dot(const double *a, const double *b, int n);

/** Euclidean norm.
 *  @param[in] a  n doubles.
 *  @return the square root of the sum of a[i]^2, accumulated from 0.0 in index order; 0.0 when n < 1. */
GNSENSORS_API double Norm(const double *a, int n);

/** Cross product w = a x b of 3-vectors.
 *  @param[in]  a, b  3 doubles each.
 *  @param[out] w     3 doubles; must not overlap a or b (it is written while they are read). */
GNSENSORS_API void Cross3(const double *a, const double *b, double *w);

/** Unit vector of a 3-vector: u = v / r with r = sqrt((v[0]^2 + v[1]^2) + v[2]^2). When r overflows although
 *  every component is finite, v is first divided by its largest magnitude s and u = (v / s) / |v / s|.
 *  @param[in]  v  3 doubles.
 *  @param[out] u  3 doubles; may be v itself. Not written when 3 is returned.
 *  @return 0 normalised; 3 when r <= 1e-12 or a component is NaN or infinite. */
GNSENSORS_API int Normv3(const double *v, double *u);

/** Linear combination w[i] = a[i]*alpha + b[i]*beta for i = 0 ... n-1.
 *  @param[in]  a, b  n doubles each.
 *  @param[out] w     n doubles; may be a or b itself. */
GNSENSORS_API void AddVector(const double *a, const double *b, double *w, int n, double alpha, double beta);

/** Single-precision norm: sqrt(|sum of v[i]^2|), all in float, accumulated from 0 in index order.
 *  @param[in] v  n floats.
 *  @param[in] n  length, 0 ... 255.
 *  @return the norm; 0 when n is 0. */
GNSENSORS_API float GetVectorNorm(const float *v, uint8_t n);

/** Scales a single-precision vector to unit length in place, with its norm r computed as GetVectorNorm does.
 *  @param[in,out] v  n floats. When r, widened to double, lies within [-1e-12, 1e-12], v[0] becomes 1.0 and
 *                    v[1] ... v[n-1] are left as they were; otherwise each v[i] becomes v[i] / r (float).
 *                    When r overflows although every element is finite, v is first divided by its largest
 *                    magnitude s and then by the norm of v / s (all in float). When an element is NaN or
 *                    infinite, nothing is written (the vector has no direction; there is no status to return).
 *  @param[in]     n  length, 0 ... 255; with n = 0 nothing is written. */
GNSENSORS_API void NormalizeVector(float *v, uint8_t n);

/* ---- Products ------------------------------------------------------------------------------------------- */

/** General product R = alpha*op(A)*op(B) + beta*R, op selected by the mode code (see the top of this file).
 *  @param[in]     mode   0 NN, 1 NT, 2 TN, 3 TT; any other value (negative ones included) returns at once with
 *                        R untouched.
 *  @param[in]     n      rows of R.
 *  @param[in]     k      columns of R.
 *  @param[in]     m      inner dimension.
 *  @param[in]     A, B   column-major, stored in the shapes of the mode.
 *  @param[in,out] R      n x k column-major; must not share memory with A or B.
 *  Each element's sum of products is accumulated from 0.0 over the inner index in ascending order, then
 *  scaled by alpha. When -1e-12 <= beta <= 1e-12, beta counts as zero: R is overwritten and its old value is
 *  never read (it may hold NaN); otherwise the old value times beta is added. With m < 1 the sum is empty and
 *  the formula is kept as written: every element becomes 0.0*alpha, plus beta*R unless beta counts as zero.
 *  For a finite alpha that is beta*R (0.0, or -0.0 for a negative alpha, when beta counts as zero); for an
 *  infinite or NaN alpha it is NaN, whatever beta and R hold. With n < 1 or k < 1 nothing is written.
 *  Results are identical, bit for bit, to those of the kernel of the same mode. */
GNSENSORS_API void MatMul(int mode, int n, int k, int m, const double *A, const double *B, double *R, double alpha,
                          double beta);

/** MatMul with mode 0: R = alpha*A*B + beta*R; A n x m, B m x k, R n x k, all column-major. Sizes, beta and
 *  m < 1 (0.0*alpha per element, so NaN for a non-finite alpha) as in MatMul. */
GNSENSORS_API void MatMulWithNN(int n, int k, int m, const double *A, const double *B, double *R, double alpha,
                                double beta);

/** MatMul with mode 1: R = alpha*A*B^T + beta*R; A n x m, B k x m, R n x k, all column-major. Sizes, beta and
 *  m < 1 (0.0*alpha per element, so NaN for a non-finite alpha) as in MatMul. */
GNSENSORS_API void MatMulWithNT(int n, int k, int m, const double *A, const double *B, double *R, double alpha,
                                double beta);

/** MatMul with mode 2: R = alpha*A^T*B + beta*R; A m x n, B m x k, R n x k, all column-major. Sizes, beta and
 *  m < 1 (0.0*alpha per element, so NaN for a non-finite alpha) as in MatMul. */
GNSENSORS_API void MatMulWithTN(int n, int k, int m, const double *A, const double *B, double *R, double alpha,
                                double beta);

/** MatMul with mode 3: R = alpha*A^T*B^T + beta*R; A m x n, B k x m, R n x k, all column-major. Sizes, beta and
 *  m < 1 (0.0*alpha per element, so NaN for a non-finite alpha) as in MatMul. */
GNSENSORS_API void MatMulWithTT(int n, int k, int m, const double *A, const double *B, double *R, double alpha,
                                double beta);

/** Transposed product with a diagonal: R = A^T * diag(v), i.e. R[i + x*n] = A[x + i*m] * v[x].
 *  @param[in]  n  rows of R (columns of A).
 *  @param[in]  m  columns of R, rows of A, length of v.
 *  @param[in]  A  m x n column-major.
 *  @param[in]  v  m doubles.
 *  @param[out] R  n x m column-major, overwritten; must not share memory with A or v. */
GNSENSORS_API void MatMulWithTElementBroadcast(int n, int m, const double *A, const double *v, double *R);

/* ---- Layout conversion ---------------------------------------------------------------------------------- */

/** Pitched row-major to column-major: dst[i + j*rows] = src[i*pitch + j], i < rows, j < columns.
 *  @param[out] dst    rows x columns column-major.
 *  @param[in]  src    pitched row-major, pitch >= columns; elements beyond the columns used are not read.
 *  The buffers must not overlap. */
GNSENSORS_API void ReviseMat(double *dst, const double *src, int rows, int columns, int pitch);

/** Column-major to pitched row-major: dst[i*pitch + j] = src[i + j*rows], i < rows, j < columns.
 *  @param[in]  src    rows x columns column-major.
 *  @param[out] dst    pitched row-major, pitch >= columns; elements beyond the columns used are not written.
 *  The buffers must not overlap. */
GNSENSORS_API void ReviseMatBack(const double *src, double *dst, int rows, int columns, int pitch);

/* ---- LU decomposition, inversion and solvers ------------------------------------------------------------ */

/** LU decomposition by Crout's method with implicit partial pivoting (rows scaled by their largest entry;
 *  on equal scaled candidates the later row is taken).
 *  @param[in,out] a      n x n column-major; on 0 it holds L (strictly below the diagonal, unit diagonal
 *                        implied) and U (upper triangle with the diagonal) with P*A = L*U. On 3 it is left as
 *                        the steps so far have written it (untouched, pivot too, when a row is all zero, an
 *                        entry is infinite or NaN, or a row scale overflows).
 *  @param[in]     n      order.
 *  @param[out]    pivot  n ints: entry j is the row exchanged with row j at step j (j itself when none).
 *  @return 0; 1 when n < 1 or the heap is exhausted (a and pivot untouched); 3 when an entry of a is
 *          infinite or NaN, a row of a is all zero, a row scale (1 / the row's largest magnitude) overflows, a
 *          pivot is at most 1e-12 in magnitude (an absolute threshold), infinite or NaN, or a factor entry
 *          overflows. Up to n = 8 no heap block is taken. */
GNSENSORS_API int LuDecomp(double *a, int n, int *pivot);

/** Solves A*x = b with the LU form of A from LuDecomp (which must have returned 0).
 *  @param[in]     a      LU form, n x n column-major.
 *  @param[in]     n      order; nothing is done when n < 1.
 *  @param[in]     pivot  the pivot record of LuDecomp.
 *  @param[in,out] b      n doubles: the right-hand side in, the solution out.
 *  The forward substitution skips the leading entries of the permuted right-hand side that are exactly
 *  zero; every other entry, however small, is carried into the later rows. */
GNSENSORS_API void LuBackSub(const double *a, int n, const int *pivot, double *b);

/** Inverts the column-major n x n matrix a in place.
 *  @param[in,out] a  n*n doubles, column-major; left exactly as it was unless 0 is returned.
 *  @return 0 inverted; 1 n < 1, n*n exceeds INT32_MAX or out of memory; 3 singular: whatever LuDecomp
 *          refuses (an infinite or NaN entry, a zero row, an overflowing scale or factor, a pivot of magnitude
 *          <= 1e-12, infinite or NaN), and an inverse with an entry that overflows. Up to n = 8 no heap block
 *          is taken. */
GNSENSORS_API int MatInv(double *a, int n);

/** Solves A*X = Y (mode 0 or 1) or A^T*X = Y (any other mode) through the inverse of A.
 *  @param[in]  mode  only the first letter of the label counts: 0 and 1 use A, every other value A^T.
 *  @param[in]  A     n x n column-major; never modified.
 *  @param[in]  Y     n x m column-major, m right-hand sides; never modified.
 *  @param[in]  n     order.
 *  @param[in]  m     number of right-hand sides; with m < 1 nothing is written and 0 is returned once A
 *                    has been inverted.
 *  @param[out] X     n x m column-major; written only when 0 is returned; must not share memory with Y.
 *  @return as MatInv; also 3 when X would have an infinite or NaN entry (a non-finite Y, or a product that
 *          overflows), X then untouched. */
GNSENSORS_API int SolveLinearEq(int mode, const double *A, const double *Y, int n, int m, double *X);

/* ---- Row-major family ----------------------------------------------------------------------------------- */

/** Inverts a pitched row-major n x n matrix.
 *  @param[in]  pitch  row pitch of src and dst (>= n); elements beyond the n columns of a row are neither read
 *                     nor written.
 *  @param[in]  n      order.
 *  @param[in]  src    pitched row-major n x n; read whole before dst is written.
 *  @param[out] dst    pitched row-major n x n; may be src itself; written only when 0 is returned.
 *  @return as MatInv. */
GNSENSORS_API int MatInvPVT(int pitch, int n, const double *src, double *dst);

/** MatMul on pitched row-major matrices: R = alpha*op(A)*op(B) + beta*R, element for element what MatMul
 *  computes for the same mode code.
 *  @param[in]     pitchA, pitchB, pitchR  row pitches (each at least the columns of its stored shape).
 *  @param[in]     mode   0 NN, 1 NT, 2 TN, 3 TT; any other value leaves R's values unchanged and returns 0.
 *  @param[in]     n, k, m  rows of R, columns of R, inner dimension.
 *  @param[in]     A      stored n x m for modes 0 and 1, m x n otherwise.
 *  @param[in]     B      stored m x k for modes 0 and 2, k x m otherwise.
 *  @param[in,out] R      n x k; written only when 0 is returned; its old values are read.
 *  @return 0; 1 when one of the products n*m, m*k, n*k is below 1 or exceeds INT32_MAX, or when the heap is
 *          exhausted (R untouched). Only the products count: with n, k and m all negative they are positive,
 *          nothing is computed and 0 is returned with R as it was. */
GNSENSORS_API int MatMulPVT(int pitchA, int pitchB, int pitchR, int mode, int n, int k, int m, const double *A,
                            const double *B, double *R, double alpha, double beta);

/** Dense row-major R = R + A*B: each R[i*k + j] accumulates A[i*m + x]*B[x*k + j] onto its old value, x
 *  ascending.
 *  @param[in]     A  n x m dense row-major.
 *  @param[in]     B  m x k dense row-major.
 *  @param[in,out] R  n x k dense row-major; must not share memory with A or B. Untouched when n, k or m < 1. */
GNSENSORS_API void MatMulPvtAB(int n, int k, int m, const double *A, const double *B, double *R);

/** Dense row-major R = R + A^T*A: each R[i*n + j] accumulates A[x*n + i]*A[x*n + j] onto its old value, x
 *  ascending; both triangles are computed.
 *  @param[in]     m  rows of A.
 *  @param[in]     n  columns of A, order of R.
 *  @param[in]     A  m x n dense row-major.
 *  @param[in,out] R  n x n dense row-major; must not share memory with A. Untouched when n or m < 1. */
GNSENSORS_API void MatMulPvtATA(int m, int n, const double *A, double *R);

/** M = I - M for a square dense row-major matrix (rows = n).
 *  @param[in]     rows  rows of M (at least n).
 *  @param[in]     n     columns of M.
 *  @param[in,out] M     dense row-major. When the product rows*n is at least 1 (two negative dimensions
 *                       included), its first rows*n elements are negated; then, when n is at least 1, 1.0 is
 *                       added to M[i*n + i] for i = 0 ... n-1. */
GNSENSORS_API void MatPvtIMinusA(int rows, int n, double *M);

GNSENSORS_END_DECLS

#endif /* GNSENSORS_MATRIX_H */

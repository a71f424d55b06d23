/* SPDX-License-Identifier: Apache-2.0 */
/* Estimation: least squares, the Kalman measurement update, dilution of precision and integer least squares.
 *
 * Every function works on caller-owned arrays of doubles, takes its scratch memory from the heap and frees it
 * before returning (IntegerLeastSquares works in the caller's workspace instead and never allocates), logs
 * nothing and keeps no state, so all of them are reentrant. Pointers are not checked: each array must hold what its dimensions address. Column-major means that element (r, s) of a matrix of
 * R rows lies at index r + s * R; a row stride means that element (i, j) lies at index i * stride + j, with
 * the stride counted in doubles and at least the number of columns used.
 *
 * Sizes: a dimension below 1 is refused, and so is any matrix of more than INT32_MAX elements (what 32-bit
 * dimensions can describe, and what MatInv accepts); both give the function's size/memory result, as does heap
 * exhaustion anywhere in the call, the inversion's included. The exceptions are given with each function:
 * fewer measurements than parameters is reported first, and SolveDop treats two negative dimensions as a
 * failed inversion. Every sum runs over its index in ascending order starting from 0; the normal and
 * innovation matrices are inverted with MatInv.
 *
 * Aliasing: no array that a function writes (its outputs and its in/out arrays) may share memory with any
 * other array argument of the call, input or output: nothing guards against overlap, and it can change the
 * results (FilterSolution's with x as v, for one). Arrays that are only read may share memory with each other. */
#ifndef GNSENSORS_ESTIMATION_H
#define GNSENSORS_ESTIMATION_H

#include <stddef.h>
#include <stdint.h>

#include "gnsensors/export.h"

GNSENSORS_BEGIN_DECLS

/* ---- Results ---- */

/** Integer status: solved or updated, the outputs written. */
#define GNSENSORS_ESTIMATION_OK 0
/** Integer status: a dimension below 1, a size too large, or out of memory (as GNSENSORS_MATRIX_BAD_SIZE). */
#define GNSENSORS_ESTIMATION_BAD_SIZE 1
/** Integer status: fewer measurements than parameters, a singular matrix, or a non-finite entry or result (as
 *  GNSENSORS_MATRIX_SINGULAR). */
#define GNSENSORS_ESTIMATION_DEGENERATE 3
/** Returned in place of a trace (LsqWeightSolve, SolveDop): the GNSENSORS_ESTIMATION_DEGENERATE cases. */
#define GNSENSORS_ESTIMATION_TRACE_DEGENERATE (-1.0)
/** Returned in place of a trace (LsqWeightSolve, SolveDop): the GNSENSORS_ESTIMATION_BAD_SIZE cases. */
#define GNSENSORS_ESTIMATION_TRACE_BAD_SIZE (-2.0)

/** Unweighted least squares through the normal equations: x = (A A^T)^-1 A y with A = H^T.
 *  @param[in]  a  the transposed design matrix H^T, n x m column-major: a[i + j * n] is the derivative of
 *                 measurement j with respect to parameter i (each measurement's n derivatives are contiguous).
 *  @param[in]  y  m measurements, contiguous.
 *  @param[in]  n  number of parameters.
 *  @param[in]  m  number of measurements (m >= n is required).
 *  @param[out] x  n doubles: the solution; written only when 0 is returned.
 *  @param[out] q  n x n column-major: the cofactor matrix (A A^T)^-1 when 0 is returned.
 *  x and q must not share memory with a, y or each other.
 *  @return 0 solved;
 *          3 m < n (tested first, so also when n < 1); x and q untouched;
 *          1 n < 1, a size too large, or out of memory for the scratch vector; x and q untouched;
 *          otherwise the non-zero status of MatInv (1 out of memory, 3 A A^T singular, an infinite or NaN
 *          entry of a included); x untouched and q holding A A^T uninverted;
 *          3 also when the solution is not finite (a non-finite y, or an A y or a solution that
 *          overflows): x untouched, q holding the inverse. */
GNSENSORS_API int32_t Lsq(const double *a, const double *y, int32_t n, int32_t m, double *x, double *q);

/** Weighted least squares: x = (H^T W H)^-1 H^T W y for the diagonal weight matrix W.
 *  @param[in]  weightForm  1: v holds the weights themselves; any other value: v holds their square roots.
 *  @param[in]  strideH     row stride of h, in doubles (at least n).
 *  @param[in]  strideQ     row stride of q, in doubles (at least n); unused when q is null.
 *  @param[in]  h           the design matrix H, m rows of n doubles: element (i, j) at h[i * strideH + j] is
 *                          the derivative of measurement i with respect to parameter j.
 *  @param[in]  y           m measurements, contiguous.
 *  @param[in]  v           m doubles: measurement i has weight v[i] (weightForm 1) or v[i] * v[i].
 *  @param[out] x           n doubles: the solution; written only when the trace is returned.
 *  @param[out] q           null, or n rows of n doubles with row stride strideQ: the cofactor matrix
 *                          (H^T W H)^-1 on success, H^T W H uninverted when the inversion failed (singular,
 *                          or out of memory). Elements between rows (columns n ... strideQ - 1) are never
 *                          written.
 *  @param[in]  n           number of parameters.
 *  @param[in]  m           number of measurements (m >= n is required).
 *  x and q must not share memory with h, y, v or each other (q not even in the elements between its rows).
 *  @return the trace of (H^T W H)^-1 when solved (positive for positive weights);
 *          -1.0 m < n (tested first, so also when n < 1; nothing written), or H^T W H singular (an infinite
 *          or NaN entry of h or of the weights included; x untouched, q as above), or a solution or trace
 *          that is not finite (a non-finite y, or an overflow; x untouched, q the inverse);
 *          -2.0 n < 1, a size too large, or out of memory for the scratch arrays (nothing written), or out of
 *          memory in the inversion (x untouched, q as above). */
GNSENSORS_API double LsqWeightSolve(uint8_t weightForm, int32_t strideH, int32_t strideQ, const double *h,
                                    const double *y, const double *v, double *x, double *q, int32_t n,
                                    int32_t m);

/** Kalman filter measurement update of all n states (no time update):
 *  K = P H (H^T P H + R)^-1, x = x + K v, P = (I - K H^T) P (the plain form, not Joseph's).
 *  @param[in,out] x  n doubles: the state; updated only when 0 is returned.
 *  @param[in,out] p  n x n column-major: the state covariance; updated only when 0 is returned.
 *  @param[in]     h  n x m column-major, the transposed design matrix: h[i + j * n] is the derivative of
 *                    measurement j with respect to state i.
 *  @param[in]     v  m doubles: the innovations, measured minus predicted.
 *  @param[in]     r  m x m column-major: the measurement noise covariance.
 *  @param[in]     n  number of states.
 *  @param[in]     m  number of measurements.
 *  x and p must not share memory with h, v, r or each other; h, v and r may share memory among themselves.
 *  @return 0 updated; 1 n < 1, m < 1, a size too large or out of memory; otherwise the non-zero status of
 *          MatInv on the innovation covariance (3 singular, which an infinite or NaN entry of P, H or R
 *          makes it); 3 also when the updated x or P would hold an infinite or NaN entry (a non-finite x or
 *          v, or an overflow). x and p are untouched unless 0 is returned. */
GNSENSORS_API int32_t FilterSolution(double *x, double *p, const double *h, const double *v, const double *r,
                                     int32_t n, int32_t m);

/** Kalman filter measurement update of the active states only. State i is active when x[i] lies outside
 *  [-1e-12, 1e-12] (a NaN value counts as outside) and its variance p[i + i * n] is strictly positive (a NaN
 *  variance is not); callers mark a state inactive by setting its value or its variance that way. The active
 *  states, in ascending order, are packed into a compact problem, updated as FilterSolution does and
 *  scattered back. The rows of h that belong to inactive states are ignored, and the value, variance and every
 *  covariance entry of an inactive state (its cross-covariances with active states included) keep their bits.
 *  Arguments, and the rule that x and p must not share memory with h, v, r or each other, as for
 *  FilterSolution.
 *  @return 0 updated; 1 n < 1, m < 1, no active state, a size too large or out of memory; otherwise the
 *          status of FilterSolution on the packed problem (3 singular or non-finite, as there; an active state
 *          whose value is infinite or NaN is refused so). x and p are untouched unless 0 is returned. */
GNSENSORS_API int32_t KalmanFilter(double *x, double *p, const double *h, const double *v, const double *r,
                                   int32_t n, int32_t m);

/** Dilution of precision: the trace of (H^T H)^-1, the cofactor matrix of unweighted least squares with design
 *  matrix H. The figure is the trace itself, not its square root; it equals what LsqWeightSolve returns for
 *  the same H with unit weights. No elevation mask, satellite count or weighting is applied.
 *  @param[in] stride  row stride of h, in doubles (at least n).
 *  @param[in] h       m rows of n doubles, element (i, j) at h[i * stride + j]; never written.
 *  @param[in] n       number of columns (estimated parameters).
 *  @param[in] m       number of rows (measurements).
 *  SolveDop writes no array, so there is nothing to alias.
 *  @return the trace (> 0) on success; -1.0 MatInv found H^T H singular (e.g. a column of H all zeros, or an
 *          infinite or NaN entry of h), the trace overflowed, or
 *          n and m are both negative (the block sizes m * n and n * n are then positive and the inversion
 *          refuses the negative order); -2.0 n or m zero, one of them negative, a size too large, or out of
 *          memory (the inversion's included). */
GNSENSORS_API double SolveDop(int32_t stride, const double *h, int32_t n, int32_t m);

/** The dilutions of precision of a single-system geometry (position and one receiver clock). */
typedef struct DopSet {
    double gdop;   /**< geometric: sqrt(q_ee + q_nn + q_uu + q_tt) */
    double pdop;   /**< position: sqrt(q_ee + q_nn + q_uu) */
    double hdop;   /**< horizontal: sqrt(q_ee + q_nn) */
    double vdop;   /**< vertical: sqrt(q_uu) */
    double tdop;   /**< time: sqrt(q_tt) */
    int32_t used;  /**< satellites at or above the elevation mask */
    int32_t valid; /**< 1 */
} DopSet;

GNSENSORS_STATIC_ASSERT(sizeof(DopSet) == 48, dop_set_size);
GNSENSORS_STATIC_ASSERT(offsetof(DopSet, gdop) == 0, dop_set_gdop);
GNSENSORS_STATIC_ASSERT(offsetof(DopSet, pdop) == 8, dop_set_pdop);
GNSENSORS_STATIC_ASSERT(offsetof(DopSet, hdop) == 16, dop_set_hdop);
GNSENSORS_STATIC_ASSERT(offsetof(DopSet, vdop) == 24, dop_set_vdop);
GNSENSORS_STATIC_ASSERT(offsetof(DopSet, tdop) == 32, dop_set_tdop);
GNSENSORS_STATIC_ASSERT(offsetof(DopSet, used) == 40, dop_set_used);
GNSENSORS_STATIC_ASSERT(offsetof(DopSet, valid) == 44, dop_set_valid);

/** Dilutions of precision from satellite directions: each satellite at or above the mask contributes the row
 *  (-cos(el) sin(az), -cos(el) cos(az), -sin(el), 1) of an east-north-up-clock design matrix H (rows in the order
 *  given), and q = (H^T H)^-1 is inverted with MatInv. The figures are square roots of sums of q's diagonal;
 *  gdop is the square root of what SolveDop returns for the same rows.
 *  @param[in]  azEl           count pairs (azimuth, elevation), rad, contiguous: azEl[2 i] and azEl[2 i + 1].
 *  @param[in]  count          number of pairs, 1..2^24.
 *  @param[in]  elevationMask  rad: satellites with elevation >= elevationMask are used.
 *  @param[out] dop            the figures; written only when 0 is returned (every field, valid 1).
 *  @return 0 done; 1 count below 1 or above 2^24, or out of memory; 3 a non-finite angle or mask, fewer than
 *          four satellites at or above the mask, or a singular geometry. */
GNSENSORS_API int32_t SolveDopAzEl(const double *azEl, int32_t count, double elevationMask, DopSet *dop);

/** Result codes of IntegerLeastSquares. */
#define GNSENSORS_ILS_OK 0
/** n below 1 or above GNSENSORS_ILS_MAX_DIMENSION, or a workspace smaller than GNSENSORS_ILS_WORK_DOUBLES(n). */
#define GNSENSORS_ILS_BAD_SIZE 1
/** A float ambiguity that is not finite or lies beyond GNSENSORS_ILS_MAX_FLOAT cycles. */
#define GNSENSORS_ILS_BAD_INPUT 2
/** The covariance is not positive definite (a non-finite entry of its lower triangle included), or so nearly
 *  singular that an ambiguity's variance conditioned on the later ones is at most 1e-12 of its own variance. */
#define GNSENSORS_ILS_NOT_POSITIVE_DEFINITE 3
/** The search could not finish: it visited GNSENSORS_ILS_MAX_NODES nodes, an integer of the transform or of a
 *  candidate grew beyond 2^52 (what doubles hold exactly, with a margin), or no pair of candidates has finite
 *  squared norms. No answer is claimed. */
#define GNSENSORS_ILS_SEARCH_LIMIT 4

/** Largest number of ambiguities IntegerLeastSquares takes. */
#define GNSENSORS_ILS_MAX_DIMENSION 128
/** Largest magnitude of a float ambiguity, in cycles: keeps every integer of the transform and of the
 *  candidates exact in a double. */
#define GNSENSORS_ILS_MAX_FLOAT 1.0e9
/** Most nodes (tries of one integer at one level) the search visits before it gives up. */
#define GNSENSORS_ILS_MAX_NODES 4000000
/** Doubles of workspace IntegerLeastSquares needs for n ambiguities (n at most GNSENSORS_ILS_MAX_DIMENSION). */
#define GNSENSORS_ILS_WORK_DOUBLES(n) (2 * (n) * (n) + 9 * (n) + 1)

/** Integer least squares: the integer vector z minimising (a - z)^T Q^-1 (a - z) and the next best one, by the
 *  integer decorrelation and search of the least-squares ambiguity decorrelation adjustment.
 *
 *  Q is factored as L^T D L (L unit lower triangular, the factorisation running from the last ambiguity to the
 *  first), decorrelated by integer Gauss transforms and swaps of neighbours into Z^T Q Z (Z integer with an
 *  integer inverse, so the search over Z^T z is a search over every integer vector), and searched depth first
 *  from the last transformed ambiguity down, nearest integer first and then alternately either side, in an
 *  ellipsoid that shrinks to the second-best squared norm found so far. The two candidates are transformed
 *  back exactly (integers in doubles).
 *
 *  Ties: of two vectors with the same squared norm, the one found first is ranked first. Only the lower
 *  triangle of q (q[i + j * n] with i >= j) is read; the upper triangle is assumed to mirror it.
 *  No allocation, no state: the call is reentrant and works only in the caller's workspace.
 *
 *  @param[in]  a          n float ambiguities, cycles.
 *  @param[in]  q          n x n column-major: their covariance, cycles^2; the lower triangle is read.
 *  @param[in]  n          number of ambiguities, 1..GNSENSORS_ILS_MAX_DIMENSION.
 *  @param[out] work       workCount doubles of scratch; its content on return is unspecified.
 *  @param[in]  workCount  doubles available in work, at least GNSENSORS_ILS_WORK_DOUBLES(n).
 *  @param[out] fixed      2 n doubles: the best integer vector in fixed[0 .. n-1], the second best in
 *                         fixed[n .. 2n-1] (whole numbers held as doubles).
 *  @param[out] norms      2 doubles: their squared norms (a - z)^T Q^-1 (a - z), norms[0] <= norms[1].
 *  @param[out] ratio      norms[1] / norms[0], the ratio test's figure (+infinity when norms[0] is 0).
 *  work must not overlap a, q, fixed, norms or ratio; the outputs must not overlap each other or the inputs.
 *  @return GNSENSORS_ILS_OK; otherwise GNSENSORS_ILS_BAD_SIZE, GNSENSORS_ILS_BAD_INPUT,
 *          GNSENSORS_ILS_NOT_POSITIVE_DEFINITE or GNSENSORS_ILS_SEARCH_LIMIT (checked in that order), and
 *          fixed, norms and ratio are untouched. */
GNSENSORS_API int32_t IntegerLeastSquares(const double *a, const double *q, int32_t n, double *work,
                                          int32_t workCount, double *fixed, double *norms, double *ratio);

GNSENSORS_END_DECLS

#endif /* GNSENSORS_ESTIMATION_H */

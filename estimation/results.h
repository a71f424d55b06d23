// SPDX-License-Identifier: Apache-2.0
// Result values of the estimation functions.
#ifndef GNSENSORS_ESTIMATION_RESULTS_H
#define GNSENSORS_ESTIMATION_RESULTS_H

#include "gnsensors/estimation.h"
#include "matrix/mat_codes.h"

namespace gnsensors::estimation {

// Integer statuses (Lsq, FilterSolution, KalmanFilter) are the matrix family's, which MatInv reports: 0 done;
// 1 a dimension below 1, a size too large, or heap exhaustion; 3 fewer measurements than parameters, or a
// singular matrix.
using matrix::kStatusOk;
using matrix::kStatusBadSize;
constexpr int kStatusDegenerate = matrix::kStatusSingular;

// Failure figures of the functions that return a trace (LsqWeightSolve, SolveDop); a trace is never negative.
constexpr double kFigureDegenerate = GNSENSORS_ESTIMATION_TRACE_DEGENERATE;
constexpr double kFigureBadSize = GNSENSORS_ESTIMATION_TRACE_BAD_SIZE;

// The public names of the results (gnsensors/estimation.h) say the same.
static_assert(GNSENSORS_ESTIMATION_OK == kStatusOk, "estimation OK");
static_assert(GNSENSORS_ESTIMATION_BAD_SIZE == kStatusBadSize, "estimation bad size");
static_assert(GNSENSORS_ESTIMATION_DEGENERATE == kStatusDegenerate, "estimation degenerate");

}  // namespace gnsensors::estimation

#endif  // GNSENSORS_ESTIMATION_RESULTS_H

// SPDX-License-Identifier: Apache-2.0
// Result values of the estimation functions.
#ifndef GNSENSORS_ESTIMATION_RESULTS_H
#define GNSENSORS_ESTIMATION_RESULTS_H

#include "matrix/mat_codes.h"

namespace gnsensors::estimation {

// Integer statuses (Lsq, FilterSolution, KalmanFilter) are the matrix family's, which MatInv reports: 0 done;
// 1 a dimension below 1, a size too large, or heap exhaustion; 3 fewer measurements than parameters, or a
// singular matrix.
using matrix::kStatusOk;
using matrix::kStatusBadSize;
constexpr int kStatusDegenerate = matrix::kStatusSingular;

// Failure figures of the functions that return a trace (LsqWeightSolve, SolveDop); a trace is never negative.
constexpr double kFigureDegenerate = -1.0;
constexpr double kFigureBadSize = -2.0;

}  // namespace gnsensors::estimation

#endif  // GNSENSORS_ESTIMATION_RESULTS_H

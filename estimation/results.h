// Result values of the estimation functions.
#ifndef GNSENSORS_ESTIMATION_RESULTS_H
#define GNSENSORS_ESTIMATION_RESULTS_H

#include <cstdint>

namespace gnsensors::estimation {

// Integer statuses (Lsq, FilterSolution, KalmanFilter); MatInv reports with the same values.
constexpr int32_t kStatusOk = 0;
constexpr int32_t kStatusBadSize = 1;     // a dimension below 1, a size too large, or heap exhaustion
constexpr int32_t kStatusDegenerate = 3;  // fewer measurements than parameters, or a singular matrix

// Failure figures of the functions that return a trace (LsqWeightSolve, SolveDop); a trace is never negative.
constexpr double kFigureDegenerate = -1.0;
constexpr double kFigureBadSize = -2.0;

}  // namespace gnsensors::estimation

#endif  // GNSENSORS_ESTIMATION_RESULTS_H

// SPDX-License-Identifier: Apache-2.0
// Result codes and product mode codes of the matrix family; the numbers are part of the binary contract.
#ifndef GNSENSORS_MATRIX_MAT_CODES_H
#define GNSENSORS_MATRIX_MAT_CODES_H

#include "gnsensors/matrix.h"

namespace gnsensors::matrix {

// The results as gnsensors/matrix.h names them.
constexpr int kStatusOk = GNSENSORS_MATRIX_OK;
// A dimension below 1, a count that does not fit, or heap exhaustion.
constexpr int kStatusBadSize = GNSENSORS_MATRIX_BAD_SIZE;
// A degenerate input: zero-length vector, zero row, negligible pivot.
constexpr int kStatusSingular = GNSENSORS_MATRIX_SINGULAR;

// Mode codes of a product: whether A, then B, enters as stored (N) or transposed (T).
constexpr int kModeNN = 0;
constexpr int kModeNT = 1;
constexpr int kModeTN = 2;
constexpr int kModeTT = 3;

}  // namespace gnsensors::matrix

#endif  // GNSENSORS_MATRIX_MAT_CODES_H

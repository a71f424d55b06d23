// SPDX-License-Identifier: Apache-2.0
// In-order reference of the estimation family: least squares, the Kalman measurement update and dilution of
// precision written as plain loops over the in-order matrix reference. The library must equal these bit for
// bit; tests, benchmarks and fuzz targets link them, the library never does. Arguments and results are those
// of the functions of the same name in gnsensors/estimation.h.
#ifndef GNSENSORS_REFERENCE_ESTIMATION_REFERENCE_H
#define GNSENSORS_REFERENCE_ESTIMATION_REFERENCE_H

#include <cstdint>

namespace gnsensors::reference {

int32_t Lsq(const double *a, const double *y, int32_t n, int32_t m, double *x, double *q);
double LsqWeightSolve(uint8_t weightForm, int32_t strideH, int32_t strideQ, const double *h, const double *y,
                      const double *v, double *x, double *q, int32_t n, int32_t m);
int32_t FilterSolution(double *x, double *p, const double *h, const double *v, const double *r, int32_t n,
                       int32_t m);
int32_t KalmanFilter(double *x, double *p, const double *h, const double *v, const double *r, int32_t n,
                     int32_t m);
double SolveDop(int32_t stride, const double *h, int32_t n, int32_t m);

}  // namespace gnsensors::reference

#endif  // GNSENSORS_REFERENCE_ESTIMATION_REFERENCE_H

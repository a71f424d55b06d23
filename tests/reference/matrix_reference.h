// SPDX-License-Identifier: Apache-2.0
// In-order reference of the matrix family's products, LU decomposition, inversion, solver and row-major
// functions: the plain loops that define each result, one element at a time, each sum a single chain of
// dependent adds in ascending order of the inner index. The library's fast kernels must equal these bit for
// bit; tests, benchmarks and fuzz targets link them, the library never does. Arguments and results are those
// of the functions of the same name in gnsensors/matrix.h.
#ifndef GNSENSORS_REFERENCE_MATRIX_REFERENCE_H
#define GNSENSORS_REFERENCE_MATRIX_REFERENCE_H

namespace gnsensors::reference {

void MatMul(int mode, int n, int k, int m, const double *A, const double *B, double *R, double alpha, double beta);
void MatMulWithNN(int n, int k, int m, const double *A, const double *B, double *R, double alpha, double beta);
void MatMulWithNT(int n, int k, int m, const double *A, const double *B, double *R, double alpha, double beta);
void MatMulWithTN(int n, int k, int m, const double *A, const double *B, double *R, double alpha, double beta);
void MatMulWithTT(int n, int k, int m, const double *A, const double *B, double *R, double alpha, double beta);
void MatMulWithTElementBroadcast(int n, int m, const double *A, const double *v, double *R);

int LuDecomp(double *a, int n, int *pivot);
void LuBackSub(const double *a, int n, const int *pivot, double *b);
int MatInv(double *a, int n);
int SolveLinearEq(int mode, const double *A, const double *Y, int n, int m, double *X);

int MatInvPVT(int pitch, int n, const double *src, double *dst);
int MatMulPVT(int pitchA, int pitchB, int pitchR, int mode, int n, int k, int m, const double *A, const double *B,
              double *R, double alpha, double beta);
void MatMulPvtAB(int n, int k, int m, const double *A, const double *B, double *R);
void MatMulPvtATA(int m, int n, const double *A, double *R);

}  // namespace gnsensors::reference

#endif  // GNSENSORS_REFERENCE_MATRIX_REFERENCE_H

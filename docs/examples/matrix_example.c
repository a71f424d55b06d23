/* SPDX-License-Identifier: Apache-2.0 */
/* Matrix family: a product, an inversion, a solve, and what a singular matrix gives. */
#include <stdio.h>

#include "gnsensors/matrix.h"

static void Print(const char *name, const double *m, int rows, int columns)
{
    int i, j;
    printf("%s =\n", name);
    for (i = 0; i < rows; ++i) {
        for (j = 0; j < columns; ++j) {
            printf(" %9.4f", m[i + j * rows]); /* column-major: (i, j) at i + j*rows */
        }
        printf("\n");
    }
}

int main(void)
{
    /* A is 2 x 3 and B is 3 x 2, both column-major: A = [1 2 3; 4 5 6], B = [1 0; 0 1; 1 1]. */
    const double A[6] = {1.0, 4.0, 2.0, 5.0, 3.0, 6.0};
    const double B[6] = {1.0, 0.0, 1.0, 0.0, 1.0, 1.0};
    double R[4];
    double M[4] = {4.0, 2.0, 7.0, 6.0}; /* [4 7; 2 6] */
    double S[4] = {1.0, 2.0, 2.0, 4.0}; /* [1 2; 2 4], singular */
    const double K[4] = {4.0, 2.0, 7.0, 6.0};
    const double y[2] = {1.0, 2.0};
    double x[2];
    int status;

    MatMul(0, 2, 2, 3, A, B, R, 1.0, 0.0); /* mode 0 NN: R = 1*A*B + 0*R, R is n x k = 2 x 2, inner m = 3 */
    Print("A*B", R, 2, 2);

    status = MatInv(M, 2);
    printf("MatInv -> %d\n", status);
    Print("inv([4 7; 2 6])", M, 2, 2);

    status = SolveLinearEq(0, K, y, 2, 1, x); /* K*x = y */
    printf("SolveLinearEq -> %d, x = %.4f %.4f\n", status, x[0], x[1]);

    status = MatInv(S, 2);
    printf("MatInv of a singular matrix -> %d, matrix left as it was: %.1f %.1f %.1f %.1f\n", status, S[0], S[1],
           S[2], S[3]);
    printf("MatInv with n = 0 -> %d\n", MatInv(S, 0));
    printf("Dot = %.1f, Norm = %.1f\n", Dot(y, y, 2), Norm(A, 2));
    return 0;
}

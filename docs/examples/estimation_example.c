/* SPDX-License-Identifier: Apache-2.0 */
/* Estimation family: a straight-line fit with Lsq and LsqWeightSolve, a Kalman update, and SolveDop. */
#include <stdio.h>

#include "gnsensors/estimation.h"

int main(void)
{
    /* Fit y = c0 + c1*t to four points. The design matrix H (4 x 2) has rows (1, t). */
    const double t[4] = {0.0, 1.0, 2.0, 3.0};
    const double y[4] = {1.0, 3.1, 4.9, 7.0};
    double hT[2 * 4];  /* Lsq takes H^T, 2 x 4 column-major: each measurement's 2 derivatives contiguous */
    double h[4 * 2];   /* LsqWeightSolve and SolveDop take H as rows with a stride: here 2 */
    const double w[4] = {1.0, 1.0, 1.0, 4.0}; /* weights; the last point is trusted four times as much */
    double c[2], q[4];
    double trace, dop;
    int i;
    int32_t status;

    for (i = 0; i < 4; ++i) {
        hT[2 * i] = 1.0;
        hT[2 * i + 1] = t[i];
        h[2 * i] = 1.0;
        h[2 * i + 1] = t[i];
    }

    status = Lsq(hT, y, 2, 4, c, q);
    printf("Lsq -> %d: c0 = %.4f, c1 = %.4f, cofactor q = [%.2f %.2f; %.2f %.2f]\n", (int)status, c[0], c[1], q[0],
           q[2], q[1], q[3]);

    trace = LsqWeightSolve(1, 2, 2, h, y, w, c, q, 2, 4); /* weightForm 1: w holds the weights themselves */
    printf("LsqWeightSolve -> trace %.4f: c0 = %.4f, c1 = %.4f\n", trace, c[0], c[1]);
    printf("LsqWeightSolve with 1 measurement for 2 parameters -> %.1f\n", LsqWeightSolve(1, 2, 2, h, y, w, c, q, 2, 1));

    dop = SolveDop(2, h, 2, 4);
    printf("SolveDop -> %.4f (the trace of (H^T H)^-1)\n", dop);
    printf("SolveDop with n = 0 -> %.1f\n", SolveDop(2, h, 0, 4));

    {
        /* One state measured directly: prior 10 +- 2 (variance 4), measurement 11 with variance 1. */
        double x[1] = {10.0};
        double p[1] = {4.0};
        const double hk[1] = {1.0};
        const double v[1] = {11.0 - 10.0}; /* innovation: measured minus predicted */
        const double r[1] = {1.0};
        status = FilterSolution(x, p, hk, v, r, 1, 1);
        printf("FilterSolution -> %d: x = %.4f, p = %.4f\n", (int)status, x[0], p[0]);
    }
    {
        /* KalmanFilter treats every state whose value lies within +-1e-12 of zero as switched off: it is left
           out of the update. Here the second state starts at exactly 0, so one measurement of x0 + x1 updates
           only x0; FilterSolution updates both. A state that truly starts at zero, and should be estimated,
           needs FilterSolution (or a start value outside +-1e-12). */
        const double hk[2] = {1.0, 1.0};
        const double v[1] = {1.0};
        const double r[1] = {1.0};
        double x[2] = {10.0, 0.0};
        double p[4] = {4.0, 0.0, 0.0, 4.0};
        status = KalmanFilter(x, p, hk, v, r, 2, 1);
        printf("KalmanFilter, x1 = 0 is inactive -> %d: x = (%.4f, %.4f)\n", (int)status, x[0], x[1]);
        x[0] = 10.0;
        x[1] = 0.0;
        p[0] = 4.0;
        p[1] = 0.0;
        p[2] = 0.0;
        p[3] = 4.0;
        status = FilterSolution(x, p, hk, v, r, 2, 1);
        printf("FilterSolution updates both -> %d: x = (%.4f, %.4f)\n", (int)status, x[0], x[1]);
    }
    return 0;
}

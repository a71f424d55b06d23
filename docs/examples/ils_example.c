/* SPDX-License-Identifier: Apache-2.0 */
/* Estimation: integer least squares on three correlated float ambiguities, and the ratio test. */
#include <stdio.h>

#include "gnsensors/estimation.h"

int main(void)
{
    /* Float ambiguities (cycles) and their covariance (cycles^2, column-major; the lower triangle is read). */
    const double a[3] = {5.45, 3.10, 2.97};
    const double q[9] = {6.290, 5.978, 0.544, 5.978, 6.292, 2.340, 0.544, 2.340, 6.288};
    double work[GNSENSORS_ILS_WORK_DOUBLES(3)];
    double fixed[6];
    double norms[2];
    double ratio = 0.0;
    int32_t rc;

    rc = IntegerLeastSquares(a, q, 3, work, (int32_t)(sizeof work / sizeof work[0]), fixed, norms, &ratio);
    printf("rc %d: best (%.0f, %.0f, %.0f) norm %.4f\n", (int)rc, fixed[0], fixed[1], fixed[2], norms[0]);
    printf("second (%.0f, %.0f, %.0f) norm %.4f, ratio %.3f\n", fixed[3], fixed[4], fixed[5], norms[1], ratio);
    /* An engine accepts the best vector only when the ratio clears its threshold (3 is a common choice). */
    printf("ratio test at 3: %s\n", ratio >= 3.0 ? "fixed" : "float kept");

    /* A covariance that is not positive definite is refused; the outputs keep their values. */
    {
        const double bad[4] = {1.0, 2.0, 2.0, 1.0};
        rc = IntegerLeastSquares(a, bad, 2, work, (int32_t)(sizeof work / sizeof work[0]), fixed, norms, &ratio);
        printf("indefinite: rc %d, ratio still %.3f\n", (int)rc, ratio);
    }
    return 0;
}

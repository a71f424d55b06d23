/* SPDX-License-Identifier: Apache-2.0 */
/* Calls the C library's trigonometry, so that the check of the library's imports is seen to report them. */
#include <math.h>

double GnsCheckerSin(double x)
{
    return sin(x);
}

float GnsCheckerCosf(float x)
{
    return cosf(x);
}

long double GnsCheckerAtan2l(long double y, long double x)
{
    return atan2l(y, x);
}

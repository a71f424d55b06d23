// SPDX-License-Identifier: Apache-2.0
/* A header whose documentation names a parameter that does not exist: the API reference build must refuse it. */
#ifndef GNSENSORS_TESTS_DOCS_CHECKER_UNDOCUMENTED_PARAMETER_H
#define GNSENSORS_TESTS_DOCS_CHECKER_UNDOCUMENTED_PARAMETER_H

/** Returns twice its argument.
 *  @param[in] y  the value to double. */
double GnsDoubleIt(double x);

#endif

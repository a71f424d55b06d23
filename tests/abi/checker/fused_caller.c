/* SPDX-License-Identifier: Apache-2.0 */
/* Compiled so that the compiler fuses the multiply and the add: the fused multiply-add check must find it. */
double GnsFusedMultiplyAdd(double a, double b, double c)
{
    return a * b + c;
}

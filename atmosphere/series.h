// SPDX-License-Identifier: Apache-2.0
// The exponential and logarithm of the standard atmosphere, from + - * / alone in a fixed order, so that the
// model gives the same bits with every C library in every build. They serve the narrow ranges the model needs
// (documented at each), where their relative error stays below 1e-14; they are no general replacement for
// the C library's exp and log, and are not exported.
#ifndef GNSENSORS_ATMOSPHERE_SERIES_H
#define GNSENSORS_ATMOSPHERE_SERIES_H

namespace gnsensors::atmosphere {

// exp(y) for |y| <= 8: the Taylor series of exp(y / 32) to the 13th power (its remainder below 1e-19 relative
// for |y / 32| <= 0.25), squared five times; each squaring doubles the relative error, which stays near
// 32 * 1.1e-16.
inline double SeriesExp(double y)
{
    constexpr int kTerms = 13;
    constexpr int kSquarings = 5;
    const double r = y / 32.0;
    // Horner's scheme from the highest term: 1 + r (1 + r/2 (1 + r/3 (...))).
    double sum = 1.0;
    for (int k = kTerms; k >= 1; --k) {
        sum = 1.0 + r * sum / static_cast<double>(k);
    }
    for (int i = 0; i < kSquarings; ++i) {
        sum *= sum;
    }
    return sum;
}

// log(b) for b in [0.7, 1.1]: 2 atanh(s) with s = (b - 1) / (b + 1), |s| <= 0.177, by its series
// s + s^3/3 + s^5/5 + ... to s^29 (the remainder below 1e-23 relative).
inline double SeriesLog(double b)
{
    constexpr int kTerms = 15;
    const double s = (b - 1.0) / (b + 1.0);
    const double s2 = s * s;
    double sum = 0.0;
    for (int k = kTerms - 1; k >= 0; --k) {
        sum = 1.0 / static_cast<double>(2 * k + 1) + s2 * sum;
    }
    return 2.0 * s * sum;
}

}  // namespace gnsensors::atmosphere

#endif  // GNSENSORS_ATMOSPHERE_SERIES_H

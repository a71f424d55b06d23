// SPDX-License-Identifier: Apache-2.0
// Seeded problem generators and storage helpers shared by the estimation tests; Eigen is the reference.
#ifndef GNSENSORS_TESTS_ESTIMATION_TEST_PROBLEMS_H
#define GNSENSORS_TESTS_ESTIMATION_TEST_PROBLEMS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <Eigen/Dense>

#include "tests/support/bit_compare.h"

namespace gnsensors::test {

using Matrix = Eigen::MatrixXd;  // column-major, as the library stores its matrices
using Vector = Eigen::VectorXd;

inline Matrix RandomMatrix(std::mt19937 &rng, int rows, int cols, double lo = -1.0, double hi = 1.0)
{
    std::uniform_real_distribution<double> dist(lo, hi);
    Matrix a(rows, cols);
    for (int j = 0; j < cols; ++j) {
        for (int i = 0; i < rows; ++i) {
            a(i, j) = dist(rng);
        }
    }
    return a;
}

// Symmetric positive definite, with a spread of variances and non-zero correlations.
inline Matrix RandomCovariance(std::mt19937 &rng, int n)
{
    const Matrix a = RandomMatrix(rng, n, n);
    return a * a.transpose() + 0.5 * Matrix::Identity(n, n);
}

// Design matrix of a position and clock solution: one row per satellite, the unit vector from the satellite
// towards the receiver in east-north-up (the derivative of the range with respect to the receiver position),
// then one clock column per constellation holding 1 where the satellite belongs to it. Elevations 10 to 85
// degrees, azimuths all round; satellites go to the constellations in turn.
inline Matrix SatelliteGeometry(std::mt19937 &rng, int satellites, int clocks)
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kDegree = kPi / 180.0;
    std::uniform_real_distribution<double> azimuth(0.0, 2.0 * kPi);
    std::uniform_real_distribution<double> elevation(10.0 * kDegree, 85.0 * kDegree);
    Matrix h = Matrix::Zero(satellites, 3 + clocks);
    for (int i = 0; i < satellites; ++i) {
        const double az = azimuth(rng);
        const double el = elevation(rng);
        h(i, 0) = -std::cos(el) * std::sin(az);
        h(i, 1) = -std::cos(el) * std::cos(az);
        h(i, 2) = -std::sin(el);
        h(i, 3 + i % clocks) = 1.0;
    }
    return h;
}

inline std::vector<double> ColumnMajor(const Matrix &a) { return std::vector<double>(a.data(), a.data() + a.size()); }

// Rows of a, each starting stride doubles after the previous one; the entries between rows hold fill.
inline std::vector<double> Strided(const Matrix &a, int stride, double fill)
{
    std::vector<double> out(static_cast<size_t>(a.rows()) * static_cast<size_t>(stride), fill);
    for (int i = 0; i < a.rows(); ++i) {
        for (int j = 0; j < a.cols(); ++j) {
            out[static_cast<size_t>(i) * static_cast<size_t>(stride) + static_cast<size_t>(j)] = a(i, j);
        }
    }
    return out;
}

inline Matrix FromColumnMajor(const std::vector<double> &v, int rows, int cols)
{
    return Eigen::Map<const Matrix>(v.data(), rows, cols);
}

// Largest elementwise difference relative to the reference's largest magnitude (at least 1).
inline double RelativeError(const Matrix &actual, const Matrix &expected)
{
    const double scale = std::max(1.0, expected.cwiseAbs().maxCoeff());
    return (actual - expected).cwiseAbs().maxCoeff() / scale;
}

}  // namespace gnsensors::test

#endif  // GNSENSORS_TESTS_ESTIMATION_TEST_PROBLEMS_H

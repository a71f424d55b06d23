// SPDX-License-Identifier: Apache-2.0
// Test-side helpers: random matrices from a fixed seed, views of the library's flat buffers as Eigen
// matrices (the independent reference), and byte-exact comparisons.
#ifndef GNSENSORS_TESTS_MATRIX_MATRIX_ORACLE_H
#define GNSENSORS_TESTS_MATRIX_MATRIX_ORACLE_H

#include <Eigen/Dense>

#include <cstring>
#include <random>
#include <vector>

namespace gnsensors::test {

using Dense = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>;
using Flat = std::vector<double>;

// Every suite seeds its own generator with this value, so a failure reproduces.
constexpr uint64_t kMatrixTestSeed = 20240611;

inline Dense RandomDense(std::mt19937_64 &rng, int rows, int columns)
{
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    Dense d(rows, columns);
    for (int j = 0; j < columns; ++j) {
        for (int i = 0; i < rows; ++i) {
            d(i, j) = uniform(rng);
        }
    }
    return d;
}

// A random square matrix with 2-norm condition number below maxCondition (drawn again until it is).
inline Dense WellConditioned(std::mt19937_64 &rng, int n, double maxCondition = 1e3)
{
    for (;;) {
        Dense d = RandomDense(rng, n, n);
        const Eigen::JacobiSVD<Dense> svd(d);
        const auto &s = svd.singularValues();
        if (s(n - 1) > 0.0 && s(0) / s(n - 1) < maxCondition) {
            return d;
        }
    }
}

inline Flat ToFlat(const Dense &d) { return Flat(d.data(), d.data() + d.size()); }

inline Dense FromFlat(const Flat &f, int rows, int columns)
{
    return Eigen::Map<const Dense>(f.data(), rows, columns);
}

// Pitched row-major copy of d with row pitch p; the padding of each row holds the given fill value.
inline Flat ToPitched(const Dense &d, int pitch, double fill)
{
    Flat f(static_cast<size_t>(d.rows()) * static_cast<size_t>(pitch), fill);
    for (int i = 0; i < d.rows(); ++i) {
        for (int j = 0; j < d.cols(); ++j) {
            f[static_cast<size_t>(i) * static_cast<size_t>(pitch) + static_cast<size_t>(j)] = d(i, j);
        }
    }
    return f;
}

inline bool SameBytes(const Flat &a, const Flat &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

inline double MaxAbs(const Dense &d) { return d.size() == 0 ? 0.0 : d.cwiseAbs().maxCoeff(); }

}  // namespace gnsensors::test

#endif  // GNSENSORS_TESTS_MATRIX_MATRIX_ORACLE_H

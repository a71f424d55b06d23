// SPDX-License-Identifier: Apache-2.0
#include <cmath>
#include <cstddef>

#include "gnsensors/matrix.h"
#include "matrix/mat_codes.h"

namespace {

using gnsensors::matrix::kStatusOk;
using gnsensors::matrix::kStatusSingular;

// Below this length a 3-vector has no usable direction; Normv3 refuses it.
constexpr double kMinNormv3Length = 1e-12;
// A single-precision vector whose norm, widened to double, lies within +-this bound is treated as null and
// replaced by the first axis.
constexpr double kMinNormalizeLength = 1e-12;

float SquaredSum(const float *v, uint8_t n)
{
    float sum = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        sum = sum + v[i] * v[i];
    }
    return sum;
}

// NormalizeVector's path for a norm that is not finite: a vector with a non-finite element has no direction and
// is left as it was; finite elements whose squares overflow float are scaled by the largest magnitude first,
// which brings the norm into [1, sqrt(n)].
void NormalizeScaled(float *v, uint8_t n)
{
    float scale = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) {
            return;
        }
        scale = std::fmax(scale, std::fabs(v[i]));
    }
    for (size_t i = 0; i < n; ++i) {
        v[i] = v[i] / scale;
    }
    const float rs = std::sqrt(SquaredSum(v, n));
    for (size_t i = 0; i < n; ++i) {
        v[i] = v[i] / rs;
    }
}

}  // namespace

double Dot(const double *a, const double *b, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum = sum + a[i] * b[i];
    }
    return sum;
}

double Norm(const double *a, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum = sum + a[i] * a[i];
    }
    return std::sqrt(sum);
}

void Cross3(const double *a, const double *b, double *w)
{
    w[0] = a[1] * b[2] - a[2] * b[1];
    w[1] = a[2] * b[0] - a[0] * b[2];
    w[2] = a[0] * b[1] - a[1] * b[0];
}

int Normv3(const double *v, double *u)
{
    const double r = std::sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
    if (std::isfinite(r)) {
        if (r <= kMinNormv3Length) {
            return kStatusSingular;
        }
        // Each component is read before it is written, so u may be v.
        u[0] = v[0] / r;
        u[1] = v[1] / r;
        u[2] = v[2] / r;
        return kStatusOk;
    }
    // A non-finite component has no direction. Finite ones whose squares overflow are scaled by the largest
    // magnitude first, which brings the norm into [1, sqrt(3)].
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) {
        return kStatusSingular;
    }
    const double scale = std::fmax(std::fmax(std::fabs(v[0]), std::fabs(v[1])), std::fabs(v[2]));
    const double w0 = v[0] / scale;
    const double w1 = v[1] / scale;
    const double w2 = v[2] / scale;
    const double rs = std::sqrt((w0 * w0 + w1 * w1) + w2 * w2);
    u[0] = w0 / rs;
    u[1] = w1 / rs;
    u[2] = w2 / rs;
    return kStatusOk;
}

void AddVector(const double *a, const double *b, double *w, int n, double alpha, double beta)
{
    for (int i = 0; i < n; ++i) {
        w[i] = a[i] * alpha + b[i] * beta;
    }
}

float GetVectorNorm(const float *v, uint8_t n)
{
    if (n == 0) {
        return 0.0f;
    }
    return std::sqrt(std::fabs(SquaredSum(v, n)));
}

void NormalizeVector(float *v, uint8_t n)
{
    // An empty vector has no first element to set.
    if (n == 0) {
        return;
    }
    const float r = GetVectorNorm(v, n);
    if (!std::isfinite(r)) {
        NormalizeScaled(v, n);
        return;
    }
    const double wide = static_cast<double>(r);
    if (wide >= -kMinNormalizeLength && wide <= kMinNormalizeLength) {
        v[0] = 1.0f;
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        v[i] = v[i] / r;
    }
}

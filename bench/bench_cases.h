// SPDX-License-Identifier: Apache-2.0
// Shared helpers of the toolbox benchmarks: every case is registered three times, as <case>/lib (this
// library), <case>/ref (the in-order reference) and <case>/eigen (Eigen, where it has the operation; small
// products also as <case>/eigen-fixed, Eigen's fixed-size matrices), so that scripts/bench can print their
// ratios. Every case also reports its minor page faults per iteration (counter "faults", from getrusage).
#ifndef GNSENSORS_BENCH_BENCH_CASES_H
#define GNSENSORS_BENCH_BENCH_CASES_H

#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "matrix/kernel_variants.h"

namespace gnsensors::bench {

using Flat = std::vector<double>;

inline Flat RandomFlat(size_t count, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    Flat f(count);
    for (double &v : f) {
        v = uniform(rng);
    }
    return f;
}

// An n x n column-major matrix with a heavy diagonal: invertible, well conditioned.
inline Flat Invertible(size_t n, uint64_t seed)
{
    Flat f = RandomFlat(n * n, seed);
    for (size_t i = 0; i < n; ++i) {
        f[i * (n + 1)] += 4.0;
    }
    return f;
}

// A symmetric positive definite n x n matrix.
inline Flat Covariance(size_t n, uint64_t seed)
{
    const Flat a = RandomFlat(n * n, seed);
    Flat p(n * n, 0.0);
    for (size_t j = 0; j < n; ++j) {
        for (size_t i = 0; i < n; ++i) {
            double s = 0.0;
            for (size_t x = 0; x < n; ++x) {
                s += a[i + x * n] * a[j + x * n];
            }
            p[i + j * n] = s / static_cast<double>(n) + (i == j ? 1.0 : 0.0);
        }
    }
    return p;
}

// Minor page faults of the process so far.
inline double MinorFaults()
{
    rusage usage{};
    (void)getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
}

// Registers body under name/impl; body runs once per iteration.
inline void Register(const std::string &name, const char *impl, std::function<void()> body)
{
    benchmark::RegisterBenchmark((name + "/" + impl).c_str(), [body = std::move(body)](benchmark::State &state) {
        body();  // one call outside the timing, so that the count is of the steady state
        const double before = MinorFaults();
        for (auto _ : state) {
            body();
            benchmark::ClobberMemory();
        }
        state.counters["faults"] = benchmark::Counter(MinorFaults() - before, benchmark::Counter::kAvgIterations);
    });
}

// Records which matrix kernel path (GNSENSORS_SIMD, docs/matrix.md) the run took, in the output's context
// (kernel_path), so that scripts/bench can show the paths side by side and check each ran as asked.
inline void AddKernelPathContext()
{
    benchmark::AddCustomContext("kernel_path",
                                gnsensors::matrix::SimdPathName(gnsensors::matrix::ActiveSimdPath()));
}

}  // namespace gnsensors::bench

#endif  // GNSENSORS_BENCH_BENCH_CASES_H

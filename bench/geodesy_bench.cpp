// SPDX-License-Identifier: Apache-2.0
// Geodesy: the ECEF and geodetic conversions of one position. No in-order twin or Eigen counterpart: these
// are timed for the table only.
#include <benchmark/benchmark.h>

#include "gnsensors/geodesy.h"

namespace {

void BM_Ecef2Lla(benchmark::State &state)
{
    Coord3 ecef{{4027894.006, 307045.600, 4919474.910}, 1};
    Coord3 lla{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(&ecef);
        Ecef2Lla(&ecef, &lla);
        benchmark::DoNotOptimize(lla);
    }
}
BENCHMARK(BM_Ecef2Lla)->Name("Ecef2Lla/lib");

void BM_Lla2Ecef(benchmark::State &state)
{
    Coord3 lla{{0.8527, 0.0760, 123.4}, 1};
    Coord3 ecef{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(&lla);
        Lla2Ecef(&lla, &ecef);
        benchmark::DoNotOptimize(ecef);
    }
}
BENCHMARK(BM_Lla2Ecef)->Name("Lla2Ecef/lib");

}  // namespace

BENCHMARK_MAIN();

// SPDX-License-Identifier: Apache-2.0
// The portable sine, cosine and arctangents against the C library's, on the arguments the geodetic
// conversions give them, and the conversions themselves. Each iteration makes independent calls on 1024
// prepared arguments; times are per iteration, items per second per call. Build two trees (option
// GNSENSORS_PORTABLE_MATH off and on, e.g. presets default and portable-math) to compare the conversions: the
// context line "geodesy trigonometry" says which trigonometry a run's conversions use.
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "gnsensors/geodesy.h"
#include "portable_math/portable_math.h"
#include "portable_math/sin_cos.h"

namespace {

namespace pm = gnsensors::portable_math;

constexpr size_t kCount = 1024;
constexpr double kPi = 3.14159265358979323846;
constexpr unsigned kSeed = 20240613;

// Geodetic points over the whole Earth, heights from -500 m to 20000 km (GNSS orbits).
std::vector<Coord3> LlaPoints()
{
    std::mt19937_64 rng(kSeed);
    std::uniform_real_distribution<double> lat(-kPi / 2, kPi / 2);
    std::uniform_real_distribution<double> lon(-kPi, kPi);
    std::uniform_real_distribution<double> height(-500.0, 2.0e7);
    std::vector<Coord3> points(kCount);
    for (Coord3 &p : points) {
        p = Coord3{{lat(rng), lon(rng), height(rng)}, 1};
    }
    return points;
}

std::vector<Coord3> EcefPoints()
{
    std::vector<Coord3> points = LlaPoints();
    for (Coord3 &p : points) {
        Lla2Ecef(&p, &p);
    }
    return points;
}

// The angle arguments of the conversions: latitudes and longitudes.
std::vector<double> Angles()
{
    std::vector<double> xs;
    for (const Coord3 &p : LlaPoints()) {
        xs.push_back(p.v[0]);
        xs.push_back(p.v[1]);
    }
    xs.resize(kCount);
    return xs;
}

// atan's argument in Ecef2Lla: z a / (p b), the tangent of the parametric latitude.
std::vector<double> Tangents()
{
    std::vector<double> xs;
    for (const Coord3 &p : EcefPoints()) {
        xs.push_back(p.v[2] * 6378137.0 / (std::sqrt(p.v[0] * p.v[0] + p.v[1] * p.v[1]) * 6356752.3142));
    }
    return xs;
}

// atan2's arguments in Ecef2Lla: (y, x) for the longitude, (z, p) for the latitude, alternately.
std::vector<double> Atan2Pairs()
{
    std::vector<double> xs;
    for (const Coord3 &p : EcefPoints()) {
        xs.push_back(p.v[1]);
        xs.push_back(p.v[0]);
        xs.push_back(p.v[2]);
        xs.push_back(std::sqrt(p.v[0] * p.v[0] + p.v[1] * p.v[1]));
    }
    xs.resize(2 * kCount);
    return xs;
}

template <double (*F)(double)>
void BM_Unary(benchmark::State &state, const std::vector<double> &xs)
{
    for (auto _ : state) {
        for (const double x : xs) {
            benchmark::DoNotOptimize(F(x));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xs.size()));
}

double StdSin(double x)
{
    return std::sin(x);
}
double StdCos(double x)
{
    return std::cos(x);
}
double StdAtan(double x)
{
    return std::atan(x);
}

void BM_SinStd(benchmark::State &state)
{
    BM_Unary<StdSin>(state, Angles());
}
void BM_SinPortable(benchmark::State &state)
{
    BM_Unary<pm::Sin>(state, Angles());
}
void BM_CosStd(benchmark::State &state)
{
    BM_Unary<StdCos>(state, Angles());
}
void BM_CosPortable(benchmark::State &state)
{
    BM_Unary<pm::Cos>(state, Angles());
}
void BM_AtanStd(benchmark::State &state)
{
    BM_Unary<StdAtan>(state, Tangents());
}
void BM_AtanPortable(benchmark::State &state)
{
    BM_Unary<pm::Atan>(state, Tangents());
}

// Both of one angle: the compiler turns std::sin and std::cos of the same argument into one sincos call.
void BM_SinCosStd(benchmark::State &state)
{
    const std::vector<double> xs = Angles();
    for (auto _ : state) {
        for (const double x : xs) {
            benchmark::DoNotOptimize(std::sin(x));
            benchmark::DoNotOptimize(std::cos(x));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xs.size()));
}
void BM_SinCosPortable(benchmark::State &state)
{
    const std::vector<double> xs = Angles();
    for (auto _ : state) {
        for (const double x : xs) {
            double s;
            double c;
            pm::SinCos(x, &s, &c);
            benchmark::DoNotOptimize(s);
            benchmark::DoNotOptimize(c);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xs.size()));
}

// Sine and cosine of one angle as the conversions take them with the option on: the inline forms, whose
// common steps the compiler merges.
void BM_SinCosInlinePortable(benchmark::State &state)
{
    const std::vector<double> xs = Angles();
    for (auto _ : state) {
        for (const double x : xs) {
            benchmark::DoNotOptimize(pm::InlineSin(x));
            benchmark::DoNotOptimize(pm::InlineCos(x));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xs.size()));
}

template <double (*F)(double, double)>
void BM_Binary(benchmark::State &state)
{
    const std::vector<double> xs = Atan2Pairs();
    for (auto _ : state) {
        for (size_t i = 0; i < xs.size(); i += 2) {
            benchmark::DoNotOptimize(F(xs[i], xs[i + 1]));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xs.size() / 2));
}

double StdAtan2(double y, double x)
{
    return std::atan2(y, x);
}

void BM_Atan2Std(benchmark::State &state)
{
    BM_Binary<StdAtan2>(state);
}
void BM_Atan2Portable(benchmark::State &state)
{
    BM_Binary<pm::Atan2>(state);
}

// The conversions, with whichever trigonometry this tree's library was built with.
void BM_Ecef2Lla(benchmark::State &state)
{
    const std::vector<Coord3> points = EcefPoints();
    Coord3 out;
    for (auto _ : state) {
        for (const Coord3 &p : points) {
            Ecef2Lla(&p, &out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

void BM_Lla2Ecef(benchmark::State &state)
{
    const std::vector<Coord3> points = LlaPoints();
    Coord3 out;
    for (auto _ : state) {
        for (const Coord3 &p : points) {
            Lla2Ecef(&p, &out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

void BM_Ecef2EnuSpeeds(benchmark::State &state)
{
    const std::vector<Coord3> points = LlaPoints();
    const Coord3 velocity{{120.5, -33.25, 7.75}, 1};
    Coord3 out;
    double speed;
    for (auto _ : state) {
        for (const Coord3 &p : points) {
            Ecef2EnuSpeeds(&velocity, &p, &out, &speed);
            benchmark::DoNotOptimize(out);
            benchmark::DoNotOptimize(speed);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

void BM_Enu2EcefSpeeds(benchmark::State &state)
{
    const std::vector<Coord3> points = LlaPoints();
    const Coord3 velocity{{120.5, -33.25, 7.75}, 1};
    Coord3 out;
    for (auto _ : state) {
        for (const Coord3 &p : points) {
            Enu2EcefSpeeds(&velocity, &out, &p);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

BENCHMARK(BM_SinStd);
BENCHMARK(BM_SinPortable);
BENCHMARK(BM_CosStd);
BENCHMARK(BM_CosPortable);
BENCHMARK(BM_SinCosStd);
BENCHMARK(BM_SinCosPortable);
BENCHMARK(BM_SinCosInlinePortable);
BENCHMARK(BM_AtanStd);
BENCHMARK(BM_AtanPortable);
BENCHMARK(BM_Atan2Std);
BENCHMARK(BM_Atan2Portable);
BENCHMARK(BM_Ecef2Lla);
BENCHMARK(BM_Lla2Ecef);
BENCHMARK(BM_Ecef2EnuSpeeds);
BENCHMARK(BM_Enu2EcefSpeeds);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::AddCustomContext("geodesy trigonometry", GNS_GEODESY_TRIGONOMETRY);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// SPDX-License-Identifier: Apache-2.0
// Positioning exports: one satellite state per system, the two delays, the line of sight and the dilutions of
// twelve satellites. No in-order twin or Eigen counterpart: these are timed for the table only.
#include <benchmark/benchmark.h>

#include "gnsensors/atmosphere.h"
#include "gnsensors/estimation.h"
#include "gnsensors/geodesy.h"
#include "gnsensors/gnss_constants.h"
#include "gnsensors/orbits.h"

namespace {

// Gps() divides the radian angles and rates of the broadcast record by this to get semicircles,
// for example 0.93936 rad / pi = 0.2990.
constexpr double kGpsPi = GNSENSORS_GNSS_PI;

// PRN 2 of 1 July 2010, toe 14:00 (brdc1820.10n).
GpsEphemeris Gps()
{
    GpsEphemeris e{};
    e.prn = 2;
    // The full week count. The benchmark's GpsTime gives the same week in two parts, 1 x 1024 +
    // 566 = 1590, so changing one means changing the other.
    e.week = 1590;
    e.toe = 396000.0;
    e.toc = 396000.0;
    e.af0 = 0.269269105047e-03;
    e.af1 = 0.318323145621e-11;
    // The order of these fifteen values must match the member order, as nothing here names them.
    // The seven divided by kGpsPi are angles and angular rates. The others stay in the record's
    // units, starting with the square root of the semi-major axis: 5153.6 squared is about 26560
    // km.
    e.kepler = {0.515360141182e+04,          0.960762077011e-02,           0.272566833713e+01 / kGpsPi,
                0.504556731099e-08 / kGpsPi, -0.127501246792e+01 / kGpsPi, 0.939362278838e+00 / kGpsPi,
                0.309789880888e+01 / kGpsPi, -0.822927135361e-08 / kGpsPi, 0.364300888880e-09 / kGpsPi,
                0.218674540520e-05,          0.668875873089e-05,           0.234468750000e+03,
                0.389687500000e+02,          -0.229105353355e-06,          0.409781932831e-07};
    return e;
}

// Times one evaluation exactly an hour after toe: 399600 - 396000 = 3600 s. The ephemeris and the
// time are built before the loop and so cost nothing in the result.
void BM_GpsEph2SatState(benchmark::State &state)
{
    const GpsEphemeris e = Gps();
    GpsTime t{};
    t.rollover = 1;
    t.week = 566;
    t.sec = 399600.0;
    SatState s{};
    for (auto _ : state) {
        // Letting the input's address escape makes the compiler assume it may have changed, so the
        // call can't be folded to a constant or moved out of the loop. The status and the output
        // are then kept alive in the same way. The loops below follow this pattern.
        benchmark::DoNotOptimize(&t);
        benchmark::DoNotOptimize(GpsEph2SatState(&e, &t, &s));
        benchmark::DoNotOptimize(s);
    }
}
// Name() replaces the function name in the report, so a benchmark filter has to match this string
// and not the BM_ one.
BENCHMARK(BM_GpsEph2SatState)->Name("GpsEph2SatState/lib");

// GLONASS slot 2 of 1 April 2009, 14:45 min after tb: 15 Runge-Kutta steps.
void BM_GloEph2SatState(benchmark::State &state)
{
    // Zero-initialised, so what isn't assigned below stays zero, acc[0] included. Positions are in
    // kilometres: the three components give an orbit radius of about 25500 km.
    GloEphemeris e{};
    e.n4 = 4;
    e.nt = 457;
    e.tb = 11700.0;
    e.pos[0] = 9364.73925781;
    e.pos[1] = -15908.7973633;
    e.pos[2] = -17614.3896484;
    e.vel[0] = -0.267867088318;
    e.vel[1] = 2.39853191376;
    e.vel[2] = -2.30765628815;
    e.acc[1] = 0.186264514923e-08;
    e.acc[2] = 0.186264514923e-08;
    GloTime t{};
    t.fourYearNum = 4;
    t.dayNum = 457;
    // The offset from tb sets how much integration is timed: 885 = 14 x 60 + 45, so steps of 60 s
    // take fifteen, the last one short. The day and four-year numbers must equal those of the
    // ephemeris for this difference to hold.
    t.tod = 11700.0 + 885.0;
    SatState s{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(&t);
        benchmark::DoNotOptimize(GloEph2SatState(&e, &t, &s));
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_GloEph2SatState)->Name("GloEph2SatState/lib");

void BM_KlobucharIonoDelay(benchmark::State &state)
{
    const KlobucharCoeffs c = {{0.4657e-08, 0.1490e-07, -0.5960e-07, -0.1192e-06},
                               {0.8192e+05, 0.8192e+05, -0.6554e+05, -0.5243e+06}};
    // Angles are in radians: latitude 0.6137 is about 35.2 degrees, and the elevation 0.52 below
    // about 29.8.
    const Coord3 lla = {{0.6137, 2.4367, 60.0}, 1};
    const Coord3 azEl = {{3.93, 0.52, 0.0}, 1};
    double d = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&lla);
        benchmark::DoNotOptimize(KlobucharIonoDelay(&c, &lla, &azEl, 363600.0, GNSENSORS_FREQ_GPS_L1_HZ, &d));
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_KlobucharIonoDelay)->Name("KlobucharIonoDelay/lib");

// Uses the same position, 0.52 and 0.5 as BM_SaastamoinenSlantDelay, so the two times can be
// compared directly.
void BM_SaastamoinenTropoDelay(benchmark::State &state)
{
    const Coord3 lla = {{0.6137, 2.4367, 60.0}, 1};
    double d = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&lla);
        benchmark::DoNotOptimize(SaastamoinenTropoDelay(&lla, 0.52, 0.5, &d));
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_SaastamoinenTropoDelay)->Name("SaastamoinenTropoDelay/lib");

// The engine's per-satellite troposphere: the zenith delay once per epoch, then this for each satellite.
void BM_SaastamoinenSlantDelay(benchmark::State &state)
{
    const Coord3 lla = {{0.6137, 2.4367, 60.0}, 1};
    double zenith = 0.0;
    // Computed once ahead of the loop, so only the slant step is timed.
    SaastamoinenZenithDelay(&lla, 0.5, &zenith);
    double d = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&zenith);
        benchmark::DoNotOptimize(SaastamoinenSlantDelay(zenith, 0.52, &d));
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_SaastamoinenSlantDelay)->Name("SaastamoinenSlantDelay/lib");

// The frame is built from the receiver position before timing starts. BM_AzEl uses the same two
// points but passes the geodetic position on each call, so the gap between the two results shows
// what reusing a frame saves.
void BM_AzElFrame(benchmark::State &state)
{
    const Coord3 rcvLla = {{0.6136611, 2.4367522, 70.15}, 1};
    const Coord3 sat = {{-12316594.6, 12853741.9, 19768613.6}, 1};
    EnuFrame frame{};
    Ecef2EnuFrame(&rcvLla, &frame);
    Coord3 azEl{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(&sat);
        benchmark::DoNotOptimize(Ecef2AzElFrame(&sat, &frame, &azEl));
        benchmark::DoNotOptimize(azEl);
    }
}
BENCHMARK(BM_AzElFrame)->Name("Ecef2AzElFrame/lib");

void BM_AzEl(benchmark::State &state)
{
    const Coord3 rcvLla = {{0.6136611, 2.4367522, 70.15}, 1};
    const Coord3 sat = {{-12316594.6, 12853741.9, 19768613.6}, 1};
    Coord3 azEl{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(&sat);
        benchmark::DoNotOptimize(Ecef2AzEl(&sat, &rcvLla, &azEl));
        benchmark::DoNotOptimize(azEl);
    }
}
BENCHMARK(BM_AzEl)->Name("Ecef2AzEl/lib");

void BM_LineOfSight(benchmark::State &state)
{
    // The same receiver twice: GeometricRange takes the ECEF form, Ecef2AzEl the geodetic one, so
    // move both together. The straight-line distance to the satellite is about 20469 km.
    const Coord3 rcv = {{-3976219.5082, 3382372.5671, 3652512.9849}, 1};
    const Coord3 rcvLla = {{0.6136611, 2.4367522, 70.15}, 1};
    const Coord3 sat = {{-12316594.6, 12853741.9, 19768613.6}, 1};
    Coord3 azEl{};
    Coord3 los{};
    double range = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&sat);
        benchmark::DoNotOptimize(Ecef2AzEl(&sat, &rcvLla, &azEl));
        benchmark::DoNotOptimize(GeometricRange(&sat, &rcv, &range, &los));
        benchmark::DoNotOptimize(azEl);
        benchmark::DoNotOptimize(range);
    }
}
BENCHMARK(BM_LineOfSight)->Name("Ecef2AzEl+GeometricRange/lib");

void BM_SolveDopAzEl(benchmark::State &state)
{
    // Azimuth and elevation in radians, interleaved, so satellite i has its pair at 2i and 2i + 1.
    // The count of 12 passed below must stay half the array length, or the call would read past
    // the end.
    const double azEl[24] = {0.1, 1.2, 0.9, 0.5,  1.7, 0.3, 2.4, 0.8,  3.0, 0.4, 3.6, 1.0,
                             4.2, 0.6, 4.9, 0.35, 5.5, 0.9, 6.0, 0.28, 1.3, 1.4, 2.8, 0.2};
    DopSet dop{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(&azEl);
        benchmark::DoNotOptimize(SolveDopAzEl(azEl, 12, 0.26, &dop));
        benchmark::DoNotOptimize(dop);
    }
}
BENCHMARK(BM_SolveDopAzEl)->Name("SolveDopAzEl/12/lib");

}  // namespace

BENCHMARK_MAIN();

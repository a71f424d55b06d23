// SPDX-License-Identifier: Apache-2.0
// One epoch of gnsensors-spp's work (tools/gnss/spp_engine.h) for 8, 12 and 24 satellites: ephemeris
// selection, two orbit evaluations per satellite (clock at the pseudorange's time, then the state at the
// transmission time), and the least-squares iterations from the Earth's centre with, near the surface, range
// with Earth rotation, azimuth and elevation, Klobuchar and Saastamoinen per satellite, and finally the DOPs.
// Reported per epoch. The satellites are on circular GPS-like orbits (26560 km, 55 degrees or steeper) placed
// at spread azimuths and elevations from 20 to 85 degrees above station 0759, so that all of them pass the
// 15-degree mask; the pseudoranges are the geometric ranges plus the satellite clock and a receiver clock.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "gnsensors/geodesy.h"
#include "gnsensors/gnss_constants.h"
#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/spp_engine.h"

namespace {

using namespace gns;

constexpr double kRadius = 26560e3;             // m, GPS orbit radius
constexpr double kEarthRate = GNSENSORS_GPS_EARTH_ROTATION_RAD_S;  // rad/s, as the GPS orbit model uses it
constexpr double kToe = 345600.0 + 7200.0;      // s of GPS week 1590
constexpr double kPiD = 3.14159265358979323846;

struct Scenario {
    spp::EphemerisStore store;
    spp::Ionosphere iono;
    std::vector<spp::Pseudorange> ranges;
    spp::GpsInstant rx{1590, kToe};
};

void MakeScenario(int n, Scenario *s)
{
    const Coord3 rcvLla{{35.1608 * kPiD / 180.0, 139.6138 * kPiD / 180.0, 70.0}, 1};
    Coord3 rcv{};
    Lla2Ecef(&rcvLla, &rcv);
    files::NavFile nav;
    for (int k = 0; k < n; ++k) {
        // Directions from the station: golden-angle azimuths, elevations spread over 20..85 degrees.
        const double az = std::fmod(k * 2.399963229728653, 2.0 * kPiD);
        const double el = (20.0 + 65.0 * (k + 0.5) / n) * kPiD / 180.0;
        const Coord3 enu{{std::cos(el) * std::sin(az), std::cos(el) * std::cos(az), std::sin(el)}, 1};
        Coord3 losEcef{};
        Enu2EcefSpeeds(&enu, &losEcef, &rcvLla);
        // Distance along the line of sight to the orbit sphere.
        double b = 0.0, c = -kRadius * kRadius;
        for (size_t i = 0; i < 3; ++i) {
            b += rcv.v[i] * losEcef.v[i];
            c += rcv.v[i] * rcv.v[i];
        }
        const double rho = -b + std::sqrt(b * b - c);
        double d[3];
        for (size_t i = 0; i < 3; ++i) {
            d[i] = (rcv.v[i] + rho * losEcef.v[i]) / kRadius;
        }
        // A circular orbit through that direction at toe: inclination, argument of latitude, node.
        const double inc = std::fmax(55.0 * kPiD / 180.0, std::asin(std::fabs(d[2])) + 0.01);
        const double u = std::asin(d[2] / std::sin(inc));
        const double nodeAtToe = std::atan2(d[1], d[0]) - std::atan2(std::sin(u) * std::cos(inc), std::cos(u));
        files::KeplerRecord r;
        r.system = 'G';
        r.prn = k + 1;
        r.toc = {2010, 7, 1, 2, 0, 0.0};
        r.af0 = 1e-4 * (k % 5 - 2);
        r.sqrtA = std::sqrt(kRadius);
        r.e = 0.0;
        r.m0 = u;
        r.omega0 = nodeAtToe + kEarthRate * kToe;
        r.i0 = inc;
        r.toe = kToe;
        r.week = 1590;
        r.tgd = -5e-9;
        nav.kepler.push_back(r);
    }
    s->store.Add(nav);
    s->store.Finish();
    s->iono.valid = true;
    s->iono.coeffs = {{1.1180e-08, 1.4900e-08, -5.9600e-08, -5.9600e-08},
                      {8.8060e+04, 1.6380e+04, -1.9660e+05, -1.3110e+05}};
    // Pseudoranges: the transmission-time range plus the clocks (a few fixed-point rounds).
    const double receiverClockM = 30000.0;
    for (int k = 0; k < n; ++k) {
        const spp::StoredEphemeris *eph = s->store.Select('G', k + 1, s->rx);
        double p = 2.2e7;
        for (int round = 0; round < 4; ++round) {
            SatState st{};
            spp::GpsInstant tx{s->rx.week, s->rx.sec - p / spp::kSpeedOfLight};
            spp::SatelliteState(*eph, tx, &st);
            tx.sec -= st.clockBias;
            spp::SatelliteState(*eph, tx, &st);
            const Coord3 sat{{st.pos[0], st.pos[1], st.pos[2]}, 1};
            double range = 0.0;
            Coord3 los{};
            GeometricRange(&sat, &rcv, &range, &los);
            p = range + receiverClockM - spp::kSpeedOfLight * (st.clockBias - st.groupDelay);
        }
        s->ranges.push_back({'G', k + 1, p});
    }
}

void BM_SppEpoch(benchmark::State &state)
{
    Scenario s;
    MakeScenario(static_cast<int>(state.range(0)), &s);
    const spp::SolverOptions options;
    spp::EpochSolution solution;
    for (auto _ : state) {
        spp::SolveEpoch(s.store, s.iono, options, s.rx, s.ranges.data(), static_cast<int32_t>(s.ranges.size()),
                        &solution);
        benchmark::DoNotOptimize(solution);
    }
    if (solution.status != spp::EpochStatus::kSolved || solution.used != state.range(0)) {
        state.SkipWithError("the scenario's epoch was not solved with every satellite");
    }
    state.counters["sats"] = solution.used;
    state.counters["iterations"] = solution.iterations;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SppEpoch)->Name("SppEpoch")->Arg(8)->Arg(12)->Arg(24);

}  // namespace

BENCHMARK_MAIN();

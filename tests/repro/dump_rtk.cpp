// SPDX-License-Identifier: Apache-2.0
// The reproducibility dump's lines for the RTK epoch: a simulated GPS constellation (24 circular orbits), a
// base near 35 N 137 E and a rover up to 50 m from it, code with errors up to half a metre and phases with
// integers, three epochs in the continuous mode and one alone in the instantaneous mode per case. The epoch
// takes latitudes and elevations (Ecef2Lla, Ecef2AzEl), so its lines are under the family "geodesy", compared
// only with --with-geodesy (builds with GNSENSORS_PORTABLE_MATH). RtkDefaultOptions writes the defaults once.
#include <cstdint>
#include <cstring>
#include <memory>

#include "gnsensors/geodesy.h"
#include "gnsensors/gnss_constants.h"
#include "gnsensors/rtk.h"
#include "repro_dump.h"
#include "tests/support/simulated_sky.h"

namespace {

using gnsensors::repro::BeginCase;
using gnsensors::repro::g_rng;
using gnsensors::repro::Line;

constexpr uint32_t kGroup = 41;  // no other dump function draws from this group
constexpr int kRtkCases = 12;
constexpr int32_t kSats = gnsensors::test::kSkySatellites;
constexpr double kC = GNSENSORS_SPEED_OF_LIGHT_M_S;
constexpr double kToe = gnsensors::test::kSkyToe;
constexpr double kRadPerDeg = 0.017453292519943295;

void Measure(const PositioningEphemeris *set, const GpsTime &t, const double *rcv, int32_t receiver,
             PositioningMeasurement *m)
{
    const double lambda[2] = {kC / GNSENSORS_FREQ_GPS_L1_HZ, kC / GNSENSORS_FREQ_GPS_L2_HZ};
    for (int32_t i = 0; i < kSats; ++i) {
        const double range = gnsensors::test::SkyRange(set[i], t, rcv);
        m[i] = PositioningMeasurement{};
        m[i].system = GNSENSORS_POSITIONING_GPS;
        m[i].sat = i + 1;
        for (int f = 0; f < 2; ++f) {
            PositioningSignal &s = m[i].signal[f];
            s.code = range + 0.5 * g_rng.Signed();
            s.phase = range / lambda[f] + static_cast<double>(1000 * (i + 1) + 137 * receiver + 11 * f);
            s.flags = range > 0.0 ? GNSENSORS_POSITIONING_HAS_CODE | GNSENSORS_POSITIONING_HAS_PHASE : 0u;
        }
    }
}

Line &Solution(Line &line, int32_t rc, const RtkSolution &s)
{
    return line.I(rc).I(s.status).I(s.satellites).I(s.ambiguities).I(s.fixedAmbiguities).I(s.slips).D(s.ratio)
        .D(s.ecef, 3).D(s.cov, 9).D(s.floatEcef, 3);
}

void DumpRtk()
{
    RtkOptions options;
    RtkDefaultOptions(&options);
    Line("geodesy", "RtkDefaultOptions", 0).U(options.systems).I(options.mode).D(options.elevationMaskRad)
        .D(options.ratioThreshold).D(options.codeSigmaA).D(options.codeSigmaB).D(options.phaseSigmaA)
        .D(options.phaseSigmaB).D(options.glonassCodeFactor).D(options.slipGeometryFreeM)
        .D(options.slipDopplerCycles).D(options.maxGapS).D(options.validationM);
    PositioningEphemeris set[kSats];
    gnsensors::test::SimulatedSky(set);
    PositioningSortEphemerides(set, kSats);
    PositioningMeasurement rover[kSats];
    PositioningMeasurement base[kSats];
    for (int c = 0; c < kRtkCases; ++c) {
        BeginCase(kGroup, c);
        Coord3 lla{};
        lla.v[0] = (35.0 + g_rng.Signed()) * kRadPerDeg;
        lla.v[1] = (137.0 + g_rng.Signed()) * kRadPerDeg;
        lla.v[2] = 100.0;
        Coord3 baseC{};
        Lla2Ecef(&lla, &baseC);
        const double basePos[3] = {baseC.v[0], baseC.v[1], baseC.v[2]};
        double roverPos[3];
        for (int k = 0; k < 3; ++k) {
            roverPos[k] = basePos[k] + 50.0 * g_rng.Signed();
        }
        auto state = std::make_unique<RtkState>();
        for (int e = 0; e < 4; ++e) {
            RtkOptions o = options;
            if (e == 3) {
                o.mode = GNSENSORS_RTK_INSTANTANEOUS;
                *state = RtkState{};
            }
            GpsTime t{};
            t.rollover = 2;
            t.week = 2320 - 2048;
            t.sec = kToe + static_cast<double>(c * 60 + e);
            t.valid = 1;
            Measure(set, t, roverPos, 0, rover);
            Measure(set, t, basePos, 1, base);
            RtkSolution sol{};
            const int32_t rc = RtkSolveEpoch(state.get(), &o, set, kSats, &t, rover, kSats, base, kSats, basePos, &sol);
            Line line("geodesy", "RtkSolveEpoch", c * 4 + e);
            Solution(line, rc, sol);
        }
    }
}

}  // namespace

GNS_REPRO_DUMP(170, DumpRtk);

// SPDX-License-Identifier: Apache-2.0
// RtkSolveEpoch over up to three epochs of one state, on a simulated GPS constellation (24 circular orbits)
// seen by a base and a rover whose positions, satellite lists, signal values and flags come from the input:
// consistent measurements (ranges from the library's own orbits, phases with integers), sometimes perturbed by
// arbitrary values (NaN, infinities, huge), with duplicate, unknown or missing satellites, more records than
// the largest count, hostile options and times. Besides surviving, every call keeps its promises:
// - the result is one of the five codes; a refusal leaves the state and the solution byte for byte;
// - a solution has a known status, finite position and covariance, counts within their limits, and the state
//   counts the epoch;
// - on unperturbed measurements (exact code and phase), a fixed position is the rover's true one to 1 cm.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_values.h"
#include "gnsensors/geodesy.h"
#include "gnsensors/gnss_constants.h"
#include "gnsensors/rtk.h"
#include "tests/support/simulated_sky.h"

namespace {

using gnsfuzz::TakeValue;

constexpr int32_t kSats = gnsensors::test::kSkySatellites;
constexpr double kC = GNSENSORS_SPEED_OF_LIGHT_M_S;
constexpr double kToe = gnsensors::test::kSkyToe;

struct Constellation {
    PositioningEphemeris set[kSats];
    Constellation() { gnsensors::test::SimulatedSky(set); }
};

const Constellation &Sky()
{
    static const Constellation c;
    return c;
}

bool Finite(const double *v, int n)
{
    for (int k = 0; k < n; ++k) {
        if (!std::isfinite(v[k])) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in{data, size};
    const Constellation &sky = Sky();
    RtkOptions options;
    RtkDefaultOptions(&options);
    const auto optionByte = in.Take<uint8_t>();
    options.mode = optionByte & 1u ? GNSENSORS_RTK_INSTANTANEOUS : GNSENSORS_RTK_CONTINUOUS;
    if ((optionByte & 0x0Eu) == 0x0Eu) {  // now and then a hostile option
        switch (in.Take<uint8_t>() % 4) {
            case 0: options.elevationMaskRad = TakeValue(in); break;
            case 1: options.ratioThreshold = TakeValue(in); break;
            case 2: options.mode = in.Take<int32_t>(); break;
            default: options.systems = in.Take<uint32_t>(); break;
        }
    }

    // Base near 35 N 137 E (or a hostile position); the rover within a few hundred metres of it.
    Coord3 lla{};
    lla.v[0] = (35.0 + static_cast<double>(in.Take<int8_t>()) / 8.0) * 0.017453292519943295;
    lla.v[1] = (137.0 + static_cast<double>(in.Take<int8_t>()) / 8.0) * 0.017453292519943295;
    lla.v[2] = 100.0;
    Coord3 baseC{};
    Lla2Ecef(&lla, &baseC);
    double base[3] = {baseC.v[0], baseC.v[1], baseC.v[2]};
    if (in.Take<uint8_t>() == 0xFF) {
        base[in.Take<uint8_t>() % 3] = TakeValue(in);
    }
    double rover[3];
    for (int k = 0; k < 3; ++k) {
        rover[k] = base[k] + static_cast<double>(in.Take<int8_t>()) * 2.0;
    }

    auto state = std::make_unique<RtkState>();
    const int epochs = 1 + in.Take<uint8_t>() % 3;
    for (int e = 0; e < epochs; ++e) {
        GpsTime t{};
        t.rollover = 2;
        t.week = 2320 - 2048;
        t.sec = kToe + static_cast<double>(e) + static_cast<double>(in.Take<int8_t>()) / 4.0;
        if (in.Take<uint8_t>() == 0xFF) {
            t.sec = TakeValue(in);
        }
        // Records of each receiver: mostly the visible constellation in order, sometimes more than the largest.
        const auto countByte = in.Take<uint8_t>();
        const int32_t count = countByte >= 250 ? GNSENSORS_RTK_MAX_SATELLITES + 1 : countByte % (kSats + 1);
        bool clean = options.mode == GNSENSORS_RTK_INSTANTANEOUS || options.mode == GNSENSORS_RTK_CONTINUOUS;
        std::vector<PositioningMeasurement> meas[2];
        for (int rcv = 0; rcv < 2; ++rcv) {
            const double *pos = rcv == 0 ? rover : base;
            for (int32_t k = 0; k < count; ++k) {
                PositioningMeasurement m{};
                const int32_t i = k % kSats;
                m.system = GNSENSORS_POSITIONING_GPS;
                m.sat = i + 1;
                const auto kind = in.Take<uint8_t>();
                if (kind == 0xFF) {  // another satellite number or system, perhaps a duplicate or unknown
                    m.system = in.Take<int8_t>() % 6;
                    m.sat = in.Take<int8_t>();
                    clean = false;
                }
                const double range = Finite(pos, 3) ? gnsensors::test::SkyRange(sky.set[i], t, pos) : 0.0;
                for (int f = 0; f < 2; ++f) {
                    const double lambda = kC / (f == 0 ? GNSENSORS_FREQ_GPS_L1_HZ : GNSENSORS_FREQ_GPS_L2_HZ);
                    PositioningSignal &s = m.signal[f];
                    s.code = range;
                    s.phase = range / lambda + static_cast<double>(100 * i + 7 * rcv + f + 3 * e * (kind == 0xFE));
                    s.doppler = 0.0;
                    s.flags = range > 0.0 ? GNSENSORS_POSITIONING_HAS_CODE | GNSENSORS_POSITIONING_HAS_PHASE : 0u;
                    if (kind >= 0xF0 && kind < 0xFE) {  // a perturbed value or flag
                        clean = false;
                        switch (kind & 3u) {
                            case 0: s.code = TakeValue(in); break;
                            case 1: s.phase = TakeValue(in); break;
                            case 2: s.flags = in.Take<uint32_t>(); break;
                            default: s.doppler = TakeValue(in); s.flags |= GNSENSORS_POSITIONING_HAS_DOPPLER; break;
                        }
                    }
                }
                meas[rcv].push_back(m);
            }
        }
        RtkSolution sol;
        std::memset(&sol, 0x5A, sizeof sol);
        const RtkSolution solBefore = sol;
        auto before = std::make_unique<RtkState>(*state);
        const int32_t rc = RtkSolveEpoch(state.get(), &options, sky.set, kSats, &t, meas[0].data(),
                                         static_cast<int32_t>(meas[0].size()), meas[1].data(),
                                         static_cast<int32_t>(meas[1].size()), base, &sol);
        if (rc != GNSENSORS_RTK_OK) {
            GNS_FUZZ_CHECK(rc == GNSENSORS_RTK_BAD_INPUT || rc == GNSENSORS_RTK_TOO_FEW_SATELLITES ||
                           rc == GNSENSORS_RTK_SINGULAR || rc == GNSENSORS_RTK_NO_MEMORY);
            GNS_FUZZ_CHECK(std::memcmp(state.get(), before.get(), sizeof(RtkState)) == 0);
            GNS_FUZZ_CHECK(std::memcmp(&sol, &solBefore, sizeof sol) == 0);
            continue;
        }
        GNS_FUZZ_CHECK(sol.status == GNSENSORS_RTK_SOLUTION_SINGLE || sol.status == GNSENSORS_RTK_SOLUTION_FLOAT ||
                       sol.status == GNSENSORS_RTK_SOLUTION_FIXED);
        GNS_FUZZ_CHECK(Finite(sol.ecef, 3) && Finite(sol.cov, 9) && Finite(sol.floatEcef, 3) && std::isfinite(sol.ratio));
        GNS_FUZZ_CHECK(sol.fixedAmbiguities >= 0 && sol.fixedAmbiguities <= sol.ambiguities &&
                       sol.ambiguities <= GNSENSORS_ILS_MAX_DIMENSION);
        GNS_FUZZ_CHECK(sol.satellites >= 4 && sol.satellites <= static_cast<int32_t>(meas[0].size()));
        GNS_FUZZ_CHECK((sol.status == GNSENSORS_RTK_SOLUTION_FIXED) == (sol.fixedAmbiguities > 0));
        GNS_FUZZ_CHECK(state->epochs == before->epochs + 1);
        if (clean && sol.status == GNSENSORS_RTK_SOLUTION_FIXED) {
            double d2 = 0.0;
            for (int k = 0; k < 3; ++k) {
                d2 += (sol.ecef[k] - rover[k]) * (sol.ecef[k] - rover[k]);
            }
            GNS_FUZZ_CHECK(d2 < 1e-4);
        }
    }
    return 0;
}

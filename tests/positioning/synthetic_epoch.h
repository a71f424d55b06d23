// SPDX-License-Identifier: Apache-2.0
// Synthetic epochs for the positioning tests: the broadcast records of the 2024 navigation file, a receiver at
// a known place with known clocks, and code, Doppler and carrier values made from the geometry the signal
// documents describe, computed here independently of the engine: the light time iterated with the exact
// rotation of the Earth during the travel, each system's group delays put in as the documents define them, an
// ionosphere delay in 1/f^2 and the troposphere of SaastamoinenTropoDelay. An engine that models one of these
// differently misses the known position.
#ifndef GNSENSORS_TESTS_POSITIONING_SYNTHETIC_EPOCH_H
#define GNSENSORS_TESTS_POSITIONING_SYNTHETIC_EPOCH_H

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gnsensors/atmosphere.h"
#include "gnsensors/geodesy.h"
#include "gnsensors/gnss_constants.h"
#include "gnsensors/positioning.h"
#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/spp_engine.h"

namespace gnsensors::test {

constexpr double kC = GNSENSORS_SPEED_OF_LIGHT_M_S;

// The 2024 navigation file as the library's sorted set.
inline std::vector<PositioningEphemeris> LoadSet2024(KlobucharCoeffs *klobuchar)
{
    gns::files::NavFile nav;
    gns::files::ParseError error;
    if (!gns::files::ReadRinexNav(std::string(GNS_STATIC2024_DIR) + "/base.nav", &nav, &error)) {
        return {};
    }
    gns::spp::EphemerisStore store;
    store.Add(nav);
    store.Finish();
    for (int k = 0; k < 4; ++k) {
        klobuchar->alpha[k] = nav.header.ionoAlpha[static_cast<size_t>(k)];
        klobuchar->beta[k] = nav.header.ionoBeta[static_cast<size_t>(k)];
    }
    return std::vector<PositioningEphemeris>(store.Set(), store.Set() + store.SetCount());
}

struct Truth {
    double ecef[3];
    double velocity[3];      // m/s
    double clock[6];         // m, per system, then BDS-3 (satellites 19 and above) in [5]
    double drift;            // m/s
    double zenithIono;       // m on L1 at the zenith, mapped by 1/sin(el); 0 for none
    bool klobuchar;          // add the broadcast model's delay instead
    KlobucharCoeffs coeffs;  // for klobuchar
};

struct Carriers {
    double f1, f2;
};

inline Carriers CarriersOf(int32_t system, int32_t channel)
{
    switch (system) {
        case GNSENSORS_POSITIONING_GPS:
        case GNSENSORS_POSITIONING_QZSS: return {GNSENSORS_FREQ_GPS_L1_HZ, GNSENSORS_FREQ_GPS_L2_HZ};
        case GNSENSORS_POSITIONING_GALILEO: return {GNSENSORS_FREQ_GAL_E1_HZ, GNSENSORS_FREQ_GAL_E5A_HZ};
        case GNSENSORS_POSITIONING_BDS: return {GNSENSORS_FREQ_BDS_B1I_HZ, GNSENSORS_FREQ_BDS_B3I_HZ};
        default:
            return {GNSENSORS_FREQ_GLO_G1_HZ + channel * GNSENSORS_FREQ_GLO_G1_STEP_HZ,
                    GNSENSORS_FREQ_GLO_G2_HZ + channel * GNSENSORS_FREQ_GLO_G2_STEP_HZ};
    }
}

// Geometric range from the receiver at reception time to the satellite at transmission time, with the exact
// rotation of the frame during the travel; the satellite state at transmission.
inline bool Range(const PositioningEphemeris &e, const GpsTime &reception, const double rcv[3], double *range,
                  SatState *state, double *elevation)
{
    double tau = 0.075;
    SatState s{};
    double rotated[3] = {0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        GpsTime tx = reception;
        tx.sec -= tau;
        if (PositioningSatelliteState(&e, &tx, &s) != GNSENSORS_ORBIT_OK) {
            return false;
        }
        const double a = GNSENSORS_GPS_EARTH_ROTATION_RAD_S * tau;
        rotated[0] = std::cos(a) * s.pos[0] + std::sin(a) * s.pos[1];
        rotated[1] = -std::sin(a) * s.pos[0] + std::cos(a) * s.pos[1];
        rotated[2] = s.pos[2];
        const double d[3] = {rotated[0] - rcv[0], rotated[1] - rcv[1], rotated[2] - rcv[2]};
        tau = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / kC;
    }
    *range = tau * kC;
    *state = s;
    Coord3 sat{{rotated[0], rotated[1], rotated[2]}, 1};
    Coord3 r{{rcv[0], rcv[1], rcv[2]}, 1};
    Coord3 lla{};
    Ecef2Lla(&r, &lla);
    Coord3 ae{};
    Ecef2AzEl(&sat, &lla, &ae);
    *elevation = ae.v[1];
    return true;
}

// The group delay the code of slot k carries relative to the broadcast clock (what the engine removes).
inline double GroupDelay(const PositioningEphemeris &e, const SatState &s, int slot, double gamma, bool dual)
{
    switch (e.system) {
        case GNSENSORS_POSITIONING_GPS:
        case GNSENSORS_POSITIONING_QZSS: return slot == 0 ? e.eph.gps.tgd : gamma * e.eph.gps.tgd;
        case GNSENSORS_POSITIONING_GALILEO: {
            // I/NAV for E1 alone (BGD E1-E5b), F/NAV for E1/E5a (BGD E1-E5a).
            const double bgd = dual ? e.eph.gal.bgdE1E5a : e.eph.gal.bgdE1E5b;
            return slot == 0 ? bgd : gamma * bgd;
        }
        case GNSENSORS_POSITIONING_BDS: return slot == 0 ? e.eph.bds.tgd1 : 0.0;  // the clock is B3I's
        default: return slot == 0 ? 0.0 : e.eph.glo.dTauN;
    }
    (void)s;
}

// Measurements of every satellite the set serves at t (GPS time) above 5 degrees, of the systems in mask.
inline std::vector<PositioningMeasurement> MakeEpoch(const std::vector<PositioningEphemeris> &set, const GpsTime &t,
                                                     const Truth &truth, uint32_t mask, bool dual)
{
    std::vector<PositioningMeasurement> out;
    Coord3 r{{truth.ecef[0], truth.ecef[1], truth.ecef[2]}, 1};
    Coord3 lla{};
    Ecef2Lla(&r, &lla);
    for (int32_t system = 0; system < GNSENSORS_POSITIONING_SYSTEMS; ++system) {
        if ((mask & (1u << system)) == 0) {
            continue;
        }
        for (int32_t sat = 1; sat <= 63; ++sat) {
            const int32_t nav = system != GNSENSORS_POSITIONING_GALILEO ? GNSENSORS_POSITIONING_NAV_ANY
                                : dual                                  ? GNSENSORS_POSITIONING_NAV_FNAV
                                                                        : GNSENSORS_POSITIONING_NAV_INAV;
            PositioningSelection sel{};
            if (PositioningSelectEphemeris(set.data(), static_cast<int32_t>(set.size()), system, sat, nav, 99, &t,
                                           &sel) != GNSENSORS_POSITIONING_OK) {
                continue;
            }
            const PositioningEphemeris &e = set[static_cast<size_t>(sel.index)];
            const int32_t group = system == GNSENSORS_POSITIONING_BDS && sat >= 19 ? 5 : system;
            const double clock = truth.clock[group];
            // The true reception time of the system's signals: the tag minus the receiver clock.
            auto rangeAt = [&](double dt, double *range, SatState *s, double *el) {
                GpsTime rx = t;
                rx.sec += dt - (clock + truth.drift * dt) / kC;
                const double pos[3] = {truth.ecef[0] + truth.velocity[0] * dt, truth.ecef[1] + truth.velocity[1] * dt,
                                       truth.ecef[2] + truth.velocity[2] * dt};
                return Range(e, rx, pos, range, s, el);
            };
            double range = 0.0;
            double el = 0.0;
            SatState s{};
            if (!rangeAt(0.0, &range, &s, &el) || el < 5.0 * 3.14159265358979 / 180.0) {
                continue;
            }
            const int32_t channel = system == GNSENSORS_POSITIONING_GLONASS ? e.eph.glo.freqNum : 0;
            const Carriers f = CarriersOf(system, channel);
            const double gamma = (f.f1 / f.f2) * (f.f1 / f.f2);
            double tropo = 0.0;
            SaastamoinenTropoDelay(&lla, el, 0.5, &tropo);
            double iono = truth.zenithIono / std::sin(el);
            if (truth.klobuchar) {
                Coord3 ae{{0.0, el, 0.0}, 1};
                // The model's delay needs the azimuth too: take it from the geometry.
                Coord3 where{{s.pos[0], s.pos[1], s.pos[2]}, 1};
                Ecef2AzEl(&where, &lla, &ae);
                KlobucharIonoDelay(&truth.coeffs, &lla, &ae, t.sec, GNSENSORS_FREQ_GPS_L1_HZ, &iono);
                iono *= (GNSENSORS_FREQ_GPS_L1_HZ / f.f1) * (GNSENSORS_FREQ_GPS_L1_HZ / f.f1);
            } else {
                iono *= (GNSENSORS_FREQ_GPS_L1_HZ / f.f1) * (GNSENSORS_FREQ_GPS_L1_HZ / f.f1);
            }
            PositioningMeasurement m{};
            m.system = system;
            m.sat = sat;
            m.gloChannel = channel;
            const double common = range + clock - kC * s.clockBias + tropo;
            m.signal[0].code = common + kC * GroupDelay(e, s, 0, gamma, dual) + iono;
            m.signal[0].flags = GNSENSORS_POSITIONING_HAS_CODE | GNSENSORS_POSITIONING_HAS_DOPPLER;
            m.signal[1].code = common + kC * GroupDelay(e, s, 1, gamma, dual) + iono * gamma;
            m.signal[1].flags = GNSENSORS_POSITIONING_HAS_CODE;
            // Doppler from the range rate by central differences of the whole model over +-0.5 s.
            double ra = 0.0, rb = 0.0, ea = 0.0, eb = 0.0;
            SatState sa{}, sb{};
            if (!rangeAt(-0.5, &ra, &sa, &ea) || !rangeAt(0.5, &rb, &sb, &eb)) {
                continue;
            }
            const double rate = (rb - ra) + truth.drift - kC * (sb.clockBias - sa.clockBias);
            m.signal[0].doppler = -rate * f.f1 / kC;
            out.push_back(m);
        }
    }
    return out;
}

}  // namespace gnsensors::test

#endif  // GNSENSORS_TESTS_POSITIONING_SYNTHETIC_EPOCH_H

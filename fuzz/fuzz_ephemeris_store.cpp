// SPDX-License-Identifier: Apache-2.0
// Navigation files on arbitrary bytes, through the positioning tools' ephemeris store into the library's
// orbit functions. Besides surviving (no undefined cast of a hostile field, no UB in the state functions):
// every record the store serves is healthy and holds the asked time within its fit interval, and a state the
// library computes is finite. The times asked are each record's own reference and points around it, chosen
// by the input's last bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_gnss_file_checks.h"
#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/spp_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace gns;
    const std::string text(reinterpret_cast<const char *>(data), size);
    files::NavFile nav;
    files::ParseError e;
    if (!files::ParseRinexNav(text, &nav, &e)) {
        return 0;
    }
    spp::EphemerisStore store;
    store.Add(nav);
    store.Finish();
    const double offsets[] = {0.0, -899.0, 901.0, 3599.5, -7200.0, 7201.0, 14400.0, -302400.0};
    const uint8_t pick = size > 0 ? data[size - 1] : 0;
    for (const auto &sat : store.Satellites()) {
        // Probe from a record's own reference: Select on the reference itself serves something.
        for (const double offset : offsets) {
            for (const files::KeplerRecord &r : nav.kepler) {
                if (r.system != sat.first || r.prn != sat.second || !(r.week >= 0.0 && r.week < 100000.0)) {
                    continue;
                }
                const spp::GpsInstant t{static_cast<int32_t>(r.week), r.toe + offset + (pick & 7)};
                const spp::StoredEphemeris *eph = store.Select(sat.first, sat.second, t);
                if (eph == nullptr) {
                    continue;
                }
                gnsfuzz::Require(eph->healthy && std::fabs(spp::Seconds(t, eph->reference)) <= eph->fitHalfSeconds);
                SatState s{};
                if (spp::SatelliteState(*eph, t, &s) == GNSENSORS_ORBIT_OK) {
                    gnsfuzz::Require(std::isfinite(s.pos[0]) && std::isfinite(s.pos[1]) && std::isfinite(s.pos[2]) &&
                                     std::isfinite(s.clockBias));
                }
                break;
            }
        }
    }
    for (const files::GlonassRecord &r : nav.glonass) {
        spp::GpsInstant t;
        if (!spp::FromCivil(r.toc, &t)) {
            continue;
        }
        const spp::StoredEphemeris *eph = store.Select('R', r.slot, t);
        if (eph == nullptr) {
            continue;
        }
        gnsfuzz::Require(eph->healthy && std::fabs(spp::Seconds(t, eph->reference)) <= eph->fitHalfSeconds);
        SatState s{};
        if (spp::SatelliteState(*eph, {t.week, t.sec + (pick & 15) * 60.0}, &s) == GNSENSORS_ORBIT_OK) {
            gnsfuzz::Require(std::isfinite(s.pos[0]) && std::isfinite(s.pos[1]) && std::isfinite(s.pos[2]));
        }
    }
    return 0;
}

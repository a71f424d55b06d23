// SPDX-License-Identifier: Apache-2.0
// Writes the seeds of fuzz_positioning's engine case from the real 2024 files: epochs of the base and rover
// files with the broadcast records that serve them, in the byte order FuzzEngine (fuzz/fuzz_positioning.cpp)
// takes them. Run by hand after a change of that order:
//   make_fuzz_corpus <build>/tests/data/static-2024 fuzz/corpus/fuzz_positioning
#include <cstdio>
#include <string>
#include <vector>

#include "gnsensors/positioning.h"
#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/rinex_obs.h"
#include "tools/gnss/spp_engine.h"

namespace {

template <class T>
void Put(std::vector<unsigned char> *out, const T &value)
{
    const auto *b = reinterpret_cast<const unsigned char *>(&value);
    out->insert(out->end(), b, b + sizeof value);
}

bool Seed(const std::string &dir, const std::string &file, size_t epochIndex, unsigned char mode, double fault,
          const std::string &out)
{
    gns::files::NavFile nav;
    gns::files::ObsFile obs;
    gns::files::ParseError error;
    if (!gns::files::ReadRinexNav(dir + "/base.nav", &nav, &error) ||
        !gns::files::ReadRinexObs(dir + "/" + file, &obs, &error) || epochIndex >= obs.epochs.size()) {
        return false;
    }
    gns::spp::EphemerisStore store;
    store.Add(nav);
    store.Finish();
    const gns::files::ObsEpoch &epoch = obs.epochs[epochIndex];
    PositioningMeasurement m[GNSENSORS_POSITIONING_MAX_SATELLITES];
    const int32_t n = gns::spp::EpochMeasurements(obs.header, epoch, GNSENSORS_POSITIONING_ALL_SYSTEMS, m);
    gns::spp::GpsInstant when;
    gns::spp::FromCivil(epoch.time, &when);
    const GpsTime t = gns::spp::ToGpsTime(when);
    // The records that serve the epoch's satellites (both Galileo messages), at most 96.
    std::vector<PositioningEphemeris> set;
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t nav_type : {GNSENSORS_POSITIONING_NAV_INAV, GNSENSORS_POSITIONING_NAV_FNAV}) {
            PositioningSelection sel{};
            if (PositioningSelectEphemeris(store.Set(), store.SetCount(), m[i].system, m[i].sat, nav_type, 99, &t,
                                           &sel) == GNSENSORS_POSITIONING_OK &&
                set.size() < 96) {
                set.push_back(store.Set()[sel.index]);
            }
            if (m[i].system != GNSENSORS_POSITIONING_GALILEO) {
                break;
            }
        }
    }
    if (fault != 0.0 && n > 3) {
        m[1].signal[0].code += fault;
        m[1].signal[1].code += fault;
    }
    std::vector<unsigned char> bytes;
    bytes.push_back(5);  // the engine case
    bytes.push_back(mode);
    bytes.push_back(GNSENSORS_POSITIONING_ALL_SYSTEMS);
    bytes.push_back(static_cast<unsigned char>(set.size()));
    for (const PositioningEphemeris &e : set) {
        Put(&bytes, e);
    }
    Put(&bytes, t);
    bytes.push_back(static_cast<unsigned char>(n));
    for (int32_t i = 0; i < n; ++i) {
        Put(&bytes, m[i]);
    }
    bytes.push_back(79);  // a per-satellite array of 79 records: room for every measurement
    Put(&bytes, PositioningState{});
    std::FILE *f = std::fopen(out.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fuzz_corpus STATIC2024_DIR OUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string out = std::string(argv[2]) + "/";
    // mode bits: 1 raw options, 2 dual, 4 raim, 8 velocity.
    const bool ok = Seed(dir, "base.obs", 0, 2 | 4 | 8, 0.0, out + "real_2024_base_dual") &&
                    Seed(dir, "rover.obs", 150, 4 | 8, 0.0, out + "real_2024_rover_single") &&
                    Seed(dir, "base.obs", 300, 2 | 4, 45.0, out + "real_2024_base_fault");
    return ok ? 0 : 1;
}

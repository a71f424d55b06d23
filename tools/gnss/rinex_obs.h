// SPDX-License-Identifier: Apache-2.0
// RINEX observation files, versions 2.10, 2.11 and 3.00-3.05: the header items a positioning tool needs and
// every observation epoch. Event epochs (flags 2-5) and cycle-slip records (flag 6) are skipped with their
// lines.
#ifndef GNSENSORS_TOOLS_GNSS_RINEX_OBS_H
#define GNSENSORS_TOOLS_GNSS_RINEX_OBS_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/gnss/text_fields.h"

namespace gns::files {

// Most observation types one system may list, and most satellites in one epoch.
constexpr int32_t kMaxObsTypes = 64;
constexpr int32_t kMaxEpochSatellites = 255;
// Most epochs one file may hold: a day at 10 Hz.
constexpr int64_t kMaxObsEpochs = 864000;

struct ObsHeader {
    double version = 0.0;
    char fileSystem = 'G';  // the header's satellite system: G, R, E, C, J, S, I or M (mixed)
    std::string markerName;
    bool hasApproxPosition = false;
    std::array<double, 3> approxPosition{};   // ECEF, m
    std::array<double, 3> antennaDeltaHen{};  // antenna height, east and north eccentricities, m
    double interval = 0.0;                    // s; 0 when the header gives none
    // The observation types of each system: index by system letter through TypesOf. RINEX 2 lists one set
    // for every system (2-character codes, e.g. "C1"); RINEX 3 one per system (3-character, e.g. "C1C").
    std::vector<std::pair<char, std::vector<std::string>>> types;
    const std::vector<std::string> *TypesOf(char system) const;
};

struct SatelliteObs {
    char system = 'G';
    int32_t prn = 0;
    // One value per observation type of the system, in header order; present[i] is 0 where the file
    // leaves the field blank (values[i] is then 0.0).
    std::vector<double> values;
    std::vector<uint8_t> present;
};

struct ObsEpoch {
    CivilTime time;  // receiver time, in the file's time system (GPS for these files)
    int32_t flag = 0;
    double receiverClockOffset = 0.0;  // s, 0 when absent
    std::vector<SatelliteObs> satellites;
};

struct ObsFile {
    ObsHeader header;
    std::vector<ObsEpoch> epochs;
};

// Parses a whole file's text. On failure error holds the line and the reason, and out is unspecified.
bool ParseRinexObs(std::string text, ObsFile *out, ParseError *error);
// Reads and parses the file at path.
bool ReadRinexObs(const std::string &path, ObsFile *out, ParseError *error);

}  // namespace gns::files

#endif  // GNSENSORS_TOOLS_GNSS_RINEX_OBS_H

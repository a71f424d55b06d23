// SPDX-License-Identifier: Apache-2.0
// What gnsensors-spp and gnsensors-rtk set up alike before their first epoch: the leap-second table that
// --leap-seconds chooses, the navigation files (ephemerides, broadcast GPS-UTC parameters and the Klobuchar
// coefficients), and standard output with the optional output files, each write checked to the final flush.
#ifndef GNSENSORS_TOOLS_GNSS_RUN_SETUP_H
#define GNSENSORS_TOOLS_GNSS_RUN_SETUP_H

#include <string>
#include <vector>

#include "tools/gnss/spp_engine.h"
#include "tools/gnss/tool_args.h"
#include "tools/gnss/tool_time.h"

namespace gns::tools {

// The table of --leap-seconds FILE|none given as option (empty: not given): the list named, else the system's
// list when it expires later than the library's table, else the library's. False, with the reason on standard
// error, only when a named list cannot be used; the system's list that cannot be read is noted and passed over.
bool ChooseLeapSeconds(const char *tool, const std::string &option, UtcClock *clock);

// Reads every navigation file at paths into store (then finished), the first broadcast GPS-UTC parameters into
// clock, and, when iono is not null, the first header's Klobuchar coefficients. False, with the file and line
// on standard error, when one cannot be read.
bool ReadNavigation(const char *tool, const std::vector<std::string> &paths, spp::EphemerisStore *store,
                    UtcClock *clock, spp::Ionosphere *iono);

// Standard output and the optional CSV, NMEA and picture files of a run.
struct RunOutputs {
    Output out;
    Output csv;
    Output nmea;
    Output plot;

    // Attaches standard output and opens each file whose path is not empty. False, with the reason on
    // standard error, when one cannot be opened.
    bool Open(const char *tool, const std::string &csvPath, const std::string &nmeaPath, const std::string &plotPath);
    // Closes every output after a failure the caller reports itself.
    void Abandon();
    // Flushes and closes every output. False, each failure on standard error, when a write or a flush failed.
    bool Close(const char *tool);
};

}  // namespace gns::tools

#endif  // GNSENSORS_TOOLS_GNSS_RUN_SETUP_H

// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/run_setup.h"

#include <sys/stat.h>

#include <cstdio>
#include <utility>

#include "tools/gnss/input.h"

namespace gns::tools {

// Prepares the clock, navigation store and outputs of a run, with each failure that ends a step
// printed to standard error after the tool's name. ChooseLeapSeconds hands the clock a table only
// after a list was read in full; with "none", or no system list on disk, the clock is left as it
// was. ReadNavigation then feeds the same clock and the store file by file. RunOutputs opens its
// files first and is ended by Close or Abandon.
bool ChooseLeapSeconds(const char *tool, const std::string &option, UtcClock *clock)
{
    const bool named = !option.empty() && option != "none";
    const std::string path = named ? option : kSystemLeapSecondsList;
    struct stat st {};
    if (option == "none" || (!named && stat(path.c_str(), &st) != 0)) {
        return true;
    }
    LeapSecondTable table{};
    std::string message;
    if (ReadLeapSecondsList(path, &table, &message)) {
        clock->UseTable(table, path, named);
    } else if (named) {
        std::fprintf(stderr, "%s: %s\n", tool, message.c_str());
        return false;
    } else {
        std::fprintf(stderr, "%s: note: %s: the library's leap-second table is used\n", tool, message.c_str());
    }
    return true;
}

bool ReadNavigation(const char *tool, const std::vector<std::string> &paths, spp::EphemerisStore *store,
                    UtcClock *clock, spp::Ionosphere *iono)
{
    for (const std::string &path : paths) {
        files::NavFile nav;
        files::ParseError error;
        if (!files::ReadRinexNavInput(path, &nav, &error)) {
            std::fprintf(stderr, "%s: %s\n", tool, files::FormatError(path, error).c_str());
            return false;
        }
        store->Add(nav);
        BroadcastUtc utcParams;
        if (BroadcastUtcOf(nav, &utcParams)) {
            clock->UseBroadcast(utcParams);
        }
        // The valid flag doubles as a latch: a header with only alpha or only beta is passed over,
        // and a later file may still supply both.
        if (iono != nullptr && !iono->valid && nav.header.hasIonoAlpha && nav.header.hasIonoBeta) {
            iono->valid = true;
            for (size_t k = 0; k < 4; ++k) {
                iono->coeffs.alpha[k] = nav.header.ionoAlpha[k];
                iono->coeffs.beta[k] = nav.header.ionoBeta[k];
            }
        }
    }
    // Reached only after the last file was added, so a failed read returns with the store
    // unfinished.
    store->Finish();
    return true;
}

bool RunOutputs::Open(const char *tool, const std::string &csvPath, const std::string &nmeaPath,
                      const std::string &plotPath)
{
    out.Attach(stdout, "standard output");
    // The pairs hold references, so Open acts on the members themselves. On a failure the files
    // opened earlier stay open here.
    for (const auto &[path, file] :
         {std::pair<const std::string &, Output &>{csvPath, csv}, {nmeaPath, nmea}, {plotPath, plot}}) {
        if (!path.empty() && !file.Open(path)) {
            std::fprintf(stderr, "%s: %s\n", tool, file.Error().c_str());
            return false;
        }
    }
    return true;
}

void RunOutputs::Abandon()
{
    for (Output *file : {&csv, &nmea, &plot, &out}) {
        file->Close();
    }
}

bool RunOutputs::Close(const char *tool)
{
    bool written = true;
    for (Output *file : {&csv, &nmea, &plot, &out}) {
        // A failure clears the flag but does not leave the loop, so the remaining outputs are
        // still closed.
        if (!file->Close()) {
            std::fprintf(stderr, "%s: %s\n", tool, file->Error().c_str());
            written = false;
        }
    }
    return written;
}

}  // namespace gns::tools

// SPDX-License-Identifier: Apache-2.0
// gnsensors-orbits: broadcast orbits against precise ones. At every epoch of an SP3 file, each satellite's
// position from the healthy broadcast record nearest in time (within its fit interval, as gnsensors-spp picks
// them; the library's state functions) is compared with the SP3 position; the 3D differences are summed per
// system (and per satellite with --per-satellite). No antenna offset is applied: broadcast GPS orbits refer to
// the antenna phase centre and SP3 orbits to the centre of mass, so the figures include that offset (up to
// about 2 m, mostly radial); nor is PZ-90 transformed to the SP3 frame (decimetres). A broadcast position more
// than kMismatchMetres from the precise one is not an orbit error but another satellite's record under the
// satellite's number (merged broadcast files carry such records: on 1 July 2010 a healthy G01 record at 06:00
// describes an orbit in another plane, 40000 km away); those comparisons are counted, printed and left out of
// the figures. docs/positioning_tools.md
// has the options, the output and the exit codes.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/gnss/input.h"
#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/sp3.h"
#include "tools/gnss/spp_engine.h"
#include "tools/gnss/tool_args.h"

namespace {

using namespace gns;

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitNothingCompared = 3;
constexpr int kExitWriteFailed = 5;  // standard output could not be written (a full disk, a closed pipe)
constexpr const char *kTool = "gnsensors-orbits";
constexpr double kMetresPerKm = 1000.0;
// Broadcast orbits are good to metres (tens on a bad day); a kilometre apart means another satellite.
constexpr double kMismatchMetres = 1000.0;
constexpr const char *kSystemOrder = "GRECJ";

const char kHelp[] =
    "usage: gnsensors-orbits --nav FILE [--nav FILE ...] --sp3 FILE [--per-satellite]\n"
    "\n"
    "Compares broadcast orbits (RINEX navigation files: GPS, GLONASS, Galileo, BDS, QZSS) with the precise\n"
    "orbits of an SP3-c/d file at every SP3 epoch, using for each satellite the healthy broadcast record\n"
    "nearest in time within its fit interval (unhealthy records are never used). Prints one line per system:\n"
    "  SYS rms_3d R max_3d M sats S epochs N\n"
    "(metres, 3 decimals; SYS is G, R, E, C or J). No antenna offset is applied: the broadcast GPS orbit is the\n"
    "antenna phase centre's, the SP3 orbit the centre of mass', and the difference is part of the figures.\n"
    "A broadcast position more than 1000 m from the precise one belongs to another satellite's record: such\n"
    "comparisons are left out and counted on a line 'SNN left out K comparisons beyond 1000 m'.\n"
    "\n"
    "  --nav FILE         RINEX navigation file; repeat for more\n"
    "  --sp3 FILE         SP3-c or SP3-d precise orbit file (GPS time)\n"
    "                     Either may be plain, gzip or Unix compress (.Z), told from the content; one of\n"
    "                     them may be - for standard input.\n"
    "  --per-satellite    also prints 'SNN rms_3d R max_3d M epochs N' for each satellite, before its system\n"
    "  --version          the version\n"
    "  --help             this text\n"
    "Every option takes its value as '--opt VALUE' or '--opt=VALUE'.\n"
    "\n"
    "Exit codes: 0 done; 1 bad options; 2 unreadable or invalid input file; 3 no satellite compared;\n"
    "5 standard output could not be written.\n";

int Usage(const std::string &message)
{
    tools::PrintUsageError(kTool, message);
    return kExitUsage;
}

std::string Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

struct Stats {
    double sum2 = 0.0;
    double max = 0.0;
    long count = 0;
    std::set<double> epochs;  // instants compared, as seconds from the first epoch
    void Add(double d, double at)
    {
        sum2 += d * d;
        max = d > max ? d : max;
        ++count;
        epochs.insert(at);
    }
    double Rms() const { return count > 0 ? std::sqrt(sum2 / static_cast<double>(count)) : 0.0; }
};

}  // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> navs;
    std::string sp3Path;
    bool perSatellite = false;
    static const std::vector<tools::OptionRule> kOptionRules = {
        {"--nav", true}, {"--sp3", true}, {"--per-satellite", false}};
    std::vector<tools::GivenOption> given;
    std::string message;
    switch (tools::ParseCommandLine(argc, argv, kOptionRules, &given, &message)) {
        case tools::ParseOutcome::kHelp: std::fputs(kHelp, stdout); return kExitOk;
        case tools::ParseOutcome::kVersion: std::fputs(tools::VersionLine(kTool).c_str(), stdout); return kExitOk;
        case tools::ParseOutcome::kError: return Usage(message);
        case tools::ParseOutcome::kOptions: break;
    }
    for (const tools::GivenOption &g : given) {
        if (g.name == "--nav") {
            navs.push_back(g.value);
        } else if (g.name == "--sp3") {
            sp3Path = g.value;
        } else if (g.name == "--per-satellite") {
            perSatellite = true;
        }
    }
    if (navs.empty() || sp3Path.empty()) {
        return Usage("--nav and --sp3 are required");
    }
    // Standard input can be read once: one input may be "-".
    int stdinInputs = sp3Path == "-" ? 1 : 0;
    for (const std::string &path : navs) {
        stdinInputs += path == "-" ? 1 : 0;
    }
    if (stdinInputs > 1) {
        return Usage("only one input may be - (standard input)");
    }

    spp::EphemerisStore store;
    files::ParseError error;
    for (const std::string &path : navs) {
        files::NavFile nav;
        if (!files::ReadRinexNavInput(path, &nav, &error)) {
            std::fprintf(stderr, "gnsensors-orbits: %s\n", files::FormatError(path, error).c_str());
            return kExitBadInput;
        }
        store.Add(nav);
    }
    store.Finish();
    files::Sp3File sp3;
    if (!files::ReadSp3Input(sp3Path, &sp3, &error)) {
        std::fprintf(stderr, "gnsensors-orbits: %s\n", files::FormatError(sp3Path, error).c_str());
        return kExitBadInput;
    }
    if (sp3.timeSystem != "GPS") {
        std::fprintf(stderr, "gnsensors-orbits: %s: time system %s; only GPS time is supported\n", sp3Path.c_str(),
                     sp3.timeSystem.c_str());
        return kExitBadInput;
    }

    std::map<char, Stats> systems;
    std::map<std::pair<char, int32_t>, Stats> satellites;
    std::map<std::pair<char, int32_t>, long> mismatched;
    spp::GpsInstant first;
    bool haveFirst = false;
    for (const files::Sp3Epoch &epoch : sp3.epochs) {
        spp::GpsInstant t;
        if (!spp::FromCivil(epoch.time, &t)) {
            continue;
        }
        if (!haveFirst) {
            first = t;
            haveFirst = true;
        }
        const double at = spp::Seconds(t, first);
        for (const files::Sp3Position &p : epoch.satellites) {
            if (!p.positionValid) {
                continue;
            }
            const spp::StoredEphemeris *eph = store.Select(p.system, p.prn, t);
            SatState s{};
            if (eph == nullptr || spp::SatelliteState(*eph, t, &s) != GNSENSORS_ORBIT_OK) {
                continue;
            }
            double d2 = 0.0;
            for (size_t k = 0; k < 3; ++k) {
                const double d = s.pos[k] - p.position[k] * kMetresPerKm;
                d2 += d * d;
            }
            const double d = std::sqrt(d2);
            if (!(d <= kMismatchMetres)) {
                ++mismatched[{p.system, p.prn}];
                continue;
            }
            systems[p.system].Add(d, at);
            satellites[{p.system, p.prn}].Add(d, at);
        }
    }
    if (systems.empty()) {
        std::fprintf(stderr, "gnsensors-orbits: no satellite of %s has a usable broadcast record\n", sp3Path.c_str());
        return kExitNothingCompared;
    }
    tools::Output out;
    out.Attach(stdout, "standard output");
    for (const char *sys = kSystemOrder; *sys != '\0'; ++sys) {
        const auto it = systems.find(*sys);
        if (it == systems.end()) {
            continue;
        }
        long sats = 0;
        for (const auto &entry : satellites) {
            if (entry.first.first != *sys) {
                continue;
            }
            ++sats;
            if (perSatellite) {
                out.Write(Printf("%c%02d rms_3d %.3f max_3d %.3f epochs %zu\n", *sys, entry.first.second,
                                 entry.second.Rms(), entry.second.max, entry.second.epochs.size()));
            }
        }
        for (const auto &entry : mismatched) {
            if (entry.first.first == *sys) {
                out.Write(Printf("%c%02d left out %ld comparisons beyond %.0f m\n", *sys, entry.first.second,
                                 entry.second, kMismatchMetres));
            }
        }
        out.Write(Printf("%c rms_3d %.3f max_3d %.3f sats %ld epochs %zu\n", *sys, it->second.Rms(), it->second.max,
                         sats, it->second.epochs.size()));
    }
    if (!out.Close()) {
        std::fprintf(stderr, "gnsensors-orbits: %s\n", out.Error().c_str());
        return kExitWriteFailed;
    }
    return kExitOk;
}

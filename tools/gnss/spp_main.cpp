// SPDX-License-Identifier: Apache-2.0
// gnsensors-spp: single-frequency (L1 C/A) single-point positioning of every epoch of a RINEX observation
// file, with the broadcast ephemerides of one or more RINEX navigation files. The positioning is the
// library's: orbits, atmosphere, line-of-sight geometry, weighted least squares, DOP, geodesy and UTC all
// come from its exports (see spp_engine.h for the sequence and the choices). docs/positioning_tools.md has
// the options, the output and the exit codes.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/rinex_obs.h"
#include "tools/gnss/spp_engine.h"
#include "tools/gnss/text_source.h"

namespace {

using namespace gns;

// Exit codes.
constexpr int kExitOk = 0;          // every epoch was processed (some may be rejected, see the output)
constexpr int kExitUsage = 1;       // bad or missing options
constexpr int kExitBadInput = 2;    // a file could not be read or is not valid RINEX (file:line on stderr)
constexpr int kExitNoSolution = 3;  // no epoch could be solved (no pseudoranges, ephemerides or geometry)
constexpr int kExitCut = 4;         // the observation file ends inside an epoch: the epochs before it were solved

constexpr double kDefaultMaskDeg = 15.0;

const char kHelp[] =
    "usage: gnsensors-spp --obs FILE --nav FILE [--nav FILE ...] [--ref X,Y,Z]\n"
    "                     [--elevation-mask DEG] [--csv OUT] [--systems LETTERS]\n"
    "                     [--frequencies single|dual] [--raim on|off] [--velocity]\n"
    "\n"
    "Single-point positions of every epoch of a RINEX 2.10/2.11/3.0x observation file over GPS, Galileo,\n"
    "BDS, QZSS and GLONASS, from the broadcast ephemerides of the RINEX navigation files, by the\n"
    "library's engine: satellite positions at the signal's transmission time, satellite clock with the\n"
    "group delays, Earth rotation, Klobuchar ionosphere (the navigation header's coefficients) or the\n"
    "dual-frequency combination, Saastamoinen troposphere, elevation-dependent weights, a clock per\n"
    "system, iterated weighted least squares; epochs with GDOP above 30 or too few satellites are\n"
    "rejected.\n"
    "\n"
    "  --obs FILE             RINEX observation file (C1C, C1 and each system's signals are used)\n"
    "  --nav FILE             RINEX navigation file; repeat for more (unhealthy records are never used)\n"
    "  --ref X,Y,Z            reference ECEF position in metres: prints each epoch's east/north/up error\n"
    "                         and, last, 'epochs USED/TOTAL rms_e E rms_n N rms_u U rms_3d D' (metres)\n"
    "  --elevation-mask DEG   lowest elevation used, degrees (default 15)\n"
    "  --csv OUT              also writes one CSV row per epoch to OUT\n"
    "  --systems LETTERS      the systems used, any of GRECJ (default: every system the observation\n"
    "                         header lists with navigation records)\n"
    "  --frequencies single|dual\n"
    "                         single: the first signal with the broadcast ionosphere (default); dual: the\n"
    "                         ionosphere-free combination of each system's pair (docs/positioning.md)\n"
    "  --raim on|off          chi-square fault detection and exclusion (default off)\n"
    "  --velocity             velocity from Doppler: CSV columns ve_m_s,vn_m_s,vu_m_s and, with --ref, a\n"
    "                         line 'velocity epochs USED/TOTAL rms_e E rms_n N rms_u U rms_3d D' (m/s)\n"
    "  --help                 this text\n"
    "\n"
    "Exit codes: 0 done; 1 bad options; 2 unreadable or invalid input file; 3 no epoch solved;\n"
    "4 the observation file ends inside an epoch (cut short): the epochs before it were solved.\n";

int Usage(const std::string &message)
{
    std::fprintf(stderr, "gnsensors-spp: %s\n(see gnsensors-spp --help)\n", message.c_str());
    return kExitUsage;
}

bool ParseNumber(const char *text, double *value)
{
    double v = 0.0;
    if (!files::ParseReal(text, &v)) {
        return false;
    }
    *value = v;
    return true;
}

bool ParseTriple(const std::string &text, double out[3])
{
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t comma = text.find(',', start);
        const bool last = i == 2;
        if (last != (comma == std::string::npos)) {
            return false;
        }
        const std::string part = text.substr(start, last ? std::string::npos : comma - start);
        if (!ParseNumber(part.c_str(), &out[i])) {
            return false;
        }
        start = comma + 1;
    }
    return true;
}

struct Options {
    std::string obs;
    std::vector<std::string> navs;
    bool hasRef = false;
    double ref[3] = {0.0, 0.0, 0.0};
    double maskDeg = kDefaultMaskDeg;
    std::string csv;
    bool hasSystems = false;
    uint32_t systems = 0;
    bool dual = false;
    bool raim = false;
    bool velocity = false;
};

// 0 parsed; 1 --help given (printed); otherwise an exit code.
int ParseOptions(int argc, char **argv, Options *o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return -1;
        }
        if (arg == "--velocity") {
            o->velocity = true;
            continue;
        }
        if (i + 1 >= argc) {
            return Usage(arg.rfind("--", 0) == 0 ? "option " + arg + " needs a value" : "unexpected argument " + arg);
        }
        const char *value = argv[++i];
        if (arg == "--obs") {
            o->obs = value;
        } else if (arg == "--nav") {
            o->navs.emplace_back(value);
        } else if (arg == "--ref") {
            if (!ParseTriple(value, o->ref)) {
                return Usage("--ref needs X,Y,Z in metres");
            }
            o->hasRef = true;
        } else if (arg == "--elevation-mask") {
            if (!ParseNumber(value, &o->maskDeg) || o->maskDeg < 0.0 || o->maskDeg >= 90.0) {
                return Usage("--elevation-mask needs degrees in [0, 90)");
            }
        } else if (arg == "--csv") {
            o->csv = value;
        } else if (arg == "--systems") {
            o->systems = 0;
            for (const char *c = value; *c != '\0'; ++c) {
                const int32_t system = spp::SystemIndex(*c);
                if (system < 0) {
                    return Usage("--systems needs letters of GRECJ");
                }
                o->systems |= 1u << system;
            }
            if (o->systems == 0) {
                return Usage("--systems needs letters of GRECJ");
            }
            o->hasSystems = true;
        } else if (arg == "--frequencies") {
            const std::string v = value;
            if (v != "single" && v != "dual") {
                return Usage("--frequencies needs single or dual");
            }
            o->dual = v == "dual";
        } else if (arg == "--raim") {
            const std::string v = value;
            if (v != "on" && v != "off") {
                return Usage("--raim needs on or off");
            }
            o->raim = v == "on";
        } else {
            return Usage("unknown option " + arg);
        }
    }
    if (o->obs.empty() || o->navs.empty()) {
        return Usage("--obs and at least one --nav are required");
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    const int parsed = ParseOptions(argc, argv, &o);
    if (parsed != kExitOk) {
        return parsed < 0 ? kExitOk : parsed;
    }

    // Observations are read as a stream, an epoch at a time, so memory stays flat with the file's size.
    files::ParseError error;
    std::unique_ptr<files::ByteSource> obsBytes = files::OpenPlainBytes(o.obs, &error);
    if (obsBytes == nullptr) {
        std::fprintf(stderr, "gnsensors-spp: %s\n", files::FormatError(o.obs, error).c_str());
        return kExitBadInput;
    }
    files::LineSource obsLines(std::move(obsBytes), files::kStreamLimits);
    files::ObsReader obs(obsLines);
    if (!obs.ReadHeader(&error)) {
        std::fprintf(stderr, "gnsensors-spp: %s\n", files::FormatError(o.obs, error).c_str());
        return kExitBadInput;
    }
    spp::EphemerisStore store;
    spp::Ionosphere iono;
    for (const std::string &path : o.navs) {
        files::NavFile nav;
        if (!files::ReadRinexNav(path, &nav, &error)) {
            std::fprintf(stderr, "gnsensors-spp: %s\n", files::FormatError(path, error).c_str());
            return kExitBadInput;
        }
        store.Add(nav);
        if (!iono.valid && nav.header.hasIonoAlpha && nav.header.hasIonoBeta) {
            iono.valid = true;
            for (size_t k = 0; k < 4; ++k) {
                iono.coeffs.alpha[k] = nav.header.ionoAlpha[k];
                iono.coeffs.beta[k] = nav.header.ionoBeta[k];
            }
        }
    }
    store.Finish();

    std::FILE *csv = nullptr;
    if (!o.csv.empty()) {
        csv = std::fopen(o.csv.c_str(), "w");
        if (csv == nullptr) {
            std::fprintf(stderr, "gnsensors-spp: %s: cannot open for writing: %s\n", o.csv.c_str(),
                         std::strerror(errno));
            return kExitBadInput;
        }
        std::fputs(spp::CsvHeader(o.hasRef, o.velocity).c_str(), csv);
    }

    spp::SolverOptions options;
    options.elevationMaskRad = o.maskDeg * spp::kRadPerDeg;
    options.dual = o.dual;
    options.raim = o.raim;
    options.velocity = o.velocity;
    // By default every system the observation header lists (RINEX 3: a type list per system; RINEX 2: the file's
    // system, every one for a mixed file) with records in the navigation files.
    uint32_t observed = 0;
    if (obs.Header().version >= 3.0) {
        for (const auto &entry : obs.Header().types) {
            const int32_t system = spp::SystemIndex(entry.first);
            observed |= system >= 0 ? 1u << system : 0u;
        }
    } else {
        const int32_t system = spp::SystemIndex(obs.Header().fileSystem);
        observed = obs.Header().fileSystem == 'M' ? GNSENSORS_POSITIONING_ALL_SYSTEMS : system >= 0 ? 1u << system : 0u;
    }
    options.systems = 0;
    for (const auto &sat : store.Satellites()) {
        const int32_t system = spp::SystemIndex(sat.first);
        if (system >= 0) {
            options.systems |= 1u << system;
        }
    }
    options.systems &= observed;
    if (o.hasSystems) {
        options.systems = o.systems;
    }
    spp::RunSummary summary;
    spp::Reference ref;
    if (o.hasRef) {
        spp::MakeReference(o.ref, &ref);
    }
    files::ObsEpoch epoch;
    files::ObsStatus status;
    while ((status = obs.NextEpoch(&epoch, &error)) == files::ObsStatus::kEpoch) {
        spp::EpochResult result;
        spp::ProcessEpoch(obs.Header(), epoch, store, iono, options, o.hasRef ? &ref : nullptr, &result);
        summary.Add(result);
        std::fputs(spp::FormatEpochLine(result, o.hasRef).c_str(), stdout);
        if (csv != nullptr) {
            std::fputs(spp::FormatCsvRow(result, o.hasRef, o.velocity).c_str(), csv);
        }
    }
    if (status == files::ObsStatus::kFailed) {
        std::fprintf(stderr, "gnsensors-spp: %s\n", files::FormatError(o.obs, error).c_str());
        if (csv != nullptr) {
            std::fclose(csv);
        }
        return kExitBadInput;
    }
    if (status == files::ObsStatus::kTruncated) {
        std::fprintf(stderr, "gnsensors-spp: %s (the epochs before it are solved)\n",
                     files::FormatError(o.obs, error).c_str());
    }
    if (csv != nullptr && std::fclose(csv) != 0) {
        std::fprintf(stderr, "gnsensors-spp: %s: write failed\n", o.csv.c_str());
        return kExitBadInput;
    }
    if (o.hasRef) {
        if (o.velocity) {
            std::fputs(summary.FormatVelocityLine().c_str(), stdout);
        }
        std::fputs(summary.FormatLastLine().c_str(), stdout);
    }
    if (summary.solved == 0) {
        return kExitNoSolution;
    }
    return status == files::ObsStatus::kTruncated ? kExitCut : kExitOk;
}

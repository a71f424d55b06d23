// SPDX-License-Identifier: Apache-2.0
// gnsensors-rtk: real-time kinematic positions of every epoch of a rover's RINEX observation file against a
// base's at a known position, with the broadcast ephemerides of one or more RINEX navigation files. The
// positioning is the library's RtkSolveEpoch (gnsensors/rtk.h); this program reads the files, pairs the epochs
// of the two receivers by time, and prints. docs/rtk.md has the options, the output and the exit codes.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gnsensors/geodesy.h"
#include "gnsensors/rtk.h"
#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/rinex_obs.h"
#include "tools/gnss/spp_engine.h"

namespace {

using namespace gns;

// Exit codes, as gnsensors-spp's.
constexpr int kExitOk = 0;          // every epoch was processed (some may be unsolved, see the output)
constexpr int kExitUsage = 1;       // bad or missing options
constexpr int kExitBadInput = 2;    // a file could not be read or written, or is not valid RINEX
constexpr int kExitNoSolution = 3;  // no epoch could be solved

constexpr double kDefaultMaskDeg = 15.0;
// Epochs of the two receivers pair when their time tags agree to this, s.
constexpr double kPairToleranceS = 5e-4;

const char kHelp[] =
    "usage: gnsensors-rtk --rover OBS --base OBS --nav NAV [--nav NAV ...] --base-position X,Y,Z\n"
    "                     [--ref X,Y,Z] [--systems LETTERS] [--ambiguity continuous|instantaneous]\n"
    "                     [--elevation-mask DEG] [--csv OUT]\n"
    "\n"
    "Real-time kinematic positions of every rover epoch against the base epoch of the same time: double\n"
    "differences of code and phase on two frequencies (GPS, Galileo, BDS, QZSS; GLONASS code only),\n"
    "cycle-slip checks, a Kalman float solution and integer ambiguities by integer least squares with the\n"
    "ratio test (threshold 3), validated at the fixed position.\n"
    "\n"
    "  --rover OBS            the rover's RINEX observation file\n"
    "  --base OBS             the base's RINEX observation file\n"
    "  --nav NAV              RINEX navigation file; repeat for more\n"
    "  --base-position X,Y,Z  the base antenna's ECEF position, metres\n"
    "  --ref X,Y,Z            the rover's reference ECEF position: prints each epoch's east/north/up error\n"
    "                         and, last, 'epochs SOLVED/TOTAL fixed FIXED rms_e E rms_n N rms_u U rms_3d D'\n"
    "                         (metres, RMS over the solved epochs)\n"
    "  --systems LETTERS      the systems used, any of GRECJ (default all)\n"
    "  --ambiguity MODE       continuous (ambiguities carried between epochs, default) or instantaneous\n"
    "  --elevation-mask DEG   lowest elevation used, degrees, seen from the base (default 15)\n"
    "  --csv OUT              also writes one CSV row per epoch to OUT\n"
    "  --help                 this text\n"
    "Every option also takes its value as --option=VALUE.\n"
    "\n"
    "Exit codes: 0 done; 1 bad options; 2 unreadable or invalid input file, or a failed write; 3 no epoch\n"
    "solved.\n";

int Usage(const std::string &message)
{
    std::fprintf(stderr, "gnsensors-rtk: %s\n(see gnsensors-rtk --help)\n", message.c_str());
    return kExitUsage;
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
        double v = 0.0;
        if (!files::ParseReal(part.c_str(), &v) || !std::isfinite(v)) {
            return false;
        }
        out[i] = v;
        start = comma + 1;
    }
    return true;
}

// A point Ecef2Lla accepts, near the Earth's surface.
bool UsablePosition(const double ecef[3])
{
    const double norm = std::sqrt(ecef[0] * ecef[0] + ecef[1] * ecef[1] + ecef[2] * ecef[2]);
    Coord3 c{};
    for (int k = 0; k < 3; ++k) {
        c.v[k] = ecef[k];
    }
    Coord3 lla{};
    Ecef2Lla(&c, &lla);
    return lla.valid == 1 && norm >= 6.2e6 && norm <= 6.5e6;
}

struct Options {
    std::string rover;
    std::string base;
    std::vector<std::string> navs;
    bool hasBase = false;
    double basePos[3] = {0.0, 0.0, 0.0};
    bool hasRef = false;
    double ref[3] = {0.0, 0.0, 0.0};
    double maskDeg = kDefaultMaskDeg;
    std::string csv;
    uint32_t systems = GNSENSORS_POSITIONING_ALL_SYSTEMS;
    bool instantaneous = false;
};

// 0 parsed; -1 --help given (printed); otherwise an exit code.
int ParseOptions(int argc, char **argv, Options *o)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return -1;
        }
        std::string value;
        const size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return Usage(arg.rfind("--", 0) == 0 ? "option " + arg + " needs a value" : "unexpected argument " + arg);
        }
        if (arg == "--rover") {
            o->rover = value;
        } else if (arg == "--base") {
            o->base = value;
        } else if (arg == "--nav") {
            o->navs.push_back(value);
        } else if (arg == "--base-position") {
            if (!ParseTriple(value, o->basePos) || !UsablePosition(o->basePos)) {
                return Usage("--base-position needs X,Y,Z in metres near the Earth's surface");
            }
            o->hasBase = true;
        } else if (arg == "--ref") {
            if (!ParseTriple(value, o->ref) || !UsablePosition(o->ref)) {
                return Usage("--ref needs X,Y,Z in metres near the Earth's surface");
            }
            o->hasRef = true;
        } else if (arg == "--elevation-mask") {
            if (!files::ParseReal(value.c_str(), &o->maskDeg) || !(o->maskDeg >= 0.0 && o->maskDeg < 90.0)) {
                return Usage("--elevation-mask needs degrees in [0, 90)");
            }
        } else if (arg == "--csv") {
            o->csv = value;
        } else if (arg == "--systems") {
            o->systems = 0;
            for (char c : value) {
                const int32_t system = spp::SystemIndex(c);
                if (system < 0) {
                    return Usage("--systems needs letters of GRECJ");
                }
                o->systems |= 1u << system;
            }
            if (o->systems == 0) {
                return Usage("--systems needs letters of GRECJ");
            }
        } else if (arg == "--ambiguity") {
            if (value != "continuous" && value != "instantaneous") {
                return Usage("--ambiguity needs continuous or instantaneous");
            }
            o->instantaneous = value == "instantaneous";
        } else {
            return Usage("unknown option " + arg);
        }
    }
    if (o->rover.empty() || o->base.empty() || o->navs.empty() || !o->hasBase) {
        return Usage("--rover, --base, --base-position and at least one --nav are required");
    }
    return kExitOk;
}

const char *StatusWord(int32_t status)
{
    switch (status) {
        case GNSENSORS_RTK_SOLUTION_FIXED: return "fixed";
        case GNSENSORS_RTK_SOLUTION_FLOAT: return "float";
        case GNSENSORS_RTK_SOLUTION_SINGLE: return "single";
        default: return "none";
    }
}

struct Summary {
    int32_t total = 0;
    int32_t solved = 0;
    int32_t fixed = 0;
    double sum[3] = {0.0, 0.0, 0.0};
};

std::string FormatTime(const files::CivilTime &t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%06.3f", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    const int parsed = ParseOptions(argc, argv, &o);
    if (parsed != kExitOk) {
        return parsed < 0 ? kExitOk : parsed;
    }

    files::ObsFile rover;
    files::ObsFile base;
    files::ParseError error;
    if (!files::ReadRinexObs(o.rover, &rover, &error)) {
        std::fprintf(stderr, "gnsensors-rtk: %s\n", files::FormatError(o.rover, error).c_str());
        return kExitBadInput;
    }
    if (!files::ReadRinexObs(o.base, &base, &error)) {
        std::fprintf(stderr, "gnsensors-rtk: %s\n", files::FormatError(o.base, error).c_str());
        return kExitBadInput;
    }
    spp::EphemerisStore store;
    for (const std::string &path : o.navs) {
        files::NavFile nav;
        if (!files::ReadRinexNav(path, &nav, &error)) {
            std::fprintf(stderr, "gnsensors-rtk: %s\n", files::FormatError(path, error).c_str());
            return kExitBadInput;
        }
        store.Add(nav);
    }
    store.Finish();

    std::FILE *csv = nullptr;
    if (!o.csv.empty()) {
        csv = std::fopen(o.csv.c_str(), "w");
        if (csv == nullptr) {
            std::fprintf(stderr, "gnsensors-rtk: %s: cannot open for writing: %s\n", o.csv.c_str(),
                         std::strerror(errno));
            return kExitBadInput;
        }
        std::fputs(o.hasRef ? "gps_week,gps_sec,status,sats,ambiguities,fixed,ratio,x_m,y_m,z_m,e_m,n_m,u_m\n"
                            : "gps_week,gps_sec,status,sats,ambiguities,fixed,ratio,x_m,y_m,z_m\n",
                   csv);
    }

    // Base epochs by time, to pair with the rover's.
    std::map<int64_t, size_t> baseAt;
    auto key = [](const spp::GpsInstant &t) {
        return static_cast<int64_t>(t.week) * 604800000 + static_cast<int64_t>(std::llround(t.sec * 1000.0));
    };
    for (size_t k = 0; k < base.epochs.size(); ++k) {
        spp::GpsInstant t;
        if (base.epochs[k].flag <= 1 && spp::FromCivil(base.epochs[k].time, &t)) {
            baseAt.emplace(key(t), k);
        }
    }

    RtkOptions options;
    RtkDefaultOptions(&options);
    options.systems = o.systems;
    options.mode = o.instantaneous ? GNSENSORS_RTK_INSTANTANEOUS : GNSENSORS_RTK_CONTINUOUS;
    options.elevationMaskRad = o.maskDeg * spp::kRadPerDeg;
    auto state = std::make_unique<RtkState>();  // value-initialised: a fresh state
    spp::Reference ref;
    if (o.hasRef) {
        spp::MakeReference(o.ref, &ref);
    }
    Summary summary;
    bool writeFailed = false;
    PositioningMeasurement roverMeas[GNSENSORS_POSITIONING_MAX_SATELLITES];
    PositioningMeasurement baseMeas[GNSENSORS_POSITIONING_MAX_SATELLITES];
    for (const files::ObsEpoch &epoch : rover.epochs) {
        spp::GpsInstant t;
        if (epoch.flag > 1 || !spp::FromCivil(epoch.time, &t)) {
            continue;
        }
        ++summary.total;
        RtkSolution sol{};
        int32_t status = GNSENSORS_RTK_TOO_FEW_SATELLITES;
        const auto found = baseAt.find(key(t));
        if (found != baseAt.end()) {
            const files::ObsEpoch &be = base.epochs[found->second];
            spp::GpsInstant bt;
            if (spp::FromCivil(be.time, &bt) && std::fabs(spp::Seconds(bt, t)) <= kPairToleranceS) {
                const int32_t nr = spp::EpochMeasurements(rover.header, epoch, o.systems, roverMeas);
                const int32_t nb = spp::EpochMeasurements(base.header, be, o.systems, baseMeas);
                const GpsTime g = spp::ToGpsTime(t);
                status = RtkSolveEpoch(state.get(), &options, store.Set(), store.SetCount(), &g, roverMeas, nr,
                                       baseMeas, nb, o.basePos, &sol);
            }
        }
        char line[400];
        double enu[3] = {0.0, 0.0, 0.0};
        if (status != GNSENSORS_RTK_OK) {
            std::snprintf(line, sizeof line, "%s GPST none\n", FormatTime(epoch.time).c_str());
        } else {
            ++summary.solved;
            summary.fixed += sol.status == GNSENSORS_RTK_SOLUTION_FIXED ? 1 : 0;
            bool hasError = false;
            if (o.hasRef) {
                Coord3 pos{};
                Coord3 e{};
                for (int k = 0; k < 3; ++k) {
                    pos.v[k] = sol.ecef[k];
                }
                hasError = Ecef2EnuPos(&pos, &ref.lla, &e) == 1;
                for (int k = 0; k < 3 && hasError; ++k) {
                    enu[k] = e.v[k];
                    summary.sum[k] += e.v[k] * e.v[k];
                }
            }
            int n = std::snprintf(line, sizeof line, "%s GPST %s sats %d ratio %.2f x %.4f y %.4f z %.4f",
                                  FormatTime(epoch.time).c_str(), StatusWord(sol.status), sol.satellites, sol.ratio,
                                  sol.ecef[0], sol.ecef[1], sol.ecef[2]);
            if (hasError && n > 0 && static_cast<size_t>(n) < sizeof line) {
                n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " e %.4f n %.4f u %.4f", enu[0],
                                   enu[1], enu[2]);
            }
            if (n > 0 && static_cast<size_t>(n) + 1 < sizeof line) {
                line[n] = '\n';
                line[n + 1] = '\0';
            }
        }
        writeFailed = writeFailed || std::fputs(line, stdout) < 0;
        if (csv != nullptr) {
            char row[400];
            if (status != GNSENSORS_RTK_OK) {
                std::snprintf(row, sizeof row, "%d,%.3f,none,0,0,0,0,,,%s\n", t.week, t.sec, o.hasRef ? ",,," : "");
            } else if (o.hasRef) {
                std::snprintf(row, sizeof row, "%d,%.3f,%s,%d,%d,%d,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f\n", t.week,
                              t.sec, StatusWord(sol.status), sol.satellites, sol.ambiguities, sol.fixedAmbiguities,
                              sol.ratio, sol.ecef[0], sol.ecef[1], sol.ecef[2], enu[0], enu[1], enu[2]);
            } else {
                std::snprintf(row, sizeof row, "%d,%.3f,%s,%d,%d,%d,%.4f,%.4f,%.4f,%.4f\n", t.week, t.sec,
                              StatusWord(sol.status), sol.satellites, sol.ambiguities, sol.fixedAmbiguities,
                              sol.ratio, sol.ecef[0], sol.ecef[1], sol.ecef[2]);
            }
            writeFailed = writeFailed || std::fputs(row, csv) < 0;
        }
    }
    if (csv != nullptr && std::fclose(csv) != 0) {
        writeFailed = true;
    }
    if (o.hasRef) {
        const double n = summary.solved > 0 ? static_cast<double>(summary.solved) : 1.0;
        writeFailed = writeFailed ||
                      std::printf("epochs %d/%d fixed %d rms_e %.4f rms_n %.4f rms_u %.4f rms_3d %.4f\n", summary.solved,
                                  summary.total, summary.fixed, std::sqrt(summary.sum[0] / n),
                                  std::sqrt(summary.sum[1] / n), std::sqrt(summary.sum[2] / n),
                                  std::sqrt((summary.sum[0] + summary.sum[1] + summary.sum[2]) / n)) < 0;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        writeFailed = true;
    }
    if (writeFailed) {
        std::fprintf(stderr, "gnsensors-rtk: write failed\n");
        return kExitBadInput;
    }
    return summary.solved > 0 ? kExitOk : kExitNoSolution;
}

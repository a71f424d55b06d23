// SPDX-License-Identifier: Apache-2.0
// gnsensors-rtk: real-time kinematic positions of every epoch of a rover's RINEX observation file against a
// base's at a known position, with the broadcast ephemerides of one or more RINEX navigation files. The
// positioning is the library's RtkSolveEpoch (gnsensors/rtk.h); this program reads the files, pairs the epochs
// of the two receivers by time, and prints. docs/rtk.md has the options, the output and the exit codes.
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gnsensors/estimation.h"
#include "gnsensors/geodesy.h"
#include "gnsensors/rtk.h"
#include "tools/gnss/input.h"
#include "tools/gnss/nmea.h"
#include "tools/gnss/progress.h"
#include "tools/gnss/reference.h"
#include "tools/gnss/rinex_nav.h"
#include "tools/gnss/rinex_obs.h"
#include "tools/gnss/run_setup.h"
#include "tools/gnss/spp_engine.h"
#include "tools/gnss/text_source.h"
#include "tools/gnss/tool_args.h"
#include "tools/gnss/tool_time.h"
#include "tools/gnss/track_svg.h"

namespace {

using namespace gns;

constexpr const char *kTool = "gnsensors-rtk";

// Exit codes, as gnsensors-spp's.
constexpr int kExitOk = 0;           // every epoch was processed (some may be unsolved, see the output)
constexpr int kExitUsage = 1;        // bad or missing options (a refused reference included)
constexpr int kExitBadInput = 2;     // a file could not be read or is not valid RINEX (file:line on stderr)
constexpr int kExitNoSolution = 3;   // no epoch could be solved
constexpr int kExitCut = 4;          // an observation file ends inside an epoch: the epochs before it were solved
constexpr int kExitWriteFailed = 5;  // an output could not be opened or written (a full disk, a closed pipe)

// The help text states this default as a number of its own, so the two have to be changed
// together.
constexpr double kDefaultMaskDeg = 15.0;
constexpr double kNmeaResolution = 0.01;  // s, the NMEA sentences' time
// Epochs of the two receivers pair when their time tags agree to this, s.
constexpr double kPairToleranceS = 5e-4;

// An option appears in three places that are kept in step by hand: this text, kOptionRules and the
// chain of comparisons in ParseOptions. The summary line quoted under --ref follows the format
// printed at the end of main.
const char kHelp[] =
    "usage: gnsensors-rtk --rover OBS --base OBS --nav NAV [--nav NAV ...] --base-position X,Y,Z\n"
    "                     [--ref X,Y,Z | --ref-llh LAT,LON,H | --ref header] [--systems LETTERS]\n"
    "                     [--ambiguity continuous|instantaneous] [--elevation-mask DEG] [--time gpst|utc]\n"
    "                     [--leap-seconds FILE|none] [--csv OUT] [--nmea OUT] [--plot OUT.svg]\n"
    "                     [--progress auto|on|off]\n"
    "\n"
    "Real-time kinematic positions of every rover epoch against the base epoch of the same time: double\n"
    "differences of code and phase on two frequencies (GPS, Galileo, BDS, QZSS; GLONASS code only),\n"
    "cycle-slip checks, a Kalman float solution and integer ambiguities by integer least squares with the\n"
    "ratio test (threshold 3), validated at the fixed position.\n"
    "\n"
    "  --rover OBS            the rover's RINEX observation file\n"
    "  --base OBS             the base's RINEX observation file\n"
    "  --nav NAV              RINEX navigation file; repeat for more\n"
    "                         (every input may be plain, gzip, Unix compress or compact RINEX, told from the\n"
    "                         content; one of them may be - for standard input)\n"
    "  --base-position X,Y,Z  the base antenna's ECEF position, metres\n"
    "  --ref X,Y,Z            the rover's reference ECEF position: prints each epoch's east/north/up error\n"
    "                         and, last, 'epochs SOLVED/TOTAL fixed FIXED rms_e E rms_n N rms_u U rms_3d D'\n"
    "                         (metres, RMS over the solved epochs)\n"
    "  --ref-llh LAT,LON,H    the reference as latitude and longitude (degrees) and ellipsoidal height (m)\n"
    "  --ref header           the reference from the rover file's APPROX POSITION XYZ\n"
    "                         (a reference more than 100 km from the ellipsoid is refused)\n"
    "  --systems LETTERS      the systems used, any of GRECJ (default all)\n"
    "  --ambiguity MODE       continuous (ambiguities carried between epochs, default) or instantaneous\n"
    "  --elevation-mask DEG   lowest elevation used, degrees, seen from the base (default 15)\n"
    "  --time gpst|utc        time scale of the printed lines (default gpst)\n"
    "  --leap-seconds FILE|none\n"
    "                         UTC, where the navigation files carry no valid GPS-UTC parameters, from the\n"
    "                         IERS leap-second list FILE; none: the library's table alone (default: the\n"
    "                         system's /usr/share/zoneinfo/leap-seconds.list when it expires later than\n"
    "                         the library's table)\n"
    "  --csv OUT              also writes one CSV row per epoch to OUT\n"
    "  --nmea OUT             also writes NMEA 0183 GGA, RMC, GSA and GST sentences per solved epoch to OUT\n"
    "                         (fix quality 4 fixed, 5 float, 1 code only)\n"
    "  --plot OUT.svg         also draws the track and the errors (or positions) over time to OUT.svg\n"
    "  --progress auto|on|off a progress line on standard error while the rover file is read (auto: when\n"
    "                         standard error is a terminal and the run lasts over a second)\n"
    "  --version              the version\n"
    "  --help                 this text\n"
    "Every option takes its value as '--opt VALUE' or '--opt=VALUE'.\n"
    "\n"
    "Exit codes: 0 done; 1 bad options; 2 unreadable or invalid input file; 3 no epoch solved;\n"
    "4 an observation file ends inside an epoch (cut short): the epochs before it were solved;\n"
    "5 an output could not be written.\n";

// Returns the exit code so that a caller can report and leave in one statement.
int Usage(const std::string &message)
{
    tools::PrintUsageError(kTool, message);
    return kExitUsage;
}

// Splits X,Y,Z into three finite numbers. On failure the parts already parsed have been written to
// out, so the caller must not use it then.
bool ParseTriple(const std::string &text, double out[3])
{
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t comma = text.find(',', start);
        const bool last = i == 2;
        // A comma must follow the first two parts and must not follow the third: "1,2" fails at i
        // = 1 because none is found, and "1,2,3,4" fails at i = 2 because one is.
        if (last != (comma == std::string::npos)) {
            return false;
        }
        const std::string part = text.substr(start, last ? std::string::npos : comma - start);
        double v = 0.0;
        if (!files::ParseReal(part.c_str(), &v) || !std::isfinite(v)) {
            return false;
        }
        out[i] = v;
        // After the last part comma is npos and this wraps to 0, which does no harm because the
        // loop is over.
        start = comma + 1;
    }
    return true;
}

// A point Ecef2Lla accepts, near the Earth's surface.
bool UsablePosition(const double ecef[3])
{
    // The ellipsoid's radius runs from about 6357 km at the poles to 6378 km at the equator, so
    // the limits of 6200 and 6500 km leave more than 100 km either way. Coordinates typed in
    // kilometres, or a latitude and longitude given as X and Y, fall far outside.
    const double norm = std::sqrt(ecef[0] * ecef[0] + ecef[1] * ecef[1] + ecef[2] * ecef[2]);
    Coord3 c{};
    for (int k = 0; k < 3; ++k) {
        c.v[k] = ecef[k];
    }
    Coord3 lla{};
    Ecef2Lla(&c, &lla);
    return lla.valid == 1 && norm >= 6.2e6 && norm <= 6.5e6;
}

// Filled by ParseOptions and then only read by main. An empty path means the option was not given;
// the base position needs hasBase for that, since its default zeros look like numbers somebody
// typed.
struct Options {
    std::string rover;
    std::string base;
    std::vector<std::string> navs;
    bool hasBase = false;
    double basePos[3] = {0.0, 0.0, 0.0};
    tools::ReferenceRequest ref;
    double maskDeg = kDefaultMaskDeg;
    tools::TimeScale scale = tools::TimeScale::kGpst;
    std::string csv;
    std::string nmea;
    std::string plot;
    tools::ProgressMode progress = tools::ProgressMode::kAuto;
    std::string leapSeconds;  // empty: the system's list when newer
    uint32_t systems = GNSENSORS_POSITIONING_ALL_SYSTEMS;
    bool instantaneous = false;
};

// 0 parsed; -1 --help or --version given (printed); otherwise an exit code.
int ParseOptions(int argc, char **argv, Options *o)
{
    // The flag beside each name says that the option takes a value. --help and --version are not
    // listed because ParseCommandLine reports them as outcomes of their own.
    static const std::vector<tools::OptionRule> kOptionRules = {
        {"--rover", true},         {"--base", true},         {"--nav", true},
        {"--base-position", true}, {"--ref", true},          {"--ref-llh", true},
        {"--systems", true},       {"--ambiguity", true},    {"--elevation-mask", true},
        {"--time", true},          {"--leap-seconds", true}, {"--csv", true},
        {"--nmea", true},          {"--plot", true},         {"--progress", true}};
    std::vector<tools::GivenOption> given;
    std::string error;
    switch (tools::ParseCommandLine(argc, argv, kOptionRules, &given, &error)) {
        case tools::ParseOutcome::kHelp: std::fputs(kHelp, stdout); return -1;
        case tools::ParseOutcome::kVersion: std::fputs(tools::VersionLine(kTool).c_str(), stdout); return -1;
        case tools::ParseOutcome::kError: return Usage(error);
        case tools::ParseOutcome::kOptions: break;
    }
    // Each --nav adds a file to the list, while options such as --rover and --csv assign their
    // value. Checks that involve more than one option wait until this loop is done, so the order
    // on the command line does not matter to them.
    for (const tools::GivenOption &g : given) {
        const std::string &arg = g.name;
        const std::string &value = g.value;
        if (arg == "--rover") {
            o->rover = value;
        } else if (arg == "--base") {
            o->base = value;
        } else if (arg == "--nav") {
            o->navs.push_back(value);
        } else if (arg == "--base-position") {
            // ParseTriple comes first because UsablePosition needs all three numbers. Checking
            // here refuses a bad position before any file is opened.
            if (!ParseTriple(value, o->basePos) || !UsablePosition(o->basePos)) {
                return Usage("--base-position needs X,Y,Z in metres near the Earth's surface");
            }
            o->hasBase = true;
        } else if (arg == "--ref" || arg == "--ref-llh") {
            if (!tools::ParseReferenceOption(value, arg == "--ref-llh", &o->ref, &error)) {
                return Usage(error);
            }
        } else if (arg == "--elevation-mask") {
            // Written as a negated range so that NaN, which fails every comparison, is refused
            // too. 0 is allowed and 90 is not.
            if (!files::ParseReal(value.c_str(), &o->maskDeg) || !(o->maskDeg >= 0.0 && o->maskDeg < 90.0)) {
                return Usage("--elevation-mask needs degrees in [0, 90)");
            }
        } else if (arg == "--time") {
            if (!tools::ParseTimeScale(value, &o->scale)) {
                return Usage("--time needs utc or gpst");
            }
        } else if (arg == "--leap-seconds") {
            o->leapSeconds = value;
        } else if (arg == "--progress") {
            if (!tools::ParseProgressMode(value, &o->progress)) {
                return Usage("--progress needs auto, on or off");
            }
        } else if (arg == "--csv") {
            o->csv = value;
        } else if (arg == "--nmea") {
            o->nmea = value;
        } else if (arg == "--plot") {
            o->plot = value;
        } else if (arg == "--systems") {
            if (!spp::SystemsOf(value, &o->systems)) {
                return Usage("--systems needs letters of GRECJ");
            }
        } else if (arg == "--ambiguity") {
            if (value != "continuous" && value != "instantaneous") {
                return Usage("--ambiguity needs continuous or instantaneous");
            }
            o->instantaneous = value == "instantaneous";
        }
    }
    if (o->rover.empty() || o->base.empty() || o->navs.empty() || !o->hasBase) {
        return Usage("--rover, --base, --base-position and at least one --nav are required");
    }
    // Standard input can be read only once, so "-" is counted over the rover, the base and every
    // navigation file; giving it twice as --nav is refused as well.
    int stdinInputs = 0;
    for (const std::string *path : {&o->rover, &o->base}) {
        stdinInputs += *path == "-" ? 1 : 0;
    }
    for (const std::string &path : o->navs) {
        stdinInputs += path == "-" ? 1 : 0;
    }
    if (stdinInputs > 1) {
        return Usage("only one input may be - (standard input)");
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

// Called only for epochs RtkSolveEpoch has solved, so whatever is neither fixed nor float is
// reported as a single-point fix and there is no value for an unsolved one.
tools::FixQuality QualityOf(int32_t status)
{
    switch (status) {
        case GNSENSORS_RTK_SOLUTION_FIXED: return tools::FixQuality::kRtkFixed;
        case GNSENSORS_RTK_SOLUTION_FLOAT: return tools::FixQuality::kRtkFloat;
        default: return tools::FixQuality::kSinglePoint;
    }
}

// total counts the rover epochs with a usable time, solved those among them with a position, and
// fixed those among the solved whose status is fixed. sum holds squared east, north and up errors
// in square metres, added only when a reference is given.
struct Summary {
    int32_t total = 0;
    int32_t solved = 0;
    int32_t fixed = 0;
    double sum[3] = {0.0, 0.0, 0.0};
};

// An observation file read as a stream, an epoch at a time.
struct ObsStream {
    std::string path;
    // The reader keeps a cursor on this object, so it must outlive the reader. Members are
    // destroyed in reverse order, which removes the reader first, and the pointer keeps the
    // object's address fixed.
    std::unique_ptr<files::LineSource> lines;
    std::unique_ptr<files::ObsReader> reader;
    uint64_t plainSize = 0;  // the file's size when it is read as it is (0: compressed or standard input)

    // Opens the input and reads its header at once, so a file of the wrong kind is refused before
    // any epoch is processed. After a false return the stream must not be read.
    bool Open(const std::string &name, files::ParseError *error)
    {
        path = name;
        std::vector<files::Container> layers;
        std::unique_ptr<files::ByteSource> bytes = files::OpenInput(name, error, files::kMaxDecompressedBytes, &layers);
        if (bytes == nullptr) {
            return false;
        }
        struct stat st {};
        // A size is useful for progress only when the bytes read are the bytes on disk. An
        // unpacked container would deliver a different number, and a pipe has no size to compare
        // with, so both leave it at 0.
        if (name != "-" && layers.empty() && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            plainSize = static_cast<uint64_t>(st.st_size);
        }
        lines = std::make_unique<files::LineSource>(std::move(bytes), files::kStreamLimits);
        reader = std::make_unique<files::ObsReader>(*lines);
        return reader->ReadHeader(error);
    }
};

// The NMEA description of a solved epoch. The RTK solution states how many satellites it used but not which:
// the sentences list those both receivers observe (in the systems used) with a broadcast state at or above
// the mask seen from the base, and their DOPs; the standard deviations come from the solution's covariance.
tools::NmeaFix NmeaFixOf(const RtkSolution &sol, const Epoch &utc, const PositioningMeasurement *rover, int32_t nr,
                         const PositioningMeasurement *base, int32_t nb, const spp::EphemerisStore &store,
                         const spp::GpsInstant &t, const Coord3 &baseLla, double maskRad)
{
    tools::NmeaFix fix;
    fix.utc = utc;
    fix.quality = QualityOf(sol.status);
    Coord3 pos{};
    for (int k = 0; k < 3; ++k) {
        pos.v[k] = sol.ecef[k];
    }
    // The solver gives bare coordinates, so the point is marked valid by hand before it is
    // converted.
    pos.valid = 1;
    Coord3 lla{};
    Ecef2Lla(&pos, &lla);
    if (lla.valid != 1) {
        fix.latDeg = NAN;  // FormatNmeaFix writes nothing for it
        return fix;
    }
    fix.latDeg = lla.v[0] / spp::kRadPerDeg;
    fix.lonDeg = lla.v[1] / spp::kRadPerDeg;
    fix.heightM = lla.v[2];
    std::vector<double> azEl;
    for (int32_t i = 0; i < nr; ++i) {
        bool atBase = false;
        // Only satellites seen by both receivers can enter a double difference, so a rover
        // satellite without a match at the base is left out of the list.
        for (int32_t j = 0; j < nb && !atBase; ++j) {
            atBase = base[j].system == rover[i].system && base[j].sat == rover[i].sat;
        }
        const char letter = spp::SystemLetter(rover[i].system);
        // A satellite the base lacks gets a null ephemeris, so the test below skips it together
        // with those that have no usable broadcast data.
        const spp::StoredEphemeris *eph = atBase ? store.Select(letter, rover[i].sat, t) : nullptr;
        SatState s{};
        if (eph == nullptr || spp::SatelliteState(*eph, t, &s) != GNSENSORS_ORBIT_OK) {
            continue;
        }
        Coord3 sat{};
        for (size_t k = 0; k < 3; ++k) {
            sat.v[k] = s.pos[k];
        }
        sat.valid = 1;
        Coord3 ae{};
        // The elevation is in radians, as is the mask, and is taken at the base, the place the
        // --elevation-mask option is defined for.
        if (Ecef2AzEl(&sat, &baseLla, &ae) != GNSENSORS_GEOMETRY_OK || ae.v[1] < maskRad) {
            continue;
        }
        fix.satellites.push_back({letter, rover[i].sat});
        // Azimuth and elevation are pushed as a pair for each satellite, in step with
        // fix.satellites, so that vector's size is the number of pairs SolveDopAzEl is told to
        // read.
        azEl.push_back(ae.v[0]);
        azEl.push_back(ae.v[1]);
    }
    DopSet dop{};
    // With no satellites, or when the solver reports anything but 0, the DOP fields keep their
    // defaults.
    if (!fix.satellites.empty() &&
        SolveDopAzEl(azEl.data(), static_cast<int32_t>(fix.satellites.size()), maskRad, &dop) == 0) {
        fix.pdop = dop.pdop;
        fix.hdop = dop.hdop;
        fix.vdop = dop.vdop;
    }
    double enuCov[9] = {};
    // Elements 0, 4 and 8 of the 3 by 3 matrix are the east, north and up variances. Each must be
    // non-negative, or its square root would be NaN and end up in a sentence.
    if (Ecef2EnuCov(sol.cov, &lla, enuCov) == GNSENSORS_GEOMETRY_OK && enuCov[0] >= 0.0 && enuCov[4] >= 0.0 &&
        enuCov[8] >= 0.0) {
        fix.hasAccuracy = true;
        fix.sigmaEastM = std::sqrt(enuCov[0]);
        fix.sigmaNorthM = std::sqrt(enuCov[4]);
        fix.sigmaUpM = std::sqrt(enuCov[8]);
        // Element 1 is row east, column north: a covariance in square metres, so no root is taken.
        fix.covNorthEastM2 = enuCov[1];
        // The solution gives no residuals: the range RMS is the position's own standard deviation.
        fix.rangeRmsM = std::sqrt(enuCov[0] + enuCov[4] + enuCov[8]);
    }
    return fix;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    const int parsed = ParseOptions(argc, argv, &o);
    if (parsed != kExitOk) {
        // Help and version come back as -1 so that they end the run here, yet the process still
        // exits with 0.
        return parsed < 0 ? kExitOk : parsed;
    }
    // A reference given as numbers is checked before any file is read, as every other option is.
    const bool hasRef = o.ref.kind != tools::ReferenceRequest::Kind::kNone;
    std::array<double, 3> refEcef{};
    // Numbers can be resolved now, with an empty header standing in since they need nothing from
    // the file. A reference taken from the header has to wait until the rover file is open.
    if (hasRef && o.ref.kind != tools::ReferenceRequest::Kind::kHeader) {
        std::string message;
        if (!tools::ResolveReference(o.ref, files::ObsHeader{}, &refEcef, &message)) {
            return Usage(message);
        }
    }

    // Both observation files are streamed, an epoch at a time, so memory stays flat with their sizes; the
    // container (gzip, Unix compress, compact RINEX) is told from the content.
    files::ParseError error;
    ObsStream rover;
    ObsStream base;
    for (auto *stream : {&rover, &base}) {
        // The rover is opened first, so when both files are bad it is the one reported.
        const std::string &path = stream == &rover ? o.rover : o.base;
        if (!stream->Open(path, &error)) {
            std::fprintf(stderr, "gnsensors-rtk: %s\n", files::FormatError(path, error).c_str());
            return kExitBadInput;
        }
    }
    if (o.ref.kind == tools::ReferenceRequest::Kind::kHeader) {
        std::string message;
        if (!tools::ResolveReference(o.ref, rover.reader->Header(), &refEcef, &message)) {
            // Here the fault lies in the rover file and not in the options, so the exit code is 2
            // where a bad reference given as numbers gives 1.
            std::fprintf(stderr, "gnsensors-rtk: %s: %s\n", o.rover.c_str(), message.c_str());
            return kExitBadInput;
        }
    }
    spp::EphemerisStore store;
    tools::UtcClock clock(kTool);
    // The leap-second choice and the navigation files both feed the same clock, which then
    // converts every printed time, so both steps must be done before the first epoch.
    if (!tools::ChooseLeapSeconds(kTool, o.leapSeconds, &clock) ||
        !tools::ReadNavigation(kTool, o.navs, &store, &clock, nullptr)) {
        return kExitBadInput;
    }

    // Every output is checked to its final flush: a full disk is an error, not lost lines.
    tools::RunOutputs outputs;
    // Outputs are opened only after every input has been opened and the navigation data read, so a
    // mistyped input name ends the run before an existing result file is touched.
    if (!outputs.Open(kTool, o.csv, o.nmea, o.plot)) {
        return kExitWriteFailed;
    }
    tools::Output &out = outputs.out;
    tools::Output &csv = outputs.csv;
    tools::Output &nmea = outputs.nmea;
    tools::Output &plot = outputs.plot;
    // Ten columns, or thirteen with a reference. The three row formats in the loop below have to
    // match this count and order.
    csv.Write(hasRef ? "gps_week,gps_sec,status,sats,ambiguities,fixed,ratio,x_m,y_m,z_m,e_m,n_m,u_m\n"
                     : "gps_week,gps_sec,status,sats,ambiguities,fixed,ratio,x_m,y_m,z_m\n");

    RtkOptions options;
    // The defaults fill the whole structure, so they must come before the settings from the
    // command line or they would overwrite them.
    RtkDefaultOptions(&options);
    options.systems = o.systems;
    options.mode = o.instantaneous ? GNSENSORS_RTK_INSTANTANEOUS : GNSENSORS_RTK_CONTINUOUS;
    options.elevationMaskRad = o.maskDeg * spp::kRadPerDeg;
    // The same state goes into every RtkSolveEpoch call. In continuous mode it carries the
    // ambiguities from one epoch to the next, so making a new one inside the loop would throw them
    // away.
    auto state = std::make_unique<RtkState>();  // value-initialised: a fresh state
    spp::Reference ref;
    if (hasRef) {
        spp::MakeReference(refEcef.data(), &ref);
    }
    spp::Reference baseRef;
    // Its latitude, longitude and height are needed later for the satellite elevations in the NMEA
    // sentences; the solver takes the ECEF position directly.
    spp::MakeReference(o.basePos, &baseRef);
    tools::TrackPlot track;
    if (hasRef) {
        track.SetReference(refEcef);
    }
    bool haveFirst = false;
    spp::GpsInstant first;

    // The base epochs are read ahead of the rover's: a rover epoch pairs with the first base epoch of the same
    // millisecond. Both files are in increasing time, as receivers write them; a base epoch that steps back in
    // time is passed over.
    auto key = [](const spp::GpsInstant &t) {
        // Milliseconds counted from GPS week 0, with 604800000 in a week. Week 2200 at 345600.0004
        // s gives 1330905600000, the same as at 345600 s, so tiny clock noise does not separate
        // two epochs. A time rounding up at the end of a week gets the same key as second 0 of the
        // next.
        return static_cast<int64_t>(t.week) * 604800000 + static_cast<int64_t>(std::llround(t.sec * 1000.0));
    };
    files::ObsEpoch baseEpoch;
    spp::GpsInstant baseTime;
    bool haveBase = false;  // baseEpoch holds the next usable base epoch
    // Starts as kEpoch so that the first call of nextBase enters its loop.
    files::ObsStatus baseStatus = files::ObsStatus::kEpoch;
    files::ParseError baseError;
    // Moves to the next base epoch with a usable time. When there is none, haveBase stays false
    // and baseStatus holds the reason; from then on a call reads nothing more, because the loop
    // condition no longer holds.
    auto nextBase = [&]() {
        haveBase = false;
        while (baseStatus == files::ObsStatus::kEpoch) {
            baseStatus = base.reader->NextEpoch(&baseEpoch, &baseError);
            if (baseStatus == files::ObsStatus::kEpoch && baseEpoch.flag <= 1 &&
                spp::FromCivil(baseEpoch.time, &baseTime)) {
                haveBase = true;
                return;
            }
        }
    };
    nextBase();

    Summary summary;
    PositioningMeasurement roverMeas[GNSENSORS_POSITIONING_MAX_SATELLITES];
    PositioningMeasurement baseMeas[GNSENSORS_POSITIONING_MAX_SATELLITES];
    tools::Progress progress(kTool, o.progress, rover.plainSize);
    int64_t epochsRead = 0;
    files::ObsEpoch epoch;
    files::ObsStatus status;
    // The status that ends the loop is kept, because the code after it tells a normal end from a
    // cut or a failure.
    while ((status = rover.reader->NextEpoch(&epoch, &error)) == files::ObsStatus::kEpoch) {
        progress.Update(++epochsRead, rover.lines->BytesRead());
        spp::GpsInstant t;
        // Skipped before the total is raised, so an epoch without a usable time is neither printed
        // nor held against the solved count.
        if (epoch.flag > 1 || !spp::FromCivil(epoch.time, &t)) {
            continue;
        }
        ++summary.total;
        // Catches up with the rover but never passes it: a base epoch later than t is kept for the
        // rover epochs to come. With a base every 5 s and a rover every second, the base epoch at
        // 10 s waits while the rover goes through 6 to 9 s unpaired, then pairs at 10 s.
        while (haveBase && key(baseTime) < key(t)) {
            nextBase();
        }
        if (baseStatus == files::ObsStatus::kFailed) {
            break;  // the base file is invalid from here on: the run ends with exit 2
        }
        RtkSolution sol{};
        // An epoch without a base partner keeps this code, so it is printed as "none" along the
        // same path as one the solver turned down.
        int32_t result = GNSENSORS_RTK_TOO_FEW_SATELLITES;
        int32_t nr = 0;
        int32_t nb = 0;
        // Equal keys alone allow times almost 1 ms apart: 0.0006 s and 0.0014 s both round to 1 ms
        // but differ by 0.8 ms. The second test refuses such a pair.
        if (haveBase && key(baseTime) == key(t) && std::fabs(spp::Seconds(baseTime, t)) <= kPairToleranceS) {
            nr = spp::EpochMeasurements(rover.reader->Header(), epoch, o.systems, roverMeas);
            nb = spp::EpochMeasurements(base.reader->Header(), baseEpoch, o.systems, baseMeas);
            const GpsTime g = spp::ToGpsTime(t);
            // The rover's time is the epoch of the solution, and the base measurements are taken
            // as made at that same moment, which is why the tolerance above is so small.
            result = RtkSolveEpoch(state.get(), &options, store.Set(), store.SetCount(), &g, roverMeas, nr, baseMeas,
                                   nb, o.basePos, &sol);
        }
        const GpsTime gps = spp::ToGpsTime(t);
        const std::string label = tools::FormatTimeLabel(gps, o.scale, &clock);
        char line[400];
        double enu[3] = {0.0, 0.0, 0.0};
        if (result != GNSENSORS_RTK_OK) {
            std::snprintf(line, sizeof line, "%s none\n", label.c_str());
        } else {
            ++summary.solved;
            summary.fixed += sol.status == GNSENSORS_RTK_SOLUTION_FIXED ? 1 : 0;
            bool hasError = false;
            if (hasRef) {
                Coord3 pos{};
                Coord3 e{};
                for (int k = 0; k < 3; ++k) {
                    pos.v[k] = sol.ecef[k];
                }
                // Errors enter the line and the sums only when the conversion reports success.
                hasError = Ecef2EnuPos(&pos, &ref.lla, &e) == 1;
                for (int k = 0; k < 3 && hasError; ++k) {
                    enu[k] = e.v[k];
                    summary.sum[k] += e.v[k] * e.v[k];
                }
            }
            int n = std::snprintf(line, sizeof line, "%s %s sats %d ratio %.2f x %.4f y %.4f z %.4f", label.c_str(),
                                  StatusWord(sol.status), sol.satellites, sol.ratio, sol.ecef[0], sol.ecef[1],
                                  sol.ecef[2]);
            // snprintf returns the length it wanted to write, which can exceed the buffer.
            // Comparing it with the size first keeps line + n inside the array and the remaining
            // size from wrapping.
            if (hasError && n > 0 && static_cast<size_t>(n) < sizeof line) {
                n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " e %.4f n %.4f u %.4f", enu[0],
                                   enu[1], enu[2]);
            }
            // The newline replaces the terminator and a new terminator follows, so two places are
            // needed: with 400 bytes, n may be at most 398.
            if (n > 0 && static_cast<size_t>(n) + 1 < sizeof line) {
                line[n] = '\n';
                line[n + 1] = '\0';
            }
        }
        out.Write(line);
        if (csv.IsOpen()) {
            char row[400];
            if (result != GNSENSORS_RTK_OK) {
                // Keeps the column count of the header: week, second, "none", four zeros and three
                // empty coordinates make ten fields, and the three extra commas add the empty
                // errors when there is a reference.
                std::snprintf(row, sizeof row, "%d,%.3f,none,0,0,0,0,,,%s\n", t.week, t.sec, hasRef ? ",,," : "");
            } else if (hasRef) {
                std::snprintf(row, sizeof row, "%d,%.3f,%s,%d,%d,%d,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f\n", t.week,
                              t.sec, StatusWord(sol.status), sol.satellites, sol.ambiguities, sol.fixedAmbiguities,
                              sol.ratio, sol.ecef[0], sol.ecef[1], sol.ecef[2], enu[0], enu[1], enu[2]);
            } else {
                std::snprintf(row, sizeof row, "%d,%.3f,%s,%d,%d,%d,%.4f,%.4f,%.4f,%.4f\n", t.week, t.sec,
                              StatusWord(sol.status), sol.satellites, sol.ambiguities, sol.fixedAmbiguities, sol.ratio,
                              sol.ecef[0], sol.ecef[1], sol.ecef[2]);
            }
            csv.Write(row);
        }
        // Unsolved epochs have their text line and CSV row by now; sentences and the plot take
        // solved positions only.
        if (result != GNSENSORS_RTK_OK) {
            continue;
        }
        Epoch utc{};
        // When the clock cannot give UTC for this epoch no sentence is written, since NMEA times
        // are in UTC.
        if (nmea.IsOpen() && clock.ToUtc(gps, kNmeaResolution, &utc)) {
            nmea.Write(tools::FormatNmeaFix(
                NmeaFixOf(sol, utc, roverMeas, nr, baseMeas, nb, store, t, baseRef.lla, options.elevationMaskRad)));
        }
        // The plot's time axis starts at the first solved epoch, not at the start of the file, and
        // the value must be set before the Add call below uses it.
        if (!haveFirst) {
            first = t;
            haveFirst = true;
        }
        track.Add(spp::Seconds(t, first), {sol.ecef[0], sol.ecef[1], sol.ecef[2]});
    }
    // Where either file stopped: a failure ends the run (exit 2); a cut (exit 4) leaves the epochs before it
    // solved, and the rover epochs after a cut base file without a partner.
    bool failed = false;
    bool cut = false;
    // Ends the progress display before the messages below go to the same standard error.
    progress.Finish(epochsRead, rover.lines->BytesRead());
    // If the loop was left because the base failed, the rover's status is still kEpoch and matches
    // neither case below. The base is read only as far as the rover needs, so a cut beyond the
    // last rover epoch is not noticed.
    const std::pair<files::ObsStatus, const files::ParseError *> ends[2] = {{status, &error}, {baseStatus, &baseError}};
    for (size_t k = 0; k < 2; ++k) {
        const std::string &path = k == 0 ? o.rover : o.base;
        if (ends[k].first == files::ObsStatus::kFailed) {
            std::fprintf(stderr, "gnsensors-rtk: %s\n", files::FormatError(path, *ends[k].second).c_str());
            failed = true;
        } else if (ends[k].first == files::ObsStatus::kTruncated) {
            std::fprintf(stderr, "gnsensors-rtk: %s (the epochs before it are solved)\n",
                         files::FormatError(path, *ends[k].second).c_str());
            cut = true;
        }
    }
    // A failure in either file outweighs a cut in the other. The run leaves here, before the
    // summary line and the plot are written.
    if (failed) {
        outputs.Abandon();
        return kExitBadInput;
    }
    if (hasRef) {
        // With no solved epoch the divisor is 1, so the line shows zeros instead of NaN. For two
        // epochs with east errors of 0.03 and 0.04 m the sum is 0.0025, and rms_e is the root of
        // 0.00125, printed as 0.0354.
        const double n = summary.solved > 0 ? static_cast<double>(summary.solved) : 1.0;
        char last[256];
        std::snprintf(last, sizeof last, "epochs %d/%d fixed %d rms_e %.4f rms_n %.4f rms_u %.4f rms_3d %.4f\n",
                      summary.solved, summary.total, summary.fixed, std::sqrt(summary.sum[0] / n),
                      std::sqrt(summary.sum[1] / n), std::sqrt(summary.sum[2] / n),
                      std::sqrt((summary.sum[0] + summary.sum[1] + summary.sum[2]) / n));
        out.Write(last);
    }
    if (plot.IsOpen()) {
        plot.Write(track.Document("gnsensors-rtk: " + o.rover));
    }
    // Closing comes before the other exit codes are considered because a full disk may show only
    // at the final flush, and that must not be hidden behind a result of 3, 4 or 0.
    if (!outputs.Close(kTool)) {
        return kExitWriteFailed;
    }
    // Tested before the cut, so a file that was cut short and gave no position at all exits with 3
    // and not 4.
    if (summary.solved == 0) {
        return kExitNoSolution;
    }
    return cut ? kExitCut : kExitOk;
}

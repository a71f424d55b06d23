// SPDX-License-Identifier: Apache-2.0
// gnsensors-spp: single-frequency (L1 C/A) single-point positioning of every epoch of a RINEX observation
// file, with the broadcast ephemerides of one or more RINEX navigation files. The positioning is the
// library's: orbits, atmosphere, line-of-sight geometry, weighted least squares, DOP, geodesy and UTC all
// come from its exports (see spp_engine.h for the sequence and the choices). docs/positioning_tools.md has
// the options, the output and the exit codes.
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

// Handed to the shared helpers for their messages and the version line; the fprintf calls in main
// spell the same name out, so a rename has to touch both.
constexpr const char *kTool = "gnsensors-spp";

// Exit codes.
constexpr int kExitOk = 0;           // every epoch was processed (some may be rejected, see the output)
constexpr int kExitUsage = 1;        // bad or missing options (a refused reference included)
constexpr int kExitBadInput = 2;     // a file could not be read or is not valid RINEX (file:line on stderr)
constexpr int kExitNoSolution = 3;   // no epoch could be solved (no pseudoranges, ephemerides or geometry)
constexpr int kExitCut = 4;          // the observation file ends inside an epoch: the epochs before it were solved
constexpr int kExitWriteFailed = 5;  // an output could not be opened or written (a full disk, a closed pipe)

// In degrees like the option itself; main multiplies by kRadPerDeg for the solver, so 15 becomes
// about 0.2618 rad.
constexpr double kDefaultMaskDeg = 15.0;
// Coarser than the 0.001 s that main uses for the result's UTC, which is why an epoch's time is
// converted a second time for NMEA.
constexpr double kNmeaResolution = 0.01;  // s, the NMEA sentences' time

// Printed whole to standard output by --help. Options, defaults and exit codes are repeated here
// by hand, so a change to kOptionRules, the parsing branches or the kExit constants needs the same
// change in this text.
const char kHelp[] =
    "usage: gnsensors-spp --obs FILE --nav FILE [--nav FILE ...] [--ref X,Y,Z | --ref-llh LAT,LON,H | --ref header]\n"
    "                     [--elevation-mask DEG] [--systems LETTERS] [--frequencies single|dual]\n"
    "                     [--raim on|off] [--velocity] [--time utc|gpst] [--csv OUT] [--nmea OUT]\n"
    "                     [--plot OUT.svg] [--progress auto|on|off]\n"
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
    "  --ref-llh LAT,LON,H    the reference as latitude and longitude (degrees) and ellipsoidal height (m)\n"
    "  --ref header           the reference from the observation file's APPROX POSITION XYZ\n"
    "                         (a reference more than 100 km from the ellipsoid is refused)\n"
    "  --elevation-mask DEG   lowest elevation used, degrees (default 15)\n"
    "  --systems LETTERS      the systems used, any of GRECJ (default: every system the observation\n"
    "                         header lists with navigation records)\n"
    "  --frequencies single|dual\n"
    "                         single: the first signal with the broadcast ionosphere (default); dual: the\n"
    "                         ionosphere-free combination of each system's pair (docs/positioning.md)\n"
    "  --raim on|off          chi-square fault detection and exclusion (default off)\n"
    "  --velocity             velocity from Doppler: CSV columns ve_m_s,vn_m_s,vu_m_s and, with --ref, a\n"
    "                         line 'velocity epochs USED/TOTAL rms_e E rms_n N rms_u U rms_3d D' (m/s);\n"
    "                         the NMEA RMC sentences then carry speed and course\n"
    "  --time utc|gpst        time scale of the printed lines (default utc)\n"
    "  --leap-seconds FILE|none\n"
    "                         UTC, where the navigation files carry no valid GPS-UTC parameters, from the\n"
    "                         IERS leap-second list FILE; none: the library's table alone (default: the\n"
    "                         system's /usr/share/zoneinfo/leap-seconds.list when it expires later than\n"
    "                         the library's table)\n"
    "  --csv OUT              also writes one CSV row per epoch to OUT\n"
    "  --nmea OUT             also writes NMEA 0183 GGA, RMC, GSA and GST sentences per solved epoch to OUT\n"
    "  --progress auto|on|off a progress line on standard error while the observations are read (auto:\n"
    "                         when standard error is a terminal and the run lasts over a second)\n"
    "  --plot OUT.svg         also draws the track and the errors (or positions) over time to OUT.svg\n"
    "  --version              the version\n"
    "  --help                 this text\n"
    "Every option takes its value as '--opt VALUE' or '--opt=VALUE'.\n"
    "\n"
    "Exit codes: 0 done; 1 bad options; 2 unreadable or invalid input file; 3 no epoch solved;\n"
    "4 the observation file ends inside an epoch (cut short): the epochs before it were solved;\n"
    "5 an output could not be written.\n";

// Returns the exit code so that a caller can report and leave in one statement. The code is
// positive, which keeps it apart from the 0 and -1 that ParseOptions also returns.
int Usage(const std::string &message)
{
    tools::PrintUsageError(kTool, message);
    return kExitUsage;
}

// Parses into a local first, so *value keeps its earlier content, such as a default, when the text
// is not a number.
bool ParseNumber(const char *text, double *value)
{
    double v = 0.0;
    if (!files::ParseReal(text, &v)) {
        return false;
    }
    *value = v;
    return true;
}

// The command line after parsing. A field whose option was not given keeps the default shown here,
// and an empty csv, nmea or plot path means that output was not asked for.
struct Options {
    std::string obs;
    std::vector<std::string> navs;
    // Shared by --ref and --ref-llh; main compares its kind with kNone to decide whether errors
    // are computed at all.
    tools::ReferenceRequest ref;
    double maskDeg = kDefaultMaskDeg;
    tools::TimeScale scale = tools::TimeScale::kUtc;
    std::string csv;
    std::string nmea;
    std::string plot;
    std::string leapSeconds;  // empty: the system's list when newer
    tools::ProgressMode progress = tools::ProgressMode::kAuto;
    // Tells a mask given with --systems from none given. While it is false, systems is not used
    // and main derives the mask from the input files.
    bool hasSystems = false;
    uint32_t systems = 0;
    bool dual = false;
    bool raim = false;
    bool velocity = false;
};

// 0 parsed; -1 --help or --version given (printed); otherwise an exit code.
int ParseOptions(int argc, char **argv, Options *o)
{
    // The flag says whether the option takes a value; --velocity is the one that does not. Each
    // name needs a branch in the loop below: that chain has no final else, so a name listed here
    // without one would be accepted and have no effect.
    static const std::vector<tools::OptionRule> kOptionRules = {{"--obs", true},
                                                                {"--nav", true},
                                                                {"--ref", true},
                                                                {"--ref-llh", true},
                                                                {"--elevation-mask", true},
                                                                {"--time", true},
                                                                {"--csv", true},
                                                                {"--nmea", true},
                                                                {"--plot", true},
                                                                {"--systems", true},
                                                                {"--frequencies", true},
                                                                {"--raim", true},
                                                                {"--velocity", false},
                                                                {"--leap-seconds", true},
                                                                {"--progress", true}};
    std::vector<tools::GivenOption> given;
    std::string error;
    // Help and version return -1 rather than 0, because 0 tells main to go on with the run; main
    // turns the -1 into a successful exit.
    switch (tools::ParseCommandLine(argc, argv, kOptionRules, &given, &error)) {
        case tools::ParseOutcome::kHelp: std::fputs(kHelp, stdout); return -1;
        case tools::ParseOutcome::kVersion: std::fputs(tools::VersionLine(kTool).c_str(), stdout); return -1;
        case tools::ParseOutcome::kError: return Usage(error);
        case tools::ParseOutcome::kOptions: break;
    }
    // Options are applied in the order given and the first bad value ends the parsing. A repeated
    // --csv or --time simply overwrites the earlier value, while --nav adds to a list.
    for (const tools::GivenOption &g : given) {
        const std::string &arg = g.name;
        const std::string &value = g.value;
        if (arg == "--obs") {
            o->obs = value;
        } else if (arg == "--nav") {
            o->navs.push_back(value);
        } else if (arg == "--ref" || arg == "--ref-llh") {
            // The second argument selects the form: true reads latitude, longitude and height,
            // false the --ref forms.
            if (!tools::ParseReferenceOption(value, arg == "--ref-llh", &o->ref, &error)) {
                return Usage(error);
            }
        } else if (arg == "--elevation-mask") {
            // ParseNumber must come first, since the range tests read the value it stores. 0 and
            // 89.9 pass; -1 and 90 are refused.
            if (!ParseNumber(value.c_str(), &o->maskDeg) || o->maskDeg < 0.0 || o->maskDeg >= 90.0) {
                return Usage("--elevation-mask needs degrees in [0, 90)");
            }
        } else if (arg == "--time") {
            if (!tools::ParseTimeScale(value, &o->scale)) {
                return Usage("--time needs utc or gpst");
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
            // Set only after SystemsOf has accepted the letters, so a true flag implies a mask
            // with at least one system.
            o->hasSystems = true;
        } else if (arg == "--frequencies") {
            // Both words are checked before the comparison that sets the flag; otherwise a
            // misspelt \"dual\" would quietly run as single.
            if (value != "single" && value != "dual") {
                return Usage("--frequencies needs single or dual");
            }
            o->dual = value == "dual";
        } else if (arg == "--raim") {
            if (value != "on" && value != "off") {
                return Usage("--raim needs on or off");
            }
            o->raim = value == "on";
        } else if (arg == "--velocity") {
            o->velocity = true;
        } else if (arg == "--leap-seconds") {
            o->leapSeconds = value;
        } else if (arg == "--progress") {
            if (!tools::ParseProgressMode(value, &o->progress)) {
                return Usage("--progress needs auto, on or off");
            }
        }
    }
    // Checked after the loop because the options may come in any order. Help and version have
    // returned by then, so they work without any files.
    if (o->obs.empty() || o->navs.empty()) {
        return Usage("--obs and at least one --nav are required");
    }
    return kExitOk;
}

// The NMEA description of a solved epoch: the satellites used, the DOPs, and the standard deviations from
// the solution's covariance.
tools::NmeaFix NmeaFixOf(const spp::EpochResult &r, const Epoch &utc)
{
    // The caller must pass a solved epoch: the satellite list, covariance and residual RMS read
    // below are defined for those alone.
    const spp::EpochSolution &s = r.solution;
    tools::NmeaFix fix;
    fix.utc = utc;
    fix.quality = tools::FixQuality::kSinglePoint;
    // lla holds radians, radians and metres, so the two angles are divided by kRadPerDeg (0.5 rad
    // gives about 28.65 degrees) and the height is taken as it is.
    fix.latDeg = s.lla.v[0] / spp::kRadPerDeg;
    fix.lonDeg = s.lla.v[1] / spp::kRadPerDeg;
    fix.heightM = s.lla.v[2];
    // Only the first usedListed entries of the two parallel arrays are filled; the rest of their
    // kMaxSatellites slots are zero.
    for (int32_t i = 0; i < s.usedListed; ++i) {
        fix.satellites.push_back({s.usedSystem[i], s.usedPrn[i]});
    }
    fix.pdop = s.dop.pdop;
    fix.hdop = s.dop.hdop;
    fix.vdop = s.dop.vdop;
    fix.hasAccuracy = true;
    fix.rangeRmsM = s.residualRms;
    // The covariance is a 3 by 3 matrix in the order east, north, up, so its diagonal sits at 0, 4
    // and 8. The root turns a variance into metres: 4 m^2 gives 2 m.
    fix.sigmaEastM = std::sqrt(s.enuCov[0]);
    fix.sigmaNorthM = std::sqrt(s.enuCov[4]);
    fix.sigmaUpM = std::sqrt(s.enuCov[8]);
    // Row north of column east. It stays in m^2, unlike the sigmas above.
    fix.covNorthEastM2 = s.enuCov[1];
    if (s.hasVelocity) {
        fix.hasVelocity = true;
        // Horizontal speed: east and north only, without the up component. 3 m/s east and 4 m/s
        // north give 5 m/s.
        fix.speedMps = std::hypot(s.enuVelocity[0], s.enuVelocity[1]);
        // Course over ground from true north towards east, in [0, 360).
        const double course = std::atan2(s.enuVelocity[0], s.enuVelocity[1]) / spp::kRadPerDeg;
        // atan2 yields negative angles for westward motion: due west, east -1 and north 0, gives
        // -90, which becomes 270.
        fix.courseDeg = course < 0.0 ? course + 360.0 : course;
    }
    return fix;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    const int parsed = ParseOptions(argc, argv, &o);
    // Anything but 0 ends the run: -1 becomes a successful exit, a positive value is already the
    // exit code.
    if (parsed != kExitOk) {
        return parsed < 0 ? kExitOk : parsed;
    }

    // Observations are read as a stream, an epoch at a time, so memory stays flat with the file's size; the
    // container (gzip, Unix compress, compact RINEX) is told from the content.
    files::ParseError error;
    // Filled by OpenInput with the containers it found around the data; it stays empty for a plain
    // file, which the progress size below relies on.
    std::vector<files::Container> layers;
    std::unique_ptr<files::ByteSource> obsBytes = files::OpenInput(o.obs, &error, files::kMaxDecompressedBytes,
                                                                   &layers);
    if (obsBytes == nullptr) {
        std::fprintf(stderr, "gnsensors-spp: %s\n", files::FormatError(o.obs, error).c_str());
        return kExitBadInput;
    }
    // Takes over the byte source, so obsBytes is null from here on. obsLines stays in use beside
    // the reader, for the count of bytes read.
    files::LineSource obsLines(std::move(obsBytes), files::kStreamLimits);
    files::ObsReader obs(obsLines);
    // Has to precede the epochs and also the set-up below, which takes the reference position, the
    // version and the system lists from this header.
    if (!obs.ReadHeader(&error)) {
        std::fprintf(stderr, "gnsensors-spp: %s\n", files::FormatError(o.obs, error).c_str());
        return kExitBadInput;
    }
    // Fixed once for the whole run: the CSV header, each row, the epoch lines and the closing
    // summary all depend on it and must agree.
    const bool hasRef = o.ref.kind != tools::ReferenceRequest::Kind::kNone;
    std::array<double, 3> refEcef{};
    if (hasRef) {
        std::string message;
        // The exit code follows the source of the bad position: one taken from the header is a
        // fault of the input file, one typed on the command line is a usage error.
        if (!tools::ResolveReference(o.ref, obs.Header(), &refEcef, &message)) {
            if (o.ref.kind == tools::ReferenceRequest::Kind::kHeader) {
                std::fprintf(stderr, "gnsensors-spp: %s: %s\n", o.obs.c_str(), message.c_str());
                return kExitBadInput;
            }
            return Usage(message);
        }
    }
    spp::EphemerisStore store;
    spp::Ionosphere iono;
    tools::UtcClock clock(kTool);
    // The clock is set up from the leap-second choice before the navigation files are read into
    // it, and a failure of the first step skips the second.
    if (!tools::ChooseLeapSeconds(kTool, o.leapSeconds, &clock) ||
        !tools::ReadNavigation(kTool, o.navs, &store, &clock, &iono)) {
        return kExitBadInput;
    }

    // Every output is checked to its final flush: a full disk is an error, not lost lines.
    tools::RunOutputs outputs;
    // Opened only after the options, the observation header and the navigation files have been
    // accepted, so a run that fails on those has not touched an existing output file.
    if (!outputs.Open(kTool, o.csv, o.nmea, o.plot)) {
        return kExitWriteFailed;
    }
    // References, not copies, so that the Close or Abandon at the end acts on the same objects
    // that were written to.
    tools::Output &out = outputs.out;
    tools::Output &csv = outputs.csv;
    tools::Output &nmea = outputs.nmea;
    tools::Output &plot = outputs.plot;
    // Takes the same two flags as FormatCsvRow in the loop; they must match or the rows would not
    // fit the header's columns.
    csv.Write(spp::CsvHeader(hasRef, o.velocity));

    // maxGdop is not set here and keeps the struct's default, kMaxGdop.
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
            // The sign is tested before the shift because SystemIndex gives -1 for a letter it
            // does not know, and shifting by a negative count is undefined. Index 2 would set the
            // value 4.
            observed |= system >= 0 ? 1u << system : 0u;
        }
    } else {
        const int32_t system = spp::SystemIndex(obs.Header().fileSystem);
        // 'M' is tested first since it marks a mixed file rather than one system. A letter that is
        // neither 'M' nor known leaves the mask empty.
        observed = obs.Header().fileSystem == 'M' ? GNSENSORS_POSITIONING_ALL_SYSTEMS : system >= 0 ? 1u << system : 0u;
    }
    // The struct's default has the GPS bit set; without this reset GPS would count as having
    // navigation records even when the store holds none.
    options.systems = 0;
    // Satellites lists those with at least one healthy record, so a system whose records are all
    // unhealthy adds no bit. Several satellites of a system set the same bit again.
    for (const auto &sat : store.Satellites()) {
        const int32_t system = spp::SystemIndex(sat.first);
        if (system >= 0) {
            options.systems |= 1u << system;
        }
    }
    // Keeps the systems present on both sides: records for bits 0 and 1 with observations of bits
    // 1 and 2 leave bit 1.
    options.systems &= observed;
    if (o.hasSystems) {
        // Replaces the derived mask instead of narrowing it, so a system named by the user stays
        // in even if the files lack it.
        options.systems = o.systems;
    }
    spp::RunSummary summary;
    spp::Reference ref;
    if (hasRef) {
        spp::MakeReference(refEcef.data(), &ref);
    }
    tools::TrackPlot track;
    if (hasRef) {
        track.SetReference(refEcef);
    }
    // The plot's time starts at the first solved epoch, which may come later than the first one
    // read.
    bool haveFirst = false;
    spp::GpsInstant first;
    // A plain file's size gives the share read; a compressed one or standard input only the bytes read.
    struct stat obsStat {};
    // The tests run left to right: \"-\" is standard input and is never passed to stat, and
    // S_ISREG rules out pipes and devices, whose st_size is not the length of the data. A total of
    // 0 stands for an unknown size.
    const bool sized = o.obs != "-" && layers.empty() && stat(o.obs.c_str(), &obsStat) == 0 && S_ISREG(obsStat.st_mode);
    tools::Progress progress(kTool, o.progress, sized ? static_cast<uint64_t>(obsStat.st_size) : 0);
    int64_t epochsRead = 0;
    files::ObsEpoch epoch;
    files::ObsStatus status;
    // The status that ends the loop is kept: it decides below between an error exit, a warning
    // with a normal finish, and a plain end.
    while ((status = obs.NextEpoch(&epoch, &error)) == files::ObsStatus::kEpoch) {
        progress.Update(++epochsRead, obsLines.BytesRead());
        // Declared inside the loop so that each epoch starts from the defaults and no velocity or
        // error carries over from the one before.
        spp::EpochResult result;
        spp::ProcessEpoch(obs.Header(), epoch, store, iono, options, hasRef ? &ref : nullptr, &result);
        // Must follow ProcessEpoch, which fills result.time.
        const GpsTime gps = spp::ToGpsTime(result.time);
        if (!clock.ToUtc(gps, 0.001, &result.utc)) {
            // A failed conversion leaves a zeroed UTC rather than a partial one, and the epoch is
            // still counted and printed.
            result.utc = Epoch{};
        }
        // Rejected epochs go through the summary, the printed line and the CSV too; the status
        // check after them holds back only the NMEA sentences and the track.
        summary.Add(result);
        out.Write(spp::FormatEpochLine(result, hasRef, tools::FormatTimeLabel(gps, o.scale, &clock)));
        csv.Write(spp::FormatCsvRow(result, hasRef, o.velocity));
        if (result.solution.status != spp::EpochStatus::kSolved) {
            continue;
        }
        Epoch utc{};
        // IsOpen comes first to spare the conversion when no NMEA was asked for. If the conversion
        // fails, this epoch has no sentences but stays in the other outputs.
        if (nmea.IsOpen() && clock.ToUtc(gps, kNmeaResolution, &utc)) {
            nmea.Write(tools::FormatNmeaFix(NmeaFixOf(result, utc)));
        }
        if (!haveFirst) {
            first = result.time;
            haveFirst = true;
        }
        // Seconds works on week and second, so the axis runs on across a week change: from second
        // 604770 of one week to second 0 of the next is 30 s.
        track.Add(spp::Seconds(result.time, first),
                  {result.solution.ecef[0], result.solution.ecef[1], result.solution.ecef[2]});
    }
    // Ends the progress display before any message below, as both go to standard error.
    progress.Finish(epochsRead, obsLines.BytesRead());
    if (status == files::ObsStatus::kFailed) {
        std::fprintf(stderr, "gnsensors-spp: %s\n", files::FormatError(o.obs, error).c_str());
        // Takes the place of Close on this path, and the return skips the summary lines and the
        // plot even if earlier epochs were solved.
        outputs.Abandon();
        return kExitBadInput;
    }
    // Only warns: the summary, the plot and the closing of the outputs still follow, and the exit
    // code is chosen at the very end.
    if (status == files::ObsStatus::kTruncated) {
        std::fprintf(stderr, "gnsensors-spp: %s (the epochs before it are solved)\n",
                     files::FormatError(o.obs, error).c_str());
    }
    if (hasRef) {
        // Written before the position summary because the help text promises that the 'epochs'
        // line comes last.
        if (o.velocity) {
            out.Write(summary.FormatVelocityLine());
        }
        out.Write(summary.FormatLastLine());
    }
    if (plot.IsOpen()) {
        plot.Write(track.Document("gnsensors-spp: " + o.obs));
    }
    // Checked before the solution count, so a failed write takes precedence over exit codes 3 and
    // 4.
    if (!outputs.Close(kTool)) {
        return kExitWriteFailed;
    }
    // Also wins over the cut-file code: a truncated file without a single solved epoch returns 3,
    // not 4.
    if (summary.solved == 0) {
        return kExitNoSolution;
    }
    return status == files::ObsStatus::kTruncated ? kExitCut : kExitOk;
}

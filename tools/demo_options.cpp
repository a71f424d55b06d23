// SPDX-License-Identifier: Apache-2.0
#include "tools/demo_options.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "tools/number_text.h"

namespace gnsensors::tools {
namespace {

// Like the other parsers here, it writes to options only once the value is accepted; a refusal
// fills error and leaves the field as it was.
bool ParseSeconds(const char *value, DemoOptions &options, std::string &error)
{
    double seconds = 0.0;
    // Written as !(seconds > 0) and not as seconds <= 0, because a NaN compares false both ways
    // and would pass the second form.
    if (!ParseDecimal(value, &seconds) || !(seconds > 0) || seconds > kMaxSeconds) {
        char text[160];
        // snprintf cuts the message to fit the buffer, so a very long value shortens the text and
        // does not overrun it.
        std::snprintf(text, sizeof text, "--seconds takes a number above 0 and at most %.0f, not '%s'", kMaxSeconds,
                      value);
        error = text;
        return false;
    }
    options.seconds = seconds;
    return true;
}

bool ParseDrainMs(const char *value, DemoOptions &options, std::string &error)
{
    char *end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    // Each test catches a different failure: end == value means no digits were found, as in
    // "fast"; *end != '\0' means text was left over, as in "500ms"; the limits reject the rest. A
    // number too big for long comes back from strtol as LONG_MAX or LONG_MIN, so errno is not
    // consulted.
    if (end == value || *end != '\0' || ms < kMinDrainMs || ms > kMaxDrainMs) {
        char text[160];
        std::snprintf(text, sizeof text, "--drain-ms takes a whole number of ms from %ld to %ld, not '%s'",
                      kMinDrainMs, kMaxDrainMs, value);
        error = text;
        return false;
    }
    options.drainMs = ms;
    return true;
}

// A speed factor the simulated service takes as it is: a plain decimal number >= 0 (the form it reads), where 0
// means as fast as possible. A negative number, a word, or a value that underflows to 0 would otherwise become
// speed 1 or "as fast as possible" without the user having asked for either.
bool ParseReplaySpeed(const char *value, DemoOptions &options, std::string &error)
{
    double speed = 0.0;
    // The sign is tested on the text because "-0" parses to negative zero, which is not below 0
    // and would pass the numeric test. The last test would also stop a NaN.
    if (!ParseDecimal(value, &speed) || value[0] == '-' || !std::isfinite(speed) || !(speed >= 0.0)) {
        error = std::string("--replay-speed takes a number >= 0 (0: as fast as possible), not '") + value + "'";
        return false;
    }
    // The option takes the text as the user typed it; the parsed number served only for the check.
    options.replaySpeed = value;
    return true;
}

// The picture is SVG, and its file says so.
bool ParsePlotPath(const char *value, DemoOptions &options, std::string &error)
{
    const std::string path = value;
    constexpr size_t kExtension = 4;
    // The length test comes first so that the subtraction cannot wrap below zero, and it also
    // refuses a bare ".svg" with no name before it. Case is ignored: "a.SVG" has 5 characters and
    // passes.
    if (path.size() <= kExtension || strcasecmp(path.c_str() + path.size() - kExtension, ".svg") != 0) {
        error = "--plot writes SVG: its file name must end in .svg, not '" + path + "'";
        return false;
    }
    options.plotPath = path;
    return true;
}

}  // namespace

// Reads the arguments from left to right and stops at the first one that decides the outcome, so
// --help wins over a mistake after it but not over one before it. Values accepted before a refusal
// stay in options. When an option is repeated, the later value replaces the earlier one. error is
// written only when the outcome is kRefused.
OptionsOutcome ParseDemoOptions(int argc, const char *const *argv, DemoOptions &options, std::string &error)
{
    // Starts at 1 because argv[0] holds the program's name.
    for (int i = 1; i < argc; ++i) {
        const std::string given = argv[i];
        if (given == "--help" || given == "-h") {
            return OptionsOutcome::kHelp;
        }
        if (given == "--version") {
            return OptionsOutcome::kVersion;
        }
        // "--name VALUE" or "--name=VALUE".
        const size_t equals = given.rfind("--", 0) == 0 ? given.find('=') : std::string::npos;
        // The split is at the first '=', so "--csv=a=b" gives the name --csv and the value "a=b".
        // Without a '=', equals is npos and substr returns the whole argument.
        const std::string arg = given.substr(0, equals);
        // Checked before the value is looked for, so a misspelt last option is reported as unknown
        // and not as lacking a value. The final else of the chain below also relies on this list:
        // a name added here needs a branch there, or its value would end up as the library path.
        const bool known = arg == "--seconds" || arg == "--csv" || arg == "--plot" || arg == "--drain-ms" ||
                           arg == "--replay" || arg == "--replay-speed" || arg == "--library";
        if (!known) {
            error = "unknown option '" + arg + "'";
            return OptionsOutcome::kRefused;
        }
        // The separate form needs a following argument, and the inline form needs at least one
        // character after '=': "--csv" at the end and "--csv=" are both refused. The following
        // argument is taken whatever it looks like, even if it starts with dashes.
        if (equals == std::string::npos ? i + 1 >= argc : equals + 1 == given.size()) {
            error = arg + " needs a value";
            return OptionsOutcome::kRefused;
        }
        // Named and kept for the whole loop pass because value may point into it; a temporary
        // would be gone before the parsers ran.
        const std::string inlineValue = equals == std::string::npos ? std::string() : given.substr(equals + 1);
        // The increment consumes the next argument so that the loop does not read it as an option.
        // The check above has already made sure that it exists.
        const char *value = equals == std::string::npos ? argv[++i] : inlineValue.c_str();
        bool ok = true;
        if (arg == "--seconds") {
            ok = ParseSeconds(value, options, error);
        } else if (arg == "--drain-ms") {
            ok = ParseDrainMs(value, options, error);
        } else if (arg == "--csv") {
            options.csvPath = value;
        } else if (arg == "--plot") {
            ok = ParsePlotPath(value, options, error);
        } else if (arg == "--replay") {
            options.replayPath = value;
        } else if (arg == "--replay-speed") {
            ok = ParseReplaySpeed(value, options, error);
        } else {
            // Only --library can reach this branch, since the other known names are handled above.
            options.libraryPath = value;
        }
        if (!ok) {
            return OptionsOutcome::kRefused;
        }
    }
    // Also the result when no arguments are given, with options left as the caller passed it in.
    return OptionsOutcome::kRun;
}

// The whole text is a printf format without arguments, so a percent sign added to it must be
// doubled. Defaults such as 3 seconds and 500 ms and the exit codes are typed in by hand and do
// not follow a change made elsewhere.
void PrintDemoUsage(FILE *out)
{
    std::fprintf(out,
                 "usage: gnsensors-demo [--seconds N] [--csv FILE] [--plot FILE.svg] [--replay FILE]\n"
                 "                      [--replay-speed X] [--drain-ms N] [--library PATH]\n"
                 "  --seconds N       capture for N seconds (default 3)\n"
                 "  --csv FILE        write every drained record to FILE, a capture recording\n"
                 "                    (docs/recording_format.md)\n"
                 "  --plot FILE.svg   draw the capture as SVG (the name must end in .svg): one panel per\n"
                 "                    sensor, with the drains that found records discarded marked\n"
                 "  --replay FILE     have the simulated sensor service replay a recording\n"
                 "                    (sets GNSENSORS_HOST_REPLAY); a file it cannot replay (missing,\n"
                 "                    unreadable, empty, no valid row) is an error before capture starts\n"
                 "  --replay-speed X  replay X times as fast, X a number >= 0; 0 as fast as possible\n"
                 "                    (sets GNSENSORS_HOST_REPLAY_SPEED)\n"
                 "  --drain-ms N      drain every N ms (default 500); a late engine sees records discarded\n"
                 "  --library PATH    the libgnsensors.so to load (default: the library of this demo's own build\n"
                 "                    or install tree, else libgnsensors.so.1 from the loader's search path)\n"
                 "  --version         the version\n"
                 "Every option takes its value as '--opt VALUE' or '--opt=VALUE'.\n"
                 "Exit codes:\n"
                 "  0  every sensor delivered samples\n"
                 "  1  the library could not be loaded, a function was missing, an output file failed (--csv\n"
                 "     and --plot are opened before capture starts), or the recording to replay (--replay or\n"
                 "     GNSENSORS_HOST_REPLAY) cannot be replayed; the reason is on stderr\n"
                 "  2  the command line was not understood\n"
                 "  3  capture ran, but at least one sensor delivered no samples (they are named); a step\n"
                 "     counter that delivered its count is not silent, however few steps were taken\n"
                 "The table's rates are taken over the span of each sensor's own time stamps. The step\n"
                 "counter's set keeps one value: the values a newer one replaced before a drain are shown\n"
                 "as replaced (no step is lost), not as discarded records, and are not marked in the plot.\n");
}

}  // namespace gnsensors::tools

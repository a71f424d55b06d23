#include "tools/demo_options.h"

#include <cstdlib>

namespace gnsensors::tools {
namespace {

bool ParseSeconds(const char *value, DemoOptions &options, std::string &error)
{
    char *end = nullptr;
    const double seconds = std::strtod(value, &end);
    if (end == value || *end != '\0' || !(seconds > 0) || seconds > kMaxSeconds) {
        char text[160];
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
    if (end == value || *end != '\0' || ms < kMinDrainMs || ms > kMaxDrainMs) {
        char text[160];
        std::snprintf(text, sizeof text, "--drain-ms takes a whole number of ms from %ld to %ld", kMinDrainMs,
                      kMaxDrainMs);
        error = text;
        return false;
    }
    options.drainMs = ms;
    return true;
}

}  // namespace

OptionsOutcome ParseDemoOptions(int argc, const char *const *argv, DemoOptions &options, std::string &error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return OptionsOutcome::kHelp;
        }
        const bool known = arg == "--seconds" || arg == "--csv" || arg == "--plot" || arg == "--drain-ms" ||
                           arg == "--replay" || arg == "--replay-speed" || arg == "--library";
        if (!known) {
            error = "unknown option '" + arg + "'";
            return OptionsOutcome::kRefused;
        }
        if (i + 1 >= argc) {
            error = arg + " needs a value";
            return OptionsOutcome::kRefused;
        }
        const char *value = argv[++i];
        bool ok = true;
        if (arg == "--seconds") {
            ok = ParseSeconds(value, options, error);
        } else if (arg == "--drain-ms") {
            ok = ParseDrainMs(value, options, error);
        } else if (arg == "--csv") {
            options.csvPath = value;
        } else if (arg == "--plot") {
            options.plotPath = value;
        } else if (arg == "--replay") {
            options.replayPath = value;
        } else if (arg == "--replay-speed") {
            options.replaySpeed = value;
        } else {
            options.libraryPath = value;
        }
        if (!ok) {
            return OptionsOutcome::kRefused;
        }
    }
    return OptionsOutcome::kRun;
}

void PrintDemoUsage(FILE *out)
{
    std::fprintf(out,
                 "usage: gnsensors-demo [--seconds N] [--csv FILE] [--plot FILE.svg] [--replay FILE]\n"
                 "                      [--replay-speed X] [--drain-ms N] [--library PATH]\n"
                 "  --seconds N       capture for N seconds (default 3)\n"
                 "  --csv FILE        write every drained record to FILE, a capture recording\n"
                 "                    (docs/recording_format.md)\n"
                 "  --plot FILE.svg   draw the capture: one panel per sensor, with the drains that found\n"
                 "                    records discarded marked\n"
                 "  --replay FILE     have the simulated sensor service replay a recording\n"
                 "                    (sets GNSENSORS_HOST_REPLAY)\n"
                 "  --replay-speed X  replay X times as fast; 0 as fast as possible\n"
                 "                    (sets GNSENSORS_HOST_REPLAY_SPEED)\n"
                 "  --drain-ms N      drain every N ms (default 500); a late engine sees records discarded\n"
                 "  --library PATH    the libgnsensors.so to load (default: the library of this demo's own build\n"
                 "                    or install tree, else libgnsensors.so.1 from the loader's search path)\n"
                 "Exit codes:\n"
                 "  0  every sensor delivered samples\n"
                 "  1  the library could not be loaded, a function was missing, or an output file failed\n"
                 "  2  the command line was not understood\n"
                 "  3  capture ran, but at least one sensor delivered no samples (they are named)\n");
}

}  // namespace gnsensors::tools

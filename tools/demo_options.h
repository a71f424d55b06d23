// SPDX-License-Identifier: Apache-2.0
// The capture demo's command line: what each option means, how a value is checked, and the usage text.
#ifndef GNSENSORS_TOOLS_DEMO_OPTIONS_H
#define GNSENSORS_TOOLS_DEMO_OPTIONS_H

#include <cstdio>
#include <string>

namespace gnsensors::tools {

// --drain-ms bounds: a late engine can be played up to a minute between drains.
constexpr long kMinDrainMs = 10;
constexpr long kMaxDrainMs = 60000;
constexpr long kDefaultDrainMs = 500;
constexpr double kDefaultSeconds = 3.0;
constexpr double kMaxSeconds = 86400.0;  // one day: longer runs are a mistyped value rather than a plan

struct DemoOptions {
    double seconds = kDefaultSeconds;
    long drainMs = kDefaultDrainMs;
    std::string csvPath;      // empty: no recording
    std::string plotPath;     // empty: no picture
    std::string replayPath;   // empty: --replay not given
    std::string replaySpeed;  // as given (empty: not given), for GNSENSORS_HOST_REPLAY_SPEED
    std::string libraryPath;  // empty: the default library
};

enum class OptionsOutcome {
    kRun,      // options holds the run's settings
    kHelp,     // --help or -h: print the usage, exit 0
    kVersion,  // --version: print the version, exit 0
    kRefused,  // error holds one line saying why; print it and the usage, exit 2
};

// Reads argv[1..argc-1] into options (which keeps its defaults for options not given). A value is the next
// argument or the text after '=' ("--seconds=10").
OptionsOutcome ParseDemoOptions(int argc, const char *const *argv, DemoOptions &options, std::string &error);

void PrintDemoUsage(FILE *out);

}  // namespace gnsensors::tools

#endif  // GNSENSORS_TOOLS_DEMO_OPTIONS_H

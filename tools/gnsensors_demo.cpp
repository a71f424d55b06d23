// SPDX-License-Identifier: Apache-2.0
// Capture demo: loads libgnsensors.so as the engine does (dlopen, functions found by name), starts capture,
// drains every data set every 500 ms (or every --drain-ms), shows a live per-sensor table with the drop
// counts, stops, and optionally writes every drained record to a capture recording (CSV) and a picture of
// the capture (SVG). A recording can be replayed through the simulated sensor service (--replay, or
// GNSENSORS_HOST_REPLAY). The command line is read in demo_options, the drains and statistics are in
// demo_capture, the table in demo_table; this file runs them in order.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gnsensors/sensor_capture.h"
#include "gnsensors/version.h"
#include "recording/reader.h"
#include "recording/writer.h"
#include "tools/capture_svg.h"
#include "tools/demo_capture.h"
#include "tools/demo_options.h"
#include "tools/demo_table.h"
#include "tools/number_text.h"

namespace {

using gnsensors::tools::CaptureApi;
using gnsensors::tools::CaptureStats;
using gnsensors::tools::DemoOptions;
using gnsensors::tools::DrainBuffers;
using gnsensors::tools::DropTracker;
using gnsensors::tools::RecordedSample;

constexpr const char *kInstalledLibrary = "libgnsensors.so.1";
// The most samples the demo keeps for its picture (about 40 bytes each); later ones are left out of it.
constexpr size_t kPlotMaxSamples = 2000000;

// The library this copy of the demo loads unless told otherwise: the build tree's demo loads the library built
// beside it, an installed demo the one installed beside its bin/ directory. Both are found from the running
// executable's own path, not from its RUNPATH: a sanitizer's dlopen interceptor becomes the caller, and the
// loader then no longer sees this program's RUNPATH. A copy found in neither place uses the loader's search.
std::string DefaultLibrary()
{
    char self[PATH_MAX];
    if (realpath("/proc/self/exe", self) == nullptr) {
        return kInstalledLibrary;
    }
    std::string dir(self);
    dir.erase(dir.rfind('/'));
    char buildDir[PATH_MAX];
    if (realpath(GNS_BUILD_TOOL_DIR, buildDir) != nullptr && dir == buildDir) {
        return GNS_BUILT_LIBRARY;
    }
    return dir + "/" + GNS_INSTALLED_LIBRARY_FROM_BINDIR;
}

std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) { g_interrupted.store(true); }

int64_t SteadyMs(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

gnsensors::tools::AnyFunction LookUp(void *library, const char *name)
{
    return reinterpret_cast<gnsensors::tools::AnyFunction>(dlsym(library, name));
}

// Loads the library and finds the capture functions; false (after saying why) when either fails.
bool LoadLibrary(const DemoOptions &options, CaptureApi &api, std::string &loadedPath)
{
    const std::string defaultLibrary = DefaultLibrary();
    const bool chosen = !options.libraryPath.empty();
    std::string path = chosen ? options.libraryPath : defaultLibrary;
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && !chosen) {
        path = kInstalledLibrary;
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (library == nullptr) {
        std::fprintf(stderr, "gnsensors-demo: cannot load %s: %s\n", path.c_str(), dlerror());
        return false;
    }
    std::string missing;
    if (!gnsensors::tools::ResolveCaptureApi(LookUp, library, api, &missing)) {
        std::fprintf(stderr, "gnsensors-demo: %s not found in %s\n", missing.c_str(), path.c_str());
        return false;
    }
    Dl_info loaded{};
    const bool named = dladdr(reinterpret_cast<void *>(api.start), &loaded) != 0 && loaded.dli_fname != nullptr;
    loadedPath = named ? loaded.dli_fname : path;  // the file the loader actually chose
    return true;
}

// Everything one run of the capture collects.
struct Capture {
    CaptureStats stats;
    DropTracker drops;
    FILE *csv = nullptr;
    FILE *svg = nullptr;  // opened at the start, written at the end
    bool plot = false;
    std::vector<RecordedSample> batch;  // the rows of the latest drains
    std::vector<RecordedSample> kept;   // every row so far, for the picture
    bool keptAll = true;
    DrainBuffers buffers;
};

// One round of drains: every sensor, then the drop counts; the rows go to the statistics, the recording
// and the picture.
void DrainRound(const CaptureApi &api, Capture &capture, int64_t nowMs)
{
    gnsensors::tools::DrainEverySensor(api, capture.buffers, nowMs, capture.batch);
    capture.drops.Read(api, nowMs, capture.plot);
    capture.stats.Take(capture.batch);
    for (const RecordedSample &row : capture.batch) {
        if (capture.csv != nullptr) {
            gnsensors::recording::WriteRecordedSample(capture.csv, row);
        }
        if (capture.plot) {
            if (capture.kept.size() < kPlotMaxSamples) {
                capture.kept.push_back(row);
            } else {
                capture.keptAll = false;
            }
        }
    }
    capture.batch.clear();
}

// On a terminal the table is redrawn in place (cursor up, clear to end of line); elsewhere it is printed once.
void PrintTable(const Capture &capture, double elapsedS, bool tty, bool redraw)
{
    const std::vector<std::string> lines =
        gnsensors::tools::FormatTable(capture.stats, capture.drops.Have() ? &capture.drops.Latest() : nullptr, elapsedS);
    if (redraw) {
        std::printf("\033[%zuA", lines.size());  // back to the top of the previous table
    }
    for (const std::string &line : lines) {
        std::printf("%s%s\n", line.c_str(), tty ? "\033[K" : "");
    }
    std::fflush(stdout);
}

// Drains every drain period until the run's length has passed (or an interrupt), showing the table.
void RunCapture(const CaptureApi &api, const DemoOptions &options, Capture &capture,
                std::chrono::steady_clock::time_point begin)
{
    const bool tty = isatty(STDOUT_FILENO) != 0;
    const auto end = begin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(options.seconds));
    const std::chrono::milliseconds period(options.drainMs);
    auto next = begin;
    bool drawn = false;
    while (!g_interrupted.load()) {
        next += period;
        const bool last = next >= end;
        std::this_thread::sleep_until(last ? end : next);
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - begin).count();
        DrainRound(api, capture, SteadyMs(now));
        if (tty || last) {
            PrintTable(capture, elapsed, tty, tty && drawn);
            drawn = true;
        }
        if (last) {
            break;
        }
    }
}

// The recording the simulated service is asked to replay (by --replay or GNSENSORS_HOST_REPLAY), or null.
const char *ReplayPath()
{
    const char *replay = std::getenv("GNSENSORS_HOST_REPLAY");
    return replay != nullptr && *replay != '\0' ? replay : nullptr;
}

// Where the samples come from: the recording the simulated service replays, or its synthetic stream.
std::string SourceOf()
{
    const char *replay = ReplayPath();
    return replay != nullptr ? std::string("replay of ") + replay : "simulated";
}

// A replay that was asked for must replay: the library would fall back to synthetic samples for a file it
// cannot use, and a user replaying field data would then study made-up ones. So the file is read here, as
// the replay will read it, and refused (after saying why) unless it holds a sample to replay.
bool ReplayIsUsable()
{
    const char *path = ReplayPath();
    if (path == nullptr) {
        return true;
    }
    gnsensors::recording::Recording recording;
    const gnsensors::recording::ReadResult result = gnsensors::recording::CheckRecording(path, recording);
    if (result.status == gnsensors::recording::ReadStatus::kRead) {
        return true;
    }
    char reason[256];
    gnsensors::recording::DescribeReadResult(result, reason, sizeof reason);
    std::fprintf(stderr, "gnsensors-demo: cannot replay %s: %s\n", path, reason);
    return false;
}

// Writes the picture; false (after saying so) when that failed.
bool WritePlot(const DemoOptions &options, const Capture &capture, int64_t beginMs)
{
    const std::string title = "libgnsensors capture: " + SourceOf() + ", drained every " +
                              std::to_string(options.drainMs) + " ms" +
                              (capture.keptAll ? "" : " (first samples only)");
    const bool written =
        gnsensors::tools::WriteCaptureSvg(capture.svg, capture.kept, capture.drops.Marks(), beginMs, title);
    if (std::fclose(capture.svg) != 0 || !written) {
        std::fprintf(stderr, "gnsensors-demo: writing %s failed\n", options.plotPath.c_str());
        return false;
    }
    return true;
}

// Opens a file to write, or says why not.
FILE *OpenOutput(const std::string &path)
{
    FILE *out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        std::fprintf(stderr, "gnsensors-demo: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    }
    return out;
}

// Names the sensors that delivered nothing; 3 when there is one, else 0.
int SilentSensorsExit(const Capture &capture)
{
    int silent = 0;
    for (const gnsensors::recording::RecordingSchema &schema : gnsensors::recording::kRecordingSchemas) {
        if (gnsensors::tools::Silent(capture.stats, capture.drops, schema.sensor)) {
            std::fprintf(stderr, "%s%s", silent == 0 ? "gnsensors-demo: exit 3: no samples from " : ", ",
                         schema.label);
            ++silent;
        }
    }
    if (silent != 0) {
        std::fprintf(stderr, "\n");
    }
    return silent == 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char **argv)
{
    DemoOptions options;
    std::string error;
    switch (gnsensors::tools::ParseDemoOptions(argc, argv, options, error)) {
        case gnsensors::tools::OptionsOutcome::kHelp:
            gnsensors::tools::PrintDemoUsage(stdout);
            return 0;
        case gnsensors::tools::OptionsOutcome::kVersion:
            std::printf("gnsensors-demo %s\n", GNSENSORS_VERSION_STRING);
            return 0;
        case gnsensors::tools::OptionsOutcome::kRefused:
            std::fprintf(stderr, "gnsensors-demo: %s\n", error.c_str());
            gnsensors::tools::PrintDemoUsage(stderr);
            return 2;
        case gnsensors::tools::OptionsOutcome::kRun:
            break;
    }
    if (!options.replayPath.empty()) {
        (void)setenv("GNSENSORS_HOST_REPLAY", options.replayPath.c_str(), 1);
    }
    if (!options.replaySpeed.empty()) {
        (void)setenv("GNSENSORS_HOST_REPLAY_SPEED", options.replaySpeed.c_str(), 1);
    }
    if (!ReplayIsUsable()) {
        return 1;
    }

    CaptureApi api;
    std::string loadedPath;
    if (!LoadLibrary(options, api, loadedPath)) {
        return 1;
    }
    static Capture capture;  // the data-set buffers are large; keep them off the stack
    capture.plot = !options.plotPath.empty();
    if (!options.csvPath.empty()) {
        capture.csv = OpenOutput(options.csvPath);
        if (capture.csv == nullptr) {
            return 1;
        }
        gnsensors::recording::WriteRecordingHeader(capture.csv);
    }
    if (capture.plot) {
        capture.svg = OpenOutput(options.plotPath);
        if (capture.svg == nullptr) {
            return 1;
        }
    }
    std::signal(SIGINT, OnInterrupt);

    std::printf("libgnsensors capture demo: %s, %s, %s s, drains every %ld ms\n", loadedPath.c_str(),
                SourceOf().c_str(), gnsensors::tools::Fixed(options.seconds, 1).text, options.drainMs);
    const auto begin = std::chrono::steady_clock::now();
    api.start();
    RunCapture(api, options, capture, begin);
    api.stop();
    if (capture.csv != nullptr && std::fclose(capture.csv) != 0) {
        std::fprintf(stderr, "gnsensors-demo: writing %s failed\n", options.csvPath.c_str());
        return 1;
    }
    if (capture.plot && !WritePlot(options, capture, SteadyMs(begin))) {
        return 1;
    }
    return SilentSensorsExit(capture);
}

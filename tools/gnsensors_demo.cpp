// Capture demo: loads libgnsensors.so as the engine does (dlopen, functions found by name), starts capture,
// drains every data set every 500 ms (or every --drain-ms), shows a live per-sensor table with the drop
// counts, stops, and optionally writes every drained record to a capture recording (CSV) and a picture of
// the capture (SVG). A recording can be replayed through the simulated sensor service (--replay, or
// GNSENSORS_HOST_REPLAY).
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gnsensors/sensor_capture.h"
#include "recording/writer.h"
#include "tools/capture_svg.h"

namespace {

constexpr auto kDrainPeriod = std::chrono::milliseconds(500);
// --drain-ms bounds: a late engine can be played up to a minute between drains.
constexpr long kMinDrainMs = 10;
constexpr long kMaxDrainMs = 60000;
constexpr double kDefaultSeconds = 3.0;
constexpr double kMaxSeconds = 86400.0;  // one day: longer runs are a mistyped value rather than a plan
constexpr const char *kInstalledLibrary = "libgnsensors.so.1";
// The most samples the demo keeps for its picture (about 40 bytes each); later ones are left out of it.
constexpr size_t kPlotMaxSamples = 2000000;

using gnsensors::recording::RecordedSample;
using gnsensors::recording::RecordedSensor;
using gnsensors::tools::DropMark;

using StartFn = int32_t (*)(void);
using StopFn = int32_t (*)(void);
using AccDrainFn = int32_t (*)(AccSensorDataSet *);
using GyroDrainFn = int32_t (*)(GyroSensorDataSet *);
using UnGyroDrainFn = int32_t (*)(UnGyroSensorDataSet *);
using MagDrainFn = int32_t (*)(MagSensorDataSet *);
using BaroDrainFn = int32_t (*)(BaroSensorDataSet *);
using StepDrainFn = int32_t (*)(StepSensorDataSet *);
using DropCountsFn = int32_t (*)(GnSensorDropCounts *);

struct CaptureApi {
    StartFn start;
    StopFn stop;
    AccDrainFn acc;
    GyroDrainFn gyro;
    UnGyroDrainFn unGyro;
    MagDrainFn mag;
    BaroDrainFn baro;
    StepDrainFn step;
    DropCountsFn drops;  // null for a library that predates the drop counts
};

template <class Fn>
bool Resolve(void *library, const char *name, Fn *out)
{
    void *sym = dlsym(library, name);
    if (sym == nullptr) {
        std::fprintf(stderr, "gnsensors-demo: %s not found: %s\n", name, dlerror());
        return false;
    }
    *out = reinterpret_cast<Fn>(sym);
    return true;
}

bool ResolveAll(void *library, CaptureApi *api)
{
    return Resolve(library, "GnStartSensor", &api->start) && Resolve(library, "GnStopSensor", &api->stop) &&
           Resolve(library, "GnGetAccSensorDataSet", &api->acc) &&
           Resolve(library, "GnGetGyroSensorDataSet", &api->gyro) &&
           Resolve(library, "GnGetUnGyroSensorDataSet", &api->unGyro) &&
           Resolve(library, "GnGetMagSensorDataSet", &api->mag) &&
           Resolve(library, "GnGetBaroSensorDataSet", &api->baro) &&
           Resolve(library, "GnGetStepSensorDataSet", &api->step);
}

void ResolveOptional(void *library, CaptureApi *api)
{
    api->drops = reinterpret_cast<DropCountsFn>(dlsym(library, "GnGetSensorDropCounts"));
}

// What the table shows of one sensor.
struct SensorStats {
    const char *name;
    const char *unit;
    uint64_t samples = 0;
    int64_t latestMs = 0;
    float latest[6] = {};
};

enum SensorIndex { kAcc, kGyro, kUnGyro, kMag, kBaro, kStep, kSensorCount };

struct Demo {
    CaptureApi api{};
    SensorStats stats[kSensorCount] = {
        {"accelerometer", "m/s^2"}, {"gyroscope", "rad/s"}, {"uncal. gyroscope", "rad/s"},
        {"magnetometer", "uT"},     {"barometer", "hPa"},   {"step counter", "steps"},
    };
    bool haveStepBaseline = false;
    uint64_t firstStepValue = 0;
    double stepBaselineS = 0.0;  // when the first step value was seen, seconds after the start
    FILE *csv = nullptr;
    bool plot = false;
    std::vector<RecordedSample> batch;  // the rows of the latest drains
    std::vector<RecordedSample> kept;   // every row so far, for the picture
    bool keptAll = true;
    std::vector<DropMark> marks;
    GnSensorDropCounts drops{};  // the latest drop counts
    bool haveDrops = false;
    // Buffers of the full data-set sizes, as the engine supplies them.
    AccSensorDataSet acc;
    GyroSensorDataSet gyro;
    UnGyroSensorDataSet unGyro;
    MagSensorDataSet mag;
    BaroSensorDataSet baro;
    StepSensorDataSet step;
};

template <size_t N>
void TakeAxisRecords(Demo &demo, SensorIndex sensor, const AxisSensorRecord (&records)[N], uint32_t count)
{
    SensorStats &s = demo.stats[sensor];
    const uint32_t n = count < N ? count : static_cast<uint32_t>(N);  // a count beyond capacity is not trusted
    if (n > 0) {
        const AxisSensorRecord &last = records[n - 1];
        s.latestMs = last.timestamp;
        s.latest[0] = last.x;
        s.latest[1] = last.y;
        s.latest[2] = last.z;
    }
    s.samples += n;
}

void TakeUncalibratedRecords(Demo &demo, const UnGyroSensorDataSet &set)
{
    SensorStats &s = demo.stats[kUnGyro];
    constexpr uint32_t kCapacity = sizeof set.records / sizeof set.records[0];
    const uint32_t n = set.count < kCapacity ? set.count : kCapacity;
    if (n > 0) {
        s.latestMs = set.records[n - 1].timestamp;
        std::memcpy(s.latest, set.records[n - 1].values, sizeof s.latest);
    }
    s.samples += n;
}

// The step set holds one cumulative value (on a device, steps since boot); its "samples" are the steps
// counted since the first value the demo saw, and its rate is taken over the time since then.
void TakeStepValue(Demo &demo, const StepSensorDataSet &set, int64_t nowMs, double elapsedS)
{
    SensorStats &s = demo.stats[kStep];
    const uint64_t value = static_cast<uint64_t>(set.value);
    if (value == 0) {
        return;  // drained before any step-counter event since the last drain
    }
    if (!demo.haveStepBaseline) {
        demo.haveStepBaseline = true;
        demo.firstStepValue = value;
        demo.stepBaselineS = elapsedS;
    }
    s.samples = value >= demo.firstStepValue ? value - demo.firstStepValue : 0;
    s.latest[0] = static_cast<float>(value);
    s.latestMs = nowMs;
}

// Reads the drop counts after the drains and marks, per sensor, what they grew by since the last reading.
void TakeDropCounts(Demo &demo, int64_t nowMs)
{
    GnSensorDropCounts now{};
    if (demo.api.drops == nullptr || demo.api.drops(&now) != 1) {
        return;
    }
    for (size_t i = 0; i < GN_CAPTURED_SENSOR_COUNT; ++i) {
        const uint64_t compacted = now.compacted[i] - demo.drops.compacted[i];
        const uint64_t refused = now.refused[i] - demo.drops.refused[i];
        if (demo.plot && (compacted > 0 || refused > 0)) {
            demo.marks.push_back(DropMark{static_cast<RecordedSensor>(i), nowMs, compacted, refused});
        }
    }
    demo.drops = now;
    demo.haveDrops = true;
}

// Writes the latest drains' rows to the recording and keeps them for the picture.
void RecordBatch(Demo &demo)
{
    for (const RecordedSample &row : demo.batch) {
        if (demo.csv != nullptr) {
            gnsensors::recording::WriteRecordedSample(demo.csv, row);
        }
        if (demo.plot) {
            if (demo.kept.size() < kPlotMaxSamples) {
                demo.kept.push_back(row);
            } else {
                demo.keptAll = false;
            }
        }
    }
    demo.batch.clear();
}

void DrainAll(Demo &demo, int64_t nowMs, double elapsedS)
{
    using gnsensors::recording::AppendAxisRecords;
    if (demo.api.acc(&demo.acc) == 1) {
        TakeAxisRecords(demo, kAcc, demo.acc.records, demo.acc.count);
        AppendAxisRecords(RecordedSensor::kAccelerometer, demo.acc.records, demo.acc.count, demo.batch);
    }
    if (demo.api.gyro(&demo.gyro) == 1) {
        TakeAxisRecords(demo, kGyro, demo.gyro.records, demo.gyro.count);
        AppendAxisRecords(RecordedSensor::kGyroscope, demo.gyro.records, demo.gyro.count, demo.batch);
    }
    if (demo.api.unGyro(&demo.unGyro) == 1) {
        TakeUncalibratedRecords(demo, demo.unGyro);
        gnsensors::recording::AppendUncalibRecords(demo.unGyro, demo.batch);
    }
    if (demo.api.mag(&demo.mag) == 1) {
        TakeAxisRecords(demo, kMag, demo.mag.records, demo.mag.count);
        AppendAxisRecords(RecordedSensor::kMagnetometer, demo.mag.records, demo.mag.count, demo.batch);
    }
    if (demo.api.baro(&demo.baro) == 1) {
        TakeAxisRecords(demo, kBaro, demo.baro.records, demo.baro.count);
        AppendAxisRecords(RecordedSensor::kBarometer, demo.baro.records, demo.baro.count, demo.batch);
    }
    if (demo.api.step(&demo.step) == 1) {
        TakeStepValue(demo, demo.step, nowMs, elapsedS);
        gnsensors::recording::AppendStepValue(demo.step, nowMs, demo.batch);
    }
    TakeDropCounts(demo, nowMs);
    RecordBatch(demo);
}

constexpr int kTableLines = 3 + kSensorCount;

// On a terminal the table is redrawn in place (cursor up, clear to end of line); elsewhere it is printed once.
void PrintTable(const Demo &demo, double elapsedS, bool tty, bool redraw)
{
    const char *clearLine = tty ? "\033[K" : "";
    if (redraw) {
        std::printf("\033[%dA", kTableLines);  // back to the top of the previous table
    }
    std::printf("t = %5.1f s%s\n", elapsedS, clearLine);
    std::printf("%-17s %8s %9s %9s %7s  %-40s%s\n", "sensor", "samples", "rate Hz", "discarded", "refused", "latest",
                clearLine);
    for (int i = 0; i < kSensorCount; ++i) {
        const SensorStats &s = demo.stats[i];
        const double span = i == kStep ? elapsedS - demo.stepBaselineS : elapsedS;
        const double rate = span > 0 ? static_cast<double>(s.samples) / span : 0.0;
        char latest[128] = "-";
        if (i == kStep) {
            if (s.latestMs != 0) {
                std::snprintf(latest, sizeof latest, "%.0f %s", static_cast<double>(s.latest[0]), s.unit);
            }
        } else if (s.samples > 0) {
            int used = 0;
            const int shown = i == kUnGyro ? 6 : (i == kBaro ? 1 : 3);
            for (int v = 0; v < shown && used >= 0 && used < static_cast<int>(sizeof latest); ++v) {
                used += std::snprintf(latest + used, sizeof latest - static_cast<size_t>(used), "%s%.3f",
                                      v == 0 ? "" : " ", static_cast<double>(s.latest[v]));
            }
            if (used >= 0 && used < static_cast<int>(sizeof latest)) {
                std::snprintf(latest + used, sizeof latest - static_cast<size_t>(used), " %s", s.unit);
            }
        }
        char discarded[24] = "-";
        char refused[24] = "-";
        if (demo.haveDrops) {
            std::snprintf(discarded, sizeof discarded, "%llu",
                          static_cast<unsigned long long>(demo.drops.compacted[i]));
            std::snprintf(refused, sizeof refused, "%llu", static_cast<unsigned long long>(demo.drops.refused[i]));
        }
        std::printf("%-17s %8llu %9.1f %9s %7s  %-40s%s\n", s.name, static_cast<unsigned long long>(s.samples), rate,
                    discarded, refused, latest, clearLine);
    }
    std::printf("(step counter: samples are the steps since the first value seen, latest is its raw count)%s\n",
                clearLine);
    std::fflush(stdout);
}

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

void Usage(FILE *out)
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

}  // namespace

int main(int argc, char **argv)
{
    double seconds = kDefaultSeconds;
    const char *csvPath = nullptr;
    const char *plotPath = nullptr;
    std::chrono::milliseconds drainPeriod = kDrainPeriod;
    const std::string defaultLibrary = DefaultLibrary();
    const char *libraryPath = defaultLibrary.c_str();
    bool libraryChosen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        }
        const bool known = arg == "--seconds" || arg == "--csv" || arg == "--plot" || arg == "--drain-ms" ||
                           arg == "--replay" || arg == "--replay-speed" || arg == "--library";
        if (!known) {
            std::fprintf(stderr, "gnsensors-demo: unknown option '%s'\n", argv[i]);
            Usage(stderr);
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "gnsensors-demo: %s needs a value\n", argv[i]);
            Usage(stderr);
            return 2;
        }
        const char *value = argv[++i];
        if (arg == "--seconds") {
            char *end = nullptr;
            seconds = std::strtod(value, &end);
            if (end == value || *end != '\0' || !(seconds > 0) || seconds > kMaxSeconds) {
                std::fprintf(stderr, "gnsensors-demo: --seconds takes a number above 0 and at most %.0f, not '%s'\n",
                             kMaxSeconds, value);
                return 2;
            }
        } else if (arg == "--csv") {
            csvPath = value;
        } else if (arg == "--plot") {
            plotPath = value;
        } else if (arg == "--drain-ms") {
            char *end = nullptr;
            const long ms = std::strtol(value, &end, 10);
            if (end == value || *end != '\0' || ms < kMinDrainMs || ms > kMaxDrainMs) {
                std::fprintf(stderr, "gnsensors-demo: --drain-ms takes a whole number of ms from %ld to %ld\n",
                             kMinDrainMs, kMaxDrainMs);
                return 2;
            }
            drainPeriod = std::chrono::milliseconds(ms);
        } else if (arg == "--replay") {
            (void)setenv("GNSENSORS_HOST_REPLAY", value, 1);
        } else if (arg == "--replay-speed") {
            (void)setenv("GNSENSORS_HOST_REPLAY_SPEED", value, 1);
        } else if (arg == "--library") {
            libraryPath = value;
            libraryChosen = true;
        }
    }

    void *library = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && !libraryChosen) {
        libraryPath = kInstalledLibrary;
        library = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    }
    if (library == nullptr) {
        std::fprintf(stderr, "gnsensors-demo: cannot load %s: %s\n", libraryPath, dlerror());
        return 1;
    }
    static Demo demo;  // the data-set buffers are large; keep them off the stack
    if (!ResolveAll(library, &demo.api)) {
        return 1;
    }
    ResolveOptional(library, &demo.api);
    demo.plot = plotPath != nullptr;
    if (csvPath != nullptr) {
        demo.csv = std::fopen(csvPath, "w");
        if (demo.csv == nullptr) {
            std::fprintf(stderr, "gnsensors-demo: cannot write %s: %s\n", csvPath, std::strerror(errno));
            return 1;
        }
        gnsensors::recording::WriteRecordingHeader(demo.csv);
    }
    std::signal(SIGINT, OnInterrupt);

    const bool tty = isatty(STDOUT_FILENO) != 0;
    Dl_info loaded{};
    const bool named = dladdr(reinterpret_cast<void *>(demo.api.start), &loaded) != 0 && loaded.dli_fname != nullptr;
    const char *loadedPath = named ? loaded.dli_fname : libraryPath;  // the file the loader actually chose
    std::printf("libgnsensors capture demo: %s, %.1f s, drains every %lld ms\n", loadedPath, seconds,
                static_cast<long long>(drainPeriod.count()));
    const auto begin = std::chrono::steady_clock::now();
    demo.api.start();
    const auto end = begin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(seconds));
    auto next = begin;
    bool drawn = false;
    while (!g_interrupted.load()) {
        next += drainPeriod;
        const bool last = next >= end;
        std::this_thread::sleep_until(last ? end : next);
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - begin).count();
        DrainAll(demo, std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count(),
                 elapsed);
        if (tty || last) {
            PrintTable(demo, elapsed, tty, tty && drawn);
            drawn = true;
        }
        if (last) {
            break;
        }
    }
    demo.api.stop();
    if (demo.csv != nullptr && std::fclose(demo.csv) != 0) {
        std::fprintf(stderr, "gnsensors-demo: writing %s failed\n", csvPath);
        return 1;
    }
    if (plotPath != nullptr) {
        const int64_t beginMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(begin.time_since_epoch()).count();
        const std::string title = "libgnsensors capture" + std::string(demo.keptAll ? "" : " (first samples only)");
        FILE *svg = std::fopen(plotPath, "w");
        const bool written =
            svg != nullptr && gnsensors::tools::WriteCaptureSvg(svg, demo.kept, demo.marks, beginMs, title);
        if (svg == nullptr || std::fclose(svg) != 0 || !written) {
            std::fprintf(stderr, "gnsensors-demo: writing %s failed\n", plotPath);
            return 1;
        }
    }
    int silent = 0;
    for (const SensorStats &s : demo.stats) {
        if (s.samples == 0) {
            const bool stepsStalled = &s == &demo.stats[kStep] && demo.haveStepBaseline;
            std::fprintf(stderr, "%s%s%s", silent == 0 ? "gnsensors-demo: exit 3: no samples from " : ", ", s.name,
                         stepsStalled ? " (no step after its first value)" : "");
            ++silent;
        }
    }
    if (silent != 0) {
        std::fprintf(stderr, "\n");
    }
    return silent == 0 ? 0 : 3;
}

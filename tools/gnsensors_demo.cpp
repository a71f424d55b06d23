// Capture demo: loads libgnsensors.so as the engine does (dlopen, functions found by name), starts capture,
// drains every data set every 500 ms, shows a live per-sensor table, stops, and optionally writes every
// drained record to a CSV file.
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

#include "gnsensors/sensor_capture.h"

namespace {

constexpr auto kDrainPeriod = std::chrono::milliseconds(500);
constexpr double kDefaultSeconds = 3.0;
constexpr double kMaxSeconds = 86400.0;  // one day: longer runs are a mistyped value rather than a plan
constexpr const char *kInstalledLibrary = "libgnsensors.so.1";

using StartFn = int32_t (*)(void);
using StopFn = int32_t (*)(void);
using AccDrainFn = int32_t (*)(AccSensorDataSet *);
using GyroDrainFn = int32_t (*)(GyroSensorDataSet *);
using UnGyroDrainFn = int32_t (*)(UnGyroSensorDataSet *);
using MagDrainFn = int32_t (*)(MagSensorDataSet *);
using BaroDrainFn = int32_t (*)(BaroSensorDataSet *);
using StepDrainFn = int32_t (*)(StepSensorDataSet *);

struct CaptureApi {
    StartFn start;
    StopFn stop;
    AccDrainFn acc;
    GyroDrainFn gyro;
    UnGyroDrainFn unGyro;
    MagDrainFn mag;
    BaroDrainFn baro;
    StepDrainFn step;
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
    for (uint32_t i = 0; i < n; ++i) {
        const AxisSensorRecord &r = records[i];
        if (demo.csv != nullptr) {
            std::fprintf(demo.csv, "%s,%lld,%.9g,%.9g,%.9g,%u\n", s.name, static_cast<long long>(r.timestamp),
                         static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.z),
                         static_cast<unsigned>(r.flag));
        }
    }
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
    for (uint32_t i = 0; i < n; ++i) {
        const UncalibGyroRecord &r = set.records[i];
        if (demo.csv != nullptr) {
            std::fprintf(demo.csv, "%s,%lld", s.name, static_cast<long long>(r.timestamp));
            for (float v : r.values) {
                std::fprintf(demo.csv, ",%.9g", static_cast<double>(v));
            }
            std::fputc('\n', demo.csv);
        }
    }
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
    if (demo.csv != nullptr) {
        std::fprintf(demo.csv, "%s,%lld,%llu\n", s.name, static_cast<long long>(nowMs),
                     static_cast<unsigned long long>(value));
    }
}

void DrainAll(Demo &demo, int64_t nowMs, double elapsedS)
{
    if (demo.api.acc(&demo.acc) == 1) {
        TakeAxisRecords(demo, kAcc, demo.acc.records, demo.acc.count);
    }
    if (demo.api.gyro(&demo.gyro) == 1) {
        TakeAxisRecords(demo, kGyro, demo.gyro.records, demo.gyro.count);
    }
    if (demo.api.unGyro(&demo.unGyro) == 1) {
        TakeUncalibratedRecords(demo, demo.unGyro);
    }
    if (demo.api.mag(&demo.mag) == 1) {
        TakeAxisRecords(demo, kMag, demo.mag.records, demo.mag.count);
    }
    if (demo.api.baro(&demo.baro) == 1) {
        TakeAxisRecords(demo, kBaro, demo.baro.records, demo.baro.count);
    }
    if (demo.api.step(&demo.step) == 1) {
        TakeStepValue(demo, demo.step, nowMs, elapsedS);
    }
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
    std::printf("%-17s %8s %9s  %-40s%s\n", "sensor", "samples", "rate Hz", "latest", clearLine);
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
        std::printf("%-17s %8llu %9.1f  %-40s%s\n", s.name, static_cast<unsigned long long>(s.samples), rate, latest,
                    clearLine);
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
                 "usage: gnsensors-demo [--seconds N] [--csv FILE] [--library PATH]\n"
                 "  --seconds N     capture for N seconds, above 0 and at most 86400 (default 3)\n"
                 "  --csv FILE      write every drained record to FILE\n"
                 "  --library PATH  the libgnsensors.so to load (default: the library of this demo's own build\n"
                 "                  or install tree, else libgnsensors.so.1 from the loader's search path)\n"
                 "Exit codes:\n"
                 "  0  every sensor delivered samples\n"
                 "  1  the library could not be loaded, a function was missing, or the CSV file failed\n"
                 "  2  the command line was not understood\n"
                 "  3  capture ran, but at least one sensor delivered no samples (they are named)\n");
}

}  // namespace

int main(int argc, char **argv)
{
    double seconds = kDefaultSeconds;
    const char *csvPath = nullptr;
    const std::string defaultLibrary = DefaultLibrary();
    const char *libraryPath = defaultLibrary.c_str();
    bool libraryChosen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        }
        if (arg != "--seconds" && arg != "--csv" && arg != "--library") {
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
        } else {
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
    if (csvPath != nullptr) {
        demo.csv = std::fopen(csvPath, "w");
        if (demo.csv == nullptr) {
            std::fprintf(stderr, "gnsensors-demo: cannot write %s: %s\n", csvPath, std::strerror(errno));
            return 1;
        }
        std::fprintf(demo.csv, "sensor,timestamp_ms,v0,v1,v2,v3,v4,v5\n");
    }
    std::signal(SIGINT, OnInterrupt);

    const bool tty = isatty(STDOUT_FILENO) != 0;
    Dl_info loaded{};
    const bool named = dladdr(reinterpret_cast<void *>(demo.api.start), &loaded) != 0 && loaded.dli_fname != nullptr;
    const char *loadedPath = named ? loaded.dli_fname : libraryPath;  // the file the loader actually chose
    std::printf("libgnsensors capture demo: %s, %.1f s, drains every %lld ms\n", loadedPath, seconds,
                static_cast<long long>(kDrainPeriod.count()));
    demo.api.start();
    const auto begin = std::chrono::steady_clock::now();
    const auto end = begin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(seconds));
    auto next = begin;
    bool drawn = false;
    while (!g_interrupted.load()) {
        next += kDrainPeriod;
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

// SPDX-License-Identifier: Apache-2.0
// Capture soak: minutes of start, random drains, stop and restart against the simulated sensor service, with
// a second engine thread draining at random alongside. Every drained set is checked for its shape; the
// resident set size and the thread count are sampled with capture off at intervals, and the run fails if
// either grows past the first sample. Not part of CI: run it from the bench preset,
//     build/bench/bench/capture_soak --seconds 180
// Options: --seconds N (default 180), --sample-seconds N (default 10), --seed N (default 1).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include <unistd.h>

#include "gnsensors/sensor_capture.h"

namespace {

constexpr long kDefaultSeconds = 180;
constexpr long kDefaultSampleSeconds = 10;
// RSS may move by an allocator page or two between samples without anything being lost.
constexpr long kRssSlackKiB = 256;
constexpr int kMaxCaptureMs = 400;   // one capture lasts 1 ms to this long
constexpr int kMaxDrainPauseMs = 40;  // between two drains of one thread

struct Options {
    long seconds = kDefaultSeconds;
    long sampleSeconds = kDefaultSampleSeconds;
    uint32_t seed = 1;
};

bool ParseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        const long value = std::strtol(argv[++i], nullptr, 10);
        if (value < 1) {
            return false;
        }
        if (arg == "--seconds") {
            options.seconds = value;
        } else if (arg == "--sample-seconds") {
            options.sampleSeconds = value;
        } else if (arg == "--seed") {
            options.seed = static_cast<uint32_t>(value);
        } else {
            return false;
        }
    }
    return true;
}

long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long total = 0;
    long resident = 0;
    statm >> total >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long ThreadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) {
            return std::strtol(line.c_str() + std::strlen("Threads:"), nullptr, 10);
        }
    }
    return -1;
}

// One engine thread's view: checks each set it drains, and that each sensor's stamps never go back across
// its drains (one service thread stamps and saves a sensor's samples in order, and each drain empties the set).
class DrainChecker {
public:
    void DrainAll()
    {
        CheckAxis(GnGetAccSensorDataSet, acc_, 0, 0);
        CheckAxis(GnGetGyroSensorDataSet, gyro_, 1, 0);
        CheckUncalib();
        CheckAxis(GnGetMagSensorDataSet, mag_, 3, 1);
        CheckAxis(GnGetBaroSensorDataSet, baro_, 4, 0);
        StepSensorDataSet step;
        if (GnGetStepSensorDataSet(&step) == GNSENSORS_CAPTURE_OK) {
            ++drains_;
            Expect(step.value >= 0, "negative step count");
        }
    }

    uint64_t Drains() const { return drains_; }
    uint64_t Records() const { return records_; }
    uint64_t Faults() const { return faults_; }

private:
    void Expect(bool ok, const char *what)
    {
        if (!ok) {
            if (faults_ == 0) {
                std::fprintf(stderr, "capture_soak: malformed drain: %s\n", what);
            }
            ++faults_;
        }
    }

    void Stamp(size_t sensor, int64_t stamp)
    {
        Expect(stamp > 0 && stamp >= lastStamp_[sensor], "time stamp out of order");
        lastStamp_[sensor] = stamp;
    }

    template <typename Set>
    void CheckAxis(int32_t (*drain)(Set *), Set &set, size_t sensor, uint8_t flag)
    {
        if (drain(&set) != 1) {
            return;
        }
        ++drains_;
        const uint32_t capacity = sizeof set.records / sizeof set.records[0];
        Expect(set.count <= capacity && set.reserved == 0, "count beyond the capacity or reserved word set");
        for (uint32_t i = 0; i < std::min(set.count, capacity); ++i) {
            const AxisSensorRecord &r = set.records[i];
            Expect(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z), "non-finite sample");
            Expect(r.flag == flag && r.reserved[0] == 0 && r.reserved[1] == 0 && r.reserved[2] == 0,
                   "flag or padding");
            Stamp(sensor, r.timestamp);
        }
        records_ += set.count;
    }

    void CheckUncalib()
    {
        if (GnGetUnGyroSensorDataSet(&unGyro_) != GNSENSORS_CAPTURE_OK) {
            return;
        }
        ++drains_;
        const uint32_t capacity = sizeof unGyro_.records / sizeof unGyro_.records[0];
        Expect(unGyro_.count <= capacity && unGyro_.reserved == 0, "count beyond the capacity or reserved word set");
        for (uint32_t i = 0; i < std::min(unGyro_.count, capacity); ++i) {
            const UncalibGyroRecord &r = unGyro_.records[i];
            Expect(std::all_of(std::begin(r.values), std::end(r.values), [](float v) { return std::isfinite(v); }),
                   "non-finite sample");
            Stamp(2, r.timestamp);
        }
        records_ += unGyro_.count;
    }

    AccSensorDataSet acc_{};
    GyroSensorDataSet gyro_{};
    UnGyroSensorDataSet unGyro_{};
    MagSensorDataSet mag_{};
    BaroSensorDataSet baro_{};
    int64_t lastStamp_[5] = {};
    uint64_t drains_ = 0;
    uint64_t records_ = 0;
    uint64_t faults_ = 0;
};

struct Figures {
    long first = 0;
    long last = 0;
    long max = 0;
    void Add(long value, bool isFirst)
    {
        first = isFirst ? value : first;
        last = value;
        max = isFirst ? value : std::max(max, value);
    }
};

}  // namespace

int main(int argc, char **argv)
{
    // The library's progress lines would drown the figures; GNSENSORS_LOG_LEVEL set by the caller wins.
    (void)setenv("GNSENSORS_LOG_LEVEL", "off", 0);
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--seconds N] [--sample-seconds N] [--seed N]\n", argv[0]);
        return 2;
    }

    std::atomic<bool> done{false};
    DrainChecker sideChecker;
    std::thread side([&done, &sideChecker, seed = options.seed] {
        std::mt19937 random(seed * 2 + 1);
        std::uniform_int_distribution<int> pauseMs(0, kMaxDrainPauseMs);
        while (!done.load()) {
            sideChecker.DrainAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
        }
    });

    std::mt19937 random(options.seed);
    std::uniform_int_distribution<int> captureMs(1, kMaxCaptureMs);
    std::uniform_int_distribution<int> pauseMs(0, kMaxDrainPauseMs);
    DrainChecker mainChecker;
    Figures rss;
    Figures threads;
    uint64_t captures = 0;
    uint64_t refusedAfterStop = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(options.seconds);
    auto nextSample = start;
    bool firstSample = true;
    while (std::chrono::steady_clock::now() < end) {
        (void)GnStartSensor();
        ++captures;
        const auto captureEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(captureMs(random));
        while (std::chrono::steady_clock::now() < captureEnd) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
            mainChecker.DrainAll();
        }
        (void)GnStopSensor();
        AccSensorDataSet afterStop;
        if (GnGetAccSensorDataSet(&afterStop) == GNSENSORS_CAPTURE_REFUSED) {
            ++refusedAfterStop;
        }
        // Sampled with capture off, when the service's delivery thread has stopped, so that every sample
        // counts the same threads.
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextSample) {
            const long rssKiB = ResidentKiB();
            const long threadCount = ThreadCount();
            rss.Add(rssKiB, firstSample);
            threads.Add(threadCount, firstSample);
            firstSample = false;
            nextSample += std::chrono::seconds(options.sampleSeconds);
            std::printf("capture_soak: %6.1f s  RSS %ld KiB  threads %ld\n",
                        std::chrono::duration<double>(now - start).count(), rssKiB, threadCount);
            std::fflush(stdout);
        }
    }
    rss.Add(ResidentKiB(), firstSample);
    threads.Add(ThreadCount(), firstSample);
    done = true;
    side.join();

    const uint64_t faults = mainChecker.Faults() + sideChecker.Faults();
    std::printf("capture_soak: %ld s, %llu captures, %llu drains, %llu records, %llu malformed drains\n",
                options.seconds, static_cast<unsigned long long>(captures),
                static_cast<unsigned long long>(mainChecker.Drains() + sideChecker.Drains()),
                static_cast<unsigned long long>(mainChecker.Records() + sideChecker.Records()),
                static_cast<unsigned long long>(faults));
    std::printf("capture_soak: RSS KiB first %ld last %ld max %ld; threads first %ld last %ld max %ld\n", rss.first,
                rss.last, rss.max, threads.first, threads.last, threads.max);
    const bool rssGrew = rss.last > rss.first + kRssSlackKiB;
    const bool threadsGrew = threads.max > threads.first;
    const bool stopLeftDrains = refusedAfterStop != captures;
    if (faults != 0 || rssGrew || threadsGrew || stopLeftDrains) {
        std::printf("capture_soak: FAILED (%s%s%s%s)\n", faults != 0 ? "malformed drains " : "",
                    rssGrew ? "RSS grew " : "", threadsGrew ? "threads grew " : "",
                    stopLeftDrains ? "a drain after stop was not refused" : "");
        return 1;
    }
    std::printf("capture_soak: OK\n");
    return 0;
}

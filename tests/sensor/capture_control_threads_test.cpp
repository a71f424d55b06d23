// SPDX-License-Identifier: Apache-2.0
// Covers sensor/capture_control.cpp with sensor/sample_store.cpp and sensor/sensor_manager.cpp under threads:
// starts and stops called at random from several threads, racing first starts among them, while other
// threads drain, all against the simulated sensor service. Run under ThreadSanitizer (tsan preset) it shows
// that no two of them touch the capture state unsynchronised; under LeakSanitizer (asan-ubsan preset) that
// no racing first start loses a store mutex or an event callback.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/sensor_capture.h"
#include "platform/host/sensor_service_provider.h"
#include "sensor/sample_store.h"
#include "sensor/capture_control.h"
#include "tests/support/capture_test_support.h"
#include "tests/support/log_capture.h"

namespace {

using gnsensors::test::LogCapture;

constexpr int kRounds = 8;
constexpr auto kRoundDuration = std::chrono::milliseconds(250);
constexpr int kLifecycleThreads = 4;
constexpr int kDrainThreads = 2;
constexpr int kMaxPauseUs = 2000;  // between two lifecycle calls of one thread

// Store mutexes retired by the rounds, kept reachable to the end (a plain array: no destructor runs before
// the leak check): the library never destroys one, and a handle that a racing first start created and lost is
// then the only unreachable one, which LeakSanitizer reports.
void *g_retiredStoreMutexes[kRounds];

// What one drain thread saw, and the checks it applies to every set it drains.
class DrainChecker {
public:
    void DrainAll()
    {
        Check(GnGetAccSensorDataSet, acc_, kAccel, 0);
        Check(GnGetGyroSensorDataSet, gyro_, kGyro, 0);
        CheckUncalib();
        Check(GnGetMagSensorDataSet, mag_, kMag, 1);
        Check(GnGetBaroSensorDataSet, baro_, kBaro, 0);
        StepSensorDataSet step;
        if (GnGetStepSensorDataSet(&step) == GNSENSORS_CAPTURE_OK) {
            ++drained_;
            bad_ += step.value >= 0 ? 0u : 1u;
        }
    }

    size_t Drained() const { return drained_; }
    size_t Records() const { return records_; }
    size_t Bad() const { return bad_; }

private:
    enum Sensor { kAccel, kGyro, kUncalib, kMag, kBaro, kSensors };

    // A set is well formed when its count is within the capacity, its reserved word is zero, and its
    // records are finite, carry their sensor's flag and zero padding, and are stamped in a non-decreasing
    // order that also continues this thread's previous drains of the set (one service thread stamps and
    // saves the samples of a sensor in order, and each drain empties the set).
    template <typename Set>
    void Check(int32_t (*drain)(Set *), Set &set, Sensor sensor, uint8_t flag)
    {
        if (drain(&set) != 1) {
            return;
        }
        ++drained_;
        const uint32_t capacity = sizeof set.records / sizeof set.records[0];
        if (set.count > capacity || set.reserved != 0) {
            ++bad_;
            return;
        }
        for (uint32_t i = 0; i < set.count; ++i) {
            const AxisSensorRecord &r = set.records[i];
            const bool padded = r.reserved[0] == 0 && r.reserved[1] == 0 && r.reserved[2] == 0;
            const bool finite = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z);
            const bool baroShape = sensor != kBaro || (r.y == 0.0f && r.z == 0.0f);
            bad_ += padded && finite && baroShape && r.flag == flag ? 0u : 1u;
            Stamp(sensor, r.timestamp);
        }
        records_ += set.count;
    }

    void CheckUncalib()
    {
        if (GnGetUnGyroSensorDataSet(&unGyro_) != GNSENSORS_CAPTURE_OK) {
            return;
        }
        ++drained_;
        const uint32_t capacity = sizeof unGyro_.records / sizeof unGyro_.records[0];
        if (unGyro_.count > capacity || unGyro_.reserved != 0) {
            ++bad_;
            return;
        }
        for (uint32_t i = 0; i < unGyro_.count; ++i) {
            const UncalibGyroRecord &r = unGyro_.records[i];
            const bool finite =
                std::all_of(std::begin(r.values), std::end(r.values), [](float v) { return std::isfinite(v); });
            bad_ += finite ? 0u : 1u;
            Stamp(kUncalib, r.timestamp);
        }
        records_ += unGyro_.count;
    }

    void Stamp(Sensor sensor, int64_t stamp)
    {
        bad_ += stamp > 0 && stamp >= lastStamp_[sensor] ? 0u : 1u;
        lastStamp_[sensor] = stamp;
    }

    AccSensorDataSet acc_{};
    GyroSensorDataSet gyro_{};
    UnGyroSensorDataSet unGyro_{};
    MagSensorDataSet mag_{};
    BaroSensorDataSet baro_{};
    int64_t lastStamp_[kSensors] = {};
    size_t drained_ = 0;
    size_t records_ = 0;
    size_t bad_ = 0;
};

size_t CountOf(const std::vector<std::string> &texts, const char *text)
{
    return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
}

TEST(CaptureControlThreads, StartsAndStopsFromManyThreadsTakeEffectOneAtATimeWhileOthersDrain)
{
    gnsensors::test::ResetCapture();
    gnsensors::host::SetSensorServiceProvider(nullptr, nullptr);  // the simulated service

    size_t totalDrained = 0;
    size_t totalRecords = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // Capture off and the store and manager as before the first start: the lifecycle threads' first
        // calls race to create the store mutex and the event callback.
        ASSERT_FALSE(SensorStoreCaptureOn());
        g_retiredStoreMutexes[round] = SensorCaptureReset(CaptureReset::kAsBeforeFirstStart);

        LogCapture log;
        std::atomic<bool> go{false};
        std::atomic<bool> done{false};
        std::atomic<size_t> startCalls{0};
        std::atomic<size_t> stopsDone{0};
        std::atomic<size_t> badResults{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kLifecycleThreads; ++t) {
            threads.emplace_back([&, seed = static_cast<uint32_t>(round * kLifecycleThreads + t)] {
                std::mt19937 random(seed);
                std::uniform_int_distribution<int> pauseUs(0, kMaxPauseUs);
                while (!go.load()) {
                    std::this_thread::yield();
                }
                // Every thread begins with a start, so that the first starts race.
                for (bool start = true; !done.load(); start = (random() & 1u) != 0) {
                    if (start) {
                        ++startCalls;
                        badResults += GnStartSensor() == GNSENSORS_CAPTURE_OK ? 0u : 1u;
                    } else {
                        const int32_t stopped = GnStopSensor();
                        stopsDone += stopped == GNSENSORS_CAPTURE_OK ? 1u : 0u;
                        badResults += stopped == GNSENSORS_CAPTURE_REFUSED || stopped == GNSENSORS_CAPTURE_OK ? 0u : 1u;
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
                }
            });
        }
        std::vector<DrainChecker> checkers(kDrainThreads);
        for (DrainChecker &checker : checkers) {
            threads.emplace_back([&go, &done, &checker] {
                while (!go.load()) {
                    std::this_thread::yield();
                }
                while (!done.load()) {
                    checker.DrainAll();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        }
        go = true;
        std::this_thread::sleep_for(kRoundDuration);
        done = true;
        for (std::thread &thread : threads) {
            thread.join();
        }
        const bool onAtEnd = SensorStoreCaptureOn();
        if (onAtEnd) {
            ASSERT_EQ(GnStopSensor(), GNSENSORS_CAPTURE_OK);
            ++stopsDone;
        }

        EXPECT_EQ(badResults.load(), 0u);
        EXPECT_NE(SensorStoreMutex(), nullptr);
        for (const DrainChecker &checker : checkers) {
            EXPECT_EQ(checker.Bad(), 0u);
            totalDrained += checker.Drained();
            totalRecords += checker.Records();
        }
        // One at a time, every start from off went through a whole enabling and every stop from on through a
        // whole disabling: the manager never saw a start while its sensors were on, nor two at once.
        const std::vector<std::string> texts = log.Texts();
        const size_t startsFromOff = startCalls.load() - CountOf(texts, "Already enabled");
        EXPECT_EQ(startsFromOff, stopsDone.load());
        EXPECT_EQ(CountOf(texts, "gnsensor enable ok"), startsFromOff);
        EXPECT_EQ(CountOf(texts, "enable sensor = 1"), startsFromOff);
        EXPECT_EQ(CountOf(texts, "disable sensor = 1"), stopsDone.load());
        EXPECT_EQ(CountOf(texts, "already enabled"), 0u);
        EXPECT_GT(startsFromOff, 1u);
        if (HasFailure()) {
            break;
        }
    }
    // The drains ran and saw samples, so the checks above had something to check.
    EXPECT_GT(totalDrained, 0u);
    EXPECT_GT(totalRecords, 0u);
    gnsensors::test::ResetCapture();
}

}  // namespace

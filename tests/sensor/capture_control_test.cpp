// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/sensor_capture.h"
#include "osal/osal.h"
#include "sensor/sample_store.h"
#include "sensor/sensor_manager.h"
#include "tests/support/capture_test_support.h"
#include "tests/support/alloc_failure.h"
#include "tests/support/log_capture.h"
#include "tests/support/scripted_sensor_service.h"

namespace {

using gnsensors::test::Call;
using gnsensors::test::kLogFailure;
using gnsensors::test::kLogNotice;
using gnsensors::test::LinesOf;
using gnsensors::test::LogCapture;
using gnsensors::test::LogLine;
using gnsensors::test::MakeEvent;
using gnsensors::test::ScriptedSensorService;
using OHOS::sptr;

// One sample of every sensor, as the service delivers them.
void DeliverOneOfEach(ScriptedSensorService &service, int64_t ns)
{
    for (const auto &event : {MakeEvent(1, ns, {0, 0, 9.8f}), MakeEvent(2, ns, {0.1f, 0.2f, 0.3f}),
                              MakeEvent(263, ns, {1, 2, 3, 4, 5, 6}), MakeEvent(6, ns, {20, 5, -40}),
                              MakeEvent(8, ns, {1013}), MakeEvent(258, ns, {12})}) {
        ASSERT_EQ(service.Deliver(event), 1u);
    }
}

// The counts of the five record sets and the step value, drained now (-1 where a drain refused).
struct Counts {
    int64_t acc, gyro, unGyro, mag, baro, step;
    bool operator==(const Counts &o) const
    {
        return acc == o.acc && gyro == o.gyro && unGyro == o.unGyro && mag == o.mag && baro == o.baro && step == o.step;
    }
};
std::ostream &operator<<(std::ostream &os, const Counts &c)
{
    return os << c.acc << " " << c.gyro << " " << c.unGyro << " " << c.mag << " " << c.baro << " " << c.step;
}

Counts DrainAll()
{
    static AccSensorDataSet acc;
    static GyroSensorDataSet gyro;
    static UnGyroSensorDataSet unGyro;
    static MagSensorDataSet mag;
    static BaroSensorDataSet baro;
    static StepSensorDataSet step;
    return Counts{GnGetAccSensorDataSet(&acc) == GNSENSORS_CAPTURE_OK ? static_cast<int64_t>(acc.count) : -1,
                  GnGetGyroSensorDataSet(&gyro) == GNSENSORS_CAPTURE_OK ? static_cast<int64_t>(gyro.count) : -1,
                  GnGetUnGyroSensorDataSet(&unGyro) == GNSENSORS_CAPTURE_OK ? static_cast<int64_t>(unGyro.count) : -1,
                  GnGetMagSensorDataSet(&mag) == GNSENSORS_CAPTURE_OK ? static_cast<int64_t>(mag.count) : -1,
                  GnGetBaroSensorDataSet(&baro) == GNSENSORS_CAPTURE_OK ? static_cast<int64_t>(baro.count) : -1,
                  GnGetStepSensorDataSet(&step) == GNSENSORS_CAPTURE_OK ? step.value : -1};
}

// Drains every set into a buffer filled with a pattern; true when every drain succeeded and every buffer
// came back all zero, byte for byte.
bool EverySetDrainsAllZero()
{
    bool zero = true;
    auto check = [&zero](auto drain, auto &set) {
        std::memset(&set, 0xA5, sizeof set);
        const bool drained = drain(&set) == 1;
        const auto *bytes = reinterpret_cast<const unsigned char *>(&set);
        zero = zero && drained && std::all_of(bytes, bytes + sizeof set, [](unsigned char b) { return b == 0; });
    };
    static AccSensorDataSet acc;
    static GyroSensorDataSet gyro;
    static UnGyroSensorDataSet unGyro;
    static MagSensorDataSet mag;
    static BaroSensorDataSet baro;
    static StepSensorDataSet step;
    check(GnGetAccSensorDataSet, acc);
    check(GnGetGyroSensorDataSet, gyro);
    check(GnGetUnGyroSensorDataSet, unGyro);
    check(GnGetMagSensorDataSet, mag);
    check(GnGetBaroSensorDataSet, baro);
    check(GnGetStepSensorDataSet, step);
    return zero;
}

constexpr Counts kEmpty = {0, 0, 0, 0, 0, 0};
constexpr Counts kOneOfEach = {1, 1, 1, 1, 1, 12};

class CaptureControlTest : public ::testing::Test {
protected:
    void SetUp() override { gnsensors::test::ResetCapture(); }
    void TearDown() override
    {
        (void)GnStopSensor();
        gnsensors::test::ResetCapture();
    }

    sptr<ScriptedSensorService> service_ = new ScriptedSensorService();
    ScriptedSensorService::Provided provided_ = service_->Provide();
};

TEST_F(CaptureControlTest, StartCapturesEverySensorUntilStop)
{
    EXPECT_EQ(GnStartSensor(), GNSENSORS_CAPTURE_OK);
    EXPECT_EQ(service_->Callbacks().size(), 1u);
    EXPECT_EQ(DrainAll(), kEmpty);  // before any sample
    DeliverOneOfEach(*service_, 1000000);
    EXPECT_EQ(DrainAll(), kOneOfEach);
    EXPECT_EQ(DrainAll(), kEmpty);

    EXPECT_EQ(GnStopSensor(), GNSENSORS_CAPTURE_OK);
    EXPECT_TRUE(service_->Callbacks().empty());
    LogCapture log;
    AccSensorDataSet acc;
    EXPECT_EQ(GnGetAccSensorDataSet(&acc), GNSENSORS_CAPTURE_REFUSED);
    EXPECT_EQ(GnStopSensor(), GNSENSORS_CAPTURE_REFUSED);
    EXPECT_EQ(LinesOf(log), (std::vector<LogLine>{{kLogNotice, "param is NULL or not enabled"}, {kLogNotice, "not enabled"}}));
}

TEST_F(CaptureControlTest, ASecondStartOnlyLogsAndKeepsTheSets)
{
    ASSERT_EQ(GnStartSensor(), GNSENSORS_CAPTURE_OK);
    DeliverOneOfEach(*service_, 1000000);
    service_->ClearCalls();
    LogCapture log;
    EXPECT_EQ(GnStartSensor(), GNSENSORS_CAPTURE_OK);
    EXPECT_EQ(LinesOf(log), (std::vector<LogLine>{{kLogNotice, "Already enabled"}}));
    EXPECT_TRUE(service_->Calls().empty());
    EXPECT_EQ(DrainAll(), kOneOfEach);
}

TEST_F(CaptureControlTest, EachStartFromOffEmptiesTheSets)
{
    ASSERT_EQ(GnStartSensor(), GNSENSORS_CAPTURE_OK);
    DeliverOneOfEach(*service_, 1000000);
    ASSERT_EQ(GnStopSensor(), GNSENSORS_CAPTURE_OK);
    ASSERT_EQ(GnStartSensor(), GNSENSORS_CAPTURE_OK);
    EXPECT_TRUE(EverySetDrainsAllZero());  // the whole of every set is cleared, not only its count
    EXPECT_EQ(DrainAll(), kEmpty);
    EXPECT_EQ(service_->CallsOf(Call::kGet).size(), 1u);  // the connection is kept
}

TEST_F(CaptureControlTest, StartWithoutAServiceStillSucceedsWithEmptySets)
{
    const auto unavailable = service_->Provide(/*unavailableGets=*/100);
    LogCapture log;
    EXPECT_EQ(GnStartSensor(), GNSENSORS_CAPTURE_OK);
    EXPECT_EQ(DrainAll(), kEmpty);
    const std::vector<LogLine> lines = LinesOf(log);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.back(), (LogLine{kLogFailure, "get sensor interface fail"}));
    // Capture was on though nothing was enabled: the stop succeeds, and the manager has nothing to undo.
    log.Clear();
    EXPECT_EQ(GnStopSensor(), GNSENSORS_CAPTURE_OK);
    EXPECT_EQ(LinesOf(log), (std::vector<LogLine>{{kLogNotice, "not enabled"}}));
    EXPECT_EQ(service_->Calls(), std::vector<gnsensors::test::RecordedCall>(5, gnsensors::test::GetCall(false)));
}

TEST_F(CaptureControlTest, AFailedMutexCreationMakesEverySaveAndDrainFailItsLock)
{
    void *mutex = SensorStoreSwapMutex(nullptr);
    gnsensors::test::AllocationScope failFirst(1);  // the mutex is the first heap block a start takes
    EXPECT_EQ(GnStartSensor(), GNSENSORS_CAPTURE_OK);
    ASSERT_TRUE(failFirst.End().failureInjected);
    EXPECT_EQ(SensorStoreMutex(), nullptr);

    LogCapture log;
    ASSERT_EQ(service_->Deliver(MakeEvent(1, 0, {1, 2, 3})), 1u);
    AccSensorDataSet acc;
    EXPECT_EQ(GnGetAccSensorDataSet(&acc), GNSENSORS_CAPTURE_REFUSED);
    const LogLine lockFailed{kLogNotice, "lock failed, ret: 101"};
    EXPECT_EQ(LinesOf(log), (std::vector<LogLine>{lockFailed, lockFailed}));

    // The next start from off creates the mutex.
    ASSERT_EQ(GnStopSensor(), GNSENSORS_CAPTURE_OK);
    ASSERT_EQ(GnStartSensor(), GNSENSORS_CAPTURE_OK);
    EXPECT_NE(SensorStoreMutex(), nullptr);
    std::free(SensorStoreSwapMutex(mutex));  // back to the process's mutex; nothing else holds the new one
}

// After a stop whose unregistering failed, the callback is still registered and may save at any time: the
// start's clear must then hold the store mutex.
TEST_F(CaptureControlTest, StartClearsUnderTheStoreMutexWhenACallbackIsStillRegistered)
{
    auto stopWithCallbackLeftRegistered = [this] {
        service_->FailNext(Call::kUnregister);
        ASSERT_EQ(GnStopSensor(), GNSENSORS_CAPTURE_OK);
        ASSERT_EQ(service_->Callbacks().size(), 1u);
    };
    ASSERT_EQ(GnStartSensor(), GNSENSORS_CAPTURE_OK);
    stopWithCallbackLeftRegistered();

    // Saves racing the clear: a data race that ThreadSanitizer reports if the clear takes no lock.
    std::atomic<bool> stop{false};
    std::atomic<bool> saving{false};
    service_->StartInjecting([&stop, &saving, k = int64_t{0}](OHOS::HDI::Sensor::V2_0::HdfSensorEvents &e) mutable {
        e = MakeEvent(1, ++k * 1000000, {1, 2, 3});
        saving = k > 1;
        return !stop.load();
    });
    while (!saving.load()) {
        std::this_thread::yield();
    }
    EXPECT_EQ(GnStartSensor(), GNSENSORS_CAPTURE_OK);
    stop = true;
    service_->JoinInjector();
    stopWithCallbackLeftRegistered();

    // And a start never clears while another thread holds the mutex.
    ASSERT_EQ(service_->Deliver(MakeEvent(1, 0, {1, 2, 3})), 1u);
    void *mutex = SensorStoreMutex();
    ASSERT_EQ(OSAL_LockMutex(mutex, kStoreLockTimeoutMs), kOsalOk);
    std::atomic<bool> started{false};
    std::thread starter([&started] {
        EXPECT_EQ(GnStartSensor(), GNSENSORS_CAPTURE_OK);
        started = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(started.load());
    ASSERT_EQ(OSAL_UnlockMutex(mutex), kOsalOk);
    starter.join();
    EXPECT_EQ(DrainAll(), kEmpty);
}

}  // namespace

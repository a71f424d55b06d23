// SPDX-License-Identifier: Apache-2.0
#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sensor/sensor_manager.h"
#include "tests/support/capture_test_support.h"
#include "tests/support/alloc_failure.h"
#include "tests/support/log_capture.h"
#include "tests/support/scripted_sensor_service.h"

namespace {

using gnsensors::test::Call;
using gnsensors::test::DisableCall;
using gnsensors::test::EnableCall;
using gnsensors::test::GetCall;
using gnsensors::test::kLogProgress;
using gnsensors::test::kLogFailure;
using gnsensors::test::kLogNotice;
using gnsensors::test::LinesOf;
using gnsensors::test::ListCall;
using gnsensors::test::LogCapture;
using gnsensors::test::LogLine;
using gnsensors::test::RecordedCall;
using gnsensors::test::RegisterCall;
using gnsensors::test::ScriptedSensorService;
using gnsensors::test::SetBatchCall;
using gnsensors::test::UnregisterCall;
using OHOS::sptr;

// Both periods are in nanoseconds. Sensors 8 and 258 are expected to be batched at 50 ms and the
// other four at 10 ms.
constexpr int64_t k10Ms = 10000000;
constexpr int64_t k50Ms = 50000000;

// Does nothing with the event. These tests look at platform calls and log lines, so the table just
// needs entries that can be called.
void NoSave(const SensorEvent * /*event*/) {}
constexpr SaveSensorCb kTable = {NoSave, NoSave, NoSave, NoSave, NoSave, NoSave};

// The calls and lines of a start on a service that offers all six sensors and fails nothing.
std::vector<RecordedCall> BatchAndEnableAll()
{
    // The order is that of the library's sensor table: 1, 2, 263, 6, 8, 258. The sensor in row i
    // has its SetBatch at index 2i and its Enable at 2i + 1, which the failure test uses to remove
    // one call by position.
    return {SetBatchCall(1, k10Ms, 0),   EnableCall(1),   SetBatchCall(2, k10Ms, 0),   EnableCall(2),
            SetBatchCall(263, k10Ms, 0), EnableCall(263), SetBatchCall(6, k10Ms, 0),   EnableCall(6),
            SetBatchCall(8, k50Ms, 0),   EnableCall(8),   SetBatchCall(258, k50Ms, 0), EnableCall(258)};
}

std::vector<LogLine> EnabledAll()
{
    // The line for the sensor in row i is at index i, followed by the two closing lines. The
    // failure test replaces single lines by that index, so the order must not change.
    return {{kLogNotice, "sensor: 1 enabled"}, {kLogNotice, "sensor: 2 enabled"},  {kLogNotice, "sensor: 263 enabled"},
            {kLogNotice, "sensor: 6 enabled"}, {kLogNotice, "sensor: 8 enabled"},  {kLogNotice, "sensor: 258 enabled"},
            {kLogNotice, "gnsensor enable ok"}, {kLogProgress, "enable sensor = 1"}};
}

class SensorManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gnsensors::test::ResetCapture();
        manager_.Init(kTable);
        // The tests use the callback's address in their expected calls and some call through it,
        // so there is no point in going on without one.
        ASSERT_NE(manager_.EventCallback(), nullptr);
    }
    void TearDown() override { gnsensors::test::ResetCapture(); }

    const OHOS::HDI::Sensor::V2_0::ISensorCallback *Callback() const { return manager_.EventCallback(); }

    // Puts the three calls of a first start before the given ones: get the service, list its
    // sensors, register the callback. A restart that keeps its connection makes no get call and so
    // cannot use this.
    std::vector<RecordedCall> Connected(std::vector<RecordedCall> rest) const
    {
        std::vector<RecordedCall> calls = {GetCall(false), ListCall(), RegisterCall(Callback())};
        calls.insert(calls.end(), rest.begin(), rest.end());
        return calls;
    }

    // Disabling follows the same table order as enabling, and the callback is unregistered last,
    // after all six sensors.
    std::vector<RecordedCall> DisabledAll() const
    {
        return {DisableCall(1), DisableCall(2), DisableCall(263), DisableCall(6), DisableCall(8), DisableCall(258),
                UnregisterCall(Callback())};
    }

    sptr<ScriptedSensorService> service_ = new ScriptedSensorService();
    // A manager of its own for each test, not the shared GetInstance one, so no connection or
    // enabled state carries over. Being declared after service_, it is destroyed first, while the
    // service reference is still held.
    GnSensorManager manager_;
};

TEST_F(SensorManagerTest, AServiceThatNeverAnswersCostsFiveRetriesAndEnablesNothing)
{
    // A hundred refusals are far more than the five attempts a start makes, so none of them can
    // succeed.
    const auto provided = service_->Provide(/*unavailableGets=*/100);
    LogCapture log;
    const auto begin = std::chrono::steady_clock::now();
    manager_.StartSensor();
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    // Five get calls and nothing else: without a service the start does not go on to list sensors
    // or register the callback.
    EXPECT_EQ(service_->Calls(), std::vector<RecordedCall>(5, GetCall(false)));
    EXPECT_EQ(LinesOf(log), (std::vector<LogLine>{{kLogNotice, "Connect sensor service failed, retry: 1"},
                                                  {kLogNotice, "Connect sensor service failed, retry: 2"},
                                                  {kLogNotice, "Connect sensor service failed, retry: 3"},
                                                  {kLogNotice, "Connect sensor service failed, retry: 4"},
                                                  {kLogNotice, "Connect sensor service failed, retry: 5"},
                                                  {kLogFailure, "get sensor interface fail"}}));
    EXPECT_FALSE(manager_.Connected());
    EXPECT_FALSE(manager_.SensorsEnabled());
    // It pauses 20 ms after every failed attempt, the last one included.
    EXPECT_GE(elapsed, std::chrono::milliseconds(100));

    // A later start tries again, and connects once the service answers.
    log.Clear();
    service_->ClearCalls();
    // Two attempts fail and the third gets the service, which makes three get calls in all. The
    // retry numbers in the log begin at 1 again, so the earlier start has not used up this one's
    // attempts.
    const auto again = service_->Provide(/*unavailableGets=*/2);
    manager_.StartSensor();
    const std::vector<RecordedCall> calls = service_->Calls();
    // The range taken below ends at begin() + 3, which is valid only if there are at least three
    // calls.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<RecordedCall>(calls.begin(), calls.begin() + 3), std::vector<RecordedCall>(3, GetCall(false)));
    const std::vector<LogLine> lines = LinesOf(log);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], (LogLine{kLogNotice, "Connect sensor service failed, retry: 1"}));
    EXPECT_EQ(lines[1], (LogLine{kLogNotice, "Connect sensor service failed, retry: 2"}));
    EXPECT_TRUE(manager_.SensorsEnabled());
}

TEST_F(SensorManagerTest, FirstStartEnablesTheOfferedSensorsInTableOrder)
{
    const auto provided = service_->Provide();
    service_->Offer({8, 1, 99});  // in the service's order, with a sensor the library does not capture
    LogCapture log;
    manager_.StartSensor();
    // The service lists 8 before 1, yet 1 is set up first: the library's table decides the order,
    // not the service. Sensor 99 gets neither a call nor a log line.
    EXPECT_EQ(service_->Calls(),
              Connected({SetBatchCall(1, k10Ms, 0), EnableCall(1), SetBatchCall(8, k50Ms, 0), EnableCall(8)}));
    EXPECT_EQ(LinesOf(log), (std::vector<LogLine>{{kLogNotice, "sensor: 1 enabled"},
                                                  {kLogNotice, "sensor: 2 is not support"},
                                                  {kLogNotice, "sensor: 263 is not support"},
                                                  {kLogNotice, "sensor: 6 is not support"},
                                                  {kLogNotice, "sensor: 8 enabled"},
                                                  {kLogNotice, "sensor: 258 is not support"},
                                                  {kLogNotice, "gnsensor enable ok"},
                                                  {kLogProgress, "enable sensor = 1"}}));
    EXPECT_TRUE(manager_.SensorsEnabled());
    // Indexed by table row, so the two true entries are row 0 for sensor 1 and row 4 for sensor 8.
    const bool expectedSupported[kSensorConfigRows] = {true, false, false, false, true, false};
    for (size_t i = 0; i < kSensorConfigRows; ++i) {
        EXPECT_EQ(manager_.Supported(i), expectedSupported[i]) << i;
    }
}

TEST_F(SensorManagerTest, StartFailuresAreLoggedAndAbsorbed)
{
    struct Row {
        const char *name;
        std::function<void(ScriptedSensorService &)> script;
        std::vector<RecordedCall> afterRegister;  // platform calls after Get, GetAllSensorInfo, Register
        std::vector<LogLine> lines;
        bool sensorsEnabled;
    };
    std::vector<RecordedCall> noSecondEnable = BatchAndEnableAll();
    // Index 3 is the Enable that follows SetBatch for sensor 2. When batching fails the sensor is
    // not enabled, so this one call drops out and the rest stay as they were.
    noSecondEnable.erase(noSecondEnable.begin() + 3);  // Enable(2)
    std::vector<LogLine> setBatchLines = EnabledAll();
    // A failing sensor gets its error line in place of its enabled line. The closing lines still
    // report success, because one sensor's failure does not fail the start.
    setBatchLines[1] = {kLogFailure, "sensor :2 set batch err"};
    std::vector<LogLine> enableLines = EnabledAll();
    enableLines[2] = {kLogFailure, "sensor :263 enable err"};
    const Row rows[] = {
        {"batch fails for sensor 2: not enabled, the others go on",
         [](ScriptedSensorService &s) { s.FailNext(Call::kSetBatch, 2); }, noSecondEnable, setBatchLines, true},
        {"enable fails for sensor 263: the others go on", [](ScriptedSensorService &s) { s.FailNext(Call::kEnable, 263); },
         BatchAndEnableAll(), enableLines, true},
        {"positive results count as success", [](ScriptedSensorService &s) { s.FailAlways(Call::kEnable, 6, 1); },
         BatchAndEnableAll(), EnabledAll(), true},
        {"positive results of the list, registration, batching and enabling count as success",
         [](ScriptedSensorService &s) {
             // Despite the name, these script positive results, which the manager must accept;
             // only negative ones count as errors. Different values are used for the four calls,
             // so a comparison with one particular number would not pass.
             s.FailAlways(Call::kGetAllSensorInfo, gnsensors::test::kAnySensor, 1);
             s.FailAlways(Call::kRegister, gnsensors::test::kAnySensor, 2);
             s.FailAlways(Call::kSetBatch, gnsensors::test::kAnySensor, 3);
             s.FailAlways(Call::kEnable, gnsensors::test::kAnySensor, 4);
         },
         BatchAndEnableAll(), EnabledAll(), true},
        {"registration fails", [](ScriptedSensorService &s) { s.FailNext(Call::kRegister); }, {},
         {{kLogFailure, "sensor register err"}, {kLogProgress, "enable sensor = 0"}}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        gnsensors::test::ResetCapture();
        // A fresh manager and service per row, because a manager keeps its connection, its enabled
        // state and its marks of offered sensors, and any of these would change the calls that the
        // next row expects.
        GnSensorManager manager;
        manager.Init(kTable);
        sptr<ScriptedSensorService> service = new ScriptedSensorService();
        const auto provided = service->Provide();
        row.script(*service);
        LogCapture log;
        manager.StartSensor();
        // Written out rather than taken from Connected(), which would expect the fixture manager's
        // callback, while this row's manager registers its own.
        std::vector<RecordedCall> expected = {GetCall(false), ListCall(), RegisterCall(manager.EventCallback())};
        // For the failed registration nothing is appended: no sensor is batched or enabled, and
        // the start reports 0.
        expected.insert(expected.end(), row.afterRegister.begin(), row.afterRegister.end());
        EXPECT_EQ(service->Calls(), expected);
        EXPECT_EQ(LinesOf(log), row.lines);
        EXPECT_EQ(manager.SensorsEnabled(), row.sensorsEnabled);
    }
}

TEST_F(SensorManagerTest, AFailedSensorListEnablesNothing)
{
    const auto provided = service_->Provide();
    service_->FailNext(Call::kGetAllSensorInfo);
    LogCapture log;
    manager_.StartSensor();
    // The list comes before the registration, so when it fails no callback has been registered and
    // there is nothing to undo.
    EXPECT_EQ(service_->Calls(), (std::vector<RecordedCall>{GetCall(false), ListCall()}));
    EXPECT_EQ(LinesOf(log),
              (std::vector<LogLine>{{kLogFailure, "get sensor info err"}, {kLogProgress, "enable sensor = 0"}}));
    EXPECT_FALSE(manager_.SensorsEnabled());
    // With no list received, no table row may be marked as offered.
    for (size_t i = 0; i < kSensorConfigRows; ++i) {
        EXPECT_FALSE(manager_.Supported(i)) << g_sensorCfg[i].sensorId;
    }
}

TEST_F(SensorManagerTest, StopDisablesTheOfferedSensorsAndUnregisters)
{
    struct Row {
        const char *name;
        std::function<void(ScriptedSensorService &)> script;
        std::vector<LogLine> lines;
        bool sensorsEnabled;
    };
    const Row rows[] = {
        {"every call succeeds", [](ScriptedSensorService &) {}, {{kLogProgress, "disable sensor = 1"}}, false},
        {"disable fails for sensor 6: the rest go on and unregistering still happens",
         [](ScriptedSensorService &s) { s.FailNext(Call::kDisable, 6); },
         {{kLogFailure, "sensor :6 disenable err"}, {kLogProgress, "disable sensor = 1"}}, false},
        {"unregistering fails: the sensors still count as enabled",
         [](ScriptedSensorService &s) { s.FailNext(Call::kUnregister); },
         {{kLogFailure, "sensor unregister err"}, {kLogProgress, "disable sensor = 0"}}, true},
        {"positive results of disabling and unregistering count as success",
         [](ScriptedSensorService &s) {
             s.FailAlways(Call::kDisable, gnsensors::test::kAnySensor, 1);
             s.FailAlways(Call::kUnregister, gnsensors::test::kAnySensor, 1);
         },
         {{kLogProgress, "disable sensor = 1"}}, false},
    };
    const auto provided = service_->Provide();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The start runs before the failures are scripted and before the log is captured, so that
        // both apply to the stop alone.
        manager_.StartSensor();
        ASSERT_TRUE(manager_.SensorsEnabled());
        service_->ClearCalls();
        row.script(*service_);
        LogCapture log;
        manager_.StopSensor();
        // The expected calls are the same for all rows: a failed disable does not cut the sequence
        // short, and a failed unregister comes at its end.
        EXPECT_EQ(service_->Calls(), DisabledAll());
        EXPECT_EQ(LinesOf(log), row.lines);
        EXPECT_EQ(manager_.SensorsEnabled(), row.sensorsEnabled);
        // The row whose unregister fails leaves the sensors counted as enabled, and the next start
        // would then return early without platform calls. The callback is kept because Init ran
        // once, in SetUp, and the next start has to register it.
        manager_.Reset(/*dropCallback=*/false);
        // Results set with FailAlways stay in force until cleared and would otherwise reach into
        // the next row.
        service_->ClearFailures();
    }
}

TEST_F(SensorManagerTest, StopWhenNotEnabledCallsNothing)
{
    const auto provided = service_->Provide();
    LogCapture log;
    manager_.StopSensor();
    EXPECT_TRUE(service_->Calls().empty());
    EXPECT_EQ(LinesOf(log), (std::vector<LogLine>{{kLogNotice, "not enabled"}}));
}

TEST_F(SensorManagerTest, AfterAFailedUnregisterTheNextStartMakesNoPlatformCall)
{
    const auto provided = service_->Provide();
    manager_.StartSensor();
    // The failed unregister leaves the manager in its enabled state, although the disable calls
    // have already been made. The next start therefore takes the already-enabled path and reports
    // 1.
    service_->FailNext(Call::kUnregister);
    manager_.StopSensor();
    service_->ClearCalls();
    LogCapture log;
    manager_.StartSensor();
    EXPECT_TRUE(service_->Calls().empty());
    EXPECT_EQ(LinesOf(log), (std::vector<LogLine>{{kLogNotice, "already enabled"}, {kLogProgress, "enable sensor = 1"}}));
}

TEST_F(SensorManagerTest, RestartListsAndRegistersAgainButKeepsTheConnection)
{
    const auto provided = service_->Provide();
    manager_.StartSensor();
    manager_.StopSensor();
    service_->ClearCalls();
    // A sensor, once offered, stays marked as offered even when a later list leaves it out.
    service_->Offer({1});
    LogCapture log;
    manager_.StartSensor();
    // There is no get call at the front: stopping ends the registration but keeps the service
    // connection.
    std::vector<RecordedCall> expected = {ListCall(), RegisterCall(Callback())};
    const std::vector<RecordedCall> all = BatchAndEnableAll();
    // All six sensors are expected although the second list holds just sensor 1, since the marks
    // from the first list remain.
    expected.insert(expected.end(), all.begin(), all.end());
    EXPECT_EQ(service_->Calls(), expected);
    EXPECT_EQ(LinesOf(log), EnabledAll());
}

TEST_F(SensorManagerTest, InitCreatesTheCallbackOnceAndKeepsItsTable)
{
    const OHOS::HDI::Sensor::V2_0::ISensorCallback *first = Callback();
    // Static because the lambda below must convert to a plain function pointer, which it can do
    // only if it captures nothing.
    static int saves = 0;
    SaveSensorCb counting = kTable;
    counting.saveAccl = [](const SensorEvent *) { ++saves; };
    manager_.Init(counting);
    EXPECT_EQ(Callback(), first);
    saves = 0;
    // The event is handed straight to the callback, so neither a start nor a service is needed to
    // see which table it uses.
    manager_.EventCallback()->OnDataEvent(gnsensors::test::MakeEvent(1, 0, {1, 2, 3}));
    EXPECT_EQ(saves, 0);  // still the first table's NoSave
}

TEST_F(SensorManagerTest, AnInitThatCannotAllocateTheCallbackLeavesItForTheNextInit)
{
    static int saves = 0;
    SaveSensorCb counting = kTable;
    counting.saveAccl = [](const SensorEvent *) { ++saves; };
    // The fixture's manager already has its callback from SetUp, and Init would not create
    // another, so nothing would be there to fail.
    GnSensorManager manager;
    // The same manager is used for all runs. If creating the callback takes n allocations, runs 1
    // to n each fail at one of them and are checked, and run n + 1 succeeds and returns n. That
    // last run is also the retry that must still be able to create the callback.
    const size_t allocations = gnsensors::test::ForEachAllocationFailure(
        [&manager, &counting] {
            manager.Init(counting);
            return manager.EventCallback() != nullptr;
        },
        [](size_t k, bool created, const gnsensors::test::AllocationReport &report) {
            SCOPED_TRACE(k);
            EXPECT_FALSE(created);
            // What a failed Init had obtained before the failure must have been freed again, or
            // this balance would be above zero.
            EXPECT_EQ(report.outstanding, 0);
        });
    // Zero would mean that no allocation was seen, and so that no failure was ever tried.
    EXPECT_GT(allocations, 0u);
    ASSERT_NE(manager.EventCallback(), nullptr);
    saves = 0;
    manager.EventCallback()->OnDataEvent(gnsensors::test::MakeEvent(1, 0, {1, 2, 3}));
    EXPECT_EQ(saves, 1);  // the callback that was finally made has the table
}

TEST(SensorManagerInstance, EveryThreadGetsTheSameManager)
{
    constexpr int kThreads = 8;
    GnSensorManager *seen[kThreads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing i while the threads
        // start. Each thread writes its own element, so the array needs no lock.
        threads.emplace_back([&seen, i] { seen[i] = GnSensorManager::GetInstance(); });
    }
    for (std::thread &t : threads) {
        // Joining all threads before the array is read makes their writes visible here and rules
        // out a data race.
        t.join();
    }
    ASSERT_NE(seen[0], nullptr);
    for (GnSensorManager *m : seen) {
        EXPECT_EQ(m, seen[0]);
    }
    EXPECT_EQ(GnSensorManager::GetInstance(), seen[0]);
    // Five attempts with a pause of 20000 microseconds after each make 100 ms, the least time that
    // the test with a silent service expects a start to take.
    EXPECT_EQ(seen[0]->ConnectRetries(), 5);
    EXPECT_EQ(seen[0]->ConnectRetryIntervalUs(), 20000u);
}

}  // namespace

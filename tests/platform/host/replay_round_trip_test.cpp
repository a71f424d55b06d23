// SPDX-License-Identifier: Apache-2.0
// Covers the replay of platform/host/simulated_sensor_service.cpp with recording/reader.cpp and
// recording/writer.cpp: a capture of the simulated service, written as a recording by the demo's recorder
// and replayed through the library's callback path, drains to the same records at the same offsets from
// the start; with its pacing, speed factor, and the warnings for bad lines and unreadable files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/sensor_capture.h"
#include "platform/host/sensor_service_provider.h"
#include "platform/host/simulated_sensor_service.h"
#include "recording/reader.h"
#include "recording/writer.h"
#include "tests/support/capture_test_support.h"
#include "tests/support/comma_locale.h"
#include "tests/support/log_capture.h"

namespace {

using gnsensors::recording::RecordedSample;
using gnsensors::recording::RecordedSensor;
using gnsensors::host::SimulatedSensorService;
using OHOS::sptr;

constexpr int64_t kMs = 1000000;
constexpr int64_t kCaptureStartNs = 5000 * kMs;   // the recorded capture's clock starts at 5 s
constexpr int64_t kReplayStartNs = 20000 * kMs;   // the replay's at 20 s
constexpr int64_t kCaptureNs = 1000 * kMs;        // one second of capture
constexpr int64_t kClockStepNs = 5 * kMs;         // the test's clock advances 5 ms a pass
constexpr int64_t kDrainEveryNs = 100 * kMs;      // and it drains every 100 ms
constexpr int64_t kNothingDue = std::numeric_limits<int64_t>::max();

// Drains the six sets and appends their records as the demo's recorder does.
void DrainRows(int64_t drainMs, std::vector<RecordedSample> &rows)
{
    using gnsensors::recording::AppendAxisRecords;
    static AccSensorDataSet acc;
    static GyroSensorDataSet gyro;
    static UnGyroSensorDataSet unGyro;
    static MagSensorDataSet mag;
    static BaroSensorDataSet baro;
    StepSensorDataSet step{};
    ASSERT_EQ(GnGetAccSensorDataSet(&acc), GNSENSORS_CAPTURE_OK);
    ASSERT_EQ(GnGetGyroSensorDataSet(&gyro), GNSENSORS_CAPTURE_OK);
    ASSERT_EQ(GnGetUnGyroSensorDataSet(&unGyro), GNSENSORS_CAPTURE_OK);
    ASSERT_EQ(GnGetMagSensorDataSet(&mag), GNSENSORS_CAPTURE_OK);
    ASSERT_EQ(GnGetBaroSensorDataSet(&baro), GNSENSORS_CAPTURE_OK);
    ASSERT_EQ(GnGetStepSensorDataSet(&step), GNSENSORS_CAPTURE_OK);
    AppendAxisRecords(RecordedSensor::kAccelerometer, acc.records, acc.count, rows);
    AppendAxisRecords(RecordedSensor::kGyroscope, gyro.records, gyro.count, rows);
    gnsensors::recording::AppendUncalibRecords(unGyro, rows);
    AppendAxisRecords(RecordedSensor::kMagnetometer, mag.records, mag.count, rows);
    AppendAxisRecords(RecordedSensor::kBarometer, baro.records, baro.count, rows);
    gnsensors::recording::AppendStepValue(step, drainMs, rows);
}

std::vector<RecordedSample> Of(const std::vector<RecordedSample> &rows, RecordedSensor sensor)
{
    std::vector<RecordedSample> of;
    for (const RecordedSample &r : rows) {
        if (r.sensor == sensor) {
            of.push_back(r);
        }
    }
    return of;
}

void ExpectSameRows(const std::vector<RecordedSample> &got, const std::vector<RecordedSample> &expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(got[i] == expected[i]) << "row " << i << ": sensor " << static_cast<int>(got[i].sensor) << " at "
                                           << got[i].timestampMs << " ms, expected sensor "
                                           << static_cast<int>(expected[i].sensor) << " at "
                                           << expected[i].timestampMs << " ms";
    }
}

void ExpectNothingDropped()
{
    GnSensorDropCounts counts;
    ASSERT_EQ(GnGetSensorDropCounts(&counts), GNSENSORS_CAPTURE_OK);
    for (int i = 0; i < GN_CAPTURED_SENSOR_COUNT; ++i) {
        EXPECT_EQ(counts.compacted[i], 0u) << i;
        EXPECT_EQ(counts.refused[i], 0u) << i;
    }
}

// The host service's warnings among the captured log lines.
std::vector<std::string> Warnings(const gnsensors::test::LogCapture &log)
{
    std::vector<std::string> texts;
    for (const gnsensors::test::CapturedLine &line : log.Lines()) {
        if (line.tag == gnsensors::host::kSimLogTag) {
            EXPECT_EQ(line.level, 5u) << line.text;
            texts.push_back(line.text);
        }
    }
    return texts;
}

class Replay : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv(gnsensors::host::kReplayPathVariable);
        unsetenv(gnsensors::host::kReplaySpeedVariable);
        gnsensors::test::ResetCapture();
        // The process id too: other build trees may run this test at the same time.
        path_ = ::testing::TempDir() + "gnsensors_replay_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + std::to_string(getpid()) +
                ".csv";
    }

    void TearDown() override
    {
        (void)GnStopSensor();
        gnsensors::test::ResetCapture();
        gnsensors::host::SetSensorServiceProvider(nullptr, nullptr);
        unsetenv(gnsensors::host::kReplayPathVariable);
        unsetenv(gnsensors::host::kReplaySpeedVariable);
        (void)std::remove(path_.c_str());
    }

    // Starts capture on a simulated service whose clock the test drives.
    sptr<SimulatedSensorService> Start()
    {
        gnsensors::test::ResetCapture();
        sptr<SimulatedSensorService> service = new SimulatedSensorService(SimulatedSensorService::Delivery::kManual);
        gnsensors::host::InstallSensorService(service);
        EXPECT_EQ(GnStartSensor(), GNSENSORS_CAPTURE_OK);
        return service;
    }

    // Advances the service's clock from startNs through kCaptureNs, draining every kDrainEveryNs (after the
    // pass of that instant) and once more at the end.
    static std::vector<RecordedSample> Run(SimulatedSensorService &service, int64_t startNs)
    {
        std::vector<RecordedSample> rows;
        for (int64_t t = startNs; t <= startNs + kCaptureNs; t += kClockStepNs) {
            (void)service.DeliverDue(t);
            if (t > startNs && (t - startNs) % kDrainEveryNs == 0) {
                DrainRows(t / kMs, rows);
            }
        }
        return rows;
    }

    // Records a second of the synthetic stream and writes it to path_; returns its rows.
    std::vector<RecordedSample> Record()
    {
        const sptr<SimulatedSensorService> service = Start();
        EXPECT_FALSE(service->Replaying());
        std::vector<RecordedSample> rows = Run(*service, kCaptureStartNs);
        EXPECT_EQ(GnStopSensor(), GNSENSORS_CAPTURE_OK);
        WriteFile(rows);
        return rows;
    }

    void WriteFile(const std::vector<RecordedSample> &rows, const char *extra = "")
    {
        FILE *out = std::fopen(path_.c_str(), "w");
        ASSERT_NE(out, nullptr);
        gnsensors::recording::WriteRecordingHeader(out);
        for (const RecordedSample &r : rows) {
            gnsensors::recording::WriteRecordedSample(out, r);
        }
        std::fputs(extra, out);
        ASSERT_EQ(std::fclose(out), 0);
    }

    void WriteText(const std::string &text)
    {
        FILE *out = std::fopen(path_.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fputs(text.c_str(), out);
        ASSERT_EQ(std::fclose(out), 0);
    }

    // The recorded rows with their time stamps moved from the capture's start to the replay's.
    static std::vector<RecordedSample> Rebased(std::vector<RecordedSample> rows)
    {
        for (RecordedSample &r : rows) {
            r.timestampMs += (kReplayStartNs - kCaptureStartNs) / kMs;
        }
        return rows;
    }

    std::string path_;
};

TEST_F(Replay, DrainsWhatWasRecordedAtTheSameOffsetsFromTheStart)
{
    const std::vector<RecordedSample> recorded = Record();
    // Every sensor is in the capture, the step counter with counts that rise.
    for (size_t i = 0; i < gnsensors::recording::kRecordedSensorCount; ++i) {
        EXPECT_FALSE(Of(recorded, static_cast<RecordedSensor>(i)).empty()) << i;
    }

    setenv(gnsensors::host::kReplayPathVariable, path_.c_str(), 1);
    const sptr<SimulatedSensorService> service = Start();
    EXPECT_TRUE(service->Replaying());
    // Drained at the same offsets from the start, the replay gives the capture's rows, batch for batch,
    // with the drain-time stamps of the step counter as well.
    const std::vector<RecordedSample> replayed = Run(*service, kReplayStartNs);
    ExpectSameRows(replayed, Rebased(recorded));
    EXPECT_EQ(service->DeliverDue(kReplayStartNs + 2 * kCaptureNs), kNothingDue);  // the recording has ended
    ExpectNothingDropped();
}

TEST_F(Replay, SpeedZeroDeliversInPassesThatADrainBetweenKeepsWhole)
{
    const std::vector<RecordedSample> recorded = Record();
    setenv(gnsensors::host::kReplayPathVariable, path_.c_str(), 1);
    setenv(gnsensors::host::kReplaySpeedVariable, "0", 1);
    const sptr<SimulatedSensorService> service = Start();
    // The clock stands still: every sample is due at once, and each pass returns "due now" until the end.
    std::vector<RecordedSample> replayed;
    int passes = 0;
    int64_t next = 0;
    do {
        next = service->DeliverDue(kReplayStartNs);
        DrainRows(kReplayStartNs / kMs, replayed);
        ++passes;
    } while (next == kReplayStartNs && passes < 100000);
    EXPECT_EQ(next, kNothingDue);
    EXPECT_GE(static_cast<size_t>(passes), recorded.size() / gnsensors::host::kReplayPassSamples);
    ExpectNothingDropped();
    const std::vector<RecordedSample> expected = Rebased(recorded);
    for (size_t i = 0; i + 1 < gnsensors::recording::kRecordedSensorCount; ++i) {
        SCOPED_TRACE(i);
        const auto sensor = static_cast<RecordedSensor>(i);
        ExpectSameRows(Of(replayed, sensor), Of(expected, sensor));
    }
    // Every step count arrives, each drained on its own (their drain times are now all the same).
    std::vector<int64_t> gotSteps;
    std::vector<int64_t> recordedSteps;
    for (const RecordedSample &r : Of(replayed, RecordedSensor::kStepCounter)) {
        gotSteps.push_back(r.steps);
    }
    for (const RecordedSample &r : Of(recorded, RecordedSensor::kStepCounter)) {
        recordedSteps.push_back(r.steps);
    }
    EXPECT_EQ(gotSteps, recordedSteps);
}

TEST_F(Replay, DeliversEachSampleAtItsOffsetDividedByTheSpeed)
{
    const std::vector<RecordedSample> recorded = Record();
    const std::vector<RecordedSample> acc = Of(recorded, RecordedSensor::kAccelerometer);
    const int64_t firstMs = kCaptureStartNs / kMs;
    struct Row {
        const char *speed;
        double factor;
    };
    const Row rows[] = {{"2", 2.0}, {"0.5", 0.5}, {"1", 1.0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.speed);
        setenv(gnsensors::host::kReplayPathVariable, path_.c_str(), 1);
        setenv(gnsensors::host::kReplaySpeedVariable, row.speed, 1);
        const sptr<SimulatedSensorService> service = Start();
        size_t drained = 0;
        // Instants after the start, in ms, some between samples.
        for (const int64_t afterMs : {0, 3, 40, 137, 250}) {
            const int64_t next = service->DeliverDue(kReplayStartNs + afterMs * kMs);
            AccSensorDataSet set;
            ASSERT_EQ(GnGetAccSensorDataSet(&set), GNSENSORS_CAPTURE_OK);
            drained += set.count;
            // Due by now: every sample whose recorded offset, divided by the speed, has passed.
            size_t due = 0;
            int64_t nextOffsetMs = -1;
            for (const RecordedSample &r : acc) {
                if (static_cast<double>(r.timestampMs - firstMs) / row.factor <= static_cast<double>(afterMs)) {
                    ++due;
                }
            }
            EXPECT_EQ(drained, due) << afterMs;
            // The next due time is that of the earliest sample of any sensor not yet delivered.
            for (const RecordedSample &r : recorded) {
                const int64_t offsetMs = r.timestampMs - firstMs;
                if (static_cast<double>(offsetMs) / row.factor > static_cast<double>(afterMs) &&
                    (nextOffsetMs < 0 || offsetMs < nextOffsetMs)) {
                    nextOffsetMs = offsetMs;
                }
            }
            EXPECT_EQ(next, kReplayStartNs + static_cast<int64_t>(static_cast<double>(nextOffsetMs * kMs) / row.factor))
                << afterMs;
        }
        EXPECT_GT(drained, 0u);
        EXPECT_EQ(GnStopSensor(), GNSENSORS_CAPTURE_OK);
    }
}

// Keeps the time stamps of what it receives, per sensor id.
class StampingCallback final : public OHOS::HDI::Sensor::V2_0::ISensorCallback {
public:
    int32_t OnDataEvent(const OHOS::HDI::Sensor::V2_0::HdfSensorEvents &event) override
    {
        received.push_back({event.sensorId, event.timestamp});
        return 0;
    }
    std::vector<std::pair<int32_t, int64_t>> received;
};

TEST_F(Replay, BeginsOnceTheRecordingsSensorsAreEnabled)
{
    WriteText("accelerometer,100,0,0,9.8\nbarometer,100,1013\nbarometer,150,1013\n");
    setenv(gnsensors::host::kReplayPathVariable, path_.c_str(), 1);
    struct Row {
        const char *name;
        int64_t enableBarometerAfterNs;  // -1: never
        int64_t beginsAfterNs;
    };
    const Row rows[] = {
        {"the barometer enabled 30 ms after the accelerometer", 30 * kMs, 30 * kMs},
        {"the barometer never enabled: the replay waits 100 ms", -1, gnsensors::host::kReplayEnableWaitNs},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const sptr<SimulatedSensorService> service =
            new SimulatedSensorService(SimulatedSensorService::Delivery::kManual);
        const sptr<StampingCallback> callback = new StampingCallback();
        ASSERT_EQ(service->Register(0, callback), 0);
        ASSERT_EQ(service->Enable(1), 0);
        const int64_t begin = kReplayStartNs + row.beginsAfterNs;
        // Until then every pass delivers nothing and asks to be called again 1 ms later.
        for (int64_t t = kReplayStartNs; t < begin; t += kMs) {
            EXPECT_EQ(service->DeliverDue(t), t + kMs);
        }
        EXPECT_TRUE(callback->received.empty());
        if (row.enableBarometerAfterNs >= 0) {
            ASSERT_EQ(service->Enable(8), 0);
        }
        EXPECT_EQ(service->DeliverDue(begin), begin + 50 * kMs);
        (void)service->DeliverDue(begin + 50 * kMs);
        std::vector<std::pair<int32_t, int64_t>> expected = {{1, begin}};
        if (row.enableBarometerAfterNs >= 0) {
            expected = {{1, begin}, {8, begin}, {8, begin + 50 * kMs}};
        }
        EXPECT_EQ(callback->received, expected);
        ASSERT_EQ(service->Unregister(0, callback), 0);
    }
}

// Keeps the sensor id, time stamp and first value of what it receives.
class ValueCallback final : public OHOS::HDI::Sensor::V2_0::ISensorCallback {
public:
    using Sample = std::tuple<int32_t, int64_t, float>;  // the sensor id, the time stamp, the first value
    int32_t OnDataEvent(const OHOS::HDI::Sensor::V2_0::HdfSensorEvents &event) override
    {
        float value = 0;
        std::memcpy(&value, event.data.data(), sizeof value);
        received.push_back({event.sensorId, event.timestamp, value});
        return 0;
    }
    std::vector<Sample> received;
};

// A callback registered again while a sensor stays enabled is the same capture: the replay goes on where
// it was. Once the service was idle (every sensor disabled, every callback gone), the next capture
// replays the recording from its start.
TEST_F(Replay, RegisteringAgainDuringACaptureKeepsItsPlace)
{
    WriteText("barometer,100,1013\nbarometer,150,1014\nbarometer,200,1015\n");
    setenv(gnsensors::host::kReplayPathVariable, path_.c_str(), 1);
    const sptr<SimulatedSensorService> service = new SimulatedSensorService(SimulatedSensorService::Delivery::kManual);
    const sptr<ValueCallback> callback = new ValueCallback();
    ASSERT_EQ(service->Enable(8), 0);
    ASSERT_EQ(service->Register(0, callback), 0);
    const int64_t t0 = kReplayStartNs;
    EXPECT_EQ(service->DeliverDue(t0), t0 + 50 * kMs);
    ASSERT_EQ(service->Unregister(0, callback), 0);
    ASSERT_EQ(service->Register(0, callback), 0);
    EXPECT_TRUE(service->Replaying());
    EXPECT_EQ(service->DeliverDue(t0 + 50 * kMs), t0 + 100 * kMs);
    using Sample = ValueCallback::Sample;
    EXPECT_EQ(callback->received, (std::vector<Sample>{{8, t0, 1013.0f}, {8, t0 + 50 * kMs, 1014.0f}}));

    ASSERT_EQ(service->Disable(8), 0);
    ASSERT_EQ(service->Unregister(0, callback), 0);
    callback->received.clear();
    ASSERT_EQ(service->Enable(8), 0);
    ASSERT_EQ(service->Register(0, callback), 0);
    const int64_t t1 = t0 + 1000 * kMs;
    (void)service->DeliverDue(t1);
    EXPECT_EQ(callback->received, (std::vector<Sample>{{8, t1, 1013.0f}}));
    ASSERT_EQ(service->Unregister(0, callback), 0);
}

TEST_F(Replay, BadLinesAreReportedByNumberAndSkipped)
{
    WriteText("# libgnsensors capture recording, format 1\n"
              "barometer,100,1013.5\n"
              "thermometer,110,21\n"
              "barometer,120\n"
              "barometer,150,1013.75\n");
    setenv(gnsensors::host::kReplayPathVariable, path_.c_str(), 1);
    gnsensors::test::LogCapture log;
    const sptr<SimulatedSensorService> service = Start();
    EXPECT_TRUE(service->Replaying());
    const std::string prefix = "replay recording " + path_;
    EXPECT_EQ(Warnings(log), (std::vector<std::string>{
                                 prefix + ", line 3 skipped: unknown sensor",
                                 prefix + ", line 4 skipped: wrong number of fields for its sensor",
                             }));
    EXPECT_EQ(service->DeliverDue(kReplayStartNs), kReplayStartNs + 50 * kMs);
    EXPECT_EQ(service->DeliverDue(kReplayStartNs + 50 * kMs), kNothingDue);
    BaroSensorDataSet set;
    ASSERT_EQ(GnGetBaroSensorDataSet(&set), GNSENSORS_CAPTURE_OK);
    ASSERT_EQ(set.count, 2u);
    EXPECT_EQ(set.records[0].timestamp, kReplayStartNs / kMs);
    EXPECT_EQ(set.records[0].x, 1013.5f);
    EXPECT_EQ(set.records[1].timestamp, kReplayStartNs / kMs + 50);
    EXPECT_EQ(set.records[1].x, 1013.75f);
}

TEST_F(Replay, AnUnreadableOrEmptyRecordingGivesOneWarningAndTheSyntheticStream)
{
    struct Row {
        const char *name;
        const char *content;  // nullptr: no file
        std::string warning;  // after the path
    };
    const Row rows[] = {
        {"missing file", nullptr, " (No such file or directory): synthesising samples"},
        {"only comments", "# libgnsensors capture recording, format 1\n", " holds no sample: synthesising samples"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        (void)std::remove(path_.c_str());
        if (row.content != nullptr) {
            WriteText(row.content);
        }
        setenv(gnsensors::host::kReplayPathVariable, path_.c_str(), 1);
        gnsensors::test::LogCapture log;
        const sptr<SimulatedSensorService> service = Start();
        EXPECT_FALSE(service->Replaying());
        const std::string prefix = row.content == nullptr ? "cannot read the replay recording " : "replay recording ";
        EXPECT_EQ(Warnings(log), std::vector<std::string>{prefix + path_ + row.warning});
        // The synthetic stream: the first pass delivers one sample of every sensor, stamped with the pass.
        (void)service->DeliverDue(kReplayStartNs);
        AccSensorDataSet set;
        ASSERT_EQ(GnGetAccSensorDataSet(&set), GNSENSORS_CAPTURE_OK);
        ASSERT_EQ(set.count, 1u);
        EXPECT_EQ(set.records[0].timestamp, kReplayStartNs / kMs);
        EXPECT_EQ(GnStopSensor(), GNSENSORS_CAPTURE_OK);
    }
}

TEST_F(Replay, ABadSpeedIsReportedAndTheOriginalPacingKept)
{
    WriteText("barometer,100,1013.5\nbarometer,150,1013.75\n");
    setenv(gnsensors::host::kReplayPathVariable, path_.c_str(), 1);
    // 1e-400 and -1e-400 underflow: they are no speed of 0. Only the decimal form is a number: no blank, no
    // hexadecimal, and no comma, whatever the locale.
    for (const char *speed : {"fast", "-1", "nan", "inf", "1x", "1e-400", "-1e-400", "1e999", " 2", "0x2", "0,5",
                              "+-1", "2 "}) {
        SCOPED_TRACE(speed);
        setenv(gnsensors::host::kReplaySpeedVariable, speed, 1);
        gnsensors::test::LogCapture log;
        const sptr<SimulatedSensorService> service = Start();
        EXPECT_EQ(Warnings(log), std::vector<std::string>{std::string("GNSENSORS_HOST_REPLAY_SPEED=") + speed +
                                                          " is not a number >= 0: replaying at speed 1"});
        EXPECT_EQ(service->DeliverDue(kReplayStartNs), kReplayStartNs + 50 * kMs);
        EXPECT_EQ(GnStopSensor(), GNSENSORS_CAPTURE_OK);
    }
}

// A host process that set a locale with a decimal comma: the speed and the recording read as in the C locale.
// (With strtod, "0.5" was a bad speed and every row of the recording a bad value.)
TEST_F(Replay, ADecimalCommaLocaleReadsTheSpeedAndTheRecording)
{
    WriteText("barometer,100,1013.5\nbarometer,150,1013.75\n");
    setenv(gnsensors::host::kReplayPathVariable, path_.c_str(), 1);
    const gnsensors::test::CommaDecimalLocale locale;
    if (!locale.Active()) {
        GTEST_SKIP() << locale.Why();
    }
    const struct {
        const char *speed;
        int64_t nextMs;  // the second sample's offset, 50 ms, over the speed
    } rows[] = {{"0.5", 100}, {"+2.5e-1", 200}, {"2", 25}, {"0,5", 50} /* refused: speed 1 */};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.speed);
        setenv(gnsensors::host::kReplaySpeedVariable, row.speed, 1);
        gnsensors::test::LogCapture log;
        const sptr<SimulatedSensorService> service = Start();
        EXPECT_TRUE(service->Replaying());
        EXPECT_EQ(Warnings(log).size(), std::strcmp(row.speed, "0,5") == 0 ? 1u : 0u);
        EXPECT_EQ(service->DeliverDue(kReplayStartNs), kReplayStartNs + row.nextMs * kMs);
        BaroSensorDataSet set;
        ASSERT_EQ(GnGetBaroSensorDataSet(&set), 1);
        ASSERT_EQ(set.count, 1u);
        EXPECT_EQ(set.records[0].x, 1013.5f);
        EXPECT_EQ(GnStopSensor(), 1);
    }
}

// A replay path that is no regular file (a FIFO with no writer, which a blocking open would wait on for
// ever; /dev/zero, which never ends; /dev/urandom) gives one warning that says why, at once, and the
// synthetic stream.
TEST_F(Replay, OnlyARegularFileIsReplayed)
{
    const std::string fifo = path_ + ".fifo";
    (void)std::remove(fifo.c_str());  // left by an interrupted run
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        std::string path;
        const char *why;
    };
    const Row rows[] = {
        {fifo, "not a regular file (a FIFO)"},
        {"/dev/zero", "not a regular file (a character device)"},
        {"/dev/urandom", "not a regular file (a character device)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        setenv(gnsensors::host::kReplayPathVariable, row.path.c_str(), 1);
        gnsensors::test::LogCapture log;
        const sptr<SimulatedSensorService> service = Start();
        EXPECT_FALSE(service->Replaying());
        EXPECT_EQ(Warnings(log), std::vector<std::string>{"replay recording " + row.path + " refused (" + row.why +
                                                          "): synthesising samples"});
        EXPECT_EQ(GnStopSensor(), GNSENSORS_CAPTURE_OK);
    }
    (void)std::remove(fifo.c_str());
}

TEST_F(Replay, BadLinesAreReportedFirstFewThenCounted)
{
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += "thermometer,1,20\n";
    }
    WriteText(text + "barometer,100,1013.5\n");
    setenv(gnsensors::host::kReplayPathVariable, path_.c_str(), 1);
    gnsensors::test::LogCapture log;
    const sptr<SimulatedSensorService> service = Start();
    EXPECT_TRUE(service->Replaying());
    const std::string prefix = "replay recording " + path_;
    std::vector<std::string> expected;
    for (int line = 1; line <= 5; ++line) {
        expected.push_back(prefix + ", line " + std::to_string(line) + " skipped: unknown sensor");
    }
    expected.push_back(prefix + ": 995 more bad lines skipped");
    EXPECT_EQ(Warnings(log), expected);
}

// A path is logged escaped, so that a newline in it forges no log line, and shortened in the middle when
// long, so that the reason after it is kept.
TEST_F(Replay, ThePathIsLoggedEscapedAndTheReasonKept)
{
    const std::string longDir = "/nonexistent/" + std::string(600, 'd');
    struct Row {
        const char *name;
        std::string path;
        std::string shown;
    };
    const Row rows[] = {
        {"a newline and a tab", "/nonexistent/a\nW D002302/Forged: line\tb", "/nonexistent/a\\nW D002302/Forged: line\\tb"},
        {"a backslash and an escape", "/nonexistent/a\\b\x1b[2J", "/nonexistent/a\\\\b\\x1b[2J"},
        {"600 characters", longDir + "/x.csv", "/nonexistent/" + std::string(87, 'd') + "..." + std::string(94, 'd') + "/x.csv"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        setenv(gnsensors::host::kReplayPathVariable, row.path.c_str(), 1);
        gnsensors::test::LogCapture log;
        const sptr<SimulatedSensorService> service = Start();
        EXPECT_EQ(Warnings(log), std::vector<std::string>{"cannot read the replay recording " + row.shown +
                                                          " (No such file or directory): synthesising samples"});
        EXPECT_EQ(GnStopSensor(), GNSENSORS_CAPTURE_OK);
    }
}

TEST_F(Replay, WithoutTheVariableTheServiceSynthesises)
{
    WriteText("barometer,100,1013.5\n");
    setenv(gnsensors::host::kReplayPathVariable, "", 1);  // set but empty: no replay either
    gnsensors::test::LogCapture log;
    const sptr<SimulatedSensorService> service = Start();
    EXPECT_FALSE(service->Replaying());
    EXPECT_TRUE(Warnings(log).empty());
}

}  // namespace

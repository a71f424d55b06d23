// SPDX-License-Identifier: Apache-2.0
#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/sensor_capture.h"
#include "sensor/sample_store.h"
#include "tests/support/capture_test_support.h"
#include "tests/support/log_capture.h"

namespace {

using gnsensors::recording::RecordedSensor;
using gnsensors::test::kLogProgress;
using gnsensors::test::kLogFailure;
using gnsensors::test::kLogNotice;
using gnsensors::test::LinesOf;
using gnsensors::test::LogCapture;
using gnsensors::test::LogLine;

// Sample k of a test: time stamp k and a payload derived from k, so that a record shows which sample it
// holds and whether it holds all of it.
SensorEvent AxisSample(int64_t k)
{
    SensorEvent e;
    std::memset(&e, 0, sizeof e);
    e.timestamp = k;
    e.payload.axis.x = static_cast<float>(k);
    e.payload.axis.y = -static_cast<float>(k);
    e.payload.axis.z = static_cast<float>(k) + 0.25f;
    e.payload.axis.flag = static_cast<uint8_t>(k % 2);
    return e;
}

SensorEvent SixValueSample(int64_t k)
{
    SensorEvent e;
    std::memset(&e, 0, sizeof e);
    e.timestamp = k;
    for (size_t j = 0; j < kSensorEventValues; ++j) {
        e.payload.values[j] = static_cast<float>(k * 8 + static_cast<int64_t>(j));
    }
    return e;
}

bool HoldsAxisSample(const AxisSensorRecord &r)
{
    const SensorEvent e = AxisSample(r.timestamp);
    return r.x == e.payload.axis.x && r.y == e.payload.axis.y && r.z == e.payload.axis.z &&
           r.flag == e.payload.axis.flag && r.reserved[0] == 0 && r.reserved[1] == 0 && r.reserved[2] == 0;
}

bool HoldsSixValueSample(const UncalibGyroRecord &r)
{
    const SensorEvent e = SixValueSample(r.timestamp);
    return std::memcmp(r.values, e.payload.values, sizeof r.values) == 0;
}

// One drained set, reduced to what the tests compare.
struct Snapshot {
    int32_t result;
    uint32_t count;
    uint32_t reserved;
    std::vector<int64_t> stamps;  // every slot's time stamp
    std::vector<bool> whole;      // every slot holds the whole sample its stamp names
    bool allZero;
};

template <typename Set, typename Holds>
Snapshot Take(int32_t (*drain)(Set *), Holds holds)
{
    Set set;
    std::memset(&set, 0xA5, sizeof set);
    Snapshot s{drain(&set), set.count, set.reserved, {}, {}, true};
    for (const auto &record : set.records) {
        s.stamps.push_back(record.timestamp);
        s.whole.push_back(holds(record));
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(&set);
    for (size_t i = 0; i < sizeof set; ++i) {
        s.allZero = s.allZero && bytes[i] == 0;
    }
    return s;
}

struct AppendRow {
    const char *name;
    SaveSensorFn save;
    SensorEvent (*sample)(int64_t k);
    std::function<Snapshot()> drain;
    uint32_t capacity;
    uint32_t kept;
    bool logsCompaction;
};

const std::vector<AppendRow> &AppendRows()
{
    static const std::vector<AppendRow> rows = {
        {"accelerometer", GnSaveAcclSensor, AxisSample, [] { return Take(GnGetAccSensorDataSet, HoldsAxisSample); }, 150, 120,
         false},
        {"gyroscope", GnSaveGyroSensor, AxisSample, [] { return Take(GnGetGyroSensorDataSet, HoldsAxisSample); }, 150, 120,
         false},
        {"uncalibrated gyroscope", GnSaveUncalibGyroSensor, SixValueSample,
         [] { return Take(GnGetUnGyroSensorDataSet, HoldsSixValueSample); }, 150, 120, false},
        {"magnetometer", GnSaveMagSensor, AxisSample, [] { return Take(GnGetMagSensorDataSet, HoldsAxisSample); }, 150, 120,
         false},
        {"barometer", GnSaveBaroSensor, AxisSample, [] { return Take(GnGetBaroSensorDataSet, HoldsAxisSample); }, 75, 60,
         true},
    };
    return rows;
}

class SampleStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        gnsensors::test::ResetCapture();
        SensorStoreSetCapture(true);
    }
    void TearDown() override { gnsensors::test::ResetCapture(); }
};

TEST_F(SampleStore, KeepsTheNewestSamplesOfEachSetInOrder)
{
    for (const AppendRow &row : AppendRows()) {
        const uint32_t cap = row.capacity;
        const uint32_t dropped = row.capacity - row.kept;
        // Save counts around the first and second compactions, and well past them.
        const uint32_t counts[] = {1, cap - 1, cap, cap + 1, cap + dropped, cap + dropped + 1, 3 * cap + 7};
        for (const uint32_t n : counts) {
            SCOPED_TRACE(row.name);
            SCOPED_TRACE(n);
            LogCapture log;
            for (uint32_t k = 1; k <= n; ++k) {
                const SensorEvent e = row.sample(k);
                row.save(&e);
            }
            // The set holds the last n samples until it first overflows; after that, the kept records plus
            // those saved since the last compaction.
            const uint32_t held = n <= cap ? n : row.kept + (n - cap - 1) % dropped + 1;
            const uint32_t compactions = n <= cap ? 0 : 1 + (n - cap - 1) / dropped;
            const Snapshot s = row.drain();
            ASSERT_EQ(s.result, GNSENSORS_CAPTURE_OK);
            ASSERT_EQ(s.count, held);
            EXPECT_EQ(s.reserved, 0u);
            for (uint32_t i = 0; i < held; ++i) {
                EXPECT_EQ(s.stamps[i], static_cast<int64_t>(n - held + 1 + i)) << i;
                EXPECT_TRUE(s.whole[i]) << i;
            }
            if (n == cap + 1) {
                // The move does not clear the vacated tail: slots past the new record keep what they held.
                for (uint32_t i = row.kept + 1; i < cap; ++i) {
                    EXPECT_EQ(s.stamps[i], static_cast<int64_t>(i + 1)) << i;
                }
            }
            const LogLine compaction{kLogProgress, "pressure data delete last 15 record"};
            EXPECT_EQ(LinesOf(log), std::vector<LogLine>(row.logsCompaction ? compactions : 0, compaction));

            const Snapshot again = row.drain();
            EXPECT_EQ(again.result, GNSENSORS_CAPTURE_OK);
            EXPECT_TRUE(again.allZero);
        }
    }
}

TEST_F(SampleStore, StepCounterKeepsOnlyTheLatestValue)
{
    SensorEvent e = AxisSample(0);
    e.timestamp = 17;
    GnSaveStepCounterSensor(&e);
    e.timestamp = 0x123456789ABCDEF0;  // all 64 bits are kept
    GnSaveStepCounterSensor(&e);
    StepSensorDataSet step{-1};
    ASSERT_EQ(GnGetStepSensorDataSet(&step), GNSENSORS_CAPTURE_OK);
    EXPECT_EQ(step.value, 0x123456789ABCDEF0);
    ASSERT_EQ(GnGetStepSensorDataSet(&step), GNSENSORS_CAPTURE_OK);
    EXPECT_EQ(step.value, 0);
}

// The six drains over untyped buffers, for the checks that every drain shares.
struct DrainRow {
    const char *name;
    SaveSensorFn save;
    size_t size;
    std::function<int32_t(void *)> drain;
};

const std::vector<DrainRow> &DrainRows()
{
    static const std::vector<DrainRow> rows = {
        {"accelerometer", GnSaveAcclSensor, 3608, [](void *p) { return GnGetAccSensorDataSet(static_cast<AccSensorDataSet *>(p)); }},
        {"gyroscope", GnSaveGyroSensor, 3608, [](void *p) { return GnGetGyroSensorDataSet(static_cast<GyroSensorDataSet *>(p)); }},
        {"uncalibrated gyroscope", GnSaveUncalibGyroSensor, 4808,
         [](void *p) { return GnGetUnGyroSensorDataSet(static_cast<UnGyroSensorDataSet *>(p)); }},
        {"magnetometer", GnSaveMagSensor, 3608, [](void *p) { return GnGetMagSensorDataSet(static_cast<MagSensorDataSet *>(p)); }},
        {"barometer", GnSaveBaroSensor, 1808, [](void *p) { return GnGetBaroSensorDataSet(static_cast<BaroSensorDataSet *>(p)); }},
        {"step counter", GnSaveStepCounterSensor, 8,
         [](void *p) { return GnGetStepSensorDataSet(static_cast<StepSensorDataSet *>(p)); }},
    };
    return rows;
}

// Drains into a fresh buffer and returns it (empty if the drain refused).
std::vector<unsigned char> Drained(const DrainRow &row)
{
    std::vector<unsigned char> buffer(row.size);
    return row.drain(buffer.data()) == 1 ? buffer : std::vector<unsigned char>{};
}

// The first eight bytes of a drained set: the first record's time stamp, or the step value.
int64_t FirstWord(const std::vector<unsigned char> &set)
{
    int64_t word = 0;
    std::memcpy(&word, set.data(), sizeof word);
    return word;
}

TEST_F(SampleStore, DrainRefusesANullBufferOrCaptureOffAndKeepsTheSet)
{
    for (const DrainRow &row : DrainRows()) {
        SCOPED_TRACE(row.name);
        const SensorEvent e = AxisSample(42);
        row.save(&e);
        std::vector<unsigned char> untouched(row.size, 0xA5);
        {
            LogCapture log;
            EXPECT_EQ(row.drain(nullptr), 0);
            SensorStoreSetCapture(false);
            std::vector<unsigned char> buffer = untouched;
            EXPECT_EQ(row.drain(buffer.data()), 0);
            EXPECT_EQ(buffer, untouched);
            SensorStoreSetCapture(true);
            const LogLine refused{kLogNotice, "param is NULL or not enabled"};
            EXPECT_EQ(LinesOf(log), (std::vector<LogLine>{refused, refused}));
        }
        const std::vector<unsigned char> kept = Drained(row);
        ASSERT_EQ(kept.size(), row.size);
        EXPECT_EQ(FirstWord(kept), 42);
    }
}

TEST_F(SampleStore, SavesDoNotLookAtTheCaptureFlag)
{
    // A start registers the callback before it sets the flag, so samples arrive while it is still clear.
    SensorStoreSetCapture(false);
    for (const DrainRow &row : DrainRows()) {
        const SensorEvent e = AxisSample(5);
        row.save(&e);
    }
    SensorStoreSetCapture(true);
    for (const DrainRow &row : DrainRows()) {
        SCOPED_TRACE(row.name);
        const std::vector<unsigned char> set = Drained(row);
        ASSERT_EQ(set.size(), row.size);
        EXPECT_EQ(FirstWord(set), 5);
    }
}

TEST_F(SampleStore, LockFailureDropsTheSaveOrDrainAndLogsTheResult)
{
    // A mutex that this thread already holds and that reports it: the timed lock fails at once with
    // EDEADLK, as a timed-out lock fails after its 10 s.
    pthread_mutex_t held;
    pthread_mutexattr_t attr;
    ASSERT_EQ(pthread_mutexattr_init(&attr), 0);
    ASSERT_EQ(pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK), 0);
    ASSERT_EQ(pthread_mutex_init(&held, &attr), 0);
    ASSERT_EQ(pthread_mutexattr_destroy(&attr), 0);
    ASSERT_EQ(pthread_mutex_lock(&held), 0);

    struct Row {
        const char *name;
        void *mutex;
        std::vector<LogLine> linesPerCall;  // what each failed save or drain logs
    };
    const Row rows[] = {
        // As after a failed creation: every lock returns 257.
        {"null mutex", nullptr, {{kLogNotice, "lock failed, ret: 101"}}},
        // The lock call fails (-1): the OS layer's own line, then the store's with -1 in hex.
        {"lock call fails",
         &held,
         {{kLogFailure, "pthread_mutex_timedlock_monotonic_np return failure, ret:" + std::to_string(EDEADLK)},
          {kLogNotice, "lock failed, ret: ffffffff"}}},
    };
    for (const Row &failure : rows) {
        SCOPED_TRACE(failure.name);
        for (const DrainRow &row : DrainRows()) {
            const SensorEvent first = AxisSample(7);
            row.save(&first);
        }
        ASSERT_NE(SensorStoreMutex(), nullptr);
        void *mutex = SensorStoreSwapMutex(failure.mutex);
        std::vector<LogLine> expected = failure.linesPerCall;
        expected.insert(expected.end(), failure.linesPerCall.begin(), failure.linesPerCall.end());
        for (const DrainRow &row : DrainRows()) {
            SCOPED_TRACE(row.name);
            LogCapture log;
            const SensorEvent second = AxisSample(8);
            row.save(&second);
            std::vector<unsigned char> buffer(row.size, 0xA5);
            const std::vector<unsigned char> untouched = buffer;
            EXPECT_EQ(row.drain(buffer.data()), 0);
            EXPECT_EQ(buffer, untouched);
            EXPECT_EQ(LinesOf(log), expected);
        }
        SensorStoreSwapMutex(mutex);
        for (const DrainRow &row : DrainRows()) {
            SCOPED_TRACE(row.name);
            const std::vector<unsigned char> set = Drained(row);
            ASSERT_EQ(set.size(), row.size);
            EXPECT_EQ(FirstWord(set), 7);  // the sample saved before the failures, and nothing else
            if (row.size > 8) {
                uint32_t count = 0;
                std::memcpy(&count, set.data() + row.size - 8, sizeof count);
                EXPECT_EQ(count, 1u);
            }
        }
    }
    EXPECT_EQ(pthread_mutex_unlock(&held), 0);
    EXPECT_EQ(pthread_mutex_destroy(&held), 0);
}

TEST_F(SampleStore, DrainsOfAnEmptyStoreReturnZeroedSets)
{
    for (const DrainRow &row : DrainRows()) {
        SCOPED_TRACE(row.name);
        for (int drain = 0; drain < 2; ++drain) {
            const std::vector<unsigned char> set = Drained(row);
            EXPECT_EQ(set, std::vector<unsigned char>(row.size, 0));
        }
    }
}

GnSensorDropCounts DropCounts()
{
    GnSensorDropCounts counts;
    std::memset(&counts, 0xA5, sizeof counts);
    EXPECT_EQ(GnGetSensorDropCounts(&counts), GNSENSORS_CAPTURE_OK);
    return counts;
}

TEST_F(SampleStore, DropCountsAccountForEverySavedRecordAndSurviveReading)
{
    // Row i of AppendRows is slot i of the drop counts. Saves that are not multiples of the compaction
    // step leave a partly filled set, so a count of whole compactions alone would not add up.
    for (size_t slot = 0; slot < AppendRows().size(); ++slot) {
        const AppendRow &row = AppendRows()[slot];
        SCOPED_TRACE(row.name);
        gnsensors::test::ResetCapture();
        SensorStoreSetCapture(true);
        uint64_t saved = 0;
        uint64_t drained = 0;
        for (const uint32_t burst : {row.capacity, row.capacity + 1, 3 * row.capacity + 7, 1u}) {
            for (uint32_t k = 0; k < burst; ++k) {
                const SensorEvent e = row.sample(static_cast<int64_t>(++saved));
                row.save(&e);
            }
            const GnSensorDropCounts before = DropCounts();
            const Snapshot set = row.drain();
            ASSERT_EQ(set.result, GNSENSORS_CAPTURE_OK);
            drained += set.count;
            const GnSensorDropCounts after = DropCounts();
            EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);  // neither reading nor draining clears
            EXPECT_EQ(drained + after.compacted[slot], saved);
            for (size_t other = 0; other < kSensorSlots; ++other) {
                EXPECT_EQ(after.refused[other], 0u) << other;
                if (other != slot) {
                    EXPECT_EQ(after.compacted[other], 0u) << other;
                }
            }
        }
        EXPECT_GT(DropCounts().compacted[slot], 0u);
        SensorStoreClear();  // as a start does
        const GnSensorDropCounts cleared = DropCounts();
        EXPECT_EQ(cleared.compacted[slot], 0u);
    }
}

TEST_F(SampleStore, DropCountsCountStepValuesReplacedBeforeADrain)
{
    StepSensorDataSet step{};
    const int64_t values[] = {3, 4, 5};  // 3 and 4 are replaced before the drain, 5 is drained
    for (const int64_t v : values) {
        SensorEvent e = AxisSample(0);
        e.timestamp = v;
        GnSaveStepCounterSensor(&e);
    }
    ASSERT_EQ(GnGetStepSensorDataSet(&step), GNSENSORS_CAPTURE_OK);
    EXPECT_EQ(step.value, 5);
    EXPECT_EQ(DropCounts().compacted[GN_SENSOR_INDEX_STEP], 2u);
    // A drain with no value waiting and the next single save replace nothing.
    ASSERT_EQ(GnGetStepSensorDataSet(&step), GNSENSORS_CAPTURE_OK);
    SensorEvent e = AxisSample(0);
    e.timestamp = 6;
    GnSaveStepCounterSensor(&e);
    ASSERT_EQ(GnGetStepSensorDataSet(&step), GNSENSORS_CAPTURE_OK);
    EXPECT_EQ(step.value, 6);
    EXPECT_EQ(DropCounts().compacted[GN_SENSOR_INDEX_STEP], 2u);
    // A clear forgets a waiting value: the first save after it replaces nothing.
    GnSaveStepCounterSensor(&e);
    SensorStoreClear();
    GnSaveStepCounterSensor(&e);
    EXPECT_EQ(DropCounts().compacted[GN_SENSOR_INDEX_STEP], 0u);
}

TEST_F(SampleStore, DropCountsRefuseANullBufferOrAFailedLockAndWorkWithCaptureOff)
{
    const SensorEvent e = AxisSample(1);
    for (int k = 0; k < 151; ++k) {
        GnSaveAcclSensor(&e);
    }
    SensorStoreCountRefused(RecordedSensor::kGyroscope);
    // A mutex this thread already holds, which says so: the timed lock fails at once with EDEADLK.
    pthread_mutex_t held;
    pthread_mutexattr_t attr;
    ASSERT_EQ(pthread_mutexattr_init(&attr), 0);
    ASSERT_EQ(pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK), 0);
    ASSERT_EQ(pthread_mutex_init(&held, &attr), 0);
    ASSERT_EQ(pthread_mutexattr_destroy(&attr), 0);
    ASSERT_EQ(pthread_mutex_lock(&held), 0);

    LogCapture log;
    EXPECT_EQ(GnGetSensorDropCounts(nullptr), GNSENSORS_CAPTURE_REFUSED);
    void *mutex = SensorStoreSwapMutex(&held);
    GnSensorDropCounts counts;
    std::memset(&counts, 0xA5, sizeof counts);
    const GnSensorDropCounts untouched = counts;
    EXPECT_EQ(GnGetSensorDropCounts(&counts), GNSENSORS_CAPTURE_REFUSED);
    EXPECT_EQ(std::memcmp(&counts, &untouched, sizeof counts), 0);
    EXPECT_EQ(LinesOf(log),
              (std::vector<LogLine>{{kLogNotice, "param is NULL"},
                                    {kLogFailure, "pthread_mutex_timedlock_monotonic_np return failure, ret:" +
                                                      std::to_string(EDEADLK)},
                                    {kLogNotice, "lock failed, ret: ffffffff"}}));

    // Without a store mutex, as before the first start or after a start that could not create one, no save
    // can count a compaction: the counts are read without a lock and without a word, compactions as zero.
    log.Clear();
    SensorStoreSwapMutex(nullptr);
    const GnSensorDropCounts withoutMutex = DropCounts();
    SensorStoreSwapMutex(mutex);
    EXPECT_TRUE(LinesOf(log).empty());
    for (size_t i = 0; i < GN_CAPTURED_SENSOR_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(withoutMutex.compacted[i], 0u);
        EXPECT_EQ(withoutMutex.refused[i], i == GN_SENSOR_INDEX_GYRO ? 1u : 0u);
    }
    ASSERT_EQ(pthread_mutex_unlock(&held), 0);
    ASSERT_EQ(pthread_mutex_destroy(&held), 0);

    // After a stop the counts of the capture just ended are still there to read.
    SensorStoreSetCapture(false);
    EXPECT_EQ(DropCounts().compacted[GN_SENSOR_INDEX_ACC], 30u);
}

}  // namespace

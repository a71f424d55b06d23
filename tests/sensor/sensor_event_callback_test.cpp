// SPDX-License-Identifier: Apache-2.0
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "gnsensors/sensor_capture.h"
#include "platform/host/hilog.h"
#include "sensor/sensor_event_callback.h"
#include "tests/support/capture_test_support.h"
#include "tests/support/new_counter.h"
#include "tests/support/alloc_failure.h"

namespace {

using gnsensors::test::MakeEvent;
using OHOS::sptr;
using OHOS::HDI::Sensor::V2_0::HdfSensorEvents;

// What the recording save functions received, in fixed storage so that recording allocates nothing.
struct Received {
    int slot;  // 1..6 in SaveSensorCb order
    SensorEvent event;
};
// A save past the sixteenth is discarded and the count stays at 16. The tests here expect at most
// 4 saves between resets, so a larger expectation would need more room.
constexpr size_t kMaxReceived = 16;
Received g_received[kMaxReceived];
size_t g_receivedCount = 0;

// The save functions take just an event, with no context argument, so the slot number is baked in
// as a template argument. That gives six distinct functions, and a test can tell which table entry
// was called. The event is copied so that it can be inspected after OnDataEvent returns.
template <int Slot>
void Record(const SensorEvent *event)
{
    if (g_receivedCount < kMaxReceived) {
        g_received[g_receivedCount++] = Received{Slot, *event};
    }
}

// The template arguments follow the order of the table's fields, which is what makes a recorded
// slot of 4 mean the magnetometer entry and 6 the step counter entry.
constexpr SaveSensorCb kRecordingTable = {Record<1>, Record<2>, Record<3>, Record<4>, Record<5>, Record<6>};

class SensorEventCallbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The record is global and outlives the fixture, so saves from an earlier test would
        // otherwise be counted in this one.
        g_receivedCount = 0;
        callback_ = new SensorEventCallback();
        callback_->SetCallback(kRecordingTable);
    }
    sptr<SensorEventCallback> callback_;
};

// memset clears padding and the unused part of the payload as well, which the byte-for-byte
// comparison in the decoding test depends on.
SensorEvent Zeroed()
{
    SensorEvent e;
    std::memset(&e, 0, sizeof e);
    return e;
}

// The stamp is given in the decoder's output unit: a delivered 7000000 is expected here as 7.
// Fields not set stay zero from Zeroed.
SensorEvent Axis(int64_t ms, float x, float y, float z, uint8_t flag)
{
    SensorEvent e = Zeroed();
    e.timestamp = ms;
    e.payload.axis.x = x;
    e.payload.axis.y = y;
    e.payload.axis.z = z;
    e.payload.axis.flag = flag;
    return e;
}

// Taking the array by reference keeps its length, so sizeof v is the size of six floats. A plain
// pointer parameter would make it the size of a pointer and copy too little.
SensorEvent Six(int64_t ms, const float (&v)[6])
{
    SensorEvent e = Zeroed();
    e.timestamp = ms;
    std::memcpy(e.payload.values, v, sizeof v);
    return e;
}

TEST_F(SensorEventCallbackTest, DecodesEachSensorIntoItsSlot)
{
    struct Row {
        const char *name;
        HdfSensorEvents event;
        int slot;
        SensorEvent expected;  // compared byte for byte: unset payload bytes must be zero
    };
    const float six[6] = {0.1f, -0.2f, 0.3f, 0.004f, -0.005f, 0.006f};
    // Stamps are divided by 1000000 and the remainder is cut off: 1234567890123 gives 1234567,
    // 999999 gives 0, and -1500000 gives -1, where rounding down would give -2.
    const Row rows[] = {
        {"accelerometer", MakeEvent(1, 1234567890123, {1.0f, 2.0f, 9.8f}), 1, Axis(1234567, 1.0f, 2.0f, 9.8f, 0)},
        {"negative stamp truncates toward zero", MakeEvent(1, -1500000, {0.5f, 0.5f, 0.5f}), 1,
         Axis(-1, 0.5f, 0.5f, 0.5f, 0)},
        {"gyroscope", MakeEvent(2, 999999, {0.01f, -0.02f, 0.03f}), 2, Axis(0, 0.01f, -0.02f, 0.03f, 0)},
        {"uncalibrated gyroscope keeps six floats in order",
         MakeEvent(263, 5000000, {six[0], six[1], six[2], six[3], six[4], six[5]}), 3, Six(5, six)},
        {"magnetometer sets the flag", MakeEvent(6, 7000000, {22.0f, 5.0f, -42.0f}), 4, Axis(7, 22.0f, 5.0f, -42.0f, 1)},
        {"barometer takes float 0 only", MakeEvent(8, 8000000, {1013.25f, 25.0f}), 5, Axis(8, 1013.25f, 0, 0, 0)},
        {"longer payload than needed", MakeEvent(1, 9000000, {1.0f, 2.0f, 3.0f, 4.0f}), 1, Axis(9, 1.0f, 2.0f, 3.0f, 0)},
        {"step count truncated into the stamp", MakeEvent(258, 123456789, {42.9f}), 6, [] {
             // For the step counter the count takes the place of the stamp, so 42.9 is expected as
             // timestamp 42. The delivered stamp 123456789 appears nowhere in the result, and the
             // payload stays zero.
             SensorEvent e = Zeroed();
             e.timestamp = 42;
             return e;
         }()},
        {"step count zero", MakeEvent(258, 123456789, {-0.0f}), 6, Zeroed()},
        {"largest step count below 2^63", MakeEvent(258, 0, {9223371487098961920.0f}), 6, [] {
             SensorEvent e = Zeroed();
             // This is 2^63 - 2^39. A float has 24 significant bits, so its neighbours just below
             // 2^63 lie 2^39 apart, and this is the last one that still fits in an int64.
             e.timestamp = 9223371487098961920;
             return e;
         }()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // SetUp runs once per test, not per row, so the record has to be emptied here for the
        // count of 1 below to hold.
        g_receivedCount = 0;
        EXPECT_EQ(callback_->OnDataEvent(row.event), 0);
        // This is an assertion because the checks after it read g_received[0], which would hold an
        // earlier row's event if nothing was saved.
        ASSERT_EQ(g_receivedCount, 1u);
        EXPECT_EQ(g_received[0].slot, row.slot);
        // The memcmp below covers the stamp too, but it can report only that something differs;
        // this check prints both values.
        EXPECT_EQ(g_received[0].event.timestamp, row.expected.timestamp);
        EXPECT_EQ(std::memcmp(&g_received[0].event, &row.expected, sizeof row.expected), 0);
    }
}

TEST_F(SensorEventCallbackTest, DropsWhatItCannotDecodeWithoutReadingPastTheDelivery)
{
    // Events are built with exactly the bytes they deliver, so a read past them is a heap overflow that
    // AddressSanitizer reports.
    auto stated = [](HdfSensorEvents e, uint32_t dataLen) {
        e.dataLen = dataLen;
        return e;
    };
    struct Row {
        const char *name;
        HdfSensorEvents event;
        int refusedSlot;  // the drop counts' slot that counts it; kNone for sensors capture does not serve
    };
    constexpr int kNone = -1;
    const Row rows[] = {
        {"id 3", MakeEvent(3, 0, {1, 2, 3}), kNone},
        {"id 4", MakeEvent(4, 0, {1, 2, 3}), kNone},
        {"id 5", MakeEvent(5, 0, {1, 2, 3}), kNone},
        {"id 7", MakeEvent(7, 0, {1, 2, 3}), kNone},
        {"id 0", MakeEvent(0, 0, {1, 2, 3}), kNone},
        {"id above 263", MakeEvent(264, 0, {1, 2, 3, 4, 5, 6}), kNone},
        {"negative id", MakeEvent(-1, 0, {1, 2, 3}), kNone},
        {"stated length beyond the delivered bytes", stated(MakeEvent(1, 0, {1, 2}), 12), GN_SENSOR_INDEX_ACC},
        {"no bytes delivered", stated(MakeEvent(8, 0, {}), 4), GN_SENSOR_INDEX_BARO},
        {"accelerometer stated 8 bytes", stated(MakeEvent(1, 0, {1, 2, 3}), 8), GN_SENSOR_INDEX_ACC},
        {"gyroscope delivered 8 bytes", MakeEvent(2, 0, {1, 2}), GN_SENSOR_INDEX_GYRO},
        {"magnetometer delivered 11 bytes", [] {
             HdfSensorEvents e = MakeEvent(6, 0, {1, 2, 3});
             e.data.resize(11);
             e.dataLen = 11;
             return e;
         }(), GN_SENSOR_INDEX_MAG},
        {"uncalibrated gyroscope delivered 20 bytes", MakeEvent(263, 0, {1, 2, 3, 4, 5}), GN_SENSOR_INDEX_UNCALIB_GYRO},
        {"barometer stated 0 bytes", stated(MakeEvent(8, 0, {1013}), 0), GN_SENSOR_INDEX_BARO},
        {"step counter stated 0 bytes", stated(MakeEvent(258, 0, {3}), 0), GN_SENSOR_INDEX_STEP},
        {"negative step count", MakeEvent(258, 0, {-1.0f}), GN_SENSOR_INDEX_STEP},
        {"step count NaN", MakeEvent(258, 0, {std::numeric_limits<float>::quiet_NaN()}), GN_SENSOR_INDEX_STEP},
        {"step count infinite", MakeEvent(258, 0, {std::numeric_limits<float>::infinity()}), GN_SENSOR_INDEX_STEP},
        {"step count 2^63 has no int64", MakeEvent(258, 0, {9223372036854775808.0f}), GN_SENSOR_INDEX_STEP},
    };
    gnsensors::test::ResetCapture();  // the drop counts start from zero
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        GnSensorDropCounts before;
        ASSERT_EQ(GnGetSensorDropCounts(&before), GNSENSORS_CAPTURE_OK);
        g_receivedCount = 0;
        EXPECT_EQ(callback_->OnDataEvent(row.event), 0);
        EXPECT_EQ(g_receivedCount, 0u);
        GnSensorDropCounts after;
        ASSERT_EQ(GnGetSensorDropCounts(&after), GNSENSORS_CAPTURE_OK);
        for (int slot = 0; slot < GN_CAPTURED_SENSOR_COUNT; ++slot) {
            EXPECT_EQ(after.refused[slot] - before.refused[slot], slot == row.refusedSlot ? 1u : 0u) << slot;
            EXPECT_EQ(after.compacted[slot], 0u) << slot;
        }
    }
    // A decodable event of each sensor is no refusal.
    GnSensorDropCounts before;
    ASSERT_EQ(GnGetSensorDropCounts(&before), GNSENSORS_CAPTURE_OK);
    for (const int32_t id : {1, 2, 263, 6, 8, 258}) {
        EXPECT_EQ(callback_->OnDataEvent(MakeEvent(id, 0, {1, 2, 3, 4, 5, 6})), 0);
    }
    GnSensorDropCounts after;
    ASSERT_EQ(GnGetSensorDropCounts(&after), GNSENSORS_CAPTURE_OK);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    gnsensors::test::ResetCapture();
}

TEST_F(SensorEventCallbackTest, SetCallbackReplacesTheTableAndAnEmptyTableCallsNothing)
{
    // The event sent next is decodable, so the empty table alone is what keeps it from being
    // saved.
    const sptr<SensorEventCallback> fresh = new SensorEventCallback();
    EXPECT_EQ(fresh->OnDataEvent(MakeEvent(1, 0, {1, 2, 3})), 0);  // created with no save functions

    SaveSensorCb swapped = kRecordingTable;
    // Slot 6 is not where an accelerometer event normally lands, so a recorded 6 shows that the
    // new table was used and a 1 would show the old one.
    swapped.saveAccl = Record<6>;
    callback_->SetCallback(swapped);
    callback_->OnDataEvent(MakeEvent(1, 0, {1, 2, 3}));
    ASSERT_EQ(g_receivedCount, 1u);
    EXPECT_EQ(g_received[0].slot, 6);
}

TEST_F(SensorEventCallbackTest, DecodingAllocatesNothing)
{
    // The events are built before counting starts, because filling their data needs heap memory of
    // its own. Id 99 is not a served sensor, so the refusal path is measured too, and 4 of the 5
    // events are saved.
    const HdfSensorEvents events[] = {
        MakeEvent(1, 1, {1, 2, 3}), MakeEvent(263, 2, {1, 2, 3, 4, 5, 6}), MakeEvent(8, 3, {1013}),
        MakeEvent(258, 4, {5}), MakeEvent(99, 5, {1}),
    };
    size_t newCalls;
    // A failAt of 0 makes no allocation fail, since attempts are numbered from 1; the scope just
    // counts. It sees malloc, calloc and realloc calls from statically linked objects, so operator
    // new gets a counter of its own.
    gnsensors::test::AllocationScope scope(0);
    {
        const gnsensors::test::NewCallCounter counter;
        for (const HdfSensorEvents &e : events) {
            callback_->OnDataEvent(e);
        }
        newCalls = counter.Calls();
    }
    // Counting ends before the expectations run, so that any allocation the test framework makes
    // is not charged to the decoder.
    const gnsensors::test::AllocationReport report = scope.End();
    EXPECT_EQ(g_receivedCount, 4u);
    EXPECT_EQ(report.attempts, 0u);
    EXPECT_EQ(newCalls, 0u);
}

// Counts the lines logged while it is installed, in fixed storage (a capture would allocate).
size_t g_linesLogged = 0;
void CountLine(const gnsensors::host::LogRecord & /*record*/, void * /*context*/) { ++g_linesLogged; }

TEST(SensorEventCallbackPath, DecodingAndSavingAllocateNothing)
{
    gnsensors::test::ResetCapture();
    SensorStoreSetCapture(true);
    const sptr<SensorEventCallback> callback = new SensorEventCallback();
    callback->SetCallback(SaveSensorCb{GnSaveAcclSensor, GnSaveGyroSensor, GnSaveUncalibGyroSensor, GnSaveMagSensor,
                                       GnSaveBaroSensor, GnSaveStepCounterSensor});
    const HdfSensorEvents events[] = {
        MakeEvent(1, 1000000, {1, 2, 3}), MakeEvent(2, 1000000, {1, 2, 3}), MakeEvent(263, 1000000, {1, 2, 3, 4, 5, 6}),
        MakeEvent(6, 1000000, {1, 2, 3}), MakeEvent(258, 1000000, {5}),
    };
    // One barometer sample past its capacity, so that the path includes a compaction and its log line.
    const HdfSensorEvents pressure = MakeEvent(8, 1000000, {1013});
    constexpr int kPressureSamples = GN_BARO_SET_CAPACITY + 1;

    g_linesLogged = 0;
    gnsensors::host::SetLogSink(CountLine, nullptr);
    size_t newCalls;
    gnsensors::test::AllocationScope scope(0);
    {
        const gnsensors::test::NewCallCounter counter;
        for (const HdfSensorEvents &e : events) {
            callback->OnDataEvent(e);
        }
        for (int i = 0; i < kPressureSamples; ++i) {
            callback->OnDataEvent(pressure);
        }
        newCalls = counter.Calls();
    }
    const gnsensors::test::AllocationReport report = scope.End();
    gnsensors::host::SetLogSink(nullptr, nullptr);
    EXPECT_EQ(report.attempts, 0u);
    EXPECT_EQ(newCalls, 0u);
    EXPECT_EQ(g_linesLogged, 1u);  // the compaction

    // Every sample reached its set.
    static AccSensorDataSet acc;
    static UnGyroSensorDataSet unGyro;
    static BaroSensorDataSet baro;
    static StepSensorDataSet step;
    ASSERT_EQ(GnGetAccSensorDataSet(&acc), GNSENSORS_CAPTURE_OK);
    ASSERT_EQ(GnGetUnGyroSensorDataSet(&unGyro), GNSENSORS_CAPTURE_OK);
    ASSERT_EQ(GnGetBaroSensorDataSet(&baro), GNSENSORS_CAPTURE_OK);
    ASSERT_EQ(GnGetStepSensorDataSet(&step), GNSENSORS_CAPTURE_OK);
    EXPECT_EQ(acc.count, 1u);
    EXPECT_EQ(unGyro.count, 1u);
    EXPECT_EQ(baro.count, 61u);
    EXPECT_EQ(step.value, 5);
    gnsensors::test::ResetCapture();
}

TEST_F(SensorEventCallbackTest, KeepsTheInterfaceDefaults)
{
    uint32_t major = 0;
    // Both variables start with values other than the expected 2 and 0, so a GetVersion that wrote
    // nothing would fail both checks.
    uint32_t minor = 7;
    EXPECT_EQ(callback_->GetVersion(major, minor), 0);
    EXPECT_EQ(major, 2u);
    EXPECT_EQ(minor, 0u);
    EXPECT_FALSE(callback_->IsProxy());
    EXPECT_EQ(callback_->GetDesc(), u"ohos.hdi.sensor.v2_0.ISensorCallback");
    EXPECT_EQ(OHOS::HDI::Sensor::V2_0::ISensorInterface::metaDescriptor_, u"ohos.hdi.sensor.v2_0.ISensorInterface");
}

TEST(NewCallCounter, SeesAnAllocation)
{
    // The counter behind DecodingAllocatesNothing must notice a heap allocation, or that test proves nothing.
    size_t calls;
    {
        const gnsensors::test::NewCallCounter counter;
        // A hundred characters exceed the buffer that common standard libraries keep inside the
        // string object, so this has to go to the heap.
        const std::string s(100, 'x');
        calls = counter.Calls();
    }
    EXPECT_GE(calls, 1u);
}

}  // namespace

// SPDX-License-Identifier: Apache-2.0
// Covers sensor/capture_control.cpp, sensor/sensor_event_callback.cpp and sensor/sample_store.cpp together:
// events delivered on the service's thread while the engine drains, every sample drained once or dropped,
// and every drop counted exactly in the drop counts.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/sensor_capture.h"
#include "tests/support/capture_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/scripted_sensor_service.h"

namespace {

using gnsensors::test::ScriptedSensorService;
using OHOS::sptr;
using OHOS::HDI::Sensor::V2_0::HdfSensorEvents;

constexpr auto kStressDuration = std::chrono::seconds(2);
constexpr int64_t kMaxSamplesPerSensor = int64_t{1} << 23;  // step counts stay exact in a float
constexpr int64_t kPayloadPeriod = int64_t{1} << 20;         // payload values stay exact in a float

// Sample k of a sensor: stamped k ms, its floats derived from k, so that a drained record shows which
// sample it is and whether it was copied whole.
float Base(int64_t k) { return static_cast<float>(k % kPayloadPeriod); }

void Fill(HdfSensorEvents &e, int32_t sensorId, int64_t k, size_t floats)
{
    e.sensorId = sensorId;
    e.timestamp = k * 1000000;
    e.data.resize(floats * sizeof(float));
    e.dataLen = static_cast<uint32_t>(e.data.size());
    for (size_t i = 0; i < floats; ++i) {
        // The step counter's float 0 is its count; the others carry k's pattern.
        const float v = sensorId == 258 ? static_cast<float>(k)
                                        : Base(k) * (i % 2 == 0 ? 1.0f : -1.0f) + 0.5f * static_cast<float>(i);
        std::memcpy(e.data.data() + i * sizeof v, &v, sizeof v);
    }
}

bool WholeAxisWithFlag(const AxisSensorRecord &r, uint8_t flag)
{
    const float b = Base(r.timestamp);
    return r.x == b && r.y == -b + 0.5f && r.z == b + 1.0f && r.flag == flag;
}

bool WholeAxis(const AxisSensorRecord &r) { return WholeAxisWithFlag(r, 0); }

bool WholeMag(const AxisSensorRecord &r) { return WholeAxisWithFlag(r, 1); }

bool WholeSix(const UncalibGyroRecord &r)
{
    const float b = Base(r.timestamp);
    for (int i = 0; i < 6; ++i) {
        if (r.values[i] != b * (i % 2 == 0 ? 1.0f : -1.0f) + 0.5f * static_cast<float>(i)) {
            return false;
        }
    }
    return true;
}

// What one set's drains returned, in drain order.
struct Stream {
    std::vector<int64_t> stamps;
    std::vector<size_t> batchStarts;  // index in stamps of each non-empty drain's first record
    size_t torn = 0;                  // records whose payload does not belong to their stamp
    size_t refused = 0;
};

template <typename Set, typename Whole>
void DrainInto(int32_t (*drain)(Set *), Whole whole, Stream &stream)
{
    Set set;
    if (drain(&set) != 1) {
        ++stream.refused;
        return;
    }
    if (set.count > 0) {
        stream.batchStarts.push_back(stream.stamps.size());
    }
    for (uint32_t i = 0; i < set.count && i < sizeof set.records / sizeof set.records[0]; ++i) {
        stream.stamps.push_back(set.records[i].timestamp);
        stream.torn += whole(set.records[i]) ? 0u : 1u;
    }
}

// Checks that stream holds samples 1..delivered once each, in order, except for whole compactions of
// `dropped` records lost before a drain; returns the number of compactions.
int64_t CheckStream(const char *name, const Stream &stream, int64_t delivered, int64_t dropped)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(stream.torn, 0u);
    EXPECT_EQ(stream.refused, 0u);
    int64_t compactions = 0;
    int64_t previous = 0;
    size_t nextBatch = 0;
    for (size_t i = 0; i < stream.stamps.size(); ++i) {
        const int64_t gap = stream.stamps[i] - previous - 1;
        const bool batchStart = nextBatch < stream.batchStarts.size() && stream.batchStarts[nextBatch] == i;
        nextBatch += batchStart ? 1 : 0;
        if (gap != 0) {
            // Only the oldest records of a drain can be missing, and only in whole compactions.
            EXPECT_TRUE(batchStart) << i;
            EXPECT_GT(gap, 0) << i;
            EXPECT_EQ(gap % dropped, 0) << i;
            if (!batchStart || gap < 0 || gap % dropped != 0) {
                return compactions;  // one report is enough
            }
            compactions += gap / dropped;
        }
        previous = stream.stamps[i];
    }
    EXPECT_EQ(previous, delivered);  // the last sample is in the final drain
    EXPECT_EQ(static_cast<int64_t>(stream.stamps.size()) + compactions * dropped, delivered);
    return compactions;
}

TEST(CaptureStress, EverySampleIsDrainedOnceInOrderOrDroppedByACompaction)
{
    gnsensors::test::ResetCapture();
    const sptr<ScriptedSensorService> service = new ScriptedSensorService();
    const auto provided = service->Provide();
    gnsensors::test::LogCapture log;
    ASSERT_EQ(GnStartSensor(), GNSENSORS_CAPTURE_OK);

    // The service's thread delivers samples of the six sensors in turn, as fast as it can, with every 97th
    // event a payload one float short, which decoding refuses; this thread drains all six sets in a loop.
    struct Feed {
        int32_t sensorId;
        size_t floats;
        int64_t delivered;  // decodable samples, stamped 1..delivered
        uint64_t refused;   // short payloads
    };
    Feed feeds[] = {{1, 3, 0, 0}, {2, 3, 0, 0}, {263, 6, 0, 0}, {6, 3, 0, 0}, {8, 1, 0, 0}, {258, 1, 0, 0}};
    constexpr size_t kFeeds = sizeof feeds / sizeof feeds[0];
    constexpr size_t kShortEvery = 97;  // prime to the six feeds, so every sensor gets its short payloads
    std::atomic<bool> stop{false};
    size_t turn = 0;
    service->StartInjecting([&](HdfSensorEvents &e) {
        const size_t t = turn++;
        Feed &feed = feeds[t % kFeeds];
        if (stop.load(std::memory_order_relaxed) || feed.delivered == kMaxSamplesPerSensor) {
            return false;
        }
        if (t % kShortEvery == kShortEvery - 1) {
            Fill(e, feed.sensorId, feed.delivered + 1, feed.floats - 1);
            ++feed.refused;
            return true;
        }
        Fill(e, feed.sensorId, ++feed.delivered, feed.floats);
        return true;
    });

    Stream acc;
    Stream gyro;
    Stream unGyro;
    Stream mag;
    Stream baro;
    std::vector<int64_t> steps;
    auto drainAll = [&] {
        DrainInto(GnGetAccSensorDataSet, WholeAxis, acc);
        DrainInto(GnGetGyroSensorDataSet, WholeAxis, gyro);
        DrainInto(GnGetUnGyroSensorDataSet, WholeSix, unGyro);
        DrainInto(GnGetMagSensorDataSet, WholeMag, mag);
        DrainInto(GnGetBaroSensorDataSet, [](const AxisSensorRecord &r) {
            return r.x == Base(r.timestamp) && r.y == 0 && r.z == 0 && r.flag == 0;
        }, baro);
        StepSensorDataSet step;
        ASSERT_EQ(GnGetStepSensorDataSet(&step), GNSENSORS_CAPTURE_OK);
        if (step.value != 0) {
            steps.push_back(step.value);
        }
    };
    const auto end = std::chrono::steady_clock::now() + kStressDuration;
    while (std::chrono::steady_clock::now() < end) {
        drainAll();
    }
    stop = true;
    service->JoinInjector();
    drainAll();

    EXPECT_GT(feeds[0].delivered, 0);
    const int64_t compactions[] = {
        CheckStream("accelerometer", acc, feeds[0].delivered, 30),
        CheckStream("gyroscope", gyro, feeds[1].delivered, 30),
        CheckStream("uncalibrated gyroscope", unGyro, feeds[2].delivered, 30),
        CheckStream("magnetometer", mag, feeds[3].delivered, 30),
        CheckStream("barometer", baro, feeds[4].delivered, 15),
    };
    const int64_t baroCompactions = compactions[4];
    size_t compactionLines = 0;
    for (const std::string &text : log.Texts()) {
        compactionLines += text == "pressure data delete last 15 record" ? 1u : 0u;
    }
    EXPECT_EQ(static_cast<int64_t>(compactionLines), baroCompactions);
    // The step value is the latest count at each drain: rising, and ending at the last one delivered.
    for (size_t i = 1; i < steps.size(); ++i) {
        EXPECT_GT(steps[i], steps[i - 1]) << i;
    }
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), feeds[5].delivered);

    // Drained plus counted as discarded is what was delivered, for every sensor; the refusals are exact.
    GnSensorDropCounts counts;
    ASSERT_EQ(GnGetSensorDropCounts(&counts), GNSENSORS_CAPTURE_OK);
    const Stream *streams[] = {&acc, &gyro, &unGyro, &mag, &baro};
    const int64_t dropped[] = {30, 30, 30, 30, 15};
    for (size_t slot = 0; slot < kFeeds; ++slot) {
        SCOPED_TRACE(slot);
        const uint64_t drained = slot < 5 ? streams[slot]->stamps.size() : steps.size();
        EXPECT_EQ(drained + counts.compacted[slot], static_cast<uint64_t>(feeds[slot].delivered));
        if (slot < 5) {
            EXPECT_EQ(counts.compacted[slot], static_cast<uint64_t>(compactions[slot] * dropped[slot]));
        }
        EXPECT_GT(feeds[slot].refused, 0u);
        EXPECT_EQ(counts.refused[slot], feeds[slot].refused);
    }

    EXPECT_EQ(GnStopSensor(), GNSENSORS_CAPTURE_OK);
    gnsensors::test::ResetCapture();
}

}  // namespace

/*
 * Puts the process-wide capture state back to idle between tests, and builds the events, clock
 * readings and reduced log lines that tests compare.
 */
#include "tests/sensor/capture_test_support.h"

#include <ctime>
#include <cstring>

#include <gtest/gtest.h>

#include "sensor/sensor_manager.h"

namespace gnsensors::test {

std::vector<LogLine> LinesOf(const LogCapture &log)
{
    std::vector<LogLine> lines;
    for (const CapturedLine &line : log.Lines()) {
        // These checks are non-fatal, so a line with a wrong type, domain or tag is reported yet
        // still returned, keeping the caller's comparison complete.
        EXPECT_EQ(line.type, 3u) << line.text;
        EXPECT_EQ(line.domain, 0xD002302u) << line.text;
        EXPECT_EQ(line.tag, "TavoLog") << line.text;
        lines.push_back(LogLine{line.level, line.text});
    }
    return lines;
}

void ResetCapture()
{
    SensorStoreSetCapture(false);
    SensorStoreCreateMutex();
    SensorStoreClear();
    for (SensorConfig &row : g_sensorCfg) {
        row.supported = false;
    }
    GnSensorManager *manager = GnSensorManager::GetInstance();
    // A failure here returns from this function only; the calling test runs on with the manager
    // not reset.
    ASSERT_NE(manager, nullptr);
    manager->sensorInterface = nullptr;
    manager->sensorsEnabled = false;
}

OHOS::HDI::Sensor::V2_0::HdfSensorEvents MakeEvent(int32_t sensorId, int64_t timestampNs,
                                                   std::initializer_list<float> floats)
{
    OHOS::HDI::Sensor::V2_0::HdfSensorEvents event;
    event.sensorId = sensorId;
    event.timestamp = timestampNs;
    event.data.resize(floats.size() * sizeof(float));
    size_t offset = 0;
    for (const float f : floats) {
        // Copied bytewise because the buffer holds bytes, not floats; three floats land at offsets
        // 0, 4 and 8, giving dataLen 12.
        std::memcpy(event.data.data() + offset, &f, sizeof f);
        offset += sizeof f;
    }
    event.dataLen = static_cast<uint32_t>(event.data.size());
    return event;
}

int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, so a 32-bit tv_sec cannot overflow.
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace gnsensors::test

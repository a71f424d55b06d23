// SPDX-License-Identifier: Apache-2.0
#include "tests/support/capture_test_support.h"

#include <ctime>
#include <cstring>

#include <gtest/gtest.h>

#include "sensor/capture_control.h"

namespace gnsensors::test {

namespace {

// The format dictionary holds one 11-byte "%{public}s" per level, in level order; and the HiLog level of
// each of the library's levels.
constexpr uint32_t kDictionaryEntryBytes = 11;
// Indexed by the library's level. The value 5 stands twice, so the lookup works only from level to
// HiLog level, and the length sets the bound that LinesOf checks.
constexpr uint32_t kHiLogLevelOf[] = {3, 4, 5, 5, 7};
constexpr uint32_t kLevels = sizeof kHiLogLevelOf / sizeof kHiLogLevelOf[0];

}  // namespace

std::vector<LogLine> LinesOf(const LogCapture &log)
{
    std::vector<LogLine> lines;
    for (const CapturedLine &line : log.Lines()) {
        EXPECT_EQ(line.type, 3u) << line.text;
        EXPECT_EQ(line.domain, 0xD002302u) << line.text;
        EXPECT_EQ(line.tag, "TavoLog") << line.text;
        EXPECT_EQ(line.formatOffset % kDictionaryEntryBytes, 0u) << line.text;
        // An offset of 22 gives 22 / 11 = level 2, for which the table expects HiLog level 5.
        const uint32_t level = line.formatOffset / kDictionaryEntryBytes;
        EXPECT_LT(level, kLevels) << line.text;
        // EXPECT_LT records a failure without returning, so this test keeps an unknown level from
        // reading past the table. The line is still added below.
        if (level < kLevels) {
            EXPECT_EQ(line.level, kHiLogLevelOf[level]) << line.text;
        }
        lines.push_back(LogLine{static_cast<int32_t>(level), line.text});
    }
    return lines;
}

void ResetCapture() { (void)SensorCaptureReset(CaptureReset::kKeepObjects); }

OHOS::HDI::Sensor::V2_0::HdfSensorEvents MakeEvent(int32_t sensorId, int64_t timestampNs,
                                                   std::initializer_list<float> floats)
{
    OHOS::HDI::Sensor::V2_0::HdfSensorEvents event;
    event.sensorId = sensorId;
    event.timestamp = timestampNs;
    // Sized in bytes before the copies: two floats give 8 bytes and a dataLen of 8, and an empty
    // list gives 0.
    event.data.resize(floats.size() * sizeof(float));
    size_t offset = 0;
    for (const float f : floats) {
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
    // The cast comes before the multiplication so that the product is computed in 64 bits.
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace gnsensors::test

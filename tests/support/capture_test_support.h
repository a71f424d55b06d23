// SPDX-License-Identifier: Apache-2.0
// Shared helpers of the sensor capture tests: resetting the process-wide capture state, building events,
// and comparing log lines by HiLog level and text.
#ifndef GNSENSORS_TESTS_SUPPORT_CAPTURE_TEST_SUPPORT_H
#define GNSENSORS_TESTS_SUPPORT_CAPTURE_TEST_SUPPORT_H

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/sensor_interface.h"
#include "sensor/sample_store.h"
#include "tests/support/log_capture.h"

namespace gnsensors::test {

// The library's own log levels. HiLog shows levels 2 and 3 alike (both at warning), so LinesOf tells them
// apart by the format-dictionary offset each line was logged with, which differs per level.
constexpr int32_t kLogProgress = 1;  // HiLog info
constexpr int32_t kLogNotice = 2;    // HiLog warning
constexpr int32_t kLogFailure = 3;   // HiLog warning

struct LogLine {
    int32_t level;  // the library's level, 0..4
    std::string text;
    bool operator==(const LogLine &o) const { return level == o.level && text == o.text; }
};
inline std::ostream &operator<<(std::ostream &os, const LogLine &l) { return os << l.level << " \"" << l.text << "\""; }

// The captured lines as the library's level and text, after checking that each has the library's type,
// domain and tag, and the HiLog level and dictionary offset of its level.
std::vector<LogLine> LinesOf(const LogCapture &log);

// Capture off, the store mutex created and all sets empty, no sensor marked as offered, and the
// manager singleton disconnected with its sensors counted as off (its callback is kept, as in the library):
// SensorCaptureReset(CaptureReset::kKeepObjects), the library's one way back.
void ResetCapture();

// An event as a service delivers it: the floats packed little-endian, dataLen their packed length.
OHOS::HDI::Sensor::V2_0::HdfSensorEvents MakeEvent(int32_t sensorId, int64_t timestampNs,
                                                   std::initializer_list<float> floats);

// The monotonic clock in ns, as the services stamp samples.
int64_t MonotonicNs();

}  // namespace gnsensors::test

#endif  // GNSENSORS_TESTS_SUPPORT_CAPTURE_TEST_SUPPORT_H

// SPDX-License-Identifier: Apache-2.0
// Captures the library's log lines for the lifetime of the object (the host log sink).
#ifndef GNSENSORS_TESTS_SUPPORT_LOG_CAPTURE_H
#define GNSENSORS_TESTS_SUPPORT_LOG_CAPTURE_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace gnsensors::test {

struct CapturedLine {
    uint32_t type;
    uint32_t level;  // HiLog level
    uint32_t domain;
    std::string tag;
    uint32_t buildIdWord;
    uint32_t formatOffset;
    std::string text;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<CapturedLine> Lines() const;
    std::vector<std::string> Texts() const;
    void Clear();

private:
    mutable std::mutex mutex_;  // guards lines_: the library logs from its callback thread too
    std::vector<CapturedLine> lines_;
    friend struct LogCaptureAccess;
};

}  // namespace gnsensors::test

#endif  // GNSENSORS_TESTS_SUPPORT_LOG_CAPTURE_H

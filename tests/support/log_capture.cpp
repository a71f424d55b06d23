// SPDX-License-Identifier: Apache-2.0
#include "tests/support/log_capture.h"

#include "platform/host/hilog.h"

namespace gnsensors::test {

// The constructor registers Sink with the object as its context, Sink copies each record into
// lines_ under the mutex, and the destructor removes the registration. Readers get a copy made
// under the same lock, so they can walk it while other threads log.
struct LogCaptureAccess {
    static void Sink(const host::LogRecord &record, void *context)
    {
        auto *self = static_cast<LogCapture *>(context);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->lines_.push_back(CapturedLine{record.type, record.level, record.domain, record.tag, record.buildIdWord,
                                            record.formatOffset, record.text});
    }
};

LogCapture::LogCapture() { host::SetLogSink(&LogCaptureAccess::Sink, this); }

LogCapture::~LogCapture() { host::SetLogSink(nullptr, nullptr); }

std::vector<CapturedLine> LogCapture::Lines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<std::string> LogCapture::Texts() const
{
    std::vector<std::string> texts;
    // Lines() takes mutex_ itself, so it must not be held here: std::mutex is not recursive.
    for (const CapturedLine &line : Lines()) {
        texts.push_back(line.text);
    }
    return texts;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

}  // namespace gnsensors::test

// SPDX-License-Identifier: Apache-2.0
#include "platform/host/replay_stream.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/host/hilog.h"
#include "recording/reader.h"
#include "securec.h"

namespace gnsensors::host {
namespace {

using recording::BadLine;
using recording::RecordedSample;
using recording::RecordedSensor;
using recording::Recording;

constexpr int64_t kUnscheduled = std::numeric_limits<int64_t>::min();
constexpr int64_t kNsPerMs = 1000000;
// The latest a replayed sample may fall due after the replay's start, in ns: far below INT64_MAX less any
// monotonic time, whatever the speed factor.
constexpr double kReplayMaxDelayNs = 4e18;

// The service's warnings: HiLog core log type and warning level, in the library's log domain.
constexpr uint32_t kLogTypeCore = 3;
constexpr uint32_t kLogLevelWarn = 5;
constexpr uint32_t kSimLogDomain = 0xD002302;
constexpr size_t kWarningSize = 512;

void Warn(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void Warn(const char *fmt, ...)
{
    char text[kWarningSize];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    if (n >= 0) {
        (void)HiLogPrintDict(kLogTypeCore, kLogLevelWarn, kSimLogDomain, kSimLogTag, nullptr, "%s", text);
    }
}

// A text from outside (a path, an environment variable) as a log line shows it: every byte below 0x20,
// 0x7f and the backslash escaped (\n, \r, \t, \\, else \xHH), so that no text forges a line or hides
// a character; and a text whose escaped form is longer than kShown characters shown as its first and last
// kShown / 2 with "..." between, so that a long path leaves room for the reason after it.
struct LoggedText {
    static constexpr size_t kShown = 200;
    char text[kShown + 4];

    explicit LoggedText(const char *raw)
    {
        const size_t length = std::strlen(raw);
        size_t escaped = 0;
        for (size_t i = 0; i < length; ++i) {
            escaped += Width(raw[i]);
        }
        if (escaped <= kShown) {
            (void)Put(raw, length, 0);
            return;
        }
        // The head: whole escapes up to kShown / 2 characters; the tail likewise, counted from the end.
        size_t head = 0;
        size_t used = 0;
        while (used + Width(raw[head]) <= kShown / 2) {
            used += Width(raw[head++]);
        }
        size_t tail = length;
        used = 0;
        while (used + Width(raw[tail - 1]) <= kShown / 2) {
            used += Width(raw[--tail]);
        }
        size_t at = Put(raw, head, 0);
        std::memcpy(text + at, "...", 3);
        at += 3;
        (void)Put(raw + tail, length - tail, at);
    }

private:
    static size_t Width(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        if (u == '\\' || u == '\n' || u == '\r' || u == '\t') {
            return 2;
        }
        return u < 0x20 || u == 0x7f ? 4 : 1;
    }

    // Writes the escaped form of raw[0, length) at text + at, terminated; returns where it ends.
    size_t Put(const char *raw, size_t length, size_t at)
    {
        static const char kHex[] = "0123456789abcdef";
        for (size_t i = 0; i < length; ++i) {
            const auto u = static_cast<unsigned char>(raw[i]);
            const char *pair = u == '\\' ? "\\\\" : u == '\n' ? "\\n" : u == '\r' ? "\\r" : u == '\t' ? "\\t" : nullptr;
            if (pair != nullptr) {
                text[at++] = pair[0];
                text[at++] = pair[1];
            } else if (u < 0x20 || u == 0x7f) {
                text[at++] = '\\';
                text[at++] = 'x';
                text[at++] = kHex[u >> 4];
                text[at++] = kHex[u & 0xf];
            } else {
                text[at++] = raw[i];
            }
        }
        text[at] = '\0';
        return at;
    }
};

// The speed factor GNSENSORS_HOST_REPLAY_SPEED gives: a finite decimal number >= 0 (an optional '+', digits
// with an optional point and exponent, as C's strtod of the C locale reads them) that is neither too large nor
// too small for a double (1e-400 would be taken as 0, as fast as possible); 1 when unset or bad. std::from_chars
// reads the C locale's form whatever the host process's LC_NUMERIC, so that "0.5" means a half everywhere.
double ReplaySpeed()
{
    const char *text = std::getenv(kReplaySpeedVariable);
    if (text == nullptr || *text == '\0') {
        return 1.0;
    }
    const char *begin = text + (*text == '+' ? 1 : 0);  // from_chars takes no plus sign
    const char *end = text + std::strlen(text);
    double speed = 0.0;
    const std::from_chars_result read = std::from_chars(begin, end, speed, std::chars_format::general);
    if (read.ec != std::errc{} || read.ptr != end || (begin != text && *begin == '-') || !std::isfinite(speed) ||
        !(speed >= 0.0)) {
        const LoggedText shown(text);
        Warn("%s=%s is not a number >= 0: replaying at speed 1", kReplaySpeedVariable, shown.text);
        return 1.0;
    }
    return speed;
}

// Warns about the first kMaxKeptBadLines of a kind, then once for the rest.
class WarningBudget {
public:
    bool Take() { return ++count_ <= recording::kMaxKeptBadLines; }
    size_t Over() const { return count_ > recording::kMaxKeptBadLines ? count_ - recording::kMaxKeptBadLines : 0; }

private:
    size_t count_ = 0;
};

}  // namespace

ReplayStream::ReplayStream() : startNs_(kUnscheduled), firstPassNs_(kUnscheduled) {}

void ReplayStream::Swap(ReplayStream &other) noexcept
{
    samples_.swap(other.samples_);
    std::swap(next_, other.next_);
    std::swap(speed_, other.speed_);
    std::swap(startNs_, other.startNs_);
    std::swap(firstPassNs_, other.firstPassNs_);
    std::swap(usedIds_, other.usedIds_);
    std::swap(usedCount_, other.usedCount_);
}

bool ReplayStream::Load()
{
    ReplayStream fresh;
    Swap(fresh);
    const char *variable = std::getenv(kReplayPathVariable);
    if (variable == nullptr || *variable == '\0') {
        return false;
    }
    const LoggedText path(variable);
    try {
        speed_ = ReplaySpeed();
        Recording recording;
        const recording::ReadResult read = recording::ReadRecording(variable, recording);
        switch (read.status) {
            case recording::ReadStatus::kRead: break;
            case recording::ReadStatus::kMissing:
            case recording::ReadStatus::kUnreadable:
            case recording::ReadStatus::kReadFailed:
                Warn("cannot read the replay recording %s (%s): synthesising samples", path.text,
                     std::strerror(read.error));
                return false;
            default: {
                char why[128];
                recording::DescribeReadResult(read, why, sizeof why);
                Warn("replay recording %s refused (%s): synthesising samples", path.text, why);
                return false;
            }
        }
        for (const BadLine &bad : recording.badLines) {
            Warn("replay recording %s, line %zu skipped: %s", path.text, bad.line, bad.reason);
        }
        if (recording.badLineCount > recording.badLines.size()) {
            Warn("replay recording %s: %zu more bad lines skipped", path.text,
                 recording.badLineCount - recording.badLines.size());
        }
        std::stable_sort(
            recording.samples.begin(), recording.samples.end(),
            [](const RecordedSample &a, const RecordedSample &b) { return a.timestampMs < b.timestampMs; });
        samples_.reserve(recording.samples.size());
        const int64_t firstMs = recording.samples.empty() ? 0 : recording.samples.front().timestampMs;
        WarningBudget far;
        for (const RecordedSample &r : recording.samples) {
            // Unsigned, so that the difference of any two int64 stamps is exact.
            const uint64_t offsetMs = static_cast<uint64_t>(r.timestampMs) - static_cast<uint64_t>(firstMs);
            if (offsetMs > static_cast<uint64_t>(kReplayMaxOffsetMs)) {
                if (far.Take()) {
                    Warn("replay recording %s: a sample at %lld ms is too far from the first: skipped", path.text,
                         static_cast<long long>(r.timestampMs));
                }
                continue;
            }
            Sample sample{static_cast<int64_t>(offsetMs) * kNsPerMs, recording::SensorIdOf(r.sensor), {}};
            static_assert(sizeof sample.values == sizeof r.values, "one float per payload value");
            std::memcpy(sample.values, r.values, sizeof sample.values);
            if (r.sensor == RecordedSensor::kStepCounter) {
                sample.values[0] = static_cast<float>(r.steps);
            }
            samples_.push_back(sample);
            if (std::find(usedIds_, usedIds_ + usedCount_, sample.sensorId) == usedIds_ + usedCount_ &&
                usedCount_ < SimChannels::kSensorCount) {
                usedIds_[usedCount_++] = sample.sensorId;
            }
        }
        if (far.Over() > 0) {
            Warn("replay recording %s: %zu more samples too far from the first skipped", path.text, far.Over());
        }
        if (samples_.empty()) {
            Warn("replay recording %s holds no sample: synthesising samples", path.text);
            return false;
        }
    } catch (const std::exception &) {
        Warn("replay recording %s does not fit in memory: synthesising samples", path.text);
        ReplayStream none;
        Swap(none);
        return false;
    }
    return true;
}

bool ReplayStream::SensorsEnabled(const SimChannels &out) const
{
    for (size_t i = 0; i < usedCount_; ++i) {
        const SimChannel *channel = out.Find(usedIds_[i]);
        if (channel != nullptr && !channel->enabled) {
            return false;
        }
    }
    return true;
}

int64_t ReplayStream::DeliverDue(int64_t nowNs, SimChannels &out)
{
    if (startNs_ == kUnscheduled) {
        if (firstPassNs_ == kUnscheduled) {
            firstPassNs_ = nowNs;
        }
        // Wait for the capture start to enable the recording's sensors, so that none misses its first samples.
        const int64_t waitedNs = nowNs - firstPassNs_;
        if (waitedNs < kReplayEnableWaitNs && !SensorsEnabled(out)) {
            return nowNs + std::min(kReplayEnablePollNs, kReplayEnableWaitNs - waitedNs);
        }
        startNs_ = nowNs;
    }
    size_t delivered = 0;
    while (next_ < samples_.size()) {
        const Sample &sample = samples_[next_];
        if (speed_ > 0.0) {
            const double delayNs = std::min(static_cast<double>(sample.offsetNs) / speed_, kReplayMaxDelayNs);
            const int64_t dueNs = startNs_ + static_cast<int64_t>(delayNs);
            if (dueNs > nowNs) {
                return dueNs;
            }
        } else if (delivered == kReplayPassSamples) {
            return nowNs;
        }
        ++next_;
        SimChannel *channel = out.Find(sample.sensorId);
        if (channel == nullptr || !channel->enabled) {
            continue;
        }
        channel->event.timestamp = startNs_ + sample.offsetNs;
        (void)memcpy_s(channel->event.data.data(), channel->event.data.size(), sample.values, channel->payloadBytes);
        out.Emit(*channel);
        ++delivered;
        if (speed_ == 0.0 && channel->sensorId == kSimStepCounterId) {
            break;  // the step set keeps one value: give the consumer a drain before the next
        }
    }
    return next_ < samples_.size() ? nowNs : kSimNothingDue;
}

}  // namespace gnsensors::host

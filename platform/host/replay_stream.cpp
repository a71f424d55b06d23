#include "platform/host/replay_stream.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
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

// The speed factor GNSENSORS_HOST_REPLAY_SPEED gives: a finite number >= 0; 1 when unset or bad.
double ReplaySpeed()
{
    const char *text = std::getenv(kReplaySpeedVariable);
    if (text == nullptr || *text == '\0') {
        return 1.0;
    }
    char *end = nullptr;
    const double speed = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(speed) || !(speed >= 0.0)) {
        Warn("%s=%s is not a number >= 0: replaying at speed 1", kReplaySpeedVariable, text);
        return 1.0;
    }
    return speed;
}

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
    const char *path = std::getenv(kReplayPathVariable);
    if (path == nullptr || *path == '\0') {
        return false;
    }
    try {
        speed_ = ReplaySpeed();
        Recording recording;
        errno = 0;
        if (!recording::ReadRecording(path, recording)) {
            Warn("cannot read the replay recording %s (%s): synthesising samples", path,
                 errno != 0 ? std::strerror(errno) : "read error");
            return false;
        }
        for (const BadLine &bad : recording.badLines) {
            Warn("replay recording %s, line %zu skipped: %s", path, bad.line, bad.reason);
        }
        std::stable_sort(
            recording.samples.begin(), recording.samples.end(),
            [](const RecordedSample &a, const RecordedSample &b) { return a.timestampMs < b.timestampMs; });
        samples_.reserve(recording.samples.size());
        const int64_t firstMs = recording.samples.empty() ? 0 : recording.samples.front().timestampMs;
        for (const RecordedSample &r : recording.samples) {
            // Unsigned, so that the difference of any two int64 stamps is exact.
            const uint64_t offsetMs = static_cast<uint64_t>(r.timestampMs) - static_cast<uint64_t>(firstMs);
            if (offsetMs > static_cast<uint64_t>(kReplayMaxOffsetMs)) {
                Warn("replay recording %s: a sample at %lld ms is too far from the first: skipped", path,
                     static_cast<long long>(r.timestampMs));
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
        if (samples_.empty()) {
            Warn("replay recording %s holds no sample: synthesising samples", path);
            return false;
        }
    } catch (const std::exception &) {
        Warn("replay recording %s does not fit in memory: synthesising samples", path);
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

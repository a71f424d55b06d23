#include "platform/host/simulated_sensor_service.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <thread>
#include <utility>

#include "platform/host/hilog.h"
#include "portable_math/portable_math.h"
#include "recording/reader.h"
#include "securec.h"

namespace gnsensors::host {
namespace {

using recording::BadLine;
using recording::RecordedSample;
using recording::RecordedSensor;
using recording::Recording;

constexpr int64_t kUnscheduled = std::numeric_limits<int64_t>::min();
constexpr int64_t kNothingDue = std::numeric_limits<int64_t>::max();
constexpr int64_t kNsPerSecond = 1000000000;
constexpr double kNsPerSecondDouble = static_cast<double>(kNsPerSecond);  // exact
constexpr double kTwoPi = 6.283185307179586;

// The signals. Accelerations in m/s^2, rates in rad/s, field in uT, pressure in hPa, temperature in deg C.
constexpr double kStandardGravity = 9.80665;    // the conventional value, m/s^2
constexpr float kAccelNoise = 0.03f;
constexpr double kTurnRate = 0.01;              // amplitude of the slow rotation about x and y
constexpr double kTurnFrequencyHz = 0.1;
constexpr double kYawRate = 0.005;
constexpr float kGyroNoise = 0.002f;
constexpr float kGyroBias[3] = {0.002f, -0.001f, 0.0015f};
constexpr double kEarthField[3] = {22.0, 5.0, -42.0};  // a mid-latitude field, about 48 uT in all
constexpr float kFieldNoise = 0.3f;
constexpr double kSeaLevelPressure = 1013.25;   // the standard atmosphere, hPa
constexpr double kPressureSwing = 0.05;         // a slow swing, as from a short climb and descent
constexpr double kPressurePeriodS = 60.0;
constexpr float kPressureNoise = 0.02f;
constexpr float kTemperature = 25.0f;
constexpr double kStepsPerSecond = 2.0;         // a walking cadence

constexpr uint64_t kNoiseSeed = 0x9E3779B97F4A7C15ULL;  // fixed, so a run's noise is reproducible
constexpr int kNoiseTerms = 12;                         // Irwin-Hall: 12 uniforms have variance 1

struct ChannelModel {
    int32_t sensorId;
    const char *name;
    uint32_t payloadBytes;  // packed 32-bit floats
};

constexpr ChannelModel kChannels[SimulatedSensorService::kSensorCount] = {
    {kSimAccelerometerId, "accelerometer", 12},
    {kSimGyroscopeId, "gyroscope", 12},
    {kSimUncalibratedGyroscopeId, "uncalibrated gyroscope", 24},
    {kSimMagnetometerId, "magnetometer", 12},
    {kSimBarometerId, "barometer", 8},  // pressure, then temperature
    {kSimStepCounterId, "step counter", 4},
};
constexpr size_t kMaxPayloadFloats = 6;

// The service's warnings: HiLog core log type and warning level, in the library's log domain.
constexpr uint32_t kLogTypeCore = 3;
constexpr uint32_t kLogLevelWarn = 5;
constexpr uint32_t kSimLogDomain = 0xD002302;
constexpr size_t kWarningSize = 512;

constexpr int64_t kNsPerMs = 1000000;
// The latest a replayed sample may fall due after the replay's start, in ns: far below INT64_MAX less any
// monotonic time, whatever the speed factor.
constexpr double kReplayMaxDelayNs = 4e18;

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

int64_t MonotonicNowNs()
{
    timespec now{};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

}  // namespace

SimulatedSensorService::SimulatedSensorService(Delivery delivery)
    : delivery_(delivery), noiseState_(kNoiseSeed), originNs_(kUnscheduled), replayStartNs_(kUnscheduled),
      replayFirstPassNs_(kUnscheduled)
{
    for (size_t i = 0; i < kSensorCount; ++i) {
        Channel &c = channels_[i];
        c.sensorId = kChannels[i].sensorId;
        c.name = kChannels[i].name;
        c.payloadBytes = kChannels[i].payloadBytes;
        c.enabled = false;
        c.intervalNs = kSimDefaultIntervalNs;
        c.nextDueNs = kUnscheduled;
        c.stepOriginNs = kUnscheduled;
        c.event.sensorId = c.sensorId;
        c.event.data = std::vector<uint8_t>(c.payloadBytes);
        c.event.dataLen = c.payloadBytes;
    }
}

SimulatedSensorService::~SimulatedSensorService()
{
    const std::lock_guard<std::mutex> control(controlMutex_);
    {
        const std::lock_guard<std::mutex> state(stateMutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    if (threadRunning_) {
        (void)pthread_join(thread_, nullptr);
    }
}

SimulatedSensorService::Channel *SimulatedSensorService::FindChannel(int32_t sensorId)
{
    for (Channel &c : channels_) {
        if (c.sensorId == sensorId) {
            return &c;
        }
    }
    return nullptr;
}

int32_t SimulatedSensorService::GetAllSensorInfo(std::vector<HdfSensorInformation> &info)
{
    try {
        for (const ChannelModel &model : kChannels) {
            HdfSensorInformation record;
            record.sensorName = model.name;
            record.sensorId = model.sensorId;
            info.push_back(std::move(record));
        }
    } catch (const std::exception &) {
        return kSensorFailed;
    }
    return kSensorOk;
}

int32_t SimulatedSensorService::Enable(int32_t sensorId)
{
    const std::lock_guard<std::mutex> control(controlMutex_);
    Channel *channel = FindChannel(sensorId);
    if (channel == nullptr) {
        return kSensorBadArgument;
    }
    {
        const std::lock_guard<std::mutex> state(stateMutex_);
        if (channel->enabled) {
            return kSensorOk;
        }
        channel->enabled = true;
        channel->nextDueNs = kUnscheduled;
        channel->stepOriginNs = kUnscheduled;
    }
    const int32_t result = UpdateThread();
    if (result < 0) {
        const std::lock_guard<std::mutex> state(stateMutex_);
        channel->enabled = false;
    }
    return result;
}

int32_t SimulatedSensorService::Disable(int32_t sensorId)
{
    const std::lock_guard<std::mutex> control(controlMutex_);
    Channel *channel = FindChannel(sensorId);
    if (channel == nullptr) {
        return kSensorBadArgument;
    }
    {
        const std::lock_guard<std::mutex> state(stateMutex_);
        channel->enabled = false;
    }
    return UpdateThread();
}

int32_t SimulatedSensorService::SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval)
{
    const std::lock_guard<std::mutex> control(controlMutex_);
    Channel *channel = FindChannel(sensorId);
    // Samples are reported as they are taken, so any report interval is met; a negative one is nonsense.
    if (channel == nullptr || samplingInterval < 0 || samplingInterval > kSimMaxIntervalNs || reportInterval < 0) {
        return kSensorBadArgument;
    }
    {
        const std::lock_guard<std::mutex> state(stateMutex_);
        channel->intervalNs = samplingInterval < kSimMinIntervalNs ? kSimMinIntervalNs : samplingInterval;
        channel->nextDueNs = kUnscheduled;
    }
    return UpdateThread();
}

bool SimulatedSensorService::LoadReplay(std::vector<ReplaySample> &samples, double &speed)
{
    const char *path = std::getenv(kReplayPathVariable);
    if (path == nullptr || *path == '\0') {
        return false;
    }
    try {
        speed = ReplaySpeed();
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
        samples.clear();
        samples.reserve(recording.samples.size());
        const int64_t firstMs = recording.samples.empty() ? 0 : recording.samples.front().timestampMs;
        for (const RecordedSample &r : recording.samples) {
            // Unsigned, so that the difference of any two int64 stamps is exact.
            const uint64_t offsetMs = static_cast<uint64_t>(r.timestampMs) - static_cast<uint64_t>(firstMs);
            if (offsetMs > static_cast<uint64_t>(kReplayMaxOffsetMs)) {
                Warn("replay recording %s: a sample at %lld ms is too far from the first: skipped", path,
                     static_cast<long long>(r.timestampMs));
                continue;
            }
            ReplaySample sample{static_cast<int64_t>(offsetMs) * kNsPerMs, recording::SensorIdOf(r.sensor), {}};
            static_assert(sizeof sample.values == sizeof r.values, "one float per payload value");
            std::memcpy(sample.values, r.values, sizeof sample.values);
            if (r.sensor == RecordedSensor::kStepCounter) {
                sample.values[0] = static_cast<float>(r.steps);
            }
            samples.push_back(sample);
        }
        if (samples.empty()) {
            Warn("replay recording %s holds no sample: synthesising samples", path);
            return false;
        }
    } catch (const std::exception &) {
        Warn("replay recording %s does not fit in memory: synthesising samples", path);
        samples.clear();
        return false;
    }
    return true;
}

int32_t SimulatedSensorService::Register(int32_t groupId, const sptr<ISensorCallback> &callbackObj)
{
    if (groupId != kGroupId || callbackObj == nullptr) {
        return kSensorBadArgument;
    }
    const std::lock_guard<std::mutex> control(controlMutex_);
    // A first callback begins a capture: it takes a fresh look at the replay variables. The file is read
    // before the state lock is taken, so that delivery never waits for it.
    bool first;
    {
        const std::lock_guard<std::mutex> state(stateMutex_);
        first = std::all_of(std::begin(callbacks_), std::end(callbacks_),
                            [](const sptr<ISensorCallback> &c) { return c == nullptr; });
    }
    std::vector<ReplaySample> replay;
    double speed = 1.0;
    if (first && !LoadReplay(replay, speed)) {
        replay.clear();
    }
    sptr<ISensorCallback> *slot = nullptr;
    {
        const std::lock_guard<std::mutex> state(stateMutex_);
        if (first) {
            replay_.swap(replay);
            replayNext_ = 0;
            replaySpeed_ = speed;
            replayStartNs_ = kUnscheduled;
            replayFirstPassNs_ = kUnscheduled;
            for (size_t i = 0; i < kSensorCount; ++i) {
                const int32_t id = channels_[i].sensorId;
                replayUses_[i] = std::any_of(replay_.begin(), replay_.end(),
                                             [id](const ReplaySample &sample) { return sample.sensorId == id; });
            }
        }
        for (sptr<ISensorCallback> &c : callbacks_) {
            if (c == callbackObj) {
                return kSensorOk;  // already registered
            }
            if (c == nullptr && slot == nullptr) {
                slot = &c;
            }
        }
        if (slot == nullptr) {
            return kSensorFailed;
        }
        *slot = callbackObj;
    }
    const int32_t result = UpdateThread();
    if (result < 0) {
        sptr<ISensorCallback> removed;
        const std::lock_guard<std::mutex> state(stateMutex_);
        removed = std::move(*slot);
    }
    return result;
}

int32_t SimulatedSensorService::Unregister(int32_t groupId, const sptr<ISensorCallback> &callbackObj)
{
    if (groupId != kGroupId || callbackObj == nullptr) {
        return kSensorBadArgument;
    }
    const std::lock_guard<std::mutex> control(controlMutex_);
    sptr<ISensorCallback> removed;  // released after the state lock, in case it is the last reference
    {
        const std::lock_guard<std::mutex> state(stateMutex_);
        for (sptr<ISensorCallback> &c : callbacks_) {
            if (c == callbackObj) {
                removed = std::move(c);
                break;
            }
        }
    }
    if (removed == nullptr) {
        return kSensorBadArgument;
    }
    return UpdateThread();
}

bool SimulatedSensorService::ShouldRunLocked() const
{
    bool anyEnabled = false;
    for (const Channel &c : channels_) {
        anyEnabled = anyEnabled || c.enabled;
    }
    bool anyCallback = false;
    for (const sptr<ISensorCallback> &c : callbacks_) {
        anyCallback = anyCallback || c != nullptr;
    }
    return anyEnabled && anyCallback;
}

// Called with controlMutex_ held: starts or stops the delivery thread to match the state, or wakes it to
// look at a changed interval.
int32_t SimulatedSensorService::UpdateThread()
{
    if (delivery_ == Delivery::kManual) {
        return kSensorOk;
    }
    bool run;
    {
        const std::lock_guard<std::mutex> state(stateMutex_);
        run = ShouldRunLocked();
        stopRequested_ = !run;
    }
    if (run && !threadRunning_) {
        if (pthread_create(&thread_, nullptr, &SimulatedSensorService::RunThread, this) != 0) {
            return kSensorFailed;
        }
        threadRunning_ = true;
        return kSensorOk;
    }
    wake_.notify_all();
    if (!run && threadRunning_) {
        (void)pthread_join(thread_, nullptr);
        threadRunning_ = false;
    }
    return kSensorOk;
}

bool SimulatedSensorService::Delivering() const
{
    const std::lock_guard<std::mutex> control(controlMutex_);
    return threadRunning_;
}

bool SimulatedSensorService::Replaying() const
{
    const std::lock_guard<std::mutex> state(stateMutex_);
    return !replay_.empty();
}

void *SimulatedSensorService::RunThread(void *self)
{
    static_cast<SimulatedSensorService *>(self)->Run();
    return nullptr;
}

void SimulatedSensorService::Run()
{
    std::unique_lock<std::mutex> lock(stateMutex_);
    while (!stopRequested_) {
        const int64_t next = DeliverDueLocked(MonotonicNowNs());
        if (next == kNothingDue) {
            wake_.wait(lock);
            continue;
        }
        const int64_t waitNs = next - MonotonicNowNs();
        if (waitNs > 0) {
            wake_.wait_for(lock, std::chrono::nanoseconds(waitNs));
        } else {
            // Due at once (a replay at speed 0): let the service's operations in between passes.
            lock.unlock();
            std::this_thread::yield();
            lock.lock();
        }
    }
}

int64_t SimulatedSensorService::DeliverDue(int64_t nowNs)
{
    const std::lock_guard<std::mutex> state(stateMutex_);
    return DeliverDueLocked(nowNs);
}

int64_t SimulatedSensorService::DeliverDueLocked(int64_t nowNs)
{
    if (originNs_ == kUnscheduled) {
        originNs_ = nowNs;
    }
    if (!replay_.empty()) {
        return ReplayDueLocked(nowNs);
    }
    int64_t next = kNothingDue;
    for (Channel &c : channels_) {
        if (!c.enabled) {
            continue;
        }
        if (c.nextDueNs == kUnscheduled) {
            c.nextDueNs = nowNs;
        }
        if (c.stepOriginNs == kUnscheduled) {
            c.stepOriginNs = nowNs;
        }
        if (nowNs >= c.nextDueNs) {
            const int64_t missed = (nowNs - c.nextDueNs) / c.intervalNs;
            const int64_t stampNs = c.nextDueNs + missed * c.intervalNs;
            FillPayload(c, stampNs);
            for (const sptr<ISensorCallback> &callback : callbacks_) {
                if (callback != nullptr) {
                    (void)callback->OnDataEvent(c.event);
                }
            }
            c.nextDueNs = stampNs + c.intervalNs;
        }
        if (c.nextDueNs < next) {
            next = c.nextDueNs;
        }
    }
    return next;
}

bool SimulatedSensorService::ReplaySensorsEnabledLocked() const
{
    for (size_t i = 0; i < kSensorCount; ++i) {
        if (replayUses_[i] && !channels_[i].enabled) {
            return false;
        }
    }
    return true;
}

int64_t SimulatedSensorService::ReplayDueLocked(int64_t nowNs)
{
    if (replayStartNs_ == kUnscheduled) {
        if (replayFirstPassNs_ == kUnscheduled) {
            replayFirstPassNs_ = nowNs;
        }
        // Wait for the capture start to enable the recording's sensors, so that none misses its first samples.
        const int64_t waitedNs = nowNs - replayFirstPassNs_;
        if (waitedNs < kReplayEnableWaitNs && !ReplaySensorsEnabledLocked()) {
            return nowNs + std::min(kReplayEnablePollNs, kReplayEnableWaitNs - waitedNs);
        }
        replayStartNs_ = nowNs;
    }
    size_t delivered = 0;
    while (replayNext_ < replay_.size()) {
        const ReplaySample &sample = replay_[replayNext_];
        if (replaySpeed_ > 0.0) {
            const double delayNs = std::min(static_cast<double>(sample.offsetNs) / replaySpeed_, kReplayMaxDelayNs);
            const int64_t dueNs = replayStartNs_ + static_cast<int64_t>(delayNs);
            if (dueNs > nowNs) {
                return dueNs;
            }
        } else if (delivered == kReplayPassSamples) {
            return nowNs;
        }
        ++replayNext_;
        Channel *channel = FindChannel(sample.sensorId);
        if (channel == nullptr || !channel->enabled) {
            continue;
        }
        channel->event.timestamp = replayStartNs_ + sample.offsetNs;
        (void)memcpy_s(channel->event.data.data(), channel->event.data.size(), sample.values, channel->payloadBytes);
        for (const sptr<ISensorCallback> &callback : callbacks_) {
            if (callback != nullptr) {
                (void)callback->OnDataEvent(channel->event);
            }
        }
        ++delivered;
        if (replaySpeed_ == 0.0 && channel->sensorId == kSimStepCounterId) {
            break;  // the step set keeps one value: give the consumer a drain before the next
        }
    }
    return replayNext_ < replay_.size() ? nowNs : kNothingDue;
}

// A standard normal deviate scaled by sigma (Irwin-Hall approximation; plenty for simulated noise).
float SimulatedSensorService::Noise(float sigma)
{
    double sum = 0.0;
    for (int i = 0; i < kNoiseTerms; ++i) {
        uint64_t x = noiseState_;  // xorshift64*
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        noiseState_ = x;
        sum += static_cast<double>((x * 0x2545F4914F6CDD1DULL) >> 11) * 0x1p-53;
    }
    return static_cast<float>(sum - kNoiseTerms / 2) * sigma;
}

void SimulatedSensorService::FillPayload(Channel &channel, int64_t stampNs)
{
    const double t = static_cast<double>(stampNs - originNs_) / kNsPerSecondDouble;
    const double turn = kTwoPi * kTurnFrequencyHz * t;
    const float rate[3] = {static_cast<float>(kTurnRate * gnsensors::portable_math::Sin(turn)), static_cast<float>(kTurnRate * gnsensors::portable_math::Cos(turn)),
                           static_cast<float>(kYawRate)};
    float v[kMaxPayloadFloats] = {};
    switch (channel.sensorId) {
        case kSimAccelerometerId:
            v[0] = Noise(kAccelNoise);
            v[1] = Noise(kAccelNoise);
            v[2] = static_cast<float>(kStandardGravity) + Noise(kAccelNoise);
            break;
        case kSimGyroscopeId:
            for (int i = 0; i < 3; ++i) {
                v[i] = rate[i] + Noise(kGyroNoise);
            }
            break;
        case kSimUncalibratedGyroscopeId:
            for (int i = 0; i < 3; ++i) {
                v[i] = rate[i] + kGyroBias[i] + Noise(kGyroNoise);
                v[3 + i] = kGyroBias[i];
            }
            break;
        case kSimMagnetometerId:
            for (int i = 0; i < 3; ++i) {
                v[i] = static_cast<float>(kEarthField[i]) + Noise(kFieldNoise);
            }
            break;
        case kSimBarometerId:
            v[0] = static_cast<float>(kSeaLevelPressure + kPressureSwing * gnsensors::portable_math::Sin(kTwoPi * t / kPressurePeriodS)) +
                   Noise(kPressureNoise);
            v[1] = kTemperature;
            break;
        case kSimStepCounterId:
            v[0] = static_cast<float>(
                std::floor(static_cast<double>(stampNs - channel.stepOriginNs) / kNsPerSecondDouble * kStepsPerSecond));
            break;
        default:
            break;
    }
    channel.event.timestamp = stampNs;
    (void)memcpy_s(channel.event.data.data(), channel.event.data.size(), v, channel.payloadBytes);
}

}  // namespace gnsensors::host

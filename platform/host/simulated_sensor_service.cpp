#include "platform/host/simulated_sensor_service.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>
#include <limits>
#include <utility>

#include "securec.h"

namespace gnsensors::host {
namespace {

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

int64_t MonotonicNowNs()
{
    timespec now{};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

}  // namespace

SimulatedSensorService::SimulatedSensorService(Delivery delivery)
    : delivery_(delivery), noiseState_(kNoiseSeed), originNs_(kUnscheduled)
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

int32_t SimulatedSensorService::Register(int32_t groupId, const sptr<ISensorCallback> &callbackObj)
{
    if (groupId != kGroupId || callbackObj == nullptr) {
        return kSensorBadArgument;
    }
    const std::lock_guard<std::mutex> control(controlMutex_);
    sptr<ISensorCallback> *slot = nullptr;
    {
        const std::lock_guard<std::mutex> state(stateMutex_);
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
    const float rate[3] = {static_cast<float>(kTurnRate * std::sin(turn)), static_cast<float>(kTurnRate * std::cos(turn)),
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
            v[0] = static_cast<float>(kSeaLevelPressure + kPressureSwing * std::sin(kTwoPi * t / kPressurePeriodS)) +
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

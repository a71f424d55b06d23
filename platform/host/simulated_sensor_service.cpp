// SPDX-License-Identifier: Apache-2.0
#include "platform/host/simulated_sensor_service.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <thread>
#include <utility>

namespace gnsensors::host {
namespace {

// Keeps a table of sensor channels and callback slots and has a source stream push samples through
// them, either on a thread of its own or when the caller passes in a time. Client operations
// change that table under the state lock, then let UpdateThread bring the thread into line with
// it. Run repeats delivery passes, sleeping until the time each pass returns. The control lock is
// held across a whole client operation and the state lock only for short steps, because joining
// the thread while holding the state lock would deadlock with Run.
constexpr int64_t kNsPerSecond = 1000000000;

struct ChannelModel {
    int32_t sensorId;
    const char *name;
    uint32_t payloadBytes;  // packed 32-bit floats
};

// The constructor copies these rows in order, so a row's position is also the channel index handed
// to the synthetic stream. Payload sizes are four bytes per float: 24 is six floats, 8 is two.
constexpr ChannelModel kChannels[SimulatedSensorService::kSensorCount] = {
    {kSimAccelerometerId, "accelerometer", 12},
    {kSimGyroscopeId, "gyroscope", 12},
    {kSimUncalibratedGyroscopeId, "uncalibrated gyroscope", 24},
    {kSimMagnetometerId, "magnetometer", 12},
    {kSimBarometerId, "barometer", 8},  // pressure, then temperature
    {kSimStepCounterId, "step counter", 4},
};

// Seconds are widened to 64 bits before the multiplication, so a narrower time_t cannot overflow:
// 5 s and 250 ns give 5000000250.
int64_t MonotonicNowNs()
{
    timespec now{};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

}  // namespace

SimulatedSensorService::SimulatedSensorService(Delivery delivery) : delivery_(delivery)
{
    for (size_t i = 0; i < kSensorCount; ++i) {
        SimChannel &c = out_.channels[i];
        c.sensorId = kChannels[i].sensorId;
        c.name = kChannels[i].name;
        c.payloadBytes = kChannels[i].payloadBytes;
        c.enabled = false;
        c.intervalNs = kSimDefaultIntervalNs;
        c.event.sensorId = c.sensorId;
        // The payload buffer gets its full size here, so that a delivery pass can refill it in
        // place.
        c.event.data = std::vector<uint8_t>(c.payloadBytes);
        c.event.dataLen = c.payloadBytes;
    }
}

SimulatedSensorService::~SimulatedSensorService()
{
    const std::lock_guard<std::mutex> control(controlMutex_);
    {
        const std::lock_guard<std::mutex> state(stateMutex_);
        // Set under the state lock, so that Run cannot test the flag, miss the notification and
        // then sleep for good while the join waits.
        stopRequested_ = true;
    }
    wake_.notify_all();
    if (threadRunning_) {
        (void)pthread_join(thread_, nullptr);
    }
}

// Reads only the constant table and so needs no lock. If memory runs out midway, the records
// already appended stay in info.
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
    // Looking up a channel without the state lock is sound because sensor ids do not change after
    // construction.
    SimChannel *channel = out_.Find(sensorId);
    if (channel == nullptr) {
        return kSensorBadArgument;
    }
    {
        const std::lock_guard<std::mutex> state(stateMutex_);
        if (channel->enabled) {
            // Enabling twice changes nothing; in particular the synthetic stream is not restarted.
            return kSensorOk;
        }
        channel->enabled = true;
        synthetic_.Restart(static_cast<size_t>(channel - out_.channels));
    }
    const int32_t result = UpdateThread();
    if (result < 0) {
        const std::lock_guard<std::mutex> state(stateMutex_);
        channel->enabled = false;
        replayPending_ = replayPending_ || (!out_.AnyEnabled() && !out_.AnyCallback());
    }
    return result;
}

int32_t SimulatedSensorService::Disable(int32_t sensorId)
{
    const std::lock_guard<std::mutex> control(controlMutex_);
    SimChannel *channel = out_.Find(sensorId);
    if (channel == nullptr) {
        return kSensorBadArgument;
    }
    {
        const std::lock_guard<std::mutex> state(stateMutex_);
        channel->enabled = false;
        // Once set, the flag stays set until a Register clears it. Sensors enabled before the
        // first callback therefore do not cancel the pending look at the replay variables.
        replayPending_ = replayPending_ || (!out_.AnyEnabled() && !out_.AnyCallback());
    }
    return UpdateThread();
}

int32_t SimulatedSensorService::SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval)
{
    const std::lock_guard<std::mutex> control(controlMutex_);
    SimChannel *channel = out_.Find(sensorId);
    // Samples are reported as they are taken, so any report interval is met; a negative one is nonsense.
    if (channel == nullptr || samplingInterval < 0 || samplingInterval > kSimMaxIntervalNs || reportInterval < 0) {
        return kSensorBadArgument;
    }
    {
        const std::lock_guard<std::mutex> state(stateMutex_);
        // An interval of 0 or 500000 ns becomes 1000000 ns; 60000000000 ns is still accepted, and
        // one more is refused above.
        channel->intervalNs = samplingInterval < kSimMinIntervalNs ? kSimMinIntervalNs : samplingInterval;
        synthetic_.Reschedule(static_cast<size_t>(channel - out_.channels));
    }
    return UpdateThread();
}

int32_t SimulatedSensorService::Register(int32_t groupId, const sptr<ISensorCallback> &callbackObj)
{
    if (groupId != kGroupId || callbackObj == nullptr) {
        return kSensorBadArgument;
    }
    const std::lock_guard<std::mutex> control(controlMutex_);
    // The first callback after the service was idle begins a capture: it takes a fresh look at the replay
    // variables. The file is read before the state lock is taken, so that delivery never waits for it.
    bool begins;
    {
        const std::lock_guard<std::mutex> state(stateMutex_);
        // The answer still holds after the state lock is dropped, since every operation that
        // changes the callbacks or this flag needs the control lock, which stays held.
        begins = replayPending_ && !out_.AnyCallback();
    }
    ReplayStream replay;  // what the service replaced is freed here, after the state lock
    if (begins) {
        (void)replay.Load();
    }
    sptr<ISensorCallback> *slot = nullptr;
    {
        const std::lock_guard<std::mutex> state(stateMutex_);
        for (sptr<ISensorCallback> &c : out_.callbacks) {
            if (c == callbackObj) {
                return kSensorOk;  // already registered
            }
            // The scan goes on past the first free slot, because the same callback may sit in a
            // later one and must not be stored twice.
            if (c == nullptr && slot == nullptr) {
                slot = &c;
            }
        }
        if (slot == nullptr) {
            // All four slots hold other callbacks, so a fifth is refused with nothing changed.
            return kSensorFailed;
        }
        *slot = callbackObj;
        if (begins) {
            replay_.Swap(replay);
            replayPending_ = false;
        }
    }
    const int32_t result = UpdateThread();
    if (result < 0) {
        // Declared before the lock so that it is destroyed after it: a callback's destructor then
        // never runs with the state locked.
        sptr<ISensorCallback> removed;
        const std::lock_guard<std::mutex> state(stateMutex_);
        removed = std::move(*slot);
        replayPending_ = replayPending_ || (!out_.AnyEnabled() && !out_.AnyCallback());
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
        for (sptr<ISensorCallback> &c : out_.callbacks) {
            if (c == callbackObj) {
                removed = std::move(c);
                break;
            }
        }
        replayPending_ = replayPending_ || (!out_.AnyEnabled() && !out_.AnyCallback());
    }
    // The callback was not registered, so the thread is left alone.
    if (removed == nullptr) {
        return kSensorBadArgument;
    }
    return UpdateThread();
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
        run = out_.AnyEnabled() && out_.AnyCallback();
        // Written before the thread is created, so that a new Run does not see an old stop request
        // and return at once.
        stopRequested_ = !run;
    }
    if (run && !threadRunning_) {
        if (pthread_create(&thread_, nullptr, &SimulatedSensorService::RunThread, this) != 0) {
            return kSensorFailed;
        }
        threadRunning_ = true;
        return kSensorOk;
    }
    // Also reached when the thread keeps running: it may be asleep until a time that a new
    // interval or sensor has made too late.
    wake_.notify_all();
    // The state lock is already released here, as Run must take it again to see the stop request
    // and finish.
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
    return replay_.Active();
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
        // Handled apart because this value is the largest int64, and a timed wait that long would
        // overflow the deadline. Only a notification ends this wait.
        if (next == kSimNothingDue) {
            wake_.wait(lock);
            continue;
        }
        // The clock is read again because callbacks took time during the pass: if the next sample
        // is due in 20 ms and they used 5, about 15 ms remain.
        const int64_t waitNs = next - MonotonicNowNs();
        if (waitNs > 0) {
            // May wake early, on a notification or spuriously. That is harmless, since the loop
            // tests the stop flag and works out what is due afresh.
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
    // The mutex is not recursive, so Run, which already holds it, calls DeliverDueLocked directly.
    const std::lock_guard<std::mutex> state(stateMutex_);
    return DeliverDueLocked(nowNs);
}

int64_t SimulatedSensorService::DeliverDueLocked(int64_t nowNs)
{
    // A replay that has reached its end is still active, so synthetic samples do not take over in
    // the middle of a capture.
    return replay_.Active() ? replay_.DeliverDue(nowNs, out_) : synthetic_.DeliverDue(nowNs, out_);
}

}  // namespace gnsensors::host

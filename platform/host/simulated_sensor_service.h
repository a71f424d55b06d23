// SPDX-License-Identifier: Apache-2.0
// The simulated sensor service that ISensorInterface::Get hands out on a host by default. It offers the six
// sensors the library captures and, once a callback is registered and a sensor enabled, delivers plausible
// samples from its own thread at the intervals SetBatch asked for, time-stamped in nanoseconds of the
// monotonic clock:
//   accelerometer (1)            m/s^2: gravity on z plus noise;
//   gyroscope (2)                rad/s: a slow small rotation plus noise;
//   uncalibrated gyroscope (263) rad/s: that rotation plus a constant bias, then the bias itself;
//   magnetometer (6)             uT: an Earth-like field of about 48 uT plus noise;
//   barometer (8)                hPa: pressure near 1013.25 plus noise;
//   step counter (258)           steps: a count rising from 0 at two steps a second since it was enabled.
//
// Replay: when GNSENSORS_HOST_REPLAY names a capture recording, the Register that begins a capture (the
// first after the service was idle: no callback registered and no sensor enabled) reads it, and the service
// then delivers the recording's samples instead of synthesising them (platform/host/replay_stream.h). A
// callback registered again while a capture runs (some sensor still enabled) leaves the replay where it is.
// The delivery thread runs only while a callback is registered and a sensor is enabled; Disable of the last
// enabled sensor and Unregister of the last callback stop it before they return, so no callback is called
// after its Unregister has returned. Delivery allocates nothing: each sensor's event record is built once.
#ifndef GNSENSORS_PLATFORM_HOST_SIMULATED_SENSOR_SERVICE_H
#define GNSENSORS_PLATFORM_HOST_SIMULATED_SENSOR_SERVICE_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include <pthread.h>

#include "platform/host/replay_stream.h"
#include "platform/host/sensor_interface.h"
#include "platform/host/sim_channels.h"
#include "platform/host/synthetic_stream.h"

namespace gnsensors::host {

using OHOS::sptr;
using OHOS::HDI::Sensor::V2_0::HdfSensorEvents;
using OHOS::HDI::Sensor::V2_0::HdfSensorInformation;
using OHOS::HDI::Sensor::V2_0::ISensorCallback;
using OHOS::HDI::Sensor::V2_0::ISensorInterface;

// Results of the simulated service's operations.
constexpr int32_t kSensorOk = 0;
constexpr int32_t kSensorFailed = -1;       // out of resources: the thread or the list could not be made
constexpr int32_t kSensorBadArgument = -3;  // unknown sensor, group or callback, or an interval out of range

// SetBatch's sampling interval: 0 asks for the fastest rate, which is this one; shorter intervals are
// raised to it, and longer ones than the maximum are refused.
constexpr int64_t kSimMinIntervalNs = 1000000;       // 1 ms
constexpr int64_t kSimMaxIntervalNs = 60000000000;   // 60 s
constexpr int64_t kSimDefaultIntervalNs = 20000000;  // 20 ms, until SetBatch says otherwise

class SimulatedSensorService final : public ISensorInterface {
public:
    enum class Delivery {
        kOwnThread,  // the service's thread delivers samples as they fall due
        kManual,     // nothing is delivered but by DeliverDue (tests drive the clock)
    };

    static constexpr size_t kSensorCount = SimChannels::kSensorCount;
    static constexpr size_t kMaxCallbacks = SimChannels::kMaxCallbacks;
    static constexpr int32_t kGroupId = 0;  // the one callback group the service knows

    explicit SimulatedSensorService(Delivery delivery = Delivery::kOwnThread);
    ~SimulatedSensorService() override;

    int32_t GetAllSensorInfo(std::vector<HdfSensorInformation> &info) override;
    int32_t Enable(int32_t sensorId) override;
    int32_t Disable(int32_t sensorId) override;
    int32_t SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval) override;
    int32_t Register(int32_t groupId, const sptr<ISensorCallback> &callbackObj) override;
    int32_t Unregister(int32_t groupId, const sptr<ISensorCallback> &callbackObj) override;

    // Delivers to every registered callback each enabled sensor's sample that is due at nowNs (monotonic
    // ns). A sensor delivers on a grid of its interval that starts at the first pass after it was enabled
    // or its interval changed; samples missed by a late pass are skipped, so at most one sample per sensor
    // is delivered per pass, stamped with the latest grid point not after nowNs. Returns the time of the
    // next due sample, or INT64_MAX when nothing is enabled. While replaying, delivers every recorded
    // sample due at nowNs instead (see above) and returns the time of the next one (nowNs at speed 0 while
    // samples remain), or INT64_MAX at the recording's end. The delivery thread calls it; in manual mode,
    // tests do. Callbacks run with the service's state locked and must not call back into the service.
    int64_t DeliverDue(int64_t nowNs);

    // True while the delivery thread runs.
    bool Delivering() const;

    // True while the service replays a recording (from the Register that began a capture with one until
    // the Register that begins the next capture).
    bool Replaying() const;

private:
    int64_t DeliverDueLocked(int64_t nowNs);
    int32_t UpdateThread();
    void Run();
    static void *RunThread(void *self);

    const Delivery delivery_;

    // Serialises the operations that start or stop the delivery thread, so that only one of them joins
    // or creates it at a time. Taken before stateMutex_, never while holding it.
    mutable std::mutex controlMutex_;

    // Guards the channels, the callbacks, both sources, replayPending_ and stopRequested_. The delivery
    // thread holds it while it delivers, so an operation that changes what is delivered waits for a
    // delivery in progress to end.
    mutable std::mutex stateMutex_;
    std::condition_variable wake_;  // tells the delivery thread to look again (with stateMutex_)
    SimChannels out_;
    // The two sources of samples: the replay while it is active, else the synthetic stream.
    SyntheticStream synthetic_;
    ReplayStream replay_;
    // Set while the service is idle (no callback and no sensor enabled): the next Register of a first
    // callback begins a capture and takes a fresh look at the replay variables.
    bool replayPending_ = true;
    bool stopRequested_ = false;

    // The delivery thread (a plain POSIX thread: no std::thread instantiation leaks out of the library).
    // Touched only with controlMutex_ held.
    pthread_t thread_{};
    bool threadRunning_ = false;
};

}  // namespace gnsensors::host

#endif  // GNSENSORS_PLATFORM_HOST_SIMULATED_SENSOR_SERVICE_H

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
// Replay: when GNSENSORS_HOST_REPLAY names a capture recording (recording/reader.h), each Register
// of a first callback reads it, and the service then delivers the recording's samples instead of
// synthesising them, through the same callbacks, in time-stamp order, each at its original offset from the
// recording's first sample divided by GNSENSORS_HOST_REPLAY_SPEED (default 1). Speed 0 delivers without
// waiting, in passes of at most kReplayPassSamples samples that end after any step count, so that a
// consumer draining between passes loses nothing (the step set keeps one value, the barometer set 75
// records). The replay begins at the first delivery pass at which every sensor the recording holds is
// enabled (a capture start enables them one after another), or kReplayEnableWaitNs after the first pass if
// some never is. Time stamps delivered are the recorded offsets re-based on that pass, whatever the speed;
// samples of a sensor not enabled are skipped; SetBatch intervals do not apply; fields the
// recording does not hold (the barometer's temperature) are 0; at the end of the recording delivery stops.
// Each bad line is logged (with its number) and skipped; a recording that cannot be read, or holds no
// sample, is logged once and the service synthesises as usual. Warnings go to the platform log under the
// tag kSimLogTag.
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

#include "platform/host/sensor_interface.h"
#include "recording/schema.h"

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

// Sensor ids the simulated service offers: the platform's, as the recording's schema defines them.
constexpr int32_t kSimAccelerometerId = recording::SensorIdOf(recording::RecordedSensor::kAccelerometer);
constexpr int32_t kSimGyroscopeId = recording::SensorIdOf(recording::RecordedSensor::kGyroscope);
constexpr int32_t kSimMagnetometerId = recording::SensorIdOf(recording::RecordedSensor::kMagnetometer);
constexpr int32_t kSimBarometerId = recording::SensorIdOf(recording::RecordedSensor::kBarometer);
constexpr int32_t kSimStepCounterId = recording::SensorIdOf(recording::RecordedSensor::kStepCounter);
constexpr int32_t kSimUncalibratedGyroscopeId =
    recording::SensorIdOf(recording::RecordedSensor::kUncalibratedGyroscope);

// SetBatch's sampling interval: 0 asks for the fastest rate, which is this one; shorter intervals are
// raised to it, and longer ones than the maximum are refused.
constexpr int64_t kSimMinIntervalNs = 1000000;       // 1 ms
constexpr int64_t kSimMaxIntervalNs = 60000000000;   // 60 s
constexpr int64_t kSimDefaultIntervalNs = 20000000;  // 20 ms, until SetBatch says otherwise

// Replay: the environment variables, and the largest pass at speed 0 (below the barometer set's 60 kept
// records, so a set drained between passes is never compacted).
constexpr const char *kReplayPathVariable = "GNSENSORS_HOST_REPLAY";
constexpr const char *kReplaySpeedVariable = "GNSENSORS_HOST_REPLAY_SPEED";
constexpr size_t kReplayPassSamples = 60;
// How long a replay waits for the sensors its recording holds to be enabled, and how often it looks.
constexpr int64_t kReplayEnableWaitNs = 100000000;  // 100 ms
constexpr int64_t kReplayEnablePollNs = 1000000;    // 1 ms
// Samples further than this from the recording's first are skipped (with a warning): about 10 years, so
// that every re-based time stamp stays far inside int64 nanoseconds.
constexpr int64_t kReplayMaxOffsetMs = 315360000000;
// The host service's own log lines: HiLog core type, warning level, and its tag.
constexpr const char *kSimLogTag = "GnsSimulatedService";

class SimulatedSensorService final : public ISensorInterface {
public:
    enum class Delivery {
        kOwnThread,  // the service's thread delivers samples as they fall due
        kManual,     // nothing is delivered but by DeliverDue (tests drive the clock)
    };

    static constexpr size_t kSensorCount = 6;
    static constexpr size_t kMaxCallbacks = 4;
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

    // True while the service replays a recording (from a Register that loaded one until the next Register
    // of a first callback).
    bool Replaying() const;

private:
    struct Channel {
        int32_t sensorId;
        const char *name;
        uint32_t payloadBytes;
        bool enabled;
        int64_t intervalNs;
        int64_t nextDueNs;  // kUnscheduled until the first pass after enabling or a new interval
        int64_t stepOriginNs;
        HdfSensorEvents event;  // built once, refilled for every sample
    };

    // One recorded sample, ready to deliver.
    struct ReplaySample {
        int64_t offsetNs;  // from the recording's first sample
        int32_t sensorId;
        float values[6];   // the payload floats (the step counter's count in values[0])
    };

    // Reads the recording GNSENSORS_HOST_REPLAY names into samples (sorted, offsets set) and the speed;
    // logs what it skips. Returns false when replay is off or falls back to synthesis.
    static bool LoadReplay(std::vector<ReplaySample> &samples, double &speed);
    bool ReplaySensorsEnabledLocked() const;

    Channel *FindChannel(int32_t sensorId);
    int64_t DeliverDueLocked(int64_t nowNs);
    int64_t ReplayDueLocked(int64_t nowNs);
    void FillPayload(Channel &channel, int64_t stampNs);
    float Noise(float sigma);
    bool ShouldRunLocked() const;
    int32_t UpdateThread();
    void Run();
    static void *RunThread(void *self);

    const Delivery delivery_;

    // Serialises the operations that start or stop the delivery thread, so that only one of them joins
    // or creates it at a time. Taken before stateMutex_, never while holding it.
    mutable std::mutex controlMutex_;

    // Guards the channels, the callbacks, the noise state, originNs_ and stopRequested_. The delivery
    // thread holds it while it delivers, so an operation that changes what is delivered waits for a
    // delivery in progress to end.
    mutable std::mutex stateMutex_;
    std::condition_variable wake_;  // tells the delivery thread to look again (with stateMutex_)
    Channel channels_[kSensorCount];
    sptr<ISensorCallback> callbacks_[kMaxCallbacks];
    uint64_t noiseState_;
    int64_t originNs_;  // time of the first delivery pass; the slow signals are phased from it
    bool stopRequested_ = false;
    // The recording being replayed (empty: synthesis), the next sample to deliver, the speed factor, and
    // the time of the first replay pass, on which the offsets are re-based.
    std::vector<ReplaySample> replay_;
    size_t replayNext_ = 0;
    double replaySpeed_ = 1.0;
    int64_t replayStartNs_;
    int64_t replayFirstPassNs_;  // the first pass after loading, from which the wait for the sensors runs
    bool replayUses_[kSensorCount] = {};  // which channels the recording holds samples of

    // The delivery thread (a plain POSIX thread: no std::thread instantiation leaks out of the library).
    // Touched only with controlMutex_ held.
    pthread_t thread_{};
    bool threadRunning_ = false;
};

}  // namespace gnsensors::host

#endif  // GNSENSORS_PLATFORM_HOST_SIMULATED_SENSOR_SERVICE_H

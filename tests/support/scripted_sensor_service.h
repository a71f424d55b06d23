// SPDX-License-Identifier: Apache-2.0
// A scripted sensor service for tests: it records every platform call with its arguments, fails the calls
// a test names, can answer the first Get calls with no service, and delivers events to the registered
// callbacks on the test's thread or from a thread of its own.
#ifndef GNSENSORS_TESTS_SUPPORT_SCRIPTED_SENSOR_SERVICE_H
#define GNSENSORS_TESTS_SUPPORT_SCRIPTED_SENSOR_SERVICE_H

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/host/sensor_interface.h"

namespace gnsensors::test {

using OHOS::sptr;
using OHOS::HDI::Sensor::V2_0::HdfSensorEvents;
using OHOS::HDI::Sensor::V2_0::HdfSensorInformation;
using OHOS::HDI::Sensor::V2_0::ISensorCallback;
using OHOS::HDI::Sensor::V2_0::ISensorInterface;

enum class Call { kGet, kGetAllSensorInfo, kEnable, kDisable, kSetBatch, kRegister, kUnregister };

constexpr int32_t kAnySensor = std::numeric_limits<int32_t>::min();
constexpr int32_t kScriptedFailure = -1;

// One platform call. Fields a call does not take stay 0 (or null).
struct RecordedCall {
    Call call;
    int32_t sensorId = 0;          // Enable, Disable, SetBatch
    int64_t samplingInterval = 0;  // SetBatch, ns
    int64_t reportInterval = 0;    // SetBatch, ns
    int32_t groupId = 0;           // Register, Unregister
    const ISensorCallback *callback = nullptr;  // Register, Unregister
    bool isStub = false;           // Get
    bool operator==(const RecordedCall &o) const
    {
        return call == o.call && sensorId == o.sensorId && samplingInterval == o.samplingInterval &&
               reportInterval == o.reportInterval && groupId == o.groupId && callback == o.callback &&
               isStub == o.isStub;
    }
};
std::ostream &operator<<(std::ostream &os, const RecordedCall &c);

// Shorthands for expected calls.
RecordedCall GetCall(bool isStub = false);
RecordedCall ListCall();
RecordedCall EnableCall(int32_t sensorId);
RecordedCall DisableCall(int32_t sensorId);
RecordedCall SetBatchCall(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval);
RecordedCall RegisterCall(const ISensorCallback *callback, int32_t groupId = 0);
RecordedCall UnregisterCall(const ISensorCallback *callback, int32_t groupId = 0);

class ScriptedSensorService final : public ISensorInterface {
public:
    // Offers the six captured sensors (1, 2, 263, 6, 8, 258) until Offer says otherwise; every call succeeds
    // until a test scripts a failure.
    ScriptedSensorService();
    ~ScriptedSensorService() override;

    // The sensor ids GetAllSensorInfo lists, in this order.
    void Offer(std::vector<int32_t> sensorIds);

    // The next call of this kind (for sensorId, or for any sensor) returns result instead of succeeding.
    // For kGet, the next Get answers with no service.
    void FailNext(Call call, int32_t sensorId = kAnySensor, int32_t result = kScriptedFailure);
    // Every call of this kind (for sensorId, or any) returns result until ClearFailures.
    void FailAlways(Call call, int32_t sensorId = kAnySensor, int32_t result = kScriptedFailure);
    void ClearFailures();

    // Makes ISensorInterface::Get hand out this service (after the first unavailableGets calls, which get
    // none) until the returned guard goes; then Get hands out the simulated service again.
    class Provided {
    public:
        ~Provided();
        Provided(const Provided &) = delete;
        Provided &operator=(const Provided &) = delete;
        Provided(Provided &&other) noexcept;
        Provided &operator=(Provided &&) = delete;

    private:
        friend class ScriptedSensorService;
        explicit Provided(ScriptedSensorService *service);
        sptr<ScriptedSensorService> service_;  // kept alive while Get may hand it out
    };
    Provided Provide(int unavailableGets = 0);

    // The calls so far, in order (Get included), or those of one kind.
    std::vector<RecordedCall> Calls() const;
    std::vector<RecordedCall> CallsOf(Call call) const;
    void ClearCalls();

    std::vector<sptr<ISensorCallback>> Callbacks() const;

    // Calls every registered callback with event on the calling thread; returns how many were called.
    size_t Deliver(const HdfSensorEvents &event);

    // Starts a thread that fills an event with produce and delivers it to the callbacks registered now,
    // until produce returns false.
    // The event record is reused, so a produce that keeps data's size allocates nothing.
    void StartInjecting(std::function<bool(HdfSensorEvents &)> produce);
    // Waits for the injecting thread to finish.
    void JoinInjector();

    int32_t GetAllSensorInfo(std::vector<HdfSensorInformation> &info) override;
    int32_t Enable(int32_t sensorId) override;
    int32_t Disable(int32_t sensorId) override;
    int32_t SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval) override;
    int32_t Register(int32_t groupId, const sptr<ISensorCallback> &callbackObj) override;
    int32_t Unregister(int32_t groupId, const sptr<ISensorCallback> &callbackObj) override;

private:
    struct Failure {
        Call call;
        int32_t sensorId;
        int32_t result;
        bool once;
    };

    static sptr<ISensorInterface> ProvideThis(bool isStub, void *context);
    // Records the call and returns its scripted result (0 when none applies). Takes mutex_.
    int32_t Answer(const RecordedCall &call);

    mutable std::mutex mutex_;  // guards everything below but the injector thread
    std::vector<int32_t> offered_;
    std::vector<Failure> failures_;
    std::vector<RecordedCall> calls_;
    std::vector<sptr<ISensorCallback>> callbacks_;
    int unavailableGets_ = 0;

    std::thread injector_;  // started and joined by the test's thread only
};

}  // namespace gnsensors::test

#endif  // GNSENSORS_TESTS_SUPPORT_SCRIPTED_SENSOR_SERVICE_H

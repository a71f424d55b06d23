// SPDX-License-Identifier: Apache-2.0
#include "tests/support/scripted_sensor_service.h"

#include <utility>

#include "platform/host/sensor_service_provider.h"

namespace gnsensors::test {
namespace {

// Each platform call is turned into a RecordedCall and passed to Answer, which logs it and looks
// for a scripted failure; only a result that is not negative lets the call go on to its own
// effect. Provide installs the service as the host's provider, and Register and Unregister
// maintain the callback list that Deliver and the injecting thread read. One mutex guards this
// state and is not recursive, so methods call Answer before they lock, and callbacks run on a
// copied list with the lock released.
const char *CallName(Call call)
{
    switch (call) {
        case Call::kGet:
            return "Get";
        case Call::kGetAllSensorInfo:
            return "GetAllSensorInfo";
        case Call::kEnable:
            return "Enable";
        case Call::kDisable:
            return "Disable";
        case Call::kSetBatch:
            return "SetBatch";
        case Call::kRegister:
            return "Register";
        case Call::kUnregister:
            return "Unregister";
    }
    return "?";
}

// For the other kinds Answer ignores the sensor id of a scripted failure, so one scripted for
// kRegister hits any Register call.
bool TakesSensor(Call call) { return call == Call::kEnable || call == Call::kDisable || call == Call::kSetBatch; }

}  // namespace

// Prints just the arguments the kind takes, as in SetBatch(1, 200, 0), so that a failed googletest
// comparison shows readable calls.
std::ostream &operator<<(std::ostream &os, const RecordedCall &c)
{
    os << CallName(c.call) << "(";
    switch (c.call) {
        case Call::kGet:
            os << (c.isStub ? "true" : "false");
            break;
        case Call::kEnable:
        case Call::kDisable:
            os << c.sensorId;
            break;
        case Call::kSetBatch:
            os << c.sensorId << ", " << c.samplingInterval << ", " << c.reportInterval;
            break;
        case Call::kRegister:
        case Call::kUnregister:
            os << c.groupId << ", " << static_cast<const void *>(c.callback);
            break;
        case Call::kGetAllSensorInfo:
            break;
    }
    return os << ")";
}

// Recorded and expected calls come from the same builders, so fields a kind does not take hold
// equal defaults and operator== can compare them all.
RecordedCall GetCall(bool isStub)
{
    RecordedCall c{Call::kGet};
    c.isStub = isStub;
    return c;
}

RecordedCall ListCall() { return RecordedCall{Call::kGetAllSensorInfo}; }

RecordedCall EnableCall(int32_t sensorId)
{
    RecordedCall c{Call::kEnable};
    c.sensorId = sensorId;
    return c;
}

RecordedCall DisableCall(int32_t sensorId)
{
    RecordedCall c{Call::kDisable};
    c.sensorId = sensorId;
    return c;
}

RecordedCall SetBatchCall(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval)
{
    RecordedCall c{Call::kSetBatch};
    c.sensorId = sensorId;
    c.samplingInterval = samplingInterval;
    c.reportInterval = reportInterval;
    return c;
}

RecordedCall RegisterCall(const ISensorCallback *callback, int32_t groupId)
{
    RecordedCall c{Call::kRegister};
    c.groupId = groupId;
    // Kept as a raw pointer for identity only; a recorded call does not keep the callback alive.
    c.callback = callback;
    return c;
}

RecordedCall UnregisterCall(const ISensorCallback *callback, int32_t groupId)
{
    RecordedCall c{Call::kUnregister};
    c.groupId = groupId;
    c.callback = callback;
    return c;
}

ScriptedSensorService::ScriptedSensorService() : offered_{1, 2, 263, 6, 8, 258} {}

// The thread uses this object, and destroying a joinable std::thread ends the program. A produce
// that never returns false would block here.
ScriptedSensorService::~ScriptedSensorService() { JoinInjector(); }

void ScriptedSensorService::Offer(std::vector<int32_t> sensorIds)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    offered_ = std::move(sensorIds);
}

void ScriptedSensorService::FailNext(Call call, int32_t sensorId, int32_t result)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // Answer takes the first match, so failures are used in the order they were scripted, and an
    // earlier FailAlways hides a later FailNext for the same call.
    failures_.push_back(Failure{call, sensorId, result, true});
}

void ScriptedSensorService::FailAlways(Call call, int32_t sensorId, int32_t result)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    failures_.push_back(Failure{call, sensorId, result, false});
}

void ScriptedSensorService::ClearFailures()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    failures_.clear();
}

ScriptedSensorService::Provided::Provided(ScriptedSensorService *service) : service_(service)
{
    host::SetSensorServiceProvider(&ScriptedSensorService::ProvideThis, service);
}

// The moved-from guard must be left null: its destructor would otherwise remove the provider while
// the new guard still lives.
ScriptedSensorService::Provided::Provided(Provided &&other) noexcept : service_(std::move(other.service_)) {}

ScriptedSensorService::Provided::~Provided()
{
    if (service_ != nullptr) {
        host::SetSensorServiceProvider(nullptr, nullptr);
    }
}

ScriptedSensorService::Provided ScriptedSensorService::Provide(int unavailableGets)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        unavailableGets_ = unavailableGets;
    }
    // The count is set before the provider is installed, so the first Get already sees it, and the
    // lock is released before the host is called.
    return Provided(this);
}

sptr<ISensorInterface> ScriptedSensorService::ProvideThis(bool isStub, void *context)
{
    auto *self = static_cast<ScriptedSensorService *>(context);
    // The Get is recorded even when it is refused, and a scripted failure does not use up one of
    // the unavailable Gets. With Provide(2) and no failures, the third Get is the first to receive
    // the service.
    if (self->Answer(GetCall(isStub)) < 0) {
        return nullptr;
    }
    const std::lock_guard<std::mutex> lock(self->mutex_);
    if (self->unavailableGets_ > 0) {
        --self->unavailableGets_;
        return nullptr;
    }
    return self;
}

int32_t ScriptedSensorService::Answer(const RecordedCall &call)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
        // Skips entries of another kind and, where the kind takes a sensor, entries for a
        // different one: a failure for Enable(6) leaves Enable(8) alone.
        if (it->call != call.call || (TakesSensor(call.call) && it->sensorId != kAnySensor && it->sensorId != call.sensorId)) {
            continue;
        }
        // Copied first, because erasing the entry invalidates the iterator.
        const int32_t result = it->result;
        if (it->once) {
            failures_.erase(it);
        }
        return result;
    }
    return 0;
}

std::vector<RecordedCall> ScriptedSensorService::Calls() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<RecordedCall> ScriptedSensorService::CallsOf(Call call) const
{
    std::vector<RecordedCall> of;
    for (const RecordedCall &c : Calls()) {
        if (c.call == call) {
            of.push_back(c);
        }
    }
    return of;
}

void ScriptedSensorService::ClearCalls()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

std::vector<sptr<ISensorCallback>> ScriptedSensorService::Callbacks() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return callbacks_;
}

size_t ScriptedSensorService::Deliver(const HdfSensorEvents &event)
{
    // Working on a copy lets a callback call back into the service without deadlock.
    const std::vector<sptr<ISensorCallback>> callbacks = Callbacks();
    for (const sptr<ISensorCallback> &callback : callbacks) {
        (void)callback->OnDataEvent(event);
    }
    return callbacks.size();
}

void ScriptedSensorService::StartInjecting(std::function<bool(HdfSensorEvents &)> produce)
{
    // Assigning to a thread that is still joinable would end the program, so this waits for an
    // earlier injector to finish.
    JoinInjector();
    injector_ = std::thread([this, produce = std::move(produce)] {
        // Copied once, when the thread starts running: later registrations are not seen, and a
        // callback unregistered meanwhile is still held and called.
        const std::vector<sptr<ISensorCallback>> callbacks = Callbacks();
        HdfSensorEvents event;
        while (produce(event)) {
            for (const sptr<ISensorCallback> &callback : callbacks) {
                (void)callback->OnDataEvent(event);
            }
        }
    });
}

void ScriptedSensorService::JoinInjector()
{
    // False when no thread was started or it was already joined, so repeated calls do nothing.
    if (injector_.joinable()) {
        injector_.join();
    }
}

int32_t ScriptedSensorService::GetAllSensorInfo(std::vector<HdfSensorInformation> &info)
{
    const int32_t result = Answer(ListCall());
    if (result < 0) {
        return result;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    // Records are appended to whatever info already holds; on a scripted failure info is left
    // untouched.
    for (const int32_t id : offered_) {
        HdfSensorInformation record;
        record.sensorName = "scripted sensor " + std::to_string(id);
        record.sensorId = id;
        info.push_back(record);
    }
    return result;
}

// No on or off state is kept, so enabling a sensor twice succeeds unless a failure is scripted.
int32_t ScriptedSensorService::Enable(int32_t sensorId) { return Answer(EnableCall(sensorId)); }

int32_t ScriptedSensorService::Disable(int32_t sensorId) { return Answer(DisableCall(sensorId)); }

int32_t ScriptedSensorService::SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval)
{
    return Answer(SetBatchCall(sensorId, samplingInterval, reportInterval));
}

int32_t ScriptedSensorService::Register(int32_t groupId, const sptr<ISensorCallback> &callbackObj)
{
    const int32_t result = Answer(RegisterCall(callbackObj.GetRefPtr(), groupId));
    if (result < 0) {
        return result;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const sptr<ISensorCallback> &c : callbacks_) {
        // A callback already in the list is not added again, whatever its group, so Deliver calls
        // it once per event.
        if (c == callbackObj) {
            return result;
        }
    }
    callbacks_.push_back(callbackObj);
    return result;
}

int32_t ScriptedSensorService::Unregister(int32_t groupId, const sptr<ISensorCallback> &callbackObj)
{
    const int32_t result = Answer(UnregisterCall(callbackObj.GetRefPtr(), groupId));
    if (result < 0) {
        return result;
    }
    // Locals are destroyed in reverse order, so this must be declared before the lock; a callback
    // whose destructor used the service would otherwise deadlock.
    std::vector<sptr<ISensorCallback>> removed;  // released after the lock
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = callbacks_.begin(); it != callbacks_.end(); ++it) {
        if (*it == callbackObj) {
            removed.push_back(*it);
            callbacks_.erase(it);
            // Register keeps no duplicates, so one removal is enough, and the erased iterator must
            // not be advanced. An unknown callback still gets the success result.
            break;
        }
    }
    return result;
}

}  // namespace gnsensors::test

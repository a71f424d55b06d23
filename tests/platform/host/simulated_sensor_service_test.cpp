// SPDX-License-Identifier: Apache-2.0
#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gnsensors/sensor_capture.h"
#include "platform/host/sensor_service_provider.h"
#include "platform/host/simulated_sensor_service.h"
#include "tests/support/capture_test_support.h"
#include "tests/support/new_counter.h"
#include "tests/support/alloc_failure.h"

namespace {

using gnsensors::host::SimulatedSensorService;
using OHOS::sptr;
using OHOS::HDI::Sensor::V2_0::HdfSensorEvents;
using OHOS::HDI::Sensor::V2_0::HdfSensorInformation;
using OHOS::HDI::Sensor::V2_0::ISensorCallback;

// Nanoseconds per millisecond. Stamps and intervals passed to the service are in nanoseconds, and
// dividing by kMs gives the milliseconds the library's records are checked in.
constexpr int64_t kMs = 1000000;
constexpr int64_t kSecond = 1000 * kMs;

// Keeps what it receives in fixed storage (no allocation), safe to read while the service delivers.
class RecordingCallback final : public ISensorCallback {
public:
    // dataLen is the length the event states and delivered is the size of the buffer that came
    // with it, kept apart so a test can check that both agree. v has room for the largest payload
    // expected here, six floats or 24 bytes.
    struct Sample {
        int32_t sensorId;
        int64_t timestamp;
        uint32_t dataLen;
        size_t delivered;
        float v[6];
    };
    // Samples beyond this are dropped without an error and Count() stops rising. The biggest run
    // here stores 6 sensors x 1200 passes = 7200, so a longer run or more sensors needs a larger
    // value.
    static constexpr size_t kCapacity = 8192;

    int32_t OnDataEvent(const HdfSensorEvents &e) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (count_ < kCapacity) {
            Sample &s = samples_[count_++];
            // The empty braces zero v first, so a 4-byte payload fills v[0] and leaves v[1] to
            // v[5] at 0 instead of values from a sample stored before Clear(). The copy below is
            // capped at the size of v, so an oversized payload is cut off rather than overrunning
            // the slot.
            s = Sample{e.sensorId, e.timestamp, e.dataLen, e.data.size(), {}};
            std::memcpy(s.v, e.data.data(), std::min(e.data.size(), sizeof s.v));
        }
        return 0;
    }

    size_t Count() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

    // Returns a copy made under the lock, in arrival order, so the caller can walk it while
    // delivery goes on. Building the vector allocates, so this must stay out of any section where
    // allocations are counted.
    std::vector<Sample> Of(int32_t sensorId) const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Sample> of;
        for (size_t i = 0; i < count_; ++i) {
            if (samples_[i].sensorId == sensorId) {
                of.push_back(samples_[i]);
            }
        }
        return of;
    }

    void Clear()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Resetting the count is enough: each stored sample overwrites its whole slot, and readers
        // stop at count_.
        count_ = 0;
    }

private:
    mutable std::mutex mutex_;  // guards the samples: the service delivers from its own thread
    Sample samples_[kCapacity];
    size_t count_ = 0;
};

std::vector<int64_t> Stamps(const std::vector<RecordingCallback::Sample> &samples)
{
    std::vector<int64_t> stamps;
    for (const auto &s : samples) {
        stamps.push_back(s.timestamp);
    }
    return stamps;
}

TEST(SimulatedSensorService, ListsTheSixCapturedSensors)
{
    // With kManual the test drives delivery itself through DeliverDue() and supplies the time, so
    // results do not depend on the real clock.
    const sptr<SimulatedSensorService> service = new SimulatedSensorService(SimulatedSensorService::Delivery::kManual);
    std::vector<HdfSensorInformation> info;
    ASSERT_EQ(service->GetAllSensorInfo(info), 0);
    std::vector<int32_t> ids;
    for (const HdfSensorInformation &record : info) {
        ids.push_back(record.sensorId);
        EXPECT_FALSE(record.sensorName.empty());
    }
    // Vector equality also pins the order in which the sensors are listed, not just the set of
    // ids.
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 263, 6, 8, 258}));
}

TEST(SimulatedSensorService, DeliversOnTheGridOfEachInterval)
{
    const sptr<SimulatedSensorService> service = new SimulatedSensorService(SimulatedSensorService::Delivery::kManual);
    const sptr<RecordingCallback> callback = new RecordingCallback();
    ASSERT_EQ(service->Register(0, callback), 0);
    ASSERT_EQ(service->SetBatch(1, 10 * kMs, 0), 0);
    ASSERT_EQ(service->Enable(1), 0);
    ASSERT_EQ(service->SetBatch(8, 50 * kMs, 0), 0);
    ASSERT_EQ(service->Enable(8), 0);

    const int64_t t0 = 5 * kSecond;
    struct Pass {
        const char *name;
        int64_t now;
        int64_t nextDue;
    };
    // DeliverDue returns the earliest next due time over the enabled sensors. On the first pass
    // sensor 1 is next due at t0 + 10 ms and sensor 8 at t0 + 50 ms, so 10 ms wins.
    const Pass passes[] = {
        {"first pass starts both grids", t0, t0 + 10 * kMs},
        {"nothing due yet", t0 + 5 * kMs, t0 + 10 * kMs},
        {"on time", t0 + 10 * kMs, t0 + 20 * kMs},
        {"late: the missed samples are skipped", t0 + 47 * kMs, t0 + 50 * kMs},
        {"both due", t0 + 50 * kMs, t0 + 60 * kMs},
    };
    for (const Pass &pass : passes) {
        SCOPED_TRACE(pass.name);
        EXPECT_EQ(service->DeliverDue(pass.now), pass.nextDue);
    }
    // The pass at t0 + 47 ms yields one sample stamped t0 + 40 ms: the last grid point already
    // reached, not the time of the call. The points at 20 and 30 ms never appear, and the grid
    // goes on at 50 ms without drifting.
    EXPECT_EQ(Stamps(callback->Of(1)), (std::vector<int64_t>{t0, t0 + 10 * kMs, t0 + 40 * kMs, t0 + 50 * kMs}));
    EXPECT_EQ(Stamps(callback->Of(8)), (std::vector<int64_t>{t0, t0 + 50 * kMs}));

    // A disabled sensor stops; with nothing enabled nothing is due.
    callback->Clear();
    ASSERT_EQ(service->Disable(1), 0);
    // Sensor 8 keeps its 50 ms grid while sensor 1 is disabled, so this pass delivers at t0 + 100
    // ms and the next is due at t0 + 150 ms.
    EXPECT_EQ(service->DeliverDue(t0 + 100 * kMs), t0 + 150 * kMs);
    ASSERT_EQ(service->Disable(8), 0);
    // The largest int64_t stands for "nothing is due", so a caller taking a minimum or waiting
    // until the result needs no special case.
    EXPECT_EQ(service->DeliverDue(t0 + 200 * kMs), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Stamps(callback->Of(8)), (std::vector<int64_t>{t0 + 100 * kMs}));
    EXPECT_TRUE(callback->Of(1).empty());

    // Interval 0 asks for the fastest rate, 1 ms; a new interval starts a new grid.
    callback->Clear();
    ASSERT_EQ(service->SetBatch(1, 0, 0), 0);
    ASSERT_EQ(service->Enable(1), 0);
    // The offset is no whole number of milliseconds and lies before the previous pass at t0 + 200
    // ms. A stamp of exactly t1 therefore shows that the grid is anchored at the first pass after
    // enabling, not at a round time or the old grid.
    const int64_t t1 = t0 + 1234567;
    EXPECT_EQ(service->DeliverDue(t1), t1 + kMs);
    EXPECT_EQ(service->DeliverDue(t1 + kMs), t1 + 2 * kMs);
    EXPECT_EQ(Stamps(callback->Of(1)), (std::vector<int64_t>{t1, t1 + kMs}));
}

// Sums in double so that adding many floats loses little precision. With no samples the result is
// 0/0, a NaN, which fails a nearness check instead of passing it.
double Mean(const std::vector<RecordingCallback::Sample> &samples, int axis)
{
    double sum = 0;
    for (const auto &s : samples) {
        sum += s.v[axis];
    }
    return sum / static_cast<double>(samples.size());
}

TEST(SimulatedSensorService, SamplesArePlausible)
{
    const sptr<SimulatedSensorService> service = new SimulatedSensorService(SimulatedSensorService::Delivery::kManual);
    const sptr<RecordingCallback> callback = new RecordingCallback();
    ASSERT_EQ(service->Register(0, callback), 0);
    for (const int32_t id : {1, 2, 263, 6, 8, 258}) {
        // One shared interval makes every sensor deliver in every pass, so index i refers to the
        // same instant in each sensor's samples. The comparisons by index below rely on this.
        ASSERT_EQ(service->SetBatch(id, 50 * kMs, 0), 0);
        ASSERT_EQ(service->Enable(id), 0);
    }
    const int64_t t0 = 7 * kSecond;
    constexpr int kPasses = 1200;  // 60 s of samples
    for (int i = 0; i < kPasses; ++i) {
        service->DeliverDue(t0 + i * 50 * kMs);
    }
    struct Expect {
        int32_t id;
        uint32_t bytes;
    };
    // Sizes are in bytes, four per float: 12 is three values, 24 six, 8 two and 4 one.
    for (const Expect &e : {Expect{1, 12}, Expect{2, 12}, Expect{263, 24}, Expect{6, 12}, Expect{8, 8}, Expect{258, 4}}) {
        SCOPED_TRACE(e.id);
        const auto samples = callback->Of(e.id);
        // Exactly one sample per pass. As this assertion ends the test on failure, the later loops
        // can index two sensors' samples with the same i without running out of bounds.
        ASSERT_EQ(samples.size(), static_cast<size_t>(kPasses));
        for (const auto &s : samples) {
            ASSERT_EQ(s.dataLen, e.bytes);
            ASSERT_EQ(s.delivered, e.bytes);
        }
    }
    const auto acc = callback->Of(1);
    // Averaging 1200 samples allows a tight 0.01 bound on the mean, while single z values are
    // given 0.5 below.
    EXPECT_NEAR(Mean(acc, 0), 0.0, 0.01);
    EXPECT_NEAR(Mean(acc, 1), 0.0, 0.01);
    EXPECT_NEAR(Mean(acc, 2), 9.80665, 0.01);
    for (const auto &s : acc) {
        ASSERT_LT(std::fabs(s.v[2] - 9.80665f), 0.5f);  // noise, never a jump
    }
    const auto gyro = callback->Of(2);
    const auto unGyro = callback->Of(263);
    for (size_t i = 0; i < gyro.size(); ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            // 0.05 rad/s is about 2.9 degrees per second.
            ASSERT_LT(std::fabs(gyro[i].v[axis]), 0.05f);  // a slow turn: well under 3 deg/s
            // The uncalibrated rate carries the bias it reports beside it.
            ASSERT_NEAR(unGyro[i].v[axis] - unGyro[i].v[3 + axis], gyro[i].v[axis], 0.03f);
            // The reported bias, in v[3] to v[5], must be present on every axis yet stay small,
            // below 0.01 in magnitude.
            ASSERT_NE(unGyro[i].v[3 + axis], 0.0f);
            ASSERT_LT(std::fabs(unGyro[i].v[3 + axis]), 0.01f);
        }
    }
    for (const auto &s : callback->Of(6)) {
        // The vector's length does not depend on how the device is turned, so it can be checked
        // without knowing the orientation. The braces widen each float to double before
        // multiplying.
        const double field = std::sqrt(double{s.v[0]} * s.v[0] + double{s.v[1]} * s.v[1] + double{s.v[2]} * s.v[2]);
        ASSERT_GT(field, 25.0);  // the Earth's field lies between about 25 and 65 uT
        ASSERT_LT(field, 65.0);
    }
    for (const auto &s : callback->Of(8)) {
        ASSERT_GT(s.v[0], 1012.0f);
        ASSERT_LT(s.v[0], 1014.5f);
    }
    // Two steps a second from the first pass: at 50 ms spacing, pass i has floor(i / 10) steps.
    const auto steps = callback->Of(258);
    for (size_t i = 0; i < steps.size(); ++i) {
        // Integer division: passes 0 to 9 give 0 steps, pass 10 gives 1 and the last one, 1199,
        // gives 119. The value is a running total, not the steps since the previous sample.
        ASSERT_EQ(steps[i].v[0], static_cast<float>(i / 10)) << i;
        ASSERT_EQ(steps[i].timestamp, t0 + static_cast<int64_t>(i) * 50 * kMs);
    }
}

TEST(SimulatedSensorService, DeliveryAllocatesNothing)
{
    const sptr<SimulatedSensorService> service = new SimulatedSensorService(SimulatedSensorService::Delivery::kManual);
    const sptr<RecordingCallback> callback = new RecordingCallback();
    ASSERT_EQ(service->Register(0, callback), 0);
    for (const int32_t id : {1, 2, 263, 6, 8, 258}) {
        // No SetBatch here, so the sensors run at the default interval, the spacing the loop below
        // uses.
        ASSERT_EQ(service->Enable(id), 0);
    }
    // The first pass starts the six grids before counting begins, so allocations made only on a
    // first delivery are not counted.
    service->DeliverDue(kSecond);
    size_t newCalls;
    gnsensors::test::AllocationScope scope(0);
    {
        const gnsensors::test::NewCallCounter counter;
        for (int i = 1; i <= 100; ++i) {
            service->DeliverDue(kSecond + i * gnsensors::host::kSimDefaultIntervalNs);
        }
        // Read into a plain variable while the counter is alive; the comparisons come after the
        // block, so what the test framework allocates for them is not counted.
        newCalls = counter.Calls();
    }
    EXPECT_EQ(scope.End().attempts, 0u);
    EXPECT_EQ(newCalls, 0u);
    // The warm-up pass plus 100 counted ones, six samples each: 606. This proves that samples
    // really were delivered while the allocation counts stayed at zero.
    EXPECT_EQ(callback->Count(), 6u * 101u);
}

TEST(SimulatedSensorService, RefusesWhatItDoesNotKnow)
{
    const sptr<SimulatedSensorService> service = new SimulatedSensorService(SimulatedSensorService::Delivery::kManual);
    const sptr<RecordingCallback> registered = new RecordingCallback();
    const sptr<RecordingCallback> stranger = new RecordingCallback();
    ASSERT_EQ(service->Register(0, registered), 0);
    EXPECT_EQ(service->Register(0, registered), 0);  // again: still one registration
    EXPECT_EQ(service->Enable(1), 0);
    EXPECT_EQ(service->Enable(1), 0);
    struct Row {
        const char *name;
        int32_t result;
    };
    // The calls run while the array is being initialised, top to bottom, so all of them have been
    // made before the first result is checked.
    const Row rows[] = {
        {"batch for an unknown sensor", service->SetBatch(3, 10 * kMs, 0)},
        {"negative sampling interval", service->SetBatch(1, -1, 0)},
        {"sampling interval above the maximum", service->SetBatch(1, 61 * kSecond, 0)},
        {"negative report interval", service->SetBatch(1, 10 * kMs, -1)},
        {"enable an unknown sensor", service->Enable(7)},
        {"disable an unknown sensor", service->Disable(264)},
        {"register in another group", service->Register(1, stranger)},
        {"register no callback", service->Register(0, nullptr)},
        {"unregister a callback never registered", service->Unregister(0, stranger)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Only the sign is part of the contract tested here; the exact error code is left open.
        EXPECT_LT(row.result, 0);
    }
    service->DeliverDue(kSecond);
    // One sample, although the callback was registered twice and the sensor enabled twice. It also
    // shows that the refused calls left the earlier registration and enabled state intact.
    EXPECT_EQ(registered->Count(), 1u);
    EXPECT_EQ(stranger->Count(), 0u);
}

// Waits (up to a generous bound) until callback has at least n samples.
bool WaitForSamples(const RecordingCallback &callback, size_t n)
{
    // The steady clock never jumps, so a change of the system time cannot shorten or stretch the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (callback.Count() < n) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(SimulatedSensorService, ItsThreadRunsOnlyWhileACallbackIsRegisteredAndASensorEnabled)
{
    // Built without kManual, the service delivers from its own thread, so from here on the
    // callback is filled concurrently with the test.
    const sptr<SimulatedSensorService> service = new SimulatedSensorService();
    const sptr<RecordingCallback> callback = new RecordingCallback();
    EXPECT_FALSE(service->Delivering());
    ASSERT_EQ(service->Register(0, callback), 0);
    EXPECT_FALSE(service->Delivering());
    ASSERT_EQ(service->SetBatch(1, 2 * kMs, 0), 0);
    ASSERT_EQ(service->Enable(1), 0);
    EXPECT_TRUE(service->Delivering());
    // Sensor 1 is the only one enabled, so success also guarantees that firstRun below is not
    // empty when back() is called.
    ASSERT_TRUE(WaitForSamples(*callback, 3));

    // Disable of the last sensor stops the thread before it returns: nothing arrives afterwards.
    ASSERT_EQ(service->Disable(1), 0);
    EXPECT_FALSE(service->Delivering());
    const size_t afterDisable = callback->Count();
    // Stamps are on the monotonic clock, in ns, on the 2 ms grid.
    const auto firstRun = callback->Of(1);
    EXPECT_LE(firstRun.back().timestamp, gnsensors::test::MonotonicNs());
    for (size_t i = 1; i < firstRun.size(); ++i) {
        const int64_t step = firstRun[i].timestamp - firstRun[i - 1].timestamp;
        EXPECT_GT(step, 0) << i;
        // A step may be 4 or 6 ms when the thread wakes late and skips samples, so only a multiple
        // of 2 ms is required.
        EXPECT_EQ(step % (2 * kMs), 0) << i;
    }
    // 30 ms spans 15 intervals of 2 ms, long enough for a thread still running to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(callback->Count(), afterDisable);

    ASSERT_EQ(service->Enable(1), 0);
    EXPECT_TRUE(service->Delivering());
    // The recording was not cleared, so the target counts on from the samples of the first run.
    ASSERT_TRUE(WaitForSamples(*callback, afterDisable + 3));
    // Sensor 1 is still enabled here, so this covers the other half of the condition: losing the
    // last callback alone stops the thread.
    ASSERT_EQ(service->Unregister(0, callback), 0);
    EXPECT_FALSE(service->Delivering());
    const size_t afterUnregister = callback->Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(callback->Count(), afterUnregister);
}

TEST(SensorServiceProvider, GetHandsOutWhatIsInstalled)
{
    using OHOS::HDI::Sensor::V2_0::ISensorInterface;
    const sptr<ISensorInterface> simulated = gnsensors::host::SimulatedSensorServiceInstance();
    ASSERT_NE(simulated, nullptr);
    EXPECT_EQ(ISensorInterface::Get(false), simulated);  // the default
    EXPECT_EQ(gnsensors::host::SimulatedSensorServiceInstance(), simulated);

    const sptr<ISensorInterface> own = new SimulatedSensorService(SimulatedSensorService::Delivery::kManual);
    gnsensors::host::InstallSensorService(own);
    EXPECT_EQ(ISensorInterface::Get(false), own);
    // Installing null means there is no service at all; it does not bring back the default.
    gnsensors::host::InstallSensorService(nullptr);
    EXPECT_EQ(ISensorInterface::Get(false), nullptr);
    gnsensors::host::SetSensorServiceProvider(
        [](bool, void *) -> sptr<ISensorInterface> { throw std::runtime_error("no service"); }, nullptr);
    EXPECT_EQ(ISensorInterface::Get(false), nullptr);  // a throwing provider is no service

    // A null provider, unlike a null service, restores the default. It also undoes this test's
    // changes to process-wide state, which tests running later in the same process would otherwise
    // see.
    gnsensors::host::SetSensorServiceProvider(nullptr, nullptr);
    EXPECT_EQ(ISensorInterface::Get(false), simulated);
}

// The library on the built-in simulated service, from start to stop, as the engine uses it.
TEST(SimulatedSensorService, CapturesAllSixSensorsThroughTheLibrary)
{
    gnsensors::test::ResetCapture();
    gnsensors::host::SetSensorServiceProvider(nullptr, nullptr);  // the default: the simulated service
    const int64_t startMs = gnsensors::test::MonotonicNs() / kMs;
    ASSERT_EQ(GnStartSensor(), GNSENSORS_CAPTURE_OK);

    std::vector<AxisSensorRecord> acc, gyro, mag, baro;
    std::vector<UncalibGyroRecord> unGyro;
    int64_t steps = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls until every sensor has produced something. Steps take longest, as the simulated count
    // stays 0 for the first half second. If the deadline passes first, the emptiness checks after
    // the loop report which sensor is missing.
    while ((acc.empty() || gyro.empty() || unGyro.empty() || mag.empty() || baro.empty() || steps == 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // A failed ASSERT inside the lambda leaves only the lambda: the test is marked failed and
        // that set is not appended, but the loop goes on.
        auto take = [](auto drain, auto &set, auto &out) {
            ASSERT_EQ(drain(&set), 1);
            out.insert(out.end(), set.records, set.records + set.count);
        };
        static AccSensorDataSet accSet;
        static GyroSensorDataSet gyroSet;
        static UnGyroSensorDataSet unGyroSet;
        static MagSensorDataSet magSet;
        static BaroSensorDataSet baroSet;
        take(GnGetAccSensorDataSet, accSet, acc);
        take(GnGetGyroSensorDataSet, gyroSet, gyro);
        take(GnGetUnGyroSensorDataSet, unGyroSet, unGyro);
        take(GnGetMagSensorDataSet, magSet, mag);
        take(GnGetBaroSensorDataSet, baroSet, baro);
        StepSensorDataSet step;
        ASSERT_EQ(GnGetStepSensorDataSet(&step), GNSENSORS_CAPTURE_OK);
        // Keeps the highest total seen, so a later, smaller reading cannot lower it.
        steps = step.value > steps ? step.value : steps;
    }
    const int64_t endMs = gnsensors::test::MonotonicNs() / kMs;
    EXPECT_EQ(GnStopSensor(), GNSENSORS_CAPTURE_OK);
    const sptr<OHOS::HDI::Sensor::V2_0::ISensorInterface> simulated = gnsensors::host::SimulatedSensorServiceInstance();
    ASSERT_NE(simulated, nullptr);
    // Stopping the library must also leave the service idle, with its delivery thread ended. The
    // cast holds because the default instance is a SimulatedSensorService.
    EXPECT_FALSE(static_cast<SimulatedSensorService *>(simulated.GetRefPtr())->Delivering());
    // Reset before the checks below, since a failing ASSERT returns at once and would otherwise
    // leave the capture state behind for the next test.
    gnsensors::test::ResetCapture();

    ASSERT_FALSE(acc.empty());
    ASSERT_FALSE(gyro.empty());
    ASSERT_FALSE(unGyro.empty());
    ASSERT_FALSE(mag.empty());
    ASSERT_FALSE(baro.empty());
    EXPECT_GT(steps, 0);
    // endMs was read after the last drain, so no collected record may be later than it; at the
    // start one millisecond of slack is allowed.
    auto inWindow = [&](int64_t ms) { return ms >= startMs - 1 && ms <= endMs; };
    for (const AxisSensorRecord &r : acc) {
        ASSERT_TRUE(inWindow(r.timestamp)) << r.timestamp;
        ASSERT_NEAR(r.z, 9.81f, 0.5f);
        ASSERT_EQ(r.flag, 0);
    }
    for (const AxisSensorRecord &r : gyro) {
        ASSERT_TRUE(inWindow(r.timestamp)) << r.timestamp;
        ASSERT_LT(std::fabs(r.x), 0.05f);
        ASSERT_EQ(r.flag, 0);
    }
    for (const UncalibGyroRecord &r : unGyro) {
        ASSERT_TRUE(inWindow(r.timestamp)) << r.timestamp;
        ASSERT_NE(r.values[3], 0.0f);
    }
    for (const AxisSensorRecord &r : mag) {
        ASSERT_TRUE(inWindow(r.timestamp)) << r.timestamp;
        ASSERT_EQ(r.flag, 1);
    }
    for (const AxisSensorRecord &r : baro) {
        ASSERT_TRUE(inWindow(r.timestamp)) << r.timestamp;
        // Pressure travels in the three-axis record: x holds the value, and y and z must be
        // exactly 0.
        ASSERT_NEAR(r.x, 1013.25f, 1.0f);
        ASSERT_EQ(r.y, 0.0f);
        ASSERT_EQ(r.z, 0.0f);
    }
    // Samples of one sensor arrive in time order.
    for (size_t i = 1; i < acc.size(); ++i) {
        // Equal stamps are accepted, since the records carry whole milliseconds; only going
        // backwards fails.
        ASSERT_GE(acc[i].timestamp, acc[i - 1].timestamp);
    }
}

}  // namespace

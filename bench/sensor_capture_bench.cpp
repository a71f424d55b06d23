// SPDX-License-Identifier: Apache-2.0
// Sensor capture hot paths: one event's decode and save (alone, and while another thread drains), and the
// drain of each data set. A drain copies and clears the whole set whatever its count, so its cost does not
// depend on how full the set is.
#include <atomic>
#include <cstring>
#include <thread>

#include <benchmark/benchmark.h>

#include "gnsensors/sensor_capture.h"
#include "sensor/sample_store.h"
#include "sensor/sensor_event_callback.h"

namespace {

using OHOS::sptr;
using OHOS::HDI::Sensor::V2_0::HdfSensorEvents;

void PrepareStore()
{
    SensorStoreCreateMutex();
    SensorStoreClear();
    SensorStoreSetCapture(true);
}

sptr<SensorEventCallback> MakeCallback()
{
    sptr<SensorEventCallback> callback = new SensorEventCallback();
    const SaveSensorCb table{GnSaveAcclSensor, GnSaveGyroSensor, GnSaveUncalibGyroSensor,
                             GnSaveMagSensor,  GnSaveBaroSensor, GnSaveStepCounterSensor};
    callback->SetCallback(table);
    return callback;
}

HdfSensorEvents MakeEvent(int32_t sensorId, size_t floats)
{
    HdfSensorEvents event;
    event.sensorId = sensorId;
    event.timestamp = 1234567890123;
    event.data.resize(floats * sizeof(float));
    for (size_t i = 0; i < floats; ++i) {
        const float v = 0.5f * static_cast<float>(i + 1);
        std::memcpy(event.data.data() + i * sizeof(float), &v, sizeof v);
    }
    event.dataLen = static_cast<uint32_t>(event.data.size());
    return event;
}

// Decode and save of one event; every 30th save of a three-axis sensor also compacts its set, as in
// capture.
void BM_DecodeAndSave(benchmark::State &state)
{
    PrepareStore();
    sptr<SensorEventCallback> callback = MakeCallback();
    const int32_t id = static_cast<int32_t>(state.range(0));
    const HdfSensorEvents event = MakeEvent(id, id == kUncalibratedGyroscopeId ? 6 : 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(callback->OnDataEvent(event));
    }
}
BENCHMARK(BM_DecodeAndSave)->Arg(kAccelerometerId)->Arg(kUncalibratedGyroscopeId)->Arg(kBarometerId);

// The same while the engine thread drains the accelerometer set in a loop.
void BM_DecodeAndSaveWhileDraining(benchmark::State &state)
{
    PrepareStore();
    sptr<SensorEventCallback> callback = MakeCallback();
    const HdfSensorEvents event = MakeEvent(kAccelerometerId, 3);
    std::atomic<bool> stop{false};
    std::thread drainer([&stop] {
        static AccSensorDataSet set;
        while (!stop.load(std::memory_order_relaxed)) {
            benchmark::DoNotOptimize(GnGetAccSensorDataSet(&set));
        }
    });
    for (auto _ : state) {
        benchmark::DoNotOptimize(callback->OnDataEvent(event));
    }
    stop.store(true);
    drainer.join();
}
BENCHMARK(BM_DecodeAndSaveWhileDraining)->UseRealTime();

template <class Set, int32_t (*Drain)(Set *)>
void BM_Drain(benchmark::State &state)
{
    PrepareStore();
    static Set set;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Drain(&set));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sizeof(Set)));
}
BENCHMARK(BM_Drain<AccSensorDataSet, GnGetAccSensorDataSet>)->Name("BM_Drain/acc_3608B");
BENCHMARK(BM_Drain<GyroSensorDataSet, GnGetGyroSensorDataSet>)->Name("BM_Drain/gyro_3608B");
BENCHMARK(BM_Drain<UnGyroSensorDataSet, GnGetUnGyroSensorDataSet>)->Name("BM_Drain/ungyro_4808B");
BENCHMARK(BM_Drain<MagSensorDataSet, GnGetMagSensorDataSet>)->Name("BM_Drain/mag_3608B");
BENCHMARK(BM_Drain<BaroSensorDataSet, GnGetBaroSensorDataSet>)->Name("BM_Drain/baro_1808B");
BENCHMARK(BM_Drain<StepSensorDataSet, GnGetStepSensorDataSet>)->Name("BM_Drain/step_8B");

// Reference for the drain figures: a plain copy and clear of the largest set, as a lower bound.
void BM_ReferenceCopyAndClear4808(benchmark::State &state)
{
    static UnGyroSensorDataSet source;
    static UnGyroSensorDataSet dest;
    for (auto _ : state) {
        std::memcpy(&dest, &source, sizeof dest);
        benchmark::ClobberMemory();
        std::memset(&source, 0, sizeof source);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReferenceCopyAndClear4808);

}  // namespace

BENCHMARK_MAIN();

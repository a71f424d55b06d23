// SPDX-License-Identifier: Apache-2.0
// Feeds arbitrary platform events (any sensor id, stamp, stated length and delivered bytes) through the
// event callback into the real save functions and drains.
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "gnsensors/sensor_capture.h"
#include "sensor/sample_store.h"
#include "sensor/sensor_event_callback.h"

namespace {

using OHOS::sptr;
using OHOS::HDI::Sensor::V2_0::HdfSensorEvents;

constexpr int32_t kIds[] = {kAccelerometerId, kGyroscopeId, kUncalibratedGyroscopeId, kMagnetometerId,
                            kBarometerId,     kStepCounterId, 3, 264};

struct Fixture {
    sptr<SensorEventCallback> callback = new SensorEventCallback();
    Fixture()
    {
        SensorStoreCreateMutex();
        SensorStoreClear();
        SensorStoreSetCapture(true);
        const SaveSensorCb table{GnSaveAcclSensor, GnSaveGyroSensor, GnSaveUncalibGyroSensor,
                                 GnSaveMagSensor,  GnSaveBaroSensor, GnSaveStepCounterSensor};
        callback->SetCallback(table);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture fixture;
    FuzzInput in{data, size};
    const auto selector = in.Take<uint8_t>();
    HdfSensorEvents event;
    event.sensorId = selector < 8 * 16 ? kIds[selector % 8] : static_cast<int32_t>(selector);
    event.timestamp = in.Take<int64_t>();
    event.dataLen = in.Take<uint32_t>();
    if ((selector & 0x80) == 0 && in.size <= 64) {
        event.dataLen %= 64;  // keep most stated lengths near the delivered ones
    }
    event.data.assign(in.data, in.data + in.size);  // exactly the delivered bytes: ASan sees any read past them
    (void)fixture.callback->OnDataEvent(event);

    if ((selector & 0x0F) == 0) {
        static AccSensorDataSet acc;
        static UnGyroSensorDataSet unGyro;
        static BaroSensorDataSet baro;
        static StepSensorDataSet step;
        (void)GnGetAccSensorDataSet(&acc);
        (void)GnGetUnGyroSensorDataSet(&unGyro);
        (void)GnGetBaroSensorDataSet(&baro);
        (void)GnGetStepSensorDataSet(&step);
        if (acc.count > GN_SENSOR_SET_CAPACITY || unGyro.count > GN_SENSOR_SET_CAPACITY ||
            baro.count > GN_BARO_SET_CAPACITY) {
            __builtin_trap();
        }
    }
    return 0;
}

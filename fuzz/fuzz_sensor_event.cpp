// Feeds arbitrary platform events (any sensor id, stamp, stated length and delivered bytes) through the
// event callback into the real save functions and drains.
#include <cstring>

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

template <class T>
T Take(const uint8_t *&data, size_t &size)
{
    T value{};
    const size_t n = size < sizeof value ? size : sizeof value;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture fixture;
    const uint8_t selector = Take<uint8_t>(data, size);
    HdfSensorEvents event;
    event.sensorId = selector < 8 * 16 ? kIds[selector % 8] : static_cast<int32_t>(selector);
    event.timestamp = Take<int64_t>(data, size);
    event.dataLen = Take<uint32_t>(data, size);
    if ((selector & 0x80) == 0 && size <= 64) {
        event.dataLen %= 64;  // keep most stated lengths near the delivered ones
    }
    event.data.assign(data, data + size);  // exactly the delivered bytes: ASan sees any read past them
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

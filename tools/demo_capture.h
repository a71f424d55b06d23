// SPDX-License-Identifier: Apache-2.0
// The capture demo's engine side: the capture functions found by name, one drain per sensor driven by the
// recording schema's table, the statistics the table shows, and the drop counts read after each round of
// drains.
#ifndef GNSENSORS_TOOLS_DEMO_CAPTURE_H
#define GNSENSORS_TOOLS_DEMO_CAPTURE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gnsensors/sensor_capture.h"
#include "recording/schema.h"
#include "tools/capture_svg.h"

namespace gnsensors::tools {

using recording::kRecordedSensorCount;
using recording::RecordedSample;
using recording::RecordedSensor;

// Any exported function, as found by name; cast back to its own type before a call.
using AnyFunction = void (*)();

// Finds an exported function by name (dlsym for the demo, a table for tests); null when there is none.
using SymbolLookup = AnyFunction (*)(void *context, const char *name);

// The capture functions.
struct CaptureApi {
    int32_t (*start)(void) = nullptr;
    int32_t (*stop)(void) = nullptr;
    AnyFunction drains[kRecordedSensorCount] = {};  // each sensor's drain, in RecordedSensor order
    int32_t (*dropCounts)(GnSensorDropCounts *) = nullptr;  // null for a library that predates them
};

// The exported drain of each sensor, e.g. "GnGetAccSensorDataSet".
const char *DrainSymbolOf(RecordedSensor sensor);

// Finds start, stop and the six drains (all required; the first missing name goes to *missing) and the
// drop counts (optional).
bool ResolveCaptureApi(SymbolLookup lookup, void *context, CaptureApi &api, std::string *missing);

// Buffers of the full data-set sizes, as the engine supplies them (large: keep them off the stack).
struct DrainBuffers {
    AccSensorDataSet acc;
    GyroSensorDataSet gyro;
    UnGyroSensorDataSet unGyro;
    MagSensorDataSet mag;
    BaroSensorDataSet baro;
    StepSensorDataSet step;
};

// Drains every sensor once, in RecordedSensor order, and appends the drained rows to out; the step value
// is stamped with drainMs. A refused drain adds nothing.
void DrainEverySensor(const CaptureApi &api, DrainBuffers &buffers, int64_t drainMs, std::vector<RecordedSample> &out);

// What the table shows of one sensor, taken from its drained rows.
struct SensorStats {
    uint64_t rows = 0;  // drained rows (the step counter: drains that found a value)
    int64_t firstMs = 0;
    int64_t latestMs = 0;
    RecordedSample latest;
    int64_t firstSteps = 0;  // the step counter's first value
};

class CaptureStats {
public:
    void Take(const std::vector<RecordedSample> &rows);
    const SensorStats &Of(RecordedSensor sensor) const { return stats_[static_cast<size_t>(sensor)]; }

    // The samples column: rows drained; for the step counter, the steps counted since its first value.
    uint64_t Samples(RecordedSensor sensor) const;
    // The rate column, over the span of the sensor's own time stamps (the step counter's drain times):
    // samples per second between the first and the latest, steps per second for the step counter. False
    // while there is no span (fewer than two rows), when there is no rate to show.
    bool RateHz(RecordedSensor sensor, double *hz) const;

private:
    SensorStats stats_[kRecordedSensorCount];
};

// The drop counts as the drains found them.
class DropTracker {
public:
    // Reads the counts (when the library has them) and, when keepMarks, notes a mark for each sensor that
    // lost samples since the last reading: records discarded or events refused (a step value replaced by a
    // newer one is no loss, so the step counter is marked for refusals only).
    void Read(const CaptureApi &api, int64_t nowMs, bool keepMarks);
    bool Have() const { return have_; }
    const GnSensorDropCounts &Latest() const { return latest_; }
    const std::vector<DropMark> &Marks() const { return marks_; }

private:
    GnSensorDropCounts latest_{};
    bool have_ = false;
    std::vector<DropMark> marks_;
};

// A sensor that delivered nothing: no row was drained, and for the step counter no value was replaced
// either. A step counter that delivered its count is not silent however few steps were taken; and since a
// drained count of 0 is not told from no event (it is never recorded), a counter standing at 0 shows only
// in the values that newer ones replaced.
bool Silent(const CaptureStats &stats, const DropTracker &drops, RecordedSensor sensor);

}  // namespace gnsensors::tools

#endif  // GNSENSORS_TOOLS_DEMO_CAPTURE_H

// SPDX-License-Identifier: Apache-2.0
#include "tools/demo_capture.h"

#include "recording/writer.h"

namespace gnsensors::tools {
namespace {


// Drains one sensor's set with its exported function into the demo's buffer and appends its rows.
using DrainFn = bool (*)(AnyFunction drain, DrainBuffers &buffers, int64_t drainMs, std::vector<RecordedSample> &out);

// Casts the type-erased pointer back to a function taking this Set, so Set must be the type the
// symbol was defined with; nothing checks that at run time. A result other than 1 counts as no
// data, and the callers below then append nothing.
template <typename Set>
bool Take(AnyFunction drain, Set &set)
{
    return reinterpret_cast<int32_t (*)(Set *)>(drain)(&set) == 1;
}

// S tags the appended rows and Member picks the buffer, so each axis sensor gets its own
// instantiation that fits DrainFn. The drain time is accepted only for that signature.
template <RecordedSensor S, auto Member>
bool DrainAxis(AnyFunction drain, DrainBuffers &buffers, int64_t /*drainMs*/, std::vector<RecordedSample> &out)
{
    auto &set = buffers.*Member;
    if (!Take(drain, set)) {
        return false;
    }
    recording::AppendAxisRecords(S, set.records, set.count, out);
    return true;
}

bool DrainUncalibrated(AnyFunction drain, DrainBuffers &buffers, int64_t /*drainMs*/, std::vector<RecordedSample> &out)
{
    if (!Take(drain, buffers.unGyro)) {
        return false;
    }
    recording::AppendUncalibRecords(buffers.unGyro, out);
    return true;
}

// The one drain that uses drainMs: it hands the time of the drain on with the step value.
bool DrainStep(AnyFunction drain, DrainBuffers &buffers, int64_t drainMs, std::vector<RecordedSample> &out)
{
    if (!Take(drain, buffers.step)) {
        return false;
    }
    recording::AppendStepValue(buffers.step, drainMs, out);
    return true;
}

struct DrainRow {
    RecordedSensor sensor;
    const char *symbol;
    DrainFn drain;
};

// One row per sensor of the schema, in its order.
constexpr DrainRow kDrainRows[kRecordedSensorCount] = {
    {RecordedSensor::kAccelerometer, "GnGetAccSensorDataSet",
     DrainAxis<RecordedSensor::kAccelerometer, &DrainBuffers::acc>},
    {RecordedSensor::kGyroscope, "GnGetGyroSensorDataSet", DrainAxis<RecordedSensor::kGyroscope, &DrainBuffers::gyro>},
    {RecordedSensor::kUncalibratedGyroscope, "GnGetUnGyroSensorDataSet", DrainUncalibrated},
    {RecordedSensor::kMagnetometer, "GnGetMagSensorDataSet",
     DrainAxis<RecordedSensor::kMagnetometer, &DrainBuffers::mag>},
    {RecordedSensor::kBarometer, "GnGetBaroSensorDataSet", DrainAxis<RecordedSensor::kBarometer, &DrainBuffers::baro>},
    {RecordedSensor::kStepCounter, "GnGetStepSensorDataSet", DrainStep},
};

// Compares the table with the schema row by row at compile time, because the loops here pair row i
// with api.drains[i] and with index i of the drop counts.
constexpr bool DrainRowsFollowTheSchema()
{
    for (size_t i = 0; i < kRecordedSensorCount; ++i) {
        if (kDrainRows[i].sensor != recording::kRecordingSchemas[i].sensor) {
            return false;
        }
    }
    return true;
}
static_assert(DrainRowsFollowTheSchema(), "one drain per schema row, in its order");

}  // namespace

// Indexes by the enumerator's value, so the table's order must also match the enum's numbering.
const char *DrainSymbolOf(RecordedSensor sensor) { return kDrainRows[static_cast<size_t>(sensor)].symbol; }

// Looks the required names up in order and stops at the first one absent; the drains after it keep
// whatever api held before. The start and stop pointers are written even on failure and may then
// be null, so api is usable only after true.
bool ResolveCaptureApi(SymbolLookup lookup, void *context, CaptureApi &api, std::string *missing)
{
    auto required = [&](const char *name, AnyFunction *out) {
        *out = lookup(context, name);
        // Only an empty string is filled in, so text the caller left in missing is kept.
        if (*out == nullptr && missing != nullptr && missing->empty()) {
            *missing = name;
        }
        return *out != nullptr;
    };
    AnyFunction start = nullptr;
    AnyFunction stop = nullptr;
    bool all = required("GnStartSensor", &start) && required("GnStopSensor", &stop);
    for (size_t i = 0; all && i < kRecordedSensorCount; ++i) {
        all = required(kDrainRows[i].symbol, &api.drains[i]);
    }
    api.start = reinterpret_cast<int32_t (*)(void)>(start);
    api.stop = reinterpret_cast<int32_t (*)(void)>(stop);
    // Optional: a null here does not change the result, and DropTracker::Read then returns without
    // doing anything.
    api.dropCounts = reinterpret_cast<int32_t (*)(GnSensorDropCounts *)>(lookup(context, "GnGetSensorDropCounts"));
    return all;
}

// Calls each drain without a null check, so api must come from a successful resolve. A drain that
// yields nothing does not stop the others. Rows are appended sensor by sensor, not in time order
// across sensors.
void DrainEverySensor(const CaptureApi &api, DrainBuffers &buffers, int64_t drainMs, std::vector<RecordedSample> &out)
{
    for (size_t i = 0; i < kRecordedSensorCount; ++i) {
        (void)kDrainRows[i].drain(api.drains[i], buffers, drainMs, out);
    }
}

// First and latest follow the order of arrival, not the timestamps, so batches must be passed in
// the order they were drained.
void CaptureStats::Take(const std::vector<RecordedSample> &rows)
{
    for (const RecordedSample &row : rows) {
        SensorStats &s = stats_[static_cast<size_t>(row.sensor)];
        if (s.rows == 0) {
            s.firstMs = row.timestampMs;
            s.firstSteps = row.steps;
        }
        ++s.rows;
        s.latestMs = row.timestampMs;
        s.latest = row;
    }
}

uint64_t CaptureStats::Samples(RecordedSensor sensor) const
{
    const SensorStats &s = Of(sensor);
    if (sensor != RecordedSensor::kStepCounter) {
        return s.rows;
    }
    // Steps since the first value seen: 1200 then 1260 gives 60, and a single row gives 0. A
    // latest value below the first also gives 0 rather than a wrapped unsigned difference.
    return s.rows > 0 && s.latest.steps >= s.firstSteps ? static_cast<uint64_t>(s.latest.steps - s.firstSteps) : 0;
}

bool CaptureStats::RateHz(RecordedSensor sensor, double *hz) const
{
    const SensorStats &s = Of(sensor);
    // Also keeps the division below from a zero or negative span; hz is left untouched. For
    // example, 101 rows over 2000 ms give 100 intervals in 2 s, so 50 Hz.
    if (s.rows < 2 || s.latestMs <= s.firstMs) {
        return false;
    }
    const double spanS = static_cast<double>(s.latestMs - s.firstMs) / 1000.0;
    // n samples span n - 1 intervals; the step counter's steps are counted from its first value.
    const uint64_t counted = sensor == RecordedSensor::kStepCounter ? Samples(sensor) : s.rows - 1;
    *hz = static_cast<double>(counted) / spanS;
    return true;
}

bool Silent(const CaptureStats &stats, const DropTracker &drops, RecordedSensor sensor)
{
    if (stats.Of(sensor).rows > 0) {
        return false;
    }
    // A step counter without rows is not silent if the drop counts show a replaced value, since a
    // value must have arrived to be replaced. Until counts have been read, the lack of rows
    // decides.
    return sensor != RecordedSensor::kStepCounter || !drops.Have() ||
           drops.Latest().compacted[static_cast<size_t>(RecordedSensor::kStepCounter)] == 0;
}

void DropTracker::Read(const CaptureApi &api, int64_t nowMs, bool keepMarks)
{
    GnSensorDropCounts now{};
    if (api.dropCounts == nullptr || api.dropCounts(&now) != 1) {
        return;
    }
    for (size_t i = 0; i < kRecordedSensorCount; ++i) {
        // The counts are running totals, so a mark carries only the growth since the last
        // successful read: 5 refused then 8 gives 3. This relies on totals that do not fall.
        const uint64_t compacted = now.compacted[i] - latest_.compacted[i];
        const uint64_t refused = now.refused[i] - latest_.refused[i];
        // A step value replaced before a drain loses nothing (the count is cumulative): no mark for it.
        const bool lost = i == static_cast<size_t>(RecordedSensor::kStepCounter) ? refused > 0
                                                                                 : compacted > 0 || refused > 0;
        if (keepMarks && lost) {
            marks_.push_back(DropMark{static_cast<RecordedSensor>(i), nowMs, compacted, refused});
        }
    }
    // The baseline moves even when keepMarks is false, so such a read absorbs earlier drops
    // without marking them. A failed read returns before this, and the next successful one covers
    // both intervals.
    latest_ = now;
    have_ = true;
}

}  // namespace gnsensors::tools

// The capture recording: a CSV file of drained samples of the six sensors, one row per sample, whose
// columns are named by the row's first field (docs/recording_format.md). The capture demo writes it; the
// simulated sensor service replays it. This is the format's one definition: its sensor names, columns and
// units, and its reader. The reader uses no std::string: the library's exports are its C functions alone,
// and std::string's template code would be instantiated with default visibility.
#ifndef GNSENSORS_PLATFORM_HOST_RECORDING_H
#define GNSENSORS_PLATFORM_HOST_RECORDING_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <vector>

namespace gnsensors::host {

// The sensors in the order of the capture's save table.
enum class RecordedSensor : uint8_t {
    kAccelerometer,
    kGyroscope,
    kUncalibratedGyroscope,
    kMagnetometer,
    kBarometer,
    kStepCounter,
};
constexpr size_t kRecordedSensorCount = 6;
constexpr size_t kMaxRecordedValues = 6;

// One sensor's rows: "<name>,<time stamp>,<values...>".
struct RecordingSchema {
    RecordedSensor sensor;
    const char *name;     // the row's first field
    int32_t sensorId;     // the platform sensor id its samples are delivered under
    size_t values;        // value columns after the time stamp
    const char *columns;  // the header line that names every column with its unit (without the "# ")
    const char *unit;     // the values' unit, for plots
};

// The schema of each sensor, in RecordedSensor order.
extern const RecordingSchema kRecordingSchemas[kRecordedSensorCount];

const RecordingSchema &SchemaOf(RecordedSensor sensor);

// The first line of every recording.
constexpr const char *kRecordingTitle = "# libgnsensors capture recording, format 1";

// One row. timestampMs is the record's time stamp (ms of the monotonic boot clock), or for the step
// counter, whose set holds no time stamp, the time of the drain that found the value.
struct RecordedSample {
    RecordedSensor sensor = RecordedSensor::kAccelerometer;
    int64_t timestampMs = 0;
    float values[kMaxRecordedValues] = {};  // the schema's first `values`; the rest 0 (step counter: none)
    int64_t steps = 0;                      // the step counter's cumulative count; 0 for the others

    bool operator==(const RecordedSample &o) const;
};

struct BadLine {
    size_t line;         // 1-based
    const char *reason;  // a static text
};

struct Recording {
    std::vector<RecordedSample> samples;  // in file order
    std::vector<BadLine> badLines;        // rows that were skipped, with why
};

// Lines longer than this many characters (without the line end) are bad rows.
constexpr size_t kMaxRecordingLine = 1024;

// Parses one line of length characters (without its line end; a trailing '\r' is ignored). Returns true
// and fills *sample for a data row; returns false for a comment ('#'), a blank line or a bad row, and sets
// *reason to nullptr for the first two and to why for the third.
bool ParseRecordingLine(const char *line, size_t length, RecordedSample *sample, const char **reason);

// Reads every line of in into out (appending).
void ParseRecording(std::istream &in, Recording &out);

// Reads the file at path; false when it cannot be opened or a read fails (out then holds what was read).
bool ReadRecording(const char *path, Recording &out);

}  // namespace gnsensors::host

#endif  // GNSENSORS_PLATFORM_HOST_RECORDING_H

// The capture recording's reader: a CSV file of drained samples of the six sensors, one row per sample,
// whose columns are named by the row's first field (docs/recording_format.md, recording/schema.h). The
// simulated sensor service replays what it reads; the capture demo writes recordings (recording/writer.h).
// The reader uses no std::string: the library's exports are its C functions alone, and std::string's
// template code would be instantiated with default visibility.
#ifndef GNSENSORS_RECORDING_READER_H
#define GNSENSORS_RECORDING_READER_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <vector>

#include "recording/schema.h"

namespace gnsensors::recording {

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

}  // namespace gnsensors::recording

#endif  // GNSENSORS_RECORDING_READER_H

// SPDX-License-Identifier: Apache-2.0
// The capture recording's reader: a CSV file of drained samples of the six sensors, one row per sample,
// whose columns are named by the row's first field (docs/recording_format.md, recording/schema.h). The
// simulated sensor service replays what it reads; the capture demo writes recordings (recording/writer.h)
// and checks a file before it asks for its replay (CheckRecording).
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

// Every line longer than this many characters (without its line end and a trailing '\r'), comment or
// not, is a bad row.
constexpr size_t kMaxRecordingLine = 1024;
// The largest file a reader reads, and the most data rows it takes (about 39 minutes of a capture of all
// six sensors at the rates the library asks for, some 420 rows a second); a larger file is refused whole.
constexpr uint64_t kMaxRecordingBytes = 128u << 20;  // 128 MiB
constexpr size_t kMaxRecordingRows = 1000000;
// The bad rows a recording keeps by line number (it counts them all).
constexpr size_t kMaxKeptBadLines = 5;

struct BadLine {
    size_t line;         // 1-based
    const char *reason;  // a static text
};

struct Recording {
    std::vector<RecordedSample> samples;  // in file order
    std::vector<BadLine> badLines;        // the first kMaxKeptBadLines rows that were skipped, with why
    size_t badLineCount = 0;              // every row that was skipped
    bool tooManyRows = false;             // reading stopped at a data row beyond kMaxRecordingRows
};

// Parses one line of length characters (without its line end; a trailing '\r' is ignored). Returns true
// and fills *sample for a data row; returns false for a comment ('#'), a blank line or a bad row, and sets
// *reason to nullptr for the first two and to why for the third.
bool ParseRecordingLine(const char *line, size_t length, RecordedSample *sample, const char **reason);

// Reads size bytes of any content as the lines of a recording (each ends at '\n'; the last may lack
// one) into out, appending. Stops at a data row beyond kMaxRecordingRows and sets out.tooManyRows.
void ParseRecordingText(const char *text, size_t size, Recording &out);

// The same for every byte of in.
void ParseRecording(std::istream &in, Recording &out);

enum class ReadStatus : uint8_t {
    kRead,            // read to its end (rows may still have been bad)
    kMissing,         // no such file (error: ENOENT or ENOTDIR)
    kUnreadable,      // it could not be opened or examined (error)
    kNotRegularFile,  // a FIFO, a device, a directory or a socket (fileType): never read
    kTooLarge,        // more than kMaxRecordingBytes
    kTooManyRows,     // more than kMaxRecordingRows data rows
    kReadFailed,      // a read failed (error)
    kEmpty,           // CheckRecording only: the file holds no byte
    kNoValidRows,     // CheckRecording only: it holds no valid row
};

struct ReadResult {
    ReadStatus status;
    int error;          // errno for kMissing, kUnreadable and kReadFailed; 0 otherwise
    uint32_t fileType;  // the file's type bits (st_mode & S_IFMT) for kNotRegularFile; 0 otherwise
    uint64_t bytes;     // the bytes read
};

// Reads the file at path into out (appending). The file is opened without blocking (a FIFO with no
// writer does not hang the open) and read only when it is a regular file of at most kMaxRecordingBytes;
// reading stops, with kTooLarge, at the byte beyond that (a file that grows while it is read) and, with
// kTooManyRows, at the data row beyond kMaxRecordingRows. out then holds what was read. Its read buffer
// failing to allocate is a failed read (ENOMEM); a sample that out cannot hold throws std::bad_alloc.
ReadResult ReadRecording(const char *path, Recording &out);

// Reads the file at path as a replay would and says whether a replay of it would deliver samples: as
// ReadRecording, and kEmpty for a file of no byte, kNoValidRows for one that holds no valid row.
ReadResult CheckRecording(const char *path, Recording &out);
// The same, keeping nothing of what it read: for a tool that refuses a file before it asks for its replay.
ReadResult CheckRecording(const char *path);

// Writes why the result refuses a file (e.g. "not a regular file (a FIFO)"), or "read" for kRead, into
// text (size bytes, terminated, truncated if need be); the reasons of kMissing, kUnreadable and
// kReadFailed end with strerror's text.
void DescribeReadResult(const ReadResult &result, char *text, size_t size);

}  // namespace gnsensors::recording

#endif  // GNSENSORS_RECORDING_READER_H

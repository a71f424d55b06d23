// SPDX-License-Identifier: Apache-2.0
// A picture of a capture: a self-contained SVG with one panel per sensor, each sensor's values over time
// with the units on its axes, and a mark at every drain that found records discarded or events refused.
#ifndef GNSENSORS_TOOLS_CAPTURE_SVG_H
#define GNSENSORS_TOOLS_CAPTURE_SVG_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "recording/schema.h"

namespace gnsensors::tools {

// What one drain found discarded since the drain before, for one sensor (from the drop counts).
struct DropMark {
    recording::RecordedSensor sensor;
    int64_t timeMs;      // the drain's time, ms of the monotonic boot clock
    uint64_t compacted;  // records discarded by compaction (step counter: values replaced)
    uint64_t refused;    // events decoding refused
};

// Writes the SVG document to out: six panels, one <g class="panel"> each, in the save table's order,
// over a shared time axis in seconds from startMs. title is shown at the top (escaped). Series longer than
// the panel is wide are thinned to about one point per pixel. Returns false when writing failed.
bool WriteCaptureSvg(FILE *out, const std::vector<recording::RecordedSample> &samples, const std::vector<DropMark> &marks,
                     int64_t startMs, const std::string &title);

}  // namespace gnsensors::tools

#endif  // GNSENSORS_TOOLS_CAPTURE_SVG_H

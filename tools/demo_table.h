// SPDX-License-Identifier: Apache-2.0
// The capture demo's table: one line per sensor of the recording schema with its samples, rate, drop counts
// and latest values, under a line with the time since the start.
#ifndef GNSENSORS_TOOLS_DEMO_TABLE_H
#define GNSENSORS_TOOLS_DEMO_TABLE_H

#include <string>
#include <vector>

#include "tools/demo_capture.h"

namespace gnsensors::tools {

// The table's lines, without line ends; no line is wider than the column headings. drops is null when the
// library has no drop counts.
std::vector<std::string> FormatTable(const CaptureStats &stats, const GnSensorDropCounts *drops, double elapsedS);

}  // namespace gnsensors::tools

#endif  // GNSENSORS_TOOLS_DEMO_TABLE_H

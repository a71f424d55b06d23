// SPDX-License-Identifier: Apache-2.0
// SP3-c and SP3-d precise orbit files: the header's time, satellites and interval, and each epoch's position
// and clock records (velocity and correlation records are read and skipped).
#ifndef GNSENSORS_TOOLS_GNSS_SP3_H
#define GNSENSORS_TOOLS_GNSS_SP3_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/gnss/text_fields.h"

namespace gns::files {

// Caps: a file is read whole, at most kMaxFileBytes and kMaxLines lines of at most kMaxLineChars characters
// (text_fields.h); most satellites a file may list (SP3-d lifts SP3-c's 85), and most epochs (a day at 1 s).
constexpr int32_t kMaxSp3Satellites = 999;
constexpr int64_t kMaxSp3Epochs = 86400;

struct Sp3Position {
    char system = 'G';
    int32_t prn = 0;
    std::array<double, 3> position{};  // ECEF, km; positionValid 0 where the file writes 0.000000 (no orbit)
    double clock = 0.0;                // µs; clockValid 0 where the file writes 999999.999999 (no clock)
    uint8_t positionValid = 0;
    uint8_t clockValid = 0;
};

struct Sp3Epoch {
    CivilTime time;  // in the header's time system
    std::vector<Sp3Position> satellites;
};

struct Sp3File {
    char version = 'c';   // 'c' or 'd'
    char dataType = 'P';  // P (positions) or V (positions and velocities)
    CivilTime start;
    int32_t epochCount = 0;        // as the header states it
    double interval = 0.0;         // s
    std::string coordinateSystem;  // e.g. IGS05
    std::string timeSystem;        // GPS, UTC, ... ("GPS" when the file leaves the field "ccc")
    std::vector<std::pair<char, int32_t>> satellites;
    std::vector<Sp3Epoch> epochs;
};

// Satellites of systems other than GRESJCI (SP3-d's LEO satellites, Lnn) are counted in the header and their
// records skipped. On failure error holds the line and the reason, and out is unspecified.
bool ParseSp3(std::string text, Sp3File *out, ParseError *error);
// Reads the file at path ("-" for standard input), or the lines of a source the caller opened.
bool ReadSp3(const std::string &path, Sp3File *out, ParseError *error);
bool ReadSp3(LineSource &lines, Sp3File *out, ParseError *error);

// Formats the file as SP3-c or SP3-d text from the fields above (a minimal header; every position record
// "%14.6f", clocks "%14.6f"). ParseSp3 reads it back to the same values at the format's 1 mm and 1 ps.
// Returns "" when a value does not fit its field (an interval below 1 us, seconds that round to 61).
std::string FormatSp3(const Sp3File &file);

}  // namespace gns::files

#endif  // GNSENSORS_TOOLS_GNSS_SP3_H

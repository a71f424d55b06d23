// SPDX-License-Identifier: Apache-2.0
// RINEX observation files, versions 2.10, 2.11 and 3.00-3.05: the header items a positioning tool needs and
// every observation epoch. Event epochs (flags 2-5) and cycle-slip records (flag 6) are skipped with their
// lines. ObsReader reads a file as a stream, an epoch at a time, in memory that does not grow with the file:
// the line source's block (64 KiB and one line of at most kMaxLineChars) and one epoch (at most
// kMaxEpochSatellites satellites of at most kMaxObsTypes values, 9 bytes each: under 150 KiB), so under
// 256 KiB whatever the file's size. ParseRinexObs and ReadRinexObs collect every epoch of a file; what they keep
// is at most about 16 bytes for each byte of the file (a satellite's record and the values its line gives).
// Caps: kMaxLineChars a line; kMaxObsEpochs epochs; a streamed input kStreamLimits (text_source.h) of bytes
// and lines, the collecting readers kMaxFileBytes and kMaxLines.
#ifndef GNSENSORS_TOOLS_GNSS_RINEX_OBS_H
#define GNSENSORS_TOOLS_GNSS_RINEX_OBS_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/gnss/text_fields.h"

namespace gns::files {

// Most observation types one system may list, and most satellites in one epoch.
constexpr int32_t kMaxObsTypes = 64;
constexpr int32_t kMaxEpochSatellites = 255;
// Most epochs one file may hold: a day at 10 Hz.
constexpr int64_t kMaxObsEpochs = 864000;

struct ObsHeader {
    double version = 0.0;
    char fileSystem = 'G';  // the header's satellite system: G, R, E, C, J, S, I or M (mixed)
    std::string markerName;
    bool hasApproxPosition = false;
    std::array<double, 3> approxPosition{};   // ECEF, m
    std::array<double, 3> antennaDeltaHen{};  // antenna height, east and north eccentricities, m
    double interval = 0.0;                    // s; 0 when the header gives none
    // The observation types of each system: index by system letter through TypesOf. RINEX 2 lists one set
    // for every system (2-character codes, e.g. "C1"); RINEX 3 one per system (3-character, e.g. "C1C").
    std::vector<std::pair<char, std::vector<std::string>>> types;
    const std::vector<std::string> *TypesOf(char system) const;
};

struct SatelliteObs {
    char system = 'G';
    int32_t prn = 0;
    // The values of the system's observation types, in header order, up to the last one the file gives for
    // this satellite: there may be fewer entries than types, and every type beyond values.size() is absent.
    // present[i] is 0 where the file leaves the field blank (values[i] is then 0.0). Get reads both safely.
    std::vector<double> values;
    std::vector<uint8_t> present;
    // The value of type i when the file gives it.
    bool Get(size_t i, double *value) const
    {
        if (i >= values.size() || present[i] == 0) {
            return false;
        }
        *value = values[i];
        return true;
    }
};

struct ObsEpoch {
    CivilTime time;  // receiver time, in the file's time system (GPS for these files)
    int32_t flag = 0;
    double receiverClockOffset = 0.0;  // s, 0 when absent
    std::vector<SatelliteObs> satellites;
};

struct ObsFile {
    ObsHeader header;
    std::vector<ObsEpoch> epochs;
};

// What ObsReader::NextEpoch gives.
enum class ObsStatus {
    kEpoch,      // an epoch was read
    kEnd,        // the input ended after a whole epoch (or the header)
    kTruncated,  // the input ends inside an epoch, or its last line lacks its newline and so may be cut: that
                 // epoch is not given, every one before it was
    kFailed,     // the input is not a RINEX observation file from this line on, or could not be read
};

// Reads an observation file from a line source (a plain file, standard input or a decoder of a container),
// the header first, then one epoch at a time. The source outlives the reader.
class ObsReader {
public:
    explicit ObsReader(LineSource &lines) : cursor_(lines, &error_) {}
    ObsReader(const ObsReader &) = delete;
    ObsReader &operator=(const ObsReader &) = delete;

    // Reads the header; false with error set when it cannot.
    bool ReadHeader(ParseError *error);
    const ObsHeader &Header() const { return header_; }
    // The next epoch into *epoch, reusing its storage. For kTruncated and kFailed, error says where and why;
    // after either, and after kEnd, every later call gives the same status again.
    ObsStatus NextEpoch(ObsEpoch *epoch, ParseError *error);
    // Epochs given so far.
    int64_t EpochCount() const { return epochs_; }

private:
    ObsStatus Stop(ObsStatus status, ParseError *error);

    LineCursor cursor_;
    ParseError error_;
    ObsHeader header_;
    bool haveHeader_ = false;
    bool stopped_ = false;
    ObsStatus stopStatus_ = ObsStatus::kEnd;
    int64_t epochs_ = 0;
};

// Parses a whole file's text, collecting every epoch. On failure error holds the line and the reason, and out
// holds the header and the epochs before the failure (a cut file's last epoch included in neither).
bool ParseRinexObs(std::string text, ObsFile *out, ParseError *error);
// Reads and parses the file at path ("-" for standard input), or the lines of a source the caller opened.
bool ReadRinexObs(const std::string &path, ObsFile *out, ParseError *error);
bool ReadRinexObs(LineSource &lines, ObsFile *out, ParseError *error);

}  // namespace gns::files

#endif  // GNSENSORS_TOOLS_GNSS_RINEX_OBS_H

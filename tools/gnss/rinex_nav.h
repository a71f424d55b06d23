// SPDX-License-Identifier: Apache-2.0
// RINEX navigation files: GPS (RINEX 2.10/2.11 "N"), GLONASS (RINEX 2 "G") and RINEX 3.00-3.05 files of any
// system. GPS, QZSS, Galileo and BDS records are kept as KeplerRecord, GLONASS records as GlonassRecord; SBAS
// and IRNSS records are read and skipped. Values are as the file gives them: s, m, rad and rad/s (RINEX
// writes the documents' semi-circles as radians).
#ifndef GNSENSORS_TOOLS_GNSS_RINEX_NAV_H
#define GNSENSORS_TOOLS_GNSS_RINEX_NAV_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/gnss/text_fields.h"

namespace gns::files {

// Caps: a file is read whole, at most kMaxFileBytes and kMaxLines lines of at most kMaxLineChars characters
// (text_fields.h), and at most kMaxNavRecords records: a day of every system's broadcasts is below 20000.
constexpr int64_t kMaxNavRecords = 1000000;

// A GPS LNAV, QZSS, Galileo (I/NAV or F/NAV) or BDS (D1/D2) record, in the file's field order. Where the
// systems give a slot a different meaning, the comment names each.
struct KeplerRecord {
    char system = 'G';  // G, J, E or C
    int32_t prn = 0;
    CivilTime toc;                             // clock reference time, in the system's own time scale (BDT for C)
    double af0 = 0.0, af1 = 0.0, af2 = 0.0;    // s, s/s, s/s^2
    double iode = 0.0;                         // GPS/QZSS IODE; Galileo IODnav; BDS AODE
    double crs = 0.0, deltaN = 0.0, m0 = 0.0;  // m, rad/s, rad
    double cuc = 0.0, e = 0.0, cus = 0.0, sqrtA = 0.0;        // rad, -, rad, m^0.5
    double toe = 0.0, cic = 0.0, omega0 = 0.0, cis = 0.0;     // s of the system's week, rad, rad, rad
    double i0 = 0.0, crc = 0.0, omega = 0.0, omegaDot = 0.0;  // rad, m, rad, rad/s
    double idot = 0.0;                                        // rad/s
    double codesOrSources = 0.0;  // GPS codes on L2; Galileo data sources (bit 0 I/NAV, bits 1, 2 F/NAV)
    double week = 0.0;      // GPS week (continuous, no rollover: it goes with toe); Galileo week (= GPS week); BDS week
    double l2pFlag = 0.0;   // GPS L2 P data flag
    double accuracy = 0.0;  // GPS/QZSS URA, Galileo SISA, BDS URA; m
    double health = 0.0;    // GPS/QZSS/BDS health word, Galileo health and status bits (0: healthy)
    double tgd = 0.0;       // GPS/QZSS TGD; Galileo BGD E5a/E1; BDS TGD1 (B1/B3); s
    double iodcOrTgd2 = 0.0;        // GPS/QZSS IODC; Galileo BGD E5b/E1 (s); BDS TGD2 (B2/B3, s)
    double transmissionTime = 0.0;  // s of the week
    double fitOrAodc = 0.0;  // GPS/QZSS fit interval (h; RINEX 2 may write the flag 0/1); BDS AODC; Galileo spare
    // The fit interval the record states, h, decoded from fitOrAodc. GPS: the hours as written, 4 where the
    // field holds less (a blank, or the flag 0/1 some writers put: 1 promises more than 4 h without saying how
    // much). QZSS writes the flag (0: 2 hours, 1: more than 2 hours), so 0 and 1 give 2 h (what the flag
    // promises) and a value of 2 or more is hours as written. 0 for Galileo and BDS, whose records have none.
    double fitIntervalHours = 0.0;
};

// A GLONASS record: the state vector at tb in PZ-90, with the clock terms.
struct GlonassRecord {
    int32_t slot = 0;                      // 1..24 (RINEX's "almanac number")
    CivilTime toc;                         // tb, in UTC as RINEX gives it
    double clockBias = 0.0;                // -tauN, s
    double gammaN = 0.0;                   // relative frequency bias, -
    double frameTime = 0.0;                // message frame time tk, s of the UTC week (RINEX 3) or of the day (RINEX 2)
    std::array<double, 3> position{};      // km
    std::array<double, 3> velocity{};      // km/s
    std::array<double, 3> acceleration{};  // luni-solar, km/s^2
    double health = 0.0;                   // Bn (0: healthy)
    double frequencyNumber = 0.0;          // -7..+13 (a file's 249..255, the unsigned byte of -7..-1, read so)
    double ageOfOperation = 0.0;           // days
};

// A correction between two time scales as the header broadcasts it: offset = a0 + a1 (t - tref), with the
// reference time tref at referenceSeconds into week referenceWeek. RINEX 3's TIME SYSTEM CORR gives one per
// pair (GPUT: GPS-UTC, GAUT: Galileo-UTC, GAGP: Galileo-GPS, GLUT, GLGP, BDUT, QZUT, QZGP, SBUT, IRUT, IRGP);
// RINEX 2's DELTA-UTC: A0,A1,T,W gives GPUT. The week is as the file writes it: continuous from 1980 in
// RINEX 3 (BDS weeks from 2006 for BDUT), often modulo 1024 in RINEX 2.
struct TimeSystemCorrection {
    std::string type;  // the four letters, e.g. "GPUT"
    double a0 = 0.0;   // s
    double a1 = 0.0;   // s/s
    int32_t referenceSeconds = 0;
    int32_t referenceWeek = 0;
};

struct NavHeader {
    double version = 0.0;
    // N (GPS in RINEX 2, any system in RINEX 3), G (GLONASS), H (SBAS); a RINEX 2.12 QZSS or Galileo file
    // reads as N with recordSystem J or E.
    char fileType = 'N';
    // The system of every record of a RINEX 2 file: G, R, S, J or E; M for RINEX 3 (each record names its own).
    char recordSystem = 'G';
    bool hasIonoAlpha = false, hasIonoBeta = false;
    std::array<double, 4> ionoAlpha{};  // Klobuchar alpha0..3: s, s/semicircle, s/semicircle^2, s/semicircle^3
    std::array<double, 4> ionoBeta{};   // Klobuchar beta0..3: s, s/semicircle, ...
    // LEAP SECONDS: the current count (delta t_LS), and where the line gives them the leap seconds after an
    // announced (or the latest) event with its week (continuous, GPS) and day of the week 1..7 (delta t_LSF,
    // WN_LSF, DN). A line with the count alone leaves hasLeapSecondEvent false.
    bool hasLeapSeconds = false;
    int32_t leapSeconds = 0;
    bool hasLeapSecondEvent = false;
    int32_t futureLeapSeconds = 0;
    int32_t leapSecondWeek = 0;
    int32_t leapSecondDay = 0;
    // The time system the line's counts and week refer to, as written: "GPS" (also when the line leaves it
    // blank) or "BDS" (counts against BDT, weeks from 2006); a user of the counts checks it.
    std::string leapSecondsTimeSystem = "GPS";
    std::vector<TimeSystemCorrection> timeCorrections;  // in the file's order
    // The correction of that type ("GPUT", ...), or nullptr.
    const TimeSystemCorrection *Correction(std::string_view type) const;
};

struct NavFile {
    NavHeader header;
    std::vector<KeplerRecord> kepler;
    std::vector<GlonassRecord> glonass;
};

// Parses a whole file's text. On failure error holds the line and the reason, and out is unspecified.
bool ParseRinexNav(std::string text, NavFile *out, ParseError *error);
// Reads the file at path ("-" for standard input), or the lines of a source the caller opened.
bool ReadRinexNav(const std::string &path, NavFile *out, ParseError *error);
bool ReadRinexNav(LineSource &lines, NavFile *out, ParseError *error);

// Formats one record as a RINEX 3.04 file's record lines would hold it ("%19.12E" fields); the reader reads
// it back with the same values to the 13 significant digits the format keeps.
std::string FormatRinex3Record(const KeplerRecord &r);
std::string FormatRinex3Record(const GlonassRecord &r);

}  // namespace gns::files

#endif  // GNSENSORS_TOOLS_GNSS_RINEX_NAV_H

// SPDX-License-Identifier: Apache-2.0
// NMEA 0183 sentences of a solved epoch, for GIS tools, maps and any client that reads a receiver's output:
//   GGA  time, position, fix quality, satellites used, HDOP, height
//   RMC  time and date, position, speed and course when known
//   GSA  the satellites used (one sentence per system, 12 a sentence) and PDOP, HDOP, VDOP
//   GST  the RMS of the range residuals and the position's standard deviations and error ellipse
// each "$...*HH\r\n" with its checksum (the XOR of the characters between '$' and '*'), under the talker of the
// fix's system (GP, GL, GA, GB, GQ; GN for GGA, RMC and GST of a fix of several systems, while each GSA keeps
// its system's talker). Times are UTC to the hundredth of a second; positions are degrees and minutes to
// 1e-6 minute (under 2 mm). There is no geoid model here: the height written as the antenna's altitude is the
// ellipsoidal height, and the geoid separation is written as 0, so that a client adding the two gets the
// ellipsoidal height either way.
#ifndef GNSENSORS_TOOLS_GNSS_NMEA_H
#define GNSENSORS_TOOLS_GNSS_NMEA_H

#include <cstdint>
#include <string>
#include <vector>

#include "gnsensors/gnss_time.h"

namespace gns::tools {

// The GGA fix quality indicator.
enum class FixQuality : int32_t {
    kInvalid = 0,
    kSinglePoint = 1,  // autonomous GNSS fix
    kDifferential = 2,
    kRtkFixed = 4,  // carrier phase, integer ambiguities fixed
    kRtkFloat = 5,  // carrier phase, float ambiguities
};

struct NmeaSatellite {
    char system = 'G';  // RINEX letter: G, R, E, C, J
    int32_t prn = 0;    // RINEX number within the system
};

// What a tool knows of one solved epoch.
struct NmeaFix {
    Epoch utc{};  // UTC, valid 1 (rounded by the caller to 0.01 s, see UtcClock)
    FixQuality quality = FixQuality::kSinglePoint;
    double latDeg = 0.0;
    double lonDeg = 0.0;
    double heightM = 0.0;  // ellipsoidal
    std::vector<NmeaSatellite> satellites;  // used in the fix
    double pdop = 0.0, hdop = 0.0, vdop = 0.0;
    bool hasVelocity = false;
    double speedMps = 0.0;   // horizontal
    double courseDeg = 0.0;  // over ground, from true north
    bool hasAccuracy = false;
    double rangeRmsM = 0.0;                                 // RMS of the range residuals
    double sigmaNorthM = 0.0, sigmaEastM = 0.0, sigmaUpM = 0.0;  // standard deviations
    double covNorthEastM2 = 0.0;                            // the horizontal covariance, for the ellipse
    double ageOfCorrectionsS = -1.0;  // differential and RTK fixes: the age, and the station id, when >= 0
    int32_t stationId = -1;
};

// "$" body "*HH\r\n".
std::string NmeaSentence(const std::string &body);

// The GGA, RMC, GSA and GST sentences of a fix, in that order (GST only with hasAccuracy). A fix whose utc is
// not valid, or whose latitude or longitude is not finite, gives "" (nothing can describe it).
std::string FormatNmeaFix(const NmeaFix &fix);

// The error ellipse of a horizontal covariance: semi-major and semi-minor axes (standard deviations, m) and
// the orientation of the semi-major axis, degrees from true north towards east in [0, 180).
void ErrorEllipse(double varNorth, double varEast, double covNorthEast, double *major, double *minor,
                  double *orientationDeg);

}  // namespace gns::tools

#endif  // GNSENSORS_TOOLS_GNSS_NMEA_H

// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/nmea.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace gns::tools {
namespace {

// Writes one position fix as NMEA sentences. FormatNmeaFix refuses a fix without a valid time or
// finite position, then builds the GGA, RMC, GSA and, when accuracy is known, GST bodies in that
// order. Each body goes through NmeaSentence, which adds the frame and the checksum, and the
// results are joined into one string. The small helpers format single fields and keep no state
// between calls. Values that are not known leave their fields empty but keep the commas, so later
// fields hold their place.
constexpr double kKnotsPerMps = 3600.0 / 1852.0;
constexpr double kDegPerRad = 180.0 / 3.14159265358979323846;
constexpr int64_t kMinuteUnits = 1000000;  // the positions' resolution: 1e-6 minute
// A GSA sentence has twelve id fields, whether they are filled or not.
constexpr size_t kSatellitesPerGsa = 12;
constexpr int32_t kGlonassIdOffset = 64;  // GLONASS slot n is satellite id 64 + n

// The format must take exactly one double. Text beyond 63 characters is cut.
std::string Format(const char *format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// ddmm.mmmmmm (dddmm.mmmmmm with 3 degree digits) and the hemisphere, rounded once in whole units so that a
// minute of 59.9999996 becomes the next degree, never "60.000000".
std::string Angle(double deg, int degreeDigits, char positive, char negative)
{
    // Example: 48.5 degrees are 2910000000 units; divided by 60000000 that is 48 degrees with
    // 30000000 left, or 30 minutes, giving "4830.000000,N".
    const int64_t units = std::llround(std::fabs(deg) * 60.0 * static_cast<double>(kMinuteUnits));
    const int64_t perDegree = 60 * kMinuteUnits;
    const long long degrees = units / perDegree;
    const long long minutes = (units % perDegree) / kMinuteUnits;
    const long long fraction = units % kMinuteUnits;
    char text[48];
    // A tiny negative angle that rounds to zero gets the positive letter, so zero is written one
    // way only.
    std::snprintf(text, sizeof text, "%0*lld%02lld.%06lld,%c", degreeDigits, degrees, minutes, fraction,
                  deg < 0.0 && units != 0 ? negative : positive);
    return text;
}

// hhmmss.ss of the UTC time (23:59:60.xx in an inserted second).
std::string TimeOfDay(const Epoch &utc)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02u%02u%05.2f", utc.hour, utc.minute, utc.second);
    return text;
}

// GN when the satellites come from more than one system, otherwise the system's own talker. GPS,
// an unlisted letter and an empty list all give GP.
std::string Talker(const std::vector<NmeaSatellite> &satellites)
{
    char system = '\0';
    for (const NmeaSatellite &s : satellites) {
        if (system != '\0' && s.system != system) {
            return "GN";
        }
        system = s.system;
    }
    switch (system) {
        case 'R': return "GL";
        case 'E': return "GA";
        case 'C': return "GB";
        case 'J': return "GQ";
        default: return "GP";
    }
}

// A list of one satellite can never be mixed, so this gives the system's own talker; the number 0
// is not looked at.
std::string TalkerOf(char system) { return Talker({NmeaSatellite{system, 0}}); }

// Example: GLONASS slot 5 becomes 69; other systems keep their number.
int32_t SatelliteId(const NmeaSatellite &s) { return s.system == 'R' ? s.prn + kGlonassIdOffset : s.prn; }

// The mode indicator of RMC for the fix quality.
char ModeOf(FixQuality q)
{
    switch (q) {
        case FixQuality::kSinglePoint: return 'A';
        case FixQuality::kDifferential: return 'D';
        case FixQuality::kRtkFixed: return 'R';
        case FixQuality::kRtkFloat: return 'F';
        case FixQuality::kInvalid: break;
    }
    // Reached for kInvalid and for a value outside the enumeration.
    return 'N';
}

}  // namespace

std::string NmeaSentence(const std::string &body)
{
    unsigned checksum = 0;
    // The checksum is the XOR of the characters between "$" and "*", neither included. Example:
    // the body "AB" gives 41 XOR 42 = 03 in hexadecimal, so the sentence is "$AB*03" and the line
    // end.
    for (const char c : body) {
        checksum ^= static_cast<unsigned char>(c);
    }
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", checksum & 0xFFu);
    return "$" + body + tail;
}

void ErrorEllipse(double varNorth, double varEast, double covNorthEast, double *major, double *minor,
                  double *orientationDeg)
{
    // mean + radius and mean - radius are the eigenvalues of the 2 x 2 covariance matrix, the
    // variances along the ellipse's axes. Example: variances 4 and 1 without covariance give 2.5
    // and 1.5, so axes of 2 and 1. Rounding can push the smaller one just below zero, hence the
    // max before the root.
    const double mean = 0.5 * (varNorth + varEast);
    const double half = 0.5 * (varNorth - varEast);
    const double radius = std::sqrt(half * half + covNorthEast * covNorthEast);
    *major = std::sqrt(std::max(0.0, mean + radius));
    *minor = std::sqrt(std::max(0.0, mean - radius));
    // The semi-major axis lies at theta from north towards east with tan(2 theta) = 2 c_ne / (v_n - v_e).
    double theta = 0.5 * std::atan2(2.0 * covNorthEast, varNorth - varEast) * kDegPerRad;
    // Half of atan2 lies between -90 and 90 degrees. An axis has no direction, so -45 is the same
    // as 135. Adding 180 to a tiny negative angle can round to 180 itself, which the last step
    // turns into 0.
    if (theta < 0.0) {
        theta += 180.0;
    }
    *orientationDeg = theta >= 180.0 ? theta - 180.0 : theta;
}

std::string FormatNmeaFix(const NmeaFix &fix)
{
    // An empty string means that nothing is to be sent; callers have to expect it.
    if (fix.utc.valid != 1 || !std::isfinite(fix.latDeg) || !std::isfinite(fix.lonDeg) ||
        !std::isfinite(fix.heightM)) {
        return "";
    }
    const std::string talker = Talker(fix.satellites);
    const std::string time = TimeOfDay(fix.utc);
    const std::string position = Angle(fix.latDeg, 2, 'N', 'S') + "," + Angle(fix.lonDeg, 3, 'E', 'W');
    std::string out;

    char count[16];
    // At least two digits, and held at 99 so the field stays two wide.
    std::snprintf(count, sizeof count, "%02zu", std::min<size_t>(fix.satellites.size(), 99));
    // The quality goes out as the enumeration's number, so changing those values changes the
    // sentence. The separation field after the height is a constant 0.0.
    std::string gga = talker + "GGA," + time + "," + position + "," +
                      std::to_string(static_cast<int32_t>(fix.quality)) + "," + count + "," +
                      Format("%.2f", fix.hdop) + "," + Format("%.3f", fix.heightM) + ",M,0.0,M,";
    // Age and station are written together or not at all. An age that is not a number fails the
    // comparison and leaves both empty.
    if (fix.ageOfCorrectionsS >= 0.0 && fix.stationId >= 0) {
        char station[16];
        std::snprintf(station, sizeof station, "%04d", std::min(fix.stationId, 1023));
        gga += Format("%.1f", fix.ageOfCorrectionsS) + "," + station;
    } else {
        gga += ",";
    }
    out += NmeaSentence(gga);

    char date[16];
    std::snprintf(date, sizeof date, "%02d%02d%02d", fix.utc.day, fix.utc.month, fix.utc.year % 100);
    std::string rmc = talker + "RMC," + time + ",A," + position + ",";
    if (fix.hasVelocity) {
        rmc += Format("%.3f", fix.speedMps * kKnotsPerMps) + "," + Format("%.2f", fix.courseDeg);
    } else {
        // The comma between the empty speed and course fields, without which the date would move
        // forward.
        rmc += ",";
    }
    // The two empty fields after the date are the magnetic variation and its direction.
    rmc += std::string(",") + date + ",,," + ModeOf(fix.quality);
    out += NmeaSentence(rmc);

    // One GSA per system under the system's own talker (GPS, GLONASS, Galileo, BDS, QZSS, then any other in
    // the order of first use), 12 satellites a sentence, in the order given.
    std::vector<char> systems;
    // The map sorts by letter (C, E, G, J, R), so systems separately holds the order in which the
    // sentences go out.
    std::map<char, std::vector<int32_t>> ids;
    for (const NmeaSatellite &s : fix.satellites) {
        ids[s.system].push_back(SatelliteId(s));
    }
    for (const char system : {'G', 'R', 'E', 'C', 'J'}) {
        if (ids.count(system) != 0) {
            systems.push_back(system);
        }
    }
    for (const NmeaSatellite &s : fix.satellites) {
        if (std::find(systems.begin(), systems.end(), s.system) == systems.end()) {
            systems.push_back(s.system);
        }
    }
    const std::string dops = Format("%.2f", fix.pdop) + "," + Format("%.2f", fix.hdop) + "," + Format("%.2f", fix.vdop);
    for (const char system : systems) {
        const std::vector<int32_t> &list = ids[system];
        // Example: 14 satellites of one system give two sentences, the second with 2 ids and 10
        // empty fields.
        for (size_t first = 0; first < list.size(); first += kSatellitesPerGsa) {
            std::string gsa = TalkerOf(system) + "GSA,A,3";
            for (size_t k = 0; k < kSatellitesPerGsa; ++k) {
                char id[16] = "";
                if (first + k < list.size()) {
                    std::snprintf(id, sizeof id, "%02d", list[first + k]);
                }
                gsa += std::string(",") + id;
            }
            out += NmeaSentence(gsa + "," + dops);
        }
    }

    if (fix.hasAccuracy) {
        double major = 0.0, minor = 0.0, orientation = 0.0;
        // ErrorEllipse takes variances, so the standard deviations are squared; the covariance
        // already is in square metres.
        ErrorEllipse(fix.sigmaNorthM * fix.sigmaNorthM, fix.sigmaEastM * fix.sigmaEastM, fix.covNorthEastM2, &major,
                     &minor, &orientation);
        out += NmeaSentence(talker + "GST," + time + "," + Format("%.3f", fix.rangeRmsM) + "," + Format("%.3f", major) +
                            "," + Format("%.3f", minor) + "," + Format("%.1f", orientation) + "," +
                            Format("%.3f", fix.sigmaNorthM) + "," + Format("%.3f", fix.sigmaEastM) + "," +
                            Format("%.3f", fix.sigmaUpM));
    }
    return out;
}

}  // namespace gns::tools

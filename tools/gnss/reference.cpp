// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/reference.h"

#include <cmath>
#include <cstdio>

#include "gnsensors/geodesy.h"
#include "tools/gnss/text_fields.h"

namespace gns::tools {
namespace {

// Turns a reference option into a checked ECEF point in two steps. ParseReferenceOption validates
// the text and keeps the numbers in the units given; ResolveReference, which also takes the
// observation header, brings them to ECEF metres and runs the point through the geodetic
// conversion to see whether it is plausible. Both write their result only on success and otherwise
// explain the refusal in error.
constexpr double kRadPerDeg = 3.14159265358979323846 / 180.0;

// On failure out may hold the numbers read so far, so the caller parses into a local request.
bool ParseTriple(const std::string &text, std::array<double, 3> *out)
{
    size_t start = 0;
    for (size_t i = 0; i < 3; ++i) {
        const size_t comma = text.find(',', start);
        const bool last = i == 2;
        // A comma must follow the first two parts and none the third: "1,2" fails at i = 1, and
        // "1,2,3,4" at i = 2.
        if (last != (comma == std::string::npos)) {
            return false;
        }
        const std::string part = text.substr(start, last ? std::string::npos : comma - start);
        if (!files::ParseReal(part, &(*out)[i])) {
            return false;
        }
        // After the third part comma is npos and start wraps to 0, which is harmless because the
        // loop ends there.
        start = comma + 1;
    }
    return true;
}

std::string Metres(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

}  // namespace

bool ParseReferenceOption(const std::string &value, bool llh, ReferenceRequest *request, std::string *error)
{
    // A request that is already filled marks a repeated option, so the caller must pass the same
    // object for both options.
    if (request->kind != ReferenceRequest::Kind::kNone) {
        *error = "give one reference: --ref or --ref-llh, once";
        return false;
    }
    ReferenceRequest r;
    // "header" is a keyword of --ref only; under --ref-llh it goes to ParseTriple, which refuses
    // it for want of commas.
    if (!llh && value == "header") {
        r.kind = ReferenceRequest::Kind::kHeader;
    } else if (!llh) {
        if (!ParseTriple(value, &r.values)) {
            *error = "--ref needs X,Y,Z in metres (ECEF) or 'header'";
            return false;
        }
        r.kind = ReferenceRequest::Kind::kEcef;
    } else {
        if (!ParseTriple(value, &r.values)) {
            *error = "--ref-llh needs LAT,LON,H (degrees, degrees, metres)";
            return false;
        }
        // Written as negated <= so that a NaN, for which each comparison is false, is refused too.
        if (!(std::fabs(r.values[0]) <= 90.0) || !(std::fabs(r.values[1]) <= 180.0)) {
            *error = "--ref-llh needs a latitude in [-90, 90] and a longitude in [-180, 180] degrees";
            return false;
        }
        r.kind = ReferenceRequest::Kind::kLlh;
    }
    *request = r;
    return true;
}

bool ResolveReference(const ReferenceRequest &request, const files::ObsHeader &obs, std::array<double, 3> *ecef,
                      std::string *error)
{
    Coord3 xyz{};
    const char *what = "--ref";
    switch (request.kind) {
        case ReferenceRequest::Kind::kNone:
            *error = "no reference given";
            return false;
        case ReferenceRequest::Kind::kEcef:
            for (size_t k = 0; k < 3; ++k) {
                xyz.v[k] = request.values[k];
            }
            break;
        case ReferenceRequest::Kind::kHeader:
            if (!obs.hasApproxPosition) {
                *error = "--ref header: the observation file's header has no APPROX POSITION XYZ";
                return false;
            }
            for (size_t k = 0; k < 3; ++k) {
                xyz.v[k] = obs.approxPosition[k];
            }
            what = "--ref header (APPROX POSITION XYZ)";
            break;
        case ReferenceRequest::Kind::kLlh: {
            Coord3 lla{};
            lla.v[0] = request.values[0] * kRadPerDeg;
            lla.v[1] = request.values[1] * kRadPerDeg;
            lla.v[2] = request.values[2];
            Lla2Ecef(&lla, &xyz);
            what = "--ref-llh";
            break;
        }
    }
    xyz.valid = 1;
    Coord3 lla{};
    Ecef2Lla(&xyz, &lla);
    const std::string point = Metres(xyz.v[0]) + "," + Metres(xyz.v[1]) + "," + Metres(xyz.v[2]);
    if (lla.valid != 1) {
        *error = std::string(what) + ": the point " + point +
                 " has no geodetic position (it lies near the Earth's centre or on its axis): give X,Y,Z in "
                 "metres, or latitude, longitude and height with --ref-llh LAT,LON,H";
        return false;
    }
    // Negated for NaN as above. With an equatorial radius of 6378137 m, X,Y,Z = 6500000,0,0 gives
    // a height of 121863 m and is refused as "121.863 km above".
    if (!(std::fabs(lla.v[2]) <= kMaxReferenceHeight)) {
        *error = std::string(what) + ": the point " + point + " lies " + Metres(std::fabs(lla.v[2]) / 1000.0) +
                 " km " + (lla.v[2] < 0.0 ? "below" : "above") +
                 " the ellipsoid (at most 100 km accepted); for latitude, longitude and height use --ref-llh LAT,LON,H";
        return false;
    }
    for (size_t k = 0; k < 3; ++k) {
        (*ecef)[k] = xyz.v[k];
    }
    return true;
}

}  // namespace gns::tools

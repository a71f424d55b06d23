// SPDX-License-Identifier: Apache-2.0
// The reference position of the positioning tools, against which each epoch's east/north/up error is taken:
//   --ref X,Y,Z          ECEF, metres
//   --ref-llh LAT,LON,H  geodetic latitude and longitude in degrees, ellipsoidal height in metres
//   --ref header         the observation file's APPROX POSITION XYZ
// A point the geodetic conversion refuses (near the Earth's centre, or on its axis) or one farther than kMaxReferenceHeight from
// the ellipsoid is refused with a message that says so: such a point is almost always a mistake (latitude,
// longitude and height given to --ref as if they were ECEF metres), and taken as it is it turns every error
// into thousands of kilometres.
#ifndef GNSENSORS_TOOLS_GNSS_REFERENCE_H
#define GNSENSORS_TOOLS_GNSS_REFERENCE_H

#include <array>
#include <string>

#include "tools/gnss/rinex_obs.h"

namespace gns::tools {

// Farthest a reference may lie from the ellipsoid, metres, above or below: the height of the receivers these
// tools serve (the ground, aircraft) with room to spare.
constexpr double kMaxReferenceHeight = 100000.0;

struct ReferenceRequest {
    enum class Kind { kNone, kEcef, kLlh, kHeader };
    Kind kind = Kind::kNone;
    std::array<double, 3> values{};  // ECEF metres, or latitude deg, longitude deg, height m
};

// Reads the value of --ref (llh false: "X,Y,Z" or "header") or of --ref-llh (llh true: "LAT,LON,H") into
// request. A second reference option is refused (error names both), as is a value that is not three
// comma-separated numbers, a latitude outside [-90, 90] or a longitude outside [-180, 180].
bool ParseReferenceOption(const std::string &value, bool llh, ReferenceRequest *request, std::string *error);

// The ECEF position of the request (obs is read only for kHeader). False, with error, for a header without
// APPROX POSITION XYZ, a point the geodetic conversion refuses or one too far from the ellipsoid.
bool ResolveReference(const ReferenceRequest &request, const files::ObsHeader &obs, std::array<double, 3> *ecef,
                      std::string *error);

}  // namespace gns::tools

#endif  // GNSENSORS_TOOLS_GNSS_REFERENCE_H

// SPDX-License-Identifier: Apache-2.0
// The picture of a run (--plot OUT.svg): the track in east/north, metres, on one scale for both axes so that
// its shape is true; and below it east, north and up over time, each trace in a band and on a scale of its
// own, so that a decimetre wander of east beside metres of up still shows. With a reference the offsets are
// the errors against it; without one they are the positions about their mean.
#ifndef GNSENSORS_TOOLS_GNSS_TRACK_SVG_H
#define GNSENSORS_TOOLS_GNSS_TRACK_SVG_H

#include <array>
#include <string>
#include <vector>

namespace gns::tools {

class TrackPlot {
public:
    // One solved epoch: its time in seconds (any origin; shown from the first) and its ECEF position.
    void Add(double timeS, const std::array<double, 3> &ecef);
    // Offsets against a reference (ECEF) instead of the mean position; call before Document.
    void SetReference(const std::array<double, 3> &ecef);
    size_t Size() const { return points_.size(); }
    // The whole SVG document. With no epoch it still is a valid picture saying so.
    std::string Document(const std::string &title) const;

private:
    struct Point {
        double t;
        std::array<double, 3> ecef;
    };
    std::vector<Point> points_;
    bool hasReference_ = false;
    std::array<double, 3> reference_{};
};

}  // namespace gns::tools

#endif  // GNSENSORS_TOOLS_GNSS_TRACK_SVG_H

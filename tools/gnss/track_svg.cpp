// SPDX-License-Identifier: Apache-2.0
#include "tools/gnss/track_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gnsensors/geodesy.h"
#include "tools/svg/svg_plot.h"

namespace gns::tools {
namespace {

using gnsensors::svg::Frame;
using gnsensors::svg::FrameSvg;
using gnsensors::svg::Padded;
using gnsensors::svg::Range;

// Draws a run as one SVG page: a square east/north track above three lanes of east, north and up
// over time. Add stores ECEF positions, and Document does all the work: it fixes one origin, turns
// every position into local offsets and then appends the panels as text from top to bottom.
// SetReference changes both the origin and the wording of the labels. Document changes no member,
// so it can be called again after more epochs are added.
constexpr double kWidth = 960;
constexpr double kTitleHeight = 40;
constexpr double kLeft = 100;
constexpr double kTrackSize = 520;    // the track's square plot
constexpr double kLaneHeight = 130;   // each trace over time
constexpr double kLaneGap = 50;       // tick labels and axis title below a lane
constexpr double kPlotWidth = kWidth - kLeft - 40;
constexpr const char *kColours[3] = {"#1f77b4", "#2ca02c", "#9467bd"};
constexpr const char *kNames[3] = {"east", "north", "up"};

// Four numbers are always passed, and a format may use just the first few, as printf ignores the
// rest. Output is cut at 255 characters, so text of unknown length, such as the title, is joined
// on outside.
std::string Fmt(const char *format, double a, double b = 0.0, double c = 0.0, double d = 0.0)
{
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// Values that are not finite are skipped. With none left the range is 0 to 0, which has no width,
// so callers must widen it before using it as an axis.
Range RangeOf(const std::vector<double> &v)
{
    Range r{0.0, 0.0};
    bool any = false;
    for (const double x : v) {
        if (std::isfinite(x)) {
            r = any ? Range{std::min(r.lo, x), std::max(r.hi, x)} : Range{x, x};
            any = true;
        }
    }
    return r;
}

// ys must be at least as long as xs. A point with a value that is not finite is left out, and the
// line then joins its neighbours directly.
std::string Polyline(const Frame &f, const std::vector<double> &xs, const std::vector<double> &ys, const char *colour)
{
    std::string out = std::string("<polyline fill=\"none\" stroke=\"") + colour + "\" stroke-width=\"1\" points=\"";
    for (size_t i = 0; i < xs.size(); ++i) {
        if (std::isfinite(xs[i]) && std::isfinite(ys[i])) {
            out += Fmt("%.1f,%.1f ", f.X(xs[i]), f.Y(ys[i]));
        }
    }
    return out + "\"/>\n";
}

}  // namespace

void TrackPlot::Add(double timeS, const std::array<double, 3> &ecef) { points_.push_back({timeS, ecef}); }

void TrackPlot::SetReference(const std::array<double, 3> &ecef)
{
    hasReference_ = true;
    reference_ = ecef;
}

std::string TrackPlot::Document(const std::string &title) const
{
    const gnsensors::svg::ClassicNumbers numbers;
    // The origin of the local frame: the reference, or the mean of the positions.
    Coord3 origin{};
    if (hasReference_) {
        for (size_t k = 0; k < 3; ++k) {
            origin.v[k] = reference_[k];
        }
    } else {
        // Each position is divided before it is added, so the sum is the mean. With no points the
        // loop does not run, and nothing is divided by zero.
        for (const Point &p : points_) {
            for (size_t k = 0; k < 3; ++k) {
                origin.v[k] += p.ecef[k] / static_cast<double>(points_.size());
            }
        }
    }
    origin.valid = 1;
    Coord3 originLla{};
    Ecef2Lla(&origin, &originLla);
    std::vector<double> t, enu[3];
    for (const Point &p : points_) {
        Coord3 pos{};
        for (size_t k = 0; k < 3; ++k) {
            pos.v[k] = p.ecef[k];
        }
        pos.valid = 1;
        Coord3 local{};
        // An epoch that cannot be converted is dropped whole. t and the three enu lists grow
        // together, so one index means the same epoch in all of them, and the count in the heading
        // covers converted epochs only.
        if (originLla.valid != 1 || Ecef2EnuPos(&pos, &originLla, &local) != 1) {
            continue;
        }
        // Zero is the first epoch added, even if that one was itself dropped.
        t.push_back(p.t - points_.front().t);
        for (size_t k = 0; k < 3; ++k) {
            enu[k].push_back(local.v[k]);
        }
    }
    const std::string what = hasReference_ ? "error against the reference" : "position about the mean";

    // With the constants above, the track starts at y = 70, the lanes at 70 + 520 + 70 = 660, and
    // the page is 660 + 3 * 180 + 10 = 1210 high.
    const double trackTop = kTitleHeight + 30;
    const double lanesTop = trackTop + kTrackSize + 70;
    const double height = lanesTop + 3 * (kLaneHeight + kLaneGap) + 10;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += Fmt("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
               "font-family=\"sans-serif\" font-size=\"12\">\n",
               kWidth, height, kWidth, height);
    out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // The title comes from the caller, so it is escaped before it enters the markup.
    out += Fmt("<text x=\"%.1f\" y=\"24\" font-size=\"15\">", kLeft) + gnsensors::svg::Escaped(title) + "</text>\n";
    out += Fmt("<text x=\"%.1f\" y=\"24\" text-anchor=\"end\">", kWidth - 10) + std::to_string(t.size()) +
           " solved epochs; " + what + "</text>\n";

    // The track: one scale for east and north, the larger span of the two, centred; the reference (the
    // origin) always within.
    Range e = RangeOf(enu[0]);
    Range n = RangeOf(enu[1]);
    if (hasReference_) {
        e = {std::min(e.lo, 0.0), std::max(e.hi, 0.0)};
        n = {std::min(n.lo, 0.0), std::max(n.hi, 0.0)};
    }
    const double span = std::max(e.hi - e.lo, n.hi - n.lo);
    // A span of 10 m gives 5.5 m on each side of the centre, a margin of 5% of the span at either
    // end. A single epoch has no span, so 1 m stands in and the axes keep a width.
    const double half = (span > 0.0 ? span : 1.0) * 0.55;
    const double ce = 0.5 * (e.lo + e.hi);
    const double cn = 0.5 * (n.lo + n.hi);
    // Both axes cover 2 * half metres over the same number of pixels; changing one side of the
    // square or one range alone would distort the track's shape.
    const Frame track{kLeft, trackTop, kTrackSize, kTrackSize, {ce - half, ce + half}, {cn - half, cn + half}};
    out += "<g class=\"panel\" id=\"panel-track\">\n";
    out += Fmt("<text x=\"%.1f\" y=\"%.1f\" font-weight=\"bold\">track, east and north on one scale (m, ", kLeft,
               trackTop - 10) +
           what + ")</text>\n";
    out += FrameSvg(track, 5, 5, "east (m)", "north (m)");
    if (hasReference_) {
        out += Fmt("<circle class=\"reference\" cx=\"%.1f\" cy=\"%.1f\" r=\"5\" fill=\"none\" stroke=\"#d62728\" "
                   "stroke-width=\"2\"><title>reference</title></circle>\n",
                   track.X(0.0), track.Y(0.0));
    }
    // SVG paints in document order, so the line goes before the dots to stay beneath them.
    out += Polyline(track, enu[0], enu[1], "#bbb");
    for (size_t i = 0; i < t.size(); ++i) {
        out += Fmt("<circle class=\"fix\" cx=\"%.1f\" cy=\"%.1f\" r=\"2\" fill=\"#1f77b4\"/>", track.X(enu[0][i]),
                   track.Y(enu[1][i]));
    }
    out += "\n</g>\n";

    // East, north and up over time, each on its own scale.
    const Range time{0.0, t.empty() || !(t.back() > 0.0) ? 1.0 : t.back()};
    for (size_t k = 0; k < 3; ++k) {
        const double top = lanesTop + static_cast<double>(k) * (kLaneHeight + kLaneGap);
        // The time axis ends at the last epoch's time, so epochs should be added in time order; it
        // falls back to 1 s when there is no epoch or that time is not above zero.
        const Frame lane{kLeft, top, kPlotWidth, kLaneHeight, time, Padded(RangeOf(enu[k]))};
        out += std::string("<g class=\"panel\" id=\"panel-") + kNames[k] + "\">\n";
        out += Fmt("<text x=\"%.1f\" y=\"%.1f\" font-weight=\"bold\" fill=\"", kLeft, top - 8) + kColours[k] + "\">" +
               kNames[k] + " (m, " + what + "; its own scale)</text>\n";
        // The lanes share one time range, so only the lowest carries its title.
        out += FrameSvg(lane, 8, 3, k == 2 ? "time since the first epoch (s)" : "", std::string(kNames[k]) + " (m)");
        out += Polyline(lane, t, enu[k], kColours[k]);
        out += "</g>\n";
    }
    return out + "</svg>\n";
}

}  // namespace gns::tools

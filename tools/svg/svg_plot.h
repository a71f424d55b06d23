// SPDX-License-Identifier: Apache-2.0
// The parts of an SVG chart that every picture of the tools shares: value ranges padded for display, tick
// steps of 1, 2 or 5 times a power of ten, text escaped for XML, and a plot frame that maps values to
// pixels and draws its grid and tick labels.
#ifndef GNSENSORS_TOOLS_SVG_SVG_PLOT_H
#define GNSENSORS_TOOLS_SVG_SVG_PLOT_H

#include <locale.h>

#include <string>

namespace gnsensors::svg {

// Numbers written while one of these lives, on the thread that made it, take the C locale's forms ("0.5",
// never "0,5"), whatever locale the process set: an SVG number has a decimal point. Every picture writer
// opens one around its writing.
class ClassicNumbers {
public:
    ClassicNumbers();
    ~ClassicNumbers();
    ClassicNumbers(const ClassicNumbers &) = delete;
    ClassicNumbers &operator=(const ClassicNumbers &) = delete;

private:
    locale_t classic_;
    locale_t previous_;
};

struct Range {
    double lo;
    double hi;
};

// A tick step of 1, 2 or 5 times a power of ten that gives about `ticks` ticks over span (> 0).
double TickStep(double span, int ticks);
// Tick k of a step: a multiple, not a running sum, so that no rounding error builds up; and 0, not -0.
double Tick(double k, double step);
// Widens a range by 5% each side, or an empty or degenerate one to a visible span.
Range Padded(Range r);
// The text with & < > " escaped and the control characters XML 1.0 forbids dropped (a tab is kept).
std::string Escaped(const std::string &text);

// A plot area of the picture, at (left, top) with the size given, showing the value ranges x and y.
struct Frame {
    double left;
    double top;
    double width;
    double height;
    Range x;
    Range y;
    double X(double v) const { return left + (v - x.lo) / (x.hi - x.lo) * width; }
    double Y(double v) const { return top + (y.hi - v) / (y.hi - y.lo) * height; }
};

// The frame's background, grid lines and tick labels (about `xTicks` and `yTicks` of them; yTicks 0 for none,
// when the caller labels the y axis itself), and the axis titles when not empty.
std::string FrameSvg(const Frame &f, int xTicks, int yTicks, const std::string &xTitle, const std::string &yTitle);

}  // namespace gnsensors::svg

#endif  // GNSENSORS_TOOLS_SVG_SVG_PLOT_H

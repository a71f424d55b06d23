// SPDX-License-Identifier: Apache-2.0
#include "tools/svg/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gnsensors::svg {
namespace {

// Builds the SVG text of a chart's frame from formatted fragments, with the helpers that choose
// tick steps, widen ranges and escape titles. FrameSvg gets a step from TickStep, turns each
// multiple into a value with Tick, and maps it to pixels through the Frame. All numbers go through
// snprintf, which follows the thread's locale, and nothing here opens a ClassicNumbers itself, so
// the caller must hold one while FrameSvg runs.
std::string Printf(const char *format, double a, double b, double c, double d)
{
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

}  // namespace

ClassicNumbers::ClassicNumbers()
    : classic_(newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr))),
      previous_(classic_ != static_cast<locale_t>(nullptr) ? uselocale(classic_) : static_cast<locale_t>(nullptr))
{
}

ClassicNumbers::~ClassicNumbers()
{
    // Null means newlocale failed; the constructor then left the thread's locale alone, so there
    // is nothing to undo.
    if (classic_ != static_cast<locale_t>(nullptr)) {
        // Restored before the free, because a locale still in use by the thread must not be freed.
        uselocale(previous_);
        freelocale(classic_);
    }
}

double TickStep(double span, int ticks)
{
    // Rounds the raw step up to the next 1, 2 or 5: span 100 with 6 ticks gives raw 16.7 and power
    // 10, so 10 is too small and 20 is returned. A raw step of 70 passes 50 and falls through to
    // 100.
    const double raw = span / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    return 10.0 * power;
}

double Tick(double k, double step) { return k == 0.0 ? 0.0 : k * step; }

Range Padded(Range r)
{
    if (!(r.hi > r.lo)) {
        // A single value of 200 becomes 198 to 202; the floor of 0.5 keeps a range at zero from
        // staying empty.
        const double half = std::max(std::fabs(r.lo) * 0.01, 0.5);
        return {r.lo - half, r.hi + half};
    }
    const double pad = (r.hi - r.lo) * 0.05;
    return {r.lo - pad, r.hi + pad};
}

std::string Escaped(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                // Without the cast, UTF-8 bytes above 0x7F would be negative where char is signed,
                // and would be dropped.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
                    out += c;
                }
        }
    }
    return out;
}

std::string FrameSvg(const Frame &f, int xTicks, int yTicks, const std::string &xTitle, const std::string &yTitle)
{
    std::string out = Printf("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#fafafa\" "
                             "stroke=\"#888\"/>\n<g font-size=\"11\" fill=\"#333\">\n",
                             f.left, f.top, f.width, f.height);
    const double xStep = TickStep(f.x.hi - f.x.lo, xTicks);
    // Starts at the first multiple inside the range: with lo -0.3 and step 1, ceil gives -0, which
    // Tick turns into 0 so the label isn't "-0".
    for (double k = std::ceil(f.x.lo / xStep); k * xStep <= f.x.hi; k += 1.0) {
        const double v = Tick(k, xStep);
        out += Printf("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>", f.X(v), f.top, f.X(v),
                      f.top + f.height);
        char label[64];
        std::snprintf(label, sizeof label, "%.6g", v);
        // The trailing zeros only fill Printf's fixed four arguments; this format reads two.
        out += Printf("<text class=\"x-tick\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">", f.X(v),
                      f.top + f.height + 14, 0, 0) +
               label + "</text>\n";
    }
    if (yTicks > 0) {
        const double yStep = TickStep(f.y.hi - f.y.lo, yTicks);
        for (double k = std::ceil(f.y.lo / yStep); k * yStep <= f.y.hi; k += 1.0) {
            const double v = Tick(k, yStep);
            out += Printf("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#eee\"/>", f.left, f.Y(v),
                          f.left + f.width, f.Y(v));
            char label[64];
            std::snprintf(label, sizeof label, "%.6g", v);
            out += Printf("<text class=\"y-tick\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">", f.left - 6, f.Y(v) + 4,
                          0, 0) +
                   label + "</text>\n";
        }
    }
    if (!xTitle.empty()) {
        out += Printf("<text class=\"x-label\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">", f.left + f.width / 2,
                      f.top + f.height + 30, 0, 0) +
               Escaped(xTitle) + "</text>\n";
    }
    if (!yTitle.empty()) {
        const double x = f.left - 50;
        const double y = f.top + f.height / 2;
        // Rotates about the text's own anchor, so the title turns in place.
        out += Printf("<text class=\"y-label\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" "
                      "transform=\"rotate(-90 %.1f %.1f)\">",
                      x, y, x, y) +
               Escaped(yTitle) + "</text>\n";
    }
    return out + "</g>\n";
}

}  // namespace gnsensors::svg

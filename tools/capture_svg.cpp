// SPDX-License-Identifier: Apache-2.0
#include "tools/capture_svg.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "tools/number_text.h"

namespace gnsensors::tools {
namespace {

using recording::RecordedSample;
using recording::RecordedSensor;

// Geometry in SVG user units (pixels).
constexpr double kWidth = 960;
constexpr double kTitleHeight = 36;
constexpr double kPanelHeight = 170;
constexpr double kPlotLeft = 90;     // room for the y tick labels and the unit
constexpr double kPlotRight = 150;   // room for the legend
constexpr double kPlotTop = 24;      // the panel's heading
constexpr double kPlotBottom = 40;   // the x tick labels and the axis title
constexpr double kPlotWidth = kWidth - kPlotLeft - kPlotRight;
constexpr double kPlotHeight = kPanelHeight - kPlotTop - kPlotBottom;  // the least a panel's plot is high
constexpr double kLaneMinHeight = 35;  // each trace's own band of the plot, at least this high
constexpr int kTargetTicks = 5;        // on the time axis
constexpr int kLaneTicks = 2;          // on a trace's value axis
constexpr double kMsPerSecond = 1000.0;
constexpr int64_t kGapFactor = 4;

// One colour per value column, the same in every panel.
constexpr const char *kColours[recording::kMaxRecordedValues] = {"#1f77b4", "#2ca02c", "#9467bd",
                                                            "#8c564b", "#17becf", "#bcbd22"};
constexpr const char *kDropColour = "#d62728";


struct Range {
    double lo;
    double hi;
};

// Coordinates with one decimal ("%.1f") and tick labels with six digits ("%.6g"), as the C locale writes them.
NumberText F1(double v) { return Fixed(v, 1); }
NumberText G6(double v) { return General(v, 6); }

// A tick step of 1, 2 or 5 times a power of ten that gives about `ticks` ticks over span.
double TickStep(double span, int ticks)
{
    const double raw = span / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    return 10.0 * power;
}

// Tick k of a step: a multiple, not a running sum, so that no rounding error builds up; and 0, not -0.
double Tick(double k, double step) { return k == 0.0 ? 0.0 : k * step; }

// Widens an empty or degenerate range so that it has a visible span.
Range Padded(Range r)
{
    if (!(r.hi > r.lo)) {
        const double half = std::max(std::fabs(r.lo) * 0.01, 0.5);
        return {r.lo - half, r.hi + half};
    }
    const double pad = (r.hi - r.lo) * 0.05;
    return {r.lo - pad, r.hi + pad};
}

double ValueOf(const RecordedSample &s, size_t column)
{
    return s.sensor == RecordedSensor::kStepCounter ? static_cast<double>(s.steps)
                                                    : static_cast<double>(s.values[column]);
}

size_t ColumnsOf(RecordedSensor sensor) { return recording::ValueColumnsOf(sensor); }

// The height of a panel's plot: one band per trace.
double PlotHeightOf(RecordedSensor sensor)
{
    return std::max(kPlotHeight, kLaneMinHeight * static_cast<double>(ColumnsOf(sensor)));
}

double PanelHeightOf(RecordedSensor sensor) { return kPlotTop + PlotHeightOf(sensor) + kPlotBottom; }

void WriteEscaped(FILE *out, const std::string &text)
{
    for (const char c : text) {
        switch (c) {
            case '&': std::fputs("&amp;", out); break;
            case '<': std::fputs("&lt;", out); break;
            case '>': std::fputs("&gt;", out); break;
            case '"': std::fputs("&quot;", out); break;
            default:
                // Control characters are not allowed in XML 1.0 text.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
                    std::fputc(c, out);
                }
        }
    }
}

class Panel {
public:
    Panel(FILE *out, RecordedSensor sensor, double top, Range time, int64_t startMs)
        : out_(out), sensor_(sensor), top_(top), time_(time), startMs_(startMs)
    {
    }

    // Each trace (value column) has a band of the plot and a scale of its own, so that a small signal beside
    // a large one (the accelerometer's x beside gravity on z) still shows how it varies.
    void Write(const std::vector<const RecordedSample *> &samples, const std::vector<const DropMark *> &marks)
    {
        const recording::RecordingSchema &schema = recording::SchemaOf(sensor_);
        const size_t columns = ColumnsOf(sensor_);
        plotHeight_ = PlotHeightOf(sensor_);
        laneHeight_ = plotHeight_ / static_cast<double>(columns);
        for (size_t c = 0; c < columns; ++c) {
            Range values{0, 0};
            bool any = false;
            for (const RecordedSample *s : samples) {
                const double v = ValueOf(*s, c);
                if (std::isfinite(v)) {
                    values = any ? Range{std::min(values.lo, v), std::max(values.hi, v)} : Range{v, v};
                    any = true;
                }
            }
            lanes_[c] = Padded(values);
        }

        std::fprintf(out_, "<g class=\"panel\" id=\"panel-%s\" transform=\"translate(0,%s)\">\n", schema.name,
                     F1(top_).text);
        std::fprintf(out_, "<text x=\"%s\" y=\"16\" font-weight=\"bold\">%s (%zu %s%s)</text>\n", F1(kPlotLeft).text,
                     schema.name, samples.size(),
                     sensor_ == RecordedSensor::kStepCounter ? "drains with a count" : "samples",
                     columns > 1 ? "; each trace on its own scale" : "");
        std::fprintf(out_,
                     "<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"#fafafa\" "
                     "stroke=\"#888\"/>\n",
                     F1(kPlotLeft).text, F1(kPlotTop).text, F1(kPlotWidth).text, F1(plotHeight_).text);
        WriteAxes(schema.unit, columns);
        WriteMarks(marks);
        const int64_t gapMs = GapMs(samples);
        for (size_t c = 0; c < columns; ++c) {
            WriteSeries(samples, c, gapMs);
            const double y = LaneTop(c) + laneHeight_ / 2 + 4;
            std::fprintf(out_,
                         "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\" stroke-width=\"2\"/>"
                         "<text class=\"legend\" x=\"%s\" y=\"%s\">%s</text>\n",
                         F1(kPlotLeft + kPlotWidth + 10).text, F1(y - 4).text, F1(kPlotLeft + kPlotWidth + 28).text,
                         F1(y - 4).text, kColours[c], F1(kPlotLeft + kPlotWidth + 32).text, F1(y).text,
                         schema.valueLabels[c]);
        }
        std::fputs("</g>\n", out_);
    }

private:
    double SecondsOf(int64_t ms) const
    {
        return (static_cast<double>(ms) - static_cast<double>(startMs_)) / kMsPerSecond;
    }
    double X(double timeS) const { return kPlotLeft + (timeS - time_.lo) / (time_.hi - time_.lo) * kPlotWidth; }
    double LaneTop(size_t lane) const { return kPlotTop + laneHeight_ * static_cast<double>(lane); }
    double Y(size_t lane, double v) const
    {
        const Range &r = lanes_[lane];
        return LaneTop(lane) + (r.hi - v) / (r.hi - r.lo) * laneHeight_;
    }

    void WriteAxes(const char *unit, size_t columns)
    {
        std::fputs("<g font-size=\"11\" fill=\"#333\">\n", out_);
        const double tStep = TickStep(time_.hi - time_.lo, kTargetTicks);
        for (double k = std::ceil(time_.lo / tStep); k * tStep <= time_.hi; k += 1.0) {
            const double t = Tick(k, tStep);
            std::fprintf(out_,
                         "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#ddd\"/>"
                         "<text x=\"%s\" y=\"%s\" text-anchor=\"middle\">%s</text>\n",
                         F1(X(t)).text, F1(kPlotTop).text, F1(X(t)).text, F1(kPlotTop + plotHeight_).text,
                         F1(X(t)).text, F1(kPlotTop + plotHeight_ + 14).text, G6(t).text);
        }
        // Each band's own ticks, labelled in its trace's colour, and a line between bands.
        for (size_t c = 0; c < columns; ++c) {
            const Range &r = lanes_[c];
            const double vStep = TickStep(r.hi - r.lo, columns == 1 ? kTargetTicks : kLaneTicks);
            for (double k = std::ceil(r.lo / vStep); k * vStep <= r.hi; k += 1.0) {
                const double v = Tick(k, vStep);
                std::fprintf(out_,
                             "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#eee\"/>"
                             "<text class=\"y-tick\" x=\"%s\" y=\"%s\" text-anchor=\"end\" fill=\"%s\">"
                             "%s</text>\n",
                             F1(kPlotLeft).text, F1(Y(c, v)).text, F1(kPlotLeft + kPlotWidth).text, F1(Y(c, v)).text,
                             F1(kPlotLeft - 6).text, F1(Y(c, v) + 4).text, kColours[c], G6(v).text);
            }
            if (c > 0) {
                std::fprintf(out_,
                             "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#bbb\"/>\n",
                             F1(kPlotLeft).text, F1(LaneTop(c)).text, F1(kPlotLeft + kPlotWidth).text,
                             F1(LaneTop(c)).text);
            }
        }
        std::fprintf(out_,
                     "<text class=\"x-label\" x=\"%s\" y=\"%s\" text-anchor=\"middle\">"
                     "time since start (s)</text>\n",
                     F1(kPlotLeft + kPlotWidth / 2).text, F1(kPlotTop + plotHeight_ + 30).text);
        std::fprintf(out_,
                     "<text class=\"y-label\" x=\"14\" y=\"%s\" text-anchor=\"middle\" "
                     "transform=\"rotate(-90 14 %s)\">%s</text>\n",
                     F1(kPlotTop + plotHeight_ / 2).text, F1(kPlotTop + plotHeight_ / 2).text, unit);
        std::fputs("</g>\n", out_);
    }

    void WriteMarks(const std::vector<const DropMark *> &marks)
    {
        for (const DropMark *m : marks) {
            const double x = X(SecondsOf(m->timeMs));
            std::fprintf(out_,
                         "<line class=\"drop\" x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\" "
                         "stroke-width=\"1.5\" stroke-dasharray=\"4 2\"><title>%llu discarded, %llu refused"
                         "</title></line>\n",
                         F1(x).text, F1(kPlotTop).text, F1(x).text, F1(kPlotTop + plotHeight_).text, kDropColour,
                         static_cast<unsigned long long>(m->compacted), static_cast<unsigned long long>(m->refused));
        }
    }

    // The time between samples beyond which the line is broken, so that records discarded between them
    // show as a gap: kGapFactor times the median interval.
    static int64_t GapMs(const std::vector<const RecordedSample *> &samples)
    {
        std::vector<int64_t> intervals;
        for (size_t i = 1; i < samples.size(); ++i) {
            intervals.push_back(samples[i]->timestampMs - samples[i - 1]->timestampMs);
        }
        if (intervals.empty()) {
            return 0;
        }
        std::nth_element(intervals.begin(), intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2),
                         intervals.end());
        return std::max<int64_t>(1, intervals[intervals.size() / 2]) * kGapFactor;
    }

    // One polyline per stretch without a gap; long stretches keep one point in `stride`, about one per
    // horizontal pixel, and their last.
    void WriteSeries(const std::vector<const RecordedSample *> &samples, size_t column, int64_t gapMs)
    {
        const size_t stride = std::max<size_t>(1, samples.size() / static_cast<size_t>(kPlotWidth));
        size_t begin = 0;
        while (begin < samples.size()) {
            size_t end = begin + 1;
            while (end < samples.size() && samples[end]->timestampMs - samples[end - 1]->timestampMs <= gapMs) {
                ++end;
            }
            std::fprintf(out_, "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1\" points=\"",
                         kColours[column]);
            for (size_t i = begin; i < end; ++i) {
                if ((i - begin) % stride != 0 && i + 1 != end) {
                    continue;
                }
                const double v = ValueOf(*samples[i], column);
                if (std::isfinite(v)) {
                    std::fprintf(out_, "%s,%s ", F1(X(SecondsOf(samples[i]->timestampMs))).text,
                                 F1(Y(column, v)).text);
                }
            }
            std::fputs("\"/>\n", out_);
            begin = end;
        }
    }

    FILE *out_;
    RecordedSensor sensor_;
    double top_;
    Range time_;     // seconds since startMs_
    int64_t startMs_;
    double plotHeight_ = kPlotHeight;
    double laneHeight_ = kPlotHeight;
    Range lanes_[recording::kMaxRecordedValues] = {};  // each trace's value range
};

}  // namespace

bool WriteCaptureSvg(FILE *out, const std::vector<RecordedSample> &samples, const std::vector<DropMark> &marks,
                     int64_t startMs, const std::string &title)
{
    int64_t endMs = startMs;
    for (const RecordedSample &s : samples) {
        endMs = std::max(endMs, s.timestampMs);
    }
    for (const DropMark &m : marks) {
        endMs = std::max(endMs, m.timeMs);
    }
    const double spanS = (static_cast<double>(endMs) - static_cast<double>(startMs)) / kMsPerSecond;
    const Range time{0.0, spanS > 0.0 ? spanS : 1.0};
    double height = kTitleHeight;
    for (const recording::RecordingSchema &schema : recording::kRecordingSchemas) {
        height += PanelHeightOf(schema.sensor);
    }

    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", out);
    std::fprintf(out,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%s\" height=\"%s\" viewBox=\"0 0 %s %s\" "
                 "font-family=\"sans-serif\" font-size=\"12\">\n",
                 Fixed(kWidth, 0).text, Fixed(height, 0).text, Fixed(kWidth, 0).text, Fixed(height, 0).text);
    std::fprintf(out, "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n");
    std::fprintf(out, "<text x=\"%s\" y=\"22\" font-size=\"15\">", F1(kPlotLeft).text);
    WriteEscaped(out, title);
    std::fprintf(out,
                 "</text>\n<text x=\"%s\" y=\"22\" fill=\"%s\" text-anchor=\"end\">dashed: a drain found "
                 "records discarded or events refused</text>\n",
                 F1(kWidth - 10).text, kDropColour);

    double top = kTitleHeight;
    for (size_t p = 0; p < recording::kRecordedSensorCount; ++p) {
        const auto sensor = static_cast<RecordedSensor>(p);
        std::vector<const RecordedSample *> of;
        for (const RecordedSample &s : samples) {
            if (s.sensor == sensor) {
                of.push_back(&s);
            }
        }
        std::stable_sort(of.begin(), of.end(), [](const RecordedSample *a, const RecordedSample *b) {
            return a->timestampMs < b->timestampMs;
        });
        std::vector<const DropMark *> marksOf;
        for (const DropMark &m : marks) {
            // A step value replaced by a newer one loses nothing (the count is cumulative): only refusals
            // mark the step counter.
            const bool lost = sensor == RecordedSensor::kStepCounter ? m.refused > 0 : m.compacted > 0 || m.refused > 0;
            if (m.sensor == sensor && lost) {
                marksOf.push_back(&m);
            }
        }
        Panel panel(out, sensor, top, time, startMs);
        panel.Write(of, marksOf);
        top += PanelHeightOf(sensor);
    }
    std::fputs("</svg>\n", out);
    return std::ferror(out) == 0;
}

}  // namespace gnsensors::tools

// SPDX-License-Identifier: Apache-2.0
#include "tools/capture_svg.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "tools/svg/svg_plot.h"

namespace gnsensors::tools {
namespace {

using recording::RecordedSample;
using recording::RecordedSensor;

// Geometry in SVG user units (pixels).
constexpr double kWidth = 960;
// Taken off the top of the document before the first panel: WriteCaptureSvg starts both the total
// height and the first panel's top from it.
constexpr double kTitleHeight = 36;
constexpr double kPanelHeight = 170;
constexpr double kPlotLeft = 90;     // room for the y tick labels and the unit
constexpr double kPlotRight = 150;   // room for the legend
constexpr double kPlotTop = 24;      // the panel's heading
constexpr double kPlotBottom = 40;   // the x tick labels and the axis title
// 960 - 90 - 150 = 720 units. WriteSeries also uses this width as its measure of how many points a
// trace needs.
constexpr double kPlotWidth = kWidth - kPlotLeft - kPlotRight;
constexpr double kPlotHeight = kPanelHeight - kPlotTop - kPlotBottom;  // the least a panel's plot is high
constexpr double kLaneMinHeight = 35;  // each trace's own band of the plot, at least this high
constexpr int kTargetTicks = 5;        // on the time axis
constexpr int kLaneTicks = 2;          // on a trace's value axis
constexpr double kMsPerSecond = 1000.0;
// Multiplies the median sampling interval in GapMs: a sensor that usually delivers every 10 ms has
// its line broken where two samples are more than 40 ms apart.
constexpr int64_t kGapFactor = 4;

// One colour per value column, the same in every panel.
constexpr const char *kColours[recording::kMaxRecordedValues] = {"#1f77b4", "#2ca02c", "#9467bd",
                                                            "#8c564b", "#17becf", "#bcbd22"};
// Used by the dashed marks and by the header note that explains them, so the two stay matched. It
// differs from the trace colours above.
constexpr const char *kDropColour = "#d62728";

using svg::Padded;
using svg::Range;
using svg::Tick;
using svg::TickStep;

// The step counter keeps its count in steps rather than in values, so column is ignored for it.
// For other sensors column must be below ColumnsOf(sensor).
double ValueOf(const RecordedSample &s, size_t column)
{
    return s.sensor == RecordedSensor::kStepCounter ? static_cast<double>(s.steps)
                                                    : static_cast<double>(s.values[column]);
}

// The count must be at least 1, because Panel divides the plot height by it, and at most
// kMaxRecordedValues, the length of both kColours and lanes_.
size_t ColumnsOf(RecordedSensor sensor) { return recording::ValueColumnsOf(sensor); }

// The height of a panel's plot: one band per trace.
double PlotHeightOf(RecordedSensor sensor)
{
    // Three traces need 3 * 35 = 105, which the standard height of 106 already covers; six need
    // 210, so the panel grows instead of squeezing its bands.
    return std::max(kPlotHeight, kLaneMinHeight * static_cast<double>(ColumnsOf(sensor)));
}

// Serves both the document height and the step from one panel to the next in WriteCaptureSvg, so
// the panels fill the page exactly.
double PanelHeightOf(RecordedSensor sensor) { return kPlotTop + PlotHeightOf(sensor) + kPlotBottom; }

// Draws one sensor's panel in coordinates relative to the panel's own top left corner. X, Y and
// LaneTop turn times and values into positions, and the Write helpers print with them. Y and
// LaneTop depend on the band height and scales that Write works out first, so no helper may run
// before that. The output stream is borrowed and is not closed here.
class Panel {
public:
    // The time range must have hi above lo, since X divides by its length.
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
        // The bands share the plot evenly: three traces in 106 units get about 35.3 each.
        laneHeight_ = plotHeight_ / static_cast<double>(columns);
        for (size_t c = 0; c < columns; ++c) {
            // With no finite value the range stays {0, 0}, and a constant trace gives lo equal to
            // hi. Y divides by the span, so it depends on Padded to open such a range.
            Range values{0, 0};
            bool any = false;
            for (const RecordedSample *s : samples) {
                const double v = ValueOf(*s, c);
                // A NaN or infinity would spoil the scale for the whole trace. WriteSeries leaves
                // out the same values, so what is drawn fits the range found here.
                if (std::isfinite(v)) {
                    // The first finite value replaces the {0, 0} start instead of widening it.
                    // Values 9.7 and 9.9 thus give 9.7..9.9, not 0..9.9, which would flatten the
                    // trace.
                    values = any ? Range{std::min(values.lo, v), std::max(values.hi, v)} : Range{v, v};
                    any = true;
                }
            }
            lanes_[c] = Padded(values);
        }

        // The translate moves the whole group down to top_, which is why all the y positions below
        // start from the panel's own zero.
        std::fprintf(out_, "<g class=\"panel\" id=\"panel-%s\" transform=\"translate(0,%.1f)\">\n", schema.name, top_);
        std::fprintf(out_, "<text x=\"%.1f\" y=\"16\" font-weight=\"bold\">%s (%zu %s%s)</text>\n", kPlotLeft,
                     schema.name, samples.size(),
                     sensor_ == RecordedSensor::kStepCounter ? "drains with a count" : "samples",
                     columns > 1 ? "; each trace on its own scale" : "");
        std::fprintf(out_,
                     "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#fafafa\" "
                     "stroke=\"#888\"/>\n",
                     kPlotLeft, kPlotTop, kPlotWidth, plotHeight_);
        // SVG paints later elements over earlier ones, so the order is background, grid, drop
        // marks, then traces, which keeps the data visible on top.
        WriteAxes(schema.unit, columns);
        WriteMarks(marks);
        // Worked out once, because all columns of a sensor share the same time stamps and so break
        // at the same places.
        const int64_t gapMs = GapMs(samples);
        for (size_t c = 0; c < columns; ++c) {
            WriteSeries(samples, c, gapMs);
            // The text baseline sits 4 units below the band's middle so that the label looks
            // centred on its colour sample, drawn at y - 4. With a single band of 106 the baseline
            // is at 24 + 53 + 4 = 81 and the sample at 77.
            const double y = LaneTop(c) + laneHeight_ / 2 + 4;
            std::fprintf(out_,
                         "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"2\"/>"
                         "<text class=\"legend\" x=\"%.1f\" y=\"%.1f\">%s</text>\n",
                         kPlotLeft + kPlotWidth + 10, y - 4, kPlotLeft + kPlotWidth + 28, y - 4, kColours[c],
                         kPlotLeft + kPlotWidth + 32, y, schema.valueLabels[c]);
        }
        std::fputs("</g>\n", out_);
    }

private:
    double SecondsOf(int64_t ms) const
    {
        // Both stamps become double before the subtraction, so stamps far apart cannot overflow
        // int64_t.
        return (static_cast<double>(ms) - static_cast<double>(startMs_)) / kMsPerSecond;
    }
    // On an axis of 0..10 s, a sample at 2.5 s lands at 90 + 0.25 * 720 = 270.
    double X(double timeS) const { return kPlotLeft + (timeS - time_.lo) / (time_.hi - time_.lo) * kPlotWidth; }
    double LaneTop(size_t lane) const { return kPlotTop + laneHeight_ * static_cast<double>(lane); }
    // SVG's y grows downwards, so the highest value maps to the top of the band. With one band of
    // 106 and a range of 0..10, the value 10 gives 24 and 0 gives 130.
    double Y(size_t lane, double v) const
    {
        const Range &r = lanes_[lane];
        return LaneTop(lane) + (r.hi - v) / (r.hi - r.lo) * laneHeight_;
    }

    void WriteAxes(const char *unit, size_t columns)
    {
        std::fputs("<g font-size=\"11\" fill=\"#333\">\n", out_);
        // Ticks are counted by a whole number k, not by adding the step repeatedly, so rounding
        // errors do not build up along the axis. The step must be above 0 or the loop would not
        // end.
        const double tStep = TickStep(time_.hi - time_.lo, kTargetTicks);
        for (double k = std::ceil(time_.lo / tStep); k * tStep <= time_.hi; k += 1.0) {
            const double t = Tick(k, tStep);
            std::fprintf(out_,
                         "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
                         "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%.6g</text>\n",
                         X(t), kPlotTop, X(t), kPlotTop + plotHeight_, X(t), kPlotTop + plotHeight_ + 14, t);
        }
        // Each band's own ticks, labelled in its trace's colour, and a line between bands.
        for (size_t c = 0; c < columns; ++c) {
            const Range &r = lanes_[c];
            // A lone trace has the full plot height for its labels; a band of about 35 units has
            // room for fewer.
            const double vStep = TickStep(r.hi - r.lo, columns == 1 ? kTargetTicks : kLaneTicks);
            // Starts at the first multiple of the step inside the range. For 9.3..10.4 with a step
            // of 0.5, k runs from 19 to 20 and marks 9.5 and 10.
            for (double k = std::ceil(r.lo / vStep); k * vStep <= r.hi; k += 1.0) {
                const double v = Tick(k, vStep);
                std::fprintf(out_,
                             "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#eee\"/>"
                             "<text class=\"y-tick\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\" fill=\"%s\">"
                             "%.6g</text>\n",
                             kPlotLeft, Y(c, v), kPlotLeft + kPlotWidth, Y(c, v), kPlotLeft - 6, Y(c, v) + 4,
                             kColours[c], v);
            }
            // The first band needs no line of its own, as the plot's frame already bounds it
            // above.
            if (c > 0) {
                std::fprintf(out_,
                             "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#bbb\"/>\n",
                             kPlotLeft, LaneTop(c), kPlotLeft + kPlotWidth, LaneTop(c));
            }
        }
        std::fprintf(out_,
                     "<text class=\"x-label\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">"
                     "time since start (s)</text>\n",
                     kPlotLeft + kPlotWidth / 2, kPlotTop + plotHeight_ + 30);
        // The rotation centre is the text's own anchor point, so the label turns in place and
        // stays centred on the plot's height.
        std::fprintf(out_,
                     "<text class=\"y-label\" x=\"14\" y=\"%.1f\" text-anchor=\"middle\" "
                     "transform=\"rotate(-90 14 %.1f)\">%s</text>\n",
                     kPlotTop + plotHeight_ / 2, kPlotTop + plotHeight_ / 2, unit);
        std::fputs("</g>\n", out_);
    }

    // A mark crosses all the bands, because a drop concerns the sensor and not one trace. The
    // title element lets a viewer show the two counts on hover. They are cast because uint64_t
    // need not be unsigned long long, which %llu expects.
    void WriteMarks(const std::vector<const DropMark *> &marks)
    {
        for (const DropMark *m : marks) {
            const double x = X(SecondsOf(m->timeMs));
            std::fprintf(out_,
                         "<line class=\"drop\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                         "stroke-width=\"1.5\" stroke-dasharray=\"4 2\"><title>%llu discarded, %llu refused"
                         "</title></line>\n",
                         x, kPlotTop, x, kPlotTop + plotHeight_, kDropColour,
                         static_cast<unsigned long long>(m->compacted), static_cast<unsigned long long>(m->refused));
        }
    }

    // The time between samples beyond which the line is broken, so that records discarded between them
    // show as a gap: kGapFactor times the median interval.
    static int64_t GapMs(const std::vector<const RecordedSample *> &samples)
    {
        // The samples must be in time order, as WriteCaptureSvg sorts them; otherwise negative
        // intervals would distort the median.
        std::vector<int64_t> intervals;
        for (size_t i = 1; i < samples.size(); ++i) {
            intervals.push_back(samples[i]->timestampMs - samples[i - 1]->timestampMs);
        }
        // With fewer than two samples WriteSeries has no interval to compare, so the 0 has no
        // effect.
        if (intervals.empty()) {
            return 0;
        }
        // Only the middle element is read, so a full sort is not needed. For 10, 10, 10 and 500 ms
        // the element at index 2 is 10; the threshold becomes 40, and the long pause does not
        // raise it as it would raise a mean.
        std::nth_element(intervals.begin(), intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2),
                         intervals.end());
        // When at least half of the stamps repeat, the median can be 0, and every later stamp
        // would then count as a gap. The floor of 1 keeps the threshold at 4 ms or more.
        return std::max<int64_t>(1, intervals[intervals.size() / 2]) * kGapFactor;
    }

    // One polyline per stretch without a gap; long stretches keep one point in `stride`, about one per
    // horizontal pixel, and their last.
    void WriteSeries(const std::vector<const RecordedSample *> &samples, size_t column, int64_t gapMs)
    {
        // Whole division: 7200 samples keep one in 10, while anything under 1440 keeps them all.
        // The stride comes from the full series, not from each stretch.
        const size_t stride = std::max<size_t>(1, samples.size() / static_cast<size_t>(kPlotWidth));
        size_t begin = 0;
        while (begin < samples.size()) {
            // Starting one past begin makes each stretch hold at least one sample, so the outer
            // loop always moves on.
            size_t end = begin + 1;
            while (end < samples.size() && samples[end]->timestampMs - samples[end - 1]->timestampMs <= gapMs) {
                ++end;
            }
            std::fprintf(out_, "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1\" points=\"",
                         kColours[column]);
            for (size_t i = begin; i < end; ++i) {
                // Counting from begin keeps the first point of each stretch, and the second test
                // keeps the last, so thinning does not make a gap look wider than it is.
                if ((i - begin) % stride != 0 && i + 1 != end) {
                    continue;
                }
                const double v = ValueOf(*samples[i], column);
                if (std::isfinite(v)) {
                    std::fprintf(out_, "%.1f,%.1f ", X(SecondsOf(samples[i]->timestampMs)), Y(column, v));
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
    // Filled by Write for the sensor's columns only; the remaining entries stay zero and are not
    // used.
    Range lanes_[recording::kMaxRecordedValues] = {};  // each trace's value range
};

}  // namespace

// Finds the common time range and total height, writes the header, then gives each sensor's sorted
// samples and marks to a Panel of its own. The samples may arrive in any order and mixed between
// sensors.
bool WriteCaptureSvg(FILE *out, const std::vector<RecordedSample> &samples, const std::vector<DropMark> &marks,
                     int64_t startMs, const std::string &title)
{
    const svg::ClassicNumbers numbers;
    // Starting from startMs keeps the span from being negative when there are no samples or all
    // are earlier. Marks count too, so a drop noted after the last sample still falls on the axis.
    int64_t endMs = startMs;
    for (const RecordedSample &s : samples) {
        endMs = std::max(endMs, s.timestampMs);
    }
    for (const DropMark &m : marks) {
        endMs = std::max(endMs, m.timeMs);
    }
    const double spanS = (static_cast<double>(endMs) - static_cast<double>(startMs)) / kMsPerSecond;
    // A capture without a span gets an axis of 1 s, because X divides by the length of this range.
    const Range time{0.0, spanS > 0.0 ? spanS : 1.0};
    double height = kTitleHeight;
    // The svg element states its size before any panel is written, so the heights have to be
    // summed beforehand.
    for (const recording::RecordingSchema &schema : recording::kRecordingSchemas) {
        height += PanelHeightOf(schema.sensor);
    }

    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", out);
    std::fprintf(out,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
                 "font-family=\"sans-serif\" font-size=\"12\">\n",
                 kWidth, height, kWidth, height);
    std::fprintf(out, "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n");
    std::fprintf(out, "<text x=\"%.1f\" y=\"22\" font-size=\"15\">", kPlotLeft);
    // Printed with fputs and not as a format, so a percent sign in the title stays plain text.
    std::fputs(svg::Escaped(title).c_str(), out);
    std::fprintf(out,
                 "</text>\n<text x=\"%.1f\" y=\"22\" fill=\"%s\" text-anchor=\"end\">dashed: a drain found "
                 "records discarded or events refused</text>\n",
                 kWidth - 10, kDropColour);

    double top = kTitleHeight;
    for (size_t p = 0; p < recording::kRecordedSensorCount; ++p) {
        // The loop index serves as the sensor, so the enumerators must run from 0 without holes up
        // to kRecordedSensorCount.
        const auto sensor = static_cast<RecordedSensor>(p);
        // Holds pointers into samples, which stays unchanged while they are in use, so no record
        // is copied.
        std::vector<const RecordedSample *> of;
        for (const RecordedSample &s : samples) {
            if (s.sensor == sensor) {
                of.push_back(&s);
            }
        }
        // GapMs and WriteSeries compare neighbours and need time order. The stable sort leaves
        // samples with equal stamps in the order they were given.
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
        // A sensor without samples still gets its panel, so the layout matches the height
        // announced in the header.
        Panel panel(out, sensor, top, time, startMs);
        panel.Write(of, marksOf);
        top += PanelHeightOf(sensor);
    }
    std::fputs("</svg>\n", out);
    // The stream's error flag stays set once a write fails, so this one test covers the unchecked
    // calls above. The stream is left open and unflushed for the caller.
    return std::ferror(out) == 0;
}

}  // namespace gnsensors::tools

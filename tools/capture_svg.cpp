#include "tools/capture_svg.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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
constexpr double kPlotHeight = kPanelHeight - kPlotTop - kPlotBottom;
constexpr int kTargetTicks = 5;
constexpr double kMsPerSecond = 1000.0;
constexpr int64_t kGapFactor = 4;

// One colour per value column, the same in every panel.
constexpr const char *kColours[recording::kMaxRecordedValues] = {"#1f77b4", "#2ca02c", "#9467bd",
                                                            "#8c564b", "#17becf", "#bcbd22"};
constexpr const char *kDropColour = "#d62728";

// Names of each sensor's value columns in its legend.
const char *const kLegend[recording::kRecordedSensorCount][recording::kMaxRecordedValues] = {
    {"x", "y", "z"},
    {"x", "y", "z"},
    {"x", "y", "z", "bias x", "bias y", "bias z"},
    {"x", "y", "z"},
    {"pressure"},
    {"steps"},
};

struct Range {
    double lo;
    double hi;
};

// A tick step of 1, 2 or 5 times a power of ten that gives about kTargetTicks ticks over span.
double TickStep(double span)
{
    const double raw = span / kTargetTicks;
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

size_t ColumnsOf(RecordedSensor sensor)
{
    return sensor == RecordedSensor::kStepCounter ? 1 : recording::SchemaOf(sensor).values;
}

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

    void Write(const std::vector<const RecordedSample *> &samples, const std::vector<const DropMark *> &marks)
    {
        const recording::RecordingSchema &schema = recording::SchemaOf(sensor_);
        const size_t columns = ColumnsOf(sensor_);
        Range values{0, 0};
        bool any = false;
        for (const RecordedSample *s : samples) {
            for (size_t c = 0; c < columns; ++c) {
                const double v = ValueOf(*s, c);
                if (std::isfinite(v)) {
                    values = any ? Range{std::min(values.lo, v), std::max(values.hi, v)} : Range{v, v};
                    any = true;
                }
            }
        }
        value_ = Padded(values);

        std::fprintf(out_, "<g class=\"panel\" id=\"panel-%s\" transform=\"translate(0,%.1f)\">\n", schema.name, top_);
        std::fprintf(out_, "<text x=\"%.1f\" y=\"16\" font-weight=\"bold\">%s (%zu %s)</text>\n", kPlotLeft,
                     schema.name, samples.size(),
                     sensor_ == RecordedSensor::kStepCounter ? "drains with a count" : "samples");
        std::fprintf(out_,
                     "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#fafafa\" "
                     "stroke=\"#888\"/>\n",
                     kPlotLeft, kPlotTop, kPlotWidth, kPlotHeight);
        WriteAxes(schema.unit);
        WriteMarks(marks);
        const int64_t gapMs = GapMs(samples);
        for (size_t c = 0; c < columns; ++c) {
            WriteSeries(samples, c, gapMs);
            const double y = kPlotTop + 14.0 * static_cast<double>(c) + 10.0;
            std::fprintf(out_,
                         "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"2\"/>"
                         "<text x=\"%.1f\" y=\"%.1f\">%s</text>\n",
                         kPlotLeft + kPlotWidth + 10, y - 4, kPlotLeft + kPlotWidth + 28, y - 4, kColours[c],
                         kPlotLeft + kPlotWidth + 32, y, kLegend[static_cast<size_t>(sensor_)][c]);
        }
        std::fputs("</g>\n", out_);
    }

private:
    double SecondsOf(int64_t ms) const
    {
        return (static_cast<double>(ms) - static_cast<double>(startMs_)) / kMsPerSecond;
    }
    double X(double timeS) const { return kPlotLeft + (timeS - time_.lo) / (time_.hi - time_.lo) * kPlotWidth; }
    double Y(double v) const { return kPlotTop + (value_.hi - v) / (value_.hi - value_.lo) * kPlotHeight; }

    void WriteAxes(const char *unit)
    {
        std::fputs("<g font-size=\"11\" fill=\"#333\">\n", out_);
        const double tStep = TickStep(time_.hi - time_.lo);
        for (double k = std::ceil(time_.lo / tStep); k * tStep <= time_.hi; k += 1.0) {
            const double t = Tick(k, tStep);
            std::fprintf(out_,
                         "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
                         "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%.6g</text>\n",
                         X(t), kPlotTop, X(t), kPlotTop + kPlotHeight, X(t), kPlotTop + kPlotHeight + 14, t);
        }
        const double vStep = TickStep(value_.hi - value_.lo);
        for (double k = std::ceil(value_.lo / vStep); k * vStep <= value_.hi; k += 1.0) {
            const double v = Tick(k, vStep);
            std::fprintf(out_,
                         "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
                         "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%.6g</text>\n",
                         kPlotLeft, Y(v), kPlotLeft + kPlotWidth, Y(v), kPlotLeft - 6, Y(v) + 4, v);
        }
        std::fprintf(out_,
                     "<text class=\"x-label\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">"
                     "time since start (s)</text>\n",
                     kPlotLeft + kPlotWidth / 2, kPlotTop + kPlotHeight + 30);
        std::fprintf(out_,
                     "<text class=\"y-label\" x=\"14\" y=\"%.1f\" text-anchor=\"middle\" "
                     "transform=\"rotate(-90 14 %.1f)\">%s</text>\n",
                     kPlotTop + kPlotHeight / 2, kPlotTop + kPlotHeight / 2, unit);
        std::fputs("</g>\n", out_);
    }

    void WriteMarks(const std::vector<const DropMark *> &marks)
    {
        for (const DropMark *m : marks) {
            const double x = X(SecondsOf(m->timeMs));
            std::fprintf(out_,
                         "<line class=\"drop\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                         "stroke-width=\"1.5\" stroke-dasharray=\"4 2\"><title>%llu discarded, %llu refused"
                         "</title></line>\n",
                         x, kPlotTop, x, kPlotTop + kPlotHeight, kDropColour,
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
                    std::fprintf(out_, "%.1f,%.1f ", X(SecondsOf(samples[i]->timestampMs)), Y(v));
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
    Range value_{0, 1};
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
    const double height = kTitleHeight + kPanelHeight * static_cast<double>(recording::kRecordedSensorCount);

    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", out);
    std::fprintf(out,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
                 "font-family=\"sans-serif\" font-size=\"12\">\n",
                 kWidth, height, kWidth, height);
    std::fprintf(out, "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n");
    std::fprintf(out, "<text x=\"%.1f\" y=\"22\" font-size=\"15\">", kPlotLeft);
    WriteEscaped(out, title);
    std::fprintf(out,
                 "</text>\n<text x=\"%.1f\" y=\"22\" fill=\"%s\" text-anchor=\"end\">dashed: a drain found "
                 "records discarded or events refused</text>\n",
                 kWidth - 10, kDropColour);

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
        Panel panel(out, sensor, kTitleHeight + kPanelHeight * static_cast<double>(p), time, startMs);
        panel.Write(of, marksOf);
    }
    std::fputs("</svg>\n", out);
    return std::ferror(out) == 0;
}

}  // namespace gnsensors::tools

/*
 * Plain functions over a sample list. StatsOf keeps the samples inside the window that have a
 * value; MapTrend takes its scale from those stats, then walks the same samples and starts a new
 * line at each NaN or long pause; PlotRow puts any value on that scale.
 */
#include "TrendMapping.h"

#include <algorithm>
#include <cmath>

namespace {

bool Shown(const TrendSample& sample, double end, double window)
{
    // Both ends are inclusive: with end 100 and window 60, samples at 40 and at 100 are both
    // shown.
    return sample.seconds >= end - window && sample.seconds <= end;
}

// A flat series gets this much room above and below its one value.
constexpr double kFlatHalfSpan = 1.0;

} // namespace

TrendStats StatsOf(const std::vector<TrendSample>& samples, double end, double window)
{
    TrendStats stats;
    double sum = 0;
    for (const TrendSample& sample : samples) {
        if (!Shown(sample, end, window) || std::isnan(sample.value))
            continue;
        ++stats.count;
        sum += sample.value;
        stats.last = sample.value;
        // value_or seeds the lowest and highest with the first value seen.
        stats.lowest = std::min(stats.lowest.value_or(sample.value), sample.value);
        stats.highest = std::max(stats.highest.value_or(sample.value), sample.value);
    }
    if (stats.count > 0)
        stats.mean = sum / static_cast<double>(stats.count);
    return stats;
}

TrendPlot MapTrend(const std::vector<TrendSample>& samples, double end, double window, double maxGap,
                   const PlotArea& area, std::optional<ValueRange> alsoShow)
{
    TrendPlot plot;
    const TrendStats stats = StatsOf(samples, end, window);
    // No value in the window, or a window of zero or less, gives no lines and a 0..0 scale.
    if (!stats.count || window <= 0)
        return plot;
    plot.lowest = *stats.lowest;
    plot.highest = *stats.highest;
    if (alsoShow) {
        plot.lowest = std::min(plot.lowest, alsoShow->lowest);
        plot.highest = std::max(plot.highest, alsoShow->highest);
    }
    // All readings at 20 give a 19..21 scale, so each lands at mid-height.
    if (plot.highest == plot.lowest) {
        plot.lowest -= kFlatHalfSpan;
        plot.highest += kFlatHalfSpan;
    }
    const double start = end - window;
    const double span = plot.highest - plot.lowest;
    // broken starts true so the first shown sample opens a line.
    bool broken = true;
    std::optional<double> previous;
    for (const TrendSample& sample : samples) {
        if (!Shown(sample, end, window))
            continue;
        if (std::isnan(sample.value)) {
            broken = true;
            continue;
        }
        // previous is the last sample that had a value, so the gap is measured across any NaN
        // between them.
        if (previous && sample.seconds - *previous > maxGap)
            broken = true;
        previous = sample.seconds;
        if (broken)
            plot.lines.emplace_back();
        broken = false;
        // With end 100, window 60 and width 600, a sample at 70 lands at x 300; with a 10..30
        // scale and height 200, the value 20 lands 100 below the top.
        plot.lines.back().push_back({area.left + (sample.seconds - start) / window * area.width,
                                     area.top + (plot.highest - sample.value) / span * area.height});
    }
    return plot;
}

double PlotRow(const TrendPlot& plot, const PlotArea& area, double value)
{
    // The same formula as MapTrend's y, so a band edge lines up with the samples; a value outside
    // the scale lands above or below the area.
    return area.top + (plot.highest - value) / (plot.highest - plot.lowest) * area.height;
}

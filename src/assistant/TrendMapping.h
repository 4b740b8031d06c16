#pragma once
// The trend chart's arithmetic, with no widget: which samples a time window shows,
// their last, lowest, highest and mean, and where each lands in a plot area of a
// given size. Plain C++.

#include <cstddef>
#include <optional>
#include <vector>

struct TrendSample {
    double seconds = 0; // since the trend began
    double value = 0;   // NaN: no reading at that time
};

struct PlotPoint {
    double x = 0;
    double y = 0;
    bool operator==(const PlotPoint& other) const { return x == other.x && y == other.y; }
};

struct PlotArea {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// What a window of the trend shows: the samples with a value from `end - window`
// to `end`.
struct TrendStats {
    std::size_t count = 0;
    std::optional<double> last;
    std::optional<double> lowest;
    std::optional<double> highest;
    std::optional<double> mean;
};
TrendStats StatsOf(const std::vector<TrendSample>& samples, double end, double window);

// The samples mapped into the area: time from `end - window` at its left edge to `end`
// at its right, values from the lowest shown at its bottom to the highest at its top.
// A sample without a value breaks the line, and so does a pause between two samples
// longer than maxGap seconds: each unbroken stretch is a line of its own (a single
// sample, a dot). A flat series, whose values are all one, runs through the middle.
struct TrendPlot {
    std::vector<std::vector<PlotPoint>> lines;
    double lowest = 0;  // the value at the bottom edge
    double highest = 0; // the value at the top edge
};
// `alsoShow`: a range of values the scale reaches to as well (a settling band).
struct ValueRange {
    double lowest = 0;
    double highest = 0;
};
TrendPlot MapTrend(const std::vector<TrendSample>& samples, double end, double window, double maxGap,
                   const PlotArea& area, std::optional<ValueRange> alsoShow = std::nullopt);
// Where a value lands in the area on the plot's scale (it may lie outside).
double PlotRow(const TrendPlot& plot, const PlotArea& area, double value);

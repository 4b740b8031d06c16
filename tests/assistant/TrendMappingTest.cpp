// The trend chart's arithmetic as a table: the points it maps for a series in a plot
// area, where its lines break, and the window's last, lowest, highest and mean.

#include "assistant/TrendChart.h"
#include "assistant/TrendMapping.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// A missing reading is NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using Lines = std::vector<std::vector<PlotPoint>>;

// samples are pairs of time and value. end is the window's right edge and window its width, both
// in seconds. maxGap is the longest pause one line spans. lines are the expected polylines, and
// lowest and highest give the value scale.
struct MappingCase {
    const char* label;
    std::vector<TrendSample> samples;
    double end;
    double window;
    double maxGap;
    Lines lines;
    double lowest;
    double highest;
    std::optional<ValueRange> alsoShow = std::nullopt; // a settling band
};

// A plot area 100 wide and 50 high at (10, 20): a second of a 10 s window is 10
// pixels; values run from the lowest shown (y 70) to the highest (y 20).
const PlotArea kArea{10, 20, 100, 50};

class TrendMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(TrendMapping, MapsTheSeriesIntoTheArea)
{
    const MappingCase& c = GetParam();
    // Worked through rising: x = 10 + (t - (end - window)) / window * 100, so t 5 gives 60, and y
    // = 70 - (v - lowest) / (highest - lowest) * 50, so v 5 gives 45. A flat 3 widens to 2..4 and
    // sits at 45. A band of -1..9 takes 2 to 55 and 6 to 35. The sample at 0 in only the window
    // shown lies before the start at 4, so its 100 neither draws nor sets the scale.
    const TrendPlot plot = MapTrend(c.samples, c.end, c.window, c.maxGap, kArea, c.alsoShow);
    EXPECT_EQ(plot.lines, c.lines);
    EXPECT_EQ(plot.lowest, c.lowest);
    EXPECT_EQ(plot.highest, c.highest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrendMapping,
    ::testing::Values(
        MappingCase{"rising", {{0, 0}, {5, 5}, {10, 10}}, 10, 10, 5, {{{10, 70}, {60, 45}, {110, 20}}}, 0, 10},
        MappingCase{"only the window shown", {{0, 100}, {4, 0}, {9, 10}, {14, 5}}, 14, 10, 5,
                    {{{10, 70}, {60, 20}, {110, 45}}}, 0, 10},
        MappingCase{"a pause longer than the gap breaks the line", {{0, 0}, {1, 10}, {8, 0}, {9, 10}}, 10, 10, 2,
                    {{{10, 70}, {20, 20}}, {{90, 70}, {100, 20}}}, 0, 10},
        MappingCase{"a reading that did not come breaks the line and is skipped",
                    {{0, 0}, {1, 10}, {2, kNaN}, {3, 0}, {4, 10}}, 10, 10, 5,
                    {{{10, 70}, {20, 20}}, {{40, 70}, {50, 20}}}, 0, 10},
        MappingCase{"a flat series through the middle", {{0, 3}, {5, 3}, {10, 3}}, 10, 10, 5,
                    {{{10, 45}, {60, 45}, {110, 45}}}, 2, 4},
        MappingCase{"one point, a dot at the middle", {{10, -4}}, 10, 10, 5, {{{110, 45}}}, -5, -3},
        MappingCase{"a lone point between gaps", {{0, 0}, {5, 10}, {10, 0}}, 10, 10, 2,
                    {{{10, 70}}, {{60, 20}}, {{110, 70}}}, 0, 10},
        MappingCase{"nothing but missing readings", {{0, kNaN}, {1, kNaN}}, 1, 10, 5, {}, 0, 0},
        MappingCase{"no samples", {}, 0, 10, 5, {}, 0, 0},
        MappingCase{"a band past the series widens the scale", {{0, 2}, {10, 6}}, 10, 10, 20,
                    {{{10, 55}, {110, 35}}}, -1, 9, ValueRange{-1, 9}},
        MappingCase{"a band within the series leaves it", {{0, 0}, {10, 10}}, 10, 10, 20,
                    {{{10, 70}, {110, 20}}}, 0, 10, ValueRange{4, 6}},
        MappingCase{"a flat series in its band sits inside it", {{0, 3}, {10, 3}}, 10, 10, 20,
                    {{{10, 45}, {110, 45}}}, 2, 4, ValueRange{2, 4}},
        MappingCase{"no samples: no band", {}, 0, 10, 5, {}, 0, 0, ValueRange{1, 2}}),
    [](const ::testing::TestParamInfo<MappingCase>& info) {
        // Test names allow only letters, digits and underscores, so every other character of the
        // label becomes an underscore. The cast to unsigned char keeps isalnum defined for bytes
        // above 127, as in a UTF-8 label.
        std::string name = info.param.label;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(TrendMappingRows, AValueLandsOnThePlotsScale)
{
    const TrendPlot plot = MapTrend({{0, 0}, {10, 10}}, 10, 10, 5, kArea);
    EXPECT_EQ(PlotRow(plot, kArea, 10), 20);
    EXPECT_EQ(PlotRow(plot, kArea, 0), 70);
    EXPECT_EQ(PlotRow(plot, kArea, 5), 45);
    // 12 maps to 70 - 12 / 10 * 50 = 10, above the area's top at 20, so PlotRow does not clamp.
    EXPECT_EQ(PlotRow(plot, kArea, 12), 10) << "above the scale: above the area";
}

TEST(TrendStats, LastLowestHighestAndMeanOverTheWindowSkippingMissingReadings)
{
    const std::vector<TrendSample> samples{{0, 100}, {5, 2}, {6, kNaN}, {7, 6}, {8, 1}, {9, kNaN}};
    // A window ending at 9 and 5 wide covers from 4. The 100 at 0 falls outside, and the NaNs at 6
    // and 9 are skipped, leaving 2, 6 and 1. Their mean is 3, and last is 1, the latest present
    // reading.
    const TrendStats stats = StatsOf(samples, 9, 5);
    EXPECT_EQ(stats.count, 3u);
    EXPECT_EQ(stats.last, 1);
    EXPECT_EQ(stats.lowest, 1);
    EXPECT_EQ(stats.highest, 6);
    EXPECT_EQ(stats.mean, 3);

    // A window ending at 100 holds no sample, so count is 0 and last, lowest, highest and mean
    // each test false.
    const TrendStats none = StatsOf(samples, 100, 5);
    EXPECT_EQ(none.count, 0u);
    EXPECT_FALSE(none.last || none.lowest || none.highest || none.mean);
}

TEST(TrendChartWidget, APauseHoldsTheWindowWhileSamplesKeepComing)
{
    TrendChart chart;
    chart.setWindow(10);
    for (int second = 0; second <= 20; ++second)
        chart.append(second, second);
    // Paused at 20 with a 10 s window, the view stays over 10 to 20 while 100s arrive, so highest
    // is 20 and lowest 10.
    chart.setPaused(true);
    for (int second = 21; second <= 30; ++second)
        chart.append(second, 100);
    EXPECT_EQ(chart.viewEnd(), 20);
    EXPECT_EQ(chart.stats().highest, 20);
    EXPECT_EQ(chart.stats().lowest, 10);
    // Unpaused, the view jumps to the newest sample, and all 31 samples were kept throughout.
    chart.setPaused(false);
    EXPECT_EQ(chart.viewEnd(), 30);
    EXPECT_EQ(chart.stats().last, 100);
    EXPECT_EQ(chart.samples().size(), 31u);
}

TEST(TrendChartWidget, DrawsItsLineIntoAPicture)
{
    TrendChart chart;
    chart.setWindow(10);
    for (int i = 0; i <= 100; ++i)
        chart.append(i / 10.0, std::sin(i / 10.0));
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    chart.paint(painter, image.rect());
    painter.end();
    // Only pixels of exactly the highlight colour are counted, so blended edge pixels are left
    // out.
    const QRgb line = chart.palette().highlight().color().rgb();
    int linePixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            linePixels += image.pixel(x, y) == line;
    }
    EXPECT_GT(linePixels, 200); // a line across the plot, not a few dots
}

} // namespace

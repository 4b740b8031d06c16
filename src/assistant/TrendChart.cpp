/*
 * Keeps one sample list per series and paints them as a strip chart. append stamps a sample on
 * every series at the same time, NaN where a value is missing, and trims what is older than two
 * hours; paint asks TrendMapping for the stats and plot points of the window ending at viewEnd,
 * then draws the stats lines, frame, band, labels and lines. A pause freezes viewEnd while append
 * keeps storing. series_ is never left empty, so front() for the unit and the last time always has
 * a line to read.
 */
#include "TrendChart.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Samples older than this are let go: the longest window offered, with room.
constexpr double kKeptSeconds = 2 * 3600;
// A pause of more than this many of the samples' usual steps breaks the line.
constexpr double kGapSteps = 3;
// The other series' colours, after the first's (the palette's highlight).
const QColor kColours[] = {QColor(0xd9, 0x5f, 0x02), QColor(0x1b, 0x9e, 0x77), QColor(0x75, 0x70, 0xb3),
                           QColor(0xe7, 0x29, 0x8a), QColor(0x66, 0xa6, 0x1e), QColor(0xa6, 0x76, 0x1d)};

QString Number(double value)
{
    // Two decimals below 1000 and one from 1000 up: 23.456 gives 23.46, 1234.56 gives 1234.6.
    return QString::number(value, 'f', std::fabs(value) >= 1000 ? 1 : 2);
}

} // namespace

TrendChart::TrendChart(QWidget* parent) : QWidget(parent), series_(1)
{
    setAccessibleName(tr("趋势图"));
    setMinimumSize(240, 160);
}

void TrendChart::setSeries(const std::vector<Series>& series)
{
    series_.clear();
    for (const Series& s : series)
        series_.push_back({s, {}});
    if (series_.empty())
        series_.emplace_back();
    update();
}

void TrendChart::setShown(std::size_t index, bool shown)
{
    if (index < series_.size())
        series_[index].about.shown = shown;
    update();
}

void TrendChart::append(double seconds, const std::vector<double>& values)
{
    const double oldest = seconds - kKeptSeconds;
    for (std::size_t i = 0; i < series_.size(); ++i) {
        std::vector<TrendSample>& samples = series_[i].samples;
        // A series with no entry in values gets NaN, which breaks its line instead of shifting the
        // later series' values onto it.
        samples.push_back({seconds, i < values.size() ? values[i] : std::nan("")});
        // Most appends only push: the erase runs once the front is older than the cutoff. At 7300
        // s the cutoff is 100 s, and since samples come in time order, the first one at or after
        // 100 s ends the run that is erased.
        if (samples.front().seconds < oldest) {
            const auto first = std::find_if(samples.begin(), samples.end(),
                                            [oldest](const TrendSample& s) { return s.seconds >= oldest; });
            samples.erase(samples.begin(), first);
        }
    }
    // While paused the view does not move, so a new sample needs no repaint.
    if (!paused_)
        update();
}

void TrendChart::clear()
{
    for (Line& line : series_)
        line.samples.clear();
    update();
}

void TrendChart::setWindow(double seconds)
{
    window_ = seconds;
    update();
}

void TrendChart::setPaused(bool paused)
{
    // Only the step into a pause records the view's end, so a second setPaused(true) keeps the
    // first view.
    if (paused && !paused_)
        pausedAt_ = viewEnd();
    paused_ = paused;
    update();
}

void TrendChart::setUnit(const QString& unit)
{
    series_.front().about.unit = unit;
    update();
}

void TrendChart::setBand(std::optional<ValueRange> band)
{
    band_ = band;
    update();
}

double TrendChart::lastSeconds() const
{
    // The first series' times serve for every series, since append stamps them all at once.
    const std::vector<TrendSample>& samples = series_.front().samples;
    return samples.empty() ? 0 : samples.back().seconds;
}

double TrendChart::viewEnd() const
{
    return paused_ ? pausedAt_ : lastSeconds();
}

TrendStats TrendChart::stats(std::size_t index) const
{
    return StatsOf(series_[index].samples, viewEnd(), window_);
}

QString TrendChart::statsText(std::size_t index) const
{
    const QString& unit = series_[index].about.unit;
    auto shown = [&unit](const std::optional<double>& value) {
        // A value missing from the window shows as a dash, with no unit.
        return value ? Number(*value) + (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit) : QStringLiteral("-");
    };
    const TrendStats s = stats(index);
    const QString text = tr("最新 %1   最小 %2   最大 %3   平均 %4")
                             .arg(shown(s.last), shown(s.lowest), shown(s.highest), shown(s.mean));
    const QString& name = series_[index].about.name;
    return name.isEmpty() ? text : name + QStringLiteral(":  ") + text;
}

QColor TrendChart::colour(std::size_t index) const
{
    if (index == 0)
        return palette().highlight().color();
    // Series 0 takes the palette's highlight; the rest cycle through the six colours, so index 7
    // gives (7 - 1) % 6 = 0, the first of them.
    return kColours[(index - 1) % std::size(kColours)];
}

void TrendChart::paint(QPainter& painter, const QRect& bounds) const
{
    painter.save();
    painter.fillRect(bounds, palette().base());
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    // The widest label expected sets the left margin for the value labels.
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("-00000.00"));
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < series_.size(); ++i) {
        if (series_[i].about.shown)
            shown.push_back(i);
    }
    // One stats line per shown series, and one line even when none is shown, so the plot does not
    // jump as boxes are toggled.
    const int statsHeight = static_cast<int>(std::max<std::size_t>(shown.size(), 1)) * line;
    // The plot leaves room for the value labels on the left, the stats on top and the window's
    // caption below.
    const QRect plotRect = bounds.adjusted(labelWidth + 8, statsHeight + 8, -8, -line - 4);

    int statsTop = 4;
    for (const std::size_t i : shown) {
        painter.setPen(i == 0 ? palette().text().color() : colour(i));
        painter.drawText(bounds.adjusted(8, statsTop, -8, 0), Qt::AlignLeft | Qt::AlignTop, statsText(i));
        statsTop += line;
    }
    painter.setPen(palette().mid().color());
    painter.drawRect(plotRect);
    painter.setPen(palette().text().color());
    painter.drawText(QRect(plotRect.left(), plotRect.bottom() + 2, plotRect.width(), line),
                     Qt::AlignRight | Qt::AlignTop, tr("%1 秒").arg(window_));

    const PlotArea area{double(plotRect.left()), double(plotRect.top()), double(plotRect.width()),
                        double(plotRect.height())};
    bool labelled = false;
    std::vector<QPointF> points;
    for (const std::size_t i : shown) {
        const std::vector<TrendSample>& samples = series_[i].samples;
        const TrendStats stats = StatsOf(samples, viewEnd(), window_);
        // The usual step: the window over the samples it holds, so that a stream at any
        // rate draws as a line and a lost reading or a pause as a gap.
        const double step = stats.count > 1 ? window_ / static_cast<double>(stats.count) : window_;
        // The band is the first series': its scale reaches to it, and it lies behind the lines.
        const std::optional<ValueRange> band = i == 0 ? band_ : std::nullopt;
        // The gap is at least one second: a 60 s window holding 60 samples gives a step of 1 s and
        // a gap of 3 s, so a pause longer than 3 s breaks the line.
        const TrendPlot plot = MapTrend(samples, viewEnd(), window_, std::max(step * kGapSteps, 1.0), area, band);
        // A series with nothing in the window draws nothing, and the next shown series then takes
        // the value labels.
        if (plot.lines.empty())
            continue;
        if (band) {
            const double top = PlotRow(plot, area, band->highest);
            const double bottom = PlotRow(plot, area, band->lowest);
            QColor fill = colour(0);
            fill.setAlpha(50);
            painter.fillRect(QRectF(area.left, top, area.width, bottom - top), fill);
        }
        // The value labels belong to the first shown series that has something to draw, in its
        // colour.
        if (!labelled) {
            labelled = true;
            painter.setPen(i == 0 ? palette().text().color() : colour(i));
            painter.drawText(QRect(bounds.left(), plotRect.top() - line / 2, labelWidth + 4, line),
                             Qt::AlignRight | Qt::AlignVCenter, Number(plot.highest));
            painter.drawText(QRect(bounds.left(), plotRect.bottom() - line / 2, labelWidth + 4, line),
                             Qt::AlignRight | Qt::AlignVCenter, Number(plot.lowest));
        }
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The clip reaches a little past the frame so the 1.5 px pen is not cut at the edges.
        painter.setClipRect(plotRect.adjusted(-2, -2, 2, 2));
        painter.setPen(QPen(colour(i), 1.5));
        for (const auto& run : plot.lines) {
            // A run of one sample gets a small dot of its own so that it stays visible.
            if (run.size() == 1) {
                painter.drawEllipse(QPointF(run.front().x, run.front().y), 1.5, 1.5);
                continue;
            }
            // One point buffer is reused for every run of every series.
            points.clear();
            points.reserve(run.size());
            for (const PlotPoint& point : run)
                points.emplace_back(point.x, point.y);
            painter.drawPolyline(points.data(), static_cast<int>(points.size()));
        }
        painter.restore();
    }
    painter.restore();
}

QSize TrendChart::sizeHint() const
{
    return {640, 280};
}

void TrendChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The widget paints through the same paint() used for pictures, over its whole rect.
    paint(painter, rect());
}

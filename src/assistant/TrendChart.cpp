#include "TrendChart.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Samples older than this are let go: the longest window offered, with room.
constexpr double kKeptSeconds = 2 * 3600;
// A pause of more than this many of the samples' usual steps breaks the line.
constexpr double kGapSteps = 3;

QString Number(double value)
{
    return QString::number(value, 'f', std::fabs(value) >= 1000 ? 1 : 2);
}

} // namespace

TrendChart::TrendChart(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(tr("趋势图"));
    setMinimumSize(240, 160);
}

void TrendChart::append(double seconds, double value)
{
    samples_.push_back({seconds, value});
    const double oldest = seconds - kKeptSeconds;
    if (samples_.front().seconds < oldest) {
        const auto first = std::find_if(samples_.begin(), samples_.end(),
                                        [oldest](const TrendSample& s) { return s.seconds >= oldest; });
        samples_.erase(samples_.begin(), first);
    }
    if (!paused_)
        update();
}

void TrendChart::clear()
{
    samples_.clear();
    update();
}

void TrendChart::setWindow(double seconds)
{
    window_ = seconds;
    update();
}

void TrendChart::setPaused(bool paused)
{
    if (paused && !paused_)
        pausedAt_ = viewEnd();
    paused_ = paused;
    update();
}

void TrendChart::setUnit(const QString& unit)
{
    unit_ = unit;
    update();
}

void TrendChart::setBand(std::optional<ValueRange> band)
{
    band_ = band;
    update();
}

double TrendChart::viewEnd() const
{
    if (paused_)
        return pausedAt_;
    return samples_.empty() ? 0 : samples_.back().seconds;
}

TrendStats TrendChart::stats() const
{
    return StatsOf(samples_, viewEnd(), window_);
}

QString TrendChart::statsText(const TrendStats& stats) const
{
    auto shown = [this](const std::optional<double>& value) {
        return value ? Number(*value) + (unit_.isEmpty() ? QString() : QLatin1Char(' ') + unit_)
                     : QStringLiteral("-");
    };
    return tr("最新 %1   最小 %2   最大 %3   平均 %4")
        .arg(shown(stats.last), shown(stats.lowest), shown(stats.highest), shown(stats.mean));
}

void TrendChart::paint(QPainter& painter, const QRect& bounds) const
{
    painter.save();
    painter.fillRect(bounds, palette().base());
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("-00000.00"));
    const QRect plotRect = bounds.adjusted(labelWidth + 8, line + 8, -8, -line - 4);

    const TrendStats stats = StatsOf(samples_, viewEnd(), window_);
    painter.setPen(palette().text().color());
    painter.drawText(bounds.adjusted(8, 4, -8, 0), Qt::AlignLeft | Qt::AlignTop, statsText(stats));
    painter.setPen(palette().mid().color());
    painter.drawRect(plotRect);

    // The usual step: the window over the samples it holds, so that a stream at any
    // rate draws as a line and a lost reading or a pause as a gap.
    const double step = stats.count > 1 ? window_ / static_cast<double>(stats.count) : window_;
    const PlotArea area{double(plotRect.left()), double(plotRect.top()), double(plotRect.width()),
                        double(plotRect.height())};
    const TrendPlot plot = MapTrend(samples_, viewEnd(), window_, std::max(step * kGapSteps, 1.0), area, band_);
    if (band_ && !plot.lines.empty()) {
        const double top = PlotRow(plot, area, band_->highest);
        const double bottom = PlotRow(plot, area, band_->lowest);
        QColor fill = palette().highlight().color();
        fill.setAlpha(50);
        painter.fillRect(QRectF(area.left, top, area.width, bottom - top), fill);
    }
    if (!plot.lines.empty()) {
        painter.setPen(palette().text().color());
        painter.drawText(QRect(bounds.left(), plotRect.top() - line / 2, labelWidth + 4, line),
                         Qt::AlignRight | Qt::AlignVCenter, Number(plot.highest));
        painter.drawText(QRect(bounds.left(), plotRect.bottom() - line / 2, labelWidth + 4, line),
                         Qt::AlignRight | Qt::AlignVCenter, Number(plot.lowest));
    }
    painter.drawText(QRect(plotRect.left(), plotRect.bottom() + 2, plotRect.width(), line),
                     Qt::AlignRight | Qt::AlignTop, tr("%1 秒").arg(window_));

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(plotRect.adjusted(-2, -2, 2, 2));
    painter.setPen(QPen(palette().highlight().color(), 1.5));
    std::vector<QPointF> points;
    for (const auto& run : plot.lines) {
        if (run.size() == 1) {
            painter.drawEllipse(QPointF(run.front().x, run.front().y), 1.5, 1.5);
            continue;
        }
        points.clear();
        points.reserve(run.size());
        for (const PlotPoint& point : run)
            points.emplace_back(point.x, point.y);
        painter.drawPolyline(points.data(), static_cast<int>(points.size()));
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
    paint(painter, rect());
}

#pragma once
// A strip chart of one reading over time, drawn with QPainter: the last `window`
// seconds, a pause that holds the view while samples keep coming, and the window's
// last, lowest, highest and mean value. The arithmetic is TrendMapping.h's.

#include "TrendMapping.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class TrendChart : public QWidget {
    Q_OBJECT
public:
    explicit TrendChart(QWidget* parent = nullptr);

    // A sample at `seconds` since the trend began, later than the last; NaN for a
    // reading that did not come.
    void append(double seconds, double value);
    void clear();
    const std::vector<TrendSample>& samples() const { return samples_; }

    void setWindow(double seconds);
    double window() const { return window_; }
    // Paused, the chart keeps showing the window it showed; samples are still kept.
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    void setUnit(const QString& unit);
    // A band of values drawn behind the line, the scale reaching to it (a settling
    // band); nothing: none.
    void setBand(std::optional<ValueRange> band);
    std::optional<ValueRange> band() const { return band_; }

    // The window shown now: it ends at the last sample, or where the pause held it.
    double viewEnd() const;
    TrendStats stats() const;

    // The whole chart into `bounds`: for the widget, a picture, a benchmark.
    void paint(QPainter& painter, const QRect& bounds) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString statsText(const TrendStats& stats) const;

    std::vector<TrendSample> samples_;
    double window_ = 60;
    bool paused_ = false;
    double pausedAt_ = 0;
    QString unit_;
    std::optional<ValueRange> band_;
};

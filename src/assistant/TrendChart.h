#pragma once
// A strip chart of readings over time, drawn with QPainter: the last `window`
// seconds, a pause that holds the view while samples keep coming, and for each series
// shown its last, lowest, highest and mean value in its unit. Each series is scaled
// to its own span, so that readings in different units share the plot; the value
// labels are those of the first series shown. The arithmetic is TrendMapping.h's.

#include "TrendMapping.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class TrendChart : public QWidget {
    Q_OBJECT
public:
    struct Series {
        QString name; // "ad-ch1 signal"; the chart's only series may have none
        QString unit;
        bool shown = true;
    };

    explicit TrendChart(QWidget* parent = nullptr);

    // The series drawn from now on, without samples; one unnamed series at first.
    void setSeries(const std::vector<Series>& series);
    std::size_t seriesCount() const { return series_.size(); }
    const Series& series(std::size_t index) const { return series_[index].about; }
    void setShown(std::size_t index, bool shown);

    // A sample of each series at `seconds` since the trend began, later than the last;
    // NaN for a reading that did not come.
    void append(double seconds, const std::vector<double>& values);
    // The first series' sample.
    void append(double seconds, double value) { append(seconds, std::vector<double>{value}); }
    void clear();
    const std::vector<TrendSample>& samples(std::size_t index = 0) const { return series_[index].samples; }

    void setWindow(double seconds);
    double window() const { return window_; }
    // Paused, the chart keeps showing the window it showed; samples are still kept.
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    // The first series' unit.
    void setUnit(const QString& unit);
    // A band of values drawn behind the first series, its scale reaching to it (a
    // settling band); nothing: none.
    void setBand(std::optional<ValueRange> band);
    std::optional<ValueRange> band() const { return band_; }

    // The window shown now: it ends at the last sample, or where the pause held it.
    double viewEnd() const;
    TrendStats stats(std::size_t index = 0) const;
    // "最新 23.50 °C   最小 ...": what the chart writes of a series.
    QString statsText(std::size_t index) const;
    QColor colour(std::size_t index) const;

    // The whole chart into `bounds`: for the widget, a picture, a benchmark.
    void paint(QPainter& painter, const QRect& bounds) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Line {
        Series about;
        std::vector<TrendSample> samples;
    };
    double lastSeconds() const;

    std::vector<Line> series_;
    double window_ = 60;
    bool paused_ = false;
    double pausedAt_ = 0;
    std::optional<ValueRange> band_;
};

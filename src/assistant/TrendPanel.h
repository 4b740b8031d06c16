#pragma once
// "Trend": the chosen module's reading watched on the worker's thread, once a second,
// and drawn as a strip chart with a time window to choose and a pause. Stop ends the
// watch after the exchange in progress.

#include "EventRelay.h"
#include "WorkEnv.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TrendChart;
class Worker;

class TrendPanel : public QWidget {
    Q_OBJECT
public:
    TrendPanel(WorkEnv env, Worker& worker, std::function<BusOptions()> options, QWidget* parent = nullptr);

    // The module to watch: its port and address (a row of the scan's table).
    void setModule(const std::string& port, int address);

    // Starts the watch; false without a module or while the worker is busy.
    bool start();
    void stop();

    QPushButton* startButton() const { return start_; }
    QPushButton* stopButton() const { return stop_; }
    QComboBox* windowBox() const { return window_; }
    QCheckBox* pauseBox() const { return pause_; }
    QLabel* statusLabel() const { return status_; }
    TrendChart* chart() const { return chart_; }

signals:
    void stopped();

private:
    void onRound(qint64 atMs, const QStringList& texts);
    void onFinished();

    WorkEnv env_;
    Worker& worker_;
    std::function<BusOptions()> options_;
    EventRelay relay_;
    std::optional<std::pair<std::string, int>> module_;
    std::optional<qint64> firstRoundMs_;
    bool watching_ = false;

    QLabel* moduleLabel_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QComboBox* window_ = nullptr;
    QCheckBox* pause_ = nullptr;
    QLabel* status_ = nullptr;
    TrendChart* chart_ = nullptr;
};

#pragma once
// "Trend": the chosen module's reading watched on the worker's thread, once a second,
// and drawn as a strip chart with a time window to choose and a pause. For an analog
// input type the AD channels are followed too, each a series to show or hide. A CSV
// log takes a line per round while it runs. Stop ends the watch after the exchange in
// progress.

#include "EventRelay.h"
#include "platform/RecordFile.h"
#include "TrendSeries.h"
#include "WorkEnv.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    ~TrendPanel() override;

    // The module to watch: its port and address (a row of the scan's table).
    void setModule(const std::string& port, int address);

    // Starts the watch; false without a module or while the worker is busy.
    bool start();
    void stop();

    // The log's file, asked when the log starts: a save dialog unless a test gives
    // its own. An empty name starts nothing.
    void setLogFileChooser(std::function<QString()> chooser) { chooseLogFile_ = std::move(chooser); }
    // How the log's file is opened: OpenRecordFile (each line on the disk before the
    // next round), unless a test gives a file of its own.
    using LogOpener = std::function<RecordFileOpening(const std::string& path)>;
    void setLogOpener(LogOpener opener) { openLog_ = std::move(opener); }
    // Starts the log into the file chosen; false when there is no watch, no name, or
    // the file cannot be written.
    bool startLog();
    void stopLog();
    bool logging() const { return log_ != nullptr; }

    QPushButton* startButton() const { return start_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* startLogButton() const { return startLog_; }
    QPushButton* stopLogButton() const { return stopLog_; }
    QComboBox* windowBox() const { return window_; }
    QCheckBox* pauseBox() const { return pause_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* logLabel() const { return logStatus_; }
    TrendChart* chart() const { return chart_; }
    const std::vector<TrendSeries>& series() const { return series_; }
    // The show/hide box of each series, in the series' order.
    const std::vector<QCheckBox*>& seriesBoxes() const { return seriesBoxes_; }

signals:
    // The series of this watch are known (after the module's type was read).
    void seriesChosen();
    void stopped();

private:
    class Rounds;
    void onSeries(const std::vector<TrendSeries>& series);
    void onRow(const TrendRow& row);
    void onFinished();
    void updateLogButtons();

    WorkEnv env_;
    Worker& worker_;
    std::function<BusOptions()> options_;
    std::function<QString()> chooseLogFile_;
    LogOpener openLog_;
    EventRelay relay_;
    std::optional<std::pair<std::string, int>> module_;
    std::optional<std::chrono::system_clock::time_point> firstRound_;
    bool watching_ = false;
    std::vector<TrendSeries> series_;
    std::unique_ptr<RecordFile> log_;

    QLabel* moduleLabel_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QComboBox* window_ = nullptr;
    QCheckBox* pause_ = nullptr;
    QPushButton* startLog_ = nullptr;
    QPushButton* stopLog_ = nullptr;
    QLabel* logStatus_ = nullptr;
    QWidget* seriesRow_ = nullptr;
    std::vector<QCheckBox*> seriesBoxes_;
    QLabel* status_ = nullptr;
    TrendChart* chart_ = nullptr;
};

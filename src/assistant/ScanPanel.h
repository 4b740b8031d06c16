#pragma once
// "Scan": the stations that answer on the chosen port over a range of addresses, on
// the worker's thread with a progress bar and Cancel, and the modules found in a
// table.

#include "EventRelay.h"
#include "ModulesModel.h"
#include "ScanJob.h"
#include "WorkEnv.h"
#include "platform/WindowTimer.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;
class Worker;

class ScanPanel : public QWidget {
    Q_OBJECT
public:
    // options: the port and line to scan at, asked at each start.
    ScanPanel(WorkEnv env, Worker& worker, std::function<BusOptions()> options, QWidget* parent = nullptr);

    QPushButton* scanButton() const { return scan_; }
    QPushButton* cancelButton() const { return cancel_; }
    QSpinBox* fromBox() const { return from_; }
    QSpinBox* toBox() const { return to_; }
    QProgressBar* progressBar() const { return progress_; }
    QLabel* statusLabel() const { return status_; }
    QTableView* table() const { return table_; }
    ModulesModel& modules() { return model_; }

    // Starts a scan; false while the worker is busy.
    bool startScan();

    // The table is kept live while it is shown: every kRefreshMs, while no job runs,
    // the next module's row is read again, as a short job of its own that gives way to
    // any job started meanwhile (Worker::startIdle). The timer is the program's; a
    // test gives one on its virtual clock.
    static constexpr std::int32_t kRefreshMs = 2000;
    void useRefreshTimer(std::unique_ptr<WindowTimer> timer);
    // The next row's refresh; false when it is not the time (hidden, a job running,
    // no modules).
    bool refreshNext();

signals:
    void scanFinished();
    // A module of the table was chosen: its port and address.
    void moduleChosen(const QString& port, int address);
    // A row's refresh ended: read again, or given way to another job.
    void refreshEnded(int row);

private:
    void onProgress(qulonglong done, qulonglong total);
    void onFinished();
    void setRunning(bool running);
    QString outcomeText(const ScanOutcome& outcome) const;

    WorkEnv env_;
    Worker& worker_;
    std::function<BusOptions()> options_;
    EventRelay relay_;
    ModulesModel model_;
    std::shared_ptr<ScanOutcome> running_; // filled on the worker's thread; read once it has finished
    std::unique_ptr<WindowTimer> refreshTimer_;
    Subscription refreshTick_;
    std::size_t nextRefresh_ = 0;

    QSpinBox* from_ = nullptr;
    QSpinBox* to_ = nullptr;
    QPushButton* scan_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QTableView* table_ = nullptr;
};

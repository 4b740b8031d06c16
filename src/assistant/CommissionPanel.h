#pragma once
// "Commission": a profile or a fleet file opened, each module read on the worker's
// thread, and the plan shown as a table: what each parameter is now, what it will be,
// and what is written. A profile goes to the module at the address given here, on
// the connection's port and line. "Apply" then writes the plan, verified, with the
// record kept as the command-line tool keeps it, and shows what each module holds.

#include "EventRelay.h"
#include "CommissionPlan.h"
#include "ModuleProgressModel.h"
#include "PlanModel.h"
#include "WorkEnv.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class Worker;

class CommissionPanel : public QWidget {
    Q_OBJECT
public:
    CommissionPanel(WorkEnv env, Worker& worker, std::function<BusOptions()> options, QWidget* parent = nullptr);

    // Reads the file and plans it; false when the worker is busy or the file cannot
    // be used (the status says why).
    bool openFile(const QString& path);
    // Writes the plan of the file opened; false without one, while the worker is
    // busy, or when the record file cannot be opened (nothing is written then).
    bool apply();

    QPushButton* openButton() const { return open_; }
    QPushButton* cancelButton() const { return cancel_; }
    QSpinBox* addressBox() const { return address_; }
    QPushButton* applyButton() const { return apply_; }
    QLineEdit* recordBox() const { return record_; }
    QLabel* statusLabel() const { return status_; }
    QTableView* table() const { return table_; }
    PlanModel& plan() { return model_; }
    // While Apply runs: each module's state.
    ModuleProgressModel& progress() { return progress_; }
    QTableView* progressTable() const { return progressTable_; }

signals:
    void planned();
    void applied();

private:
    struct Planning {
        CommissionFile file;
        CommissionRun run;
        bool apply = false;
        std::string recordPath;
        std::unique_ptr<RecordFile> record;
    };
    void onFinished();

    WorkEnv env_;
    Worker& worker_;
    std::function<BusOptions()> options_;
    EventRelay relay_;
    PlanModel model_;
    ModuleProgressModel progress_;
    std::shared_ptr<Planning> running_;
    std::shared_ptr<Planning> planned_; // the file whose plan is shown, ready to apply

    QPushButton* open_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLineEdit* record_ = nullptr;
    QSpinBox* address_ = nullptr;
    QLabel* status_ = nullptr;
    QTableView* table_ = nullptr;
    QTableView* progressTable_ = nullptr;
};

#pragma once
// "Parameters": the chosen module's parameters by the window's captions, read on the
// worker's thread; a value typed for one of its settings shows what is written ("12.74
// is written as 12.7"), and "Write" writes it verified and says what the module now
// holds. A communication setting, which acts only after a restart, is followed by the
// module's restart, proven as the command-line tool proves it.

#include "WorkEnv.h"
#include "module/Parameters.h"
#include "session/Bus.h"
#include "session/Restart.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class Worker;

class ParametersPanel : public QWidget {
    Q_OBJECT
public:
    ParametersPanel(WorkEnv env, Worker& worker, std::function<BusOptions()> options, QWidget* parent = nullptr);

    // Reads the module's parameters; false while the worker is busy.
    bool setModule(const std::string& port, int address);
    // Writes the value typed for the setting chosen; false when there is nothing to
    // write (no module, a refused value) or the worker is busy.
    bool write();

    QTableWidget* table() const { return table_; }
    QComboBox* settingBox() const { return setting_; }
    QLineEdit* valueBox() const { return value_; }
    QLabel* previewLabel() const { return preview_; }
    QPushButton* writeButton() const { return write_; }
    QLabel* statusLabel() const { return status_; }

    // What a restart proved: that the module answered again where it now should, or
    // why that is not known.
    static QString RestartText(const RestartOutcome& restart, const std::string& port, const ModulePlace& place);

signals:
    void read();
    void written();

private:
    struct Job;
    void startJob();
    void preview();
    void onFinished();
    BusOptions moduleOptions() const;

    WorkEnv env_;
    Worker& worker_;
    std::function<BusOptions()> options_;
    std::optional<std::pair<std::string, int>> module_;
    std::shared_ptr<Job> running_;

    QTableWidget* table_ = nullptr;
    QComboBox* setting_ = nullptr;
    QLineEdit* value_ = nullptr;
    QLabel* preview_ = nullptr;
    QPushButton* write_ = nullptr;
    QLabel* status_ = nullptr;
};

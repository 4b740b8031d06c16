#pragma once
// The assistant's main window: where the work goes, and the work in pages.

#include "WorkEnv.h"
#include "MetaTypes.h"
#include "platform/LinkOptions.h"

#include <QMainWindow>

#include <string>
#include <vector>

class CalibrationWizard;
class CommissionPanel;
class SettingsStore;
class ConnectionPanel;
class DetectControl;
class ParametersPanel;
class RecordsPanel;
class ScanPanel;
class TrendPanel;
class QTabWidget;
class Worker;

class AssistantWindow : public QMainWindow {
    Q_OBJECT
public:
    // ports: the port names to offer, as the window lists them; lineOptions: how links
    // treat the line, as the settings have them.
    AssistantWindow(WorkEnv env, const std::vector<std::string>& ports, const LinkOptions& lineOptions = {},
                    QWidget* parent = nullptr);
    ~AssistantWindow() override;

    // Offers the port and line remembered in `settings` (the window's own store), and
    // remembers each one chosen from now on.
    void rememberLineIn(SettingsStore& settings);

    ConnectionPanel* connection() const { return connection_; }
    DetectControl* detect() const { return detect_; }
    ScanPanel* scan() const { return scan_; }
    CommissionPanel* commission() const { return commission_; }
    TrendPanel* trend() const { return trend_; }
    ParametersPanel* parameters() const { return parameters_; }
    CalibrationWizard* calibration() const { return calibration_; }
    RecordsPanel* records() const { return records_; }
    Worker& worker() { return *worker_; }

    // The port to work on, as if typed in.
    void choosePort(const QString& port);
    // The trend page, watching the module at `address` on `port`; false while the
    // worker is busy.
    bool watchModule(const std::string& port, int address);

signals:
    // The echo or direction control was changed, between jobs: for the links opened
    // from now on, and the settings.
    void lineOptionsChanged(const LinkOptions& options);

private:
    std::vector<std::string> ports_;
    Worker* worker_ = nullptr;
    QTabWidget* pages_ = nullptr;
    ConnectionPanel* connection_ = nullptr;
    DetectControl* detect_ = nullptr;
    ScanPanel* scan_ = nullptr;
    CommissionPanel* commission_ = nullptr;
    TrendPanel* trend_ = nullptr;
    ParametersPanel* parameters_ = nullptr;
    CalibrationWizard* calibration_ = nullptr;
    RecordsPanel* records_ = nullptr;
};

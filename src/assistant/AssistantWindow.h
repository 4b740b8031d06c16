#pragma once
// The assistant's main window: where the work goes, and the work in pages.

#include "WorkEnv.h"

#include <QMainWindow>

#include <string>
#include <vector>

class CommissionPanel;
class ConnectionPanel;
class ScanPanel;
class TrendPanel;
class Worker;

class AssistantWindow : public QMainWindow {
    Q_OBJECT
public:
    // ports: the port names to offer, as the window lists them.
    AssistantWindow(WorkEnv env, const std::vector<std::string>& ports, QWidget* parent = nullptr);
    ~AssistantWindow() override;

    ConnectionPanel* connection() const { return connection_; }
    ScanPanel* scan() const { return scan_; }
    CommissionPanel* commission() const { return commission_; }
    TrendPanel* trend() const { return trend_; }
    Worker& worker() { return *worker_; }

private:
    Worker* worker_ = nullptr;
    ConnectionPanel* connection_ = nullptr;
    ScanPanel* scan_ = nullptr;
    CommissionPanel* commission_ = nullptr;
    TrendPanel* trend_ = nullptr;
};

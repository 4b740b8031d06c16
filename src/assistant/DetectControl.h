#pragma once
// "Detect" (the window's 自动查找): finds the line of the one module on the chosen
// port (or on every port listed, when none is chosen), on the worker's thread, and
// sets the connection to the port and line it answered at.

#include "ConnectionPanel.h"
#include "WorkEnv.h"
#include "workflow/Detect.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class Worker;

class DetectControl : public QWidget, private DetectEvents {
    Q_OBJECT
public:
    DetectControl(WorkEnv env, Worker& worker, ConnectionPanel& connection, std::vector<std::string> ports,
                  QWidget* parent = nullptr);

    bool start();

    QPushButton* detectButton() const { return detect_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* statusLabel() const { return status_; }

signals:
    void detected();
    // From the port's thread: a line tried. Queued to the window's thread.
    void lineTriedOn(const QString& port, const QString& line, bool answered);

private:
    void lineTried(const std::string& port, const LinkLine& line, bool answered) override;
    void onFinished();

    WorkEnv env_;
    Worker& worker_;
    ConnectionPanel& connection_;
    std::vector<std::string> ports_; // the ports listed: tried when none is chosen
    std::shared_ptr<DetectResult> running_;

    QPushButton* detect_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* status_ = nullptr;
};

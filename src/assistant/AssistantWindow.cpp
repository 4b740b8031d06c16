#include "AssistantWindow.h"

#include "ConnectionPanel.h"
#include "ScanPanel.h"
#include "Worker.h"

#include <QSpinBox>

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

AssistantWindow::AssistantWindow(WorkEnv env, const std::vector<std::string>& ports, QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(tr("VELT4410 调试助手"));
    worker_ = new Worker(this);

    auto* busPage = new QWidget(this);
    auto* connectionBox = new QGroupBox(tr("通迅口"), busPage);
    connection_ = new ConnectionPanel(ports, connectionBox);
    (new QVBoxLayout(connectionBox))->addWidget(connection_);
    scan_ = new ScanPanel(env, *worker_, [this] { return connection_->busOptions(); }, busPage);
    auto* busLayout = new QHBoxLayout(busPage);
    busLayout->addWidget(connectionBox, 0, Qt::AlignTop);
    busLayout->addWidget(scan_, 1);
    // The work's order: the port and its line, then the scan.
    setTabOrder(connection_->stopBitsBox(), scan_->fromBox());

    auto* pages = new QTabWidget(this);
    pages->setAccessibleName(tr("页面"));
    pages->addTab(busPage, tr("扫描"));
    setCentralWidget(pages);
    resize(900, 560);
}

// The worker goes first (its destructor cancels and waits), while the panels its job
// tells are still there.
AssistantWindow::~AssistantWindow()
{
    delete worker_;
}

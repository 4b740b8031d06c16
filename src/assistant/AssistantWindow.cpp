#include "AssistantWindow.h"

#include "AssistantIcon.h"
#include "CalibrationWizard.h"
#include "CommissionPanel.h"
#include "ConnectionPanel.h"
#include "DetectControl.h"
#include "LineOptionsSetting.h"
#include "ParametersPanel.h"
#include "RecordsPanel.h"
#include "ScanPanel.h"
#include "TrendPanel.h"
#include "Worker.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

AssistantWindow::AssistantWindow(WorkEnv env, const std::vector<std::string>& ports, const LinkOptions& lineOptions,
                                 QWidget* parent)
    : QMainWindow(parent), ports_(ports)
{
    setWindowTitle(tr("VELT4410 调试助手"));
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 256})
        icon.addPixmap(QPixmap::fromImage(DrawAssistantIcon(size)));
    setWindowIcon(icon);
    worker_ = new Worker(this);

    // The port and its line, beside every page: each page's work goes there.
    auto* central = new QWidget(this);
    auto* connectionBox = new QGroupBox(tr("连接"), central);
    connection_ = new ConnectionPanel(ports, lineOptions, connectionBox);
    (new QVBoxLayout(connectionBox))->addWidget(connection_);
    auto options = [this] { return connection_->busOptions(); };
    // Outside the connection's box, which is fixed while a job runs: its Cancel is not.
    detect_ = new DetectControl(env, *worker_, *connection_, ports, central);
    auto* left = new QVBoxLayout;
    left->addWidget(connectionBox);
    left->addWidget(detect_);
    left->addStretch();

    auto* pages = pages_ = new QTabWidget(central);
    pages->setAccessibleName(tr("页面"));
    scan_ = new ScanPanel(env, *worker_, options, pages);
    parameters_ = new ParametersPanel(env, *worker_, options, pages);
    trend_ = new TrendPanel(env, *worker_, options, pages);
    commission_ = new CommissionPanel(env, *worker_, options, pages);
    pages->addTab(scan_, tr("扫描"));
    pages->addTab(parameters_, tr("参数"));
    pages->addTab(trend_, tr("趋势"));
    pages->addTab(commission_, tr("配置"));
    calibration_ = new CalibrationWizard(env, *worker_, options, pages);
    pages->addTab(calibration_, tr("校准"));
    records_ = new RecordsPanel(env, pages);
    pages->addTab(records_, tr("记录"));
    connect(scan_, &ScanPanel::moduleChosen, trend_,
            [this](const QString& port, int address) {
                trend_->setModule(port.toStdString(), address);
                parameters_->setModule(port.toStdString(), address);
            });

    auto* layout = new QHBoxLayout(central);
    layout->addLayout(left);
    layout->addWidget(pages, 1);
    setCentralWidget(central);
    // The line is changed between jobs only: a job's links are opened with it.
    connect(worker_, &Worker::busyChanged, connectionBox, [connectionBox](bool busy) { connectionBox->setEnabled(!busy); });
    connect(connection_, &ConnectionPanel::lineOptionsChanged, this, &AssistantWindow::lineOptionsChanged);

    // The work's order: the port and its line, then the page's work.
    setTabOrder(connection_->directionBox(), detect_->detectButton());
    setTabOrder(detect_->cancelButton(), pages);
    setTabOrder(pages, scan_->fromBox());
    resize(960, 560);
}

void AssistantWindow::choosePort(const QString& port)
{
    connection_->portBox()->setCurrentText(port);
}

bool AssistantWindow::watchModule(const std::string& port, int address)
{
    choosePort(QString::fromStdString(port));
    trend_->setModule(port, address);
    pages_->setCurrentWidget(trend_);
    return trend_->start();
}

void AssistantWindow::rememberLineIn(SettingsStore& settings)
{
    connection_->setLine(LoadLine(settings, ports_));
    connect(connection_, &ConnectionPanel::lineChanged, this,
            [this, &settings] { SaveLine(settings, ports_, connection_->line()); });
}

// The worker goes first (its destructor cancels and waits), while the panels its job
// tells are still there.
AssistantWindow::~AssistantWindow()
{
    delete worker_;
}

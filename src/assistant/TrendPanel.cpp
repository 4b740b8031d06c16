#include "TrendPanel.h"

#include "ParameterTexts.h"
#include "TrendChart.h"
#include "Worker.h"
#include "workflow/Watch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace {

// The reading the trend draws, and how often it is read.
constexpr const char* kTrendParameter = "temperature";
constexpr double kIntervalSeconds = 1.0;

} // namespace

TrendPanel::TrendPanel(WorkEnv env, Worker& worker, std::function<BusOptions()> options, QWidget* parent)
    : QWidget(parent), env_(env), worker_(worker), options_(std::move(options))
{
    moduleLabel_ = new QLabel(tr("请先在扫描结果中选择一个模块"), this);
    start_ = new QPushButton(tr("开始"), this);
    start_->setAccessibleName(tr("开始趋势"));
    start_->setEnabled(false);
    stop_ = new QPushButton(tr("停止"), this);
    stop_->setAccessibleName(tr("停止趋势"));
    stop_->setEnabled(false);
    window_ = new QComboBox(this);
    for (const int seconds : {30, 60, 300, 900, 3600})
        window_->addItem(seconds < 60 ? tr("%1 秒").arg(seconds) : tr("%1 分钟").arg(seconds / 60), seconds);
    window_->setCurrentIndex(1);
    window_->setAccessibleName(tr("时间窗口"));
    pause_ = new QCheckBox(tr("暂停"), this);
    pause_->setAccessibleName(tr("暂停"));
    status_ = new QLabel(this);
    status_->setAccessibleName(tr("趋势状态"));
    chart_ = new TrendChart(this);
    chart_->setWindow(60);

    auto* controls = new QHBoxLayout;
    controls->addWidget(moduleLabel_);
    controls->addWidget(start_);
    controls->addWidget(stop_);
    controls->addWidget(new QLabel(tr("时间窗口"), this));
    controls->addWidget(window_);
    controls->addWidget(pause_);
    controls->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(chart_, 1);
    layout->addWidget(status_);
    setTabOrder(start_, stop_);
    setTabOrder(stop_, window_);
    setTabOrder(window_, pause_);

    connect(start_, &QPushButton::clicked, this, [this] { start(); });
    connect(stop_, &QPushButton::clicked, this, &TrendPanel::stop);
    connect(window_, &QComboBox::currentIndexChanged, this,
            [this] { chart_->setWindow(window_->currentData().toDouble()); });
    connect(pause_, &QCheckBox::toggled, chart_, &TrendChart::setPaused);
    connect(&relay_, &EventRelay::watched, this, &TrendPanel::onRound);
    connect(&relay_, &EventRelay::failed, this,
            [this](const QString& port, const QString& message) { status_->setText(port + QStringLiteral(": ") + message); });
    connect(&worker_, &Worker::finished, this, &TrendPanel::onFinished);
    // Another page's job: one job at a time.
    connect(&worker_, &Worker::busyChanged, this, [this](bool busy) {
        if (!watching_)
            start_->setEnabled(!busy && module_.has_value());
    });
}

void TrendPanel::setModule(const std::string& port, int address)
{
    module_ = {port, address};
    moduleLabel_->setText(tr("%1 地址 %2：%3")
                               .arg(QString::fromStdString(port))
                               .arg(address)
                               .arg(ParameterCaption(kTrendParameter)));
    start_->setEnabled(!watching_ && !worker_.busy());
}

bool TrendPanel::start()
{
    if (!module_ || worker_.busy())
        return false;
    BusOptions options = options_();
    options.ports = {module_->first};
    options.address = module_->second;
    WatchSettings settings;
    settings.parameters = {FindParameter(kTrendParameter)};
    settings.intervalSeconds = kIntervalSeconds;
    chart_->clear();
    firstRoundMs_.reset();
    watching_ = true;
    start_->setEnabled(false);
    stop_->setEnabled(true);
    status_->setText(tr("正在读取……"));
    worker_.start([env = env_, options, settings, relay = &relay_](const Cancellation& cancel) {
        const SessionEnv session{env.links, env.clock, env.console, cancel, *relay};
        Watch(session, options, settings, *relay);
    });
    return true;
}

void TrendPanel::stop()
{
    if (watching_)
        worker_.cancel();
    stop_->setEnabled(false);
}

void TrendPanel::onRound(qint64 atMs, const QStringList& texts)
{
    if (!firstRoundMs_)
        firstRoundMs_ = atMs;
    bool ok = false;
    const double value = texts.isEmpty() ? 0 : texts.front().toDouble(&ok);
    chart_->append(static_cast<double>(atMs - *firstRoundMs_) / 1000.0,
                   ok ? value : std::numeric_limits<double>::quiet_NaN());
}

void TrendPanel::onFinished()
{
    if (!watching_)
        return; // another panel's job
    watching_ = false;
    start_->setEnabled(module_.has_value());
    stop_->setEnabled(false);
    if (status_->text() == tr("正在读取……"))
        status_->setText(tr("已停止"));
    emit stopped();
}

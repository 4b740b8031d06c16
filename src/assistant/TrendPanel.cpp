/*
 * Drives the trend page. start reads the chosen module's sensor type on the worker, turns it into
 * series and posts them to onSeries, which builds the chart's series and their check boxes, and
 * then runs Watch; each round comes back through Rounds as a queued call to onRow, which appends
 * to the chart and, while a log is open, to the CSV file. watching_ marks this panel's job on the
 * shared worker, and onFinished ends it and closes any log. A log starts only once the series are
 * known, since its header is built from them.
 */
#include "TrendPanel.h"

#include "ParameterTexts.h"
#include "TrendChart.h"
#include "Worker.h"
#include "workflow/Watch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>
#include <variant>

namespace {

constexpr double kIntervalSeconds = 1.0;

// The module's sensor type, which decides what the trend follows; none when it did
// not say.
std::optional<int> SensorPosition(const SessionEnv& env, const BusOptions& options)
{
    // The first port is the module's own: start sets ports to that one alone.
    auto opened = OpenBus(env, options, options.ports.front(), LineOf(options));
    // A port that will not open leaves the type unknown, and TrendSeriesFor gets no position.
    if (!std::holds_alternative<Bus>(opened))
        return std::nullopt;
    ModuleSession module(*std::get<Bus>(opened).master, options.address, true, &env.cancellation);
    return module.read(*FindParameter("sensor")).reading.listPosition;
}

} // namespace

// The watch's rounds, told from the port's thread, as the series' values on the
// window's thread.
class TrendPanel::Rounds : public WatchEvents {
public:
    Rounds(TrendPanel* panel, std::vector<TrendSeries> series) : panel_(panel), series_(std::move(series)) {}

    void round(const WatchRound& round) override
    {
        // RowOf runs here on the port's thread; the queued call hands the finished row to onRow on
        // the panel's thread.
        QMetaObject::invokeMethod(
            panel_, [panel = panel_, row = RowOf(series_, round.time, round.reads)] { panel->onRow(row); },
            Qt::QueuedConnection);
    }
    void readFailed(const std::string& port, const Failure& failure) override { said(port, failure); }
    void portFailed(const std::string& port, const Failure& failure) override { said(port, failure); }

private:
    void said(const std::string& port, const Failure& failure)
    {
        // Read and port failures both replace the status with the port and the message.
        QMetaObject::invokeMethod(
            panel_,
            [panel = panel_, text = QString::fromStdString(port + ": " + failure.message)] {
                panel->status_->setText(text);
            },
            Qt::QueuedConnection);
    }

    TrendPanel* panel_;
    std::vector<TrendSeries> series_;
};

TrendPanel::TrendPanel(WorkEnv env, Worker& worker, std::function<BusOptions()> options, QWidget* parent)
    : QWidget(parent), env_(env), worker_(worker), options_(std::move(options)), openLog_(OpenRecordFile)
{
    // The file dialog is reached only through chooseLogFile_, which startLog calls.
    chooseLogFile_ = [this] {
        return QFileDialog::getSaveFileName(this, tr("趋势记录文件"), QString(), tr("CSV 文件 (*.csv)"));
    };
    moduleLabel_ = new QLabel(tr("请先在扫描结果中选择一个模块"), this);
    start_ = new QPushButton(tr("开始"), this);
    start_->setObjectName(QStringLiteral("trendStart"));
    start_->setAccessibleName(tr("开始趋势"));
    start_->setEnabled(false);
    stop_ = new QPushButton(tr("停止"), this);
    stop_->setObjectName(QStringLiteral("trendStop"));
    stop_->setAccessibleName(tr("停止趋势"));
    stop_->setEnabled(false);
    window_ = new QComboBox(this);
    for (const int seconds : {30, 60, 300, 900, 3600})
        window_->addItem(seconds < 60 ? tr("%1 秒").arg(seconds) : tr("%1 分钟").arg(seconds / 60), seconds);
    // Index 1 is the 60 s entry, matching the chart's window set below.
    window_->setCurrentIndex(1);
    window_->setObjectName(QStringLiteral("trendWindow"));
    window_->setAccessibleName(tr("时间窗口"));
    pause_ = new QCheckBox(tr("暂停"), this);
    pause_->setObjectName(QStringLiteral("trendPause"));
    pause_->setAccessibleName(tr("暂停"));
    startLog_ = new QPushButton(tr("开始记录(&L)"), this);
    startLog_->setObjectName(QStringLiteral("trendStartLog"));
    startLog_->setAccessibleName(tr("开始记录到 CSV 文件"));
    stopLog_ = new QPushButton(tr("停止记录"), this);
    stopLog_->setObjectName(QStringLiteral("trendStopLog"));
    stopLog_->setAccessibleName(tr("停止记录"));
    logStatus_ = new QLabel(this);
    logStatus_->setObjectName(QStringLiteral("trendLogStatus"));
    logStatus_->setAccessibleName(tr("记录状态"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("trendStatus"));
    status_->setAccessibleName(tr("趋势状态"));
    seriesRow_ = new QWidget(this);
    // The layout's constructor puts it on seriesRow_; onSeries fills it later.
    new QHBoxLayout(seriesRow_);
    seriesRow_->layout()->setContentsMargins(0, 0, 0, 0);
    chart_ = new TrendChart(this);
    chart_->setObjectName(QStringLiteral("trendChart"));
    chart_->setWindow(60);

    auto* controls = new QHBoxLayout;
    controls->addWidget(moduleLabel_);
    controls->addWidget(start_);
    controls->addWidget(stop_);
    controls->addWidget(new QLabel(tr("时间窗口"), this));
    controls->addWidget(window_);
    controls->addWidget(pause_);
    controls->addStretch();
    auto* log = new QHBoxLayout;
    log->addWidget(startLog_);
    log->addWidget(stopLog_);
    log->addWidget(logStatus_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(seriesRow_);
    layout->addWidget(chart_, 1);
    layout->addLayout(log);
    layout->addWidget(status_);
    setTabOrder(start_, stop_);
    setTabOrder(stop_, window_);
    setTabOrder(window_, pause_);
    setTabOrder(pause_, startLog_);
    setTabOrder(startLog_, stopLog_);
    updateLogButtons();

    connect(start_, &QPushButton::clicked, this, [this] { start(); });
    connect(stop_, &QPushButton::clicked, this, &TrendPanel::stop);
    connect(startLog_, &QPushButton::clicked, this, [this] { startLog(); });
    connect(stopLog_, &QPushButton::clicked, this, &TrendPanel::stopLog);
    connect(window_, &QComboBox::currentIndexChanged, this,
            [this] { chart_->setWindow(window_->currentData().toDouble()); });
    // Pausing only holds the chart's view; the watch keeps reading and logging.
    connect(pause_, &QCheckBox::toggled, chart_, &TrendChart::setPaused);
    connect(&worker_, &Worker::finished, this, &TrendPanel::onFinished);
    // Another page's job: one job at a time.
    connect(&worker_, &Worker::busyChanged, this, [this](bool busy) {
        // Outside this panel's watch, Start follows the worker's state and needs a chosen module.
        if (!watching_)
            start_->setEnabled(!busy && module_.has_value());
    });
}

TrendPanel::~TrendPanel() = default;

void TrendPanel::setModule(const std::string& port, int address)
{
    module_ = {port, address};
    moduleLabel_->setText(tr("%1 地址 %2：%3")
                               .arg(QString::fromStdString(port))
                               .arg(address)
                               .arg(ParameterCaption("temperature")));
    start_->setEnabled(!watching_ && !worker_.busy());
}

bool TrendPanel::start()
{
    if (!module_ || worker_.busy())
        return false;
    BusOptions options = options_();
    // The watch reads only the chosen module: its port alone, at its address.
    options.ports = {module_->first};
    options.address = module_->second;
    chart_->clear();
    firstRound_.reset();
    // Cleared so startLog refuses until onSeries has the new series.
    series_.clear(); // known once the module's type is read
    watching_ = true;
    start_->setEnabled(false);
    stop_->setEnabled(true);
    status_->setText(tr("正在读取……"));
    worker_.start([env = env_, options, relay = &relay_, panel = this](const Cancellation& cancel) {
        const SessionEnv session{env.links, env.clock, env.console, cancel, *relay};
        // The series are posted before Watch begins, so onSeries is queued to the panel ahead of
        // every onRow.
        const std::vector<TrendSeries> series = TrendSeriesFor(SensorPosition(session, options));
        QMetaObject::invokeMethod(panel, [panel, series] { panel->onSeries(series); }, Qt::QueuedConnection);
        WatchSettings settings;
        settings.parameters = ParametersOf(series);
        settings.intervalSeconds = kIntervalSeconds;
        Rounds rounds(panel, series);
        // When Watch returns the job ends and Worker::finished reaches onFinished.
        Watch(session, options, settings, rounds);
    });
    return true;
}

void TrendPanel::stop()
{
    // Only a request: watching_ stays true until onFinished.
    if (watching_)
        worker_.cancel();
    stop_->setEnabled(false);
}

void TrendPanel::onSeries(const std::vector<TrendSeries>& series)
{
    series_ = series;
    std::vector<TrendChart::Series> shown;
    // The boxes of an earlier start are deleted before the new set is made.
    for (QCheckBox* box : seriesBoxes_)
        delete box;
    seriesBoxes_.clear();
    // The tab order runs from the pause box through each new box to startLog_.
    QWidget* previous = pause_;
    for (std::size_t i = 0; i < series.size(); ++i) {
        const QString name = i == 0 ? ParameterCaption(series[i].parameter)
                                    : QString::fromStdString(SeriesName(series[i]));
        const QString unit = QString::fromStdString(series[i].unit);
        shown.push_back({name, unit, series[i].shownAtFirst});
        // The only series is always shown: no box for it.
        if (series.size() == 1)
            break;
        auto* box = new QCheckBox(QStringLiteral("%1 (%2)").arg(name, unit), seriesRow_);
        box->setObjectName(QStringLiteral("trendSeries%1").arg(i));
        box->setAccessibleName(tr("显示 %1").arg(name));
        box->setChecked(series[i].shownAtFirst);
        seriesRow_->layout()->addWidget(box);
        // i is captured by value, so each box toggles its own series.
        connect(box, &QCheckBox::toggled, chart_, [this, i](bool on) { chart_->setShown(i, on); });
        setTabOrder(previous, box);
        previous = box;
        seriesBoxes_.push_back(box);
    }
    setTabOrder(previous, startLog_);
    chart_->setSeries(shown);
    updateLogButtons();
    emit seriesChosen();
}

void TrendPanel::onRow(const TrendRow& row)
{
    // The chart's seconds count from the first row since start, so that row sits at 0.
    if (!firstRound_)
        firstRound_ = row.time;
    std::vector<double> values;
    for (const SeriesValue& value : row.values)
        values.push_back(value.value.value_or(std::numeric_limits<double>::quiet_NaN()));
    chart_->append(std::chrono::duration<double>(row.time - *firstRound_).count(), values);
    if (log_ && !log_->append(TrendLogLine(series_, row))) {
        // A full disk or a lost device: the log ends here, and says so.
        const QString path = QString::fromStdString(log_->path());
        log_.reset();
        logStatus_->setText(tr("无法写入 %1（磁盘已满？），记录已停止").arg(path));
        updateLogButtons();
    }
}

bool TrendPanel::startLog()
{
    // No second log, and none before the series, and so the header, are known.
    if (log_ || !watching_ || series_.empty())
        return false;
    const QString path = chooseLogFile_ ? chooseLogFile_() : QString();
    // An empty path means the dialog was dismissed: no log.
    if (path.isEmpty())
        return false;
    RecordFileOpening opening = openLog_(path.toStdString());
    if (!opening.file) {
        logStatus_->setText(tr("无法记录：%1").arg(QString::fromStdString(opening.error)));
        return false;
    }
    // The header is written before the file is kept, so a file that cannot take it is never logged
    // to.
    if (!opening.file->append(TrendLogHeader(series_))) {
        logStatus_->setText(tr("无法写入 %1（磁盘已满？），记录已停止").arg(path));
        return false;
    }
    log_ = std::move(opening.file);
    logStatus_->setText(tr("正在记录到 %1").arg(path));
    updateLogButtons();
    return true;
}

void TrendPanel::stopLog()
{
    if (!log_)
        return;
    const QString path = QString::fromStdString(log_->path());
    // Dropping log_ ends the log; the status keeps its path.
    log_.reset();
    logStatus_->setText(tr("记录已保存到 %1").arg(path));
    updateLogButtons();
}

void TrendPanel::updateLogButtons()
{
    startLog_->setEnabled(watching_ && !series_.empty() && !log_);
    stopLog_->setEnabled(log_ != nullptr);
}

void TrendPanel::onFinished()
{
    if (!watching_)
        return; // another panel's job
    watching_ = false;
    // The log ends with the watch, so no file outlives the rows that feed it.
    stopLog();
    start_->setEnabled(module_.has_value());
    stop_->setEnabled(false);
    updateLogButtons();
    // Only the reading text set by start is replaced; a failure message from Rounds stays on
    // screen.
    if (status_->text() == tr("正在读取……"))
        status_->setText(tr("已停止"));
    emit stopped();
}

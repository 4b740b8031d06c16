/*
 * Builds the scan page and runs two kinds of jobs on the shared worker. Scan reads the address
 * range and the caller's bus options, then runs ScanAndSummarise with its progress relayed through
 * relay_; onFinished takes the shared outcome, fills the model and writes the status. A window
 * timer meanwhile calls refreshNext, which re-reads one table row at a time as an idle job and
 * writes it back only if the row still names the same module. running_ holds the pending outcome
 * and also tells this panel's scan apart from other panels' jobs on the worker.
 */
#include "ScanPanel.h"

#include "Worker.h"
#include "platform/qt/QtWindowTimer.h"
#include "session/ModuleSession.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include <variant>

ScanPanel::ScanPanel(WorkEnv env, Worker& worker, std::function<BusOptions()> options, QWidget* parent)
    : QWidget(parent), env_(env), worker_(worker), options_(std::move(options))
{
    from_ = new QSpinBox(this);
    to_ = new QSpinBox(this);
    // Both boxes take the full station address range, and the defaults cover all of it.
    for (QSpinBox* box : {from_, to_})
        box->setRange(kLowestStationAddress, kHighestStationAddress);
    from_->setValue(kLowestStationAddress);
    to_->setValue(kHighestStationAddress);
    from_->setAccessibleName(tr("起始地址"));
    to_->setAccessibleName(tr("结束地址"));

    scan_ = new QPushButton(tr("扫描"), this);
    scan_->setAccessibleName(tr("扫描"));
    cancel_ = new QPushButton(tr("取消"), this);
    cancel_->setAccessibleName(tr("取消"));
    // Cancel stays off until setRunning(true) turns it on for a scan.
    cancel_->setEnabled(false);

    progress_ = new QProgressBar(this);
    // A 0..1 range at 0 shows an empty bar until the first progress count arrives.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setAccessibleName(tr("扫描进度"));

    status_ = new QLabel(this);
    status_->setAccessibleName(tr("扫描结果"));
    status_->setWordWrap(true);

    table_ = new QTableView(this);
    table_->setModel(&model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setAccessibleName(tr("模块列表"));

    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(tr("地址"), this));
    range->addWidget(from_);
    range->addWidget(new QLabel(QStringLiteral("~"), this));
    range->addWidget(to_);
    range->addWidget(scan_);
    range->addWidget(cancel_);
    range->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(range);
    layout->addWidget(progress_);
    layout->addWidget(status_);
    layout->addWidget(table_, 1);
    setTabOrder(from_, to_);
    setTabOrder(to_, scan_);
    setTabOrder(scan_, cancel_);
    setTabOrder(cancel_, table_);

    connect(scan_, &QPushButton::clicked, this, [this] { startScan(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // Cancel only asks the worker; the panel stays running until Worker::finished reaches
        // onFinished, which then shows what was found so far.
        worker_.cancel();
        status_->setText(tr("正在取消……"));
        cancel_->setEnabled(false);
    });
    connect(&relay_, &EventRelay::progressed, this,
            [this](const QString&, qulonglong done, qulonglong total) { onProgress(done, total); });
    connect(&worker_, &Worker::finished, this, &ScanPanel::onFinished);
    // Another page's job: one job at a time.
    connect(&worker_, &Worker::busyChanged, this, [this](bool busy) {
        // While this panel's scan runs, setRunning owns the Scan button, so busyChanged only acts
        // for other panels' jobs.
        if (!running_)
            scan_->setEnabled(!busy);
    });
    // The program's own timer drives the live refresh; useRefreshTimer lets a test put its own in.
    useRefreshTimer(std::make_unique<QtWindowTimer>());
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& row) {
        // A row index that is invalid or beyond the model emits nothing.
        if (!row.isValid() || row.row() >= model_.rowCount())
            return;
        const ModuleSummary& module = model_.modules()[static_cast<std::size_t>(row.row())];
        emit moduleChosen(QString::fromStdString(module.port), module.address);
    });
}

bool ScanPanel::startScan()
{
    if (worker_.busy())
        return false;
    const BusOptions options = options_();
    const ScanSettings settings{from_->value(), to_->value()};
    // A fresh outcome per scan; the job holds its own shared reference, so the object lives until
    // both the job and onFinished are done with it.
    running_ = std::make_shared<ScanOutcome>();
    model_.clear();
    progress_->setRange(0, 1);
    progress_->setValue(0);
    status_->setText(tr("正在扫描……"));
    setRunning(true);
    // The job copies env, options and settings and reaches no panel member except relay_, through
    // a pointer.
    worker_.start([env = env_, options, settings, outcome = running_, relay = &relay_](const Cancellation& cancel) {
        const SessionEnv session{env.links, env.clock, env.console, cancel, *relay};
        *outcome = ScanAndSummarise(session, options, settings, *relay);
    });
    return true;
}

void ScanPanel::onProgress(qulonglong done, qulonglong total)
{
    // The bar follows the job's own total, so 12 done of 48 fills a quarter of it.
    progress_->setRange(0, static_cast<int>(total));
    progress_->setValue(static_cast<int>(done));
}

void ScanPanel::onFinished()
{
    if (!running_)
        return; // another panel's job
    const std::shared_ptr<ScanOutcome> outcome = std::move(running_);
    running_.reset();
    model_.setModules(outcome->modules);
    status_->setText(outcomeText(*outcome));
    setRunning(false);
    emit scanFinished();
}

QString ScanPanel::outcomeText(const ScanOutcome& outcome) const
{
    QStringList lines;
    for (const auto& port : outcome.scan.ports) {
        if (port.failure)
            lines << QString::fromStdString(port.failure->message);
    }
    // Port failures are always listed, one per line; the scan's own failure only when nothing was
    // found and the user did not cancel.
    if (outcome.scan.failure && outcome.modules.empty() && !outcome.cancelled)
        lines << QString::fromStdString(outcome.scan.failure->message);
    const int found = static_cast<int>(outcome.modules.size());
    // %n with the count lets a translation pick its plural form.
    lines << (outcome.cancelled ? tr("扫描已取消，已找到 %n 个模块", nullptr, found)
                                : tr("扫描完成，找到 %n 个模块", nullptr, found));
    return lines.join(QLatin1Char('\n'));
}

void ScanPanel::setRunning(bool running)
{
    scan_->setEnabled(!running);
    from_->setEnabled(!running);
    to_->setEnabled(!running);
    cancel_->setEnabled(running);
}

void ScanPanel::useRefreshTimer(std::unique_ptr<WindowTimer> timer)
{
    // The old subscription is dropped before the timer it belongs to is replaced.
    refreshTick_.reset();
    refreshTimer_ = std::move(timer);
    refreshTimer_->setInterval(kRefreshMs);
    refreshTick_ = refreshTimer_->Tick.subscribe([this] { refreshNext(); });
    refreshTimer_->setEnabled(true);
}

bool ScanPanel::refreshNext()
{
    const int rows = model_.rowCount();
    // A row is read only while the page is visible, no job or idle job runs, no scan of this panel
    // is pending and the table has rows.
    if (!isVisible() || worker_.busy() || worker_.idleRunning() || running_ || rows == 0)
        return false;
    // nextRefresh_ only grows, and modulo the row count it walks the table round-robin: with 3
    // rows the counts 0, 1, 2, 3 give rows 0, 1, 2, 0.
    const int row = static_cast<int>(nextRefresh_++ % static_cast<std::size_t>(rows));
    // Copied, because a scan can refill the model before the job ends.
    const ModuleSummary was = model_.modules()[static_cast<std::size_t>(row)];
    const BusOptions options = options_();
    // Shared by the job and the completion; it stays empty when the job gave way.
    auto now = std::make_shared<std::optional<ModuleSummary>>();
    const auto job = [env = env_, options, was, now](const Cancellation& cancel) {
        SessionEvents quiet;
        const SessionEnv session{env.links, env.clock, env.console, cancel, quiet};
        auto opened = OpenBus(session, options, was.port, LineOf(options));
        // A bus that will not open turns the row into one with only its port, address, id and the
        // failure, so the table shows why it went quiet.
        if (auto* failure = std::get_if<Failure>(&opened)) {
            if (!cancel.requested())
                *now = ModuleSummary{was.port, was.address, was.id, {}, {}, {}, *failure};
            return;
        }
        ModuleSummary read = ReadSummary(session, std::get<Bus>(opened), ScanStation{was.address, was.id, {}});
        // Given way to another job: what the row shows is neither confirmed nor denied.
        if (!cancel.requested())
            *now = std::move(read);
    };
    // The completion runs after the job, and refreshNext returns whether startIdle took the job.
    return worker_.startIdle(job, [this, row, was, now] {
        // The row is still the module read (no scan has filled the table anew since).
        const auto& modules = model_.modules();
        // The row is checked by bounds, port and address, so a result meant for a module no longer
        // at that row is dropped.
        if (*now && row < model_.rowCount() && modules[static_cast<std::size_t>(row)].port == was.port &&
            modules[static_cast<std::size_t>(row)].address == was.address)
            model_.refresh(row, **now);
        // Emitted whether or not the row changed, so a caller waiting on a refresh always hears
        // its end.
        emit refreshEnded(row);
    });
}

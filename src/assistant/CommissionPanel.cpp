/*
 * Loads a profile or fleet file, reads every module of it as a dry run on the shared Worker, and
 * shows the resulting plan rows. On Apply it runs the same file again, this time writing, with an
 * optional record file. running_ holds the job in flight and tells onFinished and the busyChanged
 * handler that the Worker's job is this panel's. planned_ holds the last successful read and is
 * the only thing apply() works from, so a file must finish opening before Apply can run.
 * EventRelay carries step and module events from the job to the status label and, while applying,
 * to the progress model.
 */
#include "CommissionPanel.h"

#include "Worker.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

CommissionPanel::CommissionPanel(WorkEnv env, Worker& worker, std::function<BusOptions()> options, QWidget* parent)
    : QWidget(parent), env_(env), worker_(worker), options_(std::move(options))
{
    open_ = new QPushButton(tr("打开配置文件…"), this);
    open_->setAccessibleName(tr("打开配置文件"));
    open_->setToolTip(tr("一个模块的配置文件，或多个模块的清单文件"));
    cancel_ = new QPushButton(tr("取消"), this);
    cancel_->setAccessibleName(tr("取消"));
    cancel_->setEnabled(false);
    address_ = new QSpinBox(this);
    address_->setRange(kLowestStationAddress, kHighestStationAddress);
    address_->setAccessibleName(tr("模块地址"));
    address_->setToolTip(tr("配置文件写入的模块地址（清单文件自带地址）"));

    apply_ = new QPushButton(tr("写入"), this);
    apply_->setAccessibleName(tr("按计划写入"));
    apply_->setEnabled(false);
    record_ = new QLineEdit(this);
    record_->setAccessibleName(tr("记录文件"));
    record_->setPlaceholderText(tr("记录文件（.jsonl），留空则不记录"));

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setAccessibleName(tr("计划状态"));
    table_ = new QTableView(this);
    table_->setModel(&model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setAccessibleName(tr("写入计划"));

    progressTable_ = new QTableView(this);
    progressTable_->setObjectName(QStringLiteral("commissionProgress"));
    progressTable_->setModel(&progress_);
    progressTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    progressTable_->horizontalHeader()->setStretchLastSection(true);
    progressTable_->verticalHeader()->hide();
    progressTable_->setAccessibleName(tr("各模块进度"));
    progressTable_->hide(); // shown once a plan is applied

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("地址"), this));
    top->addWidget(address_);
    top->addWidget(open_);
    top->addWidget(cancel_);
    top->addStretch();
    auto* applyRow = new QHBoxLayout;
    applyRow->addWidget(new QLabel(tr("记录文件"), this));
    applyRow->addWidget(record_, 1);
    applyRow->addWidget(apply_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(status_);
    layout->addWidget(progressTable_);
    layout->addWidget(table_, 1);
    layout->addLayout(applyRow);
    setTabOrder(address_, open_);
    setTabOrder(open_, cancel_);
    setTabOrder(cancel_, progressTable_);
    setTabOrder(progressTable_, table_);
    setTabOrder(table_, record_);
    setTabOrder(record_, apply_);
    connect(apply_, &QPushButton::clicked, this, [this] { apply(); });

    connect(open_, &QPushButton::clicked, this, [this] {
        // An empty path means the dialog was dismissed, and nothing changes.
        const QString path = QFileDialog::getOpenFileName(this, tr("打开配置文件"), {}, tr("配置文件 (*.ini);;所有文件 (*)"));
        if (!path.isEmpty())
            openFile(path);
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // This only asks the Worker to stop; the job still ends through Worker::finished, where
        // onFinished sets the buttons again.
        worker_.cancel();
        cancel_->setEnabled(false);
    });
    connect(&relay_, &EventRelay::stepped, this, [this](const QString& module, const QString& step) {
        status_->setText(tr("%1：%2").arg(module, step));
        // The status shows every step, whether planning or applying; progress rows exist only once
        // apply() has started them, so only an applying job feeds them.
        if (running_ && running_->apply)
            progress_.stepped(module, step);
    });
    connect(&relay_, &EventRelay::moduleFinished, this, [this](const QString& module, int state, const QString& result) {
        // The relay passes the state as an int, and it is cast back to ModuleState here.
        if (running_ && running_->apply)
            progress_.ended(module, static_cast<ModuleState>(state), result);
    });
    connect(&worker_, &Worker::finished, this, &CommissionPanel::onFinished);
    // Another page's job: one job at a time.
    connect(&worker_, &Worker::busyChanged, this, [this](bool busy) {
        // While this panel's own job runs, openFile, apply and onFinished set the buttons
        // themselves. Otherwise a job from another page disables Open, and Apply is enabled only
        // when the Worker is idle and a plan is held.
        if (running_)
            return;
        open_->setEnabled(!busy);
        apply_->setEnabled(!busy && planned_);
    });
}

bool CommissionPanel::openFile(const QString& path)
{
    // Returns false without changing the panel or the plan.
    if (worker_.busy())
        return false;
    const BusOptions options = options_();
    // The target a profile goes to: no name, the first port of the current options, the spin box's
    // address and the options' line. A fleet file brings its own targets.
    const ModuleTarget single{{}, PortsOf(options).front(), address_->value(), LineOf(options)};
    // Shared between the panel and the job: the job fills run, and onFinished reads it after the
    // Worker reports finished.
    auto planning = std::make_shared<Planning>();
    planning->file = LoadCommissionFile(path.toStdString(), single, env_.links);
    model_.setRows({});
    // A file with problems starts no job; its problems, one per line, replace the status.
    if (!planning->file.problems.empty()) {
        QStringList lines;
        for (const std::string& problem : planning->file.problems)
            lines << QString::fromStdString(problem);
        status_->setText(lines.join(QLatin1Char('\n')));
        return false;
    }
    running_ = planning;
    // The old plan is dropped before the read starts, so apply() refuses until this read has
    // finished.
    planned_.reset();
    // Suggested record path: a trailing ".ini" is swapped for ".jsonl", so "site.ini" becomes
    // "site.jsonl". Any other name gets ".jsonl" appended, so "site.txt" becomes "site.txt.jsonl".
    record_->setText(QString(path).replace(QRegularExpression(QStringLiteral("\\.ini$")), QString()) +
                     QStringLiteral(".jsonl"));
    status_->setText(tr("正在读取模块……"));
    open_->setEnabled(false);
    apply_->setEnabled(false);
    cancel_->setEnabled(true);
    // The job captures copies of the environment and options, the shared Planning, and a pointer
    // to the relay. The relay serves both as the session's events and as the commissioning events.
    worker_.start([env = env_, options, planning, relay = &relay_](const Cancellation& cancel) {
        const SessionEnv session{env.links, env.clock, env.console, cancel, *relay};
        planning->run = PlanCommission(session, options, planning->file, *relay);
    });
    return true;
}

bool CommissionPanel::apply()
{
    // Needs a finished read and an idle Worker.
    if (!planned_ || worker_.busy())
        return false;
    const BusOptions options = options_();
    auto applying = std::make_shared<Planning>();
    // Uses the modules as read when the file was opened. The file is not read again, and a changed
    // address box has no effect until the file is opened anew.
    applying->file = planned_->file;
    applying->apply = true;
    // A blank or all-space box means no record: record stays null and the job gets a null pointer.
    applying->recordPath = record_->text().trimmed().toStdString();
    if (!applying->recordPath.empty()) {
        RecordFileOpening opening = OpenRecordFile(applying->recordPath);
        // When the record file cannot be opened, nothing starts. running_ and planned_ stay as
        // they were, so Apply can be pressed again with another path.
        if (!opening.file) {
            status_->setText(tr("无法打开记录文件 %1：%2；未写入任何参数")
                                 .arg(QString::fromStdString(applying->recordPath), QString::fromStdString(opening.error)));
            return false;
        }
        // The Planning owns the record file, so the file lives as long as the job and onFinished
        // hold the Planning.
        applying->record = std::move(opening.file);
    }
    running_ = applying;
    QStringList modules;
    // One progress row per module of the file, in file order, each named by EventRelay::ModuleName
    // from that module's name, port, address and line; the target is needed only for the call.
    for (const FleetModule& module : applying->file.modules) {
        const ModuleTarget target{module.name, module.port, module.address, module.line};
        modules << EventRelay::ModuleName(ModuleTurn{0, 1, module.port, 0, 1, &target});
    }
    progress_.start(modules);
    progressTable_->show();
    status_->setText(tr("正在写入……"));
    open_->setEnabled(false);
    apply_->setEnabled(false);
    cancel_->setEnabled(true);
    worker_.start([env = env_, options, applying, relay = &relay_](const Cancellation& cancel) {
        const SessionEnv session{env.links, env.clock, env.console, cancel, *relay};
        applying->run = ApplyCommission(session, options, applying->file, applying->record.get(), *relay);
    });
    return true;
}

void CommissionPanel::onFinished()
{
    if (!running_)
        return; // another panel's job
    // running_ is cleared first so that busyChanged signals from here on manage the buttons again.
    const std::shared_ptr<Planning> planning = std::move(running_);
    running_.reset();
    // Both a read and a write end with the table rebuilt from the run's records.
    model_.setRows(PlanRows(planning->file.modules, planning->run.records));
    open_->setEnabled(true);
    cancel_->setEnabled(false);
    if (planning->apply) {
        progress_.finish();
        int verified = 0;
        // Counts verified modules: 3 records with 2 verified gives "3 个模块中 2 个已验证", with %n taking
        // the record count.
        for (const CommissionRecord& record : planning->run.records)
            verified += record.verified() ? 1 : 0;
        const int modules = static_cast<int>(planning->run.records.size());
        QString text = tr("%n 个模块中 %1 个已验证", nullptr, modules).arg(verified);
        // A lost record takes precedence over the record-written line; with no record file,
        // neither line is added.
        if (planning->run.recordLost)
            text += QLatin1Char('\n') + tr("无法写入记录文件 %1：其后的模块未开始")
                                             .arg(QString::fromStdString(planning->recordPath));
        else if (planning->record)
            text += QLatin1Char('\n') + tr("记录已写入 %1").arg(QString::fromStdString(planning->recordPath));
        status_->setText(text);
        emit applied();
        return;
    }
    // Only a read sets planned_. Apply stays enabled even when some modules could not be read, and
    // the status counts those failures.
    planned_ = planning;
    apply_->setEnabled(true);
    int failed = 0;
    for (const CommissionRecord& record : planning->run.records)
        failed += record.failure ? 1 : 0;
    const int modules = static_cast<int>(planning->run.records.size());
    status_->setText(failed ? tr("已读取 %n 个模块，其中 %1 个失败：未写入任何参数", nullptr, modules).arg(failed)
                            : tr("已读取 %n 个模块：未写入任何参数", nullptr, modules));
    emit planned();
}

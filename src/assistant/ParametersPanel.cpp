/*
 * Reads every parameter of one chosen module, and writes one setting to it, on the worker the
 * other pages share. setModule or write puts a Job in running_, and startJob runs it on the
 * worker's thread: it opens the bus, then reads, or writes and restarts the module after a
 * communication setting. onFinished, on the window's thread, takes the job back and shows its
 * outcome. preview checks the typed value with PlanSet and enables the write button only while the
 * worker is idle.
 */
#include "ParametersPanel.h"

#include "ParameterTexts.h"
#include "Worker.h"
#include "session/ModuleSession.h"
#include "session/Restart.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <variant>

// Shared between the worker's closure and the panel. It is filled on the worker's thread and read
// only in onFinished.
struct ParametersPanel::Job {
    std::optional<PlannedWrite> write; // nothing: a read of every parameter
    std::vector<ReadOutcome> reads;
    std::optional<WriteOutcome> written;
    // After a communication setting written and verified: the restart, and where the
    // module answers once restarted.
    std::optional<RestartOutcome> restart;
    // Filled by RestartAnsweringModule with the port and address at which the restarted module
    // answers.
    ModulePlace place;
    std::optional<Failure> failure; // the port did not open
};

namespace {

// The settings typed here: every one a read shows (a communication setting is
// followed by the module's restart).
std::vector<const Parameter*> SettingsTypedHere()
{
    // Offers, in Parameters() order, only parameters that can be both set and read and are not
    // actions.
    std::vector<const Parameter*> settings;
    for (const Parameter& p : Parameters()) {
        if (IsSettable(p) && IsReadable(p) && p.kind != ParameterKind::Action)
            settings.push_back(&p);
    }
    return settings;
}

} // namespace

ParametersPanel::ParametersPanel(WorkEnv env, Worker& worker, std::function<BusOptions()> options, QWidget* parent)
    : QWidget(parent), env_(env), worker_(worker), options_(std::move(options))
{
    table_ = new QTableWidget(0, 2, this);
    table_->setHorizontalHeaderLabels({tr("参数"), tr("当前值")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAccessibleName(tr("参数列表"));

    setting_ = new QComboBox(this);
    for (const Parameter* p : SettingsTypedHere())
        setting_->addItem(ParameterCaption(p->name), QString::fromUtf8(p->name.data(), int(p->name.size())));
    setting_->setAccessibleName(tr("要设置的参数"));
    value_ = new QLineEdit(this);
    value_->setAccessibleName(tr("新值"));
    preview_ = new QLabel(this);
    preview_->setAccessibleName(tr("写入预览"));
    write_ = new QPushButton(tr("设置"), this);
    write_->setAccessibleName(tr("设置"));
    // Stays disabled until preview accepts a value.
    write_->setEnabled(false);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setAccessibleName(tr("设置结果"));

    auto* edit = new QHBoxLayout;
    edit->addWidget(setting_);
    edit->addWidget(value_);
    edit->addWidget(write_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addLayout(edit);
    layout->addWidget(preview_);
    layout->addWidget(status_);
    setTabOrder(table_, setting_);
    setTabOrder(setting_, value_);
    setTabOrder(value_, write_);

    connect(setting_, &QComboBox::currentIndexChanged, this, &ParametersPanel::preview);
    connect(value_, &QLineEdit::textChanged, this, &ParametersPanel::preview);
    connect(value_, &QLineEdit::returnPressed, this, [this] { write(); });
    connect(write_, &QPushButton::clicked, this, [this] { write(); });
    // Worker::finished arrives for every job on the worker, which is why onFinished first checks
    // running_.
    connect(&worker_, &Worker::finished, this, &ParametersPanel::onFinished);
    // Another page's job: one job at a time.
    connect(&worker_, &Worker::busyChanged, this, [this](bool busy) {
        if (busy)
            write_->setEnabled(false);
        else if (!running_)
            preview();
    });
}

QString ParametersPanel::RestartText(const RestartOutcome& restart, const std::string& port, const ModulePlace& place)
{
    // Restarted means proven, and the text says where the module answers. Otherwise the reason is
    // the failure's message, or that the module did not answer again; sent decides between "not
    // verified" and "not restarted".
    if (restart.restarted)
        return tr("已重启并验证：模块以其硬件 ID 在 %1 应答").arg(QString::fromStdString(Where(port, place)));
    const QString why = restart.failure ? QString::fromStdString(restart.failure->message) : tr("模块没有再次应答");
    return restart.sent ? tr("重启未验证：%1").arg(why) : tr("未重启：%1").arg(why);
}

BusOptions ParametersPanel::moduleOptions() const
{
    // The panel's bus options are narrowed to the chosen module's one port and address; module_
    // must already be set.
    BusOptions options = options_();
    options.ports = {module_->first};
    options.address = module_->second;
    return options;
}

bool ParametersPanel::setModule(const std::string& port, int address)
{
    // Refused while the worker is busy, which leaves the previous module and its table as they
    // were.
    if (worker_.busy())
        return false;
    module_ = {port, address};
    // A Job with no write is a read of every parameter.
    running_ = std::make_shared<Job>();
    table_->setRowCount(0);
    status_->setText(tr("正在读取……"));
    preview();
    startJob();
    return true;
}

// The job in running_ on the worker: its write, or else every parameter read.
void ParametersPanel::startJob()
{
    const BusOptions options = moduleOptions();
    // The closure holds its own copy of the job's shared_ptr, so the Job stays alive even if
    // running_ is replaced meanwhile.
    worker_.start([env = env_, options, job = running_](const Cancellation& cancel) {
        // A SessionEvents with no overrides, so this job reports no progress.
        SessionEvents quiet;
        const SessionEnv session{env.links, env.clock, env.console, cancel, quiet};
        auto opened = OpenBus(session, options, options.ports.front(), LineOf(options));
        // If the port does not open, only the failure is kept and nothing else is tried.
        if (auto* failure = std::get_if<Failure>(&opened)) {
            job->failure = *failure;
            return;
        }
        Bus& bus = std::get<Bus>(opened);
        // The cancellation is handed to the session, so cancelling the worker also reaches its
        // reads and writes.
        auto module = std::make_unique<ModuleSession>(*bus.master, options.address, true, &cancel);
        if (!job->write) {
            job->reads = module->readMany(ReadableParameters());
            return;
        }
        job->written = module->write(*job->write);
        // A communication setting acts only once the module restarts: it is restarted
        // and proven as `set restart` proves it, by answering where it now should.
        if (job->written->verified && job->write->parameter->communication)
            job->restart = RestartAnsweringModule(session, options, bus, module, job->place);
    });
}

void ParametersPanel::preview()
{
    const Parameter* p = FindParameter(setting_->currentData().toString().toStdString());
    write_->setEnabled(false);
    // With no parameter, no module or a blank value, the preview is cleared and the button stays
    // disabled.
    if (!p || !module_ || value_->text().trimmed().isEmpty()) {
        preview_->clear();
        return;
    }
    // Planned against the module's current address, for example after a restart has moved it.
    const auto planned = PlanSet(*p, value_->text().trimmed().toStdString(), module_->second);
    if (const auto* refusal = std::get_if<Refusal>(&planned)) {
        preview_->setText(QString::fromStdString(refusal->message));
        return;
    }
    const PlannedWrite& write = std::get<PlannedWrite>(planned);
    // A plan's note, when there is one, replaces the plain "write X" text.
    QString text = write.note.empty() ? tr("写入 %1").arg(QString::fromStdString(write.writtenAs))
                                      : QString::fromStdString(write.note);
    if (p->communication)
        text += tr("，然后重启模块并验证");
    preview_->setText(text);
    write_->setEnabled(!worker_.busy());
}

bool ParametersPanel::write()
{
    const Parameter* p = FindParameter(setting_->currentData().toString().toStdString());
    if (!p || !module_ || worker_.busy())
        return false;
    // The value is planned again from the current text rather than relying on the preview; a
    // refusal writes nothing.
    const auto planned = PlanSet(*p, value_->text().trimmed().toStdString(), module_->second);
    if (!std::holds_alternative<PlannedWrite>(planned))
        return false;
    auto job = std::make_shared<Job>();
    job->write = std::get<PlannedWrite>(planned);
    running_ = job;
    write_->setEnabled(false);
    status_->setText(tr("正在写入……"));
    startJob();
    return true;
}

void ParametersPanel::onFinished()
{
    if (!running_)
        return; // another panel's job
    // Taking the job out first means a later finished signal, for another page's job, returns at
    // the top.
    const std::shared_ptr<Job> job = std::move(running_);
    running_.reset();
    preview();
    if (job->failure) {
        status_->setText(QString::fromStdString(job->failure->message));
        return;
    }
    if (job->written) {
        const WriteOutcome& outcome = *job->written;
        const QString caption = ParameterCaption(job->write->parameter->name);
        if (outcome.verified) {
            // Shows the value read back when there is one; otherwise the value as written.
            const std::string holds = outcome.readBack && outcome.readBack->reading.text
                                          ? *outcome.readBack->reading.text
                                          : job->write->writtenAs;
            QString text = tr("%1：已验证，模块现为 %2").arg(caption, QString::fromStdString(holds));
            if (job->restart)
                text += QLatin1Char('\n') + RestartText(*job->restart, module_->first, job->place);
            status_->setText(text);
            // Only the address follows the restarted module; the port stays the same.
            if (job->restart && job->restart->atNewPlace)
                module_->second = job->place.address; // its reads go where it now answers
        } else {
            status_->setText(tr("%1：未验证：%2")
                                 .arg(caption, QString::fromStdString(outcome.failure ? outcome.failure->message
                                                                                      : std::string("-"))));
        }
        // written is emitted for verified and unverified writes alike.
        emit written();
        return;
    }
    // One row per read outcome, in the order read, with a failed read showing its failure's
    // message in the value column.
    table_->setRowCount(static_cast<int>(job->reads.size()));
    for (int row = 0; row < static_cast<int>(job->reads.size()); ++row) {
        const ReadOutcome& read = job->reads[static_cast<std::size_t>(row)];
        const QString value = read.failure ? QString::fromStdString(read.failure->message)
                                           : QString::fromStdString(read.reading.text.value_or(""));
        table_->setItem(row, 0, new QTableWidgetItem(ParameterCaption(read.parameter->name)));
        table_->setItem(row, 1, new QTableWidgetItem(value));
    }
    status_->clear();
    // Emitted only after the table has been filled and the status cleared.
    emit read();
}

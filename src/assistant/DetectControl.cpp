/*
 * Searches for a single connected module by handing the connection's options to Detect on the
 * shared Worker, with this control receiving each line tried. Progress comes back through
 * lineTriedOn, and the result lands in a DetectResult shared with the job. onFinished then either
 * fills the connection panel with the port and line found, or lists the failures. running_ marks
 * the Worker's job as this control's.
 */
#include "DetectControl.h"

#include "FailureText.h"
#include "Worker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A JSON value of a found line as the connection's lists hold it: 9600, "odd", 2.
QString TextOf(const Json& value)
{
    // Strings are kept and numbers formatted, so 9600 gives "9600" and 2 gives "2"; anything else
    // is empty.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number())
        return QString::number(value.get<double>());
    return {};
}

} // namespace

DetectControl::DetectControl(WorkEnv env, Worker& worker, ConnectionPanel& connection, std::vector<std::string> ports,
                             QWidget* parent)
    : QWidget(parent), env_(env), worker_(worker), connection_(connection), ports_(std::move(ports))
{
    detect_ = new QPushButton(tr("自动查找"), this);
    detect_->setAccessibleName(tr("自动查找"));
    detect_->setToolTip(tr("自动查找功能只能接一个设备"));
    cancel_ = new QPushButton(tr("取消"), this);
    cancel_->setAccessibleName(tr("取消查找"));
    cancel_->setEnabled(false);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setAccessibleName(tr("查找结果"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(detect_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    layout->addWidget(status_);
    setTabOrder(detect_, cancel_);

    connect(detect_, &QPushButton::clicked, this, [this] { start(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        worker_.cancel();
        cancel_->setEnabled(false);
    });
    connect(this, &DetectControl::lineTriedOn, this, [this](const QString& port, const QString& line, bool) {
        // Queued, so the label is set in this widget's thread even when the signal comes from the
        // job; the answered flag is not shown.
        status_->setText(tr("正在查找：%1 %2").arg(port, line));
    }, Qt::QueuedConnection);
    connect(&worker_, &Worker::finished, this, &DetectControl::onFinished);
    // Another page's job: one job at a time.
    connect(&worker_, &Worker::busyChanged, this, [this](bool busy) {
        if (!running_)
            detect_->setEnabled(!busy);
    });
}

bool DetectControl::start()
{
    if (worker_.busy())
        return false;
    BusOptions options = connection_.busOptions();
    DetectSettings settings;
    // With no port typed, every port the window lists is tried: ports_ of {"COM1", "COM2"}
    // searches both. The bus options carry the same list.
    settings.ports = options.ports.empty() ? ports_ : options.ports;
    options.ports = settings.ports;
    // A fresh result is shared with the job, which fills it; onFinished reads it.
    running_ = std::make_shared<DetectResult>();
    detect_->setEnabled(false);
    cancel_->setEnabled(true);
    status_->setText(tr("正在查找……"));
    worker_.start([env = env_, options, settings, result = running_, this](const Cancellation& cancel) {
        // The session's own events go to a local SessionEvents; lines tried reach the status
        // through this control instead.
        SessionEvents quiet;
        const SessionEnv session{env.links, env.clock, env.console, cancel, quiet};
        *result = Detect(session, options, settings, *this);
    });
    return true;
}

void DetectControl::lineTried(const std::string& port, const LinkLine& line, bool answered)
{
    emit lineTriedOn(QString::fromStdString(port), QString::fromStdString(LineText(line)), answered);
}

void DetectControl::onFinished()
{
    if (!running_)
        return; // another panel's job
    const std::shared_ptr<DetectResult> result = std::move(running_);
    running_.reset();
    detect_->setEnabled(true);
    cancel_->setEnabled(false);
    if (result->find) {
        const DetectFind& find = *result->find;
        // The found port is written into the box's text, so it shows even when it is not a listed
        // port.
        connection_.portBox()->setEditText(QString::fromStdString(find.port));
        const auto choose = [](QComboBox* box, const QString& text) {
            // Matches the item data first, such as "odd", then the shown text; no match leaves the
            // box as it is.
            const int index = box->findData(text) >= 0 ? box->findData(text) : box->findText(text);
            if (index >= 0)
                box->setCurrentIndex(index);
        };
        // The rate is set only when it is a number, and it is looked up by its data.
        if (find.line.baud.is_number())
            connection_.baudBox()->setCurrentIndex(connection_.baudBox()->findData(find.line.baud.get<int>()));
        choose(connection_.parityBox(), TextOf(find.line.parity));
        choose(connection_.stopBitsBox(), TextOf(find.line.stopBits));
        status_->setText(tr("找到模块：%1 %2 %3 %4，ID %5")
                             .arg(QString::fromStdString(find.port), TextOf(find.line.baud),
                                  TextOf(find.line.parity), TextOf(find.line.stopBits),
                                  find.id ? QString::number(*find.id) : QStringLiteral("-")));
    } else {
        QStringList lines;
        // With no find, each port's failure goes on its own line, followed by the overall failure
        // if there is one.
        for (const Failure& failure : result->portFailures)
            lines << FailureText(failure);
        if (result->failure)
            lines << FailureText(*result->failure);
        status_->setText(lines.join(QLatin1Char('\n')));
    }
    // Emitted whether or not a module was found.
    emit detected();
}

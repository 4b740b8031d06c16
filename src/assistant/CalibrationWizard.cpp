/*
 * Drives a check or calibration of one module through three pages: setup, the point being
 * measured, and the result. start() checks the form with CheckForm, opens the record file, and
 * hands the Worker a job that opens the bus and runs CheckOrCalibrate with a CalibrationRelay as
 * its listener. The relay is called on the worker's thread and turns each call into a signal the
 * wizard shows; at each reference it blocks until Next answers the prompt or a Cancel stops it.
 * running_ holds the Run shared with the job until the worker's finished signal, when it moves to
 * shown_, which the result page and the certificate read.
 */
#include "CalibrationWizard.h"

#include "TrendChart.h"
#include "Worker.h"

#include "records/Files.h"
#include "records/ReportPages.h"
#include "records/Timestamps.h"
#include "report/PdfReport.h"
#include "session/ModuleSession.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// The chart shows the last minute of a point: a settled window of 10 s and the way to it.
constexpr double kChartSeconds = 60;

// "25 °C", "50 °C（50 %）"
QString PointText(double reference, double percent, const QString& unit)
{
    // The unit follows after one space only when there is one. A NaN percent, which callers pass
    // for a point with no share of the span, leaves the bracket off.
    QString text = QString::fromStdString(NumberText(reference)) + (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
    if (!std::isnan(percent))
        text += QStringLiteral("（%1 %）").arg(QString::fromStdString(NumberText(percent)));
    return text;
}

// Readings are shown with three decimals; Signed below does the same for errors through
// SignedText.
QString Fixed(double value)
{
    return QString::fromStdString(NumberText(value, 3));
}

QString Signed(double value)
{
    return QString::fromStdString(SignedText(value, 3));
}

} // namespace

// ---- The relay, on the worker's thread ----

bool CalibrationRelay::referenceSet(const char* stage, const PlannedPoint& point, const std::string& unit)
{
    // The stage is compared by its text with kAsLeft, and a point with no percent is sent as NaN,
    // so the signal carries only plain values.
    emit prompted(std::string(stage) == kAsLeft, point.reference,
                  point.percent.value_or(std::numeric_limits<double>::quiet_NaN()), static_cast<int>(point.direction),
                  QString::fromStdString(unit));
    // The worker's thread waits here until the reference prompt is answered or stopped, and the
    // run goes on with what the wait returns.
    return prompt_.wait();
}

// Works out the settling band to draw: it takes the lowest and highest readings in the last
// settleSeconds_ before the newest, and centres a band of width band_ between them. With readings
// 9.8 and 10.2 in that window and a band of 0.5, the middle is 10.0 and the band runs from 9.75 to
// 10.25.
void CalibrationRelay::reading(const char*, const PlannedPoint&, const std::string&, const SettlingDetector& detector)
{
    // Needs at least one reading, kept in time order: back() is the newest.
    const std::vector<TimedReading>& readings = detector.readings();
    const double newest = readings.back().seconds;
    double lowest = readings.back().value;
    double highest = lowest;
    // Walks back from the newest reading and stops at the first one older than the window.
    for (auto r = readings.rbegin(); r != readings.rend() && r->seconds >= newest - settleSeconds_; ++r) {
        lowest = std::min(lowest, r->value);
        highest = std::max(highest, r->value);
    }
    const double middle = (lowest + highest) / 2;
    emit read(newest, readings.back().value, middle - band_ / 2, middle + band_ / 2, detector.secondsToSettle());
}

void CalibrationRelay::pointMeasured(const char* stage, const PlannedPoint& point, const std::string& unit,
                                     const PointMeasurement& measurement, Decision decision)
{
    // The decision travels as an int and onMeasured casts it back to Decision.
    emit measured(std::string(stage) == kAsLeft, point.reference, QString::fromStdString(unit), measurement.settled,
                  measurement.mean, ErrorOf(measurement, point.reference), static_cast<int>(decision));
}

void CalibrationRelay::warning(const std::string& text)
{
    emit warned(QString::fromStdString(text));
}

// Only the fact of the verification reaches the wizard, which marks its running Run; the offset
// text is not used there.
void CalibrationRelay::trimVerified(const std::string& offset)
{
    emit trimWasVerified(QString::fromStdString(offset));
}

// ---- The wizard ----

namespace {

// NotMeasured, and any value outside the listed ones, reads as not measured.
QString DecisionWords(Decision decision)
{
    switch (decision) {
    case Decision::Pass:
        return CalibrationWizard::tr("合格");
    case Decision::PassWithinUncertainty:
        return CalibrationWizard::tr("合格（在不确定度内）");
    case Decision::FailWithinUncertainty:
        return CalibrationWizard::tr("不合格（在不确定度内）");
    case Decision::Fail:
        return CalibrationWizard::tr("不合格");
    case Decision::DidNotSettle:
        return CalibrationWizard::tr("未稳定");
    case Decision::NotMeasured:
        break;
    }
    return CalibrationWizard::tr("未测量");
}

QString StageWords(bool asLeft)
{
    return asLeft ? CalibrationWizard::tr("调整后") : CalibrationWizard::tr("调整前");
}

// The object name lets the box be found by name, the accessible name is what a screen reader says,
// and the placeholder shows an example of what to type.
QLineEdit* NewBox(QWidget* parent, const char* objectName, const QString& name, const QString& placeholder = {})
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(objectName));
    box->setAccessibleName(name);
    box->setPlaceholderText(placeholder);
    return box;
}

QTableWidget* NewPointsTable(QWidget* parent, const char* objectName, const QString& name)
{
    // Five read-only columns, in the order FillPoints fills each row's cells.
    auto* table = new QTableWidget(0, 5, parent);
    table->setObjectName(QLatin1String(objectName));
    table->setAccessibleName(name);
    table->setHorizontalHeaderLabels({CalibrationWizard::tr("参考值"), CalibrationWizard::tr("方向"),
                                      CalibrationWizard::tr("读数"), CalibrationWizard::tr("误差"),
                                      CalibrationWizard::tr("判定")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// Direction None leaves the cell empty.
QString DirectionWords(Direction direction)
{
    switch (direction) {
    case Direction::Up:
        return CalibrationWizard::tr("上行");
    case Direction::Down:
        return CalibrationWizard::tr("下行");
    case Direction::None:
        break;
    }
    return {};
}

// One stage of every point: its reference, direction, reading, error and decision.
void FillPoints(QTableWidget* table, const CalibrationRun& run, bool asLeft)
{
    // One row per point of the run, rebuilt from scratch on each call.
    table->setRowCount(static_cast<int>(run.points.size()));
    const QString unit = QString::fromStdString(run.unit);
    for (int row = 0; row < table->rowCount(); ++row) {
        const CalibrationPoint& point = run.points[static_cast<std::size_t>(row)];
        // The stage may not have been measured. Such a row, and an unsettled one, shows "-" for
        // reading and error, while the decision still comes from run.decision.
        const std::optional<PointMeasurement>& m = asLeft ? point.asLeft : point.asFound;
        const bool settled = m && m->settled;
        const QStringList cells{
            PointText(point.reference, point.percent.value_or(std::numeric_limits<double>::quiet_NaN()), unit),
            DirectionWords(point.direction), settled ? Fixed(m->mean) : QStringLiteral("-"),
            settled ? Signed(ErrorOf(*m, point.reference)) : QStringLiteral("-"),
            DecisionWords(run.decision(m, point.reference))};
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
}

} // namespace

CalibrationWizard::CalibrationWizard(WorkEnv env, Worker& worker, std::function<BusOptions()> options, QWidget* parent)
    : QWidget(parent), env_(env), worker_(worker), options_(std::move(options))
{
    setObjectName(QStringLiteral("calibrationWizard"));
    // The save dialog and the opening of the saved file sit behind members, which the Save button
    // and saveCertificate both use.
    choosePath_ = [this] {
        return QFileDialog::getSaveFileName(this, tr("保存证书"), {}, tr("PDF 文件 (*.pdf)"));
    };
    open_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    steps_ = new QStackedWidget(this);
    steps_->setObjectName(QStringLiteral("calibrationSteps"));
    // Three pages in the order of Step: setup, point, result. step() and every setCurrentIndex
    // rely on each page's index matching its Step value.
    for (int i = 0; i < 3; ++i)
        steps_->addWidget(new QWidget(steps_));
    buildSetup(steps_->widget(0));
    buildPoint(steps_->widget(1));
    buildResult(steps_->widget(2));
    (new QVBoxLayout(this))->addWidget(steps_);

    connect(&relay_, &CalibrationRelay::prompted, this, &CalibrationWizard::onPrompted);
    connect(&relay_, &CalibrationRelay::measured, this, &CalibrationWizard::onMeasured);
    // Each reading is appended to the chart with the band the relay worked out, and the seconds
    // still to settle are shown to one decimal.
    connect(&relay_, &CalibrationRelay::read, this,
            [this](double seconds, double value, double bandLowest, double bandHighest, double toSettle) {
                chart_->append(seconds, value);
                chart_->setBand(ValueRange{bandLowest, bandHighest});
                settling_->setText(tr("读数 %1，约 %2 秒后稳定")
                                       .arg(Fixed(value), QString::number(toSettle, 'f', 1)));
            });
    connect(&relay_, &CalibrationRelay::warned, this,
            [this](const QString& text) { settling_->setText(tr("注意：%1").arg(text)); });
    // A verification reported after the run has finished is dropped, since running_ is then empty.
    connect(&relay_, &CalibrationRelay::trimWasVerified, this, [this](const QString&) {
        if (running_)
            running_->trimVerified = true;
    });
    // finished comes for every job of the worker, whichever page started it; onFinished tells them
    // apart by running_.
    connect(&worker_, &Worker::finished, this, &CalibrationWizard::onFinished);
    // Any Cancel ends a wait at the prompt: the window's closing too.
    connect(&worker_, &Worker::cancelling, this, [this] { referencePrompt_.stop(); }, Qt::DirectConnection);
    // While this wizard's own run is going, Start stays off whatever the busy state; otherwise it
    // follows the other pages' jobs.
    connect(&worker_, &Worker::busyChanged, this, [this](bool busy) {
        if (!running_)
            start_->setEnabled(!busy);
    });
}

CalibrationWizard::~CalibrationWizard()
{
    // A run waiting at a prompt is not left waiting for a window that has gone.
    referencePrompt_.stop();
}

void CalibrationWizard::buildSetup(QWidget* page)
{
    kind_ = new QComboBox(page);
    kind_->setObjectName(QStringLiteral("calibrationKind"));
    kind_->setAccessibleName(tr("检查或校准"));
    // The item data is the calibrate flag that form() and start() read back.
    kind_->addItem(tr("检查（只测量）"), false);
    kind_->addItem(tr("校准（必要时调整偏移值）"), true);
    preset_ = new QComboBox(page);
    preset_->setObjectName(QStringLiteral("calibrationPreset"));
    preset_->setAccessibleName(tr("测量点"));
    // Each item holds its PointPreset as an int, which showPointBoxes and form() cast back.
    preset_->addItem(tr("0/25/50/75/100 %，上行再下行"), static_cast<int>(PointPreset::QuartersUpAndDown));
    preset_->addItem(tr("0/50/100 %"), static_cast<int>(PointPreset::ZeroHalfFull));
    preset_->addItem(tr("单点"), static_cast<int>(PointPreset::OnePoint));
    preset_->addItem(tr("自定义列表"), static_cast<int>(PointPreset::Typed));
    onePoint_ = NewBox(page, "calibrationOnePoint", tr("单点的值"), tr("读数单位的值，如 25"));
    points_ = NewBox(page, "calibrationPoints", tr("测量点列表"), tr("20,30,40 或 0,50,100%"));
    tolerance_ = NewBox(page, "calibrationTolerance", tr("容差"), tr("0.2 或 0.25%"));
    reference_ = NewBox(page, "calibrationReference", tr("参考仪器"));
    referenceSerial_ = NewBox(page, "calibrationReferenceSerial", tr("参考仪器序列号"));
    referenceCert_ = NewBox(page, "calibrationReferenceCert", tr("参考仪器证书编号"));
    referenceDue_ = NewBox(page, "calibrationReferenceDue", tr("参考仪器有效期"), tr("2027-03-01"));
    uncertainty_ = NewBox(page, "calibrationUncertainty", tr("测量不确定度"), tr("0.05 或 0.1%，可留空"));
    by_ = NewBox(page, "calibrationBy", tr("技术员"));
    role_ = NewBox(page, "calibrationRole", tr("职务"));
    tag_ = NewBox(page, "calibrationTag", tr("位号"), tr("可留空"));
    location_ = NewBox(page, "calibrationLocation", tr("位置"), tr("可留空"));
    customer_ = NewBox(page, "calibrationCustomer", tr("客户"), tr("可留空"));
    record_ = NewBox(page, "calibrationRecord", tr("记录文件"), tr("记录文件（.jsonl），留空则不记录"));
    address_ = new QSpinBox(page);
    address_->setObjectName(QStringLiteral("calibrationAddress"));
    address_->setAccessibleName(tr("模块地址"));
    address_->setRange(kLowestStationAddress, kHighestStationAddress);
    start_ = new QPushButton(tr("开始(&S)"), page);
    start_->setObjectName(QStringLiteral("calibrationStart"));
    start_->setAccessibleName(tr("开始测量"));
    problem_ = new QLabel(page);
    problem_->setObjectName(QStringLiteral("calibrationProblem"));
    problem_->setAccessibleName(tr("设置问题"));
    problem_->setWordWrap(true);

    // Only the box the chosen preset reads is editable; the two fixed presets leave both boxes
    // off.
    const auto showPointBoxes = [this] {
        const auto preset = static_cast<PointPreset>(preset_->currentData().toInt());
        onePoint_->setEnabled(preset == PointPreset::OnePoint);
        points_->setEnabled(preset == PointPreset::Typed);
    };
    connect(preset_, &QComboBox::currentIndexChanged, this, showPointBoxes);
    // Called once now so the boxes match the first preset before any change.
    showPointBoxes();

    auto* form = new QFormLayout;
    // The caption's buddy is its field, so the caption's & shortcut moves focus there.
    const auto row = [&](const QString& label, QWidget* field) {
        auto* caption = new QLabel(label, page);
        caption->setBuddy(field);
        form->addRow(caption, field);
    };
    row(tr("地址(&A)"), address_);
    row(tr("方式(&K)"), kind_);
    row(tr("测量点(&P)"), preset_);
    row(tr("单点的值"), onePoint_);
    row(tr("测量点列表"), points_);
    row(tr("容差(&T)"), tolerance_);
    row(tr("参考仪器(&R)"), reference_);
    row(tr("序列号"), referenceSerial_);
    row(tr("证书编号"), referenceCert_);
    row(tr("有效期"), referenceDue_);
    row(tr("不确定度"), uncertainty_);
    row(tr("技术员(&B)"), by_);
    row(tr("职务"), role_);
    row(tr("位号"), tag_);
    row(tr("位置"), location_);
    row(tr("客户"), customer_);
    row(tr("记录文件"), record_);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addWidget(problem_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start_);
    layout->addLayout(buttons);
    layout->addStretch();
    // The order the work goes in: the module, what is measured, against what, by whom.
    QWidget* order[] = {address_, kind_, preset_, onePoint_, points_, tolerance_, reference_, referenceSerial_,
                        referenceCert_, referenceDue_, uncertainty_, by_, role_, tag_, location_, customer_, record_,
                        start_};
    // Chains each control to the next, in the array's order.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // start()'s result is not needed here: every refusal is shown in problem_.
    connect(start_, &QPushButton::clicked, this, [this] { start(); });
}

void CalibrationWizard::buildPoint(QWidget* page)
{
    prompt_ = new QLabel(page);
    prompt_->setObjectName(QStringLiteral("calibrationPrompt"));
    prompt_->setAccessibleName(tr("操作提示"));
    prompt_->setWordWrap(true);
    next_ = new QPushButton(tr("下一步(&N)"), page);
    next_->setObjectName(QStringLiteral("calibrationNext"));
    next_->setAccessibleName(tr("参考仪器已调好，下一步"));
    // Next stays off until a prompt arrives, so it cannot answer a wait that has not begun.
    next_->setEnabled(false);
    cancel_ = new QPushButton(tr("取消(&C)"), page);
    cancel_->setObjectName(QStringLiteral("calibrationCancel"));
    cancel_->setAccessibleName(tr("取消测量"));
    chart_ = new TrendChart(page);
    chart_->setObjectName(QStringLiteral("calibrationChart"));
    chart_->setAccessibleName(tr("读数和稳定带"));
    chart_->setWindow(kChartSeconds);
    settling_ = new QLabel(page);
    settling_->setObjectName(QStringLiteral("calibrationSettling"));
    settling_->setAccessibleName(tr("稳定状态"));
    pointResult_ = new QLabel(page);
    pointResult_->setObjectName(QStringLiteral("calibrationPointResult"));
    pointResult_->setAccessibleName(tr("本点结果"));
    pointResult_->setWordWrap(true);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(prompt_);
    layout->addWidget(chart_, 1);
    layout->addWidget(settling_);
    layout->addWidget(pointResult_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(next_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    setTabOrder(next_, cancel_);
    connect(next_, &QPushButton::clicked, this, [this] { next(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
}

void CalibrationWizard::buildResult(QWidget* page)
{
    asFound_ = NewPointsTable(page, "calibrationAsFound", tr("调整前"));
    trim_ = new QLabel(page);
    trim_->setObjectName(QStringLiteral("calibrationTrim"));
    trim_->setAccessibleName(tr("偏移值调整"));
    trim_->setWordWrap(true);
    asLeft_ = NewPointsTable(page, "calibrationAsLeft", tr("调整后"));
    result_ = new QLabel(page);
    result_->setObjectName(QStringLiteral("calibrationResult"));
    result_->setAccessibleName(tr("结果"));
    result_->setWordWrap(true);
    save_ = new QPushButton(tr("保存证书(&S)…"), page);
    save_->setObjectName(QStringLiteral("calibrationSaveCertificate"));
    save_->setAccessibleName(tr("保存证书"));
    restart_ = new QPushButton(tr("新的测量(&W)"), page);
    restart_->setObjectName(QStringLiteral("calibrationRestart"));
    restart_->setAccessibleName(tr("新的测量"));

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(tr("调整前"), page));
    layout->addWidget(asFound_, 1);
    layout->addWidget(trim_);
    layout->addWidget(new QLabel(tr("调整后"), page));
    layout->addWidget(asLeft_, 1);
    layout->addWidget(result_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(restart_);
    layout->addLayout(buttons);
    setTabOrder(asFound_, asLeft_);
    setTabOrder(asLeft_, save_);
    setTabOrder(save_, restart_);
    connect(save_, &QPushButton::clicked, this, [this] {
        // An empty path means the dialog was closed without a choice, so nothing is saved.
        const QString path = choosePath_();
        if (!path.isEmpty())
            saveCertificate(path);
    });
    connect(restart_, &QPushButton::clicked, this, &CalibrationWizard::restart);
}

CalibrationWizard::Step CalibrationWizard::step() const
{
    // Valid only while the pages stay in the order built in the constructor.
    return static_cast<Step>(steps_->currentIndex());
}

const CalibrationOutcome* CalibrationWizard::outcome() const
{
    // Null before any run has finished and again from the moment start() begins a new run until
    // that run ends.
    return shown_ ? &shown_->outcome : nullptr;
}

CalibrationForm CalibrationWizard::form() const
{
    // Each box's text is trimmed of surrounding space; the record path is not part of the form,
    // and start() reads it itself.
    const auto text = [](const QLineEdit* box) { return box->text().trimmed().toStdString(); };
    CalibrationForm form;
    form.calibrate = kind_->currentData().toBool();
    form.preset = static_cast<PointPreset>(preset_->currentData().toInt());
    form.onePoint = text(onePoint_);
    form.typedPoints = text(points_);
    form.tolerance = text(tolerance_);
    form.reference = text(reference_);
    form.referenceSerial = text(referenceSerial_);
    form.referenceCert = text(referenceCert_);
    form.referenceDue = text(referenceDue_);
    form.uncertainty = text(uncertainty_);
    form.by = text(by_);
    form.role = text(role_);
    form.tag = text(tag_);
    form.location = text(location_);
    form.customer = text(customer_);
    return form;
}

QLineEdit* CalibrationWizard::fieldBox(FormField field) const
{
    // Only fields with their own box map to one. Points and Other give null, and the problem is
    // then shown without moving focus.
    switch (field) {
    case FormField::OnePoint:
        return onePoint_;
    case FormField::TypedPoints:
        return points_;
    case FormField::Tolerance:
        return tolerance_;
    case FormField::Uncertainty:
        return uncertainty_;
    case FormField::ReferenceDue:
        return referenceDue_;
    case FormField::Points:
    case FormField::Other:
        break;
    }
    return nullptr;
}

void CalibrationWizard::showProblem(const FormProblem& problem)
{
    // Words each kind of problem with the text that was given; Other uses the workflow's own text
    // as it stands.
    const QString given = QString::fromStdString(problem.given);
    QString text;
    switch (problem.kind) {
    case FormProblemKind::NotAnAmount:
        text = problem.field == FormField::Uncertainty
                   ? tr("不确定度应为读数单位的数值（如 0.05）或量程的百分比（如 0.1%），而不是“%1”").arg(given)
                   : tr("容差应为读数单位的数值（如 0.2）或量程的百分比（如 0.25%），而不是“%1”").arg(given);
        break;
    case FormProblemKind::NotANumber:
        text = tr("单点的值应为读数单位的数值（如 25），而不是“%1”").arg(given);
        break;
    case FormProblemKind::NotAPointList:
        text = tr("测量点列表应为逗号分隔的数值（如 20,30,40）或量程的百分比（如 0,50,100%，0 到 100），而不是“%1”")
                   .arg(given);
        break;
    case FormProblemKind::ShareOutOfRange:
        text = tr("量程的百分比应在 0 到 100 之间");
        break;
    case FormProblemKind::NotADate:
        text = tr("有效期应为日期（如 2027-03-01），而不是“%1”").arg(given);
        break;
    case FormProblemKind::Overdue:
        text = tr("参考仪器的有效期 %1 已过：请先校准参考仪器").arg(given);
        break;
    case FormProblemKind::Other:
        text = QString::fromStdString(problem.workflow);
        break;
    }
    // Kept as the field of the problem now shown; start() clears it at each try.
    problemField_ = problem.field;
    // Every problem here is found before anything is opened or sent, so each message ends by
    // saying no data was sent.
    problem_->setText(text + tr("。未发送任何数据。"));
    if (QLineEdit* box = fieldBox(problem.field))
        box->setFocus();
}

bool CalibrationWizard::start()
{
    // running_ covers this wizard's run up to its finished signal; busy() covers jobs started by
    // other pages.
    if (running_ || worker_.busy()) {
        problem_->setText(tr("另一项工作正在进行：请等它结束"));
        return false;
    }
    problemField_.reset();
    // The due-date check compares with the date part of the clock's ISO timestamp, its first ten
    // characters.
    const std::string today = IsoTimestamp(env_.clock.wallNow()).substr(0, 10);
    FormCheck check = CheckForm(form(), today);
    if (check.problem) {
        showProblem(*check.problem);
        return false;
    }
    BusOptions options = options_();
    // Only the first port is used for the run; with none chosen, nothing is sent.
    if (options.ports.empty()) {
        problem_->setText(tr("请先在左侧选择端口。未发送任何数据。"));
        return false;
    }
    // The spin box's address replaces whatever address the connection panel gives.
    options.address = address_->value();
    // The Run is shared between the wizard and the job. The job writes openFailure or outcome on
    // the worker's thread, and the wizard reads them after finished.
    auto run = std::make_shared<Run>();
    run->settings = check.settings;
    run->calibrate = kind_->currentData().toBool();
    run->recordPath = record_->text().trimmed().toStdString();
    // The record is opened before anything is sent: a run that cannot be kept does not
    // touch the module.
    if (!run->recordPath.empty()) {
        RecordFileOpening opening = OpenRecordFile(run->recordPath);
        if (!opening.file) {
            // The record box is not one of FormField's fields, so the problem is marked Other and
            // focus is moved by hand.
            problemField_ = FormField::Other;
            problem_->setText(tr("无法打开记录文件 %1。未发送任何数据。").arg(QString::fromStdString(opening.error)));
            record_->setFocus();
            return false;
        }
        run->record = std::move(opening.file);
    }
    problem_->clear();
    // The prompt is made ready for this run's waits before the job starts.
    referencePrompt_.reset();
    // The band width and window that reading() uses for the drawn band come from this run's
    // settings.
    relay_.setBand(run->settings.band, run->settings.settleSeconds);
    // Set before the job starts, so signals from the job find a running run. shown_ is dropped,
    // and outcome() returns null until this run ends.
    running_ = run;
    shown_.reset();
    chart_->clear();
    chart_->setBand(std::nullopt);
    prompt_->setText(tr("正在读取模块……"));
    settling_->clear();
    pointResult_->clear();
    next_->setEnabled(false);
    cancel_->setEnabled(true);
    start_->setEnabled(false);
    steps_->setCurrentIndex(static_cast<int>(Step::Point));
    // The job captures copies of the environment and options, the shared Run and the relay's
    // address, and touches no widget.
    worker_.start([env = env_, options, run, relay = &relay_](const Cancellation& cancel) {
        SessionEvents quiet;
        // The session's events go to a local SessionEvents that nothing here reads.
        const SessionEnv session{env.links, env.clock, env.console, cancel, quiet};
        auto opened = OpenBus(session, options, options.ports.front(), LineOf(options));
        // A port that cannot be opened ends the job with openFailure set and outcome left as it
        // was.
        if (auto* failure = std::get_if<Failure>(&opened)) {
            run->openFailure = *failure;
            return;
        }
        run->outcome =
            CheckOrCalibrate(session, options, std::get<Bus>(opened), run->settings, run->calibrate, run->record.get(),
                             *relay);
    });
    return true;
}

void CalibrationWizard::onPrompted(bool asLeft, double reference, double percent, int direction, const QString& unit)
{
    if (!running_ || worker_.cancelRequested())
        return; // asked before the Cancel: the run will not wait for it
    // Kept as the reference the run is now waiting at.
    promptedReference_ = reference;
    const auto side = static_cast<Direction>(direction);
    const QString point = PointText(reference, percent, unit);
    // Up and down, the side the reference comes from is what shows the hysteresis.
    const QString text = side == Direction::Up     ? tr("%1：请将参考仪器从下方调到 %2，然后按“下一步”")
                         : side == Direction::Down ? tr("%1：请将参考仪器从上方调到 %2，然后按“下一步”")
                                                   : tr("%1：请将参考仪器调到 %2，然后按“下一步”");
    prompt_->setText(text.arg(StageWords(asLeft), point));
    // A new point starts the chart and its band afresh, in the point's unit.
    chart_->clear();
    chart_->setBand(std::nullopt);
    chart_->setUnit(unit);
    settling_->clear();
    // Next is enabled and focused so the technician can answer with one key.
    next_->setEnabled(true);
    next_->setFocus();
    emit prompted();
}

void CalibrationWizard::next()
{
    // A second press, or a call while no prompt is waiting, does nothing, so each wait is answered
    // once.
    if (!running_ || !next_->isEnabled())
        return;
    next_->setEnabled(false);
    settling_->setText(tr("正在等待读数稳定……"));
    // Answering true lets the waiting referenceSet return and the run go on to read the point.
    referencePrompt_.answer(true);
}

void CalibrationWizard::cancel()
{
    if (!running_)
        return;
    // The buttons go off at once; the run ends through the worker's finished signal, which shows
    // the result page.
    cancel_->setEnabled(false);
    next_->setEnabled(false);
    prompt_->setText(tr("正在取消：当前的通信结束后停止……"));
    worker_.cancel(); // wakes the prompt too
}

void CalibrationWizard::onMeasured(bool asLeft, double reference, const QString& unit, bool settled, double mean,
                                   double error, int decision)
{
    // No percent is shown in a point's result, because the NaN leaves it off.
    const QString point = PointText(reference, std::numeric_limits<double>::quiet_NaN(), unit);
    const QString words = DecisionWords(static_cast<Decision>(decision));
    pointResult_->setText(settled ? tr("%1 %2：读数 %3，误差 %4，%5").arg(StageWords(asLeft), point, Fixed(mean),
                                                                        Signed(error), words)
                                  : tr("%1 %2：读数未稳定，%3").arg(StageWords(asLeft), point, words));
    emit pointMeasured();
}

void CalibrationWizard::onFinished()
{
    if (!running_)
        return; // another page's job
    // The run moves to shown_, so outcome() and saveCertificate see it and start() may begin
    // another run.
    shown_ = std::move(running_);
    running_.reset();
    next_->setEnabled(false);
    cancel_->setEnabled(false);
    start_->setEnabled(true);
    showResult(*shown_);
    steps_->setCurrentIndex(static_cast<int>(Step::Result));
    emit finished();
}

QString CalibrationWizard::trimText(const Run& run) const
{
    const CalibrationRun& r = run.outcome.run;
    // A check never trims. For a calibration, an as-left stage means an offset was sent, whether
    // read back or not. Otherwise a note says why none was written, and kAsFoundIsAsLeft gets its
    // own wording.
    if (!run.calibrate)
        return tr("检查：不调整偏移值");
    if (r.asLeftAsked) {
        const QString change = QString::fromStdString(r.offsetBefore + " → " + r.offsetAfter);
        return run.trimVerified ? tr("偏移值 %1：已写入并读回验证").arg(change)
                                : tr("偏移值已发送，但未能读回验证：%1").arg(change);
    }
    if (r.note && *r.note == kAsFoundIsAsLeft)
        return tr("调整前已合格：未写入，调整后即调整前");
    if (r.note)
        return tr("未写入偏移值：%1").arg(QString::fromStdString(*r.note));
    return tr("未写入偏移值");
}

QString CalibrationWizard::overallText(const Run& run) const
{
    // The first case that applies decides the main text: the port, a refusal, a Cancel, a failure,
    // then the result.
    if (run.openFailure)
        return tr("无法打开端口：%1。未测量。").arg(QString::fromStdString(run.openFailure->message));
    const CalibrationOutcome& outcome = run.outcome;
    if (outcome.refused)
        return tr("未测量：%1").arg(QString::fromStdString(outcome.refused->message));
    const CalibrationRun& r = outcome.run;
    QString text;
    if (r.interrupted)
        text = tr("已取消：测量未完成，没有结果。");
    else if (outcome.failure)
        text = tr("未完成：%1。没有结果。").arg(QString::fromStdString(outcome.failure->message));
    else {
        const Decision result = r.result();
        const QString verdict = QString::fromStdString(VerdictText(r));
        switch (result) {
        case Decision::Pass:
            text = tr("结果：合格，每个点都在容差内。");
            break;
        case Decision::PassWithinUncertainty:
            text = tr("结果：合格（在不确定度内）：%1").arg(verdict);
            break;
        // Fail, FailWithinUncertainty, DidNotSettle and NotMeasured show their words followed by
        // the verdict.
        default:
            text = tr("结果：%1：%2").arg(DecisionWords(result), verdict);
            break;
        }
        if (outcome.settingsFailure)
            text += QLatin1Char('\n') +
                    tr("调整后的设置未能读取：%1").arg(QString::fromStdString(outcome.settingsFailure->message));
    }
    // At most one line on the record. A lost record outranks a written one, and a record opened
    // with nothing written says so.
    if (outcome.recordLost)
        text += QLatin1Char('\n') + tr("无法写入记录文件 %1：本次测量没有记录，不能作为证明。")
                                        .arg(QString::fromStdString(run.recordPath));
    else if (outcome.recorded)
        text += QLatin1Char('\n') + (r.interrupted ? tr("记录已写入 %1，记为未完成。")
                                                   : tr("记录已写入 %1。"))
                                        .arg(QString::fromStdString(run.recordPath));
    else if (run.record)
        text += QLatin1Char('\n') + tr("没有测得任何点：未写入记录。");
    return text;
}

void CalibrationWizard::showResult(const Run& run)
{
    const CalibrationRun& r = run.outcome.run;
    FillPoints(asFound_, r, false);
    // Without an as-left stage the table is emptied, so no rows of an earlier run stay.
    if (r.asLeftAsked)
        FillPoints(asLeft_, r, true);
    else
        asLeft_->setRowCount(0);
    trim_->setText(trimText(run));
    result_->setText(overallText(run));
    // A certificate can be saved only when measuring began, not after the port failed to open or
    // the run was refused.
    save_->setEnabled(!run.openFailure && !run.outcome.refused);
}

void CalibrationWizard::restart()
{
    // Ignored while a run is going; the shown result stays in shown_.
    if (running_)
        return;
    steps_->setCurrentIndex(static_cast<int>(Step::Setup));
    address_->setFocus();
}

bool CalibrationWizard::saveCertificate(const QString& path)
{
    // Same condition as the Save button's enabled state.
    if (!shown_ || shown_->openFailure || shown_->outcome.refused)
        return false;
    const Run& run = *shown_;
    const auto issued = env_.clock.wallNow();
    std::vector<ReportPage> pages;
    // Kept on the record: its page as `report` makes it from the file, with its line
    // and checksum; else the run as it stands.
    if (run.outcome.recorded) {
        std::string unread;
        // A file that cannot be read leaves pages empty, and the certificate falls back to the run
        // as it stands.
        if (const auto text = ReadTextFile(run.recordPath, unread, kLargestRecordsFile)) {
            for (const StoredRecord& record : ReadRecords(*text).records) {
                // Records are matched by the run's identifier; when more than one matches, the
                // last one in the file is used.
                if (record.kind == StoredRecord::Kind::Calibration && record.run() == run.outcome.run.run)
                    pages = {PageOf(record, run.recordPath, issued)};
            }
        }
    }
    if (pages.empty())
        pages.push_back(CalibrationPage(run.outcome.run.json(), issued));
    PdfReportWriter writer("velt4410-assistant");
    // A failed write keeps the result text and adds the reason under it; the file is not opened.
    if (const auto problem = writer.write(path.toStdString(), pages)) {
        result_->setText(overallText(run) + QLatin1Char('\n') +
                         tr("无法保存证书 %1：%2").arg(path, QString::fromStdString(*problem)));
        return false;
    }
    // Only a written certificate is opened and announced.
    open_(QUrl::fromLocalFile(path));
    emit certificateSaved(path);
    return true;
}

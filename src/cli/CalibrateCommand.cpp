// check and calibrate on the terminal: the options checked, the prompts, the live
// line, the result table and the exit status, over the calibration workflow.

#include "CalibrateCommand.h"

#include "workflow/CheckAndCalibrate.h"

#include <cmath>

namespace {

// "50 °C", "50 °C (50 %)", "50 °C (50 %, down)".
std::string PointText(const PlannedPoint& point, const std::string& unit)
{
    // An empty unit leaves the bare number. Percent and direction are joined by a comma only when
    // both are present, and the parentheses appear only when there is some detail.
    std::string text = NumberText(point.reference) + (unit.empty() ? "" : " " + unit);
    std::string detail = point.percent ? NumberText(*point.percent) + " %" : "";
    if (point.direction != Direction::None)
        detail += (detail.empty() ? "" : ", ") + std::string(DirectionText(point.direction));
    return detail.empty() ? text : text + " (" + detail + ")";
}

// Readings the live line's sparkline shows: the last 8 seconds.
constexpr std::size_t kSparklineReadings = 32;

// The run on the terminal: the prompt for each point where a person answers, the
// live line while a point settles, and each point's and the trim's notes.
class Terminal : public CalibrationEvents {
public:
    // The Terminal holds references to env and options, so both must outlive it. RunCalibration
    // builds it inside the port job from its own copy, cal.
    Terminal(CliEnv& env, const CalibrationOptions& options) : env_(env), options_(options) {}

    bool referenceSet(const char* stage, const PlannedPoint& point, const std::string& unit) override
    {
        // With --no-prompt, or when input is not a terminal, this returns true at once, so the
        // workflow goes on as if Enter had been pressed. Otherwise the result of waitForEnter is
        // passed back to the workflow.
        if (options_.noPrompt || !env_.console.inputIsTerminal())
            return true;
        // Up and down, the side the reference comes from is what shows the hysteresis.
        const char* side = point.direction == Direction::Up     ? ", coming from below,"
                           : point.direction == Direction::Down ? ", coming from above,"
                                                                : "";
        env_.output.note(std::string(stage) + ": set the reference" + side + " to " + PointText(point, unit) +
                         " and press Enter");
        return env_.console.waitForEnter();
    }

    void reading(const char* stage, const PlannedPoint& point, const std::string& unit,
                 const SettlingDetector& detector) override
    {
        const std::string pointText = PointText(point, unit);
        const auto& readings = detector.readings();
        std::vector<double> recent;
        // The start index stops at zero. With 40 readings the loop starts at 8 and copies the last
        // 32; with 10 readings it copies all 10.
        for (std::size_t i = readings.size() > kSparklineReadings ? readings.size() - kSparklineReadings : 0;
             i < readings.size(); ++i)
            recent.push_back(readings[i].value);
        // readings.back() needs at least one reading before the workflow calls this. pointMeasured
        // and pointStopped call endProgress before anything else is printed.
        env_.output.liveLine(std::string(stage) + " " + pointText + "  reading " +
                             NumberText(readings.back().value, 3) + "  spread " +
                             NumberText(detector.windowSpread(), 3) + "  settled in " +
                             NumberText(detector.secondsToSettle(), 1) + " s (gives up in " +
                             NumberText(detector.secondsToTimeout(), 0) + " s)  " + Sparkline(recent));
    }

    void pointMeasured(const char* stage, const PlannedPoint& point, const std::string& unit,
                       const PointMeasurement& measured, Decision decision) override
    {
        env_.output.endProgress();
        const std::string pointText = PointText(point, unit);
        const double error = ErrorOf(measured, point.reference);
        // A settled point shows its mean, spread, count, settle time, signed error and decision.
        // One that did not settle shows the configured timeout and its spread over the last settle
        // window, and its error and decision are not printed.
        env_.output.note(std::string(stage) + " at " + pointText + ": " +
                         (measured.settled ? NumberText(measured.mean, 3) + " (spread " + NumberText(measured.spread, 3) +
                                                 ", " + std::to_string(measured.count) + " readings, settled in " +
                                                 NumberText(measured.settleSeconds, 1) + " s), error " +
                                                 SignedText(error, 3) + ": " + DecisionText(decision)
                                           : "did not settle within " + NumberText(options_.settleTimeoutSeconds) +
                                                 " s (spread " + NumberText(measured.spread, 3) + " over the last " +
                                                 NumberText(options_.settleSeconds) + " s)"));
    }

    void pointStopped() override { env_.output.endProgress(); }
    void warning(const std::string& text) override { env_.output.note("warning: " + text); }
    void trimNotWritten(const std::string& why) override { env_.output.note(why + ". Nothing was written"); }
    void trimWriting(const std::string& offset, const std::string& was) override
    {
        env_.output.note("writing offset = " + offset + " (it was " + was + ")");
    }
    void trimVerified(const std::string& offset) override
    {
        env_.output.note("offset = " + offset + " written and read back");
    }

private:
    CliEnv& env_;
    const CalibrationOptions& options_;
};

// Each within-uncertainty outcome maps like its plain counterpart: PassWithinUncertainty exits Ok
// and FailWithinUncertainty exits OutOfTolerance. NotMeasured, and any value not listed, falls
// through to Other.
ExitCode ExitOf(Decision decision)
{
    switch (decision) {
    case Decision::Pass:
    case Decision::PassWithinUncertainty:
        return ExitCode::Ok;
    case Decision::FailWithinUncertainty:
    case Decision::Fail:
        return ExitCode::OutOfTolerance;
    case Decision::DidNotSettle:
        return ExitCode::DidNotSettle;
    case Decision::NotMeasured:
        break;
    }
    return ExitCode::Other;
}

Table ResultTable(const CalibrationRun& run)
{
    // Each measurement takes three columns. The as-left triple is added to the header only for
    // calibrate.
    Table table{{"point", "as found", "error", "decision"}, {}};
    if (run.calibrate)
        table.header.insert(table.header.end(), {"as left", "error", "decision"});
    // A missing measurement gives two dashes and the NotMeasured text. An unsettled one shows
    // dashes for mean and error but still gets its decision from run.decision.
    const auto cells = [&](const std::optional<PointMeasurement>& m, double reference) {
        if (!m)
            return std::vector<std::string>{"-", "-", DecisionText(Decision::NotMeasured)};
        return std::vector<std::string>{m->settled ? NumberText(m->mean, 3) : "-",
                                        m->settled ? SignedText(ErrorOf(*m, reference), 3) : "-",
                                        DecisionText(run.decision(m, reference))};
    };
    for (const CalibrationPoint& point : run.points) {
        std::vector<std::string> row{PointText({point.reference, point.percent, point.direction}, run.unit)};
        for (const auto& cell : cells(point.asFound, point.reference))
            row.push_back(cell);
        // When the run asked for as left, a point without an as-left measurement still gets three
        // placeholder cells, so its row stays as wide as the others.
        if (point.asLeft || run.asLeftAsked) {
            for (const auto& cell : cells(point.asLeft, point.reference))
                row.push_back(cell);
        }
        table.rows.push_back(row);
    }
    return table;
}

// The run's end on the terminal: its failures, the result and the record, and the
// exit status they give.
ExitCode Said(CliEnv& env, const CalibrationOutcome& outcome, RecordFile* record)
{
    // A refusal returns before anything of the run is shown. Otherwise a failure takes precedence
    // over a settings failure, and the run's own result sets the code only when neither happened.
    if (outcome.refused) {
        env.output.error(outcome.refused->message);
        return ExitCodeOf(outcome.refused->kind);
    }
    const CalibrationRun& run = outcome.run;
    ExitCode code = ExitCode::Ok;
    if (outcome.failure) {
        env.output.error(outcome.failure->message);
        code = ExitCodeOf(outcome.failure->kind);
    } else if (outcome.settingsFailure) {
        code = ExitCodeOf(outcome.settingsFailure->kind);
        env.output.error(outcome.settingsFailure->message);
    } else {
        code = ExitOf(run.result());
        // Any code other than Ok prints the verdict as failed. A pass within uncertainty still
        // exits Ok but gets an explanatory note.
        if (code != ExitCode::Ok)
            env.output.failed(VerdictText(run)); // the table shows each point's decision
        else if (run.result() == Decision::PassWithinUncertainty)
            env.output.note(VerdictText(run) + ": it passes, but the true value may lie outside the tolerance");
    }

    Json document = run.json();
    // When the record could not be appended, the printed document's result is replaced by "not
    // recorded", so the output does not claim a kept record. Remember is then given Other with the
    // current code.
    if (outcome.recordLost) {
        document["result"] = "not recorded";
        env.output.error("cannot append the record to " + record->path() + ": the run is not recorded");
        Remember(code, ExitCode::Other);
    }
    env.output.result(document, ResultTable(run));
    // Hysteresis is always noted as found, and as left only when the run asked for as left. The
    // limit appears in the note only when one was given.
    for (const bool asLeft : {false, true}) {
        if (asLeft && !run.asLeftAsked)
            continue;
        for (const CalibrationRun::HysteresisAt& at : run.hysteresis(asLeft)) {
            const Hysteresis& h = at.hysteresis;
            env.output.note(std::string("hysteresis ") + (asLeft ? kAsLeft : kAsFound) + " at " +
                            PointText({at.reference, at.percent, Direction::None}, run.unit) + ": " +
                            (h.value ? SignedText(*h.value, 3) : "-") +
                            (run.hysteresisLimit ? " (limit " + NumberText(run.hysteresisLimitValue) + ")" : "") +
                            ": " + HysteresisDecisionText(h.decision));
        }
    }
    if (run.trimmed)
        env.output.note("offset " + run.offsetBefore + " -> " + run.offsetAfter);
    return code;
}

// What is wrong with the command line, before anything is opened or sent.
std::optional<std::string> OptionsProblem(const CalibrationOptions& cal, const std::string& today)
{
    // Settings problems are reported first, and the due date is checked only when one was given. A
    // date that ReferenceOverdue cannot read gives no value and becomes a usage message. An
    // overdue reference is refused unless overdue use was allowed.
    if (const auto problem = SettingsProblem(cal))
        return problem;
    if (!cal.referenceDue.empty()) {
        const std::optional<bool> overdue = ReferenceOverdue(cal.referenceDue, today);
        if (!overdue)
            return "--reference-due takes a calendar date as 2027-03-01, not \"" + cal.referenceDue + "\"";
        if (*overdue && !cal.allowOverdueReference)
            return "the reference was due for calibration on " + cal.referenceDue + " and is overdue today (" +
                   today + ", UTC): calibrate the reference first, or give --allow-overdue-reference to run with "
                   "it anyway (the certificate says so). Nothing was sent";
    }
    return std::nullopt;
}

ExitCode RunCalibration(CliEnv& env, const CommonOptions& options, const CalibrationOptions& given, bool calibrate)
{
    // The command works on a copy, so the parsed point list and the interval can be written in
    // without changing the caller's options.
    CalibrationOptions cal = given;
    if (!cal.pointList.empty()) {
        const std::optional<PointList> list = ParsePointList(cal.pointList);
        // A list that parses overwrites percentPoints when ParsePointList marks it as percent of
        // span, otherwise points. A list that does not parse stops the command with a usage error
        // before any port is opened.
        if (!list) {
            env.output.error("--points takes numbers with commas, 20,30,40 in the reading's unit or 0,50,100% of the "
                             "span (0 to 100 %), not \"" + cal.pointList + "\"");
            return ExitCode::Usage;
        }
        (list->percentOfSpan ? cal.percentPoints : cal.points) = list->values;
    }
    // Only a positive --interval-months replaces the interval taken from the settings.
    if (cal.intervalMonthsGiven > 0)
        cal.intervalMonths = cal.intervalMonthsGiven;
    // Today is the first ten characters of the wall clock's ISO timestamp, its year-month-day
    // part, which is the form the due date is compared in.
    if (const auto problem = OptionsProblem(cal, IsoTimestamp(env.clock.wallNow()).substr(0, 10))) {
        env.output.error(*problem);
        return ExitCode::Usage;
    }

    // The record is opened before anything is sent: a run whose record cannot be kept
    // does not touch the module.
    std::unique_ptr<RecordFile> record;
    if (!cal.recordPath.empty()) {
        // A record file that cannot be opened ends the command with a usage error before the bus
        // is reached.
        RecordFileOpening opening = OpenRecordFile(cal.recordPath);
        if (!opening.file) {
            env.output.error("cannot open the record file " + opening.error + "; nothing was sent");
            return ExitCode::Usage;
        }
        record = std::move(opening.file);
    }

    // Only the first port is used. The Terminal is built from the adjusted copy, so its messages
    // show the settle values actually in force. Said turns the outcome into the code that
    // RunOnFirstPort returns.
    return RunOnFirstPort(env, options, [&](PortJob&, Bus& bus) {
        Terminal terminal(env, cal);
        const CalibrationOutcome outcome =
            CheckOrCalibrate(env.session(), options, bus, cal, calibrate, record.get(), terminal);
        return Said(env, outcome, record.get());
    });
}

} // namespace

ExitCode RunCheck(CliEnv& env, const CommonOptions& options, const CalibrationOptions& calibration)
{
    // Check and calibrate differ only in this flag, which RunCalibration passes on to
    // CheckOrCalibrate.
    return RunCalibration(env, options, calibration, false);
}

ExitCode RunCalibrate(CliEnv& env, const CommonOptions& options, const CalibrationOptions& calibration)
{
    return RunCalibration(env, options, calibration, true);
}

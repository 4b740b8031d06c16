// check and calibrate: read the module, measure each point once its reading has
// settled, trim the offset at the first point (calibrate), measure again, keep the
// record.

#include "CalibrateCommand.h"

#include "CalibrationRecord.h"
#include "Commissioning.h"
#include "ModuleSession.h"
#include "PortJobs.h"
#include "platform/RecordFile.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace {

// How often the reading is taken while a point settles: a read takes some 20 ms at
// 9600 baud, and four a second give a settled window of 10 s forty readings.
constexpr std::chrono::milliseconds kReadingPeriod{250};
// Readings the live line's sparkline shows: the last 8 seconds.
constexpr std::size_t kSparklineReadings = 32;

std::string Number(double value, int decimals = -1)
{
    std::ostringstream text;
    if (decimals >= 0)
        text << std::fixed << std::setprecision(decimals);
    text << value;
    return text.str();
}

std::string Signed(double value, int decimals)
{
    return (value > 0 ? "+" : "") + Number(value, decimals);
}

// What a run found out about the module before measuring.
struct ModuleFacts {
    std::uint16_t id = 0;
    std::string sensor;
    int sensorPosition = -1;
    std::string lower;
    std::string upper;
    std::string offset;
    int offsetTenths = 0;
};

std::variant<ModuleFacts, Failure> ReadFacts(ModuleSession& session)
{
    std::vector<const Parameter*> wanted;
    for (const char* name : {"id", "sensor", "lower", "upper", "offset"})
        wanted.push_back(FindParameter(name));
    const std::vector<ReadOutcome> reads = session.readMany(wanted);
    for (const ReadOutcome& read : reads) {
        if (read.failure)
            return *read.failure;
        if (!read.reading.text || read.reading.raw.empty())
            return Failure{ExitCode::BadReply, std::string(read.parameter->name) + ": the module's reply shows nothing"};
    }
    ModuleFacts facts;
    facts.id = reads[0].reading.raw.front();
    facts.sensor = *reads[1].reading.text;
    facts.sensorPosition = reads[1].reading.listPosition.value_or(-1);
    facts.lower = *reads[2].reading.text;
    facts.upper = *reads[3].reading.text;
    facts.offset = *reads[4].reading.text;
    facts.offsetTenths = static_cast<std::int16_t>(reads[4].reading.raw.front());
    return facts;
}

// The settings as left, as `read` shows them: every parameter that can be set and read.
Json SettingsAsLeft(ModuleSession& session, std::optional<Failure>& failure)
{
    std::vector<const Parameter*> settings;
    for (const Parameter* p : ReadableParameters()) {
        if (IsSettable(*p))
            settings.push_back(p);
    }
    Json values = Json::object();
    for (const ReadOutcome& read : session.readMany(settings)) {
        if (read.failure) {
            if (!failure)
                failure = read.failure;
            continue;
        }
        values[std::string(read.parameter->name)] = read.reading.text ? Json(*read.reading.text) : Json(nullptr);
    }
    return values;
}

class Calibration {
public:
    Calibration(CliEnv& env, const CalibrationOptions& options, PortJob& job, ModuleSession& session,
                ReadingSource source, std::string unit)
        : env_(env), options_(options), job_(job), session_(session), source_(source), unit_(std::move(unit))
    {
    }

    // One point measured: prompted for on a terminal, read until it settles or the
    // timeout passes. Nothing, with the failure set, when the module stops answering
    // or Ctrl-C is pressed.
    std::optional<PointMeasurement> measure(double reference, const char* stage)
    {
        const std::string pointText = Number(reference) + " " + unit_;
        if (!options_.noPrompt && env_.console.inputIsTerminal()) {
            env_.output.note(std::string(stage) + ": set the reference to " + pointText + " and press Enter");
            if (!env_.console.waitForEnter()) {
                failure_ = Failure{job_.interrupted() ? ExitCode::Interrupted : ExitCode::Other,
                                   "interrupted before the point " + pointText};
                stoppedByOperator_ = true;
                return std::nullopt;
            }
        }
        SettlingDetector detector(SettleRule{options_.band, options_.settleSeconds, options_.settleTimeoutSeconds});
        const auto start = env_.clock.steadyNow();
        for (long n = 1;; ++n) {
            // Asked before each reading and again after it: a point whose last reading
            // came in after Ctrl-C is not taken as measured.
            if (interruptedAt(pointText))
                return std::nullopt;
            // The reading's time is its request's: the reads keep to their schedule.
            const double seconds = std::chrono::duration<double>(env_.clock.steadyNow() - start).count();
            const std::optional<double> value = readOnce();
            if (interruptedAt(pointText) || !value)
                return std::nullopt;
            if (detector.add({seconds, *value}) != SettlingDetector::State::Settling)
                break;
            showLive(pointText, stage, detector);
            const auto next = start + kReadingPeriod * n;
            const auto now = env_.clock.steadyNow();
            if (next > now)
                env_.clock.sleepFor(std::chrono::duration_cast<std::chrono::microseconds>(next - now));
        }
        env_.output.endProgress();
        const PointMeasurement measured = detector.measurement();
        const double error = ErrorOf(measured, reference);
        env_.output.note(std::string(stage) + " at " + pointText + ": " +
                         (measured.settled ? Number(measured.mean, 3) + " (spread " + Number(measured.spread, 3) +
                                                 ", " + std::to_string(measured.count) + " readings, settled in " +
                                                 Number(measured.settleSeconds, 1) + " s), error " +
                                                 Signed(error, 3) + ": " +
                                                 DecisionText(DecisionOf(measured, reference, tolerance_))
                                           : "did not settle within " + Number(options_.settleTimeoutSeconds) +
                                                 " s (spread " + Number(measured.spread, 3) + " over the last " +
                                                 Number(options_.settleSeconds) + " s)"));
        return measured;
    }

    void setTolerance(double tolerance) { tolerance_ = tolerance; }
    const std::optional<Failure>& failure() const { return failure_; }
    // Ctrl-C, or the end of the input at a prompt.
    bool stoppedByOperator() const { return stoppedByOperator_ || job_.interrupted(); }

private:
    bool interruptedAt(const std::string& pointText)
    {
        if (!job_.interrupted())
            return false;
        env_.output.endProgress();
        failure_ = Failure{ExitCode::Interrupted, "interrupted at the point " + pointText};
        return true;
    }

    std::optional<double> readOnce()
    {
        const ReadOutcome read = session_.read(*FindParameter(source_.parameter));
        if (read.failure) {
            failure_ = read.failure;
            return std::nullopt;
        }
        const std::optional<std::string>& shown = source_.analog ? read.reading.converted : read.reading.text;
        const std::optional<ReadingValue> value = shown ? ParseReading(*shown) : std::nullopt;
        if (!value) {
            failure_ = Failure{ExitCode::Other, std::string(source_.parameter) + " shows " +
                                                    (shown ? "\"" + *shown + "\"" : "nothing") +
                                                    ", not a reading: look at the sensor and its wiring"};
            return std::nullopt;
        }
        return value->value;
    }

    void showLive(const std::string& pointText, const char* stage, const SettlingDetector& detector)
    {
        const auto& readings = detector.readings();
        std::vector<double> recent;
        for (std::size_t i = readings.size() > kSparklineReadings ? readings.size() - kSparklineReadings : 0;
             i < readings.size(); ++i)
            recent.push_back(readings[i].value);
        env_.output.liveLine(std::string(stage) + " " + pointText + "  reading " + Number(readings.back().value, 3) +
                             "  spread " + Number(detector.windowSpread(), 3) + "  settled in " +
                             Number(detector.secondsToSettle(), 1) + " s (gives up in " +
                             Number(detector.secondsToTimeout(), 0) + " s)  " + Sparkline(recent));
    }

    CliEnv& env_;
    const CalibrationOptions& options_;
    PortJob& job_;
    ModuleSession& session_;
    ReadingSource source_;
    std::string unit_;
    double tolerance_ = 0;
    std::optional<Failure> failure_;
    bool stoppedByOperator_ = false;
};

ExitCode ExitOf(Decision decision)
{
    switch (decision) {
    case Decision::Pass:
        return ExitCode::Ok;
    case Decision::Fail:
        return ExitCode::OutOfTolerance;
    case Decision::DidNotSettle:
        return ExitCode::DidNotSettle;
    case Decision::NotMeasured:
        break;
    }
    return ExitCode::Other;
}

// Why a run that was measured through did not pass: its first point that did not,
// "out of tolerance at 25.0 °C: error +0.800, tolerance ±0.2".
std::string VerdictText(const CalibrationRun& run)
{
    for (const CalibrationPoint& point : run.points) {
        const Decision decision = run.finalDecision(point);
        if (decision == Decision::Pass)
            continue;
        const std::string where = " at " + Number(point.reference) + " " + run.unit;
        if (decision == Decision::DidNotSettle)
            return "did not settle" + where;
        if (decision == Decision::NotMeasured)
            return "not measured" + where;
        const PointMeasurement& m = point.asLeft ? *point.asLeft : *point.asFound;
        return "out of tolerance" + where + ": error " + Signed(ErrorOf(m, point.reference), 3) + ", tolerance ±" +
               Number(run.toleranceValue);
    }
    return "no point passed";
}

Table ResultTable(const CalibrationRun& run)
{
    Table table{{"point", "as found", "error", "decision"}, {}};
    if (run.calibrate)
        table.header.insert(table.header.end(), {"as left", "error", "decision"});
    const auto cells = [&](const std::optional<PointMeasurement>& m, double reference) {
        if (!m)
            return std::vector<std::string>{"-", "-", DecisionText(Decision::NotMeasured)};
        return std::vector<std::string>{m->settled ? Number(m->mean, 3) : "-",
                                        m->settled ? Signed(ErrorOf(*m, reference), 3) : "-",
                                        DecisionText(DecisionOf(*m, reference, run.toleranceValue))};
    };
    for (const CalibrationPoint& point : run.points) {
        std::vector<std::string> row{Number(point.reference) + " " + run.unit};
        for (const auto& cell : cells(point.asFound, point.reference))
            row.push_back(cell);
        if (point.asLeft || run.asLeftAsked) {
            for (const auto& cell : cells(point.asLeft, point.reference))
                row.push_back(cell);
        }
        table.rows.push_back(row);
    }
    return table;
}

ExitCode CalibrateOnPort(CliEnv& env, const CommonOptions& options, const CalibrationOptions& cal, bool calibrate,
                         RecordFile* record, PortJob& job, Bus& bus);

// What is wrong with the command line, before anything is opened or sent.
std::optional<std::string> OptionsProblem(const CalibrationOptions& cal, const std::string& today)
{
    if (!ParseTolerance(cal.tolerance))
        return "--tolerance takes a number in the reading's unit (0.2) or a share of the span (0.25%), not \"" +
               cal.tolerance + "\"";
    if (cal.points.empty())
        return "give the reference values with --point";
    for (const double point : cal.points) {
        if (!std::isfinite(point))
            return "--point takes a number in the reading's unit, not " + Number(point);
    }
    if (cal.settleSeconds > cal.settleTimeoutSeconds)
        return "--settle " + Number(cal.settleSeconds) + " is longer than --settle-timeout " +
               Number(cal.settleTimeoutSeconds) + ": no point could ever settle";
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

ExitCode RunCalibration(CliEnv& env, const CommonOptions& options, const CalibrationOptions& cal, bool calibrate)
{
    if (const auto problem = OptionsProblem(cal, IsoTimestamp(env.clock.wallNow()).substr(0, 10))) {
        env.output.error(*problem);
        return ExitCode::Usage;
    }

    // The record is opened before anything is sent: a run whose record cannot be kept
    // does not touch the module.
    std::unique_ptr<RecordFile> record;
    if (!cal.recordPath.empty()) {
        RecordFileOpening opening = OpenRecordFile(cal.recordPath);
        if (!opening.file) {
            env.output.error("cannot open the record file " + opening.error + "; nothing was sent");
            return ExitCode::Usage;
        }
        record = std::move(opening.file);
    }

    return RunOnFirstPort(env, options, [&](PortJob& job, Bus& bus) {
        return CalibrateOnPort(env, options, cal, calibrate, record.get(), job, bus);
    });
}

// What the module holds after a trim that went out: what it read back, else unknown.
std::string OffsetAfterTrim(const WriteOutcome& written)
{
    if (written.readBack && !written.readBack->failure && written.readBack->reading.text)
        return *written.readBack->reading.text;
    return "unknown";
}

// The run on the module's port, once the options and the record file are in hand.
ExitCode CalibrateOnPort(CliEnv& env, const CommonOptions& options, const CalibrationOptions& cal, bool calibrate,
                         RecordFile* record, PortJob& job, Bus& bus)
{
    const std::optional<ToleranceText> tolerance = ParseTolerance(cal.tolerance);
    ExitCode code = ExitCode::Ok;
    // Ctrl-C stops the session before its next exchange: no trim goes out after it.
    ModuleSession session(*bus.master, options.address, true, job.interruption());

    CalibrationRun run;
    run.calibrate = calibrate;
    run.time = env.clock.wallNow();
    run.port = bus.port;
    run.address = options.address;
    run.run = RunId(run.time, ModuleTarget{"", run.port, run.address, {}});
    run.line = LineText(LineOf(options));
    run.reference = cal.reference;
    run.referenceDue = cal.referenceDue;
    run.referenceOverdue =
        ReferenceOverdue(cal.referenceDue, IsoTimestamp(run.time).substr(0, 10)).value_or(false);
    run.by = cal.by;
    run.ambient = cal.ambient;
    run.tolerance = *tolerance;

    const auto facts = ReadFacts(session);
    if (const auto* failure = std::get_if<Failure>(&facts)) {
        env.output.error("no module to measure at " + run.port + ", address " + std::to_string(run.address) + ": " +
                         failure->message);
        return failure->code;
    }
    const ModuleFacts& module = std::get<ModuleFacts>(facts);
    run.id = module.id;
    run.sensor = module.sensor;
    run.lower = module.lower;
    run.upper = module.upper;
    run.offsetBefore = module.offset;
    run.offsetAfter = module.offset; // until a trim goes out
    if (module.sensorPosition < 0) {
        env.output.error("the module's sensor type is " + module.sensor +
                         ", which the tool does not know: its reading cannot be taken or trimmed. Set the sensor "
                         "type (set sensor=K, say) and run again. Nothing was measured");
        return ExitCode::Usage;
    }
    const ReadingSource source = ReadingSourceOf(module.sensorPosition);
    if (calibrate && source.analog) {
        env.output.error("calibrate trims the temperature offset, which does not move ad-ch1's " + module.sensor +
                         " signal; check measures it. Nothing was written");
        return ExitCode::Usage;
    }

    // The unit is the reading's own: °C, or the signal's as the first reading shows it.
    run.unit = "°C";
    if (source.analog) {
        const ReadOutcome first = session.read(*FindParameter(source.parameter));
        if (first.failure) {
            env.output.error(first.failure->message);
            return first.failure->code;
        }
        const auto value = first.reading.converted ? ParseReading(*first.reading.converted) : std::nullopt;
        run.unit = value ? value->unit : "";
    }
    run.span = ToleranceSpan{ParseReading(module.lower).value_or(ReadingValue{}).value,
                             ParseReading(module.upper).value_or(ReadingValue{}).value, false};
    if (const auto signal = SignalSpanOf(module.sensorPosition, run.unit)) {
        // The reading is the signal: its range, not the scaled limits, is the point's scale.
        run.span = *signal;
        run.scale = std::pair{module.lower, module.upper};
        run.lower = Number(signal->lower);
        run.upper = Number(signal->upper);
    }
    run.toleranceValue = ToleranceValue(*tolerance, run.span.lower, run.span.upper);

    Calibration measuring(env, cal, job, session, source, run.unit);
    measuring.setTolerance(run.toleranceValue);
    for (const double reference : cal.points) {
        // Every point asked for is kept; once one could not be measured, the rest are not.
        std::optional<PointMeasurement> found;
        if (!measuring.failure())
            found = measuring.measure(reference, "as found");
        run.points.push_back({reference, found, std::nullopt});
    }

    std::optional<Failure> failure = measuring.failure();
    if (calibrate && !failure) {
        const CalibrationPoint& trimPoint = run.points.front();
        const double error = ErrorOf(*trimPoint.asFound, trimPoint.reference);
        const Decision found = DecisionOf(*trimPoint.asFound, trimPoint.reference, run.toleranceValue);
        const OffsetTrim trim = NewOffset(module.offsetTenths, error);
        if (found == Decision::Fail && !trim.withinRange) {
            run.note = BeyondTrimNote(trim);
            env.output.note(*run.note + ". Nothing was written");
        } else if (found == Decision::Fail && !trim.changesOffset) {
            run.note = BelowResolutionNote(error);
            env.output.note(*run.note + ". Nothing was written");
        } else if (found == Decision::Fail) {
            // The intent is on the disk before the write: a run killed after it leaves a
            // record that the offset was being changed, and from what.
            if (record && !record->append(run.intentJson(trim.text).dump())) {
                failure = Failure{ExitCode::Other, "cannot append the record to " + record->path() +
                                                       "; the offset was not written"};
            } else {
                env.output.note("writing offset = " + trim.text + " (it was " + module.offset + ")");
                const WriteOutcome written =
                    session.write(std::get<PlannedWrite>(PlanSet(*FindParameter("offset"), trim.text, options.address)));
                failure = written.failure;
                if (written.exchange.attempts > 0) { // it went out: what the module holds is asked again
                    run.asLeftAsked = true;
                    run.trimmed = written.exchange.outcome == ExchangeOutcome::Answer;
                    run.offsetAfter = OffsetAfterTrim(written);
                    if (written.verified)
                        env.output.note("offset = " + trim.text + " written and read back");
                }
            }
        } else if (found == Decision::Pass) {
            run.note = kAsFoundIsAsLeft;
        } else {
            run.note = "not trimmed: the reading did not settle at " + Number(trimPoint.reference) + " " + run.unit;
        }
        for (CalibrationPoint& point : run.points) {
            if (run.asLeftAsked && !failure) {
                point.asLeft = measuring.measure(point.reference, "as left");
                failure = measuring.failure();
            }
        }
    }
    run.interrupted = measuring.stoppedByOperator() || (failure && failure->code == ExitCode::Interrupted);

    std::optional<Failure> settingsFailure;
    if (!run.interrupted) {
        run.settings = SettingsAsLeft(session, settingsFailure);
        if (run.settings.contains("offset") && run.settings["offset"].is_string())
            run.offsetAfter = run.settings["offset"].get<std::string>();
    }
    if (failure) {
        env.output.error(failure->message);
        if (!run.note)
            run.note = failure->message;
    }

    if (failure) {
        code = failure->code;
    } else if (settingsFailure) {
        code = settingsFailure->code;
        env.output.error(settingsFailure->message);
    } else {
        code = ExitOf(run.result());
        if (code != ExitCode::Ok)
            env.output.failed(VerdictText(run)); // the table shows each point's decision
    }

    Json document = run.json();
    // A run that ended before its first point, with the module untouched, has nothing to keep.
    const bool worthKeeping = run.asLeftAsked || std::any_of(run.points.begin(), run.points.end(),
                                                             [](const CalibrationPoint& p) { return p.asFound; });
    if (record && worthKeeping && !record->append(document.dump())) {
        // What was measured stands, but without its record it certifies nothing.
        document["result"] = "not recorded";
        env.output.error("cannot append the record to " + record->path() + ": the run is not recorded");
        Remember(code, ExitCode::Other);
    }
    env.output.result(document, ResultTable(run));
    if (run.trimmed)
        env.output.note("offset " + run.offsetBefore + " -> " + run.offsetAfter);
    return code;
}

} // namespace

ExitCode RunCheck(CliEnv& env, const CommonOptions& options, const CalibrationOptions& calibration)
{
    return RunCalibration(env, options, calibration, false);
}

ExitCode RunCalibrate(CliEnv& env, const CommonOptions& options, const CalibrationOptions& calibration)
{
    return RunCalibration(env, options, calibration, true);
}

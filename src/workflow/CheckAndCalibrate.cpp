#include "CheckAndCalibrate.h"

#include "Commissioning.h"
#include "records/Checksum.h"
#include "records/Timestamps.h"
#include "session/ModuleSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace {

// How often the reading is taken while a point settles: a read takes some 20 ms at
// 9600 baud, and four a second give a settled window of 10 s forty readings.
constexpr std::chrono::milliseconds kReadingPeriod{250};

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
            return Failure{FailureKind::BadReply, std::string(read.parameter->name) + ": the module's reply shows nothing"};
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

class PointMeasuring {
public:
    PointMeasuring(const SessionEnv& env, const CalibrationSettings& settings, CalibrationEvents& events,
                   ModuleSession& session, ReadingSource source, std::string unit)
        : env_(env), settings_(settings), events_(events), session_(session), source_(source), unit_(std::move(unit))
    {
    }

    // One point measured: the operator asked to set it, then read until it settles or
    // the timeout passes. Nothing, with the failure set, when the module stops
    // answering, the operator stops or the run is cancelled.
    std::optional<PointMeasurement> measure(double reference, const char* stage)
    {
        const std::string pointText = NumberText(reference) + " " + unit_;
        if (!events_.referenceSet(stage, reference, unit_)) {
            failure_ = Failure{cancelled() ? FailureKind::Interrupted : FailureKind::Other,
                               "interrupted before the point " + pointText};
            stoppedByOperator_ = true;
            return std::nullopt;
        }
        SettlingDetector detector(SettleRule{settings_.band, settings_.settleSeconds, settings_.settleTimeoutSeconds});
        const auto start = env_.clock.steadyNow();
        for (long n = 1;; ++n) {
            // Asked before each reading and again after it: a point whose last reading
            // came in after a cancel is not taken as measured.
            if (interruptedAt(pointText))
                return std::nullopt;
            // The reading's time is its request's: the reads keep to their schedule.
            const double seconds = std::chrono::duration<double>(env_.clock.steadyNow() - start).count();
            const std::optional<double> value = readOnce();
            if (interruptedAt(pointText) || !value)
                return std::nullopt;
            if (detector.add({seconds, *value}) != SettlingDetector::State::Settling)
                break;
            events_.reading(stage, reference, unit_, detector);
            const auto next = start + kReadingPeriod * n;
            const auto now = env_.clock.steadyNow();
            if (next > now)
                env_.clock.sleepFor(std::chrono::duration_cast<std::chrono::microseconds>(next - now));
        }
        const PointMeasurement measured = detector.measurement();
        events_.pointMeasured(stage, reference, unit_, measured, tolerance_);
        return measured;
    }

    void setTolerance(double tolerance) { tolerance_ = tolerance; }
    const std::optional<Failure>& failure() const { return failure_; }
    // Cancelled, or stopped at a prompt.
    bool stoppedByOperator() const { return stoppedByOperator_ || cancelled(); }

private:
    bool cancelled() const { return env_.cancellation.requested(); }

    bool interruptedAt(const std::string& pointText)
    {
        if (!cancelled())
            return false;
        events_.pointStopped();
        failure_ = Failure{FailureKind::Interrupted, "interrupted at the point " + pointText};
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
            failure_ = Failure{FailureKind::Other, std::string(source_.parameter) + " shows " +
                                                    (shown ? "\"" + *shown + "\"" : "nothing") +
                                                    ", not a reading: look at the sensor and its wiring"};
            return std::nullopt;
        }
        return value->value;
    }

    const SessionEnv& env_;
    const CalibrationSettings& settings_;
    CalibrationEvents& events_;
    ModuleSession& session_;
    ReadingSource source_;
    std::string unit_;
    double tolerance_ = 0;
    std::optional<Failure> failure_;
    bool stoppedByOperator_ = false;
};

// What the module holds after a trim that went out: what it read back, else unknown.
std::string OffsetAfterTrim(const WriteOutcome& written)
{
    if (written.readBack && !written.readBack->failure && written.readBack->reading.text)
        return *written.readBack->reading.text;
    return "unknown";
}

} // namespace

std::string NumberText(double value, int decimals)
{
    std::ostringstream text;
    if (decimals >= 0)
        text << std::fixed << std::setprecision(decimals);
    text << value;
    return text.str();
}

std::string SignedText(double value, int decimals)
{
    return (value > 0 ? "+" : "") + NumberText(value, decimals);
}

std::string VerdictText(const CalibrationRun& run)
{
    for (const CalibrationPoint& point : run.points) {
        const Decision decision = run.finalDecision(point);
        if (decision == Decision::Pass)
            continue;
        const std::string where = " at " + NumberText(point.reference) + " " + run.unit;
        if (decision == Decision::DidNotSettle)
            return "did not settle" + where;
        if (decision == Decision::NotMeasured)
            return "not measured" + where;
        const PointMeasurement& m = point.asLeft ? *point.asLeft : *point.asFound;
        return "out of tolerance" + where + ": error " + SignedText(ErrorOf(m, point.reference), 3) + ", tolerance ±" +
               NumberText(run.toleranceValue);
    }
    return "no point passed";
}

CalibrationOutcome CheckOrCalibrate(const SessionEnv& env, const BusOptions& options, Bus& bus,
                                    const CalibrationSettings& cal, bool calibrate, RecordFile* record,
                                    CalibrationEvents& events)
{
    CalibrationOutcome outcome;
    CalibrationRun& run = outcome.run;
    const std::optional<ToleranceText> tolerance = ParseTolerance(cal.tolerance);
    if (!tolerance) {
        outcome.refused = Failure{FailureKind::Refused, "the tolerance \"" + cal.tolerance + "\" is not a number"};
        return outcome;
    }
    // A cancel stops the session before its next exchange: no trim goes out after it.
    ModuleSession session(*bus.master, options.address, true, &env.cancellation);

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
        outcome.refused = Failure{failure->kind, "no module to measure at " + run.port + ", address " +
                                                     std::to_string(run.address) + ": " + failure->message};
        return outcome;
    }
    const ModuleFacts& module = std::get<ModuleFacts>(facts);
    run.id = module.id;
    run.sensor = module.sensor;
    run.lower = module.lower;
    run.upper = module.upper;
    run.offsetBefore = module.offset;
    run.offsetAfter = module.offset; // until a trim goes out
    if (module.sensorPosition < 0) {
        outcome.refused = Failure{FailureKind::Refused,
                                  "the module's sensor type is " + module.sensor +
                                      ", which the tool does not know: its reading cannot be taken or trimmed. Set "
                                      "the sensor type (set sensor=K, say) and run again. Nothing was measured"};
        return outcome;
    }
    const ReadingSource source = ReadingSourceOf(module.sensorPosition);
    if (calibrate && source.analog) {
        outcome.refused = Failure{FailureKind::Refused, "calibrate trims the temperature offset, which does not move "
                                                        "ad-ch1's " + module.sensor + " signal; check measures it. "
                                                        "Nothing was written"};
        return outcome;
    }

    // The unit is the reading's own: °C, or the signal's as the first reading shows it.
    run.unit = "°C";
    if (source.analog) {
        const ReadOutcome first = session.read(*FindParameter(source.parameter));
        if (first.failure) {
            outcome.refused = first.failure;
            return outcome;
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
        run.lower = NumberText(signal->lower);
        run.upper = NumberText(signal->upper);
    }
    run.toleranceValue = ToleranceValue(*tolerance, run.span.lower, run.span.upper);

    PointMeasuring measuring(env, cal, events, session, source, run.unit);
    measuring.setTolerance(run.toleranceValue);
    for (const double reference : cal.points) {
        // Every point asked for is kept; once one could not be measured, the rest are not.
        std::optional<PointMeasurement> found;
        if (!measuring.failure())
            found = measuring.measure(reference, kAsFound);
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
            events.trimNotWritten(*run.note);
        } else if (found == Decision::Fail && !trim.changesOffset) {
            run.note = BelowResolutionNote(error);
            events.trimNotWritten(*run.note);
        } else if (found == Decision::Fail) {
            // The intent is on the disk before the write: a run killed after it leaves a
            // record that the offset was being changed, and from what.
            if (record && !AppendSealed(*record, run.intentJson(trim.text))) {
                failure = Failure{FailureKind::Other, "cannot append the record to " + record->path() +
                                                       "; the offset was not written"};
            } else {
                events.trimWriting(trim.text, module.offset);
                const WriteOutcome written =
                    session.write(std::get<PlannedWrite>(PlanSet(*FindParameter("offset"), trim.text, options.address)));
                failure = written.failure;
                if (written.exchange.attempts > 0) { // it went out: what the module holds is asked again
                    run.asLeftAsked = true;
                    run.trimmed = written.exchange.outcome == ExchangeOutcome::Answer;
                    run.offsetAfter = OffsetAfterTrim(written);
                    if (written.verified)
                        events.trimVerified(trim.text);
                }
            }
        } else if (found == Decision::Pass) {
            run.note = kAsFoundIsAsLeft;
        } else {
            run.note = "not trimmed: the reading did not settle at " + NumberText(trimPoint.reference) + " " + run.unit;
        }
        for (CalibrationPoint& point : run.points) {
            if (run.asLeftAsked && !failure) {
                point.asLeft = measuring.measure(point.reference, kAsLeft);
                failure = measuring.failure();
            }
        }
    }
    run.interrupted = measuring.stoppedByOperator() || (failure && failure->kind == FailureKind::Interrupted);

    std::optional<Failure> settingsFailure;
    if (!run.interrupted) {
        run.settings = SettingsAsLeft(session, settingsFailure);
        if (run.settings.contains("offset") && run.settings["offset"].is_string())
            run.offsetAfter = run.settings["offset"].get<std::string>();
    }
    if (failure && !run.note)
        run.note = failure->message;
    outcome.failure = failure;
    outcome.settingsFailure = settingsFailure;

    // A run that ended before its first point, with the module untouched, has nothing to keep.
    const bool worthKeeping = run.asLeftAsked || std::any_of(run.points.begin(), run.points.end(),
                                                             [](const CalibrationPoint& p) { return p.asFound; });
    if (record && worthKeeping) {
        outcome.recorded = AppendSealed(*record, run.json());
        outcome.recordLost = !outcome.recorded;
    }
    return outcome;
}

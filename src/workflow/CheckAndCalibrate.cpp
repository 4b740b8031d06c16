/*
 * Runs one check or calibrate against a module through a ModuleSession. It rejects bad settings
 * before anything is sent, then reads the module's id, sensor, limits and offset and derives from
 * them the unit, the span and the tolerance values. PointMeasuring measures every planned point as
 * found: it asks the operator through CalibrationEvents, reads on a 250 ms schedule and stops once
 * the SettlingDetector leaves Settling. For calibrate, the first point's decision chooses whether
 * to trim; an intent line is appended before the offset write, and once a write has gone out every
 * point is measured again as left. Unless the run was interrupted, the settings as left are read,
 * and the run's line is appended when a point was measured or a trim was sent.
 */
#include "CheckAndCalibrate.h"

#include "Commissioning.h"
#include "records/Checksum.h"
#include "records/Timestamps.h"
#include "session/ModuleSession.h"

#include <Version.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace {

// Ten years: no instrument goes longer between calibrations.
constexpr int kLongestIntervalMonths = 120;

// How often the reading is taken while a point settles: a read takes some 20 ms at
// 9600 baud, and four a second give a settled window of 10 s forty readings.
constexpr std::chrono::milliseconds kReadingPeriod{250};

// What a run found out about the module before measuring.
struct ModuleFacts {
    // The first raw word of the id reading.
    std::uint16_t id = 0;
    std::string sensor;
    // The list position of the sensor reading, or -1 when the reading gave none; CheckOrCalibrate
    // refuses to measure in that case.
    int sensorPosition = -1;
    std::string lower;
    std::string upper;
    std::string offset;
    // The offset's first raw word read as a signed 16-bit value; NewOffset starts the trim from
    // it.
    int offsetTenths = 0;
};

// Reads all five parameters in one readMany and picks the results by position, so the order of the
// name list must match indices 0 to 4. Any read that failed, or that has no text or no raw words,
// ends it with a Failure. That check is what lets front() and the text dereferences below go
// ahead.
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
    // The cast through int16_t makes a raw word above 32767 negative: 65535 becomes -1.
    facts.offsetTenths = static_cast<std::int16_t>(reads[4].reading.raw.front());
    return facts;
}

// The settings as left, as `read` shows them: every parameter that can be set and read.
Json SettingsAsLeft(ModuleSession& session, std::optional<Failure>& failure)
{
    // Only parameters that are both readable and settable are kept, so the record holds settings
    // and not live readings.
    std::vector<const Parameter*> settings;
    for (const Parameter* p : ReadableParameters()) {
        if (IsSettable(*p))
            settings.push_back(p);
    }
    Json values = Json::object();
    for (const ReadOutcome& read : session.readMany(settings)) {
        // A failed read is skipped and the rest still go in. Only the first failure is kept in the
        // caller's out-parameter, and one the caller already holds is left alone.
        if (read.failure) {
            if (!failure)
                failure = read.failure;
            continue;
        }
        // A read with no text is stored as JSON null, so the name still appears in the object.
        values[std::string(read.parameter->name)] = read.reading.text ? Json(*read.reading.text) : Json(nullptr);
    }
    return values;
}

// Measures points one at a time for one run. It shares one failure slot across calls: once
// failure() is set, CheckOrCalibrate measures no further points.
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
    std::optional<PointMeasurement> measure(const PlannedPoint& point, const char* stage)
    {
        const std::string pointText = NumberText(point.reference) + " " + unit_;
        // A refusal at the prompt stops the run. It counts as Interrupted when a cancel is
        // pending, else as Other, and either way it is marked as stopped by the operator.
        if (!events_.referenceSet(stage, point, unit_)) {
            failure_ = Failure{cancelled() ? FailureKind::Interrupted : FailureKind::Other,
                               "interrupted before the point " + pointText};
            stoppedByOperator_ = true;
            return std::nullopt;
        }
        // A new detector for each point, so no readings carry over from the point before.
        SettlingDetector detector(SettleRule{settings_.band, settings_.settleSeconds, settings_.settleTimeoutSeconds});
        const auto start = env_.clock.steadyNow();
        // n counts readings. The n-th reading is due at start + n × 250 ms, so the pace holds
        // however long a read takes: a read that ends 20 ms after start sleeps 230 ms. A read that
        // overruns its slot gets no sleep.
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
            // Any state other than Settling (settled or given up) ends the loop. The reading that
            // ended it is not passed to reading(); it only goes into the measurement.
            if (detector.add({seconds, *value}) != SettlingDetector::State::Settling)
                break;
            events_.reading(stage, point, unit_, detector);
            const auto next = start + kReadingPeriod * n;
            const auto now = env_.clock.steadyNow();
            if (next > now)
                env_.clock.sleepFor(std::chrono::duration_cast<std::chrono::microseconds>(next - now));
        }
        const PointMeasurement measured = detector.measurement();
        // The decision is judged against the values from setJudging; before that call both are 0.
        events_.pointMeasured(stage, point, unit_, measured,
                              DecisionOf(measured, point.reference, tolerance_, uncertainty_));
        return measured;
    }

    // Must be called before measure, or every pointMeasured decision is made against a zero
    // tolerance and uncertainty.
    void setJudging(double tolerance, double uncertainty)
    {
        tolerance_ = tolerance;
        uncertainty_ = uncertainty;
    }
    const std::optional<Failure>& failure() const { return failure_; }
    // Cancelled, or stopped at a prompt.
    bool stoppedByOperator() const { return stoppedByOperator_ || cancelled(); }

private:
    bool cancelled() const { return env_.cancellation.requested(); }

    // Reports the stop and sets an Interrupted failure only when a cancel has been requested;
    // otherwise it has no effect.
    bool interruptedAt(const std::string& pointText)
    {
        if (!cancelled())
            return false;
        events_.pointStopped();
        failure_ = Failure{FailureKind::Interrupted, "interrupted at the point " + pointText};
        return true;
    }

    // An analog source is judged by its converted text and any other by its plain text. A failed
    // read, a missing text or text that does not parse as a reading sets the failure and gives
    // nothing.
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
    double uncertainty_ = 0;
    // Overwritten by each failing call. The callers stop measuring as soon as it is set, so it
    // holds the failure that stopped the run.
    std::optional<Failure> failure_;
    // Set only by a refusal at the prompt; stoppedByOperator() also counts a pending cancel.
    bool stoppedByOperator_ = false;
};

// What the module holds after a trim that went out: what it read back, else unknown.
std::string OffsetAfterTrim(const WriteOutcome& written)
{
    // Uses the read-back text only when the read-back exists, did not fail and shows text.
    // Everything else, including no read-back at all, gives "unknown".
    if (written.readBack && !written.readBack->failure && written.readBack->reading.text)
        return *written.readBack->reading.text;
    return "unknown";
}

} // namespace

// The procedure text quotes the band and settle time in NumberText's default form: band 0.05 and
// 10 s give "within 0.05 for 10 s".
std::string DefaultProcedure(const CalibrationSettings& settings, bool calibrate)
{
    std::string text = std::string("velt4410 comparison procedure, version ") + kProjectVersion +
                       ": the module's reading against the reference at each point, taken once it stays within " +
                       NumberText(settings.band) + " for " + NumberText(settings.settleSeconds) + " s";
    if (settings.upAndDown)
        text += ", rising then falling";
    if (calibrate)
        text += settings.adjustAlways ? "; the offset trimmed at the first point"
                                      : "; the offset trimmed at the first point when it does not pass";
    return text;
}

// Checks run in a fixed order and only the first issue is returned. The tolerance is always
// checked; the uncertainty and the hysteresis limit are checked only when given.
std::optional<SettingsIssue> SettingsIssueOf(const CalibrationSettings& cal)
{
    using Field = SettingsField;
    const auto amountProblem = [](Field field, const std::string& option,
                                  const std::string& text) -> std::optional<SettingsIssue> {
        if (ParseTolerance(text))
            return std::nullopt;
        return SettingsIssue{field, option + " takes a number in the reading's unit (0.2) or a share of the span "
                                             "(0.25%), not \"" + text + "\""};
    };
    if (auto problem = amountProblem(Field::Tolerance, "--tolerance", cal.tolerance))
        return problem;
    if (!cal.uncertainty.empty()) {
        if (auto problem = amountProblem(Field::Uncertainty, "--reference-uncertainty", cal.uncertainty))
            return problem;
    }
    if (!cal.hysteresisLimit.empty()) {
        if (auto problem = amountProblem(Field::HysteresisLimit, "--hysteresis-limit", cal.hysteresisLimit))
            return problem;
        // A hysteresis limit without up and down is rejected, since only rising and falling points
        // give a hysteresis.
        if (!cal.upAndDown)
            return SettingsIssue{Field::HysteresisLimit,
                                 "--hysteresis-limit judges the hysteresis, which only --up-down measures"};
    }
    // Exactly one of the two point lists must be filled.
    if (cal.points.empty() && cal.percentPoints.empty())
        return SettingsIssue{Field::Points, "give the reference values with --point or --points"};
    if (!cal.points.empty() && !cal.percentPoints.empty())
        return SettingsIssue{Field::Points,
                             "give the points either in the reading's unit or as shares of the span, not both"};
    for (const double point : cal.points) {
        if (!std::isfinite(point))
            return SettingsIssue{Field::Points, "--point takes a number in the reading's unit, not " + NumberText(point)};
    }
    for (const double percent : cal.percentPoints) {
        // The bounds are inclusive, so 0 and 100 pass. NaN and infinity fail isfinite before the
        // comparisons.
        if (!std::isfinite(percent) || percent < 0 || percent > 100)
            return SettingsIssue{Field::PointShare,
                                 "a point as a share of the span is 0 to 100 %, not " + NumberText(percent)};
    }
    // A settle window longer than the timeout can never be met, so it is rejected outright.
    if (cal.settleSeconds > cal.settleTimeoutSeconds)
        return SettingsIssue{Field::Settling, "--settle " + NumberText(cal.settleSeconds) +
                                                  " is longer than --settle-timeout " +
                                                  NumberText(cal.settleTimeoutSeconds) + ": no point could ever settle"};
    // An absent interval passes; a given one must be 1 to 120 months.
    if (cal.intervalMonths && (*cal.intervalMonths < 1 || *cal.intervalMonths > kLongestIntervalMonths))
        return SettingsIssue{Field::Interval, "--interval-months takes 1 to " + std::to_string(kLongestIntervalMonths) +
                                                  " months, not " + std::to_string(*cal.intervalMonths)};
    return std::nullopt;
}

std::optional<std::string> SettingsProblem(const CalibrationSettings& cal)
{
    if (auto issue = SettingsIssueOf(cal))
        return std::move(issue->text);
    return std::nullopt;
}

// A negative decimals value keeps the stream's default formatting, so 0.05 prints "0.05". Decimals
// 3 switches to fixed notation, so 0.8 prints "0.800".
std::string NumberText(double value, int decimals)
{
    std::ostringstream text;
    if (decimals >= 0)
        text << std::fixed << std::setprecision(decimals);
    text << value;
    return text.str();
}

// The plus sign goes only on values above zero. Negatives already carry their minus, and zero gets
// no sign: 0.8 with 3 decimals gives "+0.800", 0 gives "0.000".
std::string SignedText(double value, int decimals)
{
    return (value > 0 ? "+" : "") + NumberText(value, decimals);
}

// Walks the points in order and explains the first one whose final decision equals the run's
// result.
std::string VerdictText(const CalibrationRun& run)
{
    // The point that decides the result, as Overall() picks it: the first hard one, else
    // the first within the uncertainty.
    const Decision result = run.result();
    for (const CalibrationPoint& point : run.points) {
        const Decision decision = run.finalDecision(point);
        if (decision != result)
            continue;
        const std::string where = " at " + NumberText(point.reference) + " " + run.unit;
        if (decision == Decision::DidNotSettle)
            return "did not settle" + where;
        if (decision == Decision::NotMeasured)
            return "not measured" + where;
        // The as-left measurement is preferred when the point has one; otherwise the as-found one
        // is used. The decisions handled above do not reach this line.
        const PointMeasurement& m = point.asLeft ? *point.asLeft : *point.asFound;
        const std::string uncertainty =
            run.uncertaintyValue > 0 ? ", uncertainty ±" + NumberText(run.uncertaintyValue) : "";
        // Fail reads as "out of tolerance"; every other decision uses DecisionText.
        return (decision == Decision::Fail ? "out of tolerance" : DecisionText(decision)) + where + ": error " +
               SignedText(ErrorOf(m, point.reference), 3) + ", tolerance ±" + NumberText(run.toleranceValue) +
               uncertainty;
    }
    // No point matched the result, so the hysteresis of the final stage is searched for a value
    // past its limit.
    for (const CalibrationRun::HysteresisAt& at : run.hysteresis(run.asLeftAsked)) {
        if (at.hysteresis.decision == HysteresisDecision::Fail)
            return "hysteresis past its limit at " + NumberText(at.reference) + " " + run.unit + ": " +
                   SignedText(*at.hysteresis.value, 3) + ", limit ±" + NumberText(run.hysteresisLimitValue);
    }
    return "no point passed";
}

CalibrationOutcome CheckOrCalibrate(const SessionEnv& env, const BusOptions& options, Bus& bus,
                                    const CalibrationSettings& cal, bool calibrate, RecordFile* record,
                                    CalibrationEvents& events)
{
    CalibrationOutcome outcome;
    CalibrationRun& run = outcome.run;
    // Bad settings are refused before the session is opened, so nothing goes out on the bus.
    if (const auto problem = SettingsProblem(cal)) {
        outcome.refused = Failure{FailureKind::Refused, *problem + "; nothing was sent"};
        return outcome;
    }
    // SettingsProblem has already confirmed that this parses, which the later dereferences rely
    // on.
    const std::optional<ToleranceText> tolerance = ParseTolerance(cal.tolerance);
    // A cancel stops the session before its next exchange: no trim goes out after it.
    ModuleSession session(*bus.master, options.address, true, &env.cancellation);

    run.calibrate = calibrate;
    run.time = env.clock.wallNow();
    run.port = bus.port;
    run.address = options.address;
    run.run = RunId(run.time, ModuleTarget{"", run.port, run.address, {}});
    run.line = LineText(LineOf(options));
    // The first ten characters of the ISO timestamp are the run's date, used for the due-date
    // check and the next calibration.
    const std::string today = IsoTimestamp(run.time).substr(0, 10);
    run.reference = cal.reference;
    run.referenceSerial = cal.referenceSerial;
    run.referenceCert = cal.referenceCert;
    run.referenceDue = cal.referenceDue;
    // A due date that cannot be judged counts as not overdue.
    run.referenceOverdue = ReferenceOverdue(cal.referenceDue, today).value_or(false);
    run.tag = cal.tag;
    run.location = cal.location;
    run.customer = cal.customer;
    run.procedure = cal.procedure.empty() ? DefaultProcedure(cal, calibrate) : cal.procedure;
    run.by = cal.by;
    run.role = cal.role;
    run.ambient = cal.ambient;
    run.intervalMonths = cal.intervalMonths;
    if (cal.intervalMonths)
        run.nextCalibration = MonthsAfter(today, *cal.intervalMonths).value_or("");
    run.tolerance = *tolerance;
    run.uncertainty = ParseTolerance(cal.uncertainty);
    run.hysteresisLimit = ParseTolerance(cal.hysteresisLimit);
    run.upAndDown = cal.upAndDown;
    run.adjustAlways = cal.adjustAlways;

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
    // Until a trim goes out, the offset after is the offset before.
    run.offsetAfter = module.offset; // until a trim goes out
    if (module.sensorPosition < 0) {
        outcome.refused = Failure{FailureKind::Refused,
                                  "the module's sensor type is " + module.sensor +
                                      ", which the tool does not know: its reading cannot be taken or trimmed. Set "
                                      "the sensor type (set sensor=K, say) and run again. Nothing was measured"};
        return outcome;
    }
    const ReadingSource source = ReadingSourceOf(module.sensorPosition);
    // A trim does not move an analog signal, so calibrate is refused for analog sources; check
    // still measures them.
    if (calibrate && source.analog) {
        outcome.refused = Failure{FailureKind::Refused, "calibrate trims the temperature offset, which does not move "
                                                        "ad-ch1's " + module.sensor + " signal; check measures it. "
                                                        "Nothing was written"};
        return outcome;
    }

    // The unit is the reading's own: °C, or the signal's as the first reading shows it.
    run.unit = "°C";
    // An analog signal's unit comes from one extra reading. A converted text that does not parse
    // leaves the unit empty, and a failed read refuses the run.
    if (source.analog) {
        const ReadOutcome first = session.read(*FindParameter(source.parameter));
        if (first.failure) {
            outcome.refused = first.failure;
            return outcome;
        }
        const auto value = first.reading.converted ? ParseReading(*first.reading.converted) : std::nullopt;
        run.unit = value ? value->unit : "";
    }
    // A limit that does not parse gives the value of a default ReadingValue.
    run.span = ToleranceSpan{ParseReading(module.lower).value_or(ReadingValue{}).value,
                             ParseReading(module.upper).value_or(ReadingValue{}).value, false};
    // For a signal type, the span and the shown limits become the signal's range, and the module's
    // scaled limits move into scale.
    if (const auto signal = SignalSpanOf(module.sensorPosition)) {
        // The reading is the signal: its range, not the scaled limits, is the point's scale.
        run.span = *signal;
        run.scale = std::pair{module.lower, module.upper};
        run.lower = NumberText(signal->lower);
        run.upper = NumberText(signal->upper);
    }
    // Every "%" amount becomes a value in the reading's unit against the span chosen above, so the
    // span must be settled before this point.
    run.toleranceValue = ToleranceValue(*tolerance, run.span.lower, run.span.upper);
    if (run.uncertainty)
        run.uncertaintyValue = ToleranceValue(*run.uncertainty, run.span.lower, run.span.upper);
    if (run.hysteresisLimit)
        run.hysteresisLimitValue = ToleranceValue(*run.hysteresisLimit, run.span.lower, run.span.upper);
    // The warning is both kept on the record and told to the front end, once and before any point.
    if (const auto warning = UncertaintyRatioWarning(run.toleranceValue, run.uncertaintyValue, run.unit)) {
        run.warnings.push_back(*warning);
        events.warning(*warning);
    }

    std::vector<PlannedPoint> given;
    for (const double reference : cal.points)
        given.push_back({reference, std::nullopt, Direction::None});
    // Percent points are turned into references across the span, and the percent is kept for the
    // record.
    for (const double percent : cal.percentPoints)
        given.push_back({PointAtShare(percent, run.span.lower, run.span.upper), percent, Direction::None});
    // With up and down, the sequence adds the falling pass and the direction of each point.
    const std::vector<PlannedPoint> sequence = PointSequence(given, cal.upAndDown);

    PointMeasuring measuring(env, cal, events, session, source, run.unit);
    measuring.setJudging(run.toleranceValue, run.uncertaintyValue);
    // Every planned point gets an entry even when it was not measured, so run.points[i] always
    // matches sequence[i], which the as-left loop relies on.
    for (const PlannedPoint& planned : sequence) {
        // Every point asked for is kept; once one could not be measured, the rest are not.
        std::optional<PointMeasurement> found;
        if (!measuring.failure())
            found = measuring.measure(planned, kAsFound);
        run.points.push_back({planned.reference, found, std::nullopt, planned.percent, planned.direction});
    }

    std::optional<Failure> failure = measuring.failure();
    if (calibrate && !failure) {
        // With no failure, each measure call returned a measurement, so the first point has an
        // as-found value to dereference.
        const CalibrationPoint& trimPoint = run.points.front();
        const double error = ErrorOf(*trimPoint.asFound, trimPoint.reference);
        const Decision found = run.decision(trimPoint.asFound, trimPoint.reference);
        // Works out the new offset text from the raw offset and the error, and reports whether it
        // is within range and whether it changes the offset.
        const OffsetTrim trim = NewOffset(module.offsetTenths, error);
        // A pass that the uncertainty cannot confirm is trimmed too: the reading is
        // nearer the tolerance's edge than the measurement can tell apart.
        const bool wanted = found == Decision::Fail || found == Decision::FailWithinUncertainty ||
                            found == Decision::PassWithinUncertainty ||
                            (found == Decision::Pass && cal.adjustAlways);
        // A trim that is wanted but cannot be applied (out of range, or below resolution) is noted
        // and not written, and no as-left pass follows.
        if (wanted && !trim.withinRange) {
            run.note = BeyondTrimNote(trim);
            events.trimNotWritten(*run.note);
        } else if (wanted && !trim.changesOffset) {
            run.note = BelowResolutionNote(error);
            events.trimNotWritten(*run.note);
        } else if (wanted) {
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
                // A request that went out, even one with no answer, may have changed the module,
                // so the as-left pass is asked for. trimmed is set only when the module answered.
                if (written.exchange.attempts > 0) { // it went out: what the module holds is asked again
                    run.asLeftAsked = true;
                    run.trimmed = written.exchange.outcome == ExchangeOutcome::Answer;
                    run.offsetAfter = OffsetAfterTrim(written);
                    if (written.verified)
                        events.trimVerified(trim.text);
                }
            }
        } else if (found == Decision::Pass) {
            // The remaining case is a decision that wants no trim: did not settle.
            run.note = kAsFoundIsAsLeft;
        } else {
            run.note = "not trimmed: the reading did not settle at " + NumberText(trimPoint.reference) + " " + run.unit;
        }
        // The as-left pass measures the same planned points again and stops at the first failure,
        // leaving asLeft empty for the points after it.
        for (std::size_t i = 0; i < run.points.size(); ++i) {
            if (run.asLeftAsked && !failure) {
                run.points[i].asLeft = measuring.measure(sequence[i], kAsLeft);
                failure = measuring.failure();
            }
        }
    }
    // A refusal at a prompt, a pending cancel and an Interrupted failure all mark the run as
    // interrupted.
    run.interrupted = measuring.stoppedByOperator() || (failure && failure->kind == FailureKind::Interrupted);

    std::optional<Failure> settingsFailure;
    // After an interruption, nothing more is read from the module.
    if (!run.interrupted) {
        run.settings = SettingsAsLeft(session, settingsFailure);
        // An offset read back with the settings replaces the one from the write's read-back,
        // including "unknown".
        if (run.settings.contains("offset") && run.settings["offset"].is_string())
            run.offsetAfter = run.settings["offset"].get<std::string>();
    }
    // A note already set (the trim's) is kept; otherwise the failure's message becomes the note.
    if (failure && !run.note)
        run.note = failure->message;
    outcome.failure = failure;
    outcome.settingsFailure = settingsFailure;

    // A run that ended before its first point, with the module untouched, has nothing to keep.
    const bool worthKeeping = run.asLeftAsked || std::any_of(run.points.begin(), run.points.end(),
                                                             [](const CalibrationPoint& p) { return p.asFound; });
    if (record && worthKeeping) {
        outcome.recorded = AppendSealed(*record, run.json());
        // recordLost is raised only for a run worth keeping whose line could not be appended;
        // without a record file both flags stay false.
        outcome.recordLost = !outcome.recorded;
    }
    return outcome;
}

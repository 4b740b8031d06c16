/*
 * Turns a calibration run's points and settings into decisions and a JSON record. Each stage of a
 * point is judged by DecisionOf against the run's tolerance and uncertainty values. Hysteresis
 * pairs rising and falling points that share a reference. A stage's result folds the point
 * decisions, plus a Fail for each failing hysteresis, through Overall. `json` builds the full
 * record, and `intentJson` reuses it without the outcome fields.
 */
#include "CalibrationRecord.h"

#include "records/Timestamps.h"

namespace {

Json TextOrNull(const std::string& text)
{
    // An empty text is written as null, not as "".
    return text.empty() ? Json(nullptr) : Json(text);
}

Json ToleranceLikeJson(const std::optional<ToleranceText>& given, double value)
{
    // Null when nothing was given, so an absent uncertainty or hysteresis limit shows as null
    // rather than as its default value.
    return given ? Json{{"given", given->given}, {"value", value}} : Json(nullptr);
}

Json HysteresisJson(const Hysteresis& hysteresis)
{
    return {{"value", hysteresis.value ? Json(*hysteresis.value) : Json(nullptr)},
            {"decision", HysteresisDecisionText(hysteresis.decision)}};
}

// "in tolerance", "out of tolerance", "not measured": a stage's condition.
std::string ConditionOf(Decision decision)
{
    // "not measured" keeps its own text. Every other decision that is not a pass, "did not settle"
    // included, is "out of tolerance".
    if (decision == Decision::NotMeasured)
        return DecisionText(decision);
    return Passes(decision) ? "in tolerance" : "out of tolerance";
}

} // namespace

Decision CalibrationRun::decision(const std::optional<PointMeasurement>& stage, double reference) const
{
    // A stage that was never measured is NotMeasured and is not judged.
    return stage ? DecisionOf(*stage, reference, toleranceValue, uncertaintyValue) : Decision::NotMeasured;
}

Decision CalibrationRun::finalDecision(const CalibrationPoint& point) const
{
    // The as-left stage is judged when it was measured, or when it was asked for even though it is
    // missing; in that case the point is NotMeasured even if its as-found passed. Otherwise the
    // as-found stage is judged.
    return decision(point.asLeft || asLeftAsked ? point.asLeft : point.asFound, point.reference);
}

std::vector<CalibrationRun::HysteresisAt> CalibrationRun::hysteresis(bool asLeft) const
{
    std::vector<HysteresisAt> found;
    // Without a given limit, HysteresisOf gets nothing and reports "not judged".
    const std::optional<double> limit =
        hysteresisLimit ? std::optional<double>(hysteresisLimitValue) : std::nullopt;
    for (const CalibrationPoint& rising : points) {
        if (rising.direction != Direction::Up)
            continue;
        for (const CalibrationPoint& falling : points) {
            // References are compared exactly. Each Up/Down pair at an equal reference gives one
            // entry, so two Down points at one reference give two entries.
            if (falling.direction == Direction::Down && falling.reference == rising.reference) {
                found.push_back({rising.reference, rising.percent,
                                 asLeft ? HysteresisOf(rising.asLeft, falling.asLeft, limit)
                                        : HysteresisOf(rising.asFound, falling.asFound, limit)});
            }
        }
    }
    return found;
}

Decision CalibrationRun::stageResult(bool asLeft) const
{
    std::vector<Decision> decisions;
    for (const CalibrationPoint& point : points)
        decisions.push_back(decision(asLeft ? point.asLeft : point.asFound, point.reference));
    // Only a failing hysteresis weighs on the stage; "not judged" and "not measured" add nothing.
    for (const HysteresisAt& at : hysteresis(asLeft)) {
        if (at.hysteresis.decision == HysteresisDecision::Fail)
            decisions.push_back(Decision::Fail);
    }
    return Overall(decisions);
}

Decision CalibrationRun::result() const
{
    // Overall of no decisions would give NotMeasured; a run without points is reported as Fail
    // instead.
    if (points.empty())
        return Decision::Fail; // nothing measured is no pass
    std::vector<Decision> decisions;
    for (const CalibrationPoint& point : points)
        decisions.push_back(finalDecision(point));
    // Hysteresis is taken from the as-left stage only when as-left was asked. The points, in
    // contrast, use as-left whenever it exists.
    for (const HysteresisAt& at : hysteresis(asLeftAsked)) {
        if (at.hysteresis.decision == HysteresisDecision::Fail)
            decisions.push_back(Decision::Fail);
    }
    return Overall(decisions);
}

std::string CalibrationRun::conditionReceived() const
{
    return ConditionOf(stageResult(false));
}

std::string CalibrationRun::conditionReturned() const
{
    // Without an as-left stage the instrument went back as it was found, so the returned condition
    // is the received one.
    return ConditionOf(asLeftAsked ? stageResult(true) : stageResult(false));
}

std::string CalibrationRun::resultText() const
{
    // An interrupted run reports "interrupted" whatever its decisions.
    return interrupted ? "interrupted" : DecisionText(result());
}

Json CalibrationRun::json() const
{
    // Stands in for a missing stage and holds only the decision.
    const Json notMeasured = {{"decision", DecisionText(Decision::NotMeasured)}};
    Json pointsJson = Json::array();
    // Each stage carries its own error and decision, computed here from the reference, and repeats
    // the run's uncertainty value.
    const auto measurementJson = [&](const PointMeasurement& m, double reference) {
        return Json{{"settled", m.settled},
                    {"mean", m.mean},
                    {"spread", m.spread},
                    {"count", m.count},
                    {"settle-seconds", m.settleSeconds},
                    {"readings", m.chartReadings},
                    {"error", ErrorOf(m, reference)},
                    {"uncertainty", uncertaintyValue},
                    {"decision", DecisionText(decision(m, reference))}};
    };
    for (const CalibrationPoint& point : points) {
        Json entry = {{"reference", point.reference},
                      {"as-found", point.asFound ? measurementJson(*point.asFound, point.reference) : notMeasured}};
        if (point.percent)
            entry["percent"] = *point.percent;
        if (point.direction != Direction::None)
            entry["direction"] = DirectionText(point.direction);
        // "as-left" is left out only when it was neither measured nor asked for.
        if (point.asLeft)
            entry["as-left"] = measurementJson(*point.asLeft, point.reference);
        else if (asLeftAsked)
            entry["as-left"] = notMeasured;
        pointsJson.push_back(entry);
    }
    Json hysteresisJson = Json::array();
    // Computed once, before the loop. An as-found entry takes the as-left hysteresis at the same
    // reference; when several match, the last one is kept.
    const std::vector<HysteresisAt> asLeftHysteresis = hysteresis(true);
    for (const HysteresisAt& at : hysteresis(false)) {
        Json entry = {{"reference", at.reference}, {"as-found", HysteresisJson(at.hysteresis)}};
        if (at.percent)
            entry["percent"] = *at.percent;
        if (asLeftAsked) {
            for (const HysteresisAt& left : asLeftHysteresis) {
                if (left.reference == at.reference)
                    entry["as-left"] = HysteresisJson(left.hysteresis);
            }
        }
        hysteresisJson.push_back(entry);
    }
    Json toleranceJson = {{"given", tolerance.given}, {"value", toleranceValue}};
    // The span is recorded only for a "%" tolerance, since only that tolerance depends on it.
    if (tolerance.percentOfSpan) {
        toleranceJson["span"] = {{"of", span.ofSignal ? "signal" : "range limits"},
                                 {"lower", span.lower},
                                 {"upper", span.upper}};
    }
    Json record = {{"kind", "calibration"}, {"command", calibrate ? "calibrate" : "check"}};
    // The "run" key is left out when there is no run text.
    if (!run.empty())
        record["run"] = run;
    record.update(Json{{"time", IsoTimestamp(time)},
                       {"port", port},
                       {"address", address},
                       {"line", line},
                       {"id", id ? Json(*id) : Json(nullptr)},
                       {"sensor", sensor},
                       {"unit", unit},
                       {"range", {{"lower", lower}, {"upper", upper}}}});
    if (scale)
        record["scale"] = {{"lower", scale->first}, {"upper", scale->second}};
    // Null in the record when there is no uncertainty.
    const std::optional<double> ratio = UncertaintyRatio(toleranceValue, uncertaintyValue);
    record.update(Json{{"settings", settings},
                       {"tag", TextOrNull(tag)},
                       {"location", TextOrNull(location)},
                       {"customer", TextOrNull(customer)},
                       {"reference", TextOrNull(reference)},
                       {"reference-serial", TextOrNull(referenceSerial)},
                       {"reference-cert", TextOrNull(referenceCert)},
                       {"reference-due", TextOrNull(referenceDue)}});
    // The key appears only when the reference is overdue, never as false.
    if (referenceOverdue)
        record["reference-overdue"] = true;
    record.update(Json{{"procedure", procedure},
                       {"by", TextOrNull(by)},
                       {"role", TextOrNull(role)},
                       {"ambient", TextOrNull(ambient)},
                       {"interval-months", intervalMonths ? Json(*intervalMonths) : Json(nullptr)},
                       {"next-calibration", TextOrNull(nextCalibration)},
                       {"tolerance", toleranceJson},
                       {"uncertainty", ToleranceLikeJson(uncertainty, uncertaintyValue)},
                       {"tur", ratio ? Json(*ratio) : Json(nullptr)},
                       {"warnings", warnings},
                       {"up-down", upAndDown},
                       {"hysteresis-limit", ToleranceLikeJson(hysteresisLimit, hysteresisLimitValue)},
                       {"adjust-always", adjustAlways},
                       {"offset", {{"before", TextOrNull(offsetBefore)}, {"after", TextOrNull(offsetAfter)}}},
                       {"points", pointsJson},
                       {"hysteresis", hysteresisJson},
                       {"trimmed", trimmed},
                       {"condition",
                        {{"received", conditionReceived()}, {"adjusted", trimmed}, {"returned", conditionReturned()}}},
                       {"note", note ? Json(*note) : Json(nullptr)},
                       {"result", resultText()}});
    return record;
}

Json CalibrationRun::intentJson(const std::string& writingOffset) const
{
    // Starts from the full record and drops what is known only after the trim: settings, trimmed,
    // result, note and condition. The offset then shows the value about to be written in place of
    // "after".
    Json record = json();
    record.erase("settings");
    record.erase("trimmed");
    record.erase("result");
    record.erase("note");
    record.erase("condition");
    record["offset"] = {{"before", TextOrNull(offsetBefore)}, {"writing", writingOffset}};
    // "kind" and "entry" come first, and the rest of the record is merged in after them.
    Json intent = {{"kind", "calibration"}, {"entry", "intent"}};
    intent.update(record);
    return intent;
}

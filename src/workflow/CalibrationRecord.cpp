#include "CalibrationRecord.h"

#include "records/Timestamps.h"

namespace {

Json TextOrNull(const std::string& text)
{
    return text.empty() ? Json(nullptr) : Json(text);
}

Json MeasurementJson(const PointMeasurement& m, double reference, double tolerance)
{
    return {{"settled", m.settled},
            {"mean", m.mean},
            {"spread", m.spread},
            {"count", m.count},
            {"settle-seconds", m.settleSeconds},
            {"readings", m.chartReadings},
            {"error", ErrorOf(m, reference)},
            {"decision", DecisionText(DecisionOf(m, reference, tolerance))}};
}

} // namespace

Decision CalibrationRun::finalDecision(const CalibrationPoint& point) const
{
    const std::optional<PointMeasurement>& stage =
        point.asLeft || asLeftAsked ? point.asLeft : point.asFound;
    return stage ? DecisionOf(*stage, point.reference, toleranceValue) : Decision::NotMeasured;
}

Decision CalibrationRun::result() const
{
    for (const CalibrationPoint& point : points) {
        const Decision decision = finalDecision(point);
        if (decision != Decision::Pass)
            return decision;
    }
    return points.empty() ? Decision::Fail : Decision::Pass;
}

std::string CalibrationRun::resultText() const
{
    return interrupted ? "interrupted" : DecisionText(result());
}

Json CalibrationRun::json() const
{
    const Json notMeasured = {{"decision", DecisionText(Decision::NotMeasured)}};
    Json pointsJson = Json::array();
    for (const CalibrationPoint& point : points) {
        Json entry = {{"reference", point.reference},
                      {"as-found", point.asFound ? MeasurementJson(*point.asFound, point.reference, toleranceValue)
                                                 : notMeasured}};
        if (point.asLeft)
            entry["as-left"] = MeasurementJson(*point.asLeft, point.reference, toleranceValue);
        else if (asLeftAsked)
            entry["as-left"] = notMeasured;
        pointsJson.push_back(entry);
    }
    Json toleranceJson = {{"given", tolerance.given}, {"value", toleranceValue}};
    if (tolerance.percentOfSpan) {
        toleranceJson["span"] = {{"of", span.ofSignal ? "signal" : "range limits"},
                                 {"lower", span.lower},
                                 {"upper", span.upper}};
    }
    Json record = {{"kind", "calibration"}, {"command", calibrate ? "calibrate" : "check"}};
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
    record.update(Json{{"settings", settings},
                       {"reference", TextOrNull(reference)},
                       {"reference-due", TextOrNull(referenceDue)}});
    if (referenceOverdue)
        record["reference-overdue"] = true;
    record.update(Json{{"by", TextOrNull(by)},
                       {"ambient", TextOrNull(ambient)},
                       {"tolerance", toleranceJson},
                       {"offset", {{"before", TextOrNull(offsetBefore)}, {"after", TextOrNull(offsetAfter)}}},
                       {"points", pointsJson},
                       {"trimmed", trimmed},
                       {"note", note ? Json(*note) : Json(nullptr)},
                       {"result", resultText()}});
    return record;
}

Json CalibrationRun::intentJson(const std::string& writingOffset) const
{
    Json record = json();
    record.erase("settings");
    record.erase("trimmed");
    record.erase("result");
    record.erase("note");
    record["offset"] = {{"before", TextOrNull(offsetBefore)}, {"writing", writingOffset}};
    Json intent = {{"kind", "calibration"}, {"entry", "intent"}};
    intent.update(record);
    return intent;
}

/*
 * Derives a calibration run's verdict and builds its JSON record. Each point's decision comes from
 * its as-left measurement when there is one, else from as found, and the run's result is taken
 * from those decisions in point order. json() nests each point's measurements, with their error
 * and decision against the run's tolerance value, beside the module, reference, tolerance and
 * offset fields. Empty free texts become null.
 */
#include "CalibrationRecord.h"

namespace {

Json TextOrNull(const std::string& text)
{
    return text.empty() ? Json(nullptr) : Json(text);
}

Json MeasurementJson(const PointMeasurement& m, double reference, double tolerance)
{
    // The decision stored here comes from DecisionOf with the run's tolerance value, recomputed
    // for each measurement rather than kept in it.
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
    return DecisionOf(point.asLeft ? *point.asLeft : point.asFound, point.reference, toleranceValue);
}

Decision CalibrationRun::result() const
{
    // Points are scanned in order and the first decision other than a plain Pass is returned. For
    // decisions Pass, DidNotSettle, Fail the result is DidNotSettle.
    for (const CalibrationPoint& point : points) {
        const Decision decision = finalDecision(point);
        if (decision != Decision::Pass)
            return decision;
    }
    // A run with no points at all gives Fail, never Pass.
    return points.empty() ? Decision::Fail : Decision::Pass;
}

Json CalibrationRun::json() const
{
    Json pointsJson = Json::array();
    for (const CalibrationPoint& point : points) {
        Json entry = {{"reference", point.reference},
                      {"as-found", MeasurementJson(point.asFound, point.reference, toleranceValue)}};
        // The "as-left" key appears only when the point has an as-left measurement; otherwise the
        // entry holds just reference and as-found.
        if (point.asLeft)
            entry["as-left"] = MeasurementJson(*point.asLeft, point.reference, toleranceValue);
        pointsJson.push_back(entry);
    }
    Json record = {{"kind", "calibration"},
                   {"command", calibrate ? "calibrate" : "check"},
                   {"run", run},
                   {"time", IsoTimestamp(time)},
                   {"port", port},
                   {"address", address},
                   {"line", line},
                   {"id", id ? Json(*id) : Json(nullptr)},
                   {"sensor", sensor},
                   {"unit", unit},
                   {"range", {{"lower", lower}, {"upper", upper}}},
                   {"settings", settings},
                   {"reference", TextOrNull(reference)},
                   {"reference-due", TextOrNull(referenceDue)},
                   {"by", TextOrNull(by)},
                   {"ambient", TextOrNull(ambient)},
                   {"tolerance", {{"given", tolerance.given}, {"value", toleranceValue}}},
                   {"offset", {{"before", TextOrNull(offsetBefore)}, {"after", TextOrNull(offsetAfter)}}},
                   {"points", pointsJson},
                   {"trimmed", trimmed},
                   {"note", note ? Json(*note) : Json(nullptr)},
                   {"result", DecisionText(result())}};
    return record;
}

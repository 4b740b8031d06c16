/*
 * Turns the wizard's form into CalibrationSettings. The preset picks the points, and the texts are
 * copied across. The workflow's SettingsIssueOf then checks the settings, and after it the
 * reference's due date. The first problem found ends the check. Three helpers map a workflow issue
 * back onto the form: the field it lies in, the kind of problem, and the text that field holds, so
 * the wizard can word the problem and focus the box.
 */
#include "CalibrationSetup.h"

namespace {

// Puts a workflow issue back on the form. A point issue lies in the one-point box or the typed
// list when the preset uses one, and otherwise in the preset's own points, which have no box. The
// remaining issues have no field here.
FormField FieldOf(SettingsField field, PointPreset preset)
{
    switch (field) {
    case SettingsField::Tolerance:
        return FormField::Tolerance;
    case SettingsField::Uncertainty:
        return FormField::Uncertainty;
    case SettingsField::Points:
    case SettingsField::PointShare:
        return preset == PointPreset::OnePoint ? FormField::OnePoint
               : preset == PointPreset::Typed  ? FormField::TypedPoints
                                               : FormField::Points;
    case SettingsField::HysteresisLimit:
    case SettingsField::Settling:
    case SettingsField::Interval:
        break;
    }
    return FormField::Other; // not on the form: the workflow's text says it
}

// Gives the wording a field's issue gets; fields the form does not show fall to Other, which the
// wizard words with the workflow's own text.
FormProblemKind KindOf(SettingsField field)
{
    switch (field) {
    case SettingsField::Tolerance:
    case SettingsField::Uncertainty:
        return FormProblemKind::NotAnAmount;
    case SettingsField::PointShare:
        return FormProblemKind::ShareOutOfRange;
    case SettingsField::Points:
        return FormProblemKind::NotANumber;
    case SettingsField::HysteresisLimit:
    case SettingsField::Settling:
    case SettingsField::Interval:
        break;
    }
    return FormProblemKind::Other;
}

// Returns the text the field holds, echoed back in the message; the preset's points and Other give
// an empty string.
std::string GivenIn(FormField field, const CalibrationForm& form)
{
    switch (field) {
    case FormField::OnePoint:
        return form.onePoint;
    case FormField::TypedPoints:
        return form.typedPoints;
    case FormField::Tolerance:
        return form.tolerance;
    case FormField::Uncertainty:
        return form.uncertainty;
    case FormField::ReferenceDue:
        return form.referenceDue;
    case FormField::Points:
    case FormField::Other:
        break;
    }
    return {};
}

} // namespace

// Checks in a fixed order and stops at the first problem: the points as typed, then the workflow's
// own rules on the whole settings, then the reference's due date. A due-date problem therefore
// shows only once everything else is accepted.
FormCheck CheckForm(const CalibrationForm& form, const std::string& today)
{
    FormCheck check;
    CalibrationSettings& settings = check.settings;
    // Each early return carries the settings filled so far and no workflow text.
    const auto problem = [&](FormField field, FormProblemKind kind) {
        check.problem = FormProblem{field, kind, GivenIn(field, form), {}};
        return check;
    };
    switch (form.preset) {
    case PointPreset::QuartersUpAndDown:
        settings.percentPoints = {0, 25, 50, 75, 100};
        settings.upAndDown = true;
        break;
    case PointPreset::ZeroHalfFull:
        settings.percentPoints = {0, 50, 100};
        break;
    case PointPreset::OnePoint: {
        const std::optional<double> point = ParseNumber(form.onePoint);
        if (!point)
            return problem(FormField::OnePoint, FormProblemKind::NotANumber);
        settings.points = {*point};
        break;
    }
    case PointPreset::Typed: {
        const std::optional<PointList> list = ParsePointList(form.typedPoints);
        if (!list)
            return problem(FormField::TypedPoints, FormProblemKind::NotAPointList);
        (list->percentOfSpan ? settings.percentPoints : settings.points) = list->values;
        break;
    }
    }
    settings.tolerance = form.tolerance;
    settings.uncertainty = form.uncertainty;
    settings.reference = form.reference;
    settings.referenceSerial = form.referenceSerial;
    settings.referenceCert = form.referenceCert;
    settings.referenceDue = form.referenceDue;
    settings.by = form.by;
    settings.role = form.role;
    settings.tag = form.tag;
    settings.location = form.location;
    settings.customer = form.customer;

    if (const std::optional<SettingsIssue> issue = SettingsIssueOf(settings)) {
        const FormField field = FieldOf(issue->field, form.preset);
        check.problem = FormProblem{field, field == FormField::Other ? FormProblemKind::Other : KindOf(issue->field),
                                    GivenIn(field, form), issue->text};
        return check;
    }
    // An empty due date is not checked at all; a given one must read as a date and must not be
    // overdue against `today`.
    if (!form.referenceDue.empty()) {
        const std::optional<bool> overdue = ReferenceOverdue(form.referenceDue, today);
        if (!overdue)
            return problem(FormField::ReferenceDue, FormProblemKind::NotADate);
        if (*overdue)
            return problem(FormField::ReferenceDue, FormProblemKind::Overdue);
    }
    return check;
}

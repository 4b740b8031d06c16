#pragma once
// The calibration wizard's first step as data: the form's texts turned into the
// workflow's settings, or the first problem with them and the field it is in, found
// before anything is opened or sent. The wizard words the problem itself. Plain C++.

#include "workflow/CheckAndCalibrate.h"

#include <optional>
#include <string>

// The points a technician picks from.
enum class PointPreset {
    QuartersUpAndDown, // 0/25/50/75/100 % of the span, rising then falling
    ZeroHalfFull,      // 0/50/100 %
    OnePoint,          // one value in the reading's unit
    Typed,             // "20,30,40" or "0,50,100%"
};

struct CalibrationForm {
    bool calibrate = false; // else check
    PointPreset preset = PointPreset::QuartersUpAndDown;
    std::string onePoint;
    std::string typedPoints;
    std::string tolerance;
    std::string reference;
    std::string referenceSerial;
    std::string referenceCert;
    std::string referenceDue; // empty: not given
    std::string uncertainty;  // empty: not given
    std::string by;
    std::string role;
    std::string tag;
    std::string location;
    std::string customer;
};

// The form's fields a problem can be in.
enum class FormField { OnePoint, TypedPoints, Points, Tolerance, Uncertainty, ReferenceDue, Other };
enum class FormProblemKind {
    NotAnAmount,     // a tolerance or uncertainty: not "0.2" or "0.25%"
    NotANumber,      // the one point
    NotAPointList,   // the typed list
    ShareOutOfRange, // a share of the span past 0-100 %
    NotADate,        // the reference's due date
    Overdue,         // the reference is past its due date today
    Other,           // the workflow's own text says it
};
struct FormProblem {
    FormField field = FormField::Other;
    FormProblemKind kind = FormProblemKind::Other;
    std::string given;    // what the field holds
    std::string workflow; // the workflow's text, for Other
};

struct FormCheck {
    CalibrationSettings settings;
    std::optional<FormProblem> problem;
};

// `today`: the clock's day, "2026-12-15" (UTC), for the reference's due date.
FormCheck CheckForm(const CalibrationForm& form, const std::string& today);

#pragma once
// check and calibrate: a module's reading compared with a reference at one or more
// points, each measured once its reading has settled; calibrate then trims the offset
// at the first point and measures every point again as left. One calibration record
// per run, with an intent line before the trim. Plain C++.

#include "Calibration.h"
#include "CalibrationRecord.h"
#include "platform/RecordFile.h"
#include "session/Bus.h"
#include "session/Failure.h"
#include "session/SessionEnv.h"

#include <optional>
#include <string>
#include <vector>

struct CalibrationSettings {
    // The points: in the reading's unit, or as shares of the span (0-100). Calibrate
    // trims at the first point measured (up and down: the lowest).
    std::vector<double> points;
    std::vector<double> percentPoints;
    bool upAndDown = false;       // rising through the points, then falling back
    double band = 0.05;
    double settleSeconds = 10;
    double settleTimeoutSeconds = 300;
    // "0.2" (in the reading's unit) or "0.25%" (of the span), each: the largest error
    // that passes, the measurement's uncertainty (empty: none given), and the largest
    // hysteresis that passes (empty: not judged).
    std::string tolerance;
    std::string uncertainty;
    std::string hysteresisLimit;
    bool adjustAlways = false;    // trim even when as found passes
    std::string reference;        // the reference instrument
    std::string referenceSerial;
    std::string referenceCert;    // the reference's own certificate number
    std::string referenceDue;     // a calendar date, 2027-03-01
    bool allowOverdueReference = false;
    std::string tag;              // the unit under test, as the plant names it
    std::string location;
    std::string customer;
    std::string procedure;        // empty: DefaultProcedure()
    std::string by;               // the signatory, and their role
    std::string role;
    std::string ambient;
    std::optional<int> intervalMonths; // the next calibration is recommended this many months on
};

// The tool's own procedure, named with its version, as a certificate cites it.
std::string DefaultProcedure(const CalibrationSettings& settings, bool calibrate);

// What is wrong with the settings, before anything is sent: the tolerance, the
// uncertainty, the hysteresis limit, the points, the settling times, the interval.
// The reference's due date is the front end's to judge against its day.
std::optional<std::string> SettingsProblem(const CalibrationSettings& settings);

// The same problem with the setting it is about, so that a front end with fields of
// its own (a window) names its field in its own words; the text names the command
// line's options ("--tolerance").
enum class SettingsField { Tolerance, Uncertainty, HysteresisLimit, Points, PointShare, Settling, Interval };
struct SettingsIssue {
    SettingsField field = SettingsField::Tolerance;
    std::string text;
};
std::optional<SettingsIssue> SettingsIssueOf(const CalibrationSettings& settings);

// "as found", "as left": which measurement of a point.
inline constexpr const char* kAsFound = "as found";
inline constexpr const char* kAsLeft = "as left";

// What a run tells, and asks, as it goes; from the thread of the module's bus.
class CalibrationEvents {
public:
    virtual ~CalibrationEvents() = default;
    // The operator is to set the reference to the point ("25 °C") before it is
    // measured: true once it is set, false to stop the run there (a Cancel, the end of
    // the input).
    // Up and down, the point says from which side the reference is to come to it.
    virtual bool referenceSet(const char* /*stage*/, const PlannedPoint& /*point*/, const std::string& /*unit*/)
    {
        return true;
    }
    // Each reading while a point settles, with where the point stands.
    virtual void reading(const char* /*stage*/, const PlannedPoint& /*point*/, const std::string& /*unit*/,
                         const SettlingDetector& /*detector*/)
    {
    }
    // A point's measurement, settled or given up, and its decision against the
    // tolerance and the uncertainty.
    virtual void pointMeasured(const char* /*stage*/, const PlannedPoint& /*point*/, const std::string& /*unit*/,
                               const PointMeasurement& /*measured*/, Decision /*decision*/)
    {
    }
    // Said once, before the first point, and kept on the record: a reference whose
    // uncertainty is large against the tolerance.
    virtual void warning(const std::string& /*text*/) {}
    // A point ended without a measurement (the module stopped answering, cancelled).
    virtual void pointStopped() {}
    // The trim: not written and why; about to be written over the offset it was; written
    // and read back.
    virtual void trimNotWritten(const std::string& /*why*/) {}
    virtual void trimWriting(const std::string& /*offset*/, const std::string& /*was*/) {}
    virtual void trimVerified(const std::string& /*offset*/) {}
};

struct CalibrationOutcome {
    // The module could not be measured at all (no module, a type it cannot be taken
    // or trimmed at): nothing was measured or kept.
    std::optional<Failure> refused;
    CalibrationRun run;
    // What stopped the run or left it unfinished: a reading, the operator, the intent
    // line that could not be kept.
    std::optional<Failure> failure;
    // The settings as left could not be read.
    std::optional<Failure> settingsFailure;
    // A run worth keeping (a point measured, or a trim sent), whose line could not be
    // appended: what was measured stands, but certifies nothing.
    bool recordLost = false;
    bool recorded = false;
};

// The run on the module at `address` of the open bus; the record appended to `record`
// when given. `trim`: calibrate, else check. Nothing is sent once the session's
// cancellation is requested; a trim already sent is still read back.
CalibrationOutcome CheckOrCalibrate(const SessionEnv& env, const BusOptions& options, Bus& bus,
                                    const CalibrationSettings& settings, bool trim, RecordFile* record,
                                    CalibrationEvents& events);

// The first point that did not pass and why, for a run measured through that did not
// pass: "out of tolerance at 25 °C: error +0.800, tolerance ±0.2".
std::string VerdictText(const CalibrationRun& run);

// A number as a run's texts show it: as given, or to `decimals`; signed: "+0.800".
std::string NumberText(double value, int decimals = -1);
std::string SignedText(double value, int decimals);

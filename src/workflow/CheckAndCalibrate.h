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
    std::vector<double> points;   // in the reading's unit; calibrate trims at the first
    double band = 0.05;
    double settleSeconds = 10;
    double settleTimeoutSeconds = 300;
    std::string tolerance;        // "0.2" (in the reading's unit) or "0.25%" (of the span)
    std::string reference;        // the reference instrument
    std::string referenceDue;     // a calendar date, 2027-03-01
    bool allowOverdueReference = false;
    std::string by;
    std::string ambient;
};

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
    virtual bool referenceSet(const char* /*stage*/, double /*reference*/, const std::string& /*unit*/)
    {
        return true;
    }
    // Each reading while a point settles, with where the point stands.
    virtual void reading(const char* /*stage*/, double /*reference*/, const std::string& /*unit*/,
                         const SettlingDetector& /*detector*/)
    {
    }
    // A point's measurement, settled or given up; decided against `tolerance`.
    virtual void pointMeasured(const char* /*stage*/, double /*reference*/, const std::string& /*unit*/,
                               const PointMeasurement& /*measured*/, double /*tolerance*/)
    {
    }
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

#pragma once
// One run of `check` or `calibrate` as it is kept: the module, the reference, the
// tolerance, the offset before and after, every point as found and as left, and the
// result. One JSON line with "kind": "calibration", beside the commissioning records;
// a run that trims keeps an intent line before the write, paired with it by "run".
// Plain C++.

#include "Calibration.h"
#include "records/Json.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CalibrationPoint {
    double reference = 0;
    std::optional<PointMeasurement> asFound; // none: not measured
    // none for `check`, when nothing was written, or when not measured (asLeftAsked)
    std::optional<PointMeasurement> asLeft;
    std::optional<double> percent;        // the share of the span it was given as
    Direction direction = Direction::None; // the way the reference came to it, up and down
};

struct CalibrationRun {
    bool calibrate = false; // else check
    std::chrono::system_clock::time_point time;
    // Unique per run, as a commissioning run's ("<time>-<port>-<address>-<8 hex>"); it
    // also pairs the intent line with this one.
    std::string run;
    std::string port;
    int address = 1;
    std::string line;       // "9600 8N1"
    std::optional<std::uint16_t> id;
    std::string sensor;     // the type's list text: "K"
    std::string unit;       // the reading's: "°C", "mA", "mV"
    std::string lower;      // the range: the module's limits as `read` shows them, or an
    std::string upper;      // analog type's signal range in the reading's unit
    // An analog type's range limits as `read` shows them (the signal's scaling); none
    // for the temperature types.
    std::optional<std::pair<std::string, std::string>> scale;
    Json settings = Json::object(); // name -> text, as left
    std::string reference;  // free texts; empty when not given
    std::string referenceSerial;
    std::string referenceCert; // the reference's own certificate
    std::string referenceDue;
    bool referenceOverdue = false; // used past its due date, as the operator allowed
    std::string tag;        // the unit under test, as the plant names it
    std::string location;
    std::string customer;
    std::string procedure;
    std::string by;         // the signatory
    std::string role;
    std::string ambient;
    std::optional<int> intervalMonths;
    std::string nextCalibration; // the run's date + the interval, when one was given
    ToleranceText tolerance;
    double toleranceValue = 0; // in the reading's unit
    ToleranceSpan span;        // what a "%" tolerance, uncertainty or point is a share of
    std::optional<ToleranceText> uncertainty; // the measurement's, as given
    double uncertaintyValue = 0;              // in the reading's unit; 0: none given
    std::vector<std::string> warnings;        // said as the run went, kept for the certificate
    bool upAndDown = false;
    std::optional<ToleranceText> hysteresisLimit;
    double hysteresisLimitValue = 0;
    bool adjustAlways = false;
    std::string offsetBefore;  // as `read offset` shows it
    std::string offsetAfter;   // "unknown": a trim went out and nothing could be read back
    // Every point asked for, in order, measured or not.
    std::vector<CalibrationPoint> points;
    bool asLeftAsked = false;  // a trim was sent: every point is to be measured again as left
    bool trimmed = false;
    bool interrupted = false;  // stopped by the operator (Ctrl-C, the end of the input)
    std::optional<std::string> note;

    // A stage's decision of a point, against the tolerance and the uncertainty's guard band.
    Decision decision(const std::optional<PointMeasurement>& stage, double reference) const;
    // The decision of a point: as left when asked for, else as found; "not measured"
    // when that stage was not measured.
    Decision finalDecision(const CalibrationPoint& point) const;
    // The hysteresis of each reference met both ways, as found or as left, in the
    // order the rising points were met.
    struct HysteresisAt {
        double reference = 0;
        std::optional<double> percent;
        Hysteresis hysteresis;
    };
    std::vector<HysteresisAt> hysteresis(bool asLeft) const;
    // The decision of a whole stage, its points and its hysteresis (a hysteresis past
    // its limit is a fail), as Overall() puts them together.
    Decision stageResult(bool asLeft) const;
    // The final stage's decision: as left when asked for, else as found.
    Decision result() const;
    // "in tolerance", "out of tolerance" or "not measured": the module as received (as
    // found) and as returned (as left when adjusted, else as found).
    std::string conditionReceived() const;
    std::string conditionReturned() const;
    // "interrupted", or the result's text.
    std::string resultText() const;
    Json json() const;
    // The line kept before the trim is written: the run so far and the offset being
    // written, so that a run killed after the write leaves a record of it.
    Json intentJson(const std::string& writingOffset) const;
};

inline constexpr const char* kAsFoundIsAsLeft = "as found = as left";

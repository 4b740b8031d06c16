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
    std::string referenceDue;
    bool referenceOverdue = false; // used past its due date, as the operator allowed
    std::string by;
    std::string ambient;
    ToleranceText tolerance;
    double toleranceValue = 0; // in the reading's unit
    ToleranceSpan span;        // what a "%" tolerance is a share of
    std::string offsetBefore;  // as `read offset` shows it
    std::string offsetAfter;   // "unknown": a trim went out and nothing could be read back
    // Every point asked for, in order, measured or not.
    std::vector<CalibrationPoint> points;
    bool asLeftAsked = false;  // a trim was sent: every point is to be measured again as left
    bool trimmed = false;
    bool interrupted = false;  // stopped by the operator (Ctrl-C, the end of the input)
    std::optional<std::string> note;

    // The decision of a point: as left when asked for, else as found; "not measured"
    // when that stage was not measured.
    Decision finalDecision(const CalibrationPoint& point) const;
    // The first point that is not a pass decides: "fail", "did not settle" or "not measured".
    Decision result() const;
    // "interrupted", or the result's text.
    std::string resultText() const;
    Json json() const;
    // The line kept before the trim is written: the run so far and the offset being
    // written, so that a run killed after the write leaves a record of it.
    Json intentJson(const std::string& writingOffset) const;
};

inline constexpr const char* kAsFoundIsAsLeft = "as found = as left";

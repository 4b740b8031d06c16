#pragma once
// One run of `check` or `calibrate` as it is kept: the module, the reference, the
// tolerance, the offset before and after, every point as found and as left, and the
// result. One JSON line with "kind": "calibration", beside the commissioning records.
// Plain C++.

#include "Calibration.h"
#include "Output.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CalibrationPoint {
    double reference = 0;
    PointMeasurement asFound;
    std::optional<PointMeasurement> asLeft; // none for `check`
};

struct CalibrationRun {
    bool calibrate = false; // else check
    std::chrono::system_clock::time_point time;
    std::string run; // unique per run, as a commissioning run's: "<time>-<port>-<address>-<8 hex>"
    std::string port;
    int address = 1;
    std::string line;       // "9600 8N1"
    std::optional<std::uint16_t> id;
    std::string sensor;     // the type's list text: "K"
    std::string unit;       // the reading's: "°C", "mA", "mV"
    std::string lower;      // the range limits, as `read` shows them
    std::string upper;
    Json settings = Json::object(); // name -> text, as left
    std::string reference;  // free texts; empty when not given
    std::string referenceDue;
    std::string by;
    std::string ambient;
    ToleranceText tolerance;
    double toleranceValue = 0; // in the reading's unit
    std::string offsetBefore;  // as `read offset` shows it
    std::string offsetAfter;
    std::vector<CalibrationPoint> points;
    bool trimmed = false;
    std::optional<std::string> note;

    // The decision of a point: as left when there is one, else as found.
    Decision finalDecision(const CalibrationPoint& point) const;
    // The first point that is not a pass decides: "fail" or "did not settle".
    Decision result() const;
    Json json() const;
};

inline constexpr const char* kAsFoundIsAsLeft = "as found = as left";

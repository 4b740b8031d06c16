#pragma once
// The rules of `check` and `calibrate`, apart from the module and the clock: when a
// reading has settled, what it settled at, the tolerance, the decision, the new
// offset, the readings kept for the chart, and the sparkline of the live line. Times
// are seconds since the point began, so tests give them exactly. Plain C++.

#include "module/Parameters.h"

#include <optional>
#include <string>
#include <vector>

// How a point is measured: the band it settles within, for how long, and when it is
// given up (the CLI's --band, --settle, --settle-timeout).
struct SettleRule {
    double band = 0.05;           // in the reading's unit
    double settleSeconds = 10;
    double timeoutSeconds = 300;
};

struct TimedReading {
    double seconds = 0; // since the point began
    double value = 0;
};

// What a point's measurement came to: the settled window's mean, spread (max - min)
// and number of readings, or, for a point that did not settle, the same over the
// last window it watched.
struct PointMeasurement {
    bool settled = false;
    double mean = 0;
    double spread = 0;
    int count = 0;
    double settleSeconds = 0;         // when it settled, or when it gave up
    std::vector<double> chartReadings; // one a second from the point's start
};

// Watches the readings of one point. The reading has settled once the readings of the
// last `settleSeconds` (the newest one, back to the first at or before newest minus
// settle) lie within `band` of each other. It has not settled by `timeoutSeconds`:
// then the point is reported as such, never as a pass.
class SettlingDetector {
public:
    enum class State { Settling, Settled, TimedOut };

    explicit SettlingDetector(const SettleRule& rule) : rule_(rule) {}

    // Takes the next reading (times never go back) and says where the point stands.
    State add(const TimedReading& reading);
    State state() const { return state_; }

    // The window ending at the newest reading, as the settling rule sees it.
    double windowSpread() const;
    // Seconds until the point settles if the reading stays within the band; 0 once settled.
    double secondsToSettle() const;
    // Seconds until it gives up.
    double secondsToTimeout() const;
    const std::vector<TimedReading>& readings() const { return readings_; }

    PointMeasurement measurement() const;

private:
    // Index of the first reading of the window ending at the newest one.
    std::size_t windowStart() const;
    // Index of the first reading of the newest run that lies within the band.
    std::size_t bandRunStart() const;

    SettleRule rule_;
    State state_ = State::Settling;
    std::vector<TimedReading> readings_;
};

// The readings one second apart from the point's start, for the chart: for each whole
// second the first reading at or after it.
std::vector<double> ChartReadings(const std::vector<TimedReading>& readings);

// "▁▂▃▄▅▆▇█", one block per value, scaled from the lowest to the highest; a flat line
// of "▄" when they are all the same.
std::string Sparkline(const std::vector<double>& values);

// ---- The tolerance and the decision ----

// A number as a technician writes it: "25", "-0.5", "1e2". Nothing for an empty
// text, hex ("0x10"), "nan", "inf" or anything after the number.
std::optional<double> ParseNumber(const std::string& text);

// A tolerance as given: "0.2" (in the reading's unit) or "0.25%" (of the span).
struct ToleranceText {
    std::string given;
    double amount = 0;
    bool percentOfSpan = false;
};
// Nothing for a text that is not a number >= 0, with or without a "%".
std::optional<ToleranceText> ParseTolerance(const std::string& text);
// In the reading's unit: the amount, or its share of |upper - lower|.
double ToleranceValue(const ToleranceText& tolerance, double lower, double upper);

// What a "%" tolerance is a share of. For the mV, V and mA types the reading is the
// signal, so the span is the signal's (16 mA for "4~20mA"), in its unit; for the
// temperature types it is the module's range limits, upper - lower.
struct ToleranceSpan {
    double lower = 0;
    double upper = 0;
    bool ofSignal = false;
};
// The signal's range of an analog type, in its unit (mV, V, mA); nothing for the
// temperature types and for a position the catalogue lacks.
std::optional<ToleranceSpan> SignalSpanOf(int sensorPosition);

enum class Decision { Pass, PassWithinUncertainty, FailWithinUncertainty, Fail, DidNotSettle, NotMeasured };
// "pass", "pass, within uncertainty", "fail, within uncertainty", "fail", "did not
// settle", "not measured"
const char* DecisionText(Decision decision);
// Within the tolerance: a pass, with or without the guard band's caution.
bool Passes(Decision decision);

// The error is the reading minus the reference; a pass when its size is at most the
// tolerance (compared at the readings' resolution, so 0.2 off at a tolerance of 0.2
// passes). At exactly U from the edge the decision is no longer "within uncertainty".
double ErrorOf(const PointMeasurement& measurement, double reference);
Decision DecisionOf(const PointMeasurement& measurement, double reference, double tolerance,
                    double uncertainty = 0);
Decision DecisionOfError(double error, double tolerance, double uncertainty);

// Of several decisions, the one a run or a stage reports: the first that is no pass
// (not measured, did not settle, fail) in the order given; else "fail, within
// uncertainty" when any is; else "pass, within uncertainty" when any is; else pass.
// None at all is no pass: "not measured".
Decision Overall(const std::vector<Decision>& decisions);

// ---- The measurement's uncertainty ----

// The tolerance over the uncertainty (the test uncertainty ratio); nothing without an
// uncertainty. Below kLowestUncertaintyRatio a run warns: its decisions near the
// tolerance's edge say little.
std::optional<double> UncertaintyRatio(double tolerance, double uncertainty);
inline constexpr double kLowestUncertaintyRatio = 4.0;
// The warning when the ratio is below 4:1, in the reading's unit: "the tolerance ±0.2 °C
// is only 2.5 times the uncertainty ±0.08 °C (below 4:1): ..."; nothing otherwise.
std::optional<std::string> UncertaintyRatioWarning(double tolerance, double uncertainty, const std::string& unit);
// "4.0:1"
std::string RatioText(double ratio);

// ---- The points ----

// A list of points as given: "20,30,40" in the reading's unit, or "0,25,50,75,100%"
// as shares of the span (a list ending in "%" is all shares; its points may carry the
// "%" each). Nothing for an empty list, a point that is not a number, a share outside
// 0-100 %, or a "%" on some points of a list that does not end in one.
struct PointList {
    std::vector<double> values;
    bool percentOfSpan = false;
};
std::optional<PointList> ParsePointList(const std::string& text);

// A share of the span as a reference in the reading's unit: lower + share x (upper - lower).
double PointAtShare(double percent, double lower, double upper);

enum class Direction { None, Up, Down };
// "up", "down"; "" for None.
const char* DirectionText(Direction direction);

// One point of a run's sequence: its reference, the share it was given as, and the
// way the reference came to it.
struct PlannedPoint {
    double reference = 0;
    std::optional<double> percent;
    Direction direction = Direction::None;
};
// The points in the order they are measured. As given; or, up and down, rising from the
// lowest to the highest and falling back to the lowest, the highest once. The same
// reference twice in a list is measured once each way.
std::vector<PlannedPoint> PointSequence(const std::vector<PlannedPoint>& given, bool upAndDown);

// The hysteresis at a point met both ways: the falling reading minus the rising one;
// judged against the limit when there is one ("pass" when its size is at most the
// limit), else "not judged". Not measured when either reading did not settle.
enum class HysteresisDecision { Pass, Fail, NotJudged, NotMeasured };
const char* HysteresisDecisionText(HysteresisDecision decision); // "pass", "fail", "not judged", "not measured"
struct Hysteresis {
    std::optional<double> value;
    HysteresisDecision decision = HysteresisDecision::NotMeasured;
};
Hysteresis HysteresisOf(const std::optional<PointMeasurement>& rising,
                        const std::optional<PointMeasurement>& falling, std::optional<double> limit);

// ---- The offset trim ----

struct OffsetTrim {
    int tenths = 0;       // the new offset: the offset now minus the error, to tenths
    bool withinRange = false;
    bool changesOffset = false; // false: the error is below the offset's step of 0.1
    std::string text;     // "-0.8", as `set offset=` takes it
};
OffsetTrim NewOffset(int offsetNowTenths, double error);

// Why nothing was written when the trim is out of range, for the operator and the record.
std::string BeyondTrimNote(const OffsetTrim& trim);
// Why nothing was written when the error is finer than the offset's step.
std::string BelowResolutionNote(double error);

// ---- The reference ----

// The date `months` calendar months after a calendar date ("2026-12-14", 12 ->
// "2027-12-14"), on the month's last day when it has fewer days ("2026-01-31", 1 ->
// "2026-02-28"). Nothing for a text that is not a calendar date.
std::optional<std::string> MonthsAfter(const std::string& date, int months);

// Whether the reference's due date (a calendar date, "2027-03-01") has passed on
// `today` (the same form): due today is not overdue. Nothing for a due date that is
// not a calendar date.
std::optional<bool> ReferenceOverdue(const std::string& due, const std::string& today);

// "-0.8" from -8; "0.0" from 0.
std::string TenthsText(int tenths);

// ---- What is read ----

// The reading of a sensor type, by its list position: temperature-fine (0.01 °C) for
// the resistance and thermocouple types, ad-ch1's converted signal for the mV, V and
// mA types.
struct ReadingSource {
    const char* parameter = "temperature-fine";
    bool analog = false;
};
ReadingSource ReadingSourceOf(int sensorPosition);

// A reading's number and unit from a text the module's decoding gives: "25.80" ->
// 25.8 with no unit, "12.000mA" -> 12 and "mA". Nothing when it holds no number.
struct ReadingValue {
    double value = 0;
    std::string unit;
};
std::optional<ReadingValue> ParseReading(const std::string& text);

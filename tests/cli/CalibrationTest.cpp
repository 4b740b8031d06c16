// The rules of check and calibrate on exact times: when a reading has settled and
// what it settled at, the tolerance and the decision, the new offset and where the
// trim ends, the chart's readings, the sparkline, and the record they make.

#include "workflow/Calibration.h"
#include "workflow/CalibrationRecord.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// ---- Settling ----

// Readings every `period` seconds from 0, given as values.
std::vector<TimedReading> Every(double period, const std::vector<double>& values)
{
    // Each reading's time is `period` times its index, so Every(0.5, {a, b, c}) gives readings at
    // 0, 0.5 and 1.0 s.
    std::vector<TimedReading> readings;
    for (std::size_t i = 0; i < values.size(); ++i)
        readings.push_back({period * static_cast<double>(i), values[i]});
    return readings;
}

// One parameterised case. Going by the cases, the rule reads as {band, seconds to settle, seconds
// to timeout}: {0.05, 2, 60} has readings within 0.05 settle once they have stayed so for 2 s, and
// give up after 60 s from the first reading.
struct SettleCase {
    const char* label;
    SettleRule rule;
    std::vector<TimedReading> readings;
    SettlingDetector::State expected;
    std::size_t decidedAfter; // readings taken when the state changed (all, when still settling)
    // The expected mean, spread (highest minus lowest) and count of the readings in the window the
    // detector reports at its decision.
    double mean;
    double spread;
    int count;
};

// gtest prints a parameter through PrintTo, so failures and listings name the case by its label
// instead of dumping the struct's bytes.
void PrintTo(const SettleCase& c, std::ostream* out) { *out << c.label; }

class Settling : public ::testing::TestWithParam<SettleCase> {};

// Feeds readings one at a time and stops at the first one that leaves Settling, so `taken` counts
// the deciding reading. Later readings, such as the 30 in the zero-settle case, never reach the
// detector.
TEST_P(Settling, DecidesAtTheRightReading)
{
    const SettleCase& c = GetParam();
    SettlingDetector detector(c.rule);
    std::size_t taken = 0;
    for (const TimedReading& reading : c.readings) {
        ++taken;
        if (detector.add(reading) != SettlingDetector::State::Settling)
            break;
    }
    EXPECT_EQ(detector.state(), c.expected);
    EXPECT_EQ(taken, c.decidedAfter);
    const PointMeasurement m = detector.measurement();
    // Only Settled reports `settled`; a detector that timed out or is still settling reports false
    // with the same window statistics.
    EXPECT_EQ(m.settled, c.expected == SettlingDetector::State::Settled);
    EXPECT_NEAR(m.mean, c.mean, 1e-9);
    EXPECT_NEAR(m.spread, c.spread, 1e-9);
    EXPECT_EQ(m.count, c.count);
}

using S = SettlingDetector::State;

// Traces through the cases. In the slow drift, readings come every 0.5 s and the 3 s timeout falls
// on the 7th reading at 3.0 s. Its 2 s window runs from 1.0 to 3.0 s and holds 25.04 to 25.12:
// five readings, mean 25.08, spread 0.08. In the step case, 25.8 starts at 1.5 s, so it settles at
// 3.5 s, which is the 8th reading, with the five 25.8 readings in its window.
INSTANTIATE_TEST_SUITE_P(
    Readings, Settling,
    ::testing::Values(
        // Steady from the start: settled once the readings span 2 s, over 0 to 2 s.
        SettleCase{"SteadySettlesAfterSettleSeconds", {0.05, 2, 60}, Every(0.5, {25.80, 25.81, 25.80, 25.81, 25.80, 25.8}),
                   S::Settled, 5, 25.804, 0.01, 5},
        // Within the band only when compared at the readings' resolution.
        SettleCase{"SpreadEqualToTheBandIsWithin", {0.05, 1, 60}, Every(0.5, {25.80, 25.85, 25.80}), S::Settled, 3,
                   25.8167, 0.05, 3},
        // A step at 1.5 s: the window restarts there, and settles 2 s later.
        SettleCase{"AStepRestartsTheWait",
                   {0.05, 2, 60},
                   Every(0.5, {20.0, 20.0, 20.0, 25.8, 25.8, 25.8, 25.8, 25.8, 25.8}),
                   S::Settled, 8, 25.8, 0, 5},
        // A drift slower than the band per reading still leaves the band over the window.
        SettleCase{"ASlowDriftNeverSettles",
                   {0.05, 2, 3},
                   Every(0.5, {25.00, 25.02, 25.04, 25.06, 25.08, 25.10, 25.12, 25.14}),
                   S::TimedOut, 7, 25.08, 0.08, 5},
        SettleCase{"NoiseWiderThanTheBandTimesOut", {0.05, 1, 2}, Every(0.5, {25.0, 25.2, 25.0, 25.2, 25.0, 25.2}),
                   S::TimedOut, 5, 25.0667, 0.2, 3},
        // Settling exactly at the timeout counts: the reading did settle.
        SettleCase{"SettledAtTheTimeoutIsSettled", {0.05, 2, 2}, Every(1, {25.8, 25.8, 25.8}), S::Settled, 3, 25.8, 0,
                   3},
        SettleCase{"ZeroSettleTakesTheFirstReading", {0.05, 0, 60}, Every(1, {25.8, 30}), S::Settled, 1, 25.8, 0, 1},
        // Not yet long enough: still settling, the window is all there is.
        SettleCase{"StillSettling", {0.05, 10, 60}, Every(1, {25.8, 25.8, 25.8}), S::Settling, 3, 25.8, 0, 3}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Settling, TimeLeftFollowsTheBand)
{
    // Band 0.05, settle after 2 s, time out 10 s after the first reading.
    SettlingDetector detector({0.05, 2, 10});
    detector.add({0.0, 20.0});
    detector.add({0.5, 25.8}); // a step: the wait starts again here
    // Since the step at 0.5 s, settling needs readings up to 2.5 s, which is 2.0 s away.
    EXPECT_NEAR(detector.secondsToSettle(), 2.0, 1e-9);
    detector.add({1.5, 25.8});
    // At 1.5 s: settling is due at 2.5 s, so 1.0 s is left, and the timeout is due at 10 s, so 8.5
    // s is left.
    EXPECT_NEAR(detector.secondsToSettle(), 1.0, 1e-9);
    EXPECT_NEAR(detector.secondsToTimeout(), 8.5, 1e-9);
    // The window spread is taken over the last 2 s by time, 20.0 at 0 s included, while the
    // settling wait restarts at the step. The two therefore differ: 25.8 - 20.0 = 5.8.
    EXPECT_NEAR(detector.windowSpread(), 5.8, 1e-9) << "the last 2 s still hold the step";
    // 2.5 s is 2 s after the step, so the detector settles and no time is left.
    detector.add({2.5, 25.8});
    EXPECT_EQ(detector.state(), SettlingDetector::State::Settled);
    EXPECT_EQ(detector.secondsToSettle(), 0);
}

TEST(Settling, ChartTakesOneReadingASecondOverTheWholeWait)
{
    // Readings 0.3 s apart with jitter; a gap of 2 s leaves a second out.
    const std::vector<TimedReading> readings{{0.0, 1},  {0.3, 2},  {0.6, 3},  {0.95, 4}, {1.02, 5}, {1.4, 6},
                                             {1.99, 7}, {2.01, 8}, {4.2, 9},  {4.5, 10}, {5.0, 11}};
    // One value per whole second since the start: the first reading within each second. Second 0
    // gives 1, second 1 gives 5 (at 1.02), second 2 gives 8 (at 2.01). Second 3 has no reading and
    // gets no entry, rather than a repeat. Second 4 gives 9 and second 5 gives 11.
    EXPECT_EQ(ChartReadings(readings), (std::vector<double>{1, 5, 8, 9, 11}));
    EXPECT_TRUE(ChartReadings({}).empty());

    // Settles 1 s after the step at 1.0 s. The chart still starts at 0 s: second 0 gives 20, and
    // seconds 1 and 2 give 25.
    SettlingDetector detector({0.05, 1, 60});
    for (const TimedReading& reading : Every(0.25, {20, 20, 20, 20, 25, 25, 25, 25, 25, 25}))
        detector.add(reading);
    EXPECT_EQ(detector.measurement().chartReadings, (std::vector<double>{20, 25, 25})) << "from the start, not the window";
}

TEST(Sparkline, ScalesFromLowestToHighest)
{
    struct Case {
        std::vector<double> values;
        const char* line;
    };
    // The lowest value maps to the lowest block and the highest to the full one, whatever the
    // scale: 25.80 and 25.81 span the whole height. A flat series takes the middle block, and no
    // values give an empty line.
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7}, "▁▂▃▄▅▆▇█"},
        {{25.80, 25.81, 25.80}, "▁█▁"},
        {{-3, 3}, "▁█"},
        {{25.8, 25.8, 25.8}, "▄▄▄"},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sparkline(c.values), c.line) << c.line;
}

// ---- Tolerance and decision ----

TEST(Tolerance, AbsoluteOrAShareOfTheSpan)
{
    struct Case {
        const char* text;
        bool valid;
        double lower;
        double upper;
        double value;
    };
    // A plain number is taken as it stands. A number directly followed by % is that share of the
    // span between the two limits. 0.25% of -50 to 150 is 0.25% of 200, which is 0.5. With the
    // limits reversed (100 to 0), 1% is still 1. Negative numbers, a blank before % or before the
    // number, units, hex, and nan or inf are refused. An exponent and a leading dot are accepted.
    const Case cases[] = {
        {"0.2", true, 0, 100, 0.2},      {"0.25%", true, 0, 100, 0.25},  {"0.25%", true, -50, 150, 0.5},
        {"1%", true, 100, 0, 1},         {"0", true, 0, 100, 0},         {"-0.1", false, 0, 0, 0},
        {"0.2 %", false, 0, 0, 0},       {"%", false, 0, 0, 0},          {"abc", false, 0, 0, 0},
        {"", false, 0, 0, 0},            {"0.2mA", false, 0, 0, 0},      {"nan", false, 0, 0, 0},
        {"0x10", false, 0, 0, 0},        {"inf", false, 0, 0, 0},        {"nan%", false, 0, 0, 0},
        {" 0.2", false, 0, 0, 0},        {"1e-1", true, 0, 100, 0.1},    {".5%", true, 0, 100, 0.5},
    };
    for (const Case& c : cases) {
        const auto tolerance = ParseTolerance(c.text);
        ASSERT_EQ(tolerance.has_value(), c.valid) << c.text;
        if (tolerance) {
            // The parsed tolerance keeps the text exactly as given, for the record.
            EXPECT_EQ(tolerance->given, c.text);
            EXPECT_NEAR(ToleranceValue(*tolerance, c.lower, c.upper), c.value, 1e-12) << c.text;
        }
    }
}

TEST(Numbers, OnlyPlainDecimalNumbers)
{
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"25", 25},     {"-0.5", -0.5},         {"+1.5", 1.5},          {"1e2", 100},          {"25.", 25},
        {".5", 0.5},    {"", std::nullopt},     {"0x10", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
        {"-inf", std::nullopt}, {"1e999", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
        {"1e", std::nullopt},   {".", std::nullopt},     {"-", std::nullopt},  {"1,5", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(Tolerance, APercentIsOfTheSignalsSpanForTheAnalogTypes)
{
    const struct {
        int position;
        const char* unit;
        std::optional<std::pair<double, double>> span;
    } cases[] = {
        {29, "mA", std::pair{4.0, 20.0}},      // 4~20mA: 16 mA
        {27, "mA", std::pair{0.0, 20.0}},      // 0~20mA
        {28, "mA", std::pair{-20.0, 20.0}},    // ±20mA
        {19, "mV", std::pair{0.0, 15.0}},      // 0~15mV
        {22, "mV", std::pair{-100.0, 100.0}},  // ±100mV
        {23, "V", std::pair{0.0, 1.0}},        // 0~1V, read in V
        {26, "V", std::pair{-2.0, 2.0}},       // ±2V
        {0, "°C", std::nullopt},               // PT100: the range limits
        {11, "°C", std::nullopt},              // K
        {-1, "", std::nullopt},                // not in the catalogue
        {30, "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto span = SignalSpanOf(c.position);
        ASSERT_EQ(span.has_value(), c.span.has_value()) << c.position;
        if (span) {
            EXPECT_EQ(span->lower, c.span->first) << c.position;
            EXPECT_EQ(span->upper, c.span->second) << c.position;
            // Every span found is marked as a span of the signal.
            EXPECT_TRUE(span->ofSignal);
        }
    }
}

TEST(ReferenceDue, ACalendarDateOverdueFromTheDayAfter)
{
    const struct {
        const char* due;
        std::optional<bool> overdue;
    } cases[] = {
        {"2026-03-05", false}, {"2026-03-04", false}, {"2026-03-03", true},       {"2025-12-31", true},
        {"2027-02-30", std::nullopt}, {"next year", std::nullopt}, {"2026-3-5", std::nullopt},
        {"", std::nullopt},   {"2028-02-29", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReferenceOverdue(c.due, "2026-03-04"), c.overdue) << c.due;
}

TEST(Decision, ErrorIsReadingMinusReferenceAndTheEdgePasses)
{
    struct Case {
        double mean;
        bool settled;
        double reference;
        double tolerance;
        Decision decision;
    };
    // Error is mean minus reference, and the edge passes. 25.2 against 25.0 is 0.2 and passes,
    // while 24.79 is off by 0.21 and fails. 12.003 against 12.0 is off by 0.003, which exceeds
    // 0.0025. An unsettled point is DidNotSettle even when its mean sits on the reference.
    const Case cases[] = {
        {25.8, true, 25.0, 0.2, Decision::Fail},        {25.2, true, 25.0, 0.2, Decision::Pass},
        {24.8, true, 25.0, 0.2, Decision::Pass},        {24.79, true, 25.0, 0.2, Decision::Fail},
        {25.0, false, 25.0, 0.2, Decision::DidNotSettle}, {12.003, true, 12.0, 0.0025, Decision::Fail},
        {0.1, true, 0.0, 0.1, Decision::Pass},
    };
    for (const Case& c : cases) {
        PointMeasurement m;
        m.mean = c.mean;
        m.settled = c.settled;
        EXPECT_EQ(DecisionOf(m, c.reference, c.tolerance), c.decision) << c.mean << " at " << c.reference;
    }
    PointMeasurement m;
    m.mean = 25.8;
    EXPECT_DOUBLE_EQ(ErrorOf(m, 25.0), 0.8) << "the sign says which way the reading is off";
    EXPECT_DOUBLE_EQ(ErrorOf(m, 26.0), -0.2);
}

// ---- The offset trim ----

TEST(OffsetTrim, OffsetNowMinusTheErrorInTenths)
{
    struct Case {
        const char* label;
        int offsetNow;
        double error;
        int tenths;
        bool withinRange;
        const char* text;
    };
    // New offset in tenths is the current offset minus the error scaled to tenths and rounded. For
    // -8 with error 0.35: 0.35 becomes 4 tenths, and -8 - 4 = -12. For 5 with error -1.04: -10
    // tenths, so 15. For -5 with error -0.049: -0.49 rounds to 0, so the offset stays -5. The trim
    // holds -128 to 127 tenths. -12.86 becomes -129 and 12.75 becomes 128, both outside.
    // Out-of-range offsets still carry their tenths and text.
    const Case cases[] = {
        {"FirstTrim", 0, 0.8, -8, true, "-0.8"},
        {"RoundsToTenths", 0, 0.78, -8, true, "-0.8"},
        {"AddsToTheOffsetNow", -8, 0.35, -12, true, "-1.2"},
        {"ReadingLow", 5, -1.04, 15, true, "1.5"},
        {"LowestTrim", 0, 12.8, -128, true, "-12.8"},
        {"HighestTrim", 0, -12.7, 127, true, "12.7"},
        {"BelowTheRange", 0, 25.8, -258, false, "-25.8"},
        {"JustBelow", 0, 12.86, -129, false, "-12.9"},
        {"JustAbove", 0, -12.75, 128, false, "12.8"},
        {"ToZero", 3, 0.3, 0, true, "0.0"},
        {"FinerThanTheStep", 0, 0.04, 0, true, "0.0"},
        {"FinerThanTheStepLow", -5, -0.049, -5, true, "-0.5"},
    };
    for (const Case& c : cases) {
        const OffsetTrim trim = NewOffset(c.offsetNow, c.error);
        EXPECT_EQ(trim.tenths, c.tenths) << c.label;
        EXPECT_EQ(trim.withinRange, c.withinRange) << c.label;
        EXPECT_EQ(trim.text, c.text) << c.label;
        // An offset is only changed when the new tenths differ from the current ones, so errors
        // below half a step change nothing.
        EXPECT_EQ(trim.changesOffset, c.tenths != c.offsetNow) << c.label;
    }
    EXPECT_NE(BelowResolutionNote(0.04).find("0.04 is below the offset's resolution of 0.1"), std::string::npos)
        << BelowResolutionNote(0.04);
    // The note for an out-of-range trim names the offset it would need, the range it can take, and
    // likely causes.
    const std::string note = BeyondTrimNote(NewOffset(0, 25.8));
    for (const char* part : {"beyond the offset trim", "-25.8", "-12.8 to 12.7", "wrong sensor type", "wiring fault",
                             "broken sensor"})
        EXPECT_NE(note.find(part), std::string::npos) << part;
}

// ---- What is read ----

TEST(ReadingSource, TemperatureForSensorsSignalForRanges)
{
    struct Case {
        int position;
        const char* parameter;
    };
    // Positions 0 to 18, and unknown ones, read the temperature parameter. Positions from 19 on
    // read the analog channel and are marked analog.
    const Case cases[] = {{0, "temperature-fine"}, {10, "temperature-fine"}, {11, "temperature-fine"},
                          {18, "temperature-fine"}, {19, "ad-ch1"},          {23, "ad-ch1"},
                          {29, "ad-ch1"},           {-1, "temperature-fine"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(ReadingSourceOf(c.position).parameter, c.parameter) << c.position;
        EXPECT_EQ(ReadingSourceOf(c.position).analog, std::string(c.parameter) == "ad-ch1") << c.position;
    }

    struct Text {
        const char* text;
        std::optional<double> value;
        const char* unit;
    };
    // A reading is a number with an optional unit directly after it. Non-numeric or empty text
    // gives no reading.
    const Text texts[] = {{"25.80", 25.8, ""},   {"12.000mA", 12.0, "mA"}, {"-3.2500mV", -3.25, "mV"},
                          {"错误", std::nullopt, ""}, {"", std::nullopt, ""}};
    for (const Text& t : texts) {
        const auto parsed = ParseReading(t.text);
        ASSERT_EQ(parsed.has_value(), t.value.has_value()) << t.text;
        if (parsed) {
            EXPECT_DOUBLE_EQ(parsed->value, *t.value) << t.text;
            EXPECT_EQ(parsed->unit, t.unit) << t.text;
        }
    }
}

// ---- The record ----

PointMeasurement Measured(double mean, bool settled = true)
{
    PointMeasurement m;
    m.settled = settled;
    m.mean = mean;
    m.spread = 0.01;
    m.count = 9;
    m.settleSeconds = 2.3;
    m.chartReadings = {mean, mean};
    return m;
}

TEST(CalibrationRecord, HoldsTheFieldsReadersExpect)
{
    CalibrationRun run;
    run.calibrate = true;
    // Seconds since the epoch. The record writes this as UTC with milliseconds and a trailing Z.
    run.time = std::chrono::system_clock::time_point{std::chrono::seconds(1767323045)};
    run.port = "COM5";
    run.id = 24296;
    run.sensor = "K";
    run.unit = "°C";
    run.lower = "0";
    run.upper = "100";
    run.reference = "TC calibrator SN 1234";
    run.tolerance = *ParseTolerance("0.2");
    run.toleranceValue = 0.2;
    run.offsetBefore = "0";
    run.offsetAfter = "-0.8";
    run.points = {{25.0, Measured(25.8), Measured(25.0)}};
    run.trimmed = true;

    const Json record = run.json();
    EXPECT_EQ(record["kind"], "calibration");
    EXPECT_EQ(record["command"], "calibrate");
    EXPECT_EQ(record["time"], "2026-01-02T03:04:05.000Z");
    EXPECT_EQ(record["id"], 24296);
    EXPECT_EQ(record["range"], Json({{"lower", "0"}, {"upper", "100"}}));
    EXPECT_EQ(record["reference"], "TC calibrator SN 1234");
    // A field that was not given is written as null, not left out.
    EXPECT_TRUE(record["reference-due"].is_null()) << "not given: null";
    EXPECT_EQ(record["tolerance"], Json({{"given", "0.2"}, {"value", 0.2}}));
    EXPECT_EQ(record["offset"], Json({{"before", "0"}, {"after", "-0.8"}}));
    const Json& point = record["points"][0];
    EXPECT_EQ(point["as-found"]["decision"], "fail");
    // 25.8 against the 25.0 reference gives an error of 0.8, beyond the 0.2 tolerance.
    EXPECT_DOUBLE_EQ(point["as-found"]["error"].get<double>(), 0.8);
    EXPECT_EQ(point["as-left"]["decision"], "pass");
    EXPECT_EQ(point["as-left"]["readings"], Json::array({25.0, 25.0}));
    // After a trim, the as-left measurement decides the run even though the as-found one failed.
    EXPECT_EQ(record["result"], "pass") << "decided by the as-left";
    EXPECT_TRUE(record["trimmed"].get<bool>());

    // A check takes no as-left measurement, so the point has no as-left key and the as-found fail
    // decides.
    run.calibrate = false; // check: as found only
    run.points = {{25.0, Measured(25.8), std::nullopt}};
    EXPECT_FALSE(run.json()["points"][0].contains("as-left"));
    EXPECT_EQ(run.json()["result"], "fail");
}

TEST(CalibrationRecord, TheFirstPointThatDoesNotPassDecides)
{
    CalibrationRun run;
    run.toleranceValue = 0.2;
    // Point 0 passes (0.1 within 0.2). Point 1 did not settle and decides, ahead of the failing
    // point 2 (error 1). After the swap, the fail comes first and decides.
    run.points = {{0, Measured(0.1), std::nullopt}, {50, Measured(50, false), std::nullopt},
                  {100, Measured(101), std::nullopt}};
    EXPECT_EQ(run.result(), Decision::DidNotSettle);
    std::swap(run.points[1], run.points[2]);
    EXPECT_EQ(run.result(), Decision::Fail);
    run.points.clear();
    EXPECT_EQ(run.result(), Decision::Fail) << "no point measured is no pass";
}

TEST(CalibrationRecord, APassOnlyWhenEveryPointAskedForWasMeasuredAndPassed)
{
    const struct {
        const char* label;
        std::vector<CalibrationPoint> points;
        bool asLeftAsked;
        bool interrupted;
        const char* result;
    } cases[] = {
        {"all pass", {{25, Measured(25.1), {}}, {50, Measured(50), {}}}, false, false, "pass"},
        {"the last not measured", {{25, Measured(25.1), {}}, {50, {}, {}}}, false, false, "not measured"},
        {"interrupted", {{25, Measured(25.1), {}}, {50, {}, {}}}, false, true, "interrupted"},
        {"interrupted though all passed", {{25, Measured(25.1), {}}}, false, true, "interrupted"},
        {"trimmed, as left not measured", {{25, Measured(25.8), {}}}, true, false, "not measured"},
        {"trimmed, as left passes", {{25, Measured(25.8), Measured(25)}}, true, false, "pass"},
        {"a fail before one not measured", {{25, Measured(26), {}}, {50, {}, {}}}, false, false, "fail"},
    };
    for (const auto& c : cases) {
        CalibrationRun run;
        // Calibrate and asLeftAsked are set together, since only calibration takes an as-left.
        run.calibrate = c.asLeftAsked;
        run.toleranceValue = 0.2;
        run.points = c.points;
        run.asLeftAsked = c.asLeftAsked;
        run.interrupted = c.interrupted;
        const Json record = run.json();
        EXPECT_EQ(record["result"], c.result) << c.label;
        // Unmeasured points still appear in the record, with the decision "not measured".
        EXPECT_EQ(record["points"].size(), c.points.size()) << c.label << ": every point asked for";
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            if (!c.points[i].asFound) {
                EXPECT_EQ(record["points"][i]["as-found"]["decision"], "not measured") << c.label;
            }
            if (c.asLeftAsked && !c.points[i].asLeft) {
                EXPECT_EQ(record["points"][i]["as-left"]["decision"], "not measured") << c.label;
            }
        }
    }
}

} // namespace

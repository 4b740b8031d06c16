// Calibration as a laboratory runs it: points as shares of the span for each kind of
// input, up and down with the hysteresis of a sensor that lags, the guard band of the
// measurement's uncertainty, the ratio of tolerance to uncertainty, the trim only when
// needed (or always when asked), and the certificate's fields on the record. Against
// the simulator's core on a virtual clock.

#include "FakeConsole.h"
#include "SimulatedModuleBench.h"
#include "SensorInput.h"
#include "workflow/CheckAndCalibrate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

TEST(GuardBand, AReadingNearerTheEdgeThanTheUncertaintyIsDecidedWithinUncertainty)
{
    struct Case {
        const char* label;
        double error, tolerance, uncertainty;
        Decision decision;
    };
    // Each label reads as the case it covers. With a tolerance of 0.2 and U of 0.05, an error of
    // 0.15 plus U just reaches the edge and passes outright, while 0.16 is inside but less than U
    // from the edge. With U of zero, the edge itself passes.
    const Case cases[] = {
        {"well inside", 0.05, 0.2, 0.05, Decision::Pass},
        {"inside by exactly U", 0.15, 0.2, 0.05, Decision::Pass},
        {"inside by less than U", 0.16, 0.2, 0.05, Decision::PassWithinUncertainty},
        {"on the edge", -0.2, 0.2, 0.05, Decision::PassWithinUncertainty},
        {"outside by less than U", 0.24, 0.2, 0.05, Decision::FailWithinUncertainty},
        {"outside by exactly U", -0.25, 0.2, 0.05, Decision::Fail},
        {"far outside", 0.8, 0.2, 0.05, Decision::Fail},
        {"no uncertainty: on the edge passes", 0.2, 0.2, 0, Decision::Pass},
        {"no uncertainty: just past fails", 0.21, 0.2, 0, Decision::Fail},
        {"uncertainty above the tolerance", 0.0, 0.2, 0.3, Decision::PassWithinUncertainty},
        {"mA resolution", 0.0024, 0.0025, 0.0005, Decision::PassWithinUncertainty},
    };
    // The label rides on each failure so that a failing row names itself.
    for (const Case& c : cases)
        EXPECT_EQ(DecisionOfError(c.error, c.tolerance, c.uncertainty), c.decision) << c.label;

    // A stage is as good as its worst point; a hard failure reads first.
    EXPECT_EQ(Overall({Decision::Pass, Decision::PassWithinUncertainty}), Decision::PassWithinUncertainty);
    EXPECT_EQ(Overall({Decision::PassWithinUncertainty, Decision::FailWithinUncertainty, Decision::Pass}),
              Decision::FailWithinUncertainty);
    EXPECT_EQ(Overall({Decision::FailWithinUncertainty, Decision::Fail}), Decision::Fail);
    // An empty stage is neither a pass nor a fail.
    EXPECT_EQ(Overall({}), Decision::NotMeasured);
    EXPECT_TRUE(Passes(Decision::PassWithinUncertainty));
    EXPECT_FALSE(Passes(Decision::FailWithinUncertainty));
}

TEST(UncertaintyRatio, BelowFourToOneWarns)
{
    struct Case {
        double tolerance, uncertainty;
        bool warns;
        const char* ratio; // as the certificate shows it; "" for none
    };
    // The ratio is tolerance over uncertainty, shown to one decimal. The warning follows the shown
    // figure: 0.2/0.0502 is about 3.98, shows as 4.0:1 and gives no warning, while 0.2/0.052 is
    // about 3.85, shows as 3.8:1 and warns. Zero uncertainty gives no ratio and no warning.
    const Case cases[] = {
        {0.2, 0.05, false, "4.0:1"}, {0.2, 0.08, true, "2.5:1"},  {0.2, 0.0502, false, "4.0:1"},
        {0.2, 0.052, true, "3.8:1"}, {1.0, 0.1, false, "10.0:1"}, {0.2, 0, false, ""},
    };
    for (const Case& c : cases) {
        const auto ratio = UncertaintyRatio(c.tolerance, c.uncertainty);
        EXPECT_EQ(ratio ? RatioText(*ratio) : "", c.ratio) << c.tolerance << " / " << c.uncertainty;
        EXPECT_EQ(UncertaintyRatioWarning(c.tolerance, c.uncertainty, "°C").has_value(), c.warns)
            << c.tolerance << " / " << c.uncertainty;
    }
    const auto warning = UncertaintyRatioWarning(0.2, 0.08, "°C");
    ASSERT_TRUE(warning);
    // The warning names the tolerance and the uncertainty with their unit, in the shortest form of
    // each number.
    EXPECT_NE(warning->find("±0.2 °C is only 2.5 times"), std::string::npos) << *warning;
    EXPECT_NE(warning->find("±0.08 °C"), std::string::npos) << *warning;
}

TEST(PointLists, ParsedAsGiven)
{
    struct Case {
        const char* text;
        std::optional<std::vector<double>> values;
        bool percent;
    };
    // A percent sign, with or without spaces, belongs to the whole list and not to one entry. A
    // list that puts it on an earlier entry only, an empty entry, a hex number or NaN is refused
    // outright rather than read in part.
    const Case cases[] = {
        {"0,25,50,75,100%", std::vector<double>{0, 25, 50, 75, 100}, true},
        {"0%, 50%, 100%", std::vector<double>{0, 50, 100}, true},
        {"0 %, 50 % , 100 % ", std::vector<double>{0, 50, 100}, true},
        {"20,30.5,-40", std::vector<double>{20, 30.5, -40}, false},
        {"25", std::vector<double>{25}, false},
        {"10%,20", std::nullopt, false},  // the list's end says what all are
        {"0,50,150%", std::nullopt, true}, // a share is 0 to 100
        {"-5,50%", std::nullopt, true},
        {"0,,100", std::nullopt, false},
        {"", std::nullopt, false},
        {"0x10,20", std::nullopt, false},
        {"nan%", std::nullopt, true},
    };
    for (const Case& c : cases) {
        const auto list = ParsePointList(c.text);
        ASSERT_EQ(list.has_value(), c.values.has_value()) << c.text;
        if (list) {
            EXPECT_EQ(list->values, *c.values) << c.text;
            EXPECT_EQ(list->percentOfSpan, c.percent) << c.text;
        }
    }
}

TEST(PointLists, UpAndDownRisesThenFallsMeetingTheTopOnce)
{
    // The list repeats 50 and is out of order, to show sorting and the merging of duplicates.
    const std::vector<PlannedPoint> given{{50, 50}, {0, 0}, {100, 100}, {50, 50}};
    std::vector<std::string> order;
    for (const PlannedPoint& point : PointSequence(given, true))
        order.push_back(std::to_string(static_cast<int>(point.reference)) + DirectionText(point.direction));
    // The top point is measured once, and the fall starts with the next point down.
    EXPECT_EQ(order, (std::vector<std::string>{"0up", "50up", "100up", "50down", "0down"}));

    // Without up and down, the list is kept exactly as given, repeats included, and no point has a
    // direction.
    const auto asGiven = PointSequence(given, false);
    ASSERT_EQ(asGiven.size(), 4u);
    EXPECT_EQ(asGiven[0].reference, 50);
    EXPECT_EQ(asGiven[0].direction, Direction::None);
    // A single point has nothing to fall back to, so only its rising visit is made.
    EXPECT_EQ(PointSequence({{25, std::nullopt}}, true).size(), 1u) << "one point: up only";
}

TEST(NextCalibration, MonthsOnTheCalendar)
{
    struct Case {
        const char* date;
        int months;
        std::optional<std::string> after;
    };
    // A day past the end of the target month falls back to that month's last day, including the
    // 29th in a leap year. A month that cannot hold the given day, or a negative count, gives no
    // date.
    const Case cases[] = {
        {"2026-12-14", 12, "2027-12-14"}, {"2026-01-31", 1, "2026-02-28"}, {"2027-11-30", 3, "2028-02-29"},
        {"2026-12-14", 1, "2027-01-14"},  {"2026-06-15", 120, "2036-06-15"}, {"2026-02-30", 1, std::nullopt}, {"0000-01-01", -1, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonthsAfter(c.date, c.months), c.after) << c.date << " + " << c.months;
}

// A window names its own fields: each problem says which setting it is about, and
// its text stays the command line's.
TEST(SettingsProblems, EachNamesTheSettingItIsAbout)
{
    struct Case {
        const char* label;
        std::function<void(CalibrationSettings&)> change;
        std::optional<SettingsField> field;
        const char* textHas;
    };
    // Each case changes one setting of a good base. The expected text names the command-line
    // option, or the phrase the message uses when no single option is at fault.
    const Case cases[] = {
        {"good", [](CalibrationSettings&) {}, std::nullopt, ""},
        {"tolerance", [](CalibrationSettings& s) { s.tolerance = "0.2 K"; }, SettingsField::Tolerance, "--tolerance"},
        {"no tolerance", [](CalibrationSettings& s) { s.tolerance.clear(); }, SettingsField::Tolerance, "--tolerance"},
        {"uncertainty", [](CalibrationSettings& s) { s.uncertainty = "x"; }, SettingsField::Uncertainty,
         "--reference-uncertainty"},
        {"hysteresis limit", [](CalibrationSettings& s) { s.hysteresisLimit = "-1"; },
         SettingsField::HysteresisLimit, "--hysteresis-limit"},
        {"hysteresis without up and down", [](CalibrationSettings& s) { s.hysteresisLimit = "0.1"; },
         SettingsField::HysteresisLimit, "--up-down"},
        {"no points", [](CalibrationSettings& s) { s.points.clear(); }, SettingsField::Points, "--point"},
        {"both kinds of points", [](CalibrationSettings& s) { s.percentPoints = {50}; }, SettingsField::Points,
         "not both"},
        {"not a number", [](CalibrationSettings& s) { s.points = {NAN}; }, SettingsField::Points, "--point"},
        {"share past the span", [](CalibrationSettings& s) { s.points.clear(); s.percentPoints = {0, 101}; },
         SettingsField::PointShare, "0 to 100 %"},
        {"settles after it gives up", [](CalibrationSettings& s) { s.settleSeconds = 400; }, SettingsField::Settling,
         "--settle-timeout"},
        {"interval", [](CalibrationSettings& s) { s.intervalMonths = 0; }, SettingsField::Interval,
         "--interval-months"},
    };
    // Each case starts from fresh settings, so no change leaks into the next case.
    for (const Case& c : cases) {
        CalibrationSettings settings;
        settings.tolerance = "0.2";
        settings.points = {25};
        // The base alone is valid: the "good" case changes nothing and expects no issue.
        c.change(settings);
        const std::optional<SettingsIssue> issue = SettingsIssueOf(settings);
        ASSERT_EQ(issue.has_value(), c.field.has_value()) << c.label;
        // Both entry points must agree on whether something is wrong. Below, the window's issue
        // must carry the very text the command line prints.
        EXPECT_EQ(SettingsProblem(settings).has_value(), c.field.has_value()) << c.label;
        if (!issue)
            continue;
        EXPECT_EQ(issue->field, *c.field) << c.label;
        EXPECT_EQ(*SettingsProblem(settings), issue->text) << c.label;
        EXPECT_NE(issue->text.find(c.textHas), std::string::npos) << c.label << ": " << issue->text;
    }
}

// ---- Runs on the simulated module ----

// The reference bench: at each prompt it sets the module's input to the point plus
// `error` (in the point's quantity) and notes what it was asked.
class Bench : public CalibrationEvents {
public:
    // The error stays fixed for the whole run, so every point is set off from its reference by the
    // same amount.
    Bench(sim_bench::ModuleBench& module, sim::Quantity quantity, double error)
        : module_(module), quantity_(quantity), error_(error)
    {
    }

    bool referenceSet(const char* stage, const PlannedPoint& point, const std::string& unit) override
    {
        // Each note reads as the operator's prompt: stage, reference, unit, then the direction
        // when there is one, for example "as found 50 °C up".
        asked.push_back(std::string(stage) + " " + NumberText(point.reference) + " " + unit +
                        (point.direction == Direction::None ? "" : std::string(" ") + DirectionText(point.direction)));
        // The module's input takes every voltage in mV.
        const double toInput = unit == "V" ? 1000 : 1;
        // The input is set at the module's current virtual time, so a lagging sensor starts moving
        // toward it from there.
        module_.module().SetInput({quantity_, (point.reference + error_) * toInput}, module_.Now());
        return true;
    }
    void warning(const std::string& text) override { warnings.push_back(text); }
    void trimWriting(const std::string& offset, const std::string&) override { trims.push_back(offset); }

    std::vector<std::string> asked;
    std::vector<std::string> warnings;
    std::vector<std::string> trims;

private:
    sim_bench::ModuleBench& module_;
    sim::Quantity quantity_;
    double error_;
};

// Copies of the bench's notes, kept after the bench and the module are gone, plus the offset
// register read at the end.
struct BenchRun {
    CalibrationOutcome outcome;
    std::vector<std::string> asked;
    std::vector<std::string> warnings;
    std::vector<std::string> trims;
    int offsetTenths = 0;
};

// Each call builds its own clock, module, console and bus, so cases in a loop share no state. The
// bus opens with default options on a name the fake link accepts. std::get throws if opening did
// not give a Bus, which ends the test.
BenchRun Calibrate(const sim::ModuleConfig& config, sim::Quantity quantity, double error, CalibrationSettings settings,
              bool trim)
{
    FakeClock clock;
    sim_bench::ModuleBench module{clock, config};
    FakeConsole console;
    CancelFlag cancel;
    SessionEvents quiet;
    const SessionEnv env{module, clock, console, cancel, quiet};
    BusOptions options;
    auto opened = OpenBus(env, options, "COM5", LineOf(options));
    Bench bench(module, quantity, error);
    // The outcome is computed first. The notes are copied from the bench afterwards, once the run
    // has filled them.
    BenchRun run{CheckOrCalibrate(env, options, std::get<Bus>(opened), settings, trim, nullptr, bench), {}, {}, {}, 0};
    run.asked = bench.asked;
    run.warnings = bench.warnings;
    run.trims = bench.trims;
    // Read straight from the module after the run, so it shows what a trim wrote, or zero when
    // none was written.
    run.offsetTenths = module.offsetTenths();
    return run;
}

// A tolerance as given, one second of settling and sixty before giving up. The points are left for
// each test to set.
CalibrationSettings Quick(const std::string& tolerance)
{
    CalibrationSettings settings;
    settings.tolerance = tolerance;
    settings.settleSeconds = 1;
    settings.settleTimeoutSeconds = 60;
    return settings;
}

// A sensor name the simulator lacks fails the test but still yields a config with code 0, so the
// rest of the case runs. With no lag the input reaches its value at once.
sim::ModuleConfig Module(const char* type, std::optional<sim::InputSignal> input, double lagSeconds = 0)
{
    sim::ModuleConfig config;
    const sim::SensorType* sensor = sim::SensorByName(type);
    EXPECT_TRUE(sensor) << type;
    config.sensorType = sensor ? sensor->code : 0;
    config.input = input;
    config.lagSeconds = lagSeconds;
    return config;
}

TEST(CalibrationPractice, SharesOfTheSpanAreTheRangeForTemperaturesAndTheSignalForAnalogTypes)
{
    struct Case {
        const char* type;
        sim::Quantity quantity;
        std::vector<std::string> asked; // 0, 50 and 100 % of the span
    };
    // Shares map onto the signal's span: half of 4 to 20 mA is 4 + 0.5 × 16 = 12 mA, and half of
    // ±15 mV is 0.
    const Case cases[] = {
        // The module's range limits, 0 to 100.0 °C unless set.
        {"K", sim::Quantity::Temperature, {"as found 0 °C", "as found 50 °C", "as found 100 °C"}},
        {"PT100", sim::Quantity::Temperature, {"as found 0 °C", "as found 50 °C", "as found 100 °C"}},
        {"4~20mA", sim::Quantity::Current, {"as found 4 mA", "as found 12 mA", "as found 20 mA"}},
        // The volt types' reading is in volts, whatever the window's label calls it.
        {"0~2V", sim::Quantity::Voltage, {"as found 0 V", "as found 1 V", "as found 2 V"}},
        {"0~15mV", sim::Quantity::Voltage, {"as found 0 mV", "as found 7.5 mV", "as found 15 mV"}},
        {"±15mV", sim::Quantity::Voltage, {"as found -15 mV", "as found 0 mV", "as found 15 mV"}},
    };
    for (const Case& c : cases) {
        CalibrationSettings settings = Quick("0.5%");
        settings.percentPoints = {0, 50, 100};
        settings.band = 1;
        const BenchRun run = Calibrate(Module(c.type, std::nullopt), c.quantity, 0, settings, false);
        // gtest builds the message only when the assertion fails, so the refusal is dereferenced
        // only when it exists.
        ASSERT_FALSE(run.outcome.refused) << c.type << ": " << run.outcome.refused->message;
        EXPECT_EQ(run.asked, c.asked) << c.type;
        const Json record = run.outcome.run.json();
        ASSERT_EQ(record["points"].size(), 3u) << c.type;
        // The middle point keeps the share it was given, not only its reference.
        EXPECT_EQ(record["points"][1]["percent"], 50) << c.type;
        EXPECT_EQ(record["result"], "pass") << c.type << "\n" << record.dump(1);
    }
}

// A sensor that follows its reference with a lag of a second settles, within a band
// of 0.2 over a second, a little short of the reference: below it when rising, above
// it when falling. That difference is the hysteresis.
TEST(CalibrationPractice, UpAndDownMeasuresTheHysteresisOfALaggingSensor)
{
    CalibrationSettings settings = Quick("0.5");
    settings.percentPoints = {0, 50, 100};
    settings.upAndDown = true;
    settings.band = 0.2;
    settings.hysteresisLimit = "0.3";
    // The input starts at 0, so the first rising point has no lag to catch up with.
    const BenchRun run = Calibrate(Module("K", sim::InputSignal{sim::Quantity::Temperature, 0}, 1.0),
                              sim::Quantity::Temperature, 0, settings, false);
    ASSERT_FALSE(run.outcome.refused);
    ASSERT_FALSE(run.outcome.failure) << run.outcome.failure->message;
    EXPECT_EQ(run.asked, (std::vector<std::string>{"as found 0 °C up", "as found 50 °C up", "as found 100 °C up",
                                                    "as found 50 °C down", "as found 0 °C down"}));
    const Json record = run.outcome.run.json();
    // One pair for each point visited both ways: 0 and 50. The top, met once, has none.
    ASSERT_EQ(record["hysteresis"].size(), 2u) << record.dump(1);
    const Json& atZero = record["hysteresis"][0];
    const Json& atHalf = record["hysteresis"][1];
    EXPECT_EQ(atZero["percent"], 0);
    EXPECT_EQ(atHalf["reference"], 50.0);
    // Rising onto 0 from 0 it reads 0; falling it reads high. At 50 it reads low
    // rising and high falling: about twice the lag's residue.
    EXPECT_GT(atZero["as-found"]["value"].get<double>(), 0.05) << record["hysteresis"].dump();
    EXPECT_GT(atHalf["as-found"]["value"].get<double>(), atZero["as-found"]["value"].get<double>());
    EXPECT_EQ(atZero["as-found"]["decision"], "pass");
    // The gap at 50 is over the 0.3 limit, although each reading alone is within the 0.5
    // tolerance.
    EXPECT_EQ(atHalf["as-found"]["decision"], "fail") << "past the limit of 0.3: " << atHalf.dump();
    EXPECT_EQ(record["result"], "fail") << "each reading passes; the hysteresis does not";
    EXPECT_EQ(record["condition"]["received"], "out of tolerance");
    // The fourth point in run order is 50 on the way down.
    EXPECT_EQ(record["points"][3]["direction"], "down");
}

TEST(CalibrationPractice, TheTrimIsWrittenOnlyWhenAsFoundNeedsIt)
{
    struct Case {
        const char* label;
        double error;          // the sensor reads this much high
        std::string uncertainty;
        bool adjustAlways;
        int offsetAfter;        // tenths
        const char* received;   // the condition
        const char* found;      // the first point's decision as found
    };
    // With a tolerance of 0.5 and U of 0.1, an error of 0.45 is inside but less than U from the
    // edge, and 0.55 is outside by less than U. The expected offset cancels the error in tenths:
    // 0.3 high becomes -3, 0.8 high becomes -8.
    const Case cases[] = {
        {"a clean pass is left alone", 0.3, "", false, 0, "in tolerance", "pass"},
        {"unless asked to adjust always", 0.3, "", true, -3, "in tolerance", "pass"},
        {"a pass the uncertainty cannot confirm", 0.45, "0.1", false, -5, "in tolerance", "pass, within uncertainty"},
        {"a fail within uncertainty", 0.55, "0.1", false, -6, "out of tolerance", "fail, within uncertainty"},
        {"a fail", 0.8, "", false, -8, "out of tolerance", "fail"},
    };
    for (const Case& c : cases) {
        CalibrationSettings settings = Quick("0.5");
        settings.points = {30};
        settings.uncertainty = c.uncertainty;
        settings.adjustAlways = c.adjustAlways;
        // The module starts at the same value the bench sets at the prompt, 30 plus the error, so
        // the reading needs no time to settle.
        const BenchRun run =
            Calibrate(Module("K", sim::InputSignal{sim::Quantity::Temperature, 30 + c.error}), sim::Quantity::Temperature,
                      c.error, settings, true);
        ASSERT_FALSE(run.outcome.failure) << c.label;
        EXPECT_EQ(run.offsetTenths, c.offsetAfter) << c.label;
        const Json record = run.outcome.run.json();
        EXPECT_EQ(record["points"][0]["as-found"]["decision"], c.found) << c.label;
        EXPECT_EQ(record["condition"]["received"], c.received) << c.label;
        // Adjusted exactly when the register moved away from zero.
        EXPECT_EQ(record["condition"]["adjusted"], c.offsetAfter != 0) << c.label;
        // After the trim, or without one for a clean pass, the as-left reading is in tolerance in
        // every case.
        EXPECT_EQ(record["condition"]["returned"], "in tolerance") << c.label;
        EXPECT_EQ(record["offset"]["before"], "0") << c.label << ": kept, so that a trim can be undone";
        EXPECT_EQ(record["adjust-always"], c.adjustAlways) << c.label;
    }
}

TEST(CalibrationPractice, TheRecordCarriesTheCertificatesFields)
{
    CalibrationSettings settings = Quick("0.2");
    settings.points = {30};
    settings.uncertainty = "0.08";
    settings.reference = "Dry-block calibrator";
    settings.referenceSerial = "SN 4471";
    settings.referenceCert = "CAL-2026-0117";
    settings.referenceDue = "2027-06-30";
    settings.tag = "TT-101";
    settings.location = "Boiler house, line 2";
    settings.customer = "Acme Dairy";
    settings.by = "J. Smith";
    settings.role = "Calibration technician";
    settings.intervalMonths = 12;
    const BenchRun run = Calibrate(Module("K", sim::InputSignal{sim::Quantity::Temperature, 30}),
                              sim::Quantity::Temperature, 0, settings, false);
    ASSERT_FALSE(run.outcome.refused);
    // 0.2 over 0.08 is 2.5, below 4, so the only warning is the ratio's.
    ASSERT_EQ(run.warnings.size(), 1u) << "2.5:1 is below 4:1";
    const Json record = run.outcome.run.json();
    EXPECT_EQ(record["warnings"], Json::array({run.warnings[0]}));
    // The record keeps the ratio as a number, along with the uncertainty as typed and as parsed.
    EXPECT_DOUBLE_EQ(record["tur"].get<double>(), 2.5);
    EXPECT_EQ(record["uncertainty"], Json({{"given", "0.08"}, {"value", 0.08}}));
    EXPECT_EQ(record["points"][0]["as-found"]["uncertainty"], 0.08);
    for (const auto& [field, value] :
         std::vector<std::pair<const char*, const char*>>{{"reference", "Dry-block calibrator"},
                                                          {"reference-serial", "SN 4471"},
                                                          {"reference-cert", "CAL-2026-0117"},
                                                          {"reference-due", "2027-06-30"},
                                                          {"tag", "TT-101"},
                                                          {"location", "Boiler house, line 2"},
                                                          {"customer", "Acme Dairy"},
                                                          {"by", "J. Smith"},
                                                          {"role", "Calibration technician"}})
        EXPECT_EQ(record[field], value) << field;
    EXPECT_EQ(record["interval-months"], 12);
    // The date part of the record's time, plus the interval, must be the next-calibration date.
    EXPECT_EQ(record["next-calibration"], MonthsAfter(record["time"].get<std::string>().substr(0, 10), 12).value());
    EXPECT_NE(record["procedure"].get<std::string>().find("velt4410 comparison procedure, version "),
              std::string::npos);
    // Without up and down the hysteresis list is empty, not absent.
    EXPECT_EQ(record["hysteresis"], Json::array());
    EXPECT_EQ(record["condition"]["adjusted"], false);
}

TEST(CalibrationPractice, SettingsThatCannotBeRunAreRefusedBeforeAnythingIsSent)
{
    struct Case {
        const char* label;
        // A plain function pointer is enough, since none of the lambdas captures anything.
        void (*change)(CalibrationSettings&);
        const char* says;
    };
    const Case cases[] = {
        {"no points", [](CalibrationSettings& s) { s.points.clear(); }, "--point or --points"},
        {"both kinds", [](CalibrationSettings& s) { s.percentPoints = {50}; }, "not both"},
        {"a share past 100", [](CalibrationSettings& s) {
             s.points.clear();
             s.percentPoints = {0, 120};
         }, "0 to 100"},
        {"uncertainty words", [](CalibrationSettings& s) { s.uncertainty = "small"; }, "--reference-uncertainty"},
        {"hysteresis without up-down", [](CalibrationSettings& s) { s.hysteresisLimit = "0.1"; }, "--up-down"},
        {"interval", [](CalibrationSettings& s) { s.intervalMonths = 0; }, "--interval-months"},
    };
    for (const Case& c : cases) {
        CalibrationSettings settings = Quick("0.2");
        settings.points = {30};
        c.change(settings);
        // The same settings are checked twice: once by the check the command line runs, and once
        // by a full run with the trim allowed.
        const auto problem = SettingsProblem(settings);
        ASSERT_TRUE(problem) << c.label;
        EXPECT_NE(problem->find(c.says), std::string::npos) << c.label << ": " << *problem;

        const BenchRun run = Calibrate(Module("K", sim::InputSignal{sim::Quantity::Temperature, 30}),
                                  sim::Quantity::Temperature, 0, settings, true);
        // Refused with no prompt at all, so the bench never set an input for this run.
        ASSERT_TRUE(run.outcome.refused) << c.label;
        EXPECT_TRUE(run.asked.empty()) << c.label;
    }
}

} // namespace

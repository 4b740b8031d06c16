// check and calibrate on a virtual clock: the subcommands over a fake link whose
// other end is the simulated module's core, a console whose person the test plays.
// The prompts, Ctrl-C and the end of the input, the live line, the analog types and
// the timeout, to the reading, without waiting.

#include "FakeConsole.h"
#include "FakeLink.h"
#include "SimulatedModuleBench.h"
#include "cli/CalibrateCommand.h"
#include "module/ModuleRegisters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

namespace {

using sim_bench::CurrentLoop;
using sim_bench::ModuleBench;
using sim_bench::Thermocouple;

// A simulated module reached over a fake link on a fake clock, a fake console and output written
// to strings, and a record file of its own that is removed at destruction.
struct ClockBench {
    explicit ClockBench(const sim::ModuleConfig& config, bool watched = false)
        : bench(clock, config), output(out, err, false, watched)
    {
        // The same flag goes to Output and to the console: whether a person watches the error
        // stream.
        console.errorTerminal = watched;
    }

    // The options come by value: the record path is set on this copy, with one port, COM5; trims
    // chooses calibrate over check.
    ExitCode run(bool trims, CalibrationOptions calibration)
    {
        calibration.recordPath = record.string();
        CliEnv env{bench, clock, console, output};
        CommonOptions options;
        options.ports = {"COM5"};
        return trims ? RunCalibrate(env, options, calibration) : RunCheck(env, options, calibration);
    }

    // The record's lines.
    std::vector<nlohmann::json> records() const
    {
        // A record that was never written gives no lines: the stream fails to open and getline
        // reads nothing.
        std::vector<nlohmann::json> lines;
        std::ifstream file(record);
        for (std::string line; std::getline(file, line);)
            lines.push_back(nlohmann::json::parse(line));
        return lines;
    }

    // A record that was never written is not an error here: remove then returns false.
    ~ClockBench() { std::filesystem::remove(record); }

    FakeClock clock;
    ModuleBench bench;
    FakeConsole console;
    std::ostringstream out;
    std::ostringstream err;
    Output output;
    // The object's address is in the name, so benches alive at the same time use different files.
    std::filesystem::path record = std::filesystem::temp_directory_path() /
                                   ("velt-calibration-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) +
                                    ".jsonl");
};

// Each point settles in 2 s and gives up at 30 s; the tolerance is 0.2 unless another is given.
CalibrationOptions Points(std::vector<double> points, const char* tolerance = "0.2")
{
    CalibrationOptions calibration;
    calibration.points = std::move(points);
    calibration.tolerance = tolerance;
    calibration.settleSeconds = 2;
    calibration.settleTimeoutSeconds = 30;
    return calibration;
}

TEST(CalibrationOnAClock, OnATerminalEachPointIsAskedForAndMeasuredAfterEnter)
{
    ClockBench bench(Thermocouple(20));
    bench.console.inputTerminal = true;
    // The technician sets the calibrator to each point before pressing Enter.
    bench.console.beforeAnswer = [&](int prompt) {
        bench.bench.module().SetInput({sim::Quantity::Temperature, prompt == 1 ? 20.0 : 100.0}, bench.bench.Now());
    };
    EXPECT_EQ(bench.run(false, Points({20, 100})), ExitCode::Ok) << bench.err.str();
    EXPECT_EQ(bench.console.prompts, 2);
    EXPECT_NE(bench.err.str().find("set the reference to 100 °C and press Enter"), std::string::npos)
        << bench.err.str();
    // The second point's as-found mean is the 100 set before its Enter.
    EXPECT_EQ(bench.records().at(0)["points"][1]["as-found"]["mean"], 100.0);
}

TEST(CalibrationOnAClock, WithoutATerminalOrWithNoPromptItGoesStraightOn)
{
    // false: no terminal at all; true: a terminal, but with noPrompt set.
    for (const bool terminal : {false, true}) {
        ClockBench bench(Thermocouple(25.8));
        bench.console.inputTerminal = terminal;
        CalibrationOptions calibration = Points({25.0});
        calibration.noPrompt = terminal; // a terminal, but --no-prompt
        EXPECT_EQ(bench.run(true, calibration), ExitCode::Ok) << bench.err.str();
        EXPECT_EQ(bench.console.prompts, 0) << terminal;
        // The module reads 25.8 against a point of 25.0: an error of 0.8, so the offset becomes
        // -0.8, -8 in tenths.
        EXPECT_EQ(bench.bench.offsetTenths(), -8) << terminal;
    }
}

TEST(CalibrationOnAClock, InputEndingAfterTheTrimStillKeepsTheRecord)
{
    ClockBench bench(Thermocouple(25.8));
    bench.console.inputTerminal = true;
    // true is an Enter; false is the end of the input.
    bench.console.answers = {true, false}; // Enter for as found; the input ends at as left
    EXPECT_EQ(bench.run(true, Points({25.0})), ExitCode::Other) << bench.err.str();
    EXPECT_EQ(bench.bench.offsetTenths(), -8) << "the trim was written before";
    const auto records = bench.records();
    // The record keeps both entries, even though the run ended with an error.
    ASSERT_EQ(records.size(), 2u) << "the module was changed: the record says so, after its intent";
    EXPECT_EQ(records[0]["entry"], "intent");
    EXPECT_TRUE(records[1]["trimmed"].get<bool>());
    EXPECT_EQ(records[1]["offset"]["after"], "-0.8");
    EXPECT_NE(records[1]["note"].get<std::string>().find("interrupted"), std::string::npos);
    EXPECT_EQ(records[1]["points"][0]["as-left"]["decision"], "not measured");
    EXPECT_EQ(records[1]["result"], "interrupted") << "never a pass without an as-left";
}

// The clock moves only while the tool waits on the link, so Ctrl-C is pressed from
// there: at the first request after the given time.
class CtrlCAt : public LinkOpener {
public:
    CtrlCAt(ClockBench& bench, std::chrono::seconds at) : bench_(bench), at_(at) {}

    PortName readName(const std::string& port) const override { return {port, {}}; }

    LinkOpening open(const std::string& port, const LinkLine& line) override
    {
        // The bench's link is a FakeLink whose onWrite answers a request; it is wrapped so that
        // Ctrl-C is set before the request is passed on, and the request is still answered.
        LinkOpening opening = bench_.bench.open(port, line);
        auto* link = static_cast<FakeLink*>(opening.link.get());
        link->onWrite = [this, answer = link->onWrite](const ByteArray& request) {
            // The first request at or after the given time presses it; the tool sees it at its
            // next check.
            if (bench_.clock.elapsed() >= at_)
                bench_.console.ctrlC = true;
            answer(request);
        };
        return opening;
    }

private:
    ClockBench& bench_;
    std::chrono::seconds at_;
};

TEST(CalibrationOnAClock, CtrlCWhileSettlingWritesNothing)
{
    sim::ModuleConfig config = Thermocouple(25.8);
    config.inputNoise = 0.5; // never settles
    ClockBench bench(config);
    CtrlCAt pressing(bench, std::chrono::seconds(5));
    // The opener is the Ctrl-C one, with default common options, so the record path is set by hand
    // below.
    CliEnv env{pressing, bench.clock, bench.console, bench.output};
    CalibrationOptions calibration = Points({25.0});
    calibration.recordPath = bench.record.string();
    EXPECT_EQ(RunCalibrate(env, CommonOptions{}, calibration), ExitCode::Interrupted) << bench.err.str();
    EXPECT_EQ(bench.bench.offsetTenths(), 0);
    EXPECT_TRUE(bench.records().empty()) << "no point measured, nothing changed: nothing to keep";
    // Pressed at the first request after 5 s; a stop at the 30 s timeout would fail this.
    EXPECT_LT(bench.clock.elapsed(), std::chrono::seconds(6)) << "stopped at once, not at the timeout";
}

TEST(CalibrationOnAClock, GivesUpAtTheTimeoutOnTheClock)
{
    sim::ModuleConfig config = Thermocouple(25.8);
    config.inputNoise = 0.3;
    ClockBench bench(config);
    // Tolerance "1", one second to settle and seven to give up, with noise that keeps it from
    // settling.
    CalibrationOptions calibration = Points({25.8}, "1");
    calibration.settleSeconds = 1;
    calibration.settleTimeoutSeconds = 7;
    EXPECT_EQ(bench.run(false, calibration), ExitCode::DidNotSettle) << bench.err.str();
    const auto found = bench.records().at(0)["points"][0]["as-found"];
    EXPECT_NEAR(found["settle-seconds"].get<double>(), 7.0, 0.3);
    // The readings are taken from 0 to 7 s, once a second.
    EXPECT_EQ(found["readings"].size(), 8u) << "one a second, 0 to 7 s";
    // The run also waits a response time (0.3 s) for a quiet line when it opens the port.
    EXPECT_NEAR(bench.clock.elapsed().count() / 1e6 - 0.3, 7.0, 0.5) << "about the timeout, not more";
}

TEST(CalibrationOnAClock, TheLiveLineOnlyWhereAPersonWatches)
{
    for (const bool watched : {false, true}) {
        ClockBench bench(Thermocouple(25.8), watched);
        EXPECT_EQ(bench.run(false, Points({25.8})), ExitCode::Ok);
        const std::string err = bench.err.str();
        // Both the countdown text and the bar appear only when someone watches.
        EXPECT_EQ(err.find("gives up in") != std::string::npos, watched) << err;
        EXPECT_EQ(err.find("▄") != std::string::npos, watched) << err;
        EXPECT_NE(bench.out.str().find("25.8 °C"), std::string::npos) << "the result table, either way";
    }
}

TEST(CalibrationOnAClock, AnalogTypesAreCheckedOnTheirSignalButNotTrimmed)
{
    ClockBench bench(CurrentLoop(12.02));
    // 0.25 % of the signal's span, 4 to 20 mA, whatever the module's limits scale it to.
    EXPECT_EQ(bench.run(false, Points({12.0}, "0.25%")), ExitCode::Ok) << bench.err.str();
    const auto record = bench.records().at(0);
    EXPECT_EQ(record["unit"], "mA");
    EXPECT_EQ(record["sensor"], "4~20mA");
    // 0.25 % of the 16 mA span from 4 to 20.
    EXPECT_DOUBLE_EQ(record["tolerance"]["value"].get<double>(), 0.04);
    EXPECT_NEAR(record["points"][0]["as-found"]["mean"].get<double>(), 12.02, 0.001);

    // The first record, from the check above, is the only one: the refused calibrate adds none.
    EXPECT_EQ(bench.run(true, Points({12.0}, "0.001")), ExitCode::Usage) << "the offset does not move the signal";
    EXPECT_EQ(bench.bench.offsetTenths(), 0);
    EXPECT_EQ(bench.records().size(), 1u);
}

// A link in front of the bench that plays a fault from the outside: it may press
// Ctrl-C, or let the module fall silent, at a request the test picks.
class Faulty : public LinkOpener {
public:
    // What to do with a request: pass it on, drop it (no reply, and every request after
    // it too), or press Ctrl-C and pass it on.
    enum class Act { Pass, Silence, CtrlC };
    using Rule = std::function<Act(const ByteArray& request, std::chrono::microseconds at)>;

    // Holds the bench by reference; the bench must outlive it.
    Faulty(ClockBench& bench, Rule rule) : bench_(bench), rule_(std::move(rule)) {}

    PortName readName(const std::string& port) const override { return {port, {}}; }

    LinkOpening open(const std::string& port, const LinkLine& line) override
    {
        LinkOpening opening = bench_.bench.open(port, line);
        auto* link = static_cast<FakeLink*>(opening.link.get());
        link->onWrite = [this, answer = link->onWrite](const ByteArray& request) {
            // Once silent, every later request is silenced without asking the rule.
            const Act act = silent_ ? Act::Silence : rule_(request, bench_.clock.elapsed());
            silent_ = act == Act::Silence;
            if (act == Act::CtrlC)
                bench_.console.ctrlC = true;
            // A Ctrl-C request is still passed on; only a silenced request goes unanswered.
            if (!silent_)
                answer(request);
        };
        return opening;
    }

    // No retries, so a single unanswered request is taken as no reply at once.
    ExitCode run(bool trims, CalibrationOptions calibration)
    {
        calibration.recordPath = bench_.record.string();
        CliEnv env{*this, bench_.clock, bench_.console, bench_.output};
        CommonOptions options;
        options.ports = {"COM5"};
        options.retries = 0;
        return trims ? RunCalibrate(env, options, calibration) : RunCheck(env, options, calibration);
    }

private:
    ClockBench& bench_;
    Rule rule_;
    bool silent_ = false;
};

// True when the second byte is 0x06, the function byte that WriteRegister below sends for a
// register write.
bool IsWrite(const ByteArray& request) { return request.size() > 1 && request[1] == 0x06; }

// Every point asked for is in the record; the result is a pass only when every one
// was measured and passed.
TEST(CalibrationVerdicts, APointNotMeasuredIsNeverAPass)
{
    const struct {
        const char* label;
        Faulty::Rule rule;
        ExitCode code;
        const char* result;
    } cases[] = {
        {"Ctrl-C after the second point",
         [](const ByteArray&, std::chrono::microseconds at) {
             // After 4.6 s, once the first two points were measured, Ctrl-C is pressed.
             return at >= std::chrono::milliseconds(4600) ? Faulty::Act::CtrlC : Faulty::Act::Pass;
         },
         ExitCode::Interrupted, "interrupted"},
        {"the module falls silent at the third point",
         [](const ByteArray&, std::chrono::microseconds at) {
             // From 4.6 s on, the module answers nothing, so the third point cannot be read.
             return at >= std::chrono::milliseconds(4600) ? Faulty::Act::Silence : Faulty::Act::Pass;
         },
         ExitCode::NoReply, "not measured"},
    };
    for (const auto& c : cases) {
        ClockBench bench(Thermocouple(25.7));
        Faulty faulty(bench, c.rule);
        // Each point settles in 2 s: the first two are measured by 4.5 s.
        EXPECT_EQ(faulty.run(false, Points({25.7, 25.7, 25.7})), c.code) << c.label << "\n" << bench.err.str();
        const auto records = bench.records();
        ASSERT_EQ(records.size(), 1u) << c.label;
        const auto& points = records[0]["points"];
        ASSERT_EQ(points.size(), 3u) << c.label << ": every point asked for";
        EXPECT_EQ(points[0]["as-found"]["decision"], "pass") << c.label;
        EXPECT_EQ(points[1]["as-found"]["decision"], "pass") << c.label;
        EXPECT_EQ(points[2]["as-found"]["decision"], "not measured") << c.label;
        // The point not measured keeps its reference in the record.
        EXPECT_EQ(points[2]["reference"], 25.7) << c.label;
        EXPECT_EQ(records[0]["result"], c.result) << c.label;
        EXPECT_NE(bench.out.str().find("not measured"), std::string::npos) << c.label << ": in the table too";
    }
}

TEST(CalibrationVerdicts, CtrlCAtThePointsLastReadingWritesNoTrim)
{
    // The point settles with the reading at 2 s; Ctrl-C comes while it is being read.
    ClockBench bench(Thermocouple(25.8));
    Faulty faulty(bench, [](const ByteArray&, std::chrono::microseconds at) {
        // The reading that settles the point is asked for at 2 s, so Ctrl-C at 1.9 s lands while
        // it is read.
        return at >= std::chrono::milliseconds(1900) ? Faulty::Act::CtrlC : Faulty::Act::Pass;
    });
    EXPECT_EQ(faulty.run(true, Points({25.0})), ExitCode::Interrupted) << bench.err.str();
    EXPECT_EQ(bench.bench.offsetTenths(), 0) << "nothing written after Ctrl-C";
}

TEST(CalibrationVerdicts, CtrlCAfterTheTrimWentOutKeepsWhatTheModuleHolds)
{
    ClockBench bench(Thermocouple(25.8));
    Faulty faulty(bench, [](const ByteArray& request, std::chrono::microseconds) {
        // Ctrl-C is pressed at the write itself, which is still passed on, so the module takes the
        // trim.
        return IsWrite(request) ? Faulty::Act::CtrlC : Faulty::Act::Pass;
    });
    EXPECT_EQ(faulty.run(true, Points({25.0, 50.0})), ExitCode::Interrupted) << bench.err.str();
    EXPECT_EQ(bench.bench.offsetTenths(), -8);
    const auto records = bench.records();
    ASSERT_EQ(records.size(), 2u) << "the intent, then the result";
    EXPECT_EQ(records[0]["entry"], "intent");
    // The intent names the offset before and the one about to be written.
    EXPECT_EQ(records[0]["offset"], nlohmann::json({{"before", "0"}, {"writing", "-0.8"}}));
    // The intent and the result share one run value.
    EXPECT_EQ(records[1]["run"], records[0]["run"]);
    EXPECT_EQ(records[1]["offset"]["after"], "-0.8") << "read back after the write, Ctrl-C or not";
    EXPECT_EQ(records[1]["points"][0]["as-left"]["decision"], "not measured");
    EXPECT_EQ(records[1]["points"][1]["as-left"]["decision"], "not measured");
    EXPECT_EQ(records[1]["result"], "interrupted");
}

// After the trim went out, what the module holds is what it read back, or unknown;
// an as-left row is only ever measured.
TEST(CalibrationVerdicts, AModuleThatGoesAfterTheTrimLeavesTheOffsetItReadBack)
{
    const struct {
        const char* label;
        // The write and the requests after it are counted from 0; silence begins when the count
        // reaches silentAfterWrites: with 2, the write and its read-back are answered, and with 0
        // the write itself is not.
        int silentAfterWrites; // requests answered from the write on
        const char* offsetAfter;
        bool trimmed;
    } cases[] = {
        {"written and read back, then gone", 2, "-0.8", true},
        {"the write unanswered, nothing read", 0, "unknown", false},
    };
    for (const auto& c : cases) {
        ClockBench bench(Thermocouple(25.8));
        // -1 until the write is seen.
        int fromWrite = -1;
        Faulty faulty(bench, [&](const ByteArray& request, std::chrono::microseconds) {
            if (IsWrite(request))
                fromWrite = 0;
            if (fromWrite >= 0 && fromWrite++ >= c.silentAfterWrites)
                return Faulty::Act::Silence;
            return Faulty::Act::Pass;
        });
        EXPECT_EQ(faulty.run(true, Points({25.0})), ExitCode::NoReply) << c.label << "\n" << bench.err.str();
        const auto records = bench.records();
        ASSERT_EQ(records.size(), 2u) << c.label;
        const auto& record = records[1];
        EXPECT_EQ(record["offset"]["after"], c.offsetAfter) << c.label;
        EXPECT_EQ(record["trimmed"], c.trimmed) << c.label;
        EXPECT_EQ(record["points"][0]["as-left"], nlohmann::json({{"decision", "not measured"}})) << c.label;
        EXPECT_EQ(record["result"], "not measured") << c.label;
    }
}

TEST(CalibrationVerdicts, AnErrorFinerThanTheOffsetsStepWritesNothing)
{
    ClockBench bench(Thermocouple(25.8));
    EXPECT_EQ(bench.run(true, Points({25.76}, "0.02")), ExitCode::OutOfTolerance) << bench.err.str();
    EXPECT_EQ(bench.bench.offsetTenths(), 0);
    EXPECT_NE(bench.err.str().find("below the offset's resolution"), std::string::npos) << bench.err.str();
    EXPECT_EQ(bench.err.str().find("writing offset"), std::string::npos) << bench.err.str();
    ASSERT_EQ(bench.records().size(), 1u) << "no intent: nothing was to be written";
    const auto record = bench.records().at(0);
    EXPECT_FALSE(record.contains("entry"));
    EXPECT_FALSE(record["trimmed"].get<bool>());
    EXPECT_EQ(record["offset"]["after"], "0");
    EXPECT_FALSE(record["points"][0].contains("as-left")) << "nothing changed, nothing measured again";
    EXPECT_EQ(record["result"], "fail");
}

void WriteRegister(ModuleBench& bench, std::uint16_t reg, std::uint16_t value)
{
    // A write frame for station 1: register and value each high byte first, with the CRC added,
    // given to the module directly, so the tool under test sends nothing.
    bench.module().HandleRequest(AppendCRC({1, 0x06, static_cast<std::uint8_t>(reg >> 8),
                                            static_cast<std::uint8_t>(reg & 0xFF), static_cast<std::uint8_t>(value >> 8),
                                            static_cast<std::uint8_t>(value & 0xFF)}),
                                 bench.Now());
}

// A "%" tolerance is of the signal's span for the analog types, whatever the module's
// range limits scale it to; of upper - lower for the temperature types.
TEST(CalibrationVerdicts, APercentToleranceIsOfTheSignalsSpan)
{
    ClockBench bench(CurrentLoop(12.0));
    WriteRegister(bench.bench, 0x003C, 10000); // upper = 1000.0
    // The signal reads 12.0 against a point of 14.0: 2 mA off, far beyond the 0.04 allowed.
    EXPECT_EQ(bench.run(false, Points({14.0}, "0.25%")), ExitCode::OutOfTolerance) << bench.err.str();
    const auto record = bench.records().at(0);
    EXPECT_DOUBLE_EQ(record["tolerance"]["value"].get<double>(), 0.04) << "0.25 % of 16 mA";
    EXPECT_EQ(record["tolerance"]["span"], nlohmann::json({{"of", "signal"}, {"lower", 4.0}, {"upper", 20.0}}));
    EXPECT_EQ(record["range"], nlohmann::json({{"lower", "4"}, {"upper", "20"}})) << "the signal's range, in mA";
    EXPECT_EQ(record["scale"]["upper"], "1000");
    EXPECT_EQ(record["result"], "fail");

    ClockBench thermocouple(Thermocouple(25.8));
    EXPECT_EQ(thermocouple.run(false, Points({25.8}, "1%")), ExitCode::Ok) << thermocouple.err.str();
    const auto tc = thermocouple.records().at(0)["tolerance"];
    EXPECT_EQ(tc["span"]["of"], "range limits");
    // 1 % of the span between the range limits is that span divided by 100.
    EXPECT_DOUBLE_EQ(tc["value"].get<double>(),
                     (tc["span"]["upper"].get<double>() - tc["span"]["lower"].get<double>()) / 100);
}

// The module (a newer firmware, a corrupted setting) reports a type code the catalogue
// does not have; the simulated module takes none, so its replies are changed on the way.
class UnknownTypeCode : public LinkOpener {
public:
    explicit UnknownTypeCode(ClockBench& bench) : bench_(bench) {}

    PortName readName(const std::string& port) const override { return {port, {}}; }

    LinkOpening open(const std::string& port, const LinkLine&) override
    {
        // This opener builds its own FakeLink instead of the bench's, so it can change the
        // module's replies.
        auto link = std::make_unique<FakeLink>(bench_.clock, port);
        FakeLink* raw = link.get();
        raw->onWrite = [this, raw](const ByteArray& request) {
            // A request the module does not answer gets no reply on the link.
            auto reply = bench_.bench.module().HandleRequest(request, bench_.bench.Now());
            if (!reply)
                return;
            // First register and count, high byte first, from the read request.
            const int first = request[2] << 8 | request[3];
            const int count = request[4] << 8 | request[5];
            // Only a read (0x03) whose registers include 0x00DC, with a reply long enough to carry
            // data, is changed.
            if (request[1] == 0x03 && first <= 0x00DC && 0x00DC < first + count && reply->size() > 5) {
                // The two CRC bytes are dropped, and a new CRC is added once the byte is changed.
                ByteArray frame(reply->begin(), reply->end() - 2);
                // The data begins at byte 3 with two bytes per register; + 1 is the low byte. With
                // first at 0x00DC that is byte 4.
                frame[3 + 2 * (0x00DC - first) + 1] = 48; // no entry: 24 to 31 have none
                reply = AppendCRC(frame);
            }
            // The reply arrives 20 ms later on the fake clock.
            raw->arriveIn(std::chrono::milliseconds(20), *reply);
        };
        return {std::move(link), LinkOpenError::None, ""};
    }

private:
    ClockBench& bench_;
};

TEST(CalibrationVerdicts, AnInputTypeOutsideTheCatalogueIsRefused)
{
    for (const bool trims : {false, true}) {
        ClockBench bench(Thermocouple(25.8));
        UnknownTypeCode unknown(bench);
        CalibrationOptions calibration = Points({25.0});
        calibration.recordPath = bench.record.string();
        CliEnv env{unknown, bench.clock, bench.console, bench.output};
        CommonOptions options;
        options.ports = {"COM5"};
        // Check and calibrate both stop on the unknown type before measuring anything.
        EXPECT_EQ(trims ? RunCalibrate(env, options, calibration) : RunCheck(env, options, calibration),
                  ExitCode::Usage)
            << bench.err.str();
        EXPECT_NE(bench.err.str().find("unknown (type code 48)"), std::string::npos) << bench.err.str();
        EXPECT_TRUE(bench.records().empty());
        EXPECT_EQ(bench.bench.offsetTenths(), 0);
    }
}

// Options that could not give a true verdict are refused before anything is sent or
// recorded.
TEST(CalibrationVerdicts, OptionsThatCannotBeMeasuredAreRefused)
{
    // A valid base of one point at 25.8, with the one change a case makes.
    const auto with = [](std::function<void(CalibrationOptions&)> change) {
        CalibrationOptions calibration = Points({25.8});
        change(calibration);
        return calibration;
    };
    const struct {
        const char* label;
        CalibrationOptions calibration;
        const char* said;
    } cases[] = {
        {"nan", with([](auto& c) { c.points = {std::nan("")}; }), "--point"},
        {"inf", with([](auto& c) { c.points = {25, HUGE_VAL}; }), "--point"},
        {"hex tolerance", with([](auto& c) { c.tolerance = "0x10"; }), "--tolerance"},
        {"empty tolerance", with([](auto& c) { c.tolerance = ""; }), "--tolerance"},
        {"nan tolerance", with([](auto& c) { c.tolerance = "nan%"; }), "--tolerance"},
        {"settle beyond the timeout", with([](auto& c) { c.settleSeconds = 31; }), "could ever settle"},
        {"not a day", with([](auto& c) { c.referenceDue = "2027-02-30"; }), "calendar date"},
        {"words", with([](auto& c) { c.referenceDue = "next year"; }), "calendar date"},
        {"overdue", with([](auto& c) { c.referenceDue = "2026-01-01"; }), "overdue"},
    };
    for (const auto& c : cases) {
        ClockBench bench(Thermocouple(25.8));
        int requests = 0;
        // Counts every request and passes it on; a count of zero shows the refusal came before
        // anything was sent.
        Faulty counting(bench, [&](const ByteArray&, std::chrono::microseconds) {
            ++requests;
            return Faulty::Act::Pass;
        });
        EXPECT_EQ(counting.run(true, c.calibration), ExitCode::Usage) << c.label << "\n" << bench.err.str();
        EXPECT_NE(bench.err.str().find(c.said), std::string::npos) << c.label << "\n" << bench.err.str();
        EXPECT_EQ(requests, 0) << c.label;
        // Refused before the record is opened: the file is not even created.
        EXPECT_FALSE(std::filesystem::exists(bench.record)) << c.label << ": not even an empty record";
    }
}

TEST(CalibrationVerdicts, AnOverdueReferenceRunsOnlyWhenAllowedAndIsRecordedSo)
{
    // The bench's day is 2026-01-02: due that day is not overdue.
    ClockBench dueToday(Thermocouple(25.8));
    CalibrationOptions calibration = Points({25.8});
    calibration.referenceDue = "2026-01-02";
    // Due on the bench's day: the run goes on and the record has no overdue entry.
    EXPECT_EQ(dueToday.run(false, calibration), ExitCode::Ok) << dueToday.err.str();
    EXPECT_FALSE(dueToday.records().at(0).contains("reference-overdue"));

    ClockBench allowed(Thermocouple(25.8));
    calibration.referenceDue = "2026-01-01";
    // A due day before the bench's is allowed only with allowOverdueReference, and the record says
    // so.
    calibration.allowOverdueReference = true;
    EXPECT_EQ(allowed.run(false, calibration), ExitCode::Ok) << allowed.err.str();
    EXPECT_EQ(allowed.records().at(0)["reference-overdue"], true);
}

} // namespace

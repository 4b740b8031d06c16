// check and calibrate on a virtual clock: the subcommands over a fake link whose
// other end is the simulated module's core, a console whose person the test plays.
// The prompts, Ctrl-C and the end of the input, the live line, the analog types and
// the timeout, to the reading, without waiting.

#include "FakeConsole.h"
#include "FakeLink.h"
#include "SimulatedModule.h"
#include "cli/CalibrateCommand.h"
#include "module/ModuleRegisters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Opens a fake link to one simulated module; the module answers 20 ms after a request.
class ModuleBench : public LinkOpener {
public:
    // clock_ is declared before module_, so it is bound first and Now() can read it while the
    // module is built; the module starts at the fake clock's reading at construction.
    ModuleBench(FakeClock& clock, const sim::ModuleConfig& config) : clock_(clock), module_(config, Now()) {}

    PortName readName(const std::string& port) const override { return {port, {}}; }

    // Each open builds a new FakeLink on the shared clock; the link line is ignored, so the module
    // answers whatever line the tool asks for.
    LinkOpening open(const std::string& port, const LinkLine&) override
    {
        auto link = std::make_unique<FakeLink>(clock_, port);
        FakeLink* raw = link.get();
        // The lambda keeps a raw pointer, but it is stored in that same link, so it cannot outlive
        // the link. A request the module does not answer (an empty optional) schedules nothing,
        // and the tool's wait runs out on the fake clock.
        raw->onWrite = [this, raw](const ByteArray& request) {
            if (const auto reply = module_.HandleRequest(request, Now()))
                raw->arriveIn(std::chrono::milliseconds(20), *reply);
        };
        return {std::move(link), LinkOpenError::None, ""};
    }

    sim::Milliseconds Now() const
    {
        // Milliseconds since the clock's start: the time base the simulated module takes with
        // every request and every input change.
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.elapsed()).count();
    }
    sim::SimulatedModule& module() { return module_; }

    // The offset register, in tenths, as the module holds it.
    int offsetTenths()
    {
        // Asks the module directly, not over a link, so this read neither moves the clock nor
        // appears among the tool's exchanges: one register, station 1, function 03.
        const auto reply = module_.HandleRequest(AppendCRC({1, 0x03, 0x02, 0xF8, 0x00, 0x01}), Now());
        // The first register's value sits in reply bytes 3 and 4, high byte first; the cast to
        // int16_t makes it signed, so a trim of -0.8 reads back as -8.
        return static_cast<std::int16_t>((*reply)[3] << 8 | (*reply)[4]);
    }

private:
    FakeClock& clock_;
    sim::SimulatedModule module_;
};

sim::ModuleConfig Thermocouple(double celsius)
{
    sim::ModuleConfig config;
    config.sensorType = 16; // K
    config.input = sim::InputSignal{sim::Quantity::Temperature, celsius};
    // No lag: the reading equals the input at once, so a settled mean equals the value set.
    config.lagSeconds = 0;
    return config;
}

struct ClockBench {
    // The one flag sets both Output's last argument and the console's errorTerminal, so the two
    // cannot disagree about whether a person watches.
    explicit ClockBench(const sim::ModuleConfig& config, bool watched = false)
        : bench(clock, config), output(out, err, false, watched)
    {
        console.errorTerminal = watched;
    }

    ExitCode run(bool trims, CalibrationOptions calibration)
    {
        // Every run of one bench appends to the same record file, so records() returns the lines
        // of all its runs together.
        calibration.recordPath = record.string();
        CliEnv env{bench, clock, console, output};
        CommonOptions options;
        options.ports = {"COM5"};
        // The bench answers on any port name; "COM5" only fills the list the subcommands need.
        return trims ? RunCalibrate(env, options, calibration) : RunCheck(env, options, calibration);
    }

    // The record's lines.
    std::vector<nlohmann::json> records() const
    {
        // A file that was never created opens as failed, getline stops at once, and the result is
        // empty, which the tests read as "no record kept".
        std::vector<nlohmann::json> lines;
        std::ifstream file(record);
        for (std::string line; std::getline(file, line);)
            lines.push_back(nlohmann::json::parse(line));
        return lines;
    }

    // Removes the record when the bench goes, so no test finds another's lines.
    ~ClockBench() { std::filesystem::remove(record); }

    // Members are built in declaration order: clock before bench, which reads it, and out and err
    // before output, which writes to them. Reordering them would hand a reference to an object not
    // yet built.
    FakeClock clock;
    ModuleBench bench;
    FakeConsole console;
    std::ostringstream out;
    std::ostringstream err;
    Output output;
    // The object's address makes the file name unique among the benches alive at one time in this
    // process.
    std::filesystem::path record = std::filesystem::temp_directory_path() /
                                   ("velt-calibration-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) +
                                    ".jsonl");
};

CalibrationOptions Points(std::vector<double> points, const char* tolerance = "0.2")
{
    CalibrationOptions calibration;
    calibration.points = std::move(points);
    calibration.tolerance = tolerance;
    // Two seconds within the band count as settled; after 30 s without settling the point gives
    // up.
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
        // Prompt 1 sets 20 °C and any later prompt 100 °C, before Enter is answered, as a person
        // at the calibrator would.
        bench.bench.module().SetInput({sim::Quantity::Temperature, prompt == 1 ? 20.0 : 100.0}, bench.bench.Now());
    };
    // A check, with no trim, so the record holds a single line and index 0 below is that run.
    EXPECT_EQ(bench.run(false, Points({20, 100})), ExitCode::Ok) << bench.err.str();
    EXPECT_EQ(bench.console.prompts, 2);
    EXPECT_NE(bench.err.str().find("set the reference to 100 °C and press Enter"), std::string::npos)
        << bench.err.str();
    // With no lag and no noise configured, the 100 °C point's mean is exactly 100.0.
    EXPECT_EQ(bench.records().at(0)["points"][1]["as-found"]["mean"], 100.0);
}

TEST(CalibrationOnAClock, WithoutATerminalOrWithNoPromptItGoesStraightOn)
{
    for (const bool terminal : {false, true}) {
        ClockBench bench(Thermocouple(25.8));
        bench.console.inputTerminal = terminal;
        CalibrationOptions calibration = Points({25.0});
        // Only the second pass sets noPrompt; the first has no terminal and must go straight on by
        // itself.
        calibration.noPrompt = terminal; // a terminal, but --no-prompt
        EXPECT_EQ(bench.run(true, calibration), ExitCode::Ok) << bench.err.str();
        EXPECT_EQ(bench.console.prompts, 0) << terminal;
        // Reading 25.8 at the 25.0 point is an error of +0.8, so the trim is -0.8, held as -8
        // tenths.
        EXPECT_EQ(bench.bench.offsetTenths(), -8) << terminal;
    }
}

TEST(CalibrationOnAClock, InputEndingAfterTheTrimStillKeepsTheRecord)
{
    ClockBench bench(Thermocouple(25.8));
    bench.console.inputTerminal = true;
    // The first prompt (as found) gets Enter; the second (as left) finds the input ended, after
    // the trim was already written.
    bench.console.answers = {true, false}; // Enter for as found; the input ends at as left
    EXPECT_EQ(bench.run(true, Points({25.0})), ExitCode::Other) << bench.err.str();
    EXPECT_EQ(bench.bench.offsetTenths(), -8) << "the trim was written before";
    const auto records = bench.records();
    ASSERT_EQ(records.size(), 1u) << "the module was changed: the record says so";
    EXPECT_TRUE(records[0]["trimmed"].get<bool>());
    EXPECT_EQ(records[0]["offset"]["after"], "-0.8");
    EXPECT_FALSE(records[0]["points"][0].contains("as-left"));
    EXPECT_NE(records[0]["note"].get<std::string>().find("interrupted"), std::string::npos);
    EXPECT_EQ(records[0]["result"], "fail") << "never a pass without an as-left";
}

// The clock moves only while the tool waits on the link, so Ctrl-C is pressed from
// there: at the first request after the given time.
class CtrlCAt : public LinkOpener {
public:
    // at is compared with the fake clock's elapsed time, which only advances while the tool waits
    // on the link.
    CtrlCAt(ClockBench& bench, std::chrono::seconds at) : bench_(bench), at_(at) {}

    PortName readName(const std::string& port) const override { return {port, {}}; }

    LinkOpening open(const std::string& port, const LinkLine& line) override
    {
        // The bench opens the fake link as usual; this opener only wraps its write handler.
        LinkOpening opening = bench_.bench.open(port, line);
        auto* link = static_cast<FakeLink*>(opening.link.get());
        // answer is a copy of the bench's handler, taken before onWrite is replaced, so the module
        // still replies. ctrlC is set before the reply is scheduled, so the tool finds it while
        // waiting for that reply.
        link->onWrite = [this, answer = link->onWrite](const ByteArray& request) {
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
    // Noise of 0.5 keeps the readings out of the settling band, so only Ctrl-C can end the point
    // before the 30 s timeout.
    config.inputNoise = 0.5; // never settles
    ClockBench bench(config);
    CtrlCAt pressing(bench, std::chrono::seconds(5));
    // The env uses the wrapping opener, which run() cannot take, so the record path is set here by
    // hand.
    CliEnv env{pressing, bench.clock, bench.console, bench.output};
    CalibrationOptions calibration = Points({25.0});
    calibration.recordPath = bench.record.string();
    EXPECT_EQ(RunCalibrate(env, CommonOptions{}, calibration), ExitCode::Interrupted) << bench.err.str();
    EXPECT_EQ(bench.bench.offsetTenths(), 0);
    EXPECT_TRUE(bench.records().empty()) << "no point measured, nothing changed: nothing to keep";
    // Ctrl-C comes at the first request after 5 s; the run must stop within a second of that, far
    // short of the 30 s timeout.
    EXPECT_LT(bench.clock.elapsed(), std::chrono::seconds(6)) << "stopped at once, not at the timeout";
}

TEST(CalibrationOnAClock, GivesUpAtTheTimeoutOnTheClock)
{
    sim::ModuleConfig config = Thermocouple(25.8);
    config.inputNoise = 0.3;
    ClockBench bench(config);
    CalibrationOptions calibration = Points({25.8}, "1");
    // One second in the band settles, seven seconds at most; the noise of 0.3 keeps it from
    // settling.
    calibration.settleSeconds = 1;
    calibration.settleTimeoutSeconds = 7;
    EXPECT_EQ(bench.run(false, calibration), ExitCode::DidNotSettle) << bench.err.str();
    const auto found = bench.records().at(0)["points"][0]["as-found"];
    EXPECT_NEAR(found["settle-seconds"].get<double>(), 7.0, 0.3);
    // Readings once a second from 0 to 7 s inclusive make eight.
    EXPECT_EQ(found["readings"].size(), 8u) << "one a second, 0 to 7 s";
    // elapsed().count() divided by a million is compared in seconds.
    EXPECT_NEAR(bench.clock.elapsed().count() / 1e6, 7.0, 0.5) << "about the timeout, not more";
}

TEST(CalibrationOnAClock, TheLiveLineOnlyWhereAPersonWatches)
{
    for (const bool watched : {false, true}) {
        ClockBench bench(Thermocouple(25.8), watched);
        EXPECT_EQ(bench.run(false, Points({25.8})), ExitCode::Ok);
        const std::string err = bench.err.str();
        // "gives up in" is the live line's countdown and "▄" its chart; both must appear only when
        // a person watches standard error.
        EXPECT_EQ(err.find("gives up in") != std::string::npos, watched) << err;
        EXPECT_EQ(err.find("▄") != std::string::npos, watched) << err;
        EXPECT_NE(bench.out.str().find("25.8 °C"), std::string::npos) << "the result table, either way";
    }
}

TEST(CalibrationOnAClock, AnalogTypesAreCheckedOnTheirSignalButNotTrimmed)
{
    sim::ModuleConfig config;
    config.sensorType = 66; // 4~20mA
    config.input = sim::InputSignal{sim::Quantity::Current, 12.02};
    config.lagSeconds = 0;
    ClockBench bench(config);
    // 0.25 % of the span 0 to 100.0 that the module's limits give.
    EXPECT_EQ(bench.run(false, Points({12.0}, "0.25%")), ExitCode::Ok) << bench.err.str();
    const auto record = bench.records().at(0);
    EXPECT_EQ(record["unit"], "mA");
    EXPECT_EQ(record["sensor"], "4~20mA");
    // The tolerance given as "0.25%" keeps 0.25 as its value; 0.25 % of the 0 to 100.0 span allows
    // 0.25 mA against the 0.02 mA error.
    EXPECT_DOUBLE_EQ(record["tolerance"]["value"].get<double>(), 0.25);
    EXPECT_NEAR(record["points"][0]["as-found"]["mean"].get<double>(), 12.02, 0.001);

    // A tolerance of 0.001 against an error near 0.02 would call for a trim, which the offset
    // cannot make on this signal: a usage refusal, nothing written, and no second record line.
    EXPECT_EQ(bench.run(true, Points({12.0}, "0.001")), ExitCode::Usage) << "the offset does not move the signal";
    EXPECT_EQ(bench.bench.offsetTenths(), 0);
    EXPECT_EQ(bench.records().size(), 1u);
}

} // namespace

// The workflows driven as any front end drives them, with nothing of the command-line
// tool: a fake front end hears the progress, plays the technician at each prompt and
// presses Cancel in the middle; nothing is written to a module after the Cancel.

#include "FakeConsole.h"
#include "FakeModuleBus.h"
#include "SimulatedModuleBench.h"
#include "TempFolder.h"
#include "records/Checksum.h"
#include "workflow/CheckAndCalibrate.h"
#include "workflow/Commission.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using fake_bus::FakeBus;
using fake_bus::FakeModule;

// Parses each line of a JSON-lines file as its own value, in file order. A file that cannot be
// opened gives an empty vector, so the size checks below also catch a record that was never
// written.
std::vector<Json> Lines(const std::string& path)
{
    std::vector<Json> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(Json::parse(line));
    return lines;
}

// What the front end was told of a fleet, and its Cancel button, pressed as the named
// module is about to write the named parameter.
class FleetFront : public CommissionEvents {
public:
    // Holds the cancel flag and the bus by reference, so both must outlive this object. The test
    // builds all three in the same scope.
    FleetFront(CancelFlag& cancel, FakeBus& bus, std::string module, std::string step)
        : cancel_(cancel), bus_(bus), cancelModule_(std::move(module)), cancelStep_(std::move(step))
    {
    }

    // Logs every step as "name: step". The first time the named module reaches the named step, it
    // presses Cancel and notes how many writes the bus has seen so far.
    void step(const ModuleTurn& module, const std::string& step) override
    {
        steps.push_back(module.target->name + ": " + step);
        // The requested() guard makes the Cancel fire once, so writesAtCancel keeps the count from
        // the first match. With both names empty, as in the sealed-lines test, no module matches
        // and the fleet runs to its end.
        if (module.target->name == cancelModule_ && step == cancelStep_ && !cancel_.requested()) {
            cancel_.cancel();
            // This is taken as the step is announced, before that step's write, so it counts only
            // the writes already made.
            writesAtCancel = bus_.writes.size();
        }
    }
    // Collects one "name: result" entry per module, in the order the workflow reports them.
    void moduleDone(const ModuleTurn& module, const CommissionRecord& record) override
    {
        done.push_back(module.target->name + ": " + record.result());
    }

    std::vector<std::string> steps;
    std::vector<std::string> done;
    // Stays 0 when the Cancel never fires.
    std::size_t writesAtCancel = 0;

private:
    CancelFlag& cancel_;
    FakeBus& bus_;
    std::string cancelModule_;
    std::string cancelStep_;
};

// Each test gets its own temporary folder for its record files, named with this prefix.
class WorkflowFrontEnd : public TempFolderTest {
protected:
    WorkflowFrontEnd() : TempFolderTest("velt-workflow-") {}
};

TEST_F(WorkflowFrontEnd, AFleetTellsEachModulesStepsAndWritesNothingAfterCancel)
{
    FakeClock clock;
    // Three modules: the second sits at address 2 and the third on /dev/fake1, matching A, B and C
    // of the fleet below.
    std::vector<FakeModule> modules(3);
    modules[1].address = 2;
    modules[2].port = "/dev/fake1";
    FakeBus bus(clock, modules);
    FakeConsole console; // the jobs one after another: /dev/fake0's, then /dev/fake1's
    CancelFlag cancel;
    SessionEvents quiet;
    const SessionEnv env{bus, clock, console, cancel, quiet};

    // The profile loader ignores the name asked for and gives every module the same two
    // parameters. Each module's steps are therefore reading, writing upper, then writing lower.
    const FleetParse fleet = ParseFleet("[A]\nport = /dev/fake0\naddress = 1\nprofile = tx.ini\n"
                                        "[B]\nport = /dev/fake0\naddress = 2\nprofile = tx.ini\n"
                                        "[C]\nport = /dev/fake1\naddress = 1\nprofile = tx.ini\n",
                                        [](const std::string&, std::string&) {
                                            return std::optional<std::string>("upper = 150\nlower = -10\n");
                                        });
    ASSERT_TRUE(fleet.problems.empty()) << fleet.problems.front();
    const std::string recordPath = pathOf("records.jsonl");
    RecordFileOpening record = OpenRecordFile(recordPath);
    ASSERT_TRUE(record.file) << record.error;

    // Cancel is pressed as B is about to write lower, after A has finished and B has written
    // upper.
    FleetFront front(cancel, bus, "B", "writing lower");
    const CommissionRun run = CommissionFleet(env, BusOptions{}, fleet.modules, {}, record.file.get(), front);

    // Nothing went out after the Cancel: B wrote its upper only, and C never started.
    ASSERT_EQ(front.writesAtCancel, 3u); // A's upper and lower, B's upper
    // Equal counts mean the bus took no write after the Cancel.
    EXPECT_EQ(bus.writes.size(), front.writesAtCancel);
    // The count() test reads the map without inserting an entry, so a port that was never opened
    // reads as 0. /dev/fake1 is expected to be opened exactly once, yet nothing is written to C.
    EXPECT_EQ(bus.opens.count("/dev/fake1") ? bus.opens["/dev/fake1"] : 0, 1);
    // C's register never holds the profile's upper value.
    EXPECT_EQ(modules[2].registers.count(fake_bus::WrittenRegister("upper", "150")), 0u);

    // Each module's steps in order, and one result each, as they came.
    const std::vector<std::string> firstSteps(front.steps.begin(), front.steps.begin() + 3);
    // The first three steps are all A's: its read, then each parameter in profile order.
    EXPECT_EQ(firstSteps, (std::vector<std::string>{"A: reading", "A: writing upper", "A: writing lower"}));
    ASSERT_EQ(front.done.size(), 3u);
    EXPECT_EQ(front.done[0], "A: verified");
    // rfind with position 0 is a prefix test. Only the "B: interrupted: " start is checked, not
    // the reason that follows.
    EXPECT_EQ(front.done[1].rfind("B: interrupted: ", 0), 0u) << front.done[1];
    // C reports a result even though it never started, so every module in the fleet gets one.
    EXPECT_EQ(front.done[2], "C: interrupted: not started: interrupted");

    // The records: A and B each an intent and a result; C, never started, none.
    ASSERT_EQ(run.records.size(), 3u);
    // Every append to the record file went through.
    EXPECT_FALSE(run.recordLost);
    EXPECT_TRUE(run.records[0].verified());
    EXPECT_TRUE(run.records[1].interrupted());
    // B's record lists only the parameter it actually wrote before the Cancel.
    EXPECT_EQ(run.records[1].written, std::vector<std::string>{"upper"});
    const std::vector<Json> lines = Lines(recordPath);
    // A's intent and result, then B's intent and result; C adds nothing. lines[3] is therefore B's
    // result.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3]["entry"], "result");
    EXPECT_EQ(lines[3]["result"], "interrupted");
    EXPECT_EQ(lines[3]["written"], Json::array({"upper"}));
}

// The technician at the reference: sets it (a sensor that reads 0.8 high) at each
// prompt, and presses Cancel once the named stage of the named point has had that many
// readings.
class CalibrationFront : public CalibrationEvents {
public:
    CalibrationFront(sim_bench::ModuleBench& module, CancelFlag& cancel) : module_(module), cancel_(cancel) {}

    // Logs the prompt and sets the simulated input 0.8 above the reference, for example 30.8 for
    // the 30 point. It returns true at every prompt.
    bool referenceSet(const char* stage, const PlannedPoint& point, const std::string& unit) override
    {
        prompts.push_back(std::string(stage) + " " + NumberText(point.reference) + " " + unit);
        module_.module().SetInput({sim::Quantity::Temperature, point.reference + 0.8}, module_.Now());
        return true;
    }
    void reading(const char* stage, const PlannedPoint& point, const std::string&, const SettlingDetector&) override
    {
        ++readings;
        // Short-circuiting means readingsAtCancelPoint only counts readings of the chosen stage
        // and point. The == 3 test fires the Cancel exactly once, on that point's third reading.
        // It then snapshots the module's request count.
        if (cancelStage && std::string(stage) == cancelStage && point.reference == cancelAt && ++readingsAtCancelPoint == 3) {
            cancel_.cancel();
            requestsAtCancel = module_.requests;
        }
    }
    void pointMeasured(const char* stage, const PlannedPoint& point, const std::string&, const PointMeasurement&,
                       Decision decision) override
    {
        measuredPoints.push_back(std::string(stage) + " " + NumberText(point.reference) + ": " + DecisionText(decision));
    }
    void trimWriting(const std::string& offset, const std::string&) override { trims.push_back(offset); }

    // Null means the Cancel is never pressed.
    const char* cancelStage = nullptr;
    double cancelAt = 0;
    std::vector<std::string> prompts;
    std::vector<std::string> measuredPoints;
    std::vector<std::string> trims;
    int readings = 0;
    int readingsAtCancelPoint = 0;
    // -1 marks a Cancel that never fired; the cancel test asserts it was replaced.
    int requestsAtCancel = -1;

private:
    sim_bench::ModuleBench& module_;
    CancelFlag& cancel_;
};

// Member order matters. The clock is declared before the module that uses it, and recordPath
// before record, so OpenRecordFile receives the path rather than an empty string.
struct CalibrationBench {
    explicit CalibrationBench(std::string path) : recordPath(std::move(path)) {}

    // Opens a bus on the simulated module and checks two points, 30 and 60, with tolerance 0.2.
    // Readings must stay settled for 2 s, giving up after 60 s. std::get throws if opening the bus
    // failed.
    CalibrationOutcome run(CalibrationFront& front)
    {
        SessionEvents quiet;
        const SessionEnv env{module, clock, console, cancel, quiet};
        BusOptions options;
        auto opened = OpenBus(env, options, "COM5", LineOf(options));
        CalibrationSettings settings;
        settings.points = {30.0, 60.0};
        settings.tolerance = "0.2";
        settings.settleSeconds = 2;
        settings.settleTimeoutSeconds = 60;
        return CheckOrCalibrate(env, options, std::get<Bus>(opened), settings, true, record.file.get(), front);
    }

    FakeClock clock;
    sim_bench::ModuleBench module{clock, sim_bench::Thermocouple(20.0)};
    FakeConsole console;
    CancelFlag cancel;
    std::string recordPath;
    RecordFileOpening record = OpenRecordFile(recordPath);
};

TEST_F(WorkflowFrontEnd, ACalibrationAsksForEachPointAndTrimsOnce)
{
    CalibrationBench bench(pathOf("records.jsonl"));
    CalibrationFront front(bench.module, bench.cancel);
    const CalibrationOutcome outcome = bench.run(front);

    EXPECT_FALSE(outcome.refused);
    EXPECT_FALSE(outcome.failure);
    // Both points fail as found, since 0.8 high is outside the 0.2 tolerance. One trim of -0.8
    // follows, after which both points pass as left.
    EXPECT_EQ(front.prompts, (std::vector<std::string>{"as found 30 °C", "as found 60 °C", "as left 30 °C",
                                                        "as left 60 °C"}));
    EXPECT_EQ(front.measuredPoints, (std::vector<std::string>{"as found 30: fail", "as found 60: fail",
                                                               "as left 30: pass", "as left 60: pass"}));
    EXPECT_GE(front.readings, 4 * 8); // each point shown at every reading until 2 s settled, four a second
    EXPECT_EQ(front.trims, std::vector<std::string>{"-0.8"});
    // A -0.8 offset is held as -8 tenths.
    EXPECT_EQ(bench.module.offsetTenths(), -8);
    EXPECT_EQ(outcome.run.result(), Decision::Pass);
    EXPECT_TRUE(outcome.recorded);
    const std::vector<Json> lines = Lines(bench.recordPath);
    ASSERT_EQ(lines.size(), 2u); // the intent before the trim, then the run
    EXPECT_EQ(lines[1]["result"], "pass");
}

TEST_F(WorkflowFrontEnd, ACancelDuringACalibrationSendsNothingMore)
{
    struct Case {
        const char* stage;
        double at;
        // Cancelling as found at 60 stops before any trim, so the offset stays 0. Cancelling as
        // left at 30 comes after the -0.8 trim, so the offset is -8.
        int offsetAfter; // the trim goes out before as left is measured
    };
    for (const Case c : {Case{kAsFound, 60.0, 0}, Case{kAsLeft, 30.0, -8}}) {
        SCOPED_TRACE(std::string(c.stage) + " " + std::to_string(c.at));
        CalibrationBench bench(pathOf(std::string(c.stage) + ".jsonl"));
        CalibrationFront front(bench.module, bench.cancel);
        front.cancelStage = c.stage;
        front.cancelAt = c.at;
        const CalibrationOutcome outcome = bench.run(front);

        ASSERT_GE(front.requestsAtCancel, 0);
        // The module receives no request after the Cancel.
        EXPECT_EQ(bench.module.requests, front.requestsAtCancel);
        EXPECT_EQ(bench.module.offsetTenths(), c.offsetAfter);
        EXPECT_TRUE(outcome.run.interrupted);
        ASSERT_TRUE(outcome.failure);
        EXPECT_EQ(outcome.failure->kind, FailureKind::Interrupted);
        const std::vector<Json> lines = Lines(bench.recordPath);
        ASSERT_FALSE(lines.empty());
        // Even an interrupted calibration ends its record with an "interrupted" line.
        EXPECT_EQ(lines.back()["result"], "interrupted");
    }
}

// Every line a workflow appends is sealed: the calibration's intent before its trim and
// its run, each module's commissioning intent and result; read back, each verifies.
TEST_F(WorkflowFrontEnd, EveryLineTheWorkflowsAppendIsSealed)
{
    // A full calibration run, recorded as an intent line followed by its run line.
    CalibrationBench calibration(pathOf("calibration.jsonl"));
    CalibrationFront calibrationFront(calibration.module, calibration.cancel);
    ASSERT_TRUE(calibration.run(calibrationFront).recorded);

    FakeClock clock;
    std::vector<FakeModule> modules(2);
    modules[1].address = 2;
    FakeBus bus(clock, modules);
    FakeConsole console;
    CancelFlag cancel;
    SessionEvents quiet;
    const FleetParse fleet = ParseFleet("[A]\nport = /dev/fake0\naddress = 1\nprofile = tx.ini\n"
                                        "[B]\nport = /dev/fake0\naddress = 2\nprofile = tx.ini\n",
                                        [](const std::string&, std::string&) {
                                            // A single parameter, so each module makes one write.
                                            return std::optional<std::string>("upper = 150\n");
                                        });
    ASSERT_TRUE(fleet.problems.empty()) << fleet.problems.front();
    const std::string commissioningPath = pathOf("commissioning.jsonl");
    RecordFileOpening commissioning = OpenRecordFile(commissioningPath);
    ASSERT_TRUE(commissioning.file) << commissioning.error;
    // Empty names never match, so this fleet runs uncancelled.
    FleetFront fleetFront(cancel, bus, "", "");
    CommissionFleet({bus, clock, console, cancel, quiet}, BusOptions{}, fleet.modules, {}, commissioning.file.get(),
                    fleetFront);

    const struct {
        std::string path;
        // nullptr marks a line without an "entry" field. value("entry", "") reads such a line as
        // "", so it is compared against "".
        std::vector<const char*> entries;
    } files[] = {{calibration.recordPath, {"intent", nullptr}},
                 {commissioningPath, {"intent", "result", "intent", "result"}}};
    for (const auto& file : files) {
        const std::vector<Json> lines = Lines(file.path);
        ASSERT_EQ(lines.size(), file.entries.size()) << file.path;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].value("entry", ""), file.entries[i] ? file.entries[i] : "") << file.path << " " << i;
            // CheckOf re-verifies each line's seal as it was read back from disk.
            EXPECT_EQ(CheckOf(lines[i]), LineCheck::Verified) << file.path << " line " << i + 1;
        }
    }
}

} // namespace

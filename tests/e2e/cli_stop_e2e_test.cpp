// velt4410-cli as a process against the simulator: Ctrl-C (SIGINT) ends a run after
// the exchange in progress with what was done and status 130, and a second one ends
// it at once; a restart passes only when the module answers again; writes to station
// 0 wait for --all-stations; a fleet naming one adapter twice runs on it once.

#include "SimProcess.h"
#include "RecordLines.h"

#include <nlohmann/json.hpp>

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

namespace {

using Json = nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

ProgramResult Cli(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{VELT_CLI_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, std::chrono::seconds(60));
}

std::string Explain(const ProgramResult& run)
{
    return "exit " + std::to_string(run.exitCode) + "\nstdout:\n" + run.output + "\nstderr:\n" + run.errors;
}

// The tool running in the background, as a person at a terminal runs it.
class Running {
public:
    explicit Running(const std::vector<std::string>& arguments)
    {
        QStringList list;
        for (const auto& argument : arguments)
            list << QString::fromStdString(argument);
        process_.start(VELT_CLI_PATH, list);
        process_.waitForStarted();
    }
    ~Running()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // Waits until standard error shows `text`; false when the tool ended or the
    // deadline passed first.
    bool awaitError(const std::string& text, milliseconds deadline = milliseconds(20000))
    {
        const auto end = steady_clock::now() + deadline;
        while (errors_.find(text) == std::string::npos) {
            if (steady_clock::now() > end || process_.state() == QProcess::NotRunning)
                return false;
            process_.waitForReadyRead(100);
            errors_ += process_.readAllStandardError().toStdString();
        }
        return true;
    }

    void press() { signal(SIGINT); }
    void signal(int number) { ::kill(static_cast<pid_t>(process_.processId()), number); }

    // Waits for the end; the time it took from now.
    milliseconds awaitEnd()
    {
        const auto start = steady_clock::now();
        process_.waitForFinished(60000);
        return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
    }

    int exitCode() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
    std::string output() { return process_.readAllStandardOutput().toStdString(); }
    std::string errors() { return errors_ + process_.readAllStandardError().toStdString(); }

private:
    QProcess process_;
    std::string errors_;
};

TEST(CliCtrlC, AScanEndsAfterTheExchangeInProgressWithTheStationsFoundSoFar)
{
    SimProcess sim({"--address", "2,3"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    Running scan({"scan", "--port", sim.DevicePath(), "--json", "-v"});
    // Station 3's reply is in: the scan is at 4, with 244 stations to go (some 150 s).
    ASSERT_TRUE(scan.awaitError(" sent     04 03 00 21")) << scan.errors();
    scan.press();
    const milliseconds took = scan.awaitEnd();
    EXPECT_EQ(scan.exitCode(), 130) << scan.errors();
    // The exchange in progress takes at most two attempts of 300 ms.
    EXPECT_LT(took.count(), 2000) << scan.errors();
    ::testing::Test::RecordProperty("ms-from-ctrl-c-to-the-end", static_cast<int>(took.count()));
    const Json document = Json::parse(scan.output(), nullptr, false);
    ASSERT_TRUE(document.is_object()) << scan.errors();
    ASSERT_EQ(document["stations"].size(), 2u) << document.dump();
    EXPECT_EQ(document["stations"][0]["address"], 2);
    EXPECT_EQ(document["stations"][1]["address"], 3);
    EXPECT_EQ(document["exit-code"], 130);
    EXPECT_NE(scan.errors().find("interrupted (Ctrl-C)"), std::string::npos) << scan.errors();
}

// A check stopped after its second point keeps the third as not measured, and is no pass.
TEST(CliCtrlC, ACheckCutShortKeepsEveryPointAskedForAndIsNoPass)
{
    SimProcess sim({"--sensor", "K", "--input", "25.7C", "--lag", "0"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    QTemporaryDir dir;
    const std::string record = dir.filePath("r.jsonl").toStdString();
    Running check({"check", "--point", "25.7", "--point", "25.8", "--point", "25.6", "--tolerance", "0.2",
                   "--settle", "1", "--settle-timeout", "60", "--no-prompt", "--record", record, "--port",
                   sim.DevicePath()});
    ASSERT_TRUE(check.awaitError("as found at 25.8 °C")) << check.errors();
    check.press();
    check.awaitEnd();
    EXPECT_EQ(check.exitCode(), 130) << check.errors();
    const auto lines = RecordLines(record);
    ASSERT_EQ(lines.size(), 1u) << check.errors();
    ASSERT_EQ(lines[0]["points"].size(), 3u) << lines[0].dump();
    EXPECT_EQ(lines[0]["points"][1]["as-found"]["decision"], "pass");
    EXPECT_EQ(lines[0]["points"][2]["as-found"]["decision"], "not measured");
    EXPECT_EQ(lines[0]["result"], "interrupted");
}

// SIGTERM and SIGHUP are Ctrl-C: the run stops after the exchange in progress, and
// the trim it wrote is recorded.
TEST(CliCtrlC, TermAndHangUpAfterTheTrimKeepItsRecord)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        SimProcess sim({"--sensor", "K", "--input", "25.8C", "--lag", "0"});
        ASSERT_TRUE(sim.Ready()) << sim.Error();
        QTemporaryDir dir;
        const std::string record = dir.filePath("r.jsonl").toStdString();
        Running calibrate({"calibrate", "--point", "25.0", "--point", "50", "--tolerance", "0.2", "--settle", "1",
                           "--settle-timeout", "60", "--no-prompt", "--record", record, "--port", sim.DevicePath()});
        ASSERT_TRUE(calibrate.awaitError("written and read back")) << calibrate.errors();
        calibrate.signal(signal);
        calibrate.awaitEnd();
        EXPECT_EQ(calibrate.exitCode(), 130) << signal << "\n" << calibrate.errors();
        const auto lines = RecordLines(record);
        ASSERT_EQ(lines.size(), 2u) << signal << "\n" << calibrate.errors();
        EXPECT_EQ(lines[0]["entry"], "intent");
        EXPECT_EQ(lines[1]["offset"]["after"], "-0.8") << signal;
        EXPECT_EQ(lines[1]["trimmed"], true) << signal;
        EXPECT_EQ(lines[1]["result"], "interrupted") << signal;
    }
}

// Killed outright once the trim is about to go out: the intent on the disk says what
// was being written, and from what.
TEST(CliCtrlC, AKilledCalibrationLeavesItsIntent)
{
    SimProcess sim({"--sensor", "K", "--input", "25.8C", "--lag", "0"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    QTemporaryDir dir;
    const std::string record = dir.filePath("r.jsonl").toStdString();
    Running calibrate({"calibrate", "--point", "25.0", "--tolerance", "0.2", "--settle", "1", "--no-prompt",
                       "--record", record, "--port", sim.DevicePath()});
    ASSERT_TRUE(calibrate.awaitError("writing offset")) << calibrate.errors();
    calibrate.signal(SIGKILL);
    calibrate.awaitEnd();
    const auto lines = RecordLines(record);
    ASSERT_GE(lines.size(), 1u) << "the module may have been changed: the record says so";
    EXPECT_EQ(lines[0]["entry"], "intent");
    EXPECT_EQ(lines[0]["offset"], Json({{"before", "0"}, {"writing", "-0.8"}}));
}

TEST(CliCtrlC, ASecondCtrlCEndsAtOnce)
{
    SimProcess sim({"--drop", "100%"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    // Each exchange waits 20 s for a reply that never comes.
    Running scan({"scan", "--port", sim.DevicePath(), "--timeout", "20000", "--retries", "0", "-v"});
    ASSERT_TRUE(scan.awaitError(" sent     01 03 00 21")) << scan.errors();
    scan.press();
    // A person's second press: signals sent at one instant may arrive as one.
    std::this_thread::sleep_for(milliseconds(300));
    scan.press();
    const milliseconds took = scan.awaitEnd();
    EXPECT_EQ(scan.exitCode(), 130) << scan.errors();
    EXPECT_LT(took.count(), 10000) << "not after the exchange in progress";
}

// The commissioning in progress when Ctrl-C comes keeps its record: what was written,
// and that it was interrupted.
TEST(CliCtrlC, AnApplyCutShortKeepsItsRecord)
{
    // Every reply 300 ms late, so that Ctrl-C comes while the first write is out (or
    // is being read back), well before the second.
    SimProcess sim({"--turnaround-ms", "300"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    QTemporaryDir dir;
    const std::string profile = dir.filePath("tx.ini").toStdString();
    std::ofstream(profile) << "upper = 150\nlower = -10\noffset = 1.5\n";
    const std::string record = dir.filePath("records.jsonl").toStdString();
    Running apply({"apply", profile, "--port", sim.DevicePath(), "--record", record, "--timeout", "1000", "-v"});
    ASSERT_TRUE(apply.awaitError(" sent     01 06 ")) << apply.errors();
    apply.press();
    apply.awaitEnd();
    EXPECT_EQ(apply.exitCode(), 130) << apply.errors();

    std::ifstream file(record);
    std::vector<Json> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(Json::parse(line));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["result"], "interrupted");
    EXPECT_EQ(lines[1]["written"], Json::array({"upper"}));
    const ProgramResult read =
        Cli({"read", "upper", "lower", "--port", sim.DevicePath(), "--timeout", "1000", "--json"});
    const Json values = Json::parse(read.output, nullptr, false);
    EXPECT_EQ(values["upper"]["text"], "150") << Explain(read);
    EXPECT_EQ(values["lower"]["text"], "0") << "never sent: " << Explain(read);
}

TEST(CliRestart, VerifiedOnlyByTheModuleAnsweringAgain)
{
    struct Case {
        const char* label;
        std::vector<std::string> simOptions;
        int exitCode;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"a module that restarts", {}, 0, "answers again at "},
        {"no module", {"--drop", "100%"}, 4, "the restart was not sent, since it could not be verified"},
        {"an adapter that echoes, and no module", {"--drop", "100%", "--echo"}, 4,
         "the restart was not sent, since it could not be verified"},
        {"the same late echo", {"--drop", "100%", "--echo-late", "20"}, 4,
         "the restart was not sent, since it could not be verified"},
    };
    for (const Case& c : cases) {
        SimProcess sim(c.simOptions);
        ASSERT_TRUE(sim.Ready()) << sim.Error();
        const ProgramResult restart = Cli({"set", "restart", "--port", sim.DevicePath(), "--timeout", "100"});
        EXPECT_EQ(restart.exitCode, c.exitCode) << c.label << "\n" << Explain(restart);
        EXPECT_NE(restart.output.find(c.said), std::string::npos) << c.label << "\n" << Explain(restart);
    }
}

// After new settings, as the help shows it: the module is looked for at them.
TEST(CliRestart, AtTheSettingsWrittenBeforeIt)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const ProgramResult set = Cli({"set", "baud=19200", "parity=odd", "--port", sim.DevicePath()});
    ASSERT_EQ(set.exitCode, 0) << Explain(set);
    const ProgramResult restart = Cli({"set", "restart", "--port", sim.DevicePath()});
    EXPECT_EQ(restart.exitCode, 0) << Explain(restart);
    EXPECT_NE(restart.output.find("answers again at " + sim.DevicePath() + " at 19200 8O1, address 1"),
              std::string::npos)
        << Explain(restart);
}

TEST(CliStationZero, WritesWaitForAllStations)
{
    SimProcess sim({"--address", "1,2"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    struct Case {
        std::vector<std::string> arguments;
        const char* what;
    };
    const std::vector<Case> cases = {
        {{"set", "upper=1", "--address", "0"}, "set"},
        {{"raw", "00 06 00 3C 00 0A"}, "raw 06"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--port", sim.DevicePath(), "-v"});
        const ProgramResult refused = Cli(arguments);
        EXPECT_EQ(refused.exitCode, 2) << Explain(refused);
        EXPECT_NE(refused.errors.find(std::string("station 0 reaches every module on the bus: ") + c.what +
                                      " would write to all of them at once, so nothing was sent"),
                  std::string::npos)
            << Explain(refused);
        EXPECT_EQ(refused.errors.find("sent "), std::string::npos) << "no frame: " << Explain(refused);
    }
    for (const char* address : {"1", "2"}) {
        const ProgramResult read = Cli({"read", "upper", "--port", sim.DevicePath(), "--address", address});
        EXPECT_NE(read.output.find("upper      100"), std::string::npos) << Explain(read);
    }
    // Asked for, the write reaches station 0.
    const ProgramResult all = Cli({"raw", "00 06 00 3C 00 0A", "--all-stations", "--port", sim.DevicePath()});
    EXPECT_NE(all.output.find("sent      00 06 00 3C 00 0A"), std::string::npos) << Explain(all);
}

int FreeComNumber()
{
    const ProgramResult free = RunProgram({VELT_SIM_PATH, "--print-free-com"});
    return free.exitCode == 0 ? std::stoi(free.output) : 16;
}

// One adapter, named by its COM number ([Ports] map) and by its device: one bus, one
// open port, both modules commissioned, none "busy".
TEST(CliFleet, OneAdapterByTwoNamesIsOneBus)
{
    const int com = FreeComNumber();
    SimProcess sim({"--address", "1,2", "--com", std::to_string(com)});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    QTemporaryDir dir;
    std::ofstream(dir.filePath("tx.ini").toStdString()) << "upper = 150\n";
    const std::string fleet = dir.filePath("cabinet.ini").toStdString();
    std::ofstream(fleet) << "[left]\nport = COM" << com << "\naddress = 1\nprofile = tx.ini\n"
                         << "[right]\nport = " << sim.DevicePath() << "\naddress = 2\nprofile = tx.ini\n";
    const ProgramResult apply = Cli({"apply", "--fleet", fleet, "--json"});
    EXPECT_EQ(apply.exitCode, 0) << Explain(apply);
    EXPECT_EQ(apply.errors.find("in use"), std::string::npos) << Explain(apply);
    const Json document = Json::parse(apply.output, nullptr, false);
    EXPECT_EQ(document["verified"], 2) << Explain(apply);
}

} // namespace

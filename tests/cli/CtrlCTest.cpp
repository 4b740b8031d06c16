// Ctrl-C in every subcommand that talks to modules, on a fake bus: pressed while the
// first exchange is on the line, nothing more is sent (a write already sent is still
// read back), and what was done is said; a commissioning it cut short keeps its
// record line, "interrupted", with what was written.

#include "FakeBus.h"
#include "cli/CalibrateCommand.h"
#include "RecordLines.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using namespace fake_bus;

// Ctrl-C is pressed once the bus has heard this many requests.
class CtrlCAfter : public FakeConsole {
public:
    CtrlCAfter(const FakeBus& bus, std::size_t requests) : bus_(bus), requests_(requests) {}
    bool interrupted() override { return bus_.heard.size() >= requests_; }

private:
    const FakeBus& bus_;
    std::size_t requests_;
};

class CtrlCTest : public ::testing::Test {
protected:
    CtrlCTest()
    {
        modules[1].address = 2;
        options.ports = {"/dev/fake0"};
    }

    std::string WriteFile(const std::string& name, const std::string& text)
    {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path) << text;
        return path;
    }

    QTemporaryDir dir;
    FakeClock clock;
    std::vector<FakeModule> modules{FakeModule{}, FakeModule{}};
    FakeBus bus{clock, modules};
    std::ostringstream out;
    std::ostringstream err;
    Output output{out, err, true, false};
    CommonOptions options;
};

TEST_F(CtrlCTest, EverySubcommandStopsAfterTheExchangeInProgress)
{
    const std::string profile = WriteFile("tx.ini", "upper = 150\nlower = -10\n");
    const std::string fleet = WriteFile("cabinet.ini", "[A]\nport = /dev/fake0\naddress = 1\nprofile = tx.ini\n"
                                                       "[B]\nport = /dev/fake0\naddress = 2\nprofile = tx.ini\n");
    struct Case {
        const char* label;
        std::function<ExitCode(CliEnv&)> run;
        std::size_t requests; // heard in all, Ctrl-C pressed during the first
    };
    const std::vector<Case> cases = {
        {"scan", [&](CliEnv& env) { return RunScan(env, options, ScanOptions{1, 247}); }, 1},
        {"detect",
         [&](CliEnv& env) {
             modules.clear(); // nothing answers: every rate would be tried
             return RunDetect(env, options);
         },
         1},
        {"read all", [&](CliEnv& env) { return RunRead(env, options, {"all"}, true); }, 1},
        {"watch",
         [&](CliEnv& env) {
             WatchOptions watch;
             watch.names = {"temperature", "upper"};
             watch.intervalSeconds = 0;
             watch.count = 100;
             return RunWatch(env, options, watch);
         },
         1},
        {"set: the write in progress is read back",
         [&](CliEnv& env) { return RunSet(env, options, {"upper=150", "lower=-10"}); }, 2},
        {"raw", [&](CliEnv& env) { return RunRaw(env, options, "01 03 00 28 00 01"); }, 1},
        {"apply",
         [&](CliEnv& env) {
             ApplyOptions apply;
             apply.profilePath = profile;
             return RunApply(env, options, apply);
         },
         1},
        {"apply --fleet",
         [&](CliEnv& env) {
             ApplyOptions apply;
             apply.fleetPath = fleet;
             return RunApply(env, CommonOptions{}, apply);
         },
         1},
    };
    for (const Case& c : cases) {
        modules = {FakeModule{}, FakeModule{}};
        modules[1].address = 2;
        bus.heard.clear();
        CtrlCAfter console(bus, 1);
        CliEnv env{bus, clock, console, output};
        c.run(env);
        EXPECT_EQ(bus.heard.size(), c.requests) << c.label << "\n" << err.str();
    }
}

TEST_F(CtrlCTest, AScanSaysTheStationsFoundSoFar)
{
    Output tables{out, err, false, false};
    CtrlCAfter console(bus, 3); // during the third station
    CliEnv env{bus, clock, console, tables};
    EXPECT_EQ(RunScan(env, options, ScanOptions{1, 247}), ExitCode::Ok) << err.str();
    EXPECT_EQ(out.str(), "address  id\n"
                         "1        0\n"
                         "2        0\n");

    // Nothing found before Ctrl-C: the message covers what was asked, no more.
    modules.clear();
    bus.heard.clear();
    err.str("");
    CtrlCAfter early(bus, 2);
    CliEnv nothing{bus, clock, early, tables};
    options.retries = 0;
    EXPECT_EQ(RunScan(nothing, options, ScanOptions{1, 247}), ExitCode::NoReply);
    EXPECT_NE(err.str().find("no station answered from 1 to 2 at 9600 8N1 (the scan was interrupted)"),
              std::string::npos)
        << err.str();
}

// The first write went out when Ctrl-C came; the second never did. The record pairs
// the intent with a result that says so, and lists what was written.
TEST_F(CtrlCTest, AnInterruptedCommissioningKeepsItsRecordWithWhatWasWritten)
{
    const std::string profile = WriteFile("tx.ini", "upper = 150\nlower = -10\n");
    const std::string record = dir.filePath("records.jsonl").toStdString();
    ApplyOptions apply;
    apply.profilePath = profile;
    apply.recordPath = record;
    // The ID, upper and lower read, then the first write.
    CtrlCAfter console(bus, 4);
    CliEnv env{bus, clock, console, output};
    EXPECT_EQ(RunApply(env, options, apply), ExitCode::Interrupted) << err.str();

    ASSERT_EQ(bus.writes.size(), 1u);
    EXPECT_EQ(RegisterOf(bus.writes[0]), WrittenRegister("upper", "150"));
    const std::vector<Json> lines = RecordLines<Json>(record);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["entry"], "intent");
    EXPECT_EQ(lines[1]["entry"], "result");
    EXPECT_EQ(lines[1]["run"], lines[0]["run"]);
    EXPECT_EQ(lines[1]["result"], "interrupted");
    EXPECT_EQ(lines[1]["written"], Json::array({"upper"}));
    EXPECT_EQ(lines[1]["exit-code"], 130);
}

// In a fleet the module in progress ends as above; those after it do not start.
TEST_F(CtrlCTest, AFleetStartsNoModuleAfterCtrlC)
{
    WriteFile("tx.ini", "upper = 150\n");
    const std::string fleet = WriteFile("cabinet.ini", "[A]\nport = /dev/fake0\naddress = 1\nprofile = tx.ini\n"
                                                       "[B]\nport = /dev/fake0\naddress = 2\nprofile = tx.ini\n");
    ApplyOptions apply;
    apply.fleetPath = fleet;
    CtrlCAfter console(bus, 3); // A's ID and upper read, then its write
    CliEnv env{bus, clock, console, output};
    EXPECT_EQ(RunApply(env, CommonOptions{}, apply), ExitCode::Interrupted);
    output.finish(130);
    const Json document = Json::parse(out.str());
    EXPECT_EQ(document["modules"][0]["result"], "interrupted");
    EXPECT_EQ(document["modules"][0]["written"], Json::array({"upper"}));
    EXPECT_EQ(document["modules"][1]["result"], "interrupted");
    EXPECT_EQ(document["modules"][1]["error"], "not started: interrupted");
    EXPECT_EQ(modules[1].registers.count(WrittenRegister("upper", "150")), 0u);
}

} // namespace

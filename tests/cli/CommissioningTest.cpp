// Commissioning one module on a fake bus, on a virtual clock: the intent is kept
// before the first write (and nothing is written without it), a device gone after
// an acknowledged restart, communication settings that await the next power-up,
// and a dry run that cannot read the module. Fleets: one bus by two names is one
// job on a port opened once, and station 0 only when asked for.

#include "FakeBus.h"
#include "workflow/Commissioning.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

namespace {

using namespace fake_bus;
using std::chrono::microseconds;

// Fixture that mixes in BusBench, whose env, options, bus, modules and err the tests use. The fake
// module is reached as `module` at the target's port and address 1.
class CommissioningTest : public ::testing::Test, protected BusBench {
protected:
    // Parses the profile into the `profile` member, which the tests later pass to CommissionTable.
    // It then opens the bus at the target's port and line and commissions, with the intent keeper
    // as the only hook set.
    CommissionRecord commission(const std::string& profileText, bool dryRun = false,
                                const IntentKeeper& keepIntent = {})
    {
        profile = *ParseProfile(profileText).profile;
        auto opened = OpenBus(env.session(), options, target.port, target.line);
        CommissionHooks hooks;
        hooks.keepIntent = keepIntent;
        return Commission(env.session(), options, std::get<Bus>(opened), target, profile, dryRun, hooks);
    }

    FakeModule& module = modules.front();
    ModuleTarget target{"", "/dev/fake0", 1, LinkLine{}};
    Profile profile;
};

TEST_F(CommissioningTest, TheIntentIsKeptBeforeTheFirstWriteAndNothingIsWrittenWithoutIt)
{
    struct Case {
        const char* label;
        // The register that the profile's upper writes to, preset to this value before
        // commissioning.
        std::uint16_t upperBefore; // the register's value
        bool kept;
        std::size_t writes;        // heard by the module in all
    };
    const Case cases[] = {
        {"kept", 1000, true, 1},
        {"not kept", 1000, false, 0},
        {"nothing differs: still kept, with an empty plan", 1500, true, 0},
    };
    for (const Case& c : cases) {
        // 1000 differs from the planned 1500, so one write is due. 1500 already matches, so the
        // plan is empty.
        module.registers[WrittenRegister("upper", "150")] = c.upperBefore;
        bus.writes.clear();
        std::optional<std::size_t> writesAtIntent;
        Json plan;
        // The keeper notes how many writes the bus had heard when the intent was asked for. It
        // must be zero, which proves the intent comes before the first write.
        const CommissionRecord record = commission("upper = 150.04\n", false, [&](const CommissionRecord& planned) {
            writesAtIntent = bus.writes.size();
            plan = planned.plan;
            return c.kept;
        });
        ASSERT_TRUE(writesAtIntent) << c.label << ": the intent is asked for";
        EXPECT_EQ(*writesAtIntent, 0u) << c.label;
        EXPECT_EQ(bus.writes.size(), c.writes) << c.label;
        if (c.upperBefore == 1500) {
            EXPECT_EQ(plan, Json::object()) << c.label;
        } else {
            // 150.04 is planned as 150, raw 1500, and the record notes the rounding.
            EXPECT_EQ(plan, Json({{"upper", {{"value", "150.04"}, {"written-as", "150"}, {"raw", 1500}}}}))
                << c.label;
            EXPECT_EQ(record.notes, std::vector<std::string>{"upper: 150.04 is written as 150"}) << c.label;
        }
        // Declining the intent fails the run as Other, with nothing written.
        EXPECT_EQ(record.failure.has_value(), !c.kept) << c.label;
        if (!c.kept) {
            EXPECT_EQ(record.failure->kind, FailureKind::Other) << c.label;
            EXPECT_TRUE(record.written.empty()) << c.label;
        }
    }
}

TEST_F(CommissioningTest, ADeviceGoneAfterAnAcknowledgedRestartIsThePortsAndSaysWhereTheModuleIs)
{
    {
        // The module acknowledges the restart and is then gone from the bus. The failure is the
        // port's, and its message gives where the module now answers: the new address on the same
        // line.
        module.restart = FakeModule::Restart::Acknowledged;
        const CommissionRecord record = commission("address = 9\n");
        ASSERT_TRUE(record.failure);
        EXPECT_EQ(record.failure->kind, FailureKind::Port) << record.failure->message;
        EXPECT_NE(record.failure->message.find("the module should now answer at /dev/fake0 at 9600 8N1, address 9"),
                  std::string::npos)
            << record.failure->message;
        EXPECT_EQ(record.failure->message.find("power-up"), std::string::npos) << record.failure->message;
        EXPECT_EQ(record.json()["now-at"], Json({{"address", 9}, {"line", "9600 8N1"}}));
        EXPECT_FALSE(record.json().contains("note"));
        EXPECT_EQ(record.json()["written"], Json::array({"address", "restart"}));
    }
}

TEST_F(CommissioningTest, CommunicationWrittenWithoutARestartAwaitsThePowerUp)
{
    // The module does not answer the restart, so its new settings wait for the next power-up. The
    // run is a mismatch, and the record says where the module still answers by leaving out
    // "now-at".
    module.restart = FakeModule::Restart::Unanswered;
    const CommissionRecord record = commission("address = 9\n");
    ASSERT_TRUE(record.failure);
    EXPECT_EQ(record.failure->kind, FailureKind::Mismatch);
    EXPECT_NE(record.failure->message.find("they take effect at its next power-up"), std::string::npos)
        << record.failure->message;
    EXPECT_EQ(record.json()["note"], "the communication settings were written but the module did not restart: "
                                     "they take effect at its next power-up");
    EXPECT_FALSE(record.json().contains("now-at")) << "it answers where it did";
}

TEST_F(CommissioningTest, ADryRunThatCannotReadTheModuleShowsNoPlan)
{
    // The target is address 1 but the module is at 5, so the dry run gets no reply and its table
    // has no rows.
    module.address = 5; // nothing answers at 1
    const CommissionRecord silent = commission("upper = 150\n", true);
    ASSERT_TRUE(silent.failure);
    EXPECT_EQ(silent.failure->kind, FailureKind::NoReply);
    EXPECT_TRUE(CommissionTable(silent, profile).rows.empty());

    module.address = 1;
    const CommissionRecord dry = commission("upper = 150.04\nlower = 0\n", true);
    ASSERT_FALSE(dry.failure) << dry.failure->message;
    EXPECT_TRUE(bus.writes.empty());
    const Table table = CommissionTable(dry, profile);
    ASSERT_EQ(table.rows.size(), 2u);
    // Rows are name, current value and planned value. 150.04 shows as written, 150, and a value
    // that already matches shows "(unchanged)".
    EXPECT_EQ(table.rows[0], (std::vector<std::string>{"upper", "0", "150"}));
    EXPECT_EQ(table.rows[1], (std::vector<std::string>{"lower", "0", "(unchanged)"}));
}

// A fleet on a bus whose port is named twice, as COM5 and as its device: one job,
// the port opened once, the modules one after another (a module that moves to new
// settings and restarts included).
class FleetTest : public CommissioningTest {
protected:
    // COM5 is an alias of /dev/fake0, and a second module sits at address 2. One profile only
    // raises upper; the other also moves the module to address 9 at 19200.
    FleetTest()
    {
        bus.aliases["COM5"] = "/dev/fake0";
        modules.resize(2);
        modules[1].address = 2;
        std::ofstream(dir.filePath("tx.ini").toStdString()) << "upper = 150\n";
        std::ofstream(dir.filePath("move.ini").toStdString()) << "upper = 150\naddress = 9\nbaud = 19200\n";
    }

    // Writes the fleet file and runs apply on it; `allStations` is passed through the common
    // options.
    ExitCode apply(const std::string& fleetText, bool allStations = false)
    {
        const std::string fleet = dir.filePath("cabinet.ini").toStdString();
        std::ofstream(fleet) << fleetText;
        ApplyOptions apply;
        apply.fleetPath = fleet;
        CommonOptions common;
        common.allStations = allStations;
        return RunApply(env, common, apply);
    }

    QTemporaryDir dir;
};

TEST_F(FleetTest, OneBusByTwoNamesIsOneJobOnAPortOpenedOnce)
{
    // Module A answers again after its restart at the new address and rate, so B is reached on the
    // same open port.
    modules[0].restart = FakeModule::Restart::AnswersAgain;
    EXPECT_EQ(apply("[A]\nport = COM5\naddress = 1\nprofile = move.ini\n"
                    "[B]\nport = /dev/fake0\naddress = 2\nprofile = tx.ini\n"),
              ExitCode::Ok)
        << err.str();
    // Both names are opened as one device, once.
    EXPECT_EQ(bus.opens, (std::map<std::string, int>{{"/dev/fake0", 1}}));
    const std::uint16_t upper = WrittenRegister("upper", "150");
    EXPECT_EQ(modules[0].registers[upper], 1500);
    EXPECT_EQ(modules[1].registers[upper], 1500);
    EXPECT_EQ(modules[0].address, 9);
    EXPECT_EQ(modules[0].baud, 19200);
    EXPECT_NE(err.str().find("2 of 2 modules verified"), std::string::npos) << err.str();
}

TEST_F(FleetTest, TwoModulesAtOneAddressOnOneBusByTwoNamesAreRefused)
{
    // The two names resolve to one bus, where both modules would end at address 1. This is refused
    // before anything goes on the bus.
    EXPECT_EQ(apply("[A]\nport = COM5\naddress = 1\nprofile = tx.ini\n"
                    "[B]\nport = /dev/fake0\naddress = 1\nprofile = tx.ini\n"),
              ExitCode::Usage);
    EXPECT_NE(err.str().find("[B] would end at address 1 on /dev/fake0, as [A] does"), std::string::npos) << err.str();
    EXPECT_TRUE(bus.heard.empty());
}

TEST_F(FleetTest, AModuleAtStationZeroOnlyWithAllStations)
{
    const std::string fleet = "[all]\nport = COM5\naddress = 0\nprofile = tx.ini\n";
    // Station 0 is refused without allStations, and nothing is sent.
    EXPECT_EQ(apply(fleet), ExitCode::Usage);
    EXPECT_NE(err.str().find("[all] station 0 reaches every module on the bus"), std::string::npos) << err.str();
    EXPECT_TRUE(bus.heard.empty());

    modules.resize(1);
    modules[0].address = 0; // a module that answers at station 0, as the simulated one does
    // With allStations, the single module at station 0 gets the one write.
    EXPECT_EQ(apply(fleet, true), ExitCode::Ok) << err.str();
    EXPECT_EQ(bus.writes.size(), 1u);
}

// Behind a device server the bus stays at the server's line: a profile that changes
// the module's line is refused before anything is written, unless the operator will
// set the server; an address change goes on as on a serial line.
TEST_F(CommissioningTest, ALineChangeBehindADeviceServerIsRefusedOrStopsForTheServer)
{
    struct Case {
        const char* label;
        bool behindDeviceServer;
        const char* profile;
        bool lineChangeAtServer;
        ExitCode code;
        std::vector<std::string> written;
        const char* result;
    };
    // A new rate or parity behind a device server is refused, with nothing written, unless the
    // server will be set. In that case the module is written and restarted, and the run ends
    // asking for the server's new line: the new rate with the parity and stop bits already in the
    // module, so 19200 8E2. A profile that changes stop bits only gives 9600 8E1.
    const Case cases[] = {
        {"a new rate, refused", true, "upper = 150\nbaud = 19200\n", false, ExitCode::Usage, {}, "failed"},
        {"a new parity, refused", true, "parity = odd\n", false, ExitCode::Usage, {}, "failed"},
        {"a new rate, the server to be set", true, "upper = 150\nbaud = 19200\n", true, ExitCode::SetTheServer,
         {"upper", "baud", "restart"}, "restarted, set the server to 19200 8E2"},
        {"stop bits, the server to be set", true, "stop-bits = 1\n", true, ExitCode::SetTheServer,
         {"stop-bits", "restart"}, "restarted, set the server to 9600 8E1"},
        {"an address alone, as on a serial line", true, "address = 9\n", false, ExitCode::Ok,
         {"address", "restart"}, "verified"},
        {"the rate already set: nothing to change", true, "baud = 9600\n", false, ExitCode::Ok, {}, "verified"},
        {"a new rate on a serial port", false, "baud = 19200\n", false, ExitCode::Ok, {"baud", "restart"}, "verified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from a fresh module, so no restart or register carries over.
        module = FakeModule{};
        module.behindDeviceServer = c.behindDeviceServer;
        module.restart = FakeModule::Restart::AnswersAgain;
        // The module runs at 9600, even parity, two stop bits; the tool was given 9600 8N1.
        module.registers[WrittenRegister("baud", "9600")] = 5;
        module.registers[WrittenRegister("parity", "even")] = 2;
        module.registers[WrittenRegister("stop-bits", "2")] = 2;
        bus.writes.clear();
        profile = *ParseProfile(c.profile).profile;
        auto opened = OpenBus(env.session(), options, target.port, target.line);
        const CommissionRecord record =
            Commission(env.session(), options, std::get<Bus>(opened), target, profile, false, {}, c.lineChangeAtServer);
        EXPECT_EQ(ExitCodeOf(record), c.code) << record.result();
        EXPECT_EQ(record.written, c.written);
        EXPECT_EQ(record.json()["result"], c.result);
        if (c.code == ExitCode::Usage) {
            EXPECT_TRUE(bus.writes.empty());
            EXPECT_NE(record.failure->message.find("--line-change-at-server"), std::string::npos)
                << record.failure->message;
        }
        if (c.code == ExitCode::SetTheServer) {
            EXPECT_EQ(module.restarts, 1);
            // The line after " to " in the expected result, such as "19200 8E2", must appear in
            // the text that tells which port the server is to be set for.
            const std::string line = std::string(c.result).substr(std::string(c.result).rfind(" to ") + 4);
            EXPECT_NE(ServerLineDueText(record).find("/dev/fake0 to " + line + ";"), std::string::npos)
                << ServerLineDueText(record);
        }
    }
}

} // namespace

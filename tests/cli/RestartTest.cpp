// `set restart` on a fake bus, on a virtual clock: the restart counts only once the
// module answers again, with its own hardware ID, after its restart time, where its
// stored settings say; an echo alone (an adapter that hears itself, with no module on
// the line) never passes for it, and a restart that cannot be verified says so and
// fails.

#include "FakeBus.h"
#include "session/Restart.h"
#include "module/ModuleRegisters.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace fake_bus;

constexpr std::uint16_t kIdRegister = module::kHardwareId;

class RestartTest : public ::testing::Test, protected BusBench {
protected:
    RestartTest() { options.ports = {"/dev/fake0"}; }

    ExitCode set(const std::vector<std::string>& words) { return RunSet(env, options, words); }

    // When the bus heard the first request after the restart.
    std::optional<microseconds> askedAgainAfterRestart() const
    {
        const std::uint16_t restart = WrittenRegister("restart", "");
        for (std::size_t i = 0; i + 1 < bus.heard.size(); ++i) {
            const ByteArray& frame = bus.heard[i].frame;
            if (frame[1] == 0x06 && RegisterOf(frame) == restart)
                return bus.heard[i + 1].at - bus.heard[i].at;
        }
        return std::nullopt;
    }

    FakeModule& module = modules.front();
};

TEST_F(RestartTest, OnlyAModuleAnsweringAgainAfterItsRestartTimeVerifiesIt)
{
    struct Case {
        const char* label;
        FakeModule::Restart restart;
        bool echoingLine;
        bool moduleOnTheLine;
        ExitCode code;
        const char* said; // in the failure
        bool restartSent;
    };
    const Case cases[] = {
        {"answers again", FakeModule::Restart::AnswersAgain, false, true, ExitCode::Ok, "", true},
        {"acknowledged, then silent", FakeModule::Restart::GoesSilent, false, true, ExitCode::Mismatch,
         "the module did not answer again at /dev/fake0 at 9600 8N1, address 1 within 5 s of its restart time; the "
         "restart is not verified",
         true},
        {"not acknowledged", FakeModule::Restart::Unanswered, false, true, ExitCode::NoReply,
         "restart: no reply; the restart is not verified", true},
        {"the device went with it", FakeModule::Restart::Acknowledged, false, true, ExitCode::Port,
         "the device is gone after the restart", true},
        {"an echo and no module", FakeModule::Restart::AnswersAgain, true, false, ExitCode::NoReply,
         "restart: no module answers at /dev/fake0 at 9600 8N1, address 1", false},
        {"no module", FakeModule::Restart::AnswersAgain, false, false, ExitCode::NoReply,
         "the restart was not sent, since it could not be verified", false},
    };
    for (const Case& c : cases) {
        modules = {FakeModule{}};
        modules.front().restart = c.restart;
        if (!c.moduleOnTheLine)
            modules.clear();
        bus.echoingLine = c.echoingLine;
        bus.heard.clear();
        bus.writes.clear();
        err.str("");
        out.str("");
        EXPECT_EQ(set({"restart"}), c.code) << c.label << "\n" << err.str() << out.str();
        EXPECT_NE(out.str().find(c.said), std::string::npos) << c.label << "\n" << out.str();
        EXPECT_EQ(!bus.writes.empty(), c.restartSent) << c.label;
        if (c.code == ExitCode::Ok) {
            EXPECT_NE(out.str().find("answers again at /dev/fake0 at 9600 8N1, address 1"), std::string::npos)
                << c.label << "\n" << out.str();
            const auto after = askedAgainAfterRestart();
            ASSERT_TRUE(after) << c.label;
            EXPECT_GE(*after, microseconds(kRestartTime)) << c.label << ": asked again before its restart time";
        }
    }
}

// Settings written before the restart act at it: the module is looked for at them,
// on the port opened once.
TEST_F(RestartTest, TheModuleIsFoundWhereItsStoredSettingsSay)
{
    module.restart = FakeModule::Restart::AnswersAgain;
    EXPECT_EQ(set({"baud=19200", "address=7"}), ExitCode::Ok) << err.str();
    EXPECT_NE(err.str().find("take effect after a restart"), std::string::npos) << err.str();
    out.str("");
    err.str("");
    // A later run, as the help shows it: `set baud=19200 && set restart`.
    EXPECT_EQ(set({"restart"}), ExitCode::Ok) << err.str() << out.str();
    EXPECT_NE(out.str().find("answers again at /dev/fake0 at 19200 8N1, address 7"), std::string::npos) << out.str();
    EXPECT_EQ(module.baud, 19200);
    EXPECT_EQ(module.address, 7);
    EXPECT_EQ(bus.opens["/dev/fake0"], 2) << "once a run";
    EXPECT_EQ(err.str().find("take effect after a restart"), std::string::npos) << err.str();
}

// Another module took the address meanwhile: the answer is not the restarted module's.
TEST_F(RestartTest, AnotherModuleAnsweringThereIsNoProof)
{
    module.restart = FakeModule::Restart::GoesSilent;
    module.registers[kIdRegister] = 100;
    FakeModule other;
    other.address = 7;
    other.registers[kIdRegister] = 200;
    modules.push_back(other);
    modules.front().registers[WrittenRegister("address", "7")] = 7;
    EXPECT_EQ(set({"restart"}), ExitCode::Mismatch) << err.str();
    EXPECT_NE(out.str().find("another module (hardware ID 200) answers at /dev/fake0 at 9600 8N1, address 7, not the "
                             "one restarted (100); the restart is not verified"),
              std::string::npos)
        << out.str();
}

// What each stored communication register makes of the place the module answers at
// after its restart, by the register's own codes; an address or rate a PC cannot
// reach is no place at all.
TEST(PlaceAfterRestart, EachCommunicationRegister)
{
    struct Case {
        const char* name;
        std::uint16_t value;
        bool reachable;
        const char* where; // "" when unreachable
    };
    const Case cases[] = {
        {"address", 0, false, ""},
        {"address", 1, true, "p at 9600 8N1, address 1"},
        {"address", 247, true, "p at 9600 8N1, address 247"},
        {"address", 248, false, ""},
        {"baud", 6, true, "p at 19200 8N1, address 5"},
        {"baud", 8, false, ""}, // 43000
        {"baud", 12, false, ""},
        {"parity", 0, true, "p at 9600 8N1, address 5"},
        {"parity", 1, true, "p at 9600 8O1, address 5"},
        {"parity", 2, true, "p at 9600 8E1, address 5"},
        {"stop-bits", 1, true, "p at 9600 8N2, address 5"}, // 1.5: a PC sends 2
        {"stop-bits", 2, true, "p at 9600 8N2, address 5"},
    };
    for (const Case& c : cases) {
        ModulePlace place{5, LinkLine{}};
        const bool reachable = ActsAfterRestart(c.name, c.value, place);
        EXPECT_EQ(reachable, c.reachable) << c.name << " " << c.value;
        if (reachable) {
            EXPECT_EQ(Where("p", place), c.where) << c.name << " " << c.value;
        }
    }
}

} // namespace

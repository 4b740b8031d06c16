// Commissioning one module on a fake bus, on a virtual clock: the intent is kept
// before the first write (and nothing is written without it), a device gone after
// an acknowledged restart, communication settings that await the next power-up,
// and a dry run that cannot read the module.

#include "FakeLink.h"
#include "cli/Commissioning.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

using std::chrono::microseconds;

// A reply begins once the request has left the line (8 bytes at 9600 baud: 8.3 ms)
// and the module has taken 3 ms to answer.
constexpr microseconds kReplyAfter{8333 + 3000};

std::uint16_t RegisterOf(const ByteArray& frame)
{
    return static_cast<std::uint16_t>(frame[2] << 8 | frame[3]);
}

std::uint16_t ValueOf(const ByteArray& frame)
{
    return static_cast<std::uint16_t>(frame[4] << 8 | frame[5]);
}

// The register a parameter is written to.
std::uint16_t WrittenRegister(const char* name, const char* value)
{
    return RegisterOf(std::get<PlannedWrite>(PlanSet(*FindParameter(name), value, 1)).request);
}

// A module on the bus: reads of any register give what was written there (0 else),
// writes are echoed. How it takes a restart is the test's choice.
struct FakeModule {
    enum class Restart {
        Acknowledged,          // echoed; the device then goes (an adapter pulled out)
        AcknowledgedHangsUp,   // echoed; the port opens again but the device hangs up
        Unanswered,            // no echo, and the module does not restart
    };
    int address = 1;
    std::map<std::uint16_t, std::uint16_t> registers;
    Restart restart = Restart::Acknowledged;
    int restarts = 0;
};

class FakeBus : public LinkOpener {
public:
    FakeBus(FakeClock& clock, FakeModule& module) : clock_(clock), module_(module) {}

    LinkOpening open(const std::string& port, const LinkLine&) override
    {
        if (module_.restarts > 0 && module_.restart == FakeModule::Restart::Acknowledged)
            return {nullptr, LinkOpenError::NoSuchPort, port + ": no such device"};
        auto link = std::make_unique<FakeLink>(clock_, port);
        FakeLink* heard = link.get();
        if (module_.restarts > 0 && module_.restart == FakeModule::Restart::AcknowledgedHangsUp)
            link->goneIn(microseconds(0));
        link->onWrite = [this, heard](const ByteArray& frame) { answer(*heard, frame); };
        return {std::move(link), LinkOpenError::None, {}};
    }

    std::vector<ByteArray> writes; // the write requests (function 06) heard, in order

private:
    void answer(FakeLink& link, const ByteArray& frame)
    {
        if (frame.size() != 8 || frame[0] != module_.address)
            return;
        const std::uint16_t reg = RegisterOf(frame);
        if (frame[1] == 0x06) {
            writes.push_back(frame);
            if (reg == WrittenRegister("restart", "")) {
                if (module_.restart == FakeModule::Restart::Unanswered)
                    return;
                ++module_.restarts;
            } else {
                module_.registers[reg] = ValueOf(frame);
            }
            link.arriveIn(kReplyAfter, frame);
            return;
        }
        const std::uint16_t count = ValueOf(frame);
        ByteArray reply{frame[0], frame[1], static_cast<std::uint8_t>(2 * count)};
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::uint16_t value = module_.registers[static_cast<std::uint16_t>(reg + i)];
            reply.push_back(static_cast<std::uint8_t>(value >> 8));
            reply.push_back(static_cast<std::uint8_t>(value & 0xFF));
        }
        link.arriveIn(kReplyAfter, AppendCRC(reply));
    }

    FakeClock& clock_;
    FakeModule& module_;
};

class OneAtATime : public Console {
public:
    bool errorIsTerminal() override { return false; }
    bool interrupted() override { return false; }
    void runInParallel(const std::vector<std::function<void()>>& jobs) override
    {
        for (const auto& job : jobs)
            job();
    }
};

class CommissioningTest : public ::testing::Test {
protected:
    CommissionRecord commission(const std::string& profileText, bool dryRun = false,
                                const IntentKeeper& keepIntent = {})
    {
        profile = *ParseProfile(profileText).profile;
        return Commission(env, options, target, profile, dryRun, {}, keepIntent);
    }

    FakeClock clock;
    FakeModule module;
    FakeBus bus{clock, module};
    OneAtATime console;
    std::ostringstream out;
    std::ostringstream err;
    Output output{out, err, false, false};
    CliEnv env{bus, clock, console, output};
    CommonOptions options;
    ModuleTarget target{"", "/dev/fake0", 1, LinkLine{}};
    Profile profile;
};

TEST_F(CommissioningTest, TheIntentIsKeptBeforeTheFirstWriteAndNothingIsWrittenWithoutIt)
{
    struct Case {
        const char* label;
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
        module.registers[WrittenRegister("upper", "150")] = c.upperBefore;
        bus.writes.clear();
        std::optional<std::size_t> writesAtIntent;
        Json plan;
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
            EXPECT_EQ(plan, Json({{"upper", {{"value", "150.04"}, {"written-as", "150"}, {"raw", 1500}}}}))
                << c.label;
            EXPECT_EQ(record.notes, std::vector<std::string>{"upper: 150.04 is written as 150"}) << c.label;
        }
        EXPECT_EQ(record.failure.has_value(), !c.kept) << c.label;
        if (!c.kept) {
            EXPECT_EQ(record.failure->code, ExitCode::Other) << c.label;
            EXPECT_TRUE(record.written.empty()) << c.label;
        }
    }
}

TEST_F(CommissioningTest, ADeviceGoneAfterAnAcknowledgedRestartIsThePortsAndSaysWhereTheModuleIs)
{
    for (const auto restart : {FakeModule::Restart::Acknowledged, FakeModule::Restart::AcknowledgedHangsUp}) {
        module = FakeModule{};
        module.restart = restart;
        const CommissionRecord record = commission("address = 9\n");
        ASSERT_TRUE(record.failure);
        EXPECT_EQ(record.failure->code, ExitCode::Port) << record.failure->message;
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
    module.restart = FakeModule::Restart::Unanswered;
    const CommissionRecord record = commission("address = 9\n");
    ASSERT_TRUE(record.failure);
    EXPECT_EQ(record.failure->code, ExitCode::Mismatch);
    EXPECT_NE(record.failure->message.find("they take effect at its next power-up"), std::string::npos)
        << record.failure->message;
    EXPECT_EQ(record.json()["note"], "the communication settings were written but the module did not restart: "
                                     "they take effect at its next power-up");
    EXPECT_FALSE(record.json().contains("now-at")) << "it answers where it did";
}

TEST_F(CommissioningTest, ADryRunThatCannotReadTheModuleShowsNoPlan)
{
    module.address = 5; // nothing answers at 1
    const CommissionRecord silent = commission("upper = 150\n", true);
    ASSERT_TRUE(silent.failure);
    EXPECT_EQ(silent.failure->code, ExitCode::NoReply);
    EXPECT_TRUE(CommissionTable(silent, profile).rows.empty());

    module.address = 1;
    const CommissionRecord dry = commission("upper = 150.04\nlower = 0\n", true);
    ASSERT_FALSE(dry.failure) << dry.failure->message;
    EXPECT_TRUE(bus.writes.empty());
    const Table table = CommissionTable(dry, profile);
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0], (std::vector<std::string>{"upper", "0", "150"}));
    EXPECT_EQ(table.rows[1], (std::vector<std::string>{"lower", "0", "(unchanged)"}));
}

} // namespace

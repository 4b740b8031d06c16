#pragma once
// A bus for tests of commissioning, on a virtual clock: modules on ports that answer
// reads from their registers and echo writes, and take a restart as the test says.
// Every workflow and subcommand runs over it as over real ports. A port may have other
// names (COM5 for /dev/fake0), and the bus counts how often each device was opened.

#include "FakeLink.h"
#include "module/Parameters.h"
#include "module/ValueLists.h"

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace fake_bus {

using std::chrono::microseconds;

// A reply begins once the request has left the line (8 bytes at 9600 baud: 8.3 ms)
// and the module has taken 3 ms to answer.
constexpr microseconds kReplyAfter{8333 + 3000};

inline std::uint16_t RegisterOf(const ByteArray& frame)
{
    return static_cast<std::uint16_t>(frame[2] << 8 | frame[3]);
}

inline std::uint16_t ValueOf(const ByteArray& frame)
{
    return static_cast<std::uint16_t>(frame[4] << 8 | frame[5]);
}

// The register a parameter is written to.
inline std::uint16_t WrittenRegister(const char* name, const char* value)
{
    return RegisterOf(std::get<PlannedWrite>(PlanSet(*FindParameter(name), value, 1)).request);
}

// A module's time from its restart to its first answer.
constexpr std::chrono::milliseconds kFakeRestartTime{400};

// A module on a bus: reads of any register give what was written there (0 else),
// writes are echoed; it answers only requests at its own rate. How it takes a
// restart is the test's choice.
struct FakeModule {
    enum class Restart {
        AnswersAgain, // echoed; after kFakeRestartTime it answers at its stored address and rate
        Acknowledged, // echoed; the device then goes (an adapter pulled out)
        GoesSilent,   // echoed; the module is not heard again
        Unanswered,   // no echo, and the module does not restart
    };
    std::string port = "/dev/fake0";
    int address = 1;
    std::int32_t baud = 9600;
    // The communication settings as a module fresh from the factory holds them.
    std::map<std::uint16_t, std::uint16_t> registers{{WrittenRegister("address", "1"), 1},
                                                     {WrittenRegister("baud", "9600"), 5}};
    Restart restart = Restart::Acknowledged;
    int restarts = 0;
    std::optional<std::chrono::steady_clock::time_point> silentUntil; // restarting
    bool silent = false;
    // Reached through a serial device server, whose own line is the bus's.
    bool behindDeviceServer = false;
};

// A request the bus heard, when, and at what rate.
struct Heard {
    ByteArray frame;
    microseconds at; // clock.elapsed()
    std::int32_t baud = 0;
};

// Ports with modules on them.
class FakeBus : public LinkOpener {
public:
    FakeBus(FakeClock& clock, std::vector<FakeModule>& modules) : clock_(clock), modules_(modules) {}

    PortName readName(const std::string& port) const override { return {port, {}}; }
    std::string deviceOf(const std::string& port) override
    {
        const auto alias = aliases.find(port);
        return alias == aliases.end() ? port : alias->second;
    }

    LinkOpening open(const std::string& port, const LinkLine& line) override
    {
        const std::string device = deviceOf(port);
        ++opens[device];
        auto link = std::make_unique<FakeLink>(clock_, device);
        link->applyLine(line.settings());
        for (const FakeModule& module : modules_)
            link->behindDeviceServer = link->behindDeviceServer || (module.port == device && module.behindDeviceServer);
        FakeLink* heard = link.get();
        link->onWrite = [this, heard](const ByteArray& frame) { answer(*heard, frame); };
        return {std::move(link), LinkOpenError::None, {}};
    }

    std::map<std::string, std::string> aliases; // another name -> the device
    std::map<std::string, int> opens;           // device -> times opened
    std::vector<ByteArray> writes;              // the write requests (function 06) heard, in order
    std::vector<Heard> heard;                   // every request heard, in order
    // Every byte sent comes back at once, as from an adapter that hears itself.
    bool echoingLine = false;

private:
    void answer(FakeLink& link, const ByteArray& frame)
    {
        heard.push_back({frame, clock_.elapsed(), link.baudRate()});
        if (frame.size() == 8 && frame[1] == 0x06)
            writes.push_back(frame);
        if (echoingLine)
            link.arriveIn(microseconds(0), frame);
        for (FakeModule& module : modules_) {
            if (module.silentUntil && clock_.steadyNow() >= *module.silentUntil)
                module.silentUntil.reset();
            if (module.port == link.where() && frame.size() == 8 && frame[0] == module.address &&
                (link.baudRate() == module.baud || module.behindDeviceServer) && !module.silentUntil && !module.silent)
                answer(module, link, frame);
        }
    }

    // Where the module answers after a restart: its stored address and rate.
    static void Restarted(FakeModule& module)
    {
        if (const auto address = module.registers.find(WrittenRegister("address", "1"));
            address != module.registers.end())
            module.address = address->second;
        if (const auto baud = module.registers.find(WrittenRegister("baud", "9600")); baud != module.registers.end())
            module.baud = value_lists::BaudRates().at(baud->second).rate;
    }

    void answer(FakeModule& module, FakeLink& link, const ByteArray& frame)
    {
        const std::uint16_t reg = RegisterOf(frame);
        if (frame[1] == 0x06) {
            if (reg == WrittenRegister("restart", "")) {
                if (module.restart == FakeModule::Restart::Unanswered)
                    return;
                ++module.restarts;
                link.arriveIn(kReplyAfter, frame);
                if (module.restart == FakeModule::Restart::Acknowledged)
                    link.goneIn(kReplyAfter + microseconds(1000));
                module.silent = module.restart == FakeModule::Restart::GoesSilent;
                if (module.restart == FakeModule::Restart::AnswersAgain) {
                    module.silentUntil = clock_.steadyNow() + kReplyAfter + kFakeRestartTime;
                    Restarted(module);
                }
                return;
            } else {
                module.registers[reg] = ValueOf(frame);
            }
            link.arriveIn(kReplyAfter, frame);
            return;
        }
        const std::uint16_t count = ValueOf(frame);
        ByteArray reply{frame[0], frame[1], static_cast<std::uint8_t>(2 * count)};
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::uint16_t value = module.registers[static_cast<std::uint16_t>(reg + i)];
            reply.push_back(static_cast<std::uint8_t>(value >> 8));
            reply.push_back(static_cast<std::uint8_t>(value & 0xFF));
        }
        link.arriveIn(kReplyAfter, AppendCRC(reply));
    }

    FakeClock& clock_;
    std::vector<FakeModule>& modules_;
};

} // namespace fake_bus

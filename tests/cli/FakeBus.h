#pragma once
// A bus for tests of commissioning, on a virtual clock: modules on ports that answer
// reads from their registers and echo writes, and take a restart as the test says.
// Every subcommand runs over it as over real ports.

#include "FakeConsole.h"
#include "FakeLink.h"
#include "cli/Cli.h"
#include "cli/Parameters.h"

#include <map>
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

// A module on a bus: reads of any register give what was written there (0 else),
// writes are echoed. How it takes a restart is the test's choice.
struct FakeModule {
    enum class Restart {
        Acknowledged,          // echoed; the device then goes (an adapter pulled out)
        AcknowledgedHangsUp,   // echoed; the port opens again but the device hangs up
        Unanswered,            // no echo, and the module does not restart
    };
    std::string port = "/dev/fake0";
    int address = 1;
    std::map<std::uint16_t, std::uint16_t> registers;
    Restart restart = Restart::Acknowledged;
    int restarts = 0;
    // Reached through a serial device server, whose own line is the bus's.
    bool behindDeviceServer = false;
};

// Ports with modules on them.
class FakeBus : public LinkOpener {
public:
    FakeBus(FakeClock& clock, std::vector<FakeModule>& modules) : clock_(clock), modules_(modules) {}

    PortName readName(const std::string& port) const override { return {port, {}}; }

    LinkOpening open(const std::string& port, const LinkLine&) override
    {
        auto link = std::make_unique<FakeLink>(clock_, port);
        for (const FakeModule& module : modules_)
            link->behindDeviceServer = link->behindDeviceServer || (module.port == port && module.behindDeviceServer);
        for (const FakeModule& module : modules_) {
            if (module.port != port || module.restarts == 0)
                continue;
            if (module.restart == FakeModule::Restart::Acknowledged)
                return {nullptr, LinkOpenError::NoSuchPort, port + ": no such device"};
            if (module.restart == FakeModule::Restart::AcknowledgedHangsUp)
                link->goneIn(microseconds(0));
        }
        FakeLink* heard = link.get();
        link->onWrite = [this, heard](const ByteArray& frame) { answer(*heard, frame); };
        return {std::move(link), LinkOpenError::None, {}};
    }

    std::vector<ByteArray> writes; // the write requests (function 06) heard, in order

private:
    void answer(FakeLink& link, const ByteArray& frame)
    {
        for (FakeModule& module : modules_) {
            if (module.port == link.where() && frame.size() == 8 && frame[0] == module.address)
                answer(module, link, frame);
        }
    }

    void answer(FakeModule& module, FakeLink& link, const ByteArray& frame)
    {
        const std::uint16_t reg = RegisterOf(frame);
        if (frame[1] == 0x06) {
            writes.push_back(frame);
            if (reg == WrittenRegister("restart", "")) {
                if (module.restart == FakeModule::Restart::Unanswered)
                    return;
                ++module.restarts;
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

// Jobs one after another, in order; no person watching.
using OneAtATime = FakeConsole;

} // namespace fake_bus

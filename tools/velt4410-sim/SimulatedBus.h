#pragma once
// Several simulated modules on one RS-485 line, each at its own station address with
// its own settings: which of them take a request, and what reaches the master when
// more than one answers. Plain C++; time comes in as an argument.

#include "SimulatedModule.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace sim {

// One module for each station address. The first keeps the seed as it is, so that a
// single module is the module of that seed; each next one gets a seed derived from it
// and its place, skipped on where it would repeat an earlier module's hardware ID.
std::vector<ModuleConfig> ModulesOnBus(const ModuleConfig& common, const std::vector<std::uint8_t>& addresses);

// The modules of several buses with the same addresses, bus after bus: the first bus's
// are ModulesOnBus's, and the seeds of each next bus's go on from the last bus's, so
// that every module of every bus has a seed of its own and, up to 65,536 modules, a
// hardware ID of its own.
std::vector<std::vector<ModuleConfig>> ModulesOnBuses(const ModuleConfig& common,
                                                      const std::vector<std::uint8_t>& addresses, std::size_t buses);

// What the master reads when modules reply at once. The drivers fight and a low level
// wins (a 0 bit is the dominant one), so where the replies overlap the master reads
// the bitwise AND of their bytes; the longer reply's tail follows as it was sent.
// Stations 3 and 17 answering a read of their address sent to station 0:
//   00 03 02 00 03 C5 85  and  00 03 02 00 11 45 88
//   -> 00 03 02 00 01 45 80, whose CRC should be 44 44.
// Replies equal byte for byte (the same exception from every module) come through
// as they are, as two drivers driving the same levels do.
ByteArray CollidedReplies(const std::vector<ByteArray>& replies);

// A reply on the line: its bytes, the line it leaves at, and how many modules sent it.
struct BusReply {
    ByteArray bytes;
    LineConfig line;
    std::size_t senders = 0;
};

class SimulatedBus {
public:
    SimulatedBus(const std::vector<ModuleConfig>& modules, Milliseconds powerUp);

    // True when a master at that line is understood by at least one module.
    bool Hears(const ObservedLine& master) const;

    // Every module whose line matches the master's takes the request; those it is
    // addressed to answer (station 0: all of them). Nothing when none answers.
    std::optional<BusReply> HandleRequest(const ByteArray& frame, const ObservedLine& master, Milliseconds now);

    // The reply to the last request has gone out: restarts and resets act now.
    void ReplySent(Milliseconds now);

    // A new signal on every module's input terminals.
    void SetInput(const InputSignal& signal, Milliseconds now);

    std::vector<SimulatedModule>& Modules() { return modules_; }
    const std::vector<SimulatedModule>& Modules() const { return modules_; }

private:
    std::vector<SimulatedModule> modules_;
};

} // namespace sim

#pragma once
// Serves the simulated module on its pseudo-terminal: tells request frames apart by
// the silence after them, answers when the master's line matches the module's, and
// paces every reply byte at the line rate. A byte that leaves while the master's line
// differs from the module's arrives as a UART at the master's settings reads it.
// POSIX only.

#include "FaultInjector.h"
#include "PtyLine.h"
#include "SimulatedModule.h"

#include <chrono>
#include <optional>

namespace sim {

// What the signal handlers write to the stop pipe.
constexpr char kStopRequest = 's';
constexpr char kVanishRequest = 'v'; // the device is to go away, as a pulled adapter

// Why the server stopped serving.
enum class ServerEnd { Stopped, Vanished };

class ModuleServer {
public:
    // vanishAfter: after answering that many requests, the next request the module
    // would take (its line, any address) makes it vanish instead of answering.
    ModuleServer(SimulatedModule& module, FaultInjector& faults, PtyLine& line, int stopFd, bool verbose,
                 std::optional<int> vanishAfter = std::nullopt);

    // Runs until a request on stopFd, or until it is to vanish.
    ServerEnd Run();

private:
    using Clock = std::chrono::steady_clock;
    enum class Wake { Readable, Deadline, Stop };

    // Waits for fd (or only for the deadline when fd is -1) or for the stop request.
    Wake WaitFor(int fd, Clock::time_point deadline) const;
    // False when the server is to end (see Ending).
    bool AnswerFrame(const ByteArray& frame);
    bool SendPaced(const ByteArray& bytes, const LineConfig& line);
    // Why the server ends: a vanish due or asked for, else a stop.
    ServerEnd Ending();
    Milliseconds Now() const;
    void Log(const char* direction, const ByteArray& bytes, const char* note = "") const;

    SimulatedModule& module_;
    FaultInjector& faults_;
    PtyLine& line_;
    int stopFd_ = -1;
    bool verbose_ = false;
    std::optional<int> vanishAfter_;
    int answered_ = 0;
    bool vanishDue_ = false;
    Clock::time_point start_ = Clock::now();
};

} // namespace sim

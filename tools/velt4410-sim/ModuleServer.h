#pragma once
// Serves the simulated module on its pseudo-terminal: tells request frames apart by
// the silence after them, answers when the master's line matches the module's, and
// paces every reply byte at the line rate. POSIX only.

#include "FaultInjector.h"
#include "PtyLine.h"
#include "SimulatedModule.h"

#include <chrono>

namespace sim {

class ModuleServer {
public:
    ModuleServer(SimulatedModule& module, FaultInjector& faults, PtyLine& line, int stopFd, bool verbose);

    // Runs until stopFd becomes readable.
    void Run();

private:
    using Clock = std::chrono::steady_clock;
    enum class Wake { Readable, Deadline, Stop };

    // Waits for fd (or only for the deadline when fd is -1) or for the stop request.
    Wake WaitFor(int fd, Clock::time_point deadline) const;
    // False when a stop request came first.
    bool AnswerFrame(const ByteArray& frame);
    bool SendPaced(const ByteArray& bytes, const LineConfig& line);
    Milliseconds Now() const;
    void Log(const char* direction, const ByteArray& bytes, const char* note = "") const;

    SimulatedModule& module_;
    FaultInjector& faults_;
    PtyLine& line_;
    int stopFd_ = -1;
    bool verbose_ = false;
    Clock::time_point start_ = Clock::now();
};

} // namespace sim

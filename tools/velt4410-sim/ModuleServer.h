#pragma once
// Serves the simulated modules on their line (a pseudo-terminal or a device server's
// TCP connection): tells request frames apart by the silence after them, lets the
// modules whose line matches the master's answer, and paces every byte it sends at
// the line rate. Like an RS-485 module it is half-duplex: while it sends, it does not
// hear the master, and it starts an auto-send frame only on a quiet line. A byte that
// leaves while the master's line differs from the module's arrives as a UART at the
// master's settings reads it. POSIX only.

#include "FaultInjector.h"
#include "ModuleLine.h"
#include "SimulatedBus.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// What the signal handlers write to the stop pipe.
constexpr char kStopRequest = 's';
constexpr char kVanishRequest = 'v'; // the device is to go away, as a pulled adapter

// Why the server stopped serving.
enum class ServerEnd { Stopped, Vanished, LineFailed };

class ModuleServer {
public:
    // vanishAfter: after answering that many requests, the next request a module would
    // take (its line, any address) makes the line vanish instead of being answered.
    ModuleServer(SimulatedBus& bus, FaultInjector& faults, ModuleLine& line, int stopFd, bool verbose,
                 std::optional<int> vanishAfter = std::nullopt);

    // Lines such as "input 100C" are read from fd (standard input) while the server
    // runs, until it ends; each one taken is answered with "INPUT 100C" on standard output.
    void TakeCommandsFrom(int fd) { commandFd_ = fd; }

    // Runs until a request on stopFd, until it is to vanish, or until the line fails.
    ServerEnd Run();
    // Why the line failed.
    const std::string& Error() const { return error_; }

private:
    using Clock = std::chrono::steady_clock;
    enum class Wake { Line, Deadline, Stop };

    // Waits for the line, the deadline or the stop request; takes in what the master sent.
    Wake Wait(Clock::time_point deadline);
    // Waits until the deadline, hearing the master meanwhile; false when the server is to end.
    bool Pause(Clock::time_point deadline);
    // Reads what came on the command descriptor and acts on each whole line.
    void TakeCommands();
    // Bytes from the master: part of a request, or lost while the modules send; and
    // the adapter's echo of them.
    void TakeIn(const ByteArray& bytes);
    // Sends the adapter's echo that is due by now.
    void SendDueEcho();
    Clock::time_point At(Milliseconds sinceStart) const;
    // False when the server is to end (see Ending).
    bool AnswerFrame(const ByteArray& frame);
    // The auto-send frame of one module whose time has come, if any; false as above.
    bool AutoSend(Clock::time_point now);
    bool SendPaced(const ByteArray& bytes, const LineConfig& line);
    // The master's line as a sender, for the times its bytes take.
    LineConfig MasterLine() const;
    // Why the server ends: the line failed, a vanish due or asked for, else a stop.
    ServerEnd Ending();
    Milliseconds Now() const;
    void Log(const char* direction, const ByteArray& bytes, const std::string& note = "") const;

    SimulatedBus& bus_;
    FaultInjector& faults_;
    AdapterEcho echo_;
    ModuleLine& line_;
    int stopFd_ = -1;
    int commandFd_ = -1;       // -1 once it has ended
    std::string commandLine_;  // a command line so far
    bool verbose_ = false;
    std::optional<int> vanishAfter_;
    int answered_ = 0;
    bool vanishDue_ = false;
    bool lineFailed_ = false;
    std::string error_;
    Clock::time_point start_ = Clock::now();

    // The request arriving: its bytes so far, and when the last of them is through,
    // as on a real line (a pty or TCP hands a whole request over at once, the line
    // takes a character time per byte).
    ByteArray frame_;
    Clock::time_point lastArrival_;
    bool sending_ = false;
    Clock::time_point quietFrom_; // the earliest start of a frame after the last one sent
    std::vector<std::optional<Clock::time_point>> nextAutoSend_; // one for each module
};

} // namespace sim

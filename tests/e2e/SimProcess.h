#pragma once
// Real processes for the tests: the simulated module, started and stopped by its
// process id, a program run to its end, and a master on the module's device or on
// its device server's TCP connection. POSIX only.

#include "codec/FrameCodec.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// The simulator (velt4410-sim) with the given options. The constructor returns once
// the simulator has printed its READY line, or has failed to (see Ready and Error).
class SimProcess {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    explicit SimProcess(const std::vector<std::string>& options, const Environment& environment = {},
                        std::chrono::milliseconds readyTimeout = std::chrono::seconds(10));

    // Another program, started and stopped the same way (a peer that plays the module,
    // socat): argv[0] is its path. It is ready once its output holds readyText;
    // Printed() is what it printed until then.
    struct ProgramStart {
        std::vector<std::string> argv;
        std::string readyText;
        bool withStandardError = false; // its standard error counts as output too
    };
    SimProcess(const ProgramStart& program, std::chrono::milliseconds readyTimeout);
    const std::string& Printed() const { return printed_; }
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool Ready() const { return ready_; }
    const std::string& Error() const { return error_; }
    // What the READY line named: the device, or with --tcp the URL tcp://127.0.0.1:PORT.
    const std::string& DevicePath() const { return devicePath_; }
    // The device server's port, when the READY line named one.
    std::optional<std::uint16_t> TcpPort() const;
    pid_t Pid() const { return pid_; }

    // Writes "input TEXT" (12mA, 25.8C) to the simulator's standard input and waits at
    // most `timeout` for it to say it has taken it; false when it did not.
    bool SetInput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // The next line printed after the READY line (without its newline): the READY line
    // of the next bus, with many. Nothing when none comes within `timeout`.
    std::optional<std::string> NextLine(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Sends the signal and waits for the process to end. The exit code, or 128 + the
    // signal when a signal ended it; -1 when it was not running.
    int Stop(int signal = 15 /* SIGTERM */);

    // Waits at most `timeout` for the process to end by itself (see Stop for the
    // result); nothing when it is still running then.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

private:
    // Reads the output until `text` is in what is pending; false at the timeout or its end.
    bool ReadUntil(const std::string& text, std::chrono::milliseconds timeout);
    void Start(const std::vector<std::string>& argv, const Environment& environment,
               std::chrono::milliseconds readyTimeout, const std::string& readyText, bool withStandardError);

    pid_t pid_ = -1;
    int input_ = -1;  // the simulator's standard input
    int output_ = -1; // its standard output, after the READY line
    std::string printed_; // the output until it was ready
    std::string pending_; // output read past the line looked for
    bool ready_ = false;
    std::string devicePath_;
    std::string error_;
};

// A program run to its end (killed at the timeout); its exit code, or -1 when it
// could not be run or had to be killed, and what it wrote on each output.
struct ProgramResult {
    int exitCode = -1;
    std::string output; // standard output
    std::string errors; // standard error
};
ProgramResult RunProgram(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A master that exchanges frames over a descriptor: a serial device, or a device
// server's TCP connection.
class FrameMaster {
public:
    virtual ~FrameMaster();
    FrameMaster(const FrameMaster&) = delete;
    FrameMaster& operator=(const FrameMaster&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    // One received byte and when it was read.
    struct TimedByte {
        std::uint8_t byte = 0;
        std::chrono::steady_clock::time_point at;
    };

    // Writes the request (its CRC appended) and collects what comes back: everything
    // until `quiet` passes without a byte, or nothing when no byte comes within
    // `firstByte`.
    ByteArray Exchange(const ByteArray& message, std::chrono::milliseconds firstByte = std::chrono::milliseconds(500),
                       std::chrono::milliseconds quiet = std::chrono::milliseconds(100));
    // The same without the CRC appended, every byte with its time.
    std::vector<TimedByte> ExchangeRaw(const ByteArray& frame, std::chrono::milliseconds firstByte,
                                       std::chrono::milliseconds quiet);
    // Writes bytes as they are; false when not all of them went.
    virtual bool Write(const ByteArray& bytes);
    // Collects unasked bytes, as Exchange does after its write.
    std::vector<TimedByte> Collect(std::chrono::milliseconds firstByte, std::chrono::milliseconds quiet);

    std::chrono::steady_clock::time_point LastWriteAt() const { return lastWrite_; }

    // The other end has gone: the device hung up, or the connection was closed or reset.
    bool HungUp() const;

protected:
    FrameMaster() = default;
    // Drops what arrived before a request.
    virtual void DiscardInput();

    int fd_ = -1;

private:
    std::chrono::steady_clock::time_point lastWrite_;
};

// A serial master on a device: it sets the line the way a serial port library does
// (raw, 8 data bits) and exchanges frames.
class DeviceMaster : public FrameMaster {
public:
    enum class Parity { None, Odd, Even };
    struct Line {
        int baud = 9600;
        Parity parity = Parity::None;
        bool twoStopBits = false;
    };

    DeviceMaster(const std::string& devicePath, const Line& line);
    // The master end of a new pseudo-terminal, for a test that plays the serial device
    // itself: a serial port library opens DevicePath() as its port. The device end is
    // held open as well, so that the master end never reports a hang-up while ports
    // open and close on it. Not open (IsOpen) when no pair could be made.
    static std::unique_ptr<DeviceMaster> OnNewPseudoTerminal(const Line& line);
    ~DeviceMaster() override;

    const std::string& DevicePath() const { return devicePath_; }
    void SetLine(const Line& line);
    // The line as the device has it now; on a master end, the settings its device end
    // was given last (by whoever opened it).
    Line CurrentLine() const;

private:
    DeviceMaster() = default;
    void DiscardInput() override;

    int heldDevice_ = -1; // the device end of a pseudo-terminal made here
    std::string devicePath_;
};

// A master on a device server's port on 127.0.0.1. Not open when the connection was
// refused or failed; ConnectError then says why (an errno value).
class TcpMaster : public FrameMaster {
public:
    explicit TcpMaster(std::uint16_t port);
    int ConnectError() const { return connectError_; }
    bool Write(const ByteArray& bytes) override;

private:
    int connectError_ = 0;
};

// A master for the simulator's READY line: on its TCP port, or on its device at `line`.
std::unique_ptr<FrameMaster> MasterFor(const SimProcess& sim, const DeviceMaster::Line& line = {});

ByteArray BytesOf(const std::vector<FrameMaster::TimedByte>& timed);

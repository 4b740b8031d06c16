#pragma once
// A bus: a port opened at a line, with its master, and the options that say how. The
// line's settings as they are given and said. Plain C++.

#include "Failure.h"
#include "SessionEnv.h"
#include "master/ModbusMaster.h"
#include "platform/Link.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// How a run reaches its modules.
struct BusOptions {
    std::vector<std::string> ports; // COM5, a device path, tcp://, modbus-tcp://
    int address = 1;
    std::int32_t baud = 9600;
    std::string parity = "none"; // none, odd, even; detect also: all
    std::string stopBits = "1";  // 1, 2; detect also: all
    int timeoutMs = 300;
    int gapMs = 50;
    int retries = 1;
    // Every frame, and whether the adapter echoes, told to the events.
    bool verbose = false;
    // Writes to station 0, which every module on the bus takes, only when asked for.
    bool allStations = false;
};

// The default port when none is given: the first the window would list.
inline constexpr const char* kDefaultPort = "COM1";
// The ports given, or the default.
std::vector<std::string> PortsOf(const BusOptions& options);

// The rates a PC's port can run at, slowest first, from the module's baud-rate list:
// what a bus and a fleet file take, and what detect tries. "300, 600, ..." as text.
std::vector<std::int32_t> PcBaudRates();
std::string PcBaudRatesText();

LinkLine LineOf(const BusOptions& options);
MasterTiming TimingOf(const BusOptions& options);
LineParity ParityOf(const std::string& name); // none, odd, even (any case)
std::string ParityName(LineParity parity);     // "none", "odd", "even"
// "9600 8N1"
std::string LineText(const LinkLine& line);

// Why a port did not open, for the operator: "COM3: /dev/ttyS2: no such device".
std::string OpeningProblem(const std::string& port, const LinkOpening& opening);

// A master's frames on `port`, told to the events when verbose; none otherwise.
FrameObserver FramesToEvents(const SessionEnv& env, const BusOptions& options, const std::string& port);

// An open port with its master, its frames told to the events when verbose.
struct Bus {
    std::string port;
    std::unique_ptr<Link> link;
    std::unique_ptr<ModbusMaster> master;
};
std::variant<Bus, Failure> OpenBus(const SessionEnv& env, const BusOptions& options, const std::string& port,
                                   const LinkLine& line);
// The open bus at another line (a fleet's next module, a module restarted at new
// settings), without opening the port again: the link takes the line, and a master
// at that line takes the old one's place (a session on the old master ends with it).
// False when the device refuses the line.
bool UseLine(const SessionEnv& env, const BusOptions& options, Bus& bus, const LinkLine& line);

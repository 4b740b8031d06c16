#pragma once
// velt4410-cli: what every subcommand shares, and the subcommands themselves. Each
// subcommand is a small function over the master, the parameter table and the
// output. Plain C++ over the platform's Link, Clock and Console.

#include "ExitCodes.h"
#include "Output.h"
#include "module/Parameters.h"
#include "module/Text.h"
#include "master/ModbusMaster.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Link.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The options every subcommand takes, before or after its name.
struct CommonOptions {
    std::vector<std::string> ports; // --port: COM5, a device path
    int address = 1;
    std::int32_t baud = 9600;
    std::string parity = "none";  // none, odd, even; detect also: all
    std::string stopBits = "1";   // 1, 2; detect also: all
    int timeoutMs = 300;
    int gapMs = 50;
    int retries = 1;
    bool json = false;
    bool verbose = false;
    // Writes to station 0, which every module on the bus takes, only when asked for.
    bool allStations = false;
};

struct CliEnv {
    LinkOpener& links;
    Clock& clock;
    Console& console;
    Output& output;
};

// The default port when none is given: the first the window would list.
inline constexpr const char* kDefaultPort = "COM1";
// The --port values, or the default.
std::vector<std::string> PortsOf(const CommonOptions& options);

// The rates a PC's port can run at, slowest first, from the module's baud-rate list:
// what --baud and a fleet file take, and what detect tries. "300, 600, ..." as text.
std::vector<std::int32_t> PcBaudRates();
std::string PcBaudRatesText();

LinkLine LineOf(const CommonOptions& options);
MasterTiming TimingOf(const CommonOptions& options);
LineParity ParityOf(const std::string& name); // none, odd, even (any case)
std::string ParityName(LineParity parity);     // "none", "odd", "even"
// "9600 8N1"
std::string LineText(const LinkLine& line);

// With -v, a log of every frame on standard error; else nothing.
FrameObserver FrameLog(CliEnv& env, const CommonOptions& options, const std::string& port);

// Why a port did not open, for the operator: "COM3: /dev/ttyS2: no such device".
std::string OpeningProblem(const std::string& port, const LinkOpening& opening);

// An open port with its master, logging frames with -v.
struct Bus {
    std::string port;
    std::unique_ptr<Link> link;
    std::unique_ptr<ModbusMaster> master;
};
std::variant<Bus, Failure> OpenBus(CliEnv& env, const CommonOptions& options, const std::string& port,
                                   const LinkLine& line);
// The open bus at another line (a fleet's next module, a module restarted at new
// settings), without opening the port again: the link takes the line, and a master
// at that line takes the old one's place (a session on the old master ends with it).
// False when the device refuses the line.
bool UseLine(CliEnv& env, const CommonOptions& options, Bus& bus, const LinkLine& line);

// The subcommands. Each returns the run's exit code.
ExitCode RunList(CliEnv& env);
ExitCode RunRead(CliEnv& env, const CommonOptions& options, const std::vector<std::string>& names, bool wideAd);
ExitCode RunSet(CliEnv& env, const CommonOptions& options, const std::vector<std::string>& assignments);
struct ApplyOptions {
    std::string profilePath;
    std::string fleetPath;
    bool dryRun = false;
    std::string recordPath;
    // Behind a device server or gateway: write a new line anyway, restart the module,
    // and stop there, for the operator to set the server to it.
    bool lineChangeAtServer = false;
};
ExitCode RunApply(CliEnv& env, const CommonOptions& options, const ApplyOptions& apply);
ExitCode RunDetect(CliEnv& env, const CommonOptions& options);
struct ScanOptions {
    int from = kLowestStationAddress;
    int to = kHighestStationAddress;
};
ExitCode RunScan(CliEnv& env, const CommonOptions& options, const ScanOptions& scan);
struct WatchOptions {
    std::vector<std::string> names;
    double intervalSeconds = 1.0;
    std::optional<std::int64_t> count; // not long: 32 bits on Windows, short of a long soak
    bool wideAd = true;
};
ExitCode RunWatch(CliEnv& env, const CommonOptions& options, const WatchOptions& watch);
ExitCode RunRaw(CliEnv& env, const CommonOptions& options, const std::string& hexText);
struct ReportOptions {
    std::string recordsPath;
    std::string pdfPath;
    std::string hardwareId; // --id; empty: every module
    std::string since;      // --since 2026-01-02; empty: every date
};
class ReportWriter;
// Reads no module: only the file, the output and the writer.
ExitCode RunReport(Output& output, const ReportOptions& report, ReportWriter& writer);

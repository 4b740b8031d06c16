/*
 * Turns the simulator's command-line arguments into SimOptions and holds its help text.
 * ParseOptions walks the arguments once. A few flags set their fields directly, and every other
 * option is looked up in a table that maps its name to a setter. Each setter parses the value with
 * the small number and list parsers above and writes its field. After the walk, ParseOptions
 * checks the options that choose conflicting ways of serving the modules against each other, and
 * the first conflict found becomes the error. Any failure returns no options and a message naming
 * the argument or options concerned.
 */
#include "SimOptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <utility>

namespace sim {

namespace {

// The whole text must be an integer from lowest to highest. Anything left after the number, an
// overflow reported through errno, or an out-of-range value gives nothing.
std::optional<long long> WholeNumber(const std::string& text, long long lowest, long long highest)
{
    if (text.empty())
        return std::nullopt;
    // Decimal, or hexadecimal after 0x; a leading 0 does not mean octal.
    const bool hex = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
    // Cleared first because strtoll sets errno only on failure, so a value left over from an
    // earlier call would refuse a good number.
    errno = 0;
    char* end = nullptr;
    // "010" reads as 10, and "0x1F" reads as 31 because strtoll in base 16 skips the 0x prefix
    // itself.
    const long long value = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
    // "12abc" stops at "a" and is refused, and "-5" with lowest 0 parses but is out of range.
    if (*end != '\0' || errno != 0 || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// A number from lowest to highest: "2", "0.5".
std::optional<double> Decimal(const std::string& text, double lowest, double highest)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also takes exponents such as "1e3". "inf" and "nan" parse but fail the finite check.
    if (*end != '\0' || !std::isfinite(value) || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// "0.25" or "25%".
std::optional<double> Share(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // A single trailing "%" divides by 100: "25%" becomes 0.25 and "0.1%" becomes 0.001, while
    // "150%" becomes 1.5 and fails the range check below.
    if (std::string(end) == "%")
        value /= 100;
    else if (*end != '\0')
        return std::nullopt;
    // A share is a probability, so only values from 0 to 1 pass, "1e-4" included.
    if (!std::isfinite(value) || value < 0 || value > 1)
        return std::nullopt;
    return value;
}

// "3,17,200": station addresses 1 to 247, each once.
std::optional<std::vector<std::uint8_t>> AddressList(const std::string& text)
{
    std::vector<std::uint8_t> addresses;
    std::size_t from = 0;
    for (;;) {
        // When no comma is left, comma is npos and the piece runs to the end of the text, and that
        // same npos ends the loop below.
        const std::size_t comma = text.find(',', from);
        const auto n = WholeNumber(text.substr(from, comma - from), 1, 247);
        // An empty piece, as in "3,,4" or a trailing comma, fails WholeNumber. A repeat, as in
        // "3,3", is found by the search. Either case refuses the whole list.
        if (!n || std::find(addresses.begin(), addresses.end(), *n) != addresses.end())
            return std::nullopt;
        addresses.push_back(static_cast<std::uint8_t>(*n));
        // The last piece ends the list, so "5" alone gives {5}.
        if (comma == std::string::npos)
            return addresses;
        from = comma + 1;
    }
}

// "5020-5027": the ports from the first to the last, each from 1 to 65535.
std::optional<BusPorts> PortRange(const std::string& text)
{
    // The text is split at the first dash only, so neither number can carry a sign.
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos)
        return std::nullopt;
    const auto first = WholeNumber(text.substr(0, dash), 1, 65535);
    const auto last = WholeNumber(text.substr(dash + 1), 1, 65535);
    // "5027-5020" is refused, "5020-5020" gives one port, and "5020-5027" gives first port 5020
    // with a count of 8.
    if (!first || !last || *last < *first)
        return std::nullopt;
    // The option name is left empty here, and ManyBuses fills it in.
    return BusPorts{static_cast<std::uint16_t>(*first), static_cast<int>(*last - *first + 1), {}};
}

// "64": that many buses, each on a free port.
std::optional<BusPorts> FreePorts(const std::string& text)
{
    const auto count = WholeNumber(text, 1, 65535);
    if (!count)
        return std::nullopt;
    // The first port is 0 and the count is N, so "64" gives 64 buses.
    return BusPorts{0, static_cast<int>(*count), {}};
}

using Setter = std::function<bool(SimOptions&, const std::string&)>;

// An option that serves many buses, each at its ports.
Setter ManyBuses(std::optional<BusPorts> SimOptions::*buses, std::optional<BusPorts> (*ports)(const std::string&),
                 const char* option)
{
    // Captures the member, the parser and the option's name by value. The name is stored in the
    // result so that the conflict messages in ParseOptions quote the option actually given. The
    // range and count options of one kind write the same member, so whichever comes later replaces
    // the earlier one.
    return [=](SimOptions& o, const std::string& v) {
        std::optional<BusPorts> parsed = ports(v);
        if (parsed) {
            parsed->option = option;
            o.*buses = parsed;
        }
        return parsed.has_value();
    };
}

// Built once on the first call. A setter that refuses its value returns false and, except for
// --input, leaves its field as it was.
const std::map<std::string, Setter>& ValueOptions()
{
    static const std::map<std::string, Setter> options = {
        {"--address",
         [](SimOptions& o, const std::string& v) {
             // The list replaces any earlier --address as a whole.
             const auto addresses = AddressList(v);
             if (addresses)
                 o.addresses = *addresses;
             return addresses.has_value();
         }},
        {"--baud",
         [](SimOptions& o, const std::string& v) {
             const auto n = WholeNumber(v, 1, 115200);
             // Beyond the range of 1 to 115200, the rate must be one that PositionOfBaud accepts,
             // and 43000 and 56000 are refused even if it does.
             if (!n || !PositionOfBaud(static_cast<std::int32_t>(*n)) || *n == 43000 || *n == 56000)
                 return false;
             o.module.comm.line.baud = static_cast<std::int32_t>(*n);
             return true;
         }},
        {"--parity",
         [](SimOptions& o, const std::string& v) {
             // Names match exactly and are case-sensitive, so "Odd" is refused.
             static const std::map<std::string, Parity> names = {
                 {"none", Parity::None}, {"odd", Parity::Odd}, {"even", Parity::Even}};
             const auto found = names.find(v);
             if (found != names.end())
                 o.module.comm.line.parity = found->second;
             return found != names.end();
         }},
        {"--stop",
         [](SimOptions& o, const std::string& v) {
             // "1.5" is kept as its own value, and the pseudo-terminal line sets two stop bits for
             // it.
             static const std::map<std::string, StopBits> names = {
                 {"1", StopBits::One}, {"1.5", StopBits::OneAndHalf}, {"2", StopBits::Two}};
             const auto found = names.find(v);
             if (found != names.end())
                 o.module.comm.line.stopBits = found->second;
             return found != names.end();
         }},
        {"--sensor",
         [](SimOptions& o, const std::string& v) {
             // Takes a type code or a list text, with "+-" standing for "±".
             const SensorType* type = SensorByName(v);
             if (type)
                 o.module.sensorType = type->code;
             return type != nullptr;
         }},
        {"--input",
         [](SimOptions& o, const std::string& v) {
             // The field is overwritten even when the text fails to parse. The whole parse then
             // fails, so the emptied value is never returned.
             o.module.input = ParseInputSignal(v);
             return o.module.input.has_value();
         }},
        {"--lag",
         [](SimOptions& o, const std::string& v) {
             // From 0, meaning at once, up to an hour.
             const auto seconds = Decimal(v, 0, 3600);
             if (seconds)
                 o.module.lagSeconds = *seconds;
             return seconds.has_value();
         }},
        {"--input-noise",
         [](SimOptions& o, const std::string& v) {
             // Given in the unit of the input's quantity. Only negative, non-finite or very large
             // values are refused.
             const auto deviation = Decimal(v, 0, 1e6);
             if (deviation)
                 o.module.inputNoise = *deviation;
             return deviation.has_value();
         }},
        {"--seed",
         [](SimOptions& o, const std::string& v) {
             // Any unsigned 32-bit value in decimal or 0x hex is accepted, so the cast cannot
             // truncate.
             const auto n = WholeNumber(v, 0, 0xFFFFFFFFLL);
             if (n)
                 o.module.seed = static_cast<std::uint32_t>(*n);
             return n.has_value();
         }},
        {"--exception-register",
         [](SimOptions& o, const std::string& v) {
             // A register address in decimal or hex, so "0x25" and "37" name the same register.
             const auto n = WholeNumber(v, 0, 0xFFFF);
             if (n)
                 o.module.exceptionRegister = static_cast<std::uint16_t>(*n);
             return n.has_value();
         }},
        {"--drop",
         [](SimOptions& o, const std::string& v) {
             // The drop, bad-CRC, garbage, noise-byte and bit-error options each accept either
             // "0.25" or "25%".
             const auto share = Share(v);
             if (share)
                 o.faults.dropShare = *share;
             return share.has_value();
         }},
        {"--drop-register",
         [](SimOptions& o, const std::string& v) {
             const auto n = WholeNumber(v, 0, 0xFFFF);
             if (n)
                 o.faults.dropRegister = static_cast<std::uint16_t>(*n);
             return n.has_value();
         }},
        {"--bad-crc",
         [](SimOptions& o, const std::string& v) {
             const auto share = Share(v);
             if (share)
                 o.faults.badCrcShare = *share;
             return share.has_value();
         }},
        {"--garbage",
         [](SimOptions& o, const std::string& v) {
             const auto share = Share(v);
             if (share)
                 o.faults.garbageShare = *share;
             return share.has_value();
         }},
        {"--split-ms",
         [](SimOptions& o, const std::string& v) {
             // Each of the millisecond options accepts 0 to 60000.
             const auto n = WholeNumber(v, 0, 60000);
             if (n)
                 o.faults.splitMs = static_cast<std::int32_t>(*n);
             return n.has_value();
         }},
        {"--turnaround-ms",
         [](SimOptions& o, const std::string& v) {
             const auto n = WholeNumber(v, 0, 60000);
             if (n)
                 o.faults.turnaroundMs = static_cast<std::int32_t>(*n);
             return n.has_value();
         }},
        {"--echo-late",
         [](SimOptions& o, const std::string& v) {
             // Writes the same field as --echo, which sets 0, so whichever of the two comes later
             // wins.
             const auto n = WholeNumber(v, 0, 60000);
             if (n)
                 o.faults.echoMs = static_cast<std::int32_t>(*n);
             return n.has_value();
         }},
        {"--noise-byte",
         [](SimOptions& o, const std::string& v) {
             const auto share = Share(v);
             if (share)
                 o.faults.noiseByteShare = *share;
             return share.has_value();
         }},
        {"--bit-errors",
         [](SimOptions& o, const std::string& v) {
             const auto rate = Share(v); // 1e-4, 0.001, 0.1%
             if (rate)
                 o.faults.bitErrorRate = *rate;
             return rate.has_value();
         }},
        {"--link",
         [](SimOptions& o, const std::string& v) {
             // Any non-empty path is accepted, and nothing here checks that it can be created.
             if (v.empty())
                 return false;
             o.linkPath = v;
             return true;
         }},
        {"--vanish-after",
         [](SimOptions& o, const std::string& v) {
             // 0 is accepted.
             const auto n = WholeNumber(v, 0, 1'000'000);
             if (n)
                 o.vanishAfter = static_cast<int>(*n);
             return n.has_value();
         }},
        {"--tcp",
         [](SimOptions& o, const std::string& v) {
             // 0 is accepted, and the help text describes it as taking a free port.
             const auto n = WholeNumber(v, 0, 65535);
             if (n)
                 o.tcpPort = static_cast<std::uint16_t>(*n);
             return n.has_value();
         }},
        {"--modbus-tcp",
         [](SimOptions& o, const std::string& v) {
             const auto n = WholeNumber(v, 0, 65535);
             if (n)
                 o.modbusTcpPort = static_cast<std::uint16_t>(*n);
             return n.has_value();
         }},
        {"--tcp-range", ManyBuses(&SimOptions::tcpBuses, PortRange, "--tcp-range")},
        {"--tcp-count", ManyBuses(&SimOptions::tcpBuses, FreePorts, "--tcp-count")},
        {"--modbus-tcp-range", ManyBuses(&SimOptions::modbusTcpBuses, PortRange, "--modbus-tcp-range")},
        {"--modbus-tcp-count", ManyBuses(&SimOptions::modbusTcpBuses, FreePorts, "--modbus-tcp-count")},
        {"--com",
         [](SimOptions& o, const std::string& v) {
             const auto n = WholeNumber(v, 1, 0xFFFF); // the tool's range is checked where it is known
             if (n)
                 o.comNumber = static_cast<int>(*n);
             return n.has_value();
         }},
    };
    return options;
}

} // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args)
{
    // Starts from SimOptions' defaults. Each option overwrites its own field, so a repeated option
    // keeps its last value.
    SimOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Flags take no value and do not stop the walk, so "--help --bogus" still fails on the
        // unknown option.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        if (arg == "--print-free-com") {
            options.printFreeCom = true;
            continue;
        }
        if (arg == "--echo") {
            options.faults.echoMs = 0;
            continue;
        }
        if (arg == "--verbose" || arg == "-v") {
            options.verbose = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // Only arguments starting with "--" may carry "=value". "--baud=19200" splits into name
        // and value, while "-v=1" is looked up whole and refused as unknown. "--link=" yields an
        // empty value, which its setter refuses.
        if (const std::size_t equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        // ValueOptions() is called twice but builds its map only once, so the iterator is compared
        // with the same map's end.
        const auto option = ValueOptions().find(name);
        if (option == ValueOptions().end())
            return {std::nullopt, "unknown option " + arg};
        if (!value) {
            // The next argument is taken as the value whatever it looks like. "--input -3.2mV"
            // therefore works, and "--baud --verbose" fails as an invalid value for --baud.
            if (i + 1 == args.size())
                return {std::nullopt, name + " needs a value"};
            value = args[++i];
        }
        if (!option->second(options, *value))
            return {std::nullopt, "invalid value for " + name + ": " + *value};
    }
    // These three checks cover the single-port options and --link. The list below then catches a
    // single port given together with a many-bus option, or both many-bus kinds given at once.
    if (options.tcpPort && options.linkPath)
        return {std::nullopt, "--link names a device, and --tcp serves none: use one or the other"};
    if (options.modbusTcpPort && options.linkPath)
        return {std::nullopt, "--link names a device, and --modbus-tcp serves none: use one or the other"};
    if (options.modbusTcpPort && options.tcpPort)
        return {std::nullopt, "--tcp and --modbus-tcp are two ways to serve the modules: use one or the other"};
    // Each way to serve the modules by its option's name, those given.
    std::vector<std::string> ways;
    // Single ports come first, then the bus options under the name ManyBuses stored, so "--tcp
    // 5020 --tcp-count 4" is reported as "--tcp and --tcp-count".
    for (const auto& [given, name] : {std::pair{options.tcpPort.has_value(), std::string("--tcp")},
                                      std::pair{options.modbusTcpPort.has_value(), std::string("--modbus-tcp")}})
        if (given)
            ways.push_back(name);
    for (const std::optional<BusPorts>& buses : {options.tcpBuses, options.modbusTcpBuses})
        if (buses)
            ways.push_back(buses->option);
    // Only the first two names are quoted, even when more were given.
    if (ways.size() > 1)
        return {std::nullopt, ways[0] + " and " + ways[1] + " are two ways to serve the modules: use one or the other"};
    // At most one of the two can be set at this point, because two would have failed just above.
    const std::optional<BusPorts>& buses = options.tcpBuses ? options.tcpBuses : options.modbusTcpBuses;
    // --com with a single --tcp or --modbus-tcp port is allowed, and only the many-bus options
    // refuse a device path or a COM number.
    if (buses && (options.linkPath || options.comNumber))
        return {std::nullopt, std::string(options.linkPath ? "--link" : "--com") + " names one device, and " +
                                  buses->option + " serves many buses: use one or the other"};
    // On success the error text is empty.
    return {options, {}};
}

std::string HelpText()
{
    // Printed exactly as written, line breaks included. The ranges it gives for options parsed
    // here are enforced by the setters above, so changing a range in one place requires the
    // matching change in the other.
    return R"(Usage: velt4410-sim [options]

Simulated VELT4410 modules on a pseudo-terminal, behind a serial device server on
TCP, or behind a Modbus TCP gateway. They serve Modbus RTU (functions 03, 04 and
06) on the module's register map, and the simulator prints one line on standard
output once a master can reach them:
    READY /dev/pts/3                 (a pseudo-terminal)
    READY tcp://127.0.0.1:5020       (with --tcp)
    READY modbus-tcp://127.0.0.1:5021 (with --modbus-tcp)
It stops cleanly on SIGINT or SIGTERM and removes the link and the settings entry
it added. On SIGUSR1 it vanishes as a pulled USB adapter does: the device hangs up
at once (a port open on it sees the hang-up; over TCP the client's connection is
reset and nothing listens any more), then the link and the settings entry go, and
it exits with status 0.

Starting configuration (a restart of a module keeps what was written since):
  --address N[,N...] station addresses, 1 to 247 each (default 1): one module at
                     each, on one line. Address 0 is answered by every module.
  --baud N           1200 2400 4800 9600 19200 38400 57600 115200, also 300 and
                     600 which the module reports as "不支持" (default 9600)
  --parity P         none, odd or even (default none)
  --stop N           1 or 2 stop bits; 1.5 is taken as 2 on the line (default 1)
  --sensor TYPE      type code or list text: 0 or PT100 (default), 16 or K,
                     32 or 0~15mV, 33 or ±15mV (+-15mV), 66 or 4~20mA, ...
  --input SIGNAL     the signal on the input terminals, with its unit: 12mA, 5mV,
                     0.5V, or a temperature such as 85C for the resistance and
                     thermocouple types. The AD registers give the counts from
                     which the tool computes this signal again. A signal of
                     another kind than the sensor type's (or none) stands for the
                     middle of the type's range. At 4~20mA, below 3.6 mA reads as
                     an open loop and above 21 mA as a short circuit. A
                     temperature given is held exactly, as a calibrator holds it;
                     without one a temperature sensor sees the surroundings,
                     which drift by up to 0.3 degrees over minutes.
  --lag S            a new input (a line on standard input, below) is followed
                     with a first-order lag of S seconds: 63 % of the step after
                     S, 99 % after 4.6 S (default 2; 0: at once)
  --input-noise X    Gaussian noise of standard deviation X on the input, in mA,
                     mV or degrees as the input's quantity (default 0)

The input while it runs: a line on standard input
    input 100C
    input 12mA
sets a new signal (the units of --input) on every module, which the reading then
follows with the --lag; the simulator answers on standard output with the line
    INPUT 100C
once it has taken it, and on standard error names a line it does not understand.
The offset written to 0x02F8 (tenths) acts as in the module: the temperature
registers read the measured temperature plus the offset.

Faults (for tests and training; they act on the line as a whole):
  --drop SHARE       no reply to this share of requests (0.25 or 25%)
  --drop-register REG
                     no reply to any request touching register REG, which the
                     modules still act on: a restart (0x25) whose reply is lost
  --bad-crc SHARE    a wrong CRC in this share of replies
  --garbage SHARE    random bytes instead of, or around, this share of replies
  --exception-register REG
                     exception 04 to every request touching register REG
                     (decimal or 0x hex)
  --split-ms MS      every reply in two bursts MS milliseconds apart
  --turnaround-ms MS an extra delay of MS milliseconds before every reply
  --echo             the master's adapter echoes: every byte the master sends
                     comes back to it at once, ahead of the reply
  --echo-late MS     the same echo MS milliseconds after the request arrived, as
                     behind a USB adapter's latency timer; the reply follows it.
                     With --drop 1, or a station no module has, the echo alone
                     comes back: an echoing adapter with no module on the line
  --noise-byte SHARE a stray 00 byte (a floating idle bus) just before this
                     share of replies; with --echo or --echo-late, also just
                     before this share of echoes
  --bit-errors RATE  each data bit flipped with this probability (1e-4, 0.1%),
                     in the requests the modules hear (a request hit is then
                     usually a bad CRC, which no module answers) and in the
                     replies the master gets (which go out as they are)
  --vanish-after N   answer N requests, then vanish (as on SIGUSR1) when the next
                     request at a module's line arrives, without answering it
  --seed N           the seed of the hardware ID, the surroundings' temperature
                     and the fault choices, bit errors included (default 1):
                     equal seeds, equal runs. The first module takes it as it
                     is, each next one a seed derived from it, so that every
                     module has its own ID.

The port:
  --tcp PORT         serve the modules through a serial device server on
                     127.0.0.1:PORT (loopback only) instead of a pseudo-terminal;
                     0 takes a free port, which the READY line names
  --modbus-tcp PORT  serve the modules through a Modbus TCP gateway on
                     127.0.0.1:PORT (loopback only) instead; 0 takes a free port
  --tcp-range FIRST-LAST
                     many buses from one process: a device server on each port
                     from FIRST to LAST, each with its own modules (--address
                     applies to each bus; each module of each bus has its own
                     seed, derived from --seed). One READY line for each bus, in
                     the order of the ports, all printed once every bus listens
  --tcp-count N      the same on N free ports
  --modbus-tcp-range FIRST-LAST, --modbus-tcp-count N
                     the same with a Modbus TCP gateway on each port. With many
                     buses, SIGUSR1 makes every bus vanish, --vanish-after counts
                     for each bus on its own, and standard input is not read
  --link PATH        also reach the device through the symbolic link PATH (not
                     with --tcp or --modbus-tcp)
  --com N            register the device (or the tcp:// URL) as COM<N>, 1 to 100,
                     for the VELT4410 tool (its settings store, section "Ports");
                     pick a number from 1 to 16 for its auto-detection to try it
  --print-free-com   print the first number from 1 to 16 that no device of this
                     machine has in the tool's port list, and exit
  --verbose          log requests and replies on standard error
  --version          print the version and exit
  --help             this text

Several modules (--address 3,17,200) share one line, as on an RS-485 bus. Each
has its own settings, hardware ID, auto-send and restart. A request goes to the
module of its station address alone; station 0 is taken by every module at the
master's line, and when several answer, their replies collide: the master reads
the bitwise AND of the bytes that overlap (a low level wins) and the longer
reply's tail, which almost always makes a bad CRC (equal replies, such as the
same exception from each module, come through intact).

The modules are half-duplex: bytes a master sends while a module is sending are
lost (so such a request is not answered), and a module starts an auto-send frame
only when no request is arriving, no reply is going out, and the line has been
quiet for 3.5 character times.

The line. On a pseudo-terminal a module reads the settings the master gave the
device (its termios, seen from the module's end) whenever a request ends, and
answers only when the baud rate, the number of stop bits and odd parity match its
own configuration. A pseudo-terminal keeps neither the parity-enable flag nor the
data bits: even parity cannot be told from none, so a module set to even also
answers a master set to none, and the other way round. Replies leave one byte at a
time at the configured rate (10 bits a byte; 11 with parity or two stop bits; 12
with both); requests are taken as arriving at that rate too, and a request ends
after 3.5 character times of silence (at least 2 ms). A reply byte that leaves
while the master's line differs from the module's (a master that moved on to
another rate during a slow reply) arrives as a UART at the master's settings would
read it: garbled, or not at all.

The device server (--tcp) carries the line's bytes unchanged over TCP, paced as
on the line, whatever the TCP segments. Its serial side runs at the starting
--baud, --parity and --stop, and stands for the master's line: a module restarted
at other settings no longer understands requests, and what it sends arrives
garbled. It takes one client at a time: while a client is connected it does not
listen, so another client's connection is refused (a master cannot open the
port); when the client disconnects it listens again on the same port.

The gateway (--modbus-tcp) takes Modbus TCP (an MBAP header, no CRC) from one client
at a time, as the device server does, and puts each request on the modules' bus as
the RTU frame it stands for, its unit id as the station address (unit 0 is station
0). Its bus runs at the starting --baud, --parity and --stop. It answers with the
module's reply under the request's transaction id, and with exception 0B (gateway
target device failed to respond) when no whole reply has begun within 200 ms of the
request's end on the bus: a unit with no module, a reply that collided or failed its
CRC, a module at other settings. It takes requests in turn, one on the bus at a time.

Settings written by a master: range limits, offset, sensor type, sampling rate and
the auto-send settings act at once; station address, baud rate, parity and stop
bits after a restart (the restart guard written to 0x0025, answered at the old
settings). The reset guard written to 0x0109 within 2 s of power-up or restart
restores 9600, no parity, 1 stop bit and address 1 after its echo; later it gets
exception 04. Values the module cannot take get exception 03.
)";
}

} // namespace sim

#pragma once
// The simulator's command line. Plain C++.

#include "FaultInjector.h"
#include "SimulatedModule.h"

#include <cstdint>

#include <optional>
#include <string>
#include <vector>

namespace sim {

// The ports of many buses served at once, one bus on each: FIRST to LAST, or that many
// free ports the system picks (first 0).
struct BusPorts {
    std::uint16_t first = 0;
    int count = 1;
    std::string option; // how it was asked for: --tcp-range, --modbus-tcp-count, ...
};

struct SimOptions {
    ModuleConfig module; // what the modules share; each gets its address and seed on the bus
    std::vector<std::uint8_t> addresses{1}; // one module at each, in the order given
    FaultOptions faults;
    std::optional<std::uint16_t> tcpPort; // a device server on 127.0.0.1 instead of a pty; 0: any free port
    std::optional<std::uint16_t> modbusTcpPort; // a Modbus TCP gateway on 127.0.0.1 instead; 0: any free port
    std::optional<BusPorts> tcpBuses; // device servers, one for each bus, instead
    std::optional<BusPorts> modbusTcpBuses; // gateways, one for each bus, instead
    std::optional<std::string> linkPath;
    std::optional<int> comNumber;
    std::optional<int> vanishAfter; // requests answered before the device goes away
    bool verbose = false;
    bool help = false;
    bool version = false;
    bool printFreeCom = false;
};

struct ParsedOptions {
    std::optional<SimOptions> options; // nothing when the command line is wrong
    std::string error;
};

// The arguments after the program name. "--name value" and "--name=value" both work.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

std::string HelpText();

} // namespace sim

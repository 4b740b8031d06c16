#pragma once
// The simulator's command line. Plain C++.

#include "FaultInjector.h"
#include "SimulatedModule.h"

#include <optional>
#include <string>
#include <vector>

namespace sim {

struct SimOptions {
    ModuleConfig module;
    FaultOptions faults;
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

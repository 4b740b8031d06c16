#pragma once
// A scan as the assistant runs it: the scan workflow over the ports, then each
// station found asked for what the modules table shows. Plain C++ over the workflow
// layer; runs on the worker's thread.

#include "module/Parameters.h"
#include "session/Bus.h"
#include "session/Failure.h"
#include "session/SessionEnv.h"
#include "workflow/Scan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A module's row in the table: the window's texts of its values, empty where it did
// not say.
struct ModuleSummary {
    std::string port;
    int address = 0;
    std::optional<std::uint16_t> id;
    std::string inputType;
    std::string range; // "-10 ~ 150"
    std::string temperature;
    std::optional<Failure> failure; // the first read that failed
};

// The parameters a summary reads, in one request where they lie together.
std::vector<const Parameter*> SummaryParameters();

// The station's summary, over an open bus; each read stops at the cancellation.
ModuleSummary ReadSummary(const SessionEnv& env, Bus& bus, const ScanStation& station);

struct ScanOutcome {
    ScanResult scan;
    std::vector<ModuleSummary> modules; // port by port, in address order
    bool cancelled = false;
};

// The scan, then the summary of every station found on the ports that opened.
ScanOutcome ScanAndSummarise(const SessionEnv& env, const BusOptions& options, const ScanSettings& settings,
                             ScanEvents& events);

#pragma once
// The command line's own rules, checked before any port is opened: which options go
// together, which subcommands take several ports, and `set`'s NAME=VALUE words. A
// command line that breaks one is a usage error (exit status 2). Plain C++.

#include "Cli.h"
#include "module/Parameters.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

// What was given, as the checks need it.
struct CommandLine {
    std::string subcommand; // "read", "set", ...
    CommonOptions options;
    bool addressGiven = false; // --address, even at its default
    ApplyOptions apply;
    ScanOptions scan;
};

// Why the command line cannot run, said for the operator; nothing when it can.
std::optional<std::string> UsageProblem(const CommandLine& line, LinkOpener& links);

// Whether a request sent as it is reaches every module on the bus and may change them:
// station 0 with any function but the reads (01 to 04).
bool WritesEveryStation(const ByteArray& request);
// Why a write to station 0 is not sent without --all-stations; `what` names the write
// ("set", "raw 06").
std::string StationZeroRefusal(const std::string& what);

// set's words, each NAME=VALUE (blanks around either side taken away; the name in any
// case) or an action's name, planned for the module at `address`. A refusal names the
// first word that is wrong: an unknown or missing name, a value the parameter does not
// take, a parameter given twice.
std::variant<std::vector<PlannedWrite>, Refusal> PlanSets(const std::vector<std::string>& words, int address);

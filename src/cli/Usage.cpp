/*
 * Checks a command line against its own rules before any port opens, and turns set's NAME=VALUE
 * words into planned writes. UsageProblem runs the option checks in order, ending with the port
 * checks, and returns the first problem found; PlanSets stops at the first bad word.
 * WritesEveryStation and StationZeroRefusal guard requests addressed to station 0.
 */
#include "Usage.h"

#include <map>
#include <set>

namespace {

// The subcommands that talk to the modules on every --port at once; the others reach
// one module, and a second port would go unused.
bool TakesSeveralPorts(const std::string& subcommand)
{
    return subcommand == "read" || subcommand == "scan" || subcommand == "watch" || subcommand == "detect";
}

std::optional<std::string> PortProblem(const CommandLine& line, LinkOpener& links)
{
    const auto& ports = line.options.ports;
    // Checked before the names, so a one-module subcommand with two ports fails on the count
    // alone.
    if (ports.size() > 1 && !TakesSeveralPorts(line.subcommand))
        return line.subcommand + " reaches one module: give one --port (read, scan, watch and detect take several)";
    // Keyed by the device each name reaches, so two spellings of one device are caught, and the
    // message then shows the earlier spelling in parentheses.
    std::map<std::string, std::string> given; // the device the port reaches -> the name as given
    for (const std::string& port : ports) {
        const PortName name = links.readName(port);
        // A name the LinkOpener cannot read ends the check with its own problem.
        if (!name.problem.empty())
            return name.problem;
        const auto [earlier, first] = given.emplace(links.deviceOf(port), port);
        if (!first)
            return "the port " + port + " is given twice" +
                   (earlier->second == port ? std::string() : " (as " + earlier->second + ")");
    }
    return std::nullopt;
}

// The subcommands that write to the module at --address.
bool WritesToAddress(const std::string& subcommand)
{
    return subcommand == "set" || subcommand == "apply" || subcommand == "calibrate";
}

} // namespace

bool WritesEveryStation(const ByteArray& request)
{
    // 01 coils, 02 discrete inputs, 03 holding registers, 04 input registers.
    const auto reads = [](std::uint8_t function) { return function >= 0x01 && function <= 0x04; };
    // Needs both station and function bytes: {00 06 ...} is true, {00 03 ...} and {01 06 ...} are
    // false, and a shorter request never counts.
    return request.size() >= 2 && request[0] == 0 && !reads(request[1]);
}

std::string StationZeroRefusal(const std::string& what)
{
    return "station 0 reaches every module on the bus: " + what +
           " would write to all of them at once, so nothing was sent. Address one module, or give --all-stations "
           "to write to every module";
}

std::optional<std::string> UsageProblem(const CommandLine& line, LinkOpener& links)
{
    const CommonOptions& options = line.options;
    // Only detect takes all for parity or stop bits.
    if (line.subcommand != "detect" && (options.parity == "all" || options.stopBits == "all"))
        return "--parity all and --stop-bits all are for detect only";
    if (line.subcommand == "apply") {
        // Equal emptiness means both are missing or both are given; either way the command is
        // refused.
        if (line.apply.profilePath.empty() == line.apply.fleetPath.empty())
            return "apply takes either a profile or --fleet FILE";
        if (!line.apply.fleetPath.empty() && (!options.ports.empty() || line.addressGiven))
            return "--fleet names each module's port and address in its sections: no --port or --address with it";
    }
    // Station 0 is refused for writing subcommands unless --all-stations is given; a fleet is
    // exempt since its sections give the addresses.
    if (WritesToAddress(line.subcommand) && line.apply.fleetPath.empty() && options.address == 0 &&
        !options.allStations)
        return StationZeroRefusal(line.subcommand);
    if (line.subcommand == "scan" && line.scan.from > line.scan.to)
        return "scan: --from must not be above --to";
    // The port checks come last, once every option rule has passed.
    return PortProblem(line, links);
}

std::variant<std::vector<PlannedWrite>, Refusal> PlanSets(const std::vector<std::string>& words, int address)
{
    std::vector<PlannedWrite> writes;
    std::set<const Parameter*> seen;
    for (const std::string& word : words) {
        // Without '=', the whole word is the name and the value is empty, which only an action
        // accepts.
        const auto equals = word.find('=');
        const std::string name = Trimmed(word.substr(0, equals));
        const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
        if (name.empty())
            return Refusal{"\"" + word + "\": a parameter name is missing; set takes NAME=VALUE"};
        const Parameter* p = FindParameter(name);
        if (!p)
            return Refusal{"unknown parameter " + name + "; `velt4410-cli list` shows them all"};
        if (equals == std::string::npos && p->kind != ParameterKind::Action)
            return Refusal{name + " needs a value: " + std::string(p->name) + "=VALUE, where VALUE is " +
                           AcceptedValues(*p)};
        // Duplicates are found by the parameter FindParameter resolves to, so two spellings of one
        // parameter are refused too.
        if (!seen.insert(p).second)
            return Refusal{std::string(p->name) + " is given twice; set each parameter once"};
        // Each value is planned as it comes; the first refusal is returned and the writes planned
        // so far are dropped.
        auto planned = PlanSet(*p, value, address);
        if (auto* refusal = std::get_if<Refusal>(&planned))
            return *refusal;
        writes.push_back(std::get<PlannedWrite>(planned));
    }
    return writes;
}

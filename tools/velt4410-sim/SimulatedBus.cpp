/*
 * Builds the configurations of the modules on one or more buses and models one shared line of
 * simulated modules. ModulesOnBuses carries a single running seed through every bus and address.
 * For each module it probes candidate seeds with a throwaway SimulatedModule until the hardware ID
 * is new. ModulesOnBus is its one-bus case. SimulatedBus owns its modules and passes each request
 * to those whose active line settings match the master's, merging replies that arrive together
 * through CollidedReplies. ReplySent and SetInput go to every module, and ReplySent belongs after
 * the reply has gone out, because only then do pending restarts and resets change the active
 * settings.
 */
#include "SimulatedBus.h"

#include <algorithm>

namespace sim {

namespace {

// The step between the seeds of neighbouring modules: 2^32 / golden ratio, which
// spreads successive seeds far apart.
constexpr std::uint32_t kSeedStep = 0x9E37'79B9u;

} // namespace

std::vector<ModuleConfig> ModulesOnBus(const ModuleConfig& common, const std::vector<std::uint8_t>& addresses)
{
    // With buses set to 1 the fleet has exactly one element, so front() is valid even when
    // addresses is empty; the result is then an empty list.
    return ModulesOnBuses(common, addresses, 1).front();
}

std::vector<std::vector<ModuleConfig>> ModulesOnBuses(const ModuleConfig& common,
                                                      const std::vector<std::uint8_t>& addresses, std::size_t buses)
{
    // One flag per possible 16-bit hardware ID, set as IDs are handed out, and a count of the
    // distinct IDs taken so far.
    constexpr std::size_t kHardwareIds = 0x10000;
    std::vector<bool> idTaken(kHardwareIds);
    std::size_t idsTaken = 0;
    std::vector<std::vector<ModuleConfig>> fleet(buses);
    // The seed is not reset between buses, so the second bus continues from where the first bus's
    // last module left it.
    std::uint32_t seed = common.seed;
    for (std::vector<ModuleConfig>& modules : fleet) {
        for (const std::uint8_t address : addresses) {
            ModuleConfig config = common;
            config.comm.address = address;
            // Once every ID is taken, IDs repeat: there are no more.
            for (;; seed += kSeedStep) {
                config.seed = seed;
                // The module is built only to read the ID its seed gives; the constructor derives
                // that ID from the seed alone.
                const std::uint16_t id = SimulatedModule(config, 0).HardwareId();
                if (!idTaken[id] || idsTaken == kHardwareIds) {
                    idsTaken += idTaken[id] ? 0 : 1;
                    idTaken[id] = true;
                    break;
                }
            }
            // Steps past the accepted seed so the next module starts probing at a fresh one: with
            // seed S accepted for address 1, address 2 tries S + kSeedStep first.
            seed += kSeedStep;
            modules.push_back(config);
        }
    }
    return fleet;
}

ByteArray CollidedReplies(const std::vector<ByteArray>& replies)
{
    // Starts empty, so no replies gives an empty line and a single reply comes back unchanged;
    // e.g. 01 02 03 and 03 06 give 01&03, 02&06, then 03, that is 01 02 03.
    ByteArray line;
    for (const ByteArray& reply : replies) {
        for (std::size_t i = 0; i < reply.size(); ++i) {
            if (i < line.size())
                line[i] &= reply[i];
            else
                line.push_back(reply[i]);
        }
    }
    return line;
}

SimulatedBus::SimulatedBus(const std::vector<ModuleConfig>& modules, Milliseconds powerUp)
{
    for (const ModuleConfig& config : modules)
        modules_.emplace_back(config, powerUp);
}

bool SimulatedBus::Hears(const ObservedLine& master) const
{
    // Always false for a bus with no modules.
    return std::any_of(modules_.begin(), modules_.end(), [&](const SimulatedModule& module) {
        return LineMatches(module.ActiveComm().line, master);
    });
}

std::optional<BusReply> SimulatedBus::HandleRequest(const ByteArray& frame, const ObservedLine& master,
                                                    Milliseconds now)
{
    std::vector<ByteArray> replies;
    // The line the reply leaves at is taken from the first module that answered.
    std::optional<LineConfig> line;
    for (SimulatedModule& module : modules_) {
        if (!LineMatches(module.ActiveComm().line, master))
            continue;
        if (std::optional<ByteArray> reply = module.HandleRequest(frame, now)) {
            replies.push_back(std::move(*reply));
            if (!line)
                line = module.ActiveComm().line;
        }
    }
    if (replies.empty())
        return std::nullopt;
    // The line is always set here, because it was filled when the first reply was added; senders
    // lets the caller tell a collision from a lone reply.
    return BusReply{CollidedReplies(replies), *line, replies.size()};
}

void SimulatedBus::ReplySent(Milliseconds now)
{
    // Only a module that took the last request can have a restart or reset pending.
    for (SimulatedModule& module : modules_)
        module.ReplySent(now);
}

void SimulatedBus::SetInput(const InputSignal& signal, Milliseconds now)
{
    for (SimulatedModule& module : modules_)
        module.SetInput(signal, now);
}

} // namespace sim

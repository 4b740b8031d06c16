#include "Commission.h"

#include "records/Checksum.h"
#include "session/PortJobs.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

// The record file shared by the modules of a run: each module's intent before its
// first write, its result afterwards, each line sealed with its checksum. Once a line
// is lost, no module starts.
class RecordKeeper {
public:
    explicit RecordKeeper(RecordFile* file) : file_(file) {}

    bool lost() const { return lost_; }

    bool keepIntent(const CommissionRecord& record, std::chrono::system_clock::time_point now)
    {
        return append(record.intentJson(now));
    }
    // The result, when its intent was kept (a module stopped for want of its intent
    // has nothing to pair).
    void keepResult(const CommissionRecord& record, bool intentKept)
    {
        if (intentKept)
            append(record.json());
    }

private:
    bool append(const Json& line)
    {
        if (!file_)
            return true;
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!AppendSealed(*file_, line)) {
            lost_ = true;
            return false;
        }
        return true;
    }

    RecordFile* file_ = nullptr;
    std::mutex mutex_;
    std::atomic<bool> lost_{false};
};

// A module that was not commissioned at all: nothing was read or written.
CommissionRecord NotStarted(const SessionEnv& env, const ModuleTarget& target, const Failure& why)
{
    CommissionRecord record;
    record.target = target;
    record.time = env.clock.wallNow();
    record.finalAddress = target.address;
    record.finalLine = target.line;
    record.failure = why;
    return record;
}

// Commissions one module in its port's job, over the bus the job opened; its intent
// and result kept in the record.
CommissionRecord CommissionKept(const SessionEnv& env, const BusOptions& options, Bus& bus, const ModuleTurn& turn,
                                const Profile& profile, const CommissionSettings& settings, RecordKeeper& keeper,
                                CommissionEvents& events)
{
    bool intentKept = false;
    CommissionHooks hooks;
    hooks.progress = [&](const std::string& step) { events.step(turn, step); };
    hooks.keepIntent = [&](const CommissionRecord& planned) {
        return intentKept = keeper.keepIntent(planned, env.clock.wallNow());
    };
    CommissionRecord record =
        Commission(env, options, bus, *turn.target, profile, settings.dryRun, hooks, settings.lineChangeAtServer);
    keeper.keepResult(record, intentKept);
    return record;
}

// A fleet's buses: the port each is opened by (its first module's name for it), and
// the modules on it, in the fleet's order.
struct FleetBuses {
    std::vector<std::string> ports;
    std::map<std::string, std::vector<std::size_t>> modulesOnPort;
};

FleetBuses BusesOf(const std::vector<FleetModule>& fleet)
{
    FleetBuses buses;
    std::map<std::string, std::string> portOfBus;
    for (std::size_t i = 0; i < fleet.size(); ++i) {
        const auto [known, first] = portOfBus.emplace(fleet[i].bus, fleet[i].port);
        if (first)
            buses.ports.push_back(fleet[i].port);
        buses.modulesOnPort[known->second].push_back(i);
    }
    return buses;
}

} // namespace

CommissionRun CommissionModule(const SessionEnv& env, const BusOptions& options, const ModuleTarget& target,
                               const Profile& profile, const CommissionSettings& settings, RecordFile* record,
                               CommissionEvents& events)
{
    RecordKeeper keeper(record);
    PortRunner runner(env, {target.port});
    CommissionRecord done = runner.run<CommissionRecord>([&](PortJob& job) {
        const ModuleTurn turn{0, 1, target.port, 0, 1, &target};
        auto bus = job.open(options, target.line);
        CommissionRecord result = bus ? CommissionKept(env, options, *bus, turn, profile, settings, keeper, events)
                                      : NotStarted(env, target, *job.failure);
        events.moduleDone(turn, result);
        return result;
    }).front().result;
    return CommissionRun{{std::move(done)}, keeper.lost()};
}

std::vector<std::string> FleetPorts(const std::vector<FleetModule>& fleet)
{
    return BusesOf(fleet).ports;
}

CommissionRun CommissionFleet(const SessionEnv& env, const BusOptions& options, const std::vector<FleetModule>& fleet,
                              const CommissionSettings& settings, RecordFile* record, CommissionEvents& events)
{
    // One job per bus, however its port is written: a bus is half-duplex, so its
    // modules take turns, on the port opened once. The job opens it by the name its
    // first module gives.
    const FleetBuses buses = BusesOf(fleet);
    const std::vector<std::string>& ports = buses.ports;
    const std::map<std::string, std::vector<std::size_t>>& modulesOnPort = buses.modulesOnPort;

    RecordKeeper keeper(record);
    PortRunner runner(env, ports);
    const auto onPorts = runner.run<std::vector<CommissionRecord>>([&](PortJob& job) {
        const auto& indices = modulesOnPort.at(job.port());
        std::vector<CommissionRecord> done;
        std::optional<Bus> bus = job.open(options, fleet[indices.front()].line);
        for (std::size_t n = 0; n < indices.size(); ++n) {
            const FleetModule& module = fleet[indices[n]];
            const ModuleTarget target{module.name, module.port, module.address, module.line};
            const ModuleTurn turn{job.index(), ports.size(), job.port(), n, indices.size(), &target};
            if (!bus) {
                done.push_back(NotStarted(env, target, *job.failure));
            } else if (keeper.lost()) {
                // A record already lost: no module starts that could not be recorded.
                done.push_back(NotStarted(
                    env, target, Failure{FailureKind::Other, "not started: the record file cannot be written"}));
            } else if (job.interrupted()) {
                done.push_back(
                    NotStarted(env, target, Failure{FailureKind::Interrupted, "not started: interrupted"}));
            } else {
                done.push_back(CommissionKept(env, options, *bus, turn, module.profile, settings, keeper, events));
            }
            events.moduleDone(turn, done.back());
        }
        return done;
    });
    // Back in the fleet file's order.
    CommissionRun run;
    run.records.resize(fleet.size());
    for (const auto& [port, failure, done] : onPorts) {
        const auto& indices = modulesOnPort.at(port);
        for (std::size_t n = 0; n < done.size(); ++n)
            run.records[indices[n]] = done[n];
    }
    run.recordLost = keeper.lost();
    return run;
}

// apply: a profile to one module, or a fleet file's profiles to many modules, the
// modules on different ports at once and those on one port one after another.

#include "Cli.h"
#include "Commissioning.h"
#include "Files.h"
#include "PortJobs.h"
#include "Profiles.h"
#include "Usage.h"
#include "platform/RecordFile.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

// The record file, opened before anything is sent; nothing for a dry run or when no
// record is asked for. False, with the reason noted, when it cannot be opened.
bool OpenRecord(CliEnv& env, const ApplyOptions& apply, std::unique_ptr<RecordFile>& file)
{
    if (apply.recordPath.empty() || apply.dryRun)
        return true;
    RecordFileOpening opening = OpenRecordFile(apply.recordPath);
    if (!opening.file) {
        env.output.error("cannot open the record file " + opening.error + "; nothing was written");
        return false;
    }
    file = std::move(opening.file);
    return true;
}

// The record file shared by the modules of a run: each module's intent before its
// first write, its result afterwards. Once a line is lost, no module starts.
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
        if (!file_->append(line.dump())) {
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
CommissionRecord NotStarted(CliEnv& env, const ModuleTarget& target, const Failure& why)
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
CommissionRecord CommissionKept(CliEnv& env, const CommonOptions& options, PortJob& job, Bus& bus,
                                const ModuleTarget& target, const Profile& profile, const ApplyOptions& apply,
                                RecordKeeper& keeper, const std::function<void(const std::string&)>& show)
{
    bool intentKept = false;
    CommissionHooks hooks;
    hooks.progress = show;
    hooks.keepIntent = [&](const CommissionRecord& planned) {
        return intentKept = keeper.keepIntent(planned, env.clock.wallNow());
    };
    hooks.interrupted = job.interruption();
    CommissionRecord record =
        Commission(env, options, bus, target, profile, apply.dryRun, hooks, apply.lineChangeAtServer);
    keeper.keepResult(record, intentKept);
    return record;
}

ExitCode ApplyOne(CliEnv& env, const CommonOptions& options, const ApplyOptions& apply)
{
    std::string unreadable;
    const auto text = ReadTextFile(apply.profilePath, unreadable);
    if (!text) {
        env.output.error("cannot read the profile " + apply.profilePath + ": " + unreadable);
        return ExitCode::Usage;
    }
    const ProfileParse parse = ParseProfile(*text);
    if (!parse.profile) {
        for (const auto& problem : parse.problems)
            env.output.error(apply.profilePath + ": " + problem);
        env.output.note("nothing was written");
        return ExitCode::Usage;
    }

    std::unique_ptr<RecordFile> recordFile;
    if (!OpenRecord(env, apply, recordFile))
        return ExitCode::Usage;
    RecordKeeper keeper(recordFile.get());

    ModuleTarget target;
    target.port = PortsOf(options).front();
    target.address = options.address;
    target.line = LineOf(options);
    const auto show = [&](const std::string& step) { env.output.portProgress(0, 1, target.port + ": " + step); };
    PortRunner runner(env, {target.port});
    const CommissionRecord record = runner.run<CommissionRecord>([&](PortJob& job) {
        auto bus = job.open(options, target.line);
        if (!bus)
            return NotStarted(env, target, *job.failure);
        return CommissionKept(env, options, job, *bus, target, *parse.profile, apply, keeper, show);
    }).front().result;
    env.output.endProgress();

    for (const std::string& note : record.notes)
        env.output.note(note);
    env.output.result(record.json(), CommissionTable(record, *parse.profile));
    if (record.failure)
        env.output.error(record.failure->message);
    if (!record.written.empty() && record.failure)
        env.output.note("already written: " + Json(record.written).dump());
    if (record.serverLineDue)
        env.output.error(ServerLineDueText(record));
    if (keeper.lost()) {
        env.output.error("cannot write the record to " + apply.recordPath);
        return record.failure ? record.failure->code : ExitCode::Other;
    }
    return ExitCodeOf(record);
}

ExitCode ApplyFleet(CliEnv& env, const CommonOptions& options, const ApplyOptions& apply)
{
    std::string unreadable;
    const auto text = ReadTextFile(apply.fleetPath, unreadable);
    if (!text) {
        env.output.error("cannot read the fleet file " + apply.fleetPath + ": " + unreadable);
        return ExitCode::Usage;
    }
    const FleetParse fleet = ParseFleet(
        *text,
        [&](const std::string& path, std::string& problem) {
            return ReadTextFile(SiblingPath(apply.fleetPath, path), problem);
        },
        [&](const std::string& port) { return env.links.deviceOf(port); });
    std::vector<std::string> problems = fleet.problems;
    for (const FleetModule& module : fleet.modules) {
        if (module.address == 0 && !options.allStations)
            problems.push_back("[" + module.name + "] " + StationZeroRefusal("apply"));
    }
    if (!problems.empty()) {
        for (const auto& problem : problems)
            env.output.error(apply.fleetPath + ": " + problem);
        env.output.note("nothing was written");
        return ExitCode::Usage;
    }

    // One job per bus, however its port is written: a bus is half-duplex, so its
    // modules take turns, on the port opened once. The job opens it by the name its
    // first module gives.
    std::vector<std::string> ports;
    std::map<std::string, std::vector<std::size_t>> modulesOnPort; // by the port opened
    std::map<std::string, std::string> portOfBus;
    for (std::size_t i = 0; i < fleet.modules.size(); ++i) {
        const FleetModule& module = fleet.modules[i];
        const auto [known, first] = portOfBus.emplace(module.bus, module.port);
        if (first)
            ports.push_back(module.port);
        modulesOnPort[known->second].push_back(i);
    }

    if (!DescriptorsSuffice(env, ports.size()))
        return ExitCode::Usage;
    std::unique_ptr<RecordFile> recordFile;
    if (!OpenRecord(env, apply, recordFile))
        return ExitCode::Usage;
    RecordKeeper keeper(recordFile.get());

    PortRunner runner(env, ports);
    const auto onPorts = runner.run<std::vector<CommissionRecord>>([&](PortJob& job) {
        const auto& indices = modulesOnPort.at(job.port());
        std::vector<CommissionRecord> done;
        std::optional<Bus> bus = job.open(options, fleet.modules[indices.front()].line);
        for (std::size_t n = 0; n < indices.size(); ++n) {
            const FleetModule& module = fleet.modules[indices[n]];
            const ModuleTarget target{module.name, module.port, module.address, module.line};
            const auto show = [&](const std::string& step) {
                job.show(job.port() + "  " + std::to_string(n + 1) + "/" + std::to_string(indices.size()) + "  " +
                         module.name + ": " + step);
            };
            if (!bus) {
                done.push_back(NotStarted(env, target, *job.failure));
            } else if (keeper.lost()) {
                // A record already lost: no module starts that could not be recorded.
                done.push_back(
                    NotStarted(env, target, Failure{ExitCode::Other, "not started: the record file cannot be written"}));
            } else if (job.interrupted()) {
                done.push_back(NotStarted(env, target, Failure{ExitCode::Interrupted, "not started: interrupted (Ctrl-C)"}));
            } else {
                done.push_back(
                    CommissionKept(env, options, job, *bus, target, module.profile, apply, keeper, show));
            }
            show(done.back().result());
        }
        return done;
    });
    // Back in the fleet file's order.
    std::vector<CommissionRecord> records(fleet.modules.size());
    for (const auto& [port, failure, done] : onPorts) {
        const auto& indices = modulesOnPort.at(port);
        for (std::size_t n = 0; n < done.size(); ++n)
            records[indices[n]] = done[n];
    }

    ExitCode code = ExitCode::Ok;
    std::size_t verified = 0;
    std::size_t failed = 0;
    Json document = {{"modules", Json::array()}};
    Table table{{"module", "port", "address", "id", "result"}, {}};
    for (const CommissionRecord& record : records) {
        document["modules"].push_back(record.json());
        table.rows.push_back({record.target.name, record.target.port, std::to_string(record.target.address),
                              record.id ? std::to_string(*record.id) : "-", record.result()});
        if (record.failure) {
            Remember(code, record.failure->code);
            env.output.failed(record.target.name + ": " + record.failure->message);
            ++failed;
        } else if (record.serverLineDue) {
            Remember(code, ExitCode::SetTheServer);
            env.output.failed(record.target.name + ": " + ServerLineDueText(record));
        } else if (record.verified()) {
            ++verified;
        }
    }
    document["verified"] = verified;
    document["failed"] = failed;
    for (const CommissionRecord& record : records) {
        for (const std::string& note : record.notes)
            env.output.note("[" + record.target.name + "] " + note);
    }
    env.output.result(document, apply.dryRun ? FleetPlanTable(records) : table);
    if (!apply.dryRun)
        env.output.note(std::to_string(verified) + " of " + std::to_string(records.size()) + " modules verified");
    if (keeper.lost()) {
        env.output.error("cannot write the record to " + apply.recordPath + "; the modules after it were not started");
        Remember(code, ExitCode::Other);
    }
    return code;
}

} // namespace

ExitCode RunApply(CliEnv& env, const CommonOptions& options, const ApplyOptions& apply)
{
    return apply.fleetPath.empty() ? ApplyOne(env, options, apply) : ApplyFleet(env, options, apply);
}

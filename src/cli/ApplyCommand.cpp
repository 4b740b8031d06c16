// apply: a profile to one module, or a fleet file's profiles to many modules, the
// modules on different ports at once and those on one port one after another.

#include "Cli.h"
#include "Usage.h"
#include "records/Files.h"
#include "workflow/Commission.h"

namespace {

// Packs the dry-run and line-change-at-server flags, in that order, into the settings that both
// the single-module path and the fleet path hand to the commissioning.
CommissionSettings SettingsOf(const ApplyOptions& apply)
{
    return CommissionSettings{apply.dryRun, apply.lineChangeAtServer};
}

// The record file, opened before anything is sent; nothing for a dry run or when no
// record is asked for. False, with the reason noted, when it cannot be opened.
bool OpenRecord(CliEnv& env, const ApplyOptions& apply, std::unique_ptr<RecordFile>& file)
{
    // With no record path, or on a dry run that sends nothing, the file stays null, so
    // recordFile.get() later passes null and no record is kept.
    if (apply.recordPath.empty() || apply.dryRun)
        return true;
    RecordFileOpening opening = OpenRecordFile(apply.recordPath);
    // On failure the out-parameter is left untouched and the caller stops before opening any port.
    if (!opening.file) {
        env.output.error("cannot open the record file " + opening.error + "; nothing was written");
        return false;
    }
    file = std::move(opening.file);
    return true;
}

// The steps of each module on its port's progress line: "COM5: writing upper" for one
// module, "COM5  2/4  cabinet-3/left: writing upper" in a fleet, then its result.
class ProgressLines : public CommissionEvents {
public:
    // The fleet flag picks the line format for every call; a single module always draws on one
    // progress line.
    ProgressLines(Output& output, bool fleet) : output_(output), fleet_(fleet) {}

    void step(const ModuleTurn& module, const std::string& step) override { show(module, step); }
    void moduleDone(const ModuleTurn& module, const CommissionRecord& record) override
    {
        // For a single module the result is printed by ApplyOne's table after the run, so only a
        // fleet puts each module's result on its progress line.
        if (fleet_)
            show(module, record.result());
    }

private:
    void show(const ModuleTurn& module, const std::string& text)
    {
        if (!fleet_) {
            output_.portProgress(0, 1, module.port + ": " + text);
            return;
        }
        // module.turn counts from zero, so the second of four modules on a port shows "2/4";
        // module.bus out of module.buses picks that port's line.
        output_.portProgress(module.bus, module.buses,
                             module.port + "  " + std::to_string(module.turn + 1) + "/" + std::to_string(module.turns) +
                                 "  " + module.target->name + ": " + text);
    }

    // Held by reference: the Output must outlive this object.
    Output& output_;
    bool fleet_ = false;
};

ExitCode ApplyOne(CliEnv& env, const CommonOptions& options, const ApplyOptions& apply)
{
    std::string unreadable;
    const auto text = ReadTextFile(apply.profilePath, unreadable);
    if (!text) {
        env.output.error("cannot read the profile " + apply.profilePath + ": " + unreadable);
        // A profile that cannot be read is a usage error, reported before any record file or port
        // is opened.
        return ExitCode::Usage;
    }
    const ProfileParse parse = ParseProfile(*text);
    if (!parse.profile) {
        // Every parse problem is reported, not just the first, and nothing is sent.
        for (const auto& problem : parse.problems)
            env.output.error(apply.profilePath + ": " + problem);
        env.output.note("nothing was written");
        return ExitCode::Usage;
    }

    std::unique_ptr<RecordFile> recordFile;
    // The record file is opened only after the profile parses, so a bad profile never creates or
    // truncates a record file.
    if (!OpenRecord(env, apply, recordFile))
        return ExitCode::Usage;

    ModuleTarget target;
    // PortsOf falls back to the default port when none is given, so front() always has an element;
    // any ports after the first are ignored here.
    target.port = PortsOf(options).front();
    target.address = options.address;
    target.line = LineOf(options);
    ProgressLines progress(env.output, false);
    const CommissionRun run = CommissionModule(env.session(), options, target, *parse.profile, SettingsOf(apply),
                                               recordFile.get(), progress);
    // The single-module run is read as having its one record first in run.records.
    const CommissionRecord& record = run.records.front();
    // The progress line is closed before the notes, result and errors are printed below it.
    env.output.endProgress();

    for (const std::string& note : record.notes)
        env.output.note(note);
    env.output.result(record.json(), CommissionTable(record, *parse.profile));
    if (record.failure)
        env.output.error(record.failure->message);
    // Registers already written are listed only when the run then failed, so the operator knows
    // what changed on the module.
    if (!record.written.empty() && record.failure)
        env.output.note("already written: " + Json(record.written).dump());
    if (record.serverLineDue)
        env.output.error(ServerLineDueText(record));
    if (run.recordLost) {
        env.output.error("cannot write the record to " + apply.recordPath);
        // Losing the record still ends with a non-zero status: the failure's own code when the
        // module also failed, otherwise Other.
        return record.failure ? ExitCodeOf(record.failure->kind) : ExitCode::Other;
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
    // Profiles named in the fleet file are read relative to its folder through SiblingPath, and
    // each port is mapped to its device through env.links.
    const FleetParse fleet = ParseFleet(
        *text,
        [&](const std::string& path, std::string& problem) {
            return ReadTextFile(SiblingPath(apply.fleetPath, path), problem);
        },
        [&](const std::string& port) { return env.links.deviceOf(port); });
    // Parse problems and station-0 refusals are gathered together, so every problem in the fleet
    // file is reported in one run.
    std::vector<std::string> problems = fleet.problems;
    for (const FleetModule& module : fleet.modules) {
        // A module at address 0 writes every station and is refused unless --all-stations is
        // given.
        if (module.address == 0 && !options.allStations)
            problems.push_back("[" + module.name + "] " + StationZeroRefusal("apply"));
    }
    if (!problems.empty()) {
        for (const auto& problem : problems)
            env.output.error(apply.fleetPath + ": " + problem);
        env.output.note("nothing was written");
        return ExitCode::Usage;
    }

    // The descriptor check uses the number of distinct fleet ports, since each port is opened
    // once, and it runs before the record file is opened.
    if (!DescriptorsSuffice(env, FleetPorts(fleet.modules).size()))
        return ExitCode::Usage;
    std::unique_ptr<RecordFile> recordFile;
    if (!OpenRecord(env, apply, recordFile))
        return ExitCode::Usage;

    ProgressLines progress(env.output, true);
    const CommissionRun run =
        CommissionFleet(env.session(), options, fleet.modules, SettingsOf(apply), recordFile.get(), progress);
    const std::vector<CommissionRecord>& records = run.records;

    ExitCode code = ExitCode::Ok;
    std::size_t verified = 0;
    std::size_t failed = 0;
    Json document = {{"modules", Json::array()}};
    Table table{{"module", "port", "address", "id", "result"}, {}};
    // A failure counts as failed; a pending server-line change is neither failed nor verified but
    // still sets SetTheServer. With one failure, one pending change and two verified modules out
    // of four, the output says "2 of 4 modules verified" and failed is 1.
    for (const CommissionRecord& record : records) {
        document["modules"].push_back(record.json());
        table.rows.push_back({record.target.name, record.target.port, std::to_string(record.target.address),
                              record.id ? std::to_string(*record.id) : "-", record.result()});
        if (record.failure) {
            // Remember folds each module's exit code into the single code the command returns.
            Remember(code, ExitCodeOf(record.failure->kind));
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
    // Notes come after the whole loop, each tagged with its module's name, so they follow every
    // failure line.
    for (const CommissionRecord& record : records) {
        for (const std::string& note : record.notes)
            env.output.note("[" + record.target.name + "] " + note);
    }
    // The JSON document is the same either way; only the table switches to the plan on a dry run.
    env.output.result(document, apply.dryRun ? FleetPlanTable(records) : table);
    if (!apply.dryRun)
        env.output.note(std::to_string(verified) + " of " + std::to_string(records.size()) + " modules verified");
    if (run.recordLost) {
        env.output.error("cannot write the record to " + apply.recordPath + "; the modules after it were not started");
        // A lost record adds Other to the code without hiding the modules' own failures.
        Remember(code, ExitCode::Other);
    }
    return code;
}

} // namespace

ExitCode ExitCodeOf(const CommissionRecord& record)
{
    const std::optional<FailureKind> failed = FailureKindOf(record);
    // A record with no failure kind maps to Ok.
    return failed ? ExitCodeOf(*failed) : ExitCode::Ok;
}

ExitCode RunApply(CliEnv& env, const CommonOptions& options, const ApplyOptions& apply)
{
    // A non-empty fleet path selects the fleet path, which reads no profilePath.
    return apply.fleetPath.empty() ? ApplyOne(env, options, apply) : ApplyFleet(env, options, apply);
}

/*
 * Turns a commissioning file into modules, runs the workflow on them as a dry run or for real, and
 * lays out the run's records as table rows. LoadCommissionFile decides between fleet and profile
 * from the text, and gives a profile one module at the caller's target. PlanCommission and
 * ApplyCommission pass a fleet to CommissionFleet and a profile's single module to
 * CommissionModule. PlanRows then pairs the records with the file's modules by index.
 */
#include "CommissionPlan.h"

#include "records/Files.h"

#include <algorithm>
#include <sstream>

bool IsFleetText(const std::string& text)
{
    // A fleet file is any text with a line whose first non-blank character is '['. "  [pump1]"
    // counts, "upper = [1]" does not, and empty text is treated as a profile.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] == '[')
            return true;
    }
    return false;
}

CommissionFile LoadCommissionFile(const std::string& path, const ModuleTarget& single, LinkOpener& links)
{
    CommissionFile file;
    file.path = path;
    std::string unreadable;
    const auto text = ReadTextFile(path, unreadable);
    // An unreadable file gives one problem and no modules.
    if (!text) {
        file.problems.push_back(path + ": " + unreadable);
        return file;
    }
    file.fleet = IsFleetText(*text);
    if (file.fleet) {
        // A fleet's sections may name further files, which are read relative to the fleet file's
        // own path; each port is mapped to its device through the link opener.
        FleetParse fleet = ParseFleet(
            *text,
            [&path](const std::string& named, std::string& problem) {
                return ReadTextFile(SiblingPath(path, named), problem);
            },
            [&links](const std::string& port) { return links.deviceOf(port); });
        file.modules = std::move(fleet.modules);
        file.problems = std::move(fleet.problems);
        return file;
    }
    ProfileParse profile = ParseProfile(*text);
    // A profile keeps its parse problems even when it parsed, and the module is added only if it
    // did parse.
    file.problems = std::move(profile.problems);
    if (profile.profile) {
        FleetModule module;
        module.port = single.port;
        module.bus = links.deviceOf(single.port);
        module.address = single.address;
        // finalAddress is set equal to the address the profile is written at.
        module.finalAddress = single.address;
        module.line = single.line;
        module.profilePath = path;
        module.profile = *profile.profile;
        file.modules.push_back(std::move(module));
    }
    return file;
}

std::vector<PlanRow> PlanRows(const std::vector<FleetModule>& modules, const std::vector<CommissionRecord>& records)
{
    std::vector<PlanRow> rows;
    // Records and modules are paired by index, and the loop stops at the shorter list, so a module
    // past the last record gets no rows.
    for (std::size_t i = 0; i < records.size() && i < modules.size(); ++i) {
        const CommissionRecord& record = records[i];
        // A module with no name, as a profile's module has, is shown by port and address, such as
        // "COM3 @5".
        const std::string moduleName = modules[i].name.empty()
                                           ? record.target.port + " @" + std::to_string(record.target.address)
                                           : modules[i].name;
        const bool applied = !record.dryRun;
        const auto moduleRow = [&] {
            PlanRow row;
            row.module = i;
            row.moduleName = moduleName;
            row.applied = applied;
            return row;
        };
        // A module that could not be read has no plan: one row says why.
        if (record.failure && record.before.empty()) {
            PlanRow row = moduleRow();
            row.note = record.failure->message;
            row.result = record.result();
            rows.push_back(std::move(row));
            continue;
        }
        for (const Profile::Setting& setting : modules[i].profile.settings) {
            const std::string name(setting.parameter->name);
            PlanRow row = moduleRow();
            row.parameter = name;
            // Shows "-" when the module's text of this parameter was not read.
            row.now = record.before.value(name, std::string("-"));
            row.willBe = setting.value;
            row.planned = record.plan.contains(name);
            if (applied) {
                row.result = record.result();
                const bool written =
                    std::find(record.written.begin(), record.written.end(), name) != record.written.end();
                // What the module holds, read back at the end; a run cut short has
                // no read-back of the whole: what was written, and its result says so.
                if (written && record.after.contains(name))
                    row.written = record.after[name].get<std::string>();
                else if (written && row.planned)
                    row.written = record.plan[name].value("written-as", setting.value);
            } else if (row.planned) {
                // In a dry run, a planned parameter shows what would be written, using the same
                // fallback.
                row.written = record.plan[name].value("written-as", setting.value);
            }
            for (const std::string& note : record.notes) {
                // A note belongs to the parameter it starts with, followed by a colon, so
                // "offset:" does not match "offset2". The last matching note is kept.
                if (note.rfind(name + ":", 0) == 0)
                    row.note = note;
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

ModuleState EndStateOf(const CommissionRecord& record)
{
    if (record.verified())
        return ModuleState::Done;
    // A module commissioning began on has its run; one never begun has none.
    return record.run.empty() ? ModuleState::NotStarted : ModuleState::Failed;
}

CommissionRun PlanCommission(const SessionEnv& env, const BusOptions& options, const CommissionFile& file,
                             CommissionEvents& events)
{
    CommissionSettings settings;
    settings.dryRun = true;
    if (file.fleet)
        return CommissionFleet(env, options, file.modules, settings, nullptr, events);
    // A profile's file holds the single module that LoadCommissionFile adds when the profile
    // parsed.
    const FleetModule& module = file.modules.front();
    const ModuleTarget target{{}, module.port, module.address, module.line};
    return CommissionModule(env, options, target, module.profile, settings, nullptr, events);
}

CommissionRun ApplyCommission(const SessionEnv& env, const BusOptions& options, const CommissionFile& file,
                              RecordFile* record, CommissionEvents& events)
{
    // Default settings, without dryRun set as in PlanCommission, so the workflow writes.
    const CommissionSettings settings;
    if (file.fleet)
        return CommissionFleet(env, options, file.modules, settings, record, events);
    const FleetModule& module = file.modules.front();
    const ModuleTarget target{{}, module.port, module.address, module.line};
    return CommissionModule(env, options, target, module.profile, settings, record, events);
}

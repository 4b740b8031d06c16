/*
 * Commissions one module against a profile and reports the outcome as a record, a JSON line or a
 * table. Commission opens the bus, reads the module's id and each profiled setting, plans writes
 * only for values that differ, and puts communication settings after the rest. A dry run stops
 * once the plan is built. A real run first keeps an intent record, then writes the steps. When
 * communication settings changed it sends a restart, reopens the bus at the new address and line,
 * and looks for the module for up to five seconds. It then verifies every setting by reading it
 * back. CommissionRecord gathers before and after texts, the plan, the names written and any
 * failure; result, json and both table builders read only that record.
 */
#include "Commissioning.h"

#include "ModuleSession.h"
#include "ValueText.h"
#include "module/ValueLists.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>
#include <string_view>
#include <variant>

namespace {

// A restarting module is looked for at its new settings this long.
constexpr std::chrono::seconds kRestartWindow{5};

// Pairs a profile setting with the write planned for it. The setting pointer points into the
// profile, so the profile must outlive the steps.
struct Step {
    const Profile::Setting* setting = nullptr;
    PlannedWrite write;
};

std::string Where(const ModuleTarget& target, int address, const LinkLine& line)
{
    // Gives the port, then the line's text, then the address, for use in failure messages.
    return target.port + " at " + LineText(line) + ", address " + std::to_string(address);
}

// Where the module answers once its communication settings, as written, act.
void ApplyCommunication(const PlannedWrite& write, int& address, LinkLine& line)
{
    // Parameters are matched by name. A name other than these four leaves both address and line
    // unchanged.
    const std::string_view name = write.parameter->name;
    const std::uint16_t value = write.registerValue;
    if (name == "address") {
        address = value;
    } else if (name == "baud") {
        // The register holds an index into the tool's baud list, not the rate itself. at() throws
        // std::out_of_range past the list's end, which is why LineOfTheModule checks the range
        // before calling here.
        line.baud = value_lists::BaudRates().at(value).rate;
    } else if (name == "parity") {
        // Raw 1 is odd and 2 is even; 0 and any other value fall back to no parity.
        line.parity = value == 1 ? LineParity::Odd : value == 2 ? LineParity::Even : LineParity::None;
    } else if (name == "stop-bits") {
        // A PC cannot send 1.5 stop bits; a module at 1.5 takes the 2 it sends.
        line.stopBits = value == 0 ? 1 : 2;
    }
}

// Whether a setting is the line's (rather than the address).
bool IsLineSetting(const Parameter& p)
{
    const std::string_view name = p.name;
    // Matched by name, so Commission's device-server check counts only these three parameters as
    // changing the line.
    return name == "baud" || name == "parity" || name == "stop-bits";
}

// The line the module runs at, from its own registers; the failure when a read fails
// or gives a rate the tool does not list.
std::variant<LinkLine, Failure> LineOfTheModule(ModuleSession& session)
{
    // Every field is overwritten by one of the three reads, because any failed read returns before
    // the line is used.
    LinkLine line;
    // Only a sink for ApplyCommunication's address argument; none of the three names touches it.
    int address = 0;
    for (const char* name : {"baud", "parity", "stop-bits"}) {
        // Dereferenced without a check, so all three names must be in the parameter table.
        const Parameter& p = *FindParameter(name);
        const ReadOutcome read = session.read(p);
        if (read.failure)
            return *read.failure;
        PlannedWrite current;
        current.parameter = &p;
        // An empty reading counts as raw 0: the first baud entry, no parity, or one stop bit.
        current.registerValue = read.reading.raw.empty() ? 0 : read.reading.raw.front();
        // If the list holds N rates, a raw N or more is reported here as a BadReply instead of
        // throwing inside ApplyCommunication.
        if (p.name == std::string_view("baud") && current.registerValue >= value_lists::BaudRates().size())
            return Failure{ExitCode::BadReply, "baud: the module reports a rate this tool does not know (" +
                                                   std::to_string(current.registerValue) + ")"};
        ApplyCommunication(current, address, line);
    }
    return line;
}

// Why the communication settings written are not acted on yet.
constexpr const char* kAtNextPowerUp =
    "the communication settings were written but the module did not restart: they take effect at its next power-up";

} // namespace

// Joins the ISO time, port and address with a random 32-bit tag printed as eight hex digits, so a
// tag of 0x1a2b prints as 00001a2b. The generator is shared by all calls and seeded once from
// random_device. The mutex serialises draws, so calls from several threads do not race on it.
std::string RunId(std::chrono::system_clock::time_point at, const ModuleTarget& target)
{
    static std::mutex mutex;
    static std::mt19937 random{std::random_device{}()};
    std::uint32_t tag = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        tag = static_cast<std::uint32_t>(random());
    }
    // Eight hex digits plus the terminating null that snprintf writes.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", tag);
    return IsoTimestamp(at) + "-" + target.port + "-" + std::to_string(target.address) + "-" + hex;
}

std::string CommissionRecord::result() const
{
    // A failure outranks a server change that is due, and both outrank the dry-run and verified
    // texts.
    if (failure)
        return "failed: " + failure->message;
    if (serverLineDue)
        return "restarted, set the server to " + LineText(*serverLineDue);
    return dryRun ? "dry run" : "verified";
}

std::string ServerLineDueText(const CommissionRecord& record)
{
    // Empty when no server change is due, so callers can test the text before printing it.
    if (!record.serverLineDue)
        return {};
    return "the module restarted at its new line: set the device server or gateway at " + record.target.port +
           " to " + LineText(*record.serverLineDue) + "; the module then answers there at address " +
           std::to_string(record.finalAddress);
}

ExitCode ExitCodeOf(const CommissionRecord& record)
{
    if (record.failure)
        return record.failure->code;
    // A run that only needs the server reset exits with SetTheServer rather than Ok, so scripts
    // can tell the two apart.
    return record.serverLineDue ? ExitCode::SetTheServer : ExitCode::Ok;
}

Json CommissionRecord::head(const char* entry, std::chrono::system_clock::time_point at) const
{
    // Fields shared by the intent and result entries, so both lines of one run carry the same run
    // id and target. id is JSON null when the module's id read returned no words.
    return {{"kind", "commissioning"},
            {"entry", entry},
            {"run", run},
            {"time", IsoTimestamp(at)},
            {"module", target.name},
            {"port", target.port},
            {"address", target.address},
            {"line", LineText(target.line)},
            {"id", id ? Json(*id) : Json(nullptr)},
            {"before", before}};
}

Json CommissionRecord::json() const
{
    Json record = head("result", time);
    record["after"] = after;
    record["written"] = written;
    // The JSON gives just "failed" here and puts the message under "error", whereas result() joins
    // the two.
    record["result"] = failure ? "failed" : result();
    if (failure) {
        record["error"] = failure->message;
        record["exit-code"] = static_cast<int>(failure->code);
    }
    // Lines are compared by their text. "now-at" appears only when the module ends up somewhere
    // other than where it was found.
    if (finalAddress != target.address || LineText(finalLine) != LineText(target.line))
        record["now-at"] = {{"address", finalAddress}, {"line", LineText(finalLine)}};
    if (awaitsPowerUp)
        record["note"] = kAtNextPowerUp;
    // The plan is kept in the result line only for dry runs; a real run's plan is in its intent
    // line.
    if (dryRun) {
        record["planned"] = planned;
        record["plan"] = plan;
    }
    return record;
}

Json CommissionRecord::intentJson(std::chrono::system_clock::time_point at) const
{
    // Handed to keepIntent before any write, so the plan is on record even if the run ends partway
    // through the writes.
    Json record = head("intent", at);
    record["plan"] = plan;
    return record;
}

CommissionRecord Commission(CliEnv& env, const CommonOptions& options, const ModuleTarget& target,
                            const Profile& profile, bool dryRun,
                            const std::function<void(const std::string&)>& progress,
                            const IntentKeeper& keepIntent, bool lineChangeAtServer)
{
    CommissionRecord record;
    record.target = target;
    record.time = env.clock.wallNow();
    record.run = RunId(record.time, target);
    record.dryRun = dryRun;
    // Final address and line start at the target's, so a run that changes no communication setting
    // reports where it started.
    record.finalAddress = target.address;
    record.finalLine = target.line;
    // Wraps progress because the caller may pass an empty function.
    const auto step = [&](const std::string& text) {
        if (progress)
            progress(text);
    };

    auto opened = OpenBus(env, options, target.port, target.line);
    if (auto* failure = std::get_if<Failure>(&opened)) {
        record.failure = *failure;
        return record;
    }
    // The bus is held on the heap so it can be dropped and reopened after the restart.
    auto bus = std::make_unique<Bus>(std::move(std::get<Bus>(opened)));
    auto session = std::make_unique<ModuleSession>(*bus->master, target.address, true);

    step("reading");
    // The id read doubles as the presence check: its failure is reported as no module found at the
    // target.
    const ReadOutcome id = session->read(*FindParameter("id"));
    if (id.failure) {
        record.failure = Failure{id.failure->code, "no module found at " + Where(target, target.address, target.line) +
                                                       ": " + id.failure->message};
        return record;
    }
    if (!id.reading.raw.empty())
        record.id = id.reading.raw.front();

    // What differs, the communication settings last: they act only after the restart.
    std::vector<Step> steps;
    std::vector<Step> communication;
    for (const Profile::Setting& setting : profile.settings) {
        const Parameter& p = *setting.parameter;
        // A failed read ends the run before anything is written; before holds the settings read so
        // far.
        const ReadOutcome before = session->read(p);
        if (before.failure) {
            record.failure = before.failure;
            return record;
        }
        record.before[std::string(p.name)] = ValueText(before.reading);
        // std::get throws std::bad_variant_access if PlanSet returns anything but a PlannedWrite,
        // so profile values must be ones PlanSet accepts.
        const PlannedWrite write = std::get<PlannedWrite>(PlanSet(p, setting.value, target.address));
        // Only the first raw word is compared. A module already at raw 3 for a setting planned as
        // raw 3 is skipped and left out of plan and planned.
        if (!before.reading.raw.empty() && before.reading.raw.front() == write.registerValue)
            continue;
        record.planned.emplace_back(p.name);
        record.plan[std::string(p.name)] = {
            {"value", setting.value}, {"written-as", write.writtenAs}, {"raw", write.registerValue}};
        if (!write.note.empty())
            record.notes.push_back(write.note);
        (p.communication ? communication : steps).push_back({&setting, write});
    }
    // Communication steps go last, so every other setting is written while the module still
    // answers at its old address and line.
    steps.insert(steps.end(), communication.begin(), communication.end());

    // Behind a device server or gateway the server's line is the bus's: a module
    // restarted at another line is out of reach until the server is set to it.
    const bool lineChanges = !bus->link->busRunsAtGivenLine() &&
                             std::any_of(communication.begin(), communication.end(),
                                         [](const Step& s) { return IsLineSetting(*s.write.parameter); });
    LinkLine newLine = target.line;
    if (lineChanges) {
        // The module's current line is read because a profile may change only some of the line
        // settings. The unchanged fields must come from the module, not from the line given to the
        // tool, which behind a server is ignored.
        const auto now = LineOfTheModule(*session);
        if (const auto* failure = std::get_if<Failure>(&now)) {
            record.failure = *failure;
            return record;
        }
        newLine = std::get<LinkLine>(now);
        int newAddress = target.address;
        // Only newLine is kept; the address worked out here is thrown away.
        for (const Step& s : communication)
            ApplyCommunication(s.write, newAddress, newLine);
    }
    // A dry run returns before the device-server refusal, so it shows the plan even when a real
    // run would be refused.
    if (dryRun)
        return record;
    // Behind a server, a line change goes ahead only with the explicit option, and otherwise fails
    // with Usage before any write.
    if (lineChanges && !lineChangeAtServer) {
        record.failure = Failure{
            ExitCode::Usage,
            target.port + " reaches the bus through a device server or gateway, which stays at its own line: the "
                          "module restarted at " + LineText(newLine) + " could not be found through it, so nothing "
                          "was written. To make the change, run again with --line-change-at-server: the settings are "
                          "written, the module restarts, and the run stops for you to set the server to " +
                LineText(newLine)};
        return record;
    }
    // keepIntent may be empty. When it is given and returns false, the run stops before any write.
    if (keepIntent && !keepIntent(record)) {
        record.failure = Failure{ExitCode::Other, "the record of what is about to be written could not be kept; "
                                                  "nothing was written to " + Where(target, target.address, target.line)};
        return record;
    }

    // These follow where the module will answer once restarted, updated only as communication
    // writes succeed.
    int address = target.address;
    LinkLine line = target.line;
    bool communicationWritten = false;
    for (const Step& s : steps) {
        step("writing " + std::string(s.write.parameter->name));
        const WriteOutcome outcome = session->write(s.write);
        // The name is recorded before the outcome is checked, so a failed write still appears in
        // written.
        record.written.emplace_back(s.write.parameter->name);
        if (outcome.failure) {
            record.failure = outcome.failure;
            // The restart that would act on them is not sent after a failure.
            record.awaitsPowerUp = communicationWritten || s.write.parameter->communication;
            if (record.awaitsPowerUp)
                record.failure->message += std::string("; ") + kAtNextPowerUp;
            return record;
        }
        if (s.write.parameter->communication) {
            communicationWritten = true;
            ApplyCommunication(s.write, address, line);
        }
    }

    // A restart is sent only when some communication setting was actually planned.
    if (!communication.empty()) {
        step("restarting");
        const auto restart = std::get<PlannedWrite>(PlanSet(*FindParameter("restart"), "", target.address));
        // The echo goes out at the old settings; a module that restarts before it is
        // looked for at the new settings all the same.
        const WriteOutcome restarted = session->write(restart);
        // Recorded as written even when its echo failed, since the module may have restarted
        // anyway.
        record.written.emplace_back("restart");
        // The session goes before the bus because it refers to the bus's master.
        session.reset();
        bus.reset();
        if (lineChanges) {
            // Nothing more can be reached before the server is set to the new line (the
            // module's own, not the line given to the tool, which the server ignores).
            if (restarted.failure) {
                record.awaitsPowerUp = true;
                record.failure = restarted.failure;
                record.failure->message += std::string("; ") + kAtNextPowerUp;
            } else {
                // Reports newLine, the module's whole line worked out before writing, rather than
                // line, which started from the tool's line.
                record.finalAddress = address;
                record.finalLine = newLine;
                record.serverLineDue = newLine;
            }
            return record;
        }

        // A module that acknowledged its restart runs at its new settings, whatever
        // is heard after; one that did not may not have restarted at all.
        const bool restartUnsure = restarted.failure.has_value();
        const std::string restartText =
            restartUnsure ? " (the restart: " + restarted.exchange.describe() + ")" : std::string();
        // An acknowledged restart moves the final address and line at once, even if the reconnect
        // below fails. An unsure one keeps the target's until the module is found.
        if (!restartUnsure) {
            record.finalAddress = address;
            record.finalLine = line;
        }
        // Reports a port-level loss after the restart. Power-up is flagged only when the restart
        // itself was unsure.
        const auto deviceGone = [&](const std::string& why) {
            record.awaitsPowerUp = restartUnsure;
            std::string message = target.port + ": the device is gone after the restart (" + why +
                                  "); the module should now answer at " + Where(target, address, line) + restartText;
            if (restartUnsure)
                message += std::string("; if it did not restart, ") + kAtNextPowerUp;
            record.failure = Failure{ExitCode::Port, message};
        };

        step("reconnecting");
        // The bus is reopened at the line the writes set, and the session at the address they set.
        opened = OpenBus(env, options, target.port, line);
        if (auto* failure = std::get_if<Failure>(&opened)) {
            deviceGone(failure->message);
            return record;
        }
        bus = std::make_unique<Bus>(std::move(std::get<Bus>(opened)));
        session = std::make_unique<ModuleSession>(*bus->master, address, true);
        // The window runs on the steady clock, so changes to the wall clock do not stretch or cut
        // it.
        const auto giveUp = env.clock.steadyNow() + kRestartWindow;
        ReadOutcome found = session->read(*FindParameter("id"));
        // The first read comes before the window check, so at least one read is made. Retries stop
        // on success, on a Port failure (the device itself is gone) or when the window ends.
        while (found.failure && found.failure->code != ExitCode::Port && env.clock.steadyNow() < giveUp)
            found = session->read(*FindParameter("id"));
        if (found.failure && found.failure->code == ExitCode::Port) {
            deviceGone(found.failure->message);
            return record;
        }
        // Any other failure that lasts past the window is reported as a Mismatch, naming both the
        // new and the old place.
        if (found.failure) {
            std::string message = "the module did not answer at its new settings, " +
                                  Where(target, address, line) + "; it last answered at " +
                                  Where(target, target.address, target.line) + restartText;
            if (restartUnsure) {
                record.awaitsPowerUp = true;
                message += std::string("; ") + kAtNextPowerUp;
            }
            record.failure = Failure{ExitCode::Mismatch, message};
            return record;
        }
        // Set again here, so a restart that was unsure but is now proven by the module answering
        // also moves the final place.
        record.finalAddress = address;
        record.finalLine = line;
    }

    step("verifying");
    for (const Profile::Setting& setting : profile.settings) {
        const Parameter& p = *setting.parameter;
        const ReadOutcome after = session->read(p);
        if (after.failure) {
            record.failure = after.failure;
            return record;
        }
        record.after[std::string(p.name)] = ValueText(after.reading);
        // Planned against the module's current address, not the target's, because PlanSet takes
        // the address as an input.
        const PlannedWrite wanted = std::get<PlannedWrite>(PlanSet(p, setting.value, address));
        // Any setting whose first raw word differs stops verification, with the profile's text and
        // the module's reading.
        if (after.reading.raw.empty() || after.reading.raw.front() != wanted.registerValue) {
            record.failure = Failure{ExitCode::Mismatch, std::string(p.name) + ": the profile says " + setting.value +
                                                             " but the module reads " + ValueText(after.reading)};
            return record;
        }
    }
    return record;
}

Table CommissionTable(const CommissionRecord& record, const Profile& profile)
{
    // A dry run that could not read the module has no plan to show.
    if (record.dryRun && record.failure)
        return {};
    // The third column shows the planned value for a dry run and the value read back otherwise.
    Table table{{"parameter", "before", record.dryRun ? "planned" : "after"}, {}};
    for (const Profile::Setting& setting : profile.settings) {
        const std::string name(setting.parameter->name);
        const auto text = [&](const Json& values) {
            // A setting with no entry, for example after a run that failed before reading it,
            // shows as "-".
            return values.contains(name) ? values[name].get<std::string>() : std::string("-");
        };
        std::string last = text(record.after);
        if (record.dryRun)
            last = record.plan.contains(name) ? record.plan[name]["written-as"].get<std::string>() : "(unchanged)";
        table.rows.push_back({name, text(record.before), last});
    }
    return table;
}

Table FleetPlanTable(const std::vector<CommissionRecord>& records)
{
    // Gives one row per planned parameter per module, each starting with module, port and address.
    // A failed module gets a single row carrying its message.
    Table table{{"module", "port", "address", "parameter", "before", "planned"}, {}};
    for (const CommissionRecord& record : records) {
        const std::vector<std::string> where{record.target.name, record.target.port,
                                             std::to_string(record.target.address)};
        const auto row = [&](const std::string& parameter, const std::string& before, const std::string& planned) {
            std::vector<std::string> cells = where;
            cells.insert(cells.end(), {parameter, before, planned});
            table.rows.push_back(cells);
        };
        if (record.failure) {
            row("-", "-", "failed: " + record.failure->message);
            continue;
        }
        // A module with an empty plan still gets one row, so every module of the fleet appears in
        // the table.
        if (record.plan.empty())
            row("-", "-", "(nothing to change)");
        for (const auto& [name, planned] : record.plan.items())
            row(name, record.before.value(name, "-"), planned["written-as"].get<std::string>());
    }
    return table;
}

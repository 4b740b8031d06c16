/*
 * Commissions a module in a fixed order: set the bus to the module's line, read its id, read each
 * profile setting and plan only the writes that differ, with communication settings last. Before
 * writing it checks that the new place is reachable and that the new address is free, then stops
 * for a dry run, a refused line change or a failed intent. It then writes, restarts when
 * communication changed, and verifies by reading back. Every early return leaves the reason in
 * record.failure. The rest turns a record into its result text, its intent and result JSON lines
 * that share one head, and tables.
 */
#include "Commissioning.h"

#include "module/ValueLists.h"
#include "module/ValueText.h"
#include "records/Timestamps.h"
#include "session/ModuleSession.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>
#include <string_view>
#include <variant>

namespace {

// One planned write with the profile setting it came from; the pointer is into profile.settings,
// so the profile must outlive the steps.
struct Step {
    const Profile::Setting* setting = nullptr;
    PlannedWrite write;
};

std::string Where(const ModuleTarget& target, int address, const LinkLine& line)
{
    return Where(target.port, ModulePlace{address, line});
}

// Whether a setting is the line's: a communication setting other than the address.
bool IsLineSetting(const Parameter& p)
{
    // Compares addresses, not names: p counts as the address only if it is the very catalogue
    // entry that FindParameter returns, not a copy of it.
    return p.communication && &p != FindParameter("address");
}

} // namespace

// The generator is seeded once and shared by every caller, including the fleet's bus threads
// running at once, so each draw takes the mutex.
std::string RunId(std::chrono::system_clock::time_point at, const ModuleTarget& target)
{
    static std::mutex mutex;
    static std::mt19937 random{std::random_device{}()};
    std::uint32_t tag = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        tag = static_cast<std::uint32_t>(random());
    }
    // "%08x" pads the 32-bit tag to exactly 8 digits (0x1a gives "0000001a"), and the ninth char
    // holds the terminator.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", tag);
    return IsoTimestamp(at) + "-" + target.port + "-" + std::to_string(target.address) + "-" + hex;
}

// Precedence: a failure wins, then a due server line, then dry run or verified; Commission sets
// serverLineDue only when the restart had no failure.
std::string CommissionRecord::result() const
{
    if (failure)
        return (interrupted() ? "interrupted: " : "failed: ") + failure->message;
    if (serverLineDue)
        return "restarted, set the server to " + LineText(*serverLineDue);
    return dryRun ? "dry run" : "verified";
}

// Empty when no server line is due, so callers can test the text for emptiness.
std::string ServerLineDueText(const CommissionRecord& record)
{
    if (!record.serverLineDue)
        return {};
    return "the module restarted at its new line: set the device server or gateway at " + record.target.port +
           " to " + LineText(*record.serverLineDue) + "; the module then answers there at address " +
           std::to_string(record.finalAddress);
}

std::string RestartUnconfirmedText(const CommissionRecord& record)
{
    if (!record.restartUnconfirmed)
        return {};
    const ModulePlace& to = *record.restartUnconfirmed;
    const std::string& port = record.target.port;
    return "the restart went out but its answer was lost: the module may have restarted and now answer only at " +
           LineText(to.line) + ", address " + std::to_string(to.address) + ", out of reach until the device server "
           "or gateway at " + port + " is set to " + LineText(to.line) + "; or it did not restart, and the settings "
           "take effect at its next power-up. To tell: set the server to " + LineText(to.line) +
           " and run velt4410-cli read id --port " + port + " --address " + std::to_string(to.address) +
           "; if nothing answers there, set the server back to " + LineText(record.target.line) +
           " and look at address " + std::to_string(record.target.address);
}

// SetTheServer is reported without any failure, because the run stopped before verifying.
std::optional<FailureKind> FailureKindOf(const CommissionRecord& record)
{
    if (record.failure)
        return record.failure->kind;
    if (record.serverLineDue)
        return FailureKind::SetTheServer;
    return std::nullopt;
}

// Both lines carry the same run, module and place, so a reader pairs intent with result; id is
// null when the id read gave no register.
Json CommissionRecord::head(const char* entry, std::chrono::system_clock::time_point at) const
{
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

// The result field is bare "interrupted" or "failed" and the reason goes in "error"; otherwise it
// is result()'s text.
Json CommissionRecord::json() const
{
    Json record = head("result", time);
    record["after"] = after;
    record["written"] = written;
    record["result"] = interrupted() ? "interrupted" : failure ? "failed" : result();
    if (failure) {
        record["error"] = failure->message;
        record["exit-code"] = RecordedCode(failure->kind);
    }
    // Lines are compared by their text, so now-at appears only when the address or the line text
    // changed.
    if (finalAddress != target.address || LineText(finalLine) != LineText(target.line))
        record["now-at"] = {{"address", finalAddress}, {"line", LineText(finalLine)}};
    if (awaitsPowerUp)
        record["note"] = kAtNextPowerUp;
    // If both notes apply, this later assignment replaces the power-up note.
    if (restartUnconfirmed) {
        record["may-be-at"] = {{"address", restartUnconfirmed->address}, {"line", LineText(restartUnconfirmed->line)}};
        record["note"] = RestartUnconfirmedText(*this);
    }
    // Plan and planned go into a dry run's result line because no intent line is kept for a dry
    // run.
    if (dryRun) {
        record["planned"] = planned;
        record["plan"] = plan;
    }
    return record;
}

Json CommissionRecord::intentJson(std::chrono::system_clock::time_point at) const
{
    Json record = head("intent", at);
    record["plan"] = plan;
    return record;
}

CommissionRecord Commission(const SessionEnv& env, const BusOptions& options, Bus& bus, const ModuleTarget& target,
                            const Profile& profile, bool dryRun, const CommissionHooks& hooks,
                            bool lineChangeAtServer)
{
    // The time and run id are stamped before anything is read, so every return, even the first
    // failure, carries them.
    CommissionRecord record;
    record.target = target;
    record.time = env.clock.wallNow();
    record.run = RunId(record.time, target);
    record.dryRun = dryRun;
    record.finalAddress = target.address;
    record.finalLine = target.line;
    const auto step = [&](const std::string& text) {
        if (hooks.progress)
            hooks.progress(text);
    };
    const Cancellation* cancellation = &env.cancellation;

    // The port is open already: the module's line on it.
    if (!UseLine(env, options, bus, target.line)) {
        // Nothing has been read yet, so before, plan and written stay empty.
        record.failure = Failure{FailureKind::Port, bus.link->where() + " refused the line " + LineText(target.line)};
        return record;
    }
    // Held by pointer so it can be dropped before a restart and rebuilt at the new address.
    auto session = std::make_unique<ModuleSession>(*bus.master, target.address, true, cancellation);

    step("reading");
    const ReadOutcome id = session->read(*FindParameter("id"));
    if (id.failure) {
        // A cancel passes through unchanged; any other failure gets the module's port, address and
        // line in front of its message.
        record.failure = id.failure->kind == FailureKind::Interrupted
                             ? id.failure
                             : Failure{id.failure->kind, "no module found at " +
                                                             Where(target, target.address, target.line) + ": " +
                                                             id.failure->message};
        return record;
    }
    // With no raw register the id stays empty, and a later restart is then given 0 as the id.
    if (!id.reading.raw.empty())
        record.id = id.reading.raw.front();

    // What differs, the communication settings last: they act only after the restart.
    std::vector<Step> steps;
    std::vector<Step> communication;
    for (const Profile::Setting& setting : profile.settings) {
        const Parameter& p = *setting.parameter;
        const ReadOutcome before = session->read(p);
        if (before.failure) {
            record.failure = before.failure;
            return record;
        }
        record.before[std::string(p.name)] = ValueText(before.reading);
        const PlannedWrite write = std::get<PlannedWrite>(PlanSet(p, setting.value, target.address));
        // A setting whose first register already holds the planned raw value is skipped: its
        // before text is kept, but it is neither planned nor written.
        if (!before.reading.raw.empty() && before.reading.raw.front() == write.registerValue)
            continue;
        record.planned.emplace_back(p.name);
        record.plan[std::string(p.name)] = {
            {"value", setting.value}, {"written-as", write.writtenAs}, {"raw", write.registerValue}};
        if (!write.note.empty())
            record.notes.push_back(write.note);
        (p.communication ? communication : steps).push_back({&setting, write});
    }
    // Communication steps follow all others, and each group keeps the profile's order.
    steps.insert(steps.end(), communication.begin(), communication.end());

    // Behind a device server or gateway the server's line is the bus's: a module
    // restarted at another line is out of reach until the server is set to it. Where it
    // will answer comes from its own registers, not from the line given to the tool,
    // which the server ignores.
    const bool lineChanges = !bus.link->busRunsAtGivenLine() &&
                             std::any_of(communication.begin(), communication.end(),
                                         [](const Step& s) { return IsLineSetting(*s.write.parameter); });
    // Starts at the target. When the line changes behind a server it comes from what the module
    // reports; a failed read stops the module with nothing written.
    ModulePlace serverPlace{target.address, target.line};
    if (lineChanges) {
        const auto stored = PlaceAfterRestart(*session, target.line);
        if (const auto* failure = std::get_if<Failure>(&stored)) {
            record.failure = *failure;
            return record;
        }
        serverPlace = std::get<ModulePlace>(stored);
        for (const Step& s : communication)
            ActsAfterRestart(std::string(s.write.parameter->name), s.write.registerValue, serverPlace);
    }
    // An address already answered is refused before anything is written, and a dry
    // run says so.
    for (const Step& s : communication) {
        // Checked for each communication step before the dry-run return, so a dry run also reports
        // an address that is already taken.
        if (auto taken = AddressTaken(*bus.master, target.port, s.write, target.address)) {
            record.failure = std::move(taken);
            return record;
        }
    }
    // A dry run ends with before, plan and notes filled, nothing written, and the intent hook
    // never called.
    if (dryRun)
        return record;
    // This refusal comes after the dry-run return, so a dry run planning a line change behind a
    // server is not refused.
    if (lineChanges && !lineChangeAtServer) {
        record.failure = Failure{
            FailureKind::Refused,
            target.port + " reaches the bus through a device server or gateway, which stays at its own line: the "
                          "module restarted at " + LineText(serverPlace.line) + " could not be found through it, so "
                          "nothing was written. To make the change, run again with --line-change-at-server: the "
                          "settings are written, the module restarts, and the run stops for you to set the server to " +
                LineText(serverPlace.line)};
        return record;
    }
    // The last gate before writing: the record handed over already holds the plan. With no hook
    // set, the writes go ahead.
    if (hooks.keepIntent && !hooks.keepIntent(record)) {
        record.failure = Failure{FailureKind::Other, "the record of what is about to be written could not be kept; "
                                                  "nothing was written to " + Where(target, target.address, target.line)};
        return record;
    }

    // Where the module will answer after its restart: the target, moved only by communication
    // writes that succeeded.
    ModulePlace place{target.address, target.line};
    bool communicationWritten = false;
    for (const Step& s : steps) {
        step("writing " + std::string(s.write.parameter->name));
        const WriteOutcome outcome = session->write(s.write);
        // A write a cancel kept from going out was not written; any other was, or may have been.
        const bool sent = !(outcome.failure && outcome.failure->kind == FailureKind::Interrupted);
        // For example, a timed-out write is listed in written, because it may have reached the
        // module.
        if (sent)
            record.written.emplace_back(s.write.parameter->name);
        if (outcome.failure) {
            record.failure = outcome.failure;
            // The restart that would act on them is not sent after a failure.
            record.awaitsPowerUp = communicationWritten || (sent && s.write.parameter->communication);
            if (record.awaitsPowerUp)
                record.failure->message += std::string("; ") + kAtNextPowerUp;
            return record;
        }
        if (s.write.parameter->communication) {
            communicationWritten = true;
            ActsAfterRestart(std::string(s.write.parameter->name), s.write.registerValue, place);
        }
    }

    // A restart happens only when some communication setting differed.
    if (!communication.empty()) {
        step("restarting");
        if (lineChanges) {
            // Nothing more can be reached before the server is set to the new line.
            const auto restart = std::get<PlannedWrite>(PlanSet(*FindParameter("restart"), "", target.address));
            const WriteOutcome restarted = session->write(restart);
            if (!(restarted.failure && restarted.failure->kind == FailureKind::Interrupted))
                record.written.emplace_back("restart");
            // Sent and not refused by the module, yet unanswered: the answer may be
            // what was lost, and the module may have restarted out of reach.
            const bool sent = restarted.failure && restarted.failure->kind != FailureKind::Interrupted;
            // Three outcomes: failed with no answer from the module means it may have restarted
            // (restartUnconfirmed); a failure with an answer means the settings wait for power-up;
            // success moves the final place and leaves the server line due.
            if (sent && !restarted.exchange.moduleAnswered()) {
                record.restartUnconfirmed = serverPlace;
                record.failure = restarted.failure;
                record.failure->message += "; " + RestartUnconfirmedText(record);
            } else if (restarted.failure) {
                record.awaitsPowerUp = true;
                record.failure = restarted.failure;
                record.failure->message += std::string("; ") + kAtNextPowerUp;
            } else {
                record.finalAddress = serverPlace.address;
                record.finalLine = serverPlace.line;
                record.serverLineDue = serverPlace.line;
            }
            return record;
        }
        session.reset(); // on the master the restart may replace
        // The restart is told the old place and the place the writes lead to; written, final place
        // and awaitsPowerUp follow from its outcome even when it fails.
        const RestartOutcome restarted = RestartModule(env, options, bus, record.id.value_or(0),
                                                       ModulePlace{target.address, target.line}, place);
        if (restarted.sent)
            record.written.emplace_back("restart");
        if (restarted.atNewPlace) {
            record.finalAddress = place.address;
            record.finalLine = place.line;
        }
        record.awaitsPowerUp = restarted.awaitsPowerUp;
        if (restarted.failure) {
            record.failure = restarted.failure;
            return record;
        }
        // Verification talks to the module at its new address.
        session = std::make_unique<ModuleSession>(*bus.master, place.address, true, cancellation);
    }

    step("verifying");
    // Every setting is read back, unchanged ones too. The expected value is planned again at
    // place.address, and an empty reading counts as a mismatch; the first mismatch stops
    // verification.
    for (const Profile::Setting& setting : profile.settings) {
        const Parameter& p = *setting.parameter;
        const ReadOutcome after = session->read(p);
        if (after.failure) {
            record.failure = after.failure;
            return record;
        }
        record.after[std::string(p.name)] = ValueText(after.reading);
        const PlannedWrite wanted = std::get<PlannedWrite>(PlanSet(p, setting.value, place.address));
        if (after.reading.raw.empty() || after.reading.raw.front() != wanted.registerValue) {
            record.failure = Failure{FailureKind::Mismatch, std::string(p.name) + ": the profile says " + setting.value +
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
    // In a dry run the third column shows the written-as text, or "(unchanged)" for settings
    // outside the plan. Otherwise it shows what was read back, or "-" when verification never
    // reached that setting.
    Table table{{"parameter", "before", record.dryRun ? "planned" : "after"}, {}};
    for (const Profile::Setting& setting : profile.settings) {
        const std::string name(setting.parameter->name);
        const auto text = [&](const Json& values) {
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
    // A failed module gets one row with its message, a module with nothing planned gets one row,
    // and otherwise there is one row for each planned parameter.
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
        if (record.plan.empty())
            row("-", "-", "(nothing to change)");
        // A planned parameter always has a before text, because it was read before being planned;
        // "-" covers a record without one.
        for (const auto& [name, planned] : record.plan.items())
            row(name, record.before.value(name, "-"), planned["written-as"].get<std::string>());
    }
    return table;
}

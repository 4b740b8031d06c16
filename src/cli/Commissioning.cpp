#include "Commissioning.h"

#include "ModuleSession.h"
#include "module/ValueLists.h"

#include <fstream>
#include <variant>

namespace {

// A restarting module is looked for at its new settings this long.
constexpr std::chrono::seconds kRestartWindow{5};

struct Step {
    const Profile::Setting* setting = nullptr;
    PlannedWrite write;
};

std::string Where(const ModuleTarget& target, int address, const LinkLine& line)
{
    return target.port + " at " + LineText(line) + ", address " + std::to_string(address);
}

// Where the module answers once its communication settings, as written, act.
void ApplyCommunication(const PlannedWrite& write, int& address, LinkLine& line)
{
    const std::string_view name = write.parameter->name;
    const std::uint16_t value = write.registerValue;
    if (name == "address") {
        address = value;
    } else if (name == "baud") {
        line.baud = std::stoi(ValueListTexts(value_lists::kModuleBaud)[value]);
    } else if (name == "parity") {
        line.parity = value == 1 ? LinkParity::Odd : value == 2 ? LinkParity::Even : LinkParity::None;
    } else if (name == "stop-bits") {
        // A PC cannot send 1.5 stop bits; a module at 1.5 takes the 2 it sends.
        line.stopBits = value == 0 ? 1 : 2;
    }
}

std::string TextOf(const ReadOutcome& read)
{
    std::string text = read.reading.text.value_or("?");
    if (read.reading.converted)
        text += " " + *read.reading.converted;
    return text;
}

} // namespace

std::string CommissionRecord::result() const
{
    if (failure)
        return "failed: " + failure->message;
    return dryRun ? "dry run" : "verified";
}

Json CommissionRecord::json() const
{
    Json record = {{"time", IsoTimestamp(time)},
                   {"module", target.name},
                   {"port", target.port},
                   {"address", target.address},
                   {"line", LineText(target.line)},
                   {"id", id ? Json(*id) : Json(nullptr)},
                   {"before", before},
                   {"after", after},
                   {"written", written},
                   {"result", failure ? "failed" : dryRun ? "dry run" : "verified"}};
    if (failure) {
        record["error"] = failure->message;
        record["exit-code"] = static_cast<int>(failure->code);
    }
    if (finalAddress != target.address || LineText(finalLine) != LineText(target.line))
        record["now-at"] = {{"address", finalAddress}, {"line", LineText(finalLine)}};
    if (dryRun)
        record["planned"] = planned;
    return record;
}

CommissionRecord Commission(CliEnv& env, const CommonOptions& options, const ModuleTarget& target,
                            const Profile& profile, bool dryRun,
                            const std::function<void(const std::string&)>& progress)
{
    CommissionRecord record;
    record.target = target;
    record.time = env.clock.wallNow();
    record.dryRun = dryRun;
    record.finalAddress = target.address;
    record.finalLine = target.line;
    const auto step = [&](const std::string& text) {
        if (progress)
            progress(text);
    };

    auto opened = OpenBus(env, options, target.port, target.line);
    if (auto* failure = std::get_if<Failure>(&opened)) {
        record.failure = *failure;
        return record;
    }
    auto bus = std::make_unique<Bus>(std::move(std::get<Bus>(opened)));
    auto session = std::make_unique<ModuleSession>(*bus->master, target.address, true);

    step("reading");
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
        const ReadOutcome before = session->read(p);
        if (before.failure) {
            record.failure = before.failure;
            return record;
        }
        record.before[std::string(p.name)] = TextOf(before);
        const PlannedWrite write = std::get<PlannedWrite>(PlanSet(p, setting.value, target.address));
        if (!before.reading.raw.empty() && before.reading.raw.front() == write.registerValue)
            continue;
        record.planned.emplace_back(p.name);
        (p.communication ? communication : steps).push_back({&setting, write});
    }
    steps.insert(steps.end(), communication.begin(), communication.end());
    if (dryRun)
        return record;

    int address = target.address;
    LinkLine line = target.line;
    for (const Step& s : steps) {
        step("writing " + std::string(s.write.parameter->name));
        const WriteOutcome outcome = session->write(s.write);
        record.written.emplace_back(s.write.parameter->name);
        if (outcome.failure) {
            record.failure = outcome.failure;
            return record;
        }
        if (s.write.parameter->communication)
            ApplyCommunication(s.write, address, line);
    }

    if (!communication.empty()) {
        step("restarting");
        const auto restart = std::get<PlannedWrite>(PlanSet(*FindParameter("restart"), "", target.address));
        // The echo goes out at the old settings; a module that restarts before it is
        // looked for at the new settings all the same.
        const WriteOutcome restarted = session->write(restart);
        record.written.emplace_back("restart");
        session.reset();
        bus.reset();

        step("reconnecting");
        opened = OpenBus(env, options, target.port, line);
        if (auto* failure = std::get_if<Failure>(&opened)) {
            record.failure = *failure;
            return record;
        }
        bus = std::make_unique<Bus>(std::move(std::get<Bus>(opened)));
        session = std::make_unique<ModuleSession>(*bus->master, address, true);
        const auto giveUp = env.clock.steadyNow() + kRestartWindow;
        ReadOutcome found = session->read(*FindParameter("id"));
        while (found.failure && found.failure->code != ExitCode::Port && env.clock.steadyNow() < giveUp)
            found = session->read(*FindParameter("id"));
        if (found.failure) {
            std::string message = "the module did not answer at its new settings, " +
                                  Where(target, address, line) + "; it last answered at " +
                                  Where(target, target.address, target.line);
            if (restarted.failure)
                message += " (the restart: " + restarted.exchange.describe() + ")";
            record.failure = Failure{ExitCode::Mismatch, message};
            return record;
        }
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
        record.after[std::string(p.name)] = TextOf(after);
        const PlannedWrite wanted = std::get<PlannedWrite>(PlanSet(p, setting.value, address));
        if (after.reading.raw.empty() || after.reading.raw.front() != wanted.registerValue) {
            record.failure = Failure{ExitCode::Mismatch, std::string(p.name) + ": the profile says " + setting.value +
                                                             " but the module reads " + TextOf(after)};
            return record;
        }
    }
    return record;
}

Table CommissionTable(const CommissionRecord& record, const Profile& profile)
{
    Table table{{"parameter", "before", record.dryRun ? "planned" : "after"}, {}};
    for (const Profile::Setting& setting : profile.settings) {
        const std::string name(setting.parameter->name);
        const auto text = [&](const Json& values) {
            return values.contains(name) ? values[name].get<std::string>() : std::string("-");
        };
        std::string last = text(record.after);
        if (record.dryRun) {
            const bool changes =
                std::find(record.planned.begin(), record.planned.end(), name) != record.planned.end();
            last = changes ? setting.value : "(unchanged)";
        }
        table.rows.push_back({name, text(record.before), last});
    }
    return table;
}

bool AppendRecord(const std::string& path, const CommissionRecord& record)
{
    std::ofstream file(path, std::ios::app | std::ios::binary);
    file << record.json().dump() << '\n';
    return static_cast<bool>(file);
}

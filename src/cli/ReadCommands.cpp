// list, read and set: the parameter table, and one session of reads or writes.

#include "Cli.h"
#include "ModuleSession.h"
#include "Parameters.h"
#include "PortJobs.h"
#include "Usage.h"
#include "ValueText.h"

#include <iomanip>
#include <sstream>

namespace {

std::string Hex4(std::uint16_t value)
{
    std::ostringstream text;
    text << std::uppercase << std::hex << std::setw(4) << std::setfill('0') << value;
    return text.str();
}

std::string RawText(const std::vector<std::uint16_t>& raw)
{
    std::string text;
    for (const auto value : raw)
        text += (text.empty() ? "" : " ") + Hex4(value);
    return text;
}

double Milliseconds(std::chrono::microseconds elapsed)
{
    return static_cast<double>(elapsed.count()) / 1000.0;
}

// "0x0028 03" for a read, "0x001E 06" for a write.
std::string RequestText(const module::Operation* operation)
{
    if (!operation)
        return {};
    return "0x" + Hex4(operation->registerNumber) + " " + BytesToHex({operation->function});
}

std::string EncodingText(const Parameter& p)
{
    if (p.kind == ParameterKind::OnOff)
        return "1 on, 0 off";
    if (!p.set)
        return "";
    if (p.kind == ParameterKind::Action)
        return "guard 0x" + Hex4(p.set->countOrValue);
    switch (p.set->encoding) {
    case module::ValueEncoding::ListPosition:
    case module::ValueEncoding::WholeNumberOfPosition:
        return "list position";
    case module::ValueEncoding::WholeNumber:
        return "whole number";
    case module::ValueEncoding::TenthsMultipliedFirst:
        return "tenths";
    case module::ValueEncoding::TenthsRoundedFirst:
        return "whole number x 10";
    case module::ValueEncoding::SensorTypeCode:
        return "type code";
    case module::ValueEncoding::Fixed:
        break;
    }
    return "";
}

Json ReadJson(const ReadOutcome& read)
{
    Json entry = Json::object();
    if (read.failure) {
        entry["error"] = read.failure->message;
        entry["exit-code"] = static_cast<int>(read.failure->code);
        return entry;
    }
    entry["text"] = read.reading.text ? Json(*read.reading.text) : Json(nullptr);
    if (read.parameter->kind == ParameterKind::AdReading)
        entry["converted"] = read.reading.converted ? Json(*read.reading.converted) : Json(nullptr);
    entry["raw"] = read.reading.raw;
    entry["reply"] = BytesToHex(read.exchange.reply);
    entry["request"] = BytesToHex(read.request);
    entry["ms"] = Milliseconds(read.exchange.elapsed);
    return entry;
}

std::string ShownText(const ReadOutcome& read)
{
    if (read.failure)
        return "error: " + read.failure->message;
    return ValueText(read.reading);
}

} // namespace

ExitCode RunList(CliEnv& env)
{
    Table table{{"parameter", "window caption", "read", "write", "encoding", "values"}, {}};
    Json document = Json::array();
    for (const Parameter& p : Parameters()) {
        const std::string read = IsReadable(p) ? RequestText(&ReadOperation(p, true)) : "";
        const std::string write = RequestText(p.set);
        std::string values = IsSettable(p) ? AcceptedValues(p) : "";
        if (p.kind == ParameterKind::Action)
            values = "";
        if (!p.note.empty())
            values += (values.empty() ? "" : "; ") + std::string(p.note);
        table.rows.push_back({std::string(p.name), std::string(p.caption), read, write, EncodingText(p), values});
        document.push_back({{"name", p.name},
                            {"caption", p.caption},
                            {"read", read},
                            {"write", write},
                            {"encoding", EncodingText(p)},
                            {"accepts", IsSettable(p) && p.kind != ParameterKind::Action ? AcceptedValues(p) : ""},
                            {"communication", p.communication},
                            {"note", p.note}});
    }
    env.output.result(document, table);
    return ExitCode::Ok;
}

// Names on the command line: parameter names, or `all`. Nothing when one is unknown.
std::optional<std::vector<const Parameter*>> ReadableByName(CliEnv& env, const std::vector<std::string>& names)
{
    std::vector<const Parameter*> chosen;
    for (const std::string& name : names) {
        if (name == "all") {
            const auto all = ReadableParameters();
            chosen.insert(chosen.end(), all.begin(), all.end());
            continue;
        }
        const Parameter* p = FindParameter(name);
        if (!p || !IsReadable(*p)) {
            env.output.error(p ? name + " cannot be read (an action)"
                               : "unknown parameter " + name + "; `velt4410-cli list` shows them all");
            return std::nullopt;
        }
        chosen.push_back(p);
    }
    return chosen;
}

ExitCode RunRead(CliEnv& env, const CommonOptions& options, const std::vector<std::string>& names, bool wideAd)
{
    const auto chosen = ReadableByName(env, names);
    if (!chosen)
        return ExitCode::Usage;

    // The same reads of the module at --address on every port.
    PortRunner runner(env, PortsOf(options));
    const auto results = runner.run<std::vector<ReadOutcome>>([&](PortJob& job) -> std::vector<ReadOutcome> {
        auto bus = job.open(options);
        if (!bus)
            return {};
        ModuleSession session(*bus->master, options.address, wideAd);
        return session.readMany(*chosen);
    });

    const bool several = results.size() > 1;
    ExitCode code = ExitCode::Ok;
    Json document = Json::object();
    Table table{several ? std::vector<std::string>{"port", "parameter", "value", "raw"}
                        : std::vector<std::string>{"parameter", "value", "raw"},
                {}};
    for (const auto& [port, openFailure, reads] : results) {
        if (openFailure) {
            env.output.error(openFailure->message);
            Remember(code, openFailure->code);
            const Json failure = {{"error", openFailure->message}, {"exit-code", static_cast<int>(openFailure->code)}};
            if (several)
                document[port] = failure;
            else
                document = failure;
            continue;
        }
        Json values = Json::object();
        for (const ReadOutcome& read : reads) {
            const std::string name(read.parameter->name);
            if (read.failure) {
                Remember(code, read.failure->code);
                env.output.failed(read.failure->message);
            }
            values[name] = ReadJson(read);
            std::vector<std::string> row{name, ShownText(read), RawText(read.reading.raw)};
            if (several)
                row.insert(row.begin(), port);
            table.rows.push_back(row);
        }
        if (several)
            document[port] = values;
        else
            document = values;
    }
    // A port that did not open leaves no table, only its message.
    env.output.result(document, table.rows.empty() ? Table{} : table);
    return code;
}

ExitCode RunSet(CliEnv& env, const CommonOptions& options, const std::vector<std::string>& assignments)
{
    // Every value is checked before anything is sent.
    auto planned = PlanSets(assignments, options.address);
    if (auto* refusal = std::get_if<Refusal>(&planned)) {
        env.output.error(refusal->message);
        return ExitCode::Usage;
    }
    const std::vector<PlannedWrite>& writes = std::get<std::vector<PlannedWrite>>(planned);

    ExitCode code = ExitCode::Ok;
    auto bus = OpenFirstPort(env, options, code);
    if (!bus)
        return code;
    ModuleSession session(*bus->master, options.address, true);

    bool restartNeeded = false;
    Json document = Json::object();
    Table table{{"parameter", "written", "reads back", "result"}, {}};
    for (const PlannedWrite& write : writes) {
        if (!write.note.empty())
            env.output.note(write.note);
        const WriteOutcome outcome = session.write(write);
        const std::string name(write.parameter->name);
        Json entry = {{"value", write.valueText}, {"written-as", write.writtenAs}, {"raw", write.registerValue}};
        std::string readsBack;
        if (outcome.readBack && !outcome.readBack->failure) {
            readsBack = outcome.readBack->reading.text.value_or("");
            entry["reads-back"] = readsBack;
        }
        if (outcome.message) {
            readsBack = *outcome.message;
            entry["message"] = *outcome.message;
        }
        entry["verified"] = outcome.verified;
        if (outcome.failure) {
            Remember(code, outcome.failure->code);
            env.output.failed(outcome.failure->message);
            entry["error"] = outcome.failure->message;
            entry["exit-code"] = static_cast<int>(outcome.failure->code);
        }
        document[name] = entry;
        table.rows.push_back({name, write.writtenAs, readsBack,
                              outcome.failure ? "error: " + outcome.failure->message : "verified"});
        restartNeeded = restartNeeded || (write.parameter->communication && outcome.verified);
        if (outcome.failure && outcome.failure->code == ExitCode::Port)
            break;
    }
    env.output.result(document, table);
    if (restartNeeded)
        env.output.note("The communication settings take effect after a restart: velt4410-cli set restart");
    return code;
}

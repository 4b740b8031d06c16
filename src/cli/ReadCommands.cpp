// list, read and set: the parameter table, and one session of reads or writes.

#include "Cli.h"
#include "session/ModuleSession.h"
#include "module/Parameters.h"
#include "session/PortJobs.h"
#include "session/Restart.h"
#include "Usage.h"
#include "module/ValueText.h"

#include <iomanip>
#include <sstream>

namespace {

// Four uppercase hex digits, zero-padded: 40 gives "0028", 0xABC gives "0ABC".
std::string Hex4(std::uint16_t value)
{
    std::ostringstream text;
    text << std::uppercase << std::hex << std::setw(4) << std::setfill('0') << value;
    return text.str();
}

// The raw registers as space-separated Hex4 words, so {40, 1} gives "0028 0001"; an empty vector
// gives an empty string.
std::string RawText(const std::vector<std::uint16_t>& raw)
{
    std::string text;
    for (const auto value : raw)
        text += (text.empty() ? "" : " ") + Hex4(value);
    return text;
}

// "0x0028 03" for a read, "0x001E 06" for a write.
std::string RequestText(const module::Operation* operation)
{
    // A parameter without such an operation, as one with no set, gets an empty column.
    if (!operation)
        return {};
    return "0x" + Hex4(operation->registerNumber) + " " + BytesToHex({operation->function});
}

// The encoding column of list. OnOff is checked before set, so it is described even without a
// write operation; an Action shows its guard, the value kept in countOrValue, and Fixed falls
// through to an empty text.
std::string EncodingText(const Parameter& p)
{
    if (p.kind == ParameterKind::OnOff)
        return "1 on, 0 off";
    if (!p.set)
        return "";
    if (p.kind == ParameterKind::Action)
        return "guard 0x" + Hex4(p.set->countOrValue);
    switch (p.set->encoding) {
    // Both position encodings read the same to the operator.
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

// One read's JSON entry. A failure replaces the value fields with its message and exit status;
// otherwise a missing text or converted becomes null, and converted appears only for AdReading
// parameters.
Json ReadJson(const ReadOutcome& read)
{
    Json entry = Json::object();
    if (read.failure) {
        entry["error"] = read.failure->message;
        entry["exit-code"] = static_cast<int>(ExitCodeOf(read.failure->kind));
        return entry;
    }
    entry["text"] = read.reading.text ? Json(*read.reading.text) : Json(nullptr);
    if (read.parameter->kind == ParameterKind::AdReading)
        entry["converted"] = read.reading.converted ? Json(*read.reading.converted) : Json(nullptr);
    entry["raw"] = read.reading.raw;
    // Request and reply go out as hex, with the exchange time in milliseconds.
    entry["reply"] = BytesToHex(read.exchange.reply);
    entry["request"] = BytesToHex(read.request);
    entry["ms"] = Milliseconds(read.exchange.elapsed);
    return entry;
}

// The table's value column: the failure's message, or the reading as ValueText formats it.
std::string ShownText(const ReadOutcome& read)
{
    if (read.failure)
        return "error: " + read.failure->message;
    return ValueText(read.reading);
}

} // namespace

// Lists each parameter once, as a table row and as a JSON entry built from the same texts. The
// read column is empty for a parameter that cannot be read, the write column for one without a set
// operation.
ExitCode RunList(CliEnv& env)
{
    Table table{{"parameter", "window caption", "read", "write", "encoding", "values"}, {}};
    Json document = Json::array();
    for (const Parameter& p : Parameters()) {
        const std::string read = IsReadable(p) ? RequestText(&ReadOperation(p, true)) : "";
        const std::string write = RequestText(p.set);
        std::string values = IsSettable(p) ? AcceptedValues(p) : "";
        // An action takes no value, so its accepted values are dropped even when it counts as
        // settable.
        if (p.kind == ParameterKind::Action)
            values = "";
        // Notes join with "; " and go into the values column only in the table; the JSON keeps
        // accepts and note apart. A communication parameter with the note "x" gets "after a
        // restart; x".
        std::string note = p.communication ? "after a restart" : "";
        if (!p.note.empty())
            note += (note.empty() ? "" : "; ") + std::string(p.note);
        if (!note.empty())
            values += (values.empty() ? "" : "; ") + note;
        table.rows.push_back({std::string(p.name), std::string(p.caption), read, write, EncodingText(p), values});
        document.push_back({{"name", p.name},
                            {"caption", p.caption},
                            {"read", read},
                            {"write", write},
                            {"encoding", EncodingText(p)},
                            {"accepts", IsSettable(p) && p.kind != ParameterKind::Action ? AcceptedValues(p) : ""},
                            {"communication", p.communication},
                            {"note", note}});
    }
    env.output.result(document, table);
    return ExitCode::Ok;
}

// Names on the command line: parameter names, or `all`. Nothing when one is unknown.
std::optional<std::vector<const Parameter*>> ReadableByName(CliEnv& env, const std::vector<std::string>& names)
{
    // Keeps the order given; `all` expands in place to every readable parameter.
    std::vector<const Parameter*> chosen;
    for (const std::string& name : names) {
        if (name == "all") {
            const auto all = ReadableParameters();
            chosen.insert(chosen.end(), all.begin(), all.end());
            continue;
        }
        const Parameter* p = FindParameter(name);
        // The first unknown or unreadable name stops the command with its message, before anything
        // is read.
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

    // Checked before any port is opened, for the number of ports given.
    if (!DescriptorsSuffice(env, PortsOf(options).size()))
        return ExitCode::Usage;
    // The same reads of the module at --address on every port.
    PortRunner runner(env.session(), PortsOf(options));
    // Each port's job opens its own bus and session and returns its reads; a bus that does not
    // open gives no reads.
    const auto results = runner.run<std::vector<ReadOutcome>>([&](PortJob& job) -> std::vector<ReadOutcome> {
        auto bus = job.open(options);
        if (!bus)
            return {};
        ModuleSession session(*bus->master, options.address, wideAd, &job.cancellation());
        return session.readMany(*chosen);
    });

    // With several ports the document is keyed by port and the table gains a leading port column;
    // with one, the document is that port's values directly.
    const bool several = results.size() > 1;
    ExitCode code = ExitCode::Ok;
    Json document = Json::object();
    Table table{several ? std::vector<std::string>{"port", "parameter", "value", "raw"}
                        : std::vector<std::string>{"parameter", "value", "raw"},
                {}};
    // Each open failure and each failed read goes through Remember for the exit status, which
    // stays Ok when none fails. A failed read still gets its JSON entry and a row showing its
    // error.
    for (const auto& [port, openFailure, reads] : results) {
        if (openFailure) {
            env.output.error(openFailure->message);
            Remember(code, ExitCodeOf(openFailure->kind));
            const Json failure = {{"error", openFailure->message}, {"exit-code", static_cast<int>(ExitCodeOf(openFailure->kind))}};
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
                Remember(code, ExitCodeOf(read.failure->kind));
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

namespace {

// What one write of `set` left: its row in the table, its entry in the document.
struct SetStep {
    Json entry;
    std::vector<std::string> row;
    std::optional<Failure> failure;
    bool sent = true; // false: not sent at all (Ctrl-C, or a restart that could not be verified)
};

// Sends one planned write, after showing its note, and turns the outcome into a step. The
// reads-back column shows the read-back text when that read succeeded, and the outcome's message
// instead when there is one. The result column starts as verified; RunSet overwrites it when the
// step failed.
SetStep WriteStep(CliEnv& env, ModuleSession& session, const PlannedWrite& write)
{
    if (!write.note.empty())
        env.output.note(write.note);
    const WriteOutcome outcome = session.write(write);
    const std::string name(write.parameter->name);
    SetStep step;
    step.entry = {{"value", write.valueText}, {"written-as", write.writtenAs}, {"raw", write.registerValue}};
    std::string readsBack;
    if (outcome.readBack && !outcome.readBack->failure) {
        readsBack = outcome.readBack->reading.text.value_or("");
        step.entry["reads-back"] = readsBack;
    }
    if (outcome.message) {
        readsBack = *outcome.message;
        step.entry["message"] = *outcome.message;
    }
    step.entry["verified"] = outcome.verified;
    step.failure = outcome.failure;
    // sent is false only for an Interrupted failure; every other outcome, failed or not, counts as
    // sent.
    step.sent = !(outcome.failure && outcome.failure->kind == FailureKind::Interrupted);
    step.row = {name, write.writtenAs, readsBack, "verified"};
    return step;
}

// The restart, sent only to a module that answers (its hardware ID, and where it will
// answer after the restart), and verified by the module answering there again after
// its restart time. The bus and the session are left where the module now answers.
SetStep RestartStep(CliEnv& env, const CommonOptions& options, Bus& bus, std::unique_ptr<ModuleSession>& session)
{
    // RestartAnsweringModule fills place and may change session through the reference; the
    // reads-back column names where the module answers only when the restart was verified.
    SetStep step;
    step.entry = {{"written-as", "restart"}};
    step.row = {"restart", "restart", "", "verified"};
    ModulePlace place;
    const RestartOutcome restarted = RestartAnsweringModule(env.session(), options, bus, session, place);
    step.entry["verified"] = restarted.restarted;
    step.failure = restarted.failure;
    step.sent = restarted.sent;
    const std::string answers = "answers again at " + Where(bus.port, place);
    if (restarted.restarted)
        step.entry["message"] = answers;
    step.row[2] = restarted.restarted ? answers : "";
    return step;
}

} // namespace

// Plans every write first, then runs them in the given order against the module at --address, on
// the first port only.
ExitCode RunSet(CliEnv& env, const CommonOptions& options, const std::vector<std::string>& assignments)
{
    // Every value is checked before anything is sent.
    auto planned = PlanSets(assignments, options.address);
    // A refusal is a usage error, and nothing is sent.
    if (auto* refusal = std::get_if<Refusal>(&planned)) {
        env.output.error(refusal->message);
        return ExitCode::Usage;
    }
    const std::vector<PlannedWrite>& writes = std::get<std::vector<PlannedWrite>>(planned);

    return RunOnFirstPort(env, options, [&](PortJob& job, Bus& bus) {
        // Each write is put to AddressTaken before any is sent; the first problem it returns ends
        // the command with nothing written.
        for (const PlannedWrite& write : writes) {
            if (const auto taken = AddressTaken(*bus.master, bus.port, write, options.address)) {
                env.output.error(taken->message);
                return ExitCodeOf(taken->kind);
            }
        }
        // Held through a unique_ptr so RestartStep can replace the session along with the bus it
        // leaves the module on.
        auto session = std::make_unique<ModuleSession>(*bus.master, options.address, true, &job.cancellation());
        ExitCode code = ExitCode::Ok;
        bool restartNeeded = false;
        Json document = Json::object();
        Table table{{"parameter", "written", "reads back", "result"}, {}};
        for (const PlannedWrite& write : writes) {
            // The restart is recognised by name and goes through RestartStep; every other write
            // through WriteStep.
            const bool restart = write.parameter->name == std::string_view("restart");
            SetStep step = restart ? RestartStep(env, options, bus, session) : WriteStep(env, *session, write);
            // Ctrl-C kept this write and those after it from going out.
            if (step.failure && step.failure->kind == FailureKind::Interrupted && !step.sent) {
                // An unsent write leaves no row or entry, only its exit status.
                Remember(code, ExitCodeOf(step.failure->kind));
                break;
            }
            // A failed step is still recorded, its result column and entry carrying the error.
            if (step.failure) {
                Remember(code, ExitCodeOf(step.failure->kind));
                env.output.failed(step.failure->message);
                step.entry["error"] = step.failure->message;
                step.entry["exit-code"] = static_cast<int>(ExitCodeOf(step.failure->kind));
                step.row.back() = "error: " + step.failure->message;
            }
            document[std::string(write.parameter->name)] = step.entry;
            table.rows.push_back(step.row);
            // A successful communication write asks for a restart and a later successful restart
            // clears that, so order matters: such a write followed by restart ends with no
            // reminder, restart followed by it ends with one.
            if (write.parameter->communication && !step.failure)
                restartNeeded = true;
            if (restart && !step.failure)
                restartNeeded = false;
            // A port failure, or an interruption after the write went out, stops the remaining
            // writes; any other failure lets the next write go.
            if (step.failure && (step.failure->kind == FailureKind::Port || step.failure->kind == FailureKind::Interrupted))
                break;
        }
        // The table holds the steps recorded so far, even when the loop stopped early.
        env.output.result(document, table);
        if (restartNeeded)
            env.output.note("The communication settings take effect after a restart: velt4410-cli set restart");
        return code;
    });
}

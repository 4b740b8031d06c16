// watch: parameters read in rounds as CSV lines (or one JSON document), and a summary
// of the reads, over the watch workflow.

#include "Cli.h"
#include "workflow/Watch.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace {

std::string MsText(double ms)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << ms;
    return text.str();
}

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string CsvLine(const std::vector<std::string>& fields)
{
    std::string line;
    for (const auto& field : fields)
        line += (line.empty() ? "" : ",") + CsvField(field);
    return line;
}

// The value at a fraction of the sorted samples (nearest rank).
// The rounds on the terminal as they come: each a CSV line, or with --json kept for
// the document, each port's rounds together; a read's failure said at once.
class Rounds : public WatchEvents {
public:
    Rounds(CliEnv& env, std::size_t ports) : env_(env), documents_(ports, Json::array()), portColumn_(ports > 1) {}

    void portFailed(const std::string& /*port*/, const Failure& failure) override
    {
        env_.output.error(failure.message);
    }
    void readFailed(const std::string& port, const Failure& failure) override
    {
        env_.output.error(port + ": " + failure.message);
    }

    void round(const WatchRound& round) override
    {
        std::vector<std::string> fields{IsoTimestamp(round.time)};
        if (portColumn_)
            fields.push_back(round.port);
        Json values = Json::object();
        for (const ReadOutcome& read : round.reads) {
            const Parameter& p = *read.parameter;
            const bool ad = p.kind == ParameterKind::AdReading;
            if (read.failure) {
                fields.emplace_back("");
                if (ad)
                    fields.emplace_back("");
                values[std::string(p.name)] = {{"error", read.failure->message},
                                               {"exit-code", static_cast<int>(ExitCodeOf(read.failure->kind))}};
                continue;
            }
            fields.push_back(read.reading.text.value_or(""));
            if (ad)
                fields.push_back(read.reading.converted.value_or(""));
            Json entry = {{"text", read.reading.text ? Json(*read.reading.text) : Json(nullptr)}};
            if (ad)
                entry["converted"] = read.reading.converted ? Json(*read.reading.converted) : Json(nullptr);
            entry["raw"] = read.reading.raw;
            values[std::string(p.name)] = entry;
        }
        if (!env_.output.json()) {
            env_.output.resultLine(CsvLine(fields));
            return;
        }
        Json document = {{"time", fields.front()}, {"values", values}};
        if (portColumn_)
            document["port"] = round.port;
        documents_[round.portIndex].push_back(document); // each port's own, from its own thread
    }

    // Every port's rounds, in the ports' order.
    Json documents() const
    {
        Json all = Json::array();
        for (const Json& port : documents_) {
            for (const Json& round : port)
                all.push_back(round);
        }
        return all;
    }

private:
    CliEnv& env_;
    std::vector<Json> documents_;
    bool portColumn_ = false;
};

} // namespace

ExitCode RunWatch(CliEnv& env, const CommonOptions& options, const WatchOptions& watch)
{
    WatchSettings settings;
    settings.intervalSeconds = watch.intervalSeconds;
    settings.count = watch.count;
    settings.wideAd = watch.wideAd;
    for (const std::string& name : watch.names) {
        const Parameter* p = FindParameter(name);
        if (!p || !IsReadable(*p)) {
            env.output.error("cannot watch " + name + "; `velt4410-cli list` shows the parameters");
            return ExitCode::Usage;
        }
        settings.parameters.push_back(p);
    }
    const std::vector<std::string> ports = PortsOf(options);
    if (!DescriptorsSuffice(env, ports.size()))
        return ExitCode::Usage;

    std::vector<std::string> header{"time"};
    if (ports.size() > 1)
        header.emplace_back("port");
    for (const Parameter* p : settings.parameters) {
        header.emplace_back(p->name);
        if (p->kind == ParameterKind::AdReading)
            header.push_back(std::string(p->name) + " signal");
    }
    if (!env.output.json())
        env.output.resultLine(CsvLine(header));

    Rounds rounds(env, ports.size());
    const WatchResult result = Watch(env.session(), options, settings, rounds);

    // The summary counts what the rounds counted, all ports together.
    ExitCode code = ExitCode::Ok;
    WatchTally all;
    for (const auto& [port, failure, tally] : result.ports) {
        const std::optional<Failure>& first = failure ? failure : tally.firstFailure;
        if (first)
            Remember(code, ExitCodeOf(first->kind));
        all.rounds += tally.rounds;
        all.reads += tally.reads;
        all.failures += tally.failures;
        all.lateReplies += tally.lateReplies;
    }
    const double p50 = Milliseconds(result.latencies.percentile(0.50));
    const double p99 = Milliseconds(result.latencies.percentile(0.99));
    const double seconds = Milliseconds(result.elapsed) / 1000;
    const double perSecond = seconds > 0 ? static_cast<double>(all.reads) / seconds : 0;
    if (env.output.json()) {
        env.output.result({{"rounds", rounds.documents()},
                           {"summary",
                            {{"rounds", all.rounds},
                             {"reads", all.reads},
                             {"failures", all.failures},
                             {"late-replies", all.lateReplies},
                             {"seconds", seconds},
                             {"reads-per-second", perSecond},
                             {"latency-ms", {{"p50", p50}, {"p99", p99}}}}}},
                          {});
    }
    env.output.note(std::to_string(all.rounds) + " rounds, " + std::to_string(all.reads) + " reads, " +
                    std::to_string(all.failures) + " failed in " + MsText(seconds) + " s (" + MsText(perSecond) +
                    " reads/s); latency p50 " + MsText(p50) + " ms, p99 " + MsText(p99) + " ms" +
                    (all.lateReplies > 0 ? "; " + std::to_string(all.lateReplies) +
                                               " late replies dropped (raise --timeout)"
                                         : ""));
    // Last, why a port's reads failed: the summary only counts them.
    for (const auto& [port, failure, tally] : result.ports) {
        if (!tally.lastFailure)
            continue;
        env.output.note(tally.gone ? "watch ended: " + port + ": " + tally.lastFailure->message
                                   : port + ": " + std::to_string(tally.failures) + " of " +
                                         std::to_string(tally.reads) + " reads failed, the last: " +
                                         tally.lastFailure->message);
    }
    // Ctrl-C ends a watch after the exchange in progress, with this summary (status 130);
    // a round it cut short is neither shown nor counted.
    return code;
}

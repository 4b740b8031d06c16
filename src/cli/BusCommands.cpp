// detect, scan, watch and raw: the subcommands that search a bus or keep talking.

#include "Cli.h"
#include "session/ModuleSession.h"
#include "module/Parameters.h"
#include "session/PortJobs.h"
#include "Usage.h"
#include "module/ModuleRegisters.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace {

using std::chrono::microseconds;

// The rates a PC can set, the likeliest first: the module's default and the usual
// fast rates, then the other rates above the default, then those below it, nearest first.
std::vector<std::int32_t> DetectRates()
{
    constexpr std::int32_t kModuleDefault = 9600;
    std::vector<std::int32_t> order{kModuleDefault, 19200, 115200};
    const std::vector<std::int32_t> rates = PcBaudRates();
    const auto unlisted = [&](std::int32_t rate) { return std::find(order.begin(), order.end(), rate) == order.end(); };
    for (const std::int32_t rate : rates) {
        if (rate > kModuleDefault && unlisted(rate))
            order.push_back(rate);
    }
    for (auto rate = rates.rbegin(); rate != rates.rend(); ++rate) {
        if (*rate < kModuleDefault && unlisted(*rate))
            order.push_back(*rate);
    }
    return order;
}

std::vector<LineParity> ParitiesOf(const std::string& option)
{
    if (option == "all")
        return {LineParity::None, LineParity::Even, LineParity::Odd};
    return {ParityOf(option)};
}

std::vector<std::int32_t> StopBitsOf(const std::string& option)
{
    if (option == "all")
        return {1, 2};
    return {option == "2" ? 2 : 1};
}

double Ms(microseconds elapsed)
{
    return static_cast<double>(elapsed.count()) / 1000.0;
}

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

// The value at a fraction of the sorted samples (nearest rank).
double Percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(samples.size())));
    return samples[std::min(samples.size(), std::max<std::size_t>(rank, 1)) - 1];
}

// A line as detect reports it: each setting a JSON value, null when not known.
struct FoundLine {
    Json baud;
    Json parity;
    Json stopBits;
};

FoundLine LineTried(const LinkLine& line)
{
    return {line.baud, ParityName(line.parity), line.stopBits};
}

// The line the module says it runs at, from its own registers. Behind a serial device
// server that is what the server must be set to; the rates tried there are all the
// server's own, whatever they were.
FoundLine LineTheModuleReports(ModbusMaster& master)
{
    ModuleSession session(master, 0, false);
    const std::vector<ReadOutcome> reads =
        session.readMany({FindParameter("baud"), FindParameter("parity"), FindParameter("stop-bits")});
    const auto text = [&](std::size_t i) -> std::optional<std::string> {
        return reads[i].failure ? std::nullopt : reads[i].reading.text;
    };
    FoundLine line;
    if (const auto baud = text(0))
        line.baud = !baud->empty() && baud->find_first_not_of("0123456789") == std::string::npos ? Json(std::stoi(*baud))
                                                                                                  : Json(*baud);
    if (const auto parity = text(1)) // "NONE", "ODD", "EVEN"
        line.parity = ParityName(ParityOf(*parity));
    if (const auto stopBits = text(2)) { // "1.0", "1.5", "2.0"
        const std::map<std::string, Json> numbers = {{"1.0", 1}, {"1.5", 1.5}, {"2.0", 2}};
        const auto number = numbers.find(*stopBits);
        line.stopBits = number != numbers.end() ? number->second : Json(*stopBits);
    }
    return line;
}

std::string CellOf(const Json& value)
{
    if (value.is_null())
        return "-";
    return value.is_string() ? value.get<std::string>() : value.dump();
}

} // namespace

ExitCode RunDetect(CliEnv& env, const CommonOptions& options)
{
    std::vector<std::string> ports = options.ports;
    if (ports.empty()) {
        for (int n = 1; n <= 16; ++n)
            ports.push_back("COM" + std::to_string(n));
    }
    std::vector<LinkLine> lines;
    for (const std::int32_t rate : DetectRates()) {
        for (const LineParity parity : ParitiesOf(options.parity)) {
            for (const std::int32_t stopBits : StopBitsOf(options.stopBits))
                lines.push_back(LinkLine{rate, parity, stopBits});
        }
    }

    struct Find {
        std::string port;
        FoundLine line;
        std::optional<std::uint16_t> id;
    };
    CommonOptions probing = options;
    probing.retries = 0; // a rate that does not answer at once is the wrong rate

    if (!DescriptorsSuffice(env, ports.size()))
        return ExitCode::Usage;
    // Every port at once, each line in turn, until a port finds the module.
    PortRunner runner(env.session(), ports);
    runner.countSteps("detect", lines.size());
    const auto results = runner.run<std::optional<Find>>([&](PortJob& job) -> std::optional<Find> {
        const std::string& port = job.port();
        // Opened once, at the first line it takes; each line after it is set on the
        // open port, so that no other program can take the port between two rates.
        std::unique_ptr<Link> link;
        const auto deviceGone = [&job, &port] {
            job.failure = Failure{FailureKind::Port, port + ": the device is gone"};
            job.passOverTheRest();
            return std::nullopt;
        };
        for (std::size_t i = 0; i < lines.size() && !job.runEnded() && !job.interrupted(); ++i) {
            const bool opening = !link;
            if (opening) {
                LinkOpening opening = env.links.open(port, lines[i]);
                if (!opening.link) {
                    // A rate the port cannot take is passed over; a port that does not
                    // open at all is done.
                    if (opening.error == LinkOpenError::Refused) {
                        job.stepDone();
                        continue;
                    }
                    job.failure = Failure{FailureKind::Port, OpeningProblem(port, opening)};
                    job.passOverTheRest();
                    return std::nullopt;
                }
                link = std::move(opening.link);
            } else if (!link->applyLine(lines[i].settings())) {
                job.stepDone();
                if (link->gone())
                    return deviceGone();
                continue; // a rate the port cannot take
            } else {
                link->flush(); // what came at the line before
            }
            ModbusMaster master(*link, env.clock, lines[i], TimingOf(probing), FramesToEvents(env.session(), probing, port));
            // A reply at the rate tried before is noise at this one: the line was settled
            // once, at its opening.
            if (!opening)
                master.continueOnSettledLine();
            const Exchange x = master.transact(IdRead(0));
            job.stepDone();
            if (x.outcome == ExchangeOutcome::DeviceGone)
                return deviceGone();
            // Behind a serial device server or a gateway every rate tried is the
            // server's: one probe tells, and the module itself says its line.
            const bool atServersLine = !link->busRunsAtGivenLine();
            if (x.moduleAnswered()) {
                job.endRun();
                return Find{port, atServersLine ? LineTheModuleReports(master) : LineTried(lines[i]), IdOf(x)};
            }
            if (atServersLine) {
                job.passOverTheRest();
                return std::nullopt;
            }
        }
        return std::nullopt;
    });

    // The first port in the given order that found the module; a port that did not
    // open is an error only where it was asked for (or with -v).
    std::optional<Find> find;
    std::size_t unopened = 0;
    for (const auto& [port, failure, found] : results) {
        if (failure) {
            ++unopened;
            if (options.verbose || !options.ports.empty())
                env.output.error(failure->message);
            else
                env.output.failed(failure->message);
        }
        if (found && !find)
            find = found;
    }
    if (!find) {
        if (unopened == ports.size())
            return ExitCode::Port; // each one said why
        env.output.error("no module answered on " + ports.front() + (ports.size() > 1 ? " to " + ports.back() : "") +
                         (runner.interrupted() ? " at the rates tried before Ctrl-C" : " at any rate tried"));
        return ExitCode::NoReply;
    }
    const Json id = find->id ? Json(*find->id) : Json(nullptr);
    const Json document = {{"port", find->port},
                           {"baud", find->line.baud},
                           {"parity", find->line.parity},
                           {"stop-bits", find->line.stopBits},
                           {"id", id}};
    const Table table{{"port", "baud", "parity", "stop bits", "id"},
                      {{find->port, CellOf(find->line.baud), CellOf(find->line.parity), CellOf(find->line.stopBits),
                        CellOf(id)}}};
    env.output.result(document, table);
    return ExitCode::Ok;
}

ExitCode RunScan(CliEnv& env, const CommonOptions& options, const ScanOptions& scan)
{
    struct Station {
        int address = 0;
        std::optional<std::uint16_t> id;
        std::string note; // how a module without an ID answered
    };
    if (!DescriptorsSuffice(env, PortsOf(options).size()))
        return ExitCode::Usage;
    // On one port, one station after another, until Ctrl-C.
    PortRunner runner(env.session(), PortsOf(options));
    runner.countSteps("scan", static_cast<std::size_t>(scan.to - scan.from + 1));
    int lastAsked = scan.from - 1; // on any port: what "no station answered" covers
    std::mutex lastAskedMutex;
    const auto results = runner.run<std::vector<Station>>([&](PortJob& job) {
        std::vector<Station> stations;
        auto bus = job.open(options);
        if (!bus)
            return stations;
        for (int address = scan.from; address <= scan.to; ++address) {
            if (job.interrupted()) {
                job.passOverTheRest();
                break;
            }
            {
                const std::lock_guard<std::mutex> lock(lastAskedMutex);
                lastAsked = std::max(lastAsked, address);
            }
            const Exchange x = bus->master->transact(IdRead(static_cast<std::uint8_t>(address)));
            job.stepDone();
            if (x.outcome == ExchangeOutcome::DeviceGone) {
                job.failure = Failure{FailureKind::Port, job.port() + ": the device is gone"};
                job.passOverTheRest();
                break;
            }
            // A refusal still says that a module is there; a gateway's refusal for it
            // says that none is.
            if (x.moduleAnswered())
                stations.push_back({address, IdOf(x), x.describe()});
        }
        return stations;
    });

    const bool several = results.size() > 1;
    ExitCode code = ExitCode::Ok;
    Json stations = Json::array();
    Table table{several ? std::vector<std::string>{"port", "address", "id"} : std::vector<std::string>{"address", "id"},
                {}};
    for (const auto& [port, failure, found] : results) {
        if (failure) {
            env.output.error(failure->message);
            Remember(code, ExitCodeOf(failure->kind));
        }
        for (const Station& station : found) {
            Json entry = {{"address", station.address}, {"id", station.id ? Json(*station.id) : Json(nullptr)}};
            std::vector<std::string> row{std::to_string(station.address),
                                         station.id ? std::to_string(*station.id) : "- (" + station.note + ")"};
            if (several) {
                entry["port"] = port;
                row.insert(row.begin(), port);
            }
            stations.push_back(entry);
            table.rows.push_back(row);
        }
    }
    env.output.result({{"stations", stations}}, table);
    if (stations.empty() && code == ExitCode::Ok) {
        if (lastAsked < scan.from) {
            env.output.error("no station was asked: Ctrl-C came first");
            return ExitCode::NoReply;
        }
        env.output.error("no station answered from " + std::to_string(scan.from) + " to " + std::to_string(lastAsked) +
                         " at " + LineText(LineOf(options)) + (runner.interrupted() ? " (Ctrl-C ended the scan)" : ""));
        return ExitCode::NoReply;
    }
    return code;
}

namespace {

// 64 bits on every system: a soak at --interval 0 makes 2^31 reads in weeks, and a
// long is 32 bits on Windows.
struct WatchTally {
    std::int64_t rounds = 0;
    std::int64_t reads = 0;
    std::int64_t failures = 0;
    // Replies that came after their request had timed out, dropped: a module slower
    // than --timeout, whose reads then fail as "no reply".
    std::int64_t lateReplies = 0;
    std::vector<double> latencies;
    Json roundDocuments = Json::array();
    ExitCode code = ExitCode::Ok;
    std::optional<Failure> lastFailure; // said again at the end
    std::optional<std::string> failing; // the failure said last, while reads keep failing so
    bool gone = false;                  // the rounds ended because the device went away
};

// A read's failure, said when it differs from the one before it on the port, so that a
// module that stops answering is heard at once and not once a round.
void NoteFailure(CliEnv& env, const std::string& port, const Failure& failure, WatchTally& tally)
{
    if (tally.failing != failure.message)
        env.output.error(port + ": " + failure.message);
    tally.failing = failure.message;
    tally.lastFailure = failure;
}

// Rounds on one port until the count, Ctrl-C, or a device that is gone.
// Its rounds are said as they come, and so is a port that does not open: a watch
// runs until Ctrl-C, and the operator should not wait for the end to hear of it.
WatchTally WatchPort(CliEnv& env, const CommonOptions& options, const WatchOptions& watch,
                     const std::vector<const Parameter*>& chosen, bool portColumn, PortJob& job)
{
    WatchTally tally;
    const std::string& port = job.port();
    auto bus = job.open(options);
    if (!bus) {
        env.output.error(job.failure->message);
        tally.code = ExitCodeOf(job.failure->kind);
        return tally;
    }
    ModuleSession session(*bus->master, options.address, watch.wideAd, &job.cancellation());
    const microseconds interval(static_cast<std::int64_t>(std::llround(watch.intervalSeconds * 1e6)));
    auto nextRound = env.clock.steadyNow();
    bool gone = false;
    while (!gone && !job.interrupted() && (!watch.count || tally.rounds < *watch.count)) {
        std::vector<std::string> fields{IsoTimestamp(env.clock.wallNow())};
        if (portColumn)
            fields.push_back(port);
        Json values = Json::object();
        bool cutShort = false; // by Ctrl-C: the round is neither shown nor counted
        for (const Parameter* p : chosen) {
            const ReadOutcome read = session.read(*p);
            if (read.failure && read.failure->kind == FailureKind::Interrupted) {
                cutShort = true;
                break;
            }
            ++tally.reads;
            const bool ad = p->kind == ParameterKind::AdReading;
            if (read.failure) {
                ++tally.failures;
                gone = gone || read.failure->kind == FailureKind::Port;
                Remember(tally.code, ExitCodeOf(read.failure->kind));
                NoteFailure(env, port, *read.failure, tally);
                fields.emplace_back("");
                if (ad)
                    fields.emplace_back("");
                values[std::string(p->name)] = {{"error", read.failure->message},
                                                {"exit-code", static_cast<int>(ExitCodeOf(read.failure->kind))}};
                continue;
            }
            tally.failing.reset();
            tally.latencies.push_back(Ms(read.exchange.elapsed));
            fields.push_back(read.reading.text.value_or(""));
            if (ad)
                fields.push_back(read.reading.converted.value_or(""));
            Json entry = {{"text", read.reading.text ? Json(*read.reading.text) : Json(nullptr)}};
            if (ad)
                entry["converted"] = read.reading.converted ? Json(*read.reading.converted) : Json(nullptr);
            entry["raw"] = read.reading.raw;
            values[std::string(p->name)] = entry;
        }
        if (cutShort)
            break;
        ++tally.rounds;
        if (env.output.json()) {
            Json round = {{"time", fields.front()}, {"values", values}};
            if (portColumn)
                round["port"] = port;
            tally.roundDocuments.push_back(round);
        } else {
            std::string line;
            for (const auto& field : fields)
                line += (line.empty() ? "" : ",") + CsvField(field);
            env.output.resultLine(line);
        }

        // Rounds start an interval apart; a round that overran starts the next at once.
        nextRound += interval;
        while (!job.interrupted() && env.clock.steadyNow() < nextRound) {
            const auto left = std::chrono::duration_cast<microseconds>(nextRound - env.clock.steadyNow());
            env.clock.sleepFor(std::min<microseconds>(left, std::chrono::milliseconds(100)));
        }
        if (env.clock.steadyNow() > nextRound)
            nextRound = env.clock.steadyNow();
    }
    tally.gone = gone;
    tally.lateReplies = bus->master->lateReplies();
    return tally;
}

} // namespace

ExitCode RunWatch(CliEnv& env, const CommonOptions& options, const WatchOptions& watch)
{
    std::vector<const Parameter*> chosen;
    for (const std::string& name : watch.names) {
        const Parameter* p = FindParameter(name);
        if (!p || !IsReadable(*p)) {
            env.output.error("cannot watch " + name + "; `velt4410-cli list` shows the parameters");
            return ExitCode::Usage;
        }
        chosen.push_back(p);
    }
    const std::vector<std::string> ports = PortsOf(options);
    const bool several = ports.size() > 1;
    if (!DescriptorsSuffice(env, ports.size()))
        return ExitCode::Usage;

    std::vector<std::string> header{"time"};
    if (several)
        header.emplace_back("port");
    for (const Parameter* p : chosen) {
        header.emplace_back(p->name);
        if (p->kind == ParameterKind::AdReading)
            header.push_back(std::string(p->name) + " signal");
    }
    if (!env.output.json()) {
        std::string line;
        for (const auto& field : header)
            line += (line.empty() ? "" : ",") + CsvField(field);
        env.output.resultLine(line);
    }

    const auto started = env.clock.steadyNow();
    PortRunner runner(env.session(), ports);
    auto tallies = runner.run<WatchTally>(
        [&](PortJob& job) { return WatchPort(env, options, watch, chosen, several, job); });

    // The summary counts what the rounds counted, all ports together.
    ExitCode code = ExitCode::Ok;
    WatchTally all;
    for (auto& [port, failure, tally] : tallies) {
        Remember(code, tally.code);
        all.rounds += tally.rounds;
        all.reads += tally.reads;
        all.failures += tally.failures;
        all.lateReplies += tally.lateReplies;
        all.latencies.insert(all.latencies.end(), tally.latencies.begin(), tally.latencies.end());
        for (auto& round : tally.roundDocuments)
            all.roundDocuments.push_back(std::move(round));
    }
    const double p50 = Percentile(all.latencies, 0.50);
    const double p99 = Percentile(all.latencies, 0.99);
    const double seconds = Ms(std::chrono::duration_cast<microseconds>(env.clock.steadyNow() - started)) / 1000;
    const double perSecond = seconds > 0 ? static_cast<double>(all.reads) / seconds : 0;
    if (env.output.json()) {
        env.output.result({{"rounds", all.roundDocuments},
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
    for (const auto& [port, failure, tally] : tallies) {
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

namespace {

// One request as given, and whatever comes back.
ExitCode RawExchange(CliEnv& env, Bus& bus, const ByteArray& request)
{
    const Exchange x = bus.master->transact(request);
    const auto failure = FailureOf(x, "reply");
    Json document = {{"request", BytesToHex(request)},
                     {"reply", BytesToHex(x.reply)},
                     {"outcome", x.describe()},
                     {"ms", Ms(x.elapsed)}};
    if (failure)
        env.output.failed(failure->message);
    const Table table{{},
                      {{"sent", BytesToHex(request)}, {"received", BytesToHex(x.reply)}, {"result", x.describe()}}};
    env.output.result(document, table);
    return failure ? ExitCodeOf(failure->kind) : ExitCode::Ok;
}

} // namespace

ExitCode RunRaw(CliEnv& env, const CommonOptions& options, const std::string& hexText)
{
    // "01 03 00 28 00 01", "01  03", or "010300280001": bytes as hex pairs.
    std::string compact;
    for (const char c : hexText) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            compact += c;
    }
    std::string spaced;
    for (std::size_t i = 0; i < compact.size(); i += 2)
        spaced += (spaced.empty() ? "" : " ") + compact.substr(i, 2);
    const auto bytes = compact.size() % 2 == 0 ? HexToBytes(spaced, " ") : std::nullopt;
    if (!bytes || bytes->size() < 2) {
        env.output.error("raw takes at least an address and a function as hex bytes, e.g. 01 03 00 28 00 01; "
                        "the CRC is added");
        return ExitCode::Usage;
    }
    const ByteArray request = AppendCRC(*bytes);
    if (WritesEveryStation(request) && !options.allStations) {
        env.output.error(StationZeroRefusal("raw " + BytesToHex({request[1]})));
        return ExitCode::Usage;
    }
    return RunOnFirstPort(env, options, [&](PortJob& job, Bus& bus) {
        if (job.interrupted())
            return ExitCode::Interrupted; // nothing sent
        return RawExchange(env, bus, request);
    });
}

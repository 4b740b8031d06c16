// detect, scan, watch and raw: the subcommands that search a bus or keep talking.

#include "Cli.h"
#include "ModuleSession.h"
#include "Parameters.h"
#include "module/ModuleRegisters.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iomanip>
#include <mutex>
#include <sstream>

namespace {

using std::chrono::microseconds;

// Rates a PC can set, from the window's list, the likeliest first: the module's
// default, then the usual fast and slow rates.
constexpr std::int32_t kDetectRates[] = {9600, 19200, 115200, 38400, 57600, 4800, 2400, 1200, 600, 300};

// The probe every module answers: a read of the hardware ID at station 0.
ByteArray IdRead(std::uint8_t station)
{
    return AppendCRC({station, module::kReadHolding, 0x00, static_cast<std::uint8_t>(module::kHardwareId), 0x00, 0x01});
}

std::optional<std::uint16_t> IdOf(const Exchange& x)
{
    if (x.outcome != ExchangeOutcome::Answer || x.reply.size() < 5)
        return std::nullopt;
    return static_cast<std::uint16_t>(x.reply[3] << 8 | x.reply[4]);
}

std::vector<LinkParity> ParitiesOf(const std::string& option)
{
    if (option == "all")
        return {LinkParity::None, LinkParity::Even, LinkParity::Odd};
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

} // namespace

ExitCode RunDetect(CliEnv& env, const CommonOptions& options)
{
    std::vector<std::string> ports = options.ports;
    if (ports.empty()) {
        for (int n = 1; n <= 16; ++n)
            ports.push_back("COM" + std::to_string(n));
    }
    std::vector<LinkLine> lines;
    for (const std::int32_t rate : kDetectRates) {
        for (const LinkParity parity : ParitiesOf(options.parity)) {
            for (const std::int32_t stopBits : StopBitsOf(options.stopBits))
                lines.push_back(LinkLine{rate, parity, stopBits});
        }
    }

    struct Find {
        std::string port;
        LinkLine line;
        std::optional<std::uint16_t> id;
    };
    std::mutex mutex;
    std::optional<Find> find;
    std::atomic<bool> found{false};
    std::atomic<std::size_t> done{0};
    const std::size_t total = ports.size() * lines.size();
    CommonOptions probing = options;
    probing.retries = 0; // a rate that does not answer at once is the wrong rate

    std::vector<std::function<void()>> jobs;
    for (const std::string& port : ports) {
        jobs.push_back([&, port] {
            for (std::size_t i = 0; i < lines.size() && !found; ++i) {
                LinkOpening opening = env.links.open(port, lines[i]);
                if (!opening.link) {
                    // A rate the port cannot take is passed over; a port that does not
                    // open at all is done.
                    if (opening.error == LinkOpenError::Refused) {
                        ++done;
                        continue;
                    }
                    if (options.verbose || !options.ports.empty())
                        env.output.note(port + ": " + opening.message);
                    done += lines.size() - i;
                    env.output.progress("detect", done, total);
                    return;
                }
                ModbusMaster master(*opening.link, env.clock, lines[i], TimingOf(probing),
                                    FrameLog(env, probing, port));
                const Exchange x = master.transact(IdRead(0));
                env.output.progress("detect", ++done, total);
                if (x.outcome == ExchangeOutcome::Answer || x.outcome == ExchangeOutcome::Exception) {
                    const std::lock_guard<std::mutex> lock(mutex);
                    if (!find)
                        find = Find{port, lines[i], IdOf(x)};
                    found = true;
                    return;
                }
            }
        });
    }
    env.console.runInParallel(jobs);
    env.output.endProgress();

    if (!find) {
        env.output.note("no module answered on " + ports.front() + (ports.size() > 1 ? " to " + ports.back() : "") +
                        " at any rate tried");
        return ExitCode::NoReply;
    }
    const Json document = {{"port", find->port},
                           {"baud", find->line.baud},
                           {"parity", ParityName(find->line.parity)},
                           {"stop-bits", find->line.stopBits},
                           {"id", find->id ? Json(*find->id) : Json(nullptr)}};
    const Table table{{"port", "baud", "parity", "stop bits", "id"},
                      {{find->port, std::to_string(find->line.baud), ParityName(find->line.parity),
                        std::to_string(find->line.stopBits), find->id ? std::to_string(*find->id) : "-"}}};
    env.output.result(document, table);
    return ExitCode::Ok;
}

ExitCode RunScan(CliEnv& env, const CommonOptions& options, const ScanOptions& scan)
{
    ExitCode code = ExitCode::Ok;
    auto bus = OpenFirstPort(env, options, code);
    if (!bus)
        return code;

    Json stations = Json::array();
    Table table{{"address", "id"}, {}};
    const std::size_t total = static_cast<std::size_t>(scan.to - scan.from + 1);
    for (int address = scan.from; address <= scan.to; ++address) {
        const Exchange x = bus->master->transact(IdRead(static_cast<std::uint8_t>(address)));
        env.output.progress("scan", static_cast<std::size_t>(address - scan.from + 1), total);
        if (x.outcome == ExchangeOutcome::DeviceGone) {
            env.output.endProgress();
            env.output.note(bus->port + ": the device is gone");
            return ExitCode::Port;
        }
        // A refusal still says that a module is there.
        if (x.outcome != ExchangeOutcome::Answer && x.outcome != ExchangeOutcome::Exception)
            continue;
        const auto id = IdOf(x);
        stations.push_back({{"address", address}, {"id", id ? Json(*id) : Json(nullptr)}});
        table.rows.push_back({std::to_string(address), id ? std::to_string(*id) : "- (" + x.describe() + ")"});
    }
    env.output.endProgress();
    env.output.result({{"stations", stations}}, table);
    if (stations.empty()) {
        env.output.note("no station answered from " + std::to_string(scan.from) + " to " + std::to_string(scan.to) +
                        " at " + LineText(LineOf(options)));
        return ExitCode::NoReply;
    }
    return ExitCode::Ok;
}

ExitCode RunWatch(CliEnv& env, const CommonOptions& options, const WatchOptions& watch)
{
    std::vector<const Parameter*> chosen;
    for (const std::string& name : watch.names) {
        const Parameter* p = FindParameter(name);
        if (!p || !IsReadable(*p)) {
            env.output.note("cannot watch " + name + "; `velt4410-cli list` shows the parameters");
            return ExitCode::Usage;
        }
        chosen.push_back(p);
    }
    ExitCode code = ExitCode::Ok;
    auto bus = OpenFirstPort(env, options, code);
    if (!bus)
        return code;
    ModuleSession session(*bus->master, options.address, watch.wideAd);

    std::vector<std::string> header{"time"};
    for (const Parameter* p : chosen) {
        header.emplace_back(p->name);
        if (p->kind == ParameterKind::AdReading)
            header.push_back(std::string(p->name) + " signal");
    }
    const auto csv = [](const std::vector<std::string>& fields) {
        std::string line;
        for (const auto& field : fields)
            line += (line.empty() ? "" : ",") + CsvField(field);
        return line;
    };
    if (!env.output.json())
        env.output.resultLine(csv(header));

    long rounds = 0;
    long reads = 0;
    long failures = 0;
    std::vector<double> latencies;
    Json roundsJson = Json::array();
    const microseconds interval(static_cast<std::int64_t>(std::llround(watch.intervalSeconds * 1e6)));
    const auto watchStarted = env.clock.steadyNow();
    auto nextRound = watchStarted;
    bool gone = false;
    while (!gone && !env.console.interrupted() && (!watch.count || rounds < *watch.count)) {
        const auto started = env.clock.wallNow();
        std::vector<std::string> fields{IsoTimestamp(started)};
        Json values = Json::object();
        for (const Parameter* p : chosen) {
            const ReadOutcome read = session.read(*p);
            ++reads;
            if (read.failure) {
                ++failures;
                gone = gone || read.failure->code == ExitCode::Port;
                Remember(code, read.failure->code);
                fields.emplace_back("");
                if (p->kind == ParameterKind::AdReading)
                    fields.emplace_back("");
                values[std::string(p->name)] = {{"error", read.failure->message}};
                continue;
            }
            latencies.push_back(Ms(read.exchange.elapsed));
            fields.push_back(read.reading.text.value_or(""));
            if (p->kind == ParameterKind::AdReading)
                fields.push_back(read.reading.converted.value_or(""));
            values[std::string(p->name)] = {{"text", read.reading.text ? Json(*read.reading.text) : Json(nullptr)},
                                            {"raw", read.reading.raw}};
        }
        ++rounds;
        if (env.output.json())
            roundsJson.push_back({{"time", fields.front()}, {"values", values}});
        else
            env.output.resultLine(csv(fields));

        // Rounds start an interval apart; a round that overran starts the next at once.
        nextRound += interval;
        while (!env.console.interrupted() && env.clock.steadyNow() < nextRound) {
            const auto left = std::chrono::duration_cast<microseconds>(nextRound - env.clock.steadyNow());
            env.clock.sleepFor(std::min<microseconds>(left, std::chrono::milliseconds(100)));
        }
        if (env.clock.steadyNow() > nextRound)
            nextRound = env.clock.steadyNow();
    }

    const double p50 = Percentile(latencies, 0.50);
    const double p99 = Percentile(latencies, 0.99);
    const double seconds = Ms(std::chrono::duration_cast<microseconds>(env.clock.steadyNow() - watchStarted)) / 1000;
    const double perSecond = seconds > 0 ? static_cast<double>(reads) / seconds : 0;
    if (env.output.json()) {
        env.output.result({{"rounds", roundsJson},
                           {"summary",
                            {{"rounds", rounds},
                             {"reads", reads},
                             {"failures", failures},
                             {"seconds", seconds},
                             {"reads-per-second", perSecond},
                             {"latency-ms", {{"p50", p50}, {"p99", p99}}}}}},
                          {});
    }
    env.output.note(std::to_string(rounds) + " rounds, " + std::to_string(reads) + " reads, " +
                    std::to_string(failures) + " failed in " + MsText(seconds) + " s (" + MsText(perSecond) +
                    " reads/s); latency p50 " + MsText(p50) + " ms, p99 " + MsText(p99) + " ms");
    // Ctrl-C is how a watch ends: a clean end.
    return code;
}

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
        env.output.note("raw takes at least an address and a function as hex bytes, e.g. 01 03 00 28 00 01; "
                        "the CRC is added");
        return ExitCode::Usage;
    }
    ExitCode code = ExitCode::Ok;
    auto bus = OpenFirstPort(env, options, code);
    if (!bus)
        return code;
    const ByteArray request = AppendCRC(*bytes);
    const Exchange x = bus->master->transact(request);
    const auto failure = FailureOf(x, "reply");
    Json document = {{"request", BytesToHex(request)},
                     {"reply", BytesToHex(x.reply)},
                     {"outcome", x.describe()},
                     {"ms", Ms(x.elapsed)}};
    if (failure)
        document["exit-code"] = static_cast<int>(failure->code);
    const Table table{{"", ""},
                      {{"sent", BytesToHex(request)}, {"received", BytesToHex(x.reply)}, {"result", x.describe()}}};
    env.output.result(document, table);
    return failure ? failure->code : ExitCode::Ok;
}

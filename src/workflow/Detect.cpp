#include "Detect.h"

#include "module/Parameters.h"
#include "session/ModuleSession.h"
#include "session/PortJobs.h"

#include <algorithm>
#include <map>
#include <memory>

namespace {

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

// Every line tried, in order: each rate at each parity and number of stop bits asked for.
std::vector<LinkLine> DetectLines(const BusOptions& options)
{
    std::vector<LinkLine> lines;
    for (const std::int32_t rate : DetectRates()) {
        for (const LineParity parity : ParitiesOf(options.parity)) {
            for (const std::int32_t stopBits : StopBitsOf(options.stopBits))
                lines.push_back(LinkLine{rate, parity, stopBits});
        }
    }
    return lines;
}

FoundLine LineTried(const LinkLine& line)
{
    return {line.baud, ParityName(line.parity), line.stopBits};
}

// The line the module says it runs at, from its own registers. Behind a serial device
// server that is what the server must be set to; the rates tried there are all the
// server's own, whatever they were. Once cancelled, nothing more is asked, and the line
// is not known.
FoundLine LineTheModuleReports(ModbusMaster& master, const Cancellation& cancellation)
{
    ModuleSession session(master, 0, false, &cancellation);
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

// One port's search: each line in turn until the module answers, another port found
// it, or the run is cancelled.
std::optional<DetectFind> SearchPort(const SessionEnv& env, const BusOptions& probing,
                                     const std::vector<LinkLine>& lines, DetectEvents& events, PortJob& job)
{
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
        ModbusMaster master(*link, env.clock, lines[i], TimingOf(probing), FramesToEvents(env, probing, port));
        // A reply at the rate tried before is noise at this one: the line was settled
        // once, at its opening.
        if (!opening)
            master.continueOnSettledLine();
        const Exchange x = master.transact(IdRead(0));
        job.stepDone();
        events.lineTried(port, lines[i], x.moduleAnswered());
        if (x.outcome == ExchangeOutcome::DeviceGone)
            return deviceGone();
        // Behind a serial device server or a gateway every rate tried is the
        // server's: one probe tells, and the module itself says its line.
        const bool atServersLine = !link->busRunsAtGivenLine();
        if (x.moduleAnswered()) {
            job.endRun();
            const FoundLine line =
                atServersLine ? LineTheModuleReports(master, job.cancellation()) : LineTried(lines[i]);
            DetectFind find{port, line, IdOf(x)};
            events.found(find);
            return find;
        }
        if (atServersLine) {
            job.passOverTheRest();
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> DetectPorts(const BusOptions& options)
{
    std::vector<std::string> ports = options.ports;
    if (ports.empty()) {
        for (int n = 1; n <= 16; ++n)
            ports.push_back("COM" + std::to_string(n));
    }
    return ports;
}

DetectResult Detect(const SessionEnv& env, const BusOptions& options, const DetectSettings& settings,
                    DetectEvents& events)
{
    const std::vector<LinkLine> lines = DetectLines(options);
    BusOptions probing = options;
    probing.retries = 0; // a rate that does not answer at once is the wrong rate

    PortRunner runner(env, settings.ports);
    runner.countSteps("detect", lines.size());
    const auto searches = runner.run<std::optional<DetectFind>>(
        [&](PortJob& job) { return SearchPort(env, probing, lines, events, job); });

    DetectResult result;
    for (const auto& [port, failure, found] : searches) {
        if (failure)
            result.portFailures.push_back(*failure);
        if (found && !result.find)
            result.find = found;
    }
    if (result.find)
        return result;
    const std::vector<std::string>& ports = settings.ports;
    if (ports.empty()) {
        result.failure = Failure{FailureKind::NoReply, "no port to look on"};
        return result;
    }
    if (result.portFailures.size() == ports.size()) {
        result.failure = result.portFailures.front();
        return result;
    }
    result.failure = Failure{FailureKind::NoReply,
                             "no module answered on " + ports.front() +
                                 (ports.size() > 1 ? " to " + ports.back() : "") +
                                 (runner.interrupted() ? " at the rates tried before it was interrupted" : " at any rate tried")};
    return result;
}

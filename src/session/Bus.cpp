/*
 * Turns bus options into line settings, timing and a port list, and opens a bus: a link from the
 * session environment plus a ModbusMaster driving it. OpenBus reports a failed opening as a Port
 * failure whose message names the port once. UseLine keeps the master when the line prints the
 * same; otherwise it reapplies the settings and builds a new master. Verbose options send frames
 * and echo decisions to the session's events, tagged with the port.
 */
#include "Bus.h"

#include "module/Text.h"
#include "module/ValueLists.h"

#include <cctype>

LineParity ParityOf(const std::string& name)
{
    // Case-insensitive; any other name, including "mark", "space" and the empty string, gives
    // None.
    const std::string lower = ToLower(name);
    if (lower == "odd")
        return LineParity::Odd;
    if (lower == "even")
        return LineParity::Even;
    return LineParity::None;
}

std::string ParityName(LineParity parity)
{
    switch (parity) {
    case LineParity::Odd:
        return "odd";
    case LineParity::Even:
        return "even";
    case LineParity::Mark:
        return "mark";
    case LineParity::Space:
        return "space";
    case LineParity::None:
        break;
    }
    return "none";
}

std::vector<std::int32_t> PcBaudRates()
{
    std::vector<std::int32_t> rates;
    for (const value_lists::BaudRate& baud : value_lists::BaudRates()) {
        if (baud.pcCanSet)
            rates.push_back(baud.rate);
    }
    return rates;
}

std::string PcBaudRatesText()
{
    std::string text;
    // The separator goes only between rates, so a single rate gives just its number.
    for (const std::int32_t rate : PcBaudRates())
        text += (text.empty() ? "" : ", ") + std::to_string(rate);
    return text;
}

std::vector<std::string> PortsOf(const BusOptions& options)
{
    // With no ports given, the single default port is used.
    return options.ports.empty() ? std::vector<std::string>{kDefaultPort} : options.ports;
}

LinkLine LineOf(const BusOptions& options)
{
    LinkLine line;
    line.baud = options.baud;
    line.parity = ParityOf(options.parity);
    // Only the text "2" selects two stop bits; any other text gives one.
    line.stopBits = options.stopBits == "2" ? 2 : 1;
    return line;
}

MasterTiming TimingOf(const BusOptions& options)
{
    MasterTiming timing;
    timing.response = std::chrono::milliseconds(options.timeoutMs);
    timing.gap = std::chrono::milliseconds(options.gapMs);
    timing.retries = options.retries;
    return timing;
}

std::string LineText(const LinkLine& line)
{
    // "9600 8N1": the parity's initial.
    const auto parity = static_cast<char>(std::toupper(static_cast<unsigned char>(ParityName(line.parity)[0])));
    // The data bits are always written as 8; mark prints as M and none as N.
    return std::to_string(line.baud) + " 8" + parity + std::to_string(line.stopBits);
}

FrameObserver FramesToEvents(const SessionEnv& env, const BusOptions& options, const std::string& port)
{
    if (!options.verbose)
        return {};
    // The lambda holds env.events by reference, so env must outlive the master that keeps it.
    // Without verbose the observer is empty.
    return [&events = env.events, port](const FrameEvent& event) { events.frame(port, event); };
}

std::string OpeningProblem(const std::string& port, const LinkOpening& opening)
{
    // The message names the device; a COM number is said too, unless it is the same.
    return opening.message.rfind(port, 0) == 0 ? opening.message : port + ": " + opening.message;
}

std::variant<Bus, Failure> OpenBus(const SessionEnv& env, const BusOptions& options, const std::string& port,
                                   const LinkLine& line)
{
    LinkOpening opening = env.links.open(port, line);
    if (!opening.link)
        return Failure{FailureKind::Port, OpeningProblem(port, opening)};

    Bus bus;
    bus.port = port;
    bus.link = std::move(opening.link);
    bus.master =
        std::make_unique<ModbusMaster>(*bus.link, env.clock, line, TimingOf(options), FramesToEvents(env, options, port));
    if (options.verbose) {
        bus.master->onEchoDecided([&events = env.events, port](bool echoes) { events.echoDecided(port, echoes); });
    }
    return bus;
}

bool UseLine(const SessionEnv& env, const BusOptions& options, Bus& bus, const LinkLine& line)
{
    // Settings that print alike, such as "9600 8N1", count as the same line, and the current
    // master is kept.
    if (LineText(bus.master->line()) == LineText(line))
        return true;
    // When applying fails, the old master and its line stay in place.
    if (!bus.link->applyLine(line.settings()))
        return false;
    bus.master =
        std::make_unique<ModbusMaster>(*bus.link, env.clock, line, TimingOf(options), FramesToEvents(env, options, bus.port));
    return true;
}

// The line settings the subcommands take, opening a port for them, and the frame log
// of -v.

#include "Cli.h"
#include "module/ValueLists.h"

#include <cctype>

LineParity ParityOf(const std::string& name)
{
    // Matching ignores case; any other name, including "mark", "space" or an empty string, gives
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
    // None, and any value outside the listed cases, reaches the final return of "none".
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
    // Keeps value_lists order, dropping only the rates a PC cannot set.
    for (const value_lists::BaudRate& baud : value_lists::BaudRates()) {
        if (baud.pcCanSet)
            rates.push_back(baud.rate);
    }
    return rates;
}

std::string PcBaudRatesText()
{
    std::string text;
    // Comma-separated, as in "9600, 19200"; the text is empty when no rate qualifies.
    for (const std::int32_t rate : PcBaudRates())
        text += (text.empty() ? "" : ", ") + std::to_string(rate);
    return text;
}

std::vector<std::string> PortsOf(const CommonOptions& options)
{
    return options.ports.empty() ? std::vector<std::string>{kDefaultPort} : options.ports;
}

LinkLine LineOf(const CommonOptions& options)
{
    LinkLine line;
    line.baud = options.baud;
    line.parity = ParityOf(options.parity);
    // Only the text "2" gives two stop bits; any other value gives one.
    line.stopBits = options.stopBits == "2" ? 2 : 1;
    return line;
}

MasterTiming TimingOf(const CommonOptions& options)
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
    // Data bits are always written as 8, so Even parity at 19200 with two stop bits reads "19200
    // 8E2".
    return std::to_string(line.baud) + " 8" + parity + std::to_string(line.stopBits);
}

FrameObserver FrameLog(CliEnv& env, const CommonOptions& options, const std::string& port)
{
    // Without -v the observer is empty and no frames are logged.
    if (!options.verbose)
        return {};
    // env is captured by reference and the port by copy, so env must outlive the master that holds
    // this observer.
    return [&env, port](const FrameEvent& event) {
        const char* what = event.kind == FrameEvent::Kind::Sent       ? "sent    "
                           : event.kind == FrameEvent::Kind::Received ? "received"
                           : event.kind == FrameEvent::Kind::Late     ? "late    "
                                                                      : "dropped ";
        env.output.note(LocalTimeOfDay(env.clock.wallNow()) + " " + port + " " + what + " " + BytesToHex(event.bytes));
    };
}

std::string OpeningProblem(const std::string& port, const LinkOpening& opening)
{
    // The message names the device; a COM number is said too, unless it is the same.
    return opening.message.rfind(port, 0) == 0 ? opening.message : port + ": " + opening.message;
}

std::variant<Bus, Failure> OpenBus(CliEnv& env, const CommonOptions& options, const std::string& port,
                                   const LinkLine& line)
{
    LinkOpening opening = env.links.open(port, line);
    if (!opening.link)
        return Failure{ExitCode::Port, OpeningProblem(port, opening)};

    Bus bus;
    bus.port = port;
    bus.link = std::move(opening.link);
    // The master refers to *bus.link, which lives behind a unique_ptr, so that reference stays
    // valid when bus is moved out on return.
    bus.master =
        std::make_unique<ModbusMaster>(*bus.link, env.clock, line, TimingOf(options), FrameLog(env, options, port));
    if (options.verbose) {
        bus.master->onEchoDecided([&env, port](bool echoes) {
            env.output.note(LocalTimeOfDay(env.clock.wallNow()) + " " + port +
                            (echoes ? " the adapter echoes what it sends; its echo is removed"
                                    : " the adapter does not echo"));
        });
    }
    return bus;
}

bool UseLine(CliEnv& env, const CommonOptions& options, Bus& bus, const LinkLine& line)
{
    // Lines whose text matches are the same baud, parity and stop bits, and nothing is changed.
    if (LineText(bus.master->line()) == LineText(line))
        return true;
    // When the link refuses the settings, false is returned and the old master, still on the old
    // line, is kept.
    if (!bus.link->applyLine(line.settings()))
        return false;
    // The master is built for one line, so it is replaced to carry the new line with the same
    // timing and frame log.
    bus.master =
        std::make_unique<ModbusMaster>(*bus.link, env.clock, line, TimingOf(options), FrameLog(env, options, bus.port));
    return true;
}

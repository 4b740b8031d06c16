// raw: one request as given, its CRC added, and whatever comes back.

#include "Cli.h"
#include "Usage.h"
#include "session/ModuleSession.h"

#include <cctype>

namespace {

// Sends the request once and reports it whether or not a reply came. A failure is only recorded,
// because the table's result row already shows it, and the failure's kind gives the exit code.
ExitCode RawExchange(CliEnv& env, Bus& bus, const ByteArray& request)
{
    const Exchange x = bus.master->transact(request);
    const auto failure = FailureOf(x, "reply");
    Json document = {{"request", BytesToHex(request)},
                     {"reply", BytesToHex(x.reply)},
                     {"outcome", x.describe()},
                     {"ms", Milliseconds(x.elapsed)}};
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
    // Whitespace is dropped and the rest is regrouped in pairs for HexToBytes, so "010300280001"
    // becomes "01 03 00 28 00 01". An odd count of digits is refused before parsing.
    for (const char c : hexText) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            compact += c;
    }
    std::string spaced;
    for (std::size_t i = 0; i < compact.size(); i += 2)
        spaced += (spaced.empty() ? "" : " ") + compact.substr(i, 2);
    const auto bytes = compact.size() % 2 == 0 ? HexToBytes(spaced, " ") : std::nullopt;
    // Fewer than two bytes cannot hold an address and a function, so such input is refused, as is
    // input that did not parse.
    if (!bytes || bytes->size() < 2) {
        env.output.error("raw takes at least an address and a function as hex bytes, e.g. 01 03 00 28 00 01; "
                        "the CRC is added");
        return ExitCode::Usage;
    }
    const ByteArray request = AppendCRC(*bytes);
    // request[1] is the function byte, and the refusal names it.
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

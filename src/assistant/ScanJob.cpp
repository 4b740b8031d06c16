/*
 * Scans the buses, then reads a short summary from each module that answered. ScanAndSummarise
 * runs Scan and opens each port that had answers once. Through ModuleSession it reads sensor,
 * upper, lower and temperature for every station on that port. A station whose details cannot be
 * read is still listed, with a Failure saying why. Cancellation is checked once per port.
 */
#include "ScanJob.h"

#include "session/ModuleSession.h"

#include <variant>

std::vector<const Parameter*> SummaryParameters()
{
    return {FindParameter("sensor"), FindParameter("upper"), FindParameter("lower"), FindParameter("temperature")};
}

ModuleSummary ReadSummary(const SessionEnv& env, Bus& bus, const ScanStation& station)
{
    ModuleSummary summary;
    summary.port = bus.port;
    summary.address = station.address;
    summary.id = station.id;
    ModuleSession session(*bus.master, station.address, true, &env.cancellation);
    const std::vector<ReadOutcome> outcomes = session.readMany(SummaryParameters());
    // text(name) finds the outcome for that parameter and gives its reading text, or "" when there
    // is none; the first failure met is kept as the summary's failure.
    auto text = [&](std::string_view name) {
        for (const ReadOutcome& outcome : outcomes) {
            if (outcome.parameter && outcome.parameter->name == name) {
                if (outcome.failure && !summary.failure)
                    summary.failure = outcome.failure;
                return outcome.reading.text.value_or("");
            }
        }
        return std::string();
    };
    summary.inputType = text("sensor");
    const std::string lower = text("lower");
    const std::string upper = text("upper");
    // A range is built only when at least one bound was read; for example lower "-50" and upper
    // "150" give "-50 ~ 150".
    if (!lower.empty() || !upper.empty())
        summary.range = lower + " ~ " + upper;
    summary.temperature = text("temperature");
    return summary;
}

ScanOutcome ScanAndSummarise(const SessionEnv& env, const BusOptions& options, const ScanSettings& settings,
                             ScanEvents& events)
{
    ScanOutcome outcome;
    outcome.scan = Scan(env, options, settings, events);
    for (const auto& port : outcome.scan.ports) {
        // A port where no station answered adds nothing.
        if (port.result.empty())
            continue;
        // Once cancellation is requested, the stations that answered on each remaining port are
        // listed with an interrupted failure and none of their details are read.
        if (env.cancellation.requested()) { // what answered is still shown, without its details
            for (const ScanStation& station : port.result)
                outcome.modules.push_back({port.port, station.address, station.id, {}, {}, {},
                                           Failure{FailureKind::Interrupted, "details not read: interrupted"}});
            continue;
        }
        // Each port is opened once for all its stations; if opening fails, every station on it
        // carries that failure.
        auto opened = OpenBus(env, options, port.port, LineOf(options));
        if (auto* failure = std::get_if<Failure>(&opened)) {
            for (const ScanStation& station : port.result)
                outcome.modules.push_back({port.port, station.address, station.id, {}, {}, {}, *failure});
            continue;
        }
        Bus& bus = std::get<Bus>(opened);
        for (const ScanStation& station : port.result)
            outcome.modules.push_back(ReadSummary(env, bus, station));
    }
    // cancelled reflects the request as it stands at the end, so it is also set when cancellation
    // came during the last reads.
    outcome.cancelled = env.cancellation.requested();
    return outcome;
}

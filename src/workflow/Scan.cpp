/*
 * Asks every station address from `from` to `to`, one ID read each, on all the ports in the
 * options at once through PortRunner, and keeps per port the stations that answered. result.ports
 * holds each port's stations and failure. When any port found a station or failed, there is no
 * overall failure. Otherwise a NoReply failure covers the addresses up to the highest one any port
 * asked, kept in lastAsked, which the port threads share under lastAskedMutex.
 */
#include "Scan.h"

#include "session/ModuleSession.h"

#include <algorithm>
#include <mutex>

ScanResult Scan(const SessionEnv& env, const BusOptions& options, const ScanSettings& settings, ScanEvents& events)
{
    ScanResult result;
    // Refused before any port is opened; from equal to to asks one address.
    if (settings.from > settings.to) {
        result.failure = Failure{FailureKind::Refused, "the first address, " + std::to_string(settings.from) +
                                                           ", is above the last, " + std::to_string(settings.to) +
                                                           ": no address to ask"};
        return result;
    }
    PortRunner runner(env, PortsOf(options));
    // One step per address on each port: 1 to 247 counts 247.
    runner.countSteps("scan", static_cast<std::size_t>(settings.to - settings.from + 1));
    // Starting below `from` lets "still below from" mean that no port asked anything. The max
    // keeps the furthest any port got: one port at 40 and another at 12 leave 40.
    int lastAsked = settings.from - 1; // on any port: what "no station answered" covers
    std::mutex lastAskedMutex;
    result.ports = runner.run<std::vector<ScanStation>>([&](PortJob& job) {
        std::vector<ScanStation> stations;
        auto bus = job.open(options);
        if (!bus)
            return stations;
        for (int address = settings.from; address <= settings.to; ++address) {
            // Checked before each address, so an address is either asked and counted or not
            // reached.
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
            events.stationAsked(job.port(), address);
            // A device that is gone ends this port's scan only; the other ports go on.
            if (x.outcome == ExchangeOutcome::DeviceGone) {
                job.failure = Failure{FailureKind::Port, job.port() + ": the device is gone"};
                job.passOverTheRest();
                break;
            }
            // A refusal still says that a module is there; a gateway's refusal for it
            // says that none is.
            if (x.moduleAnswered()) {
                stations.push_back({address, IdOf(x), x.describe()});
                events.stationFound(job.port(), stations.back());
            }
        }
        return stations;
    });

    // A port's failure is itself the answer, so the result stands without an overall failure, and
    // the caller reads each port's own.
    const bool anyFound = std::any_of(result.ports.begin(), result.ports.end(),
                                      [](const auto& port) { return !port.result.empty(); });
    const bool anyFailed = std::any_of(result.ports.begin(), result.ports.end(),
                                       [](const auto& port) { return port.failure.has_value(); });
    if (anyFound || anyFailed)
        return result;
    // Interrupted before any port asked its first address.
    if (lastAsked < settings.from) {
        result.failure = Failure{FailureKind::NoReply, "no station was asked before the scan was interrupted"};
        return result;
    }
    // The range told ends at the furthest address asked: interrupted after 1 to 40 gives "from 1
    // to 40" with the interruption noted.
    result.failure = Failure{FailureKind::NoReply,
                             "no station answered from " + std::to_string(settings.from) + " to " +
                                 std::to_string(lastAsked) + " at " + LineText(LineOf(options)) +
                                 (runner.interrupted() ? " (the scan was interrupted)" : "")};
    return result;
}

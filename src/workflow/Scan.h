#pragma once
// Looking for the stations on a bus: on each port at once, one address after another,
// each asked for its hardware ID, until the last address or the run is cancelled.
// Plain C++.

#include "session/Bus.h"
#include "session/Failure.h"
#include "session/PortJobs.h"
#include "session/SessionEnv.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ScanSettings {
    int from = 1;
    int to = 247;
};

// A station that answered. A refusal still says that a module is there.
struct ScanStation {
    int address = 0;
    std::optional<std::uint16_t> id;
    std::string note; // how a module without an ID answered
};

// What a scan tells as it goes, from the thread of the port concerned.
class ScanEvents {
public:
    virtual ~ScanEvents() = default;
    // A station was asked, and answered or not.
    virtual void stationAsked(const std::string& /*port*/, int /*address*/) {}
    virtual void stationFound(const std::string& /*port*/, const ScanStation& /*station*/) {}
};

struct ScanResult {
    // Each port's stations in address order, and its failure (it did not open, or its
    // device went away); in the ports' order.
    std::vector<PortResult<std::vector<ScanStation>>> ports;
    // No station answered on any port, and no port failed: NoReply, saying what was
    // asked; or a range with its first address above its last: Refused, nothing asked.
    std::optional<Failure> failure;
};

ScanResult Scan(const SessionEnv& env, const BusOptions& options, const ScanSettings& settings, ScanEvents& events);

#pragma once
// Commissioning with records: one module from a profile, or a fleet file's modules,
// the modules on different buses at once and those on one bus one after another, on
// the port opened once. Each module's intent is kept before its first write and its
// result after; once a record line is lost, no further module starts. Plain C++.

#include "Commissioning.h"
#include "Profiles.h"
#include "platform/RecordFile.h"
#include "session/Bus.h"
#include "session/SessionEnv.h"

#include <cstddef>
#include <string>
#include <vector>

struct CommissionSettings {
    bool dryRun = false;
    // Behind a device server or gateway: write a new line anyway, restart the module,
    // and stop there, for the operator to set the server to it.
    bool lineChangeAtServer = false;
};

// Which module of the run an event is about: its bus among the run's, and its turn on
// that bus.
struct ModuleTurn {
    std::size_t bus = 0;
    std::size_t buses = 1;
    std::string port;
    std::size_t turn = 0; // from 0
    std::size_t turns = 1;
    const ModuleTarget* target = nullptr;
};

// What commissioning tells as it goes, from the thread of the module's bus.
class CommissionEvents {
public:
    virtual ~CommissionEvents() = default;
    // A module's step: "reading", "writing upper", ...
    virtual void step(const ModuleTurn& /*module*/, const std::string& /*step*/) {}
    // A module is done, commissioned or not (not started: its record says why).
    virtual void moduleDone(const ModuleTurn& /*module*/, const CommissionRecord& /*record*/) {}
};

struct CommissionRun {
    std::vector<CommissionRecord> records; // one a module, in the fleet file's order
    // A record line could not be written: the module it was for stopped, and the
    // modules after it were not started.
    bool recordLost = false;
};

// One module at `target` (its port, address and line) with the profile. `record`:
// where its lines go; none for a dry run or when none is kept.
CommissionRun CommissionModule(const SessionEnv& env, const BusOptions& options, const ModuleTarget& target,
                               const Profile& profile, const CommissionSettings& settings, RecordFile* record,
                               CommissionEvents& events);

// Every module of the fleet, one job per bus however its port is written.
CommissionRun CommissionFleet(const SessionEnv& env, const BusOptions& options, const std::vector<FleetModule>& fleet,
                              const CommissionSettings& settings, RecordFile* record, CommissionEvents& events);

// The ports a fleet opens: one per bus, named as its first module names it.
std::vector<std::string> FleetPorts(const std::vector<FleetModule>& fleet);

#pragma once
// Commissioning one module with a profile: read it, write only what differs, verify
// by reading back; communication settings last, then a restart proven by the module
// answering again at its new settings. What `apply` does for one module and for each module of a fleet.

#include "Profiles.h"
#include "records/Json.h"
#include "records/Table.h"
#include "session/Bus.h"
#include "session/Restart.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Where a module answers now.
struct ModuleTarget {
    std::string name; // the fleet file's section; empty for a single module
    std::string port;
    int address = 1;
    LinkLine line;
};

// What is kept of commissioning one module. A record file holds two lines for it,
// paired by their "run": the intent (what is about to be written, before the first
// write) and the result (what was written and how it ended).
struct CommissionRecord {
    ModuleTarget target;
    std::string run; // unique per module and run: "<time>-<port>-<address>-<8 hex>"
    std::chrono::system_clock::time_point time;
    std::optional<std::uint16_t> id;
    Json before = Json::object();         // name -> the window's text, before any write
    Json after = Json::object();          // name -> the text read back at the end
    std::vector<std::string> planned;     // names whose value differs from the profile's
    // name -> {"value": as given, "written-as": the module's text, "raw": register}
    Json plan = Json::object();
    std::vector<std::string> notes;       // "offset: 12.74 is written as 12.7"
    std::vector<std::string> written;     // names written, verified or not
    // Where the module answers when done (the target's unless communication changed).
    int finalAddress = 1;
    LinkLine finalLine;
    bool dryRun = false;
    // Communication settings written, but no restart to act on them.
    bool awaitsPowerUp = false;
    // Behind a device server or gateway: the module restarted at this new line, and the
    // run stopped there for the operator to set the server to it.
    std::optional<LinkLine> serverLineDue;
    // Behind a device server or gateway: the restart went out but no answer came back,
    // and the module did not refuse it. It may have restarted here, out of reach
    // through the server, or not, and then its settings act at its next power-up.
    std::optional<ModulePlace> restartUnconfirmed;
    std::optional<Failure> failure;

    bool verified() const { return !failure && !dryRun && !serverLineDue; }
    // Cancelled: "written" says how far it came.
    bool interrupted() const { return failure && failure->kind == FailureKind::Interrupted; }
    // "verified", "dry run", "restarted, set the server to 19200 8O1", "failed: ...",
    // "interrupted: ..."
    std::string result() const;
    Json json() const;          // the result's JSON line
    Json intentJson(std::chrono::system_clock::time_point at) const; // the intent's line

private:
    // What both lines begin with: which module, where, and as it was found.
    Json head(const char* entry, std::chrono::system_clock::time_point at) const;
};

// Hears the record once the module has been read and its plan made, before anything
// is written to it; false stops the module there, unwritten (the intent could not be
// kept).
using IntentKeeper = std::function<bool(const CommissionRecord&)>;

// What commissioning a module tells, and asks, along the way.
struct CommissionHooks {
    std::function<void(const std::string&)> progress; // each step, for a progress line
    IntentKeeper keepIntent;
};

// Commissions one module over the bus its port job opened (the bus is left at the
// line the module answers at in the end). The run's cancellation is asked before each
// exchange.
//
// Behind a serial device server or a Modbus TCP gateway the bus runs at the server's
// line, so a module restarted at another baud rate, parity or stop bits cannot be
// found after: such a profile is refused before anything is written, unless
// lineChangeAtServer, when the module is written and restarted and the run stops
// there (serverLineDue).
CommissionRecord Commission(const SessionEnv& env, const BusOptions& options, Bus& bus, const ModuleTarget& target,
                            const Profile& profile, bool dryRun, const CommissionHooks& hooks = {},
                            bool lineChangeAtServer = false);

// How a module's commissioning failed, or nothing when it is verified or a dry run:
// its failure's kind, or SetTheServer when the server in front of it is to be set.
std::optional<FailureKind> FailureKindOf(const CommissionRecord& record);

// What the operator is to do after a restart at a new line behind a server: "set the
// device server or gateway at tcp://... to 19200 8O1; the module answers there at
// address 1".
std::string ServerLineDueText(const CommissionRecord& record);

// What may have happened after a restart behind a server whose answer was lost, and
// how to find out: the line to set the server to, and the read that tells.
std::string RestartUnconfirmedText(const CommissionRecord& record);

// "2026-01-02T03:04:05.678Z-COM5-1-9f3a01c2"
std::string RunId(std::chrono::system_clock::time_point at, const ModuleTarget& target);

// The before/after table of one module.
Table CommissionTable(const CommissionRecord& record, const Profile& profile);

// The table of a fleet's dry run: each module's plan.
Table FleetPlanTable(const std::vector<CommissionRecord>& records);

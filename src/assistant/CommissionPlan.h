#pragma once
// What a profile or a fleet file would do, before anything is written: the file read
// and checked, each module read (a dry run of the commissioning workflow), and its
// plan as rows: what each parameter of its profile is now, what it will be, and what
// is written to the module. Plain C++ over the workflow layer.

#include "session/Bus.h"
#include "session/SessionEnv.h"
#include "workflow/Commission.h"

#include <optional>
#include <string>
#include <vector>

// A profile (name = value lines) for one module, or a fleet file ([module] sections).
struct CommissionFile {
    std::string path;
    bool fleet = false;
    std::vector<FleetModule> modules; // a profile: one, at the target given
    std::vector<std::string> problems; // the file cannot be used: nothing is read or written
};

// Whether the text is a fleet file: it has a [section] line.
bool IsFleetText(const std::string& text);

// Reads and checks the file; a profile's module is `single` (its port, address and line).
CommissionFile LoadCommissionFile(const std::string& path, const ModuleTarget& single, LinkOpener& links);

// One parameter of one module's plan.
struct PlanRow {
    std::size_t module = 0;  // the file's module it belongs to
    std::string moduleName;  // the section, or the port and address of a profile's module
    std::string parameter;   // the parameter's name ("upper"); empty for a module's failure
    std::string now;         // the module's text before anything is written
    std::string willBe;      // the profile's value, as written in the file
    // Planned: what is written (the module's text of it). Applied: what the module holds
    // after its write, read back. Nothing: it held that already, or (applied) it was
    // not written (the module failed or was cancelled before it).
    std::optional<std::string> written;
    std::string note;        // "offset: 12.74 is written as 12.7", or why the module has no plan
    bool applied = false;    // a row of a run that wrote
    bool planned = false;    // the value differs from the module's: it is (to be) written
    std::string result;      // applied: the module's result, "verified" or what failed
};

// The rows of a run's records (planned or applied), one module after another, in each
// profile's order.
std::vector<PlanRow> PlanRows(const std::vector<FleetModule>& modules, const std::vector<CommissionRecord>& records);

// A module's state while a plan is applied.
enum class ModuleState { Waiting, Writing, Done, Failed, NotStarted };

// How a module of an applied run ended: done when verified, not started when nothing
// was asked of it (its port did not open, the run was cancelled or its record lost
// before its turn), failed otherwise, a cancel in its middle included.
ModuleState EndStateOf(const CommissionRecord& record);

// Reads every module of the file and plans it (a dry run: nothing is written).
CommissionRun PlanCommission(const SessionEnv& env, const BusOptions& options, const CommissionFile& file,
                             CommissionEvents& events);

// Commissions every module of the file: writes what differs, verified, each module's
// intent and result kept in `record` (none: no record) as the command-line tool keeps
// them.
CommissionRun ApplyCommission(const SessionEnv& env, const BusOptions& options, const CommissionFile& file,
                              RecordFile* record, CommissionEvents& events);

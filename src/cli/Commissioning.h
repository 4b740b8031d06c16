#pragma once
// Commissioning one module with a profile: read it, write only what differs, verify
// by reading back; communication settings last, then a restart and a check at the
// new settings. What `apply` does for one module and for each module of a fleet.

#include "Cli.h"
#include "Profiles.h"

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

struct CommissionRecord {
    ModuleTarget target;
    std::chrono::system_clock::time_point time;
    std::optional<std::uint16_t> id;
    Json before = Json::object();         // name -> the window's text, before any write
    Json after = Json::object();          // name -> the text read back at the end
    std::vector<std::string> planned;     // names whose value differs from the profile's
    std::vector<std::string> written;     // names written, verified or not
    // Where the module answers when done (the target's unless communication changed).
    int finalAddress = 1;
    LinkLine finalLine;
    bool dryRun = false;
    std::optional<Failure> failure;

    bool verified() const { return !failure && !dryRun; }
    std::string result() const; // "verified", "dry run", "failed: ..."
    Json json() const;          // the record's JSON line
};

// Commissions one module. progress(text) hears each step, for a progress line.
CommissionRecord Commission(CliEnv& env, const CommonOptions& options, const ModuleTarget& target,
                            const Profile& profile, bool dryRun,
                            const std::function<void(const std::string&)>& progress = {});

// The before/after table of one module.
Table CommissionTable(const CommissionRecord& record, const Profile& profile);

// Appends the record as one JSON line; false when the file cannot be written.
bool AppendRecord(const std::string& path, const CommissionRecord& record);

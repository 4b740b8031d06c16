#pragma once
// velt4410-cli: what every subcommand shares, and the subcommands themselves. Each
// subcommand is a small function over the workflows and sessions, and the output.
// Plain C++ over the platform's Link, Clock and Console.

#include "ExitCodes.h"
#include "Output.h"
#include "module/Parameters.h"
#include "module/Text.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Link.h"
#include "session/Bus.h"
#include "session/PortJobs.h"
#include "session/SessionEnv.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The options every subcommand takes, before or after its name: how the bus is
// reached, and the output's form.
struct CommonOptions : BusOptions {
    bool json = false;
};

// The session's cancellation from the console: Ctrl-C (and SIGTERM, SIGHUP).
class ConsoleCancellation : public Cancellation {
public:
    explicit ConsoleCancellation(Console& console) : console_(console) {}
    bool requested() const override { return console_.interrupted(); }

private:
    Console& console_;
};

// The session's events on standard error: with -v, each frame and the adapter's echo,
// timed; the progress bar where a person watches.
class OutputEvents : public SessionEvents {
public:
    OutputEvents(Output& output, Clock& clock) : output_(output), clock_(clock) {}
    void frame(const std::string& port, const FrameEvent& event) override;
    void echoDecided(const std::string& port, bool echoes) override;
    void progress(const std::string& label, std::size_t done, std::size_t total) override;
    void endProgress() override;

private:
    Output& output_;
    Clock& clock_;
};

struct CliEnv {
    LinkOpener& links;
    Clock& clock;
    Console& console;
    Output& output;
    ConsoleCancellation cancellation{console};
    OutputEvents events{output, clock};

    // What the sessions and workflows of a subcommand are given.
    SessionEnv session() { return SessionEnv{links, clock, console, cancellation, events}; }
};

// Whether a run over that many ports can have its descriptors; when not, says why.
bool DescriptorsSuffice(CliEnv& env, std::size_t ports);

// The subcommands that reach one module (set, raw, apply with a profile, check,
// calibrate): one job on the first --port (or the default), opened once at the
// options' line. A port that does not open is said, and its code returned.
ExitCode RunOnFirstPort(CliEnv& env, const CommonOptions& options, const std::function<ExitCode(PortJob&, Bus&)>& job);

// The subcommands. Each returns the run's exit code.
ExitCode RunList(CliEnv& env);
ExitCode RunRead(CliEnv& env, const CommonOptions& options, const std::vector<std::string>& names, bool wideAd);
ExitCode RunSet(CliEnv& env, const CommonOptions& options, const std::vector<std::string>& assignments);
struct ApplyOptions {
    std::string profilePath;
    std::string fleetPath;
    bool dryRun = false;
    std::string recordPath;
    // Behind a device server or gateway: write a new line anyway, restart the module,
    // and stop there, for the operator to set the server to it.
    bool lineChangeAtServer = false;
};
ExitCode RunApply(CliEnv& env, const CommonOptions& options, const ApplyOptions& apply);
struct CommissionRecord;
// The exit status a module's commissioning gives.
ExitCode ExitCodeOf(const CommissionRecord& record);
ExitCode RunDetect(CliEnv& env, const CommonOptions& options);
struct ScanOptions {
    int from = kLowestStationAddress;
    int to = kHighestStationAddress;
};
ExitCode RunScan(CliEnv& env, const CommonOptions& options, const ScanOptions& scan);
struct WatchOptions {
    std::vector<std::string> names;
    double intervalSeconds = 1.0;
    std::optional<std::int64_t> count; // not long: 32 bits on Windows, short of a long soak
    bool wideAd = true;
};
ExitCode RunWatch(CliEnv& env, const CommonOptions& options, const WatchOptions& watch);
ExitCode RunRaw(CliEnv& env, const CommonOptions& options, const std::string& hexText);
struct ReportOptions {
    std::string recordsPath;
    std::string pdfPath;    // empty: no PDF
    std::string hardwareId; // --id; empty: every module
    std::string since;      // --since 2026-01-02; empty: every date
    std::string csvPath{};  // the calibration points as CSV; empty: none
};
class ReportWriter;
// Reads no module: only the file, the output and the writer. `now` is the certificates'
// date of issue.
ExitCode RunReport(Output& output, const ReportOptions& report, ReportWriter& writer,
                   std::chrono::system_clock::time_point now);
struct CorrectOptions {
    std::string recordsPath;
    std::string run;
    std::string reason;
    std::string by;                       // who corrects; empty: not said
    std::vector<std::string> assignments; // FIELD=VALUE
};
// Reads no module: appends a correction line to the records, at the clock's time.
ExitCode RunCorrect(Output& output, Clock& clock, const CorrectOptions& correct);

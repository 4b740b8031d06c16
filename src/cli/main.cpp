// velt4410-cli: commission VELT4410 modules from a shell or a script.

#include "CalibrateCommandLine.h"
#include "Cli.h"
#include "Completion.h"
#include "Usage.h"
#include "Version.h"
#include "platform/qt/ComPortMap.h"
#include "platform/qt/QtConsole.h"
#include "platform/qt/QtLink.h"
#include "platform/qt/QtSettingsStore.h"
#include "platform/os/ProgramArguments.h"
#include "platform/os/TimerResolution.h"
#include "platform/qt/SystemClock.h"
#include "records/Corrections.h"
#include "report/PdfReport.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Appended to the top-level help as the last part of its footer. The raw text begins with a line
// break, so it stands apart from the section before it. main returns the usage status itself for a
// command line it refuses, and the 130 status after Ctrl-C; every other status comes from the
// subcommand that ran.
const char* const kExitCodes = R"(
Exit status:
  0  everything done, every write verified
  1  anything else (a record line that cannot be written)
  2  usage: a wrong command line, an unknown parameter, a refused value, a
     record file that cannot be opened
  3  port: it cannot be opened (missing, busy), or the device went away
  4  no reply (detect and scan: nothing found)
  5  bad reply: incomplete, bad CRC, wrong address or function
  6  the module refused with a Modbus exception
  7  verify mismatch: a value reads back otherwise, or the module is not found
     again after its restart (apply, set restart): the restart is not verified
  8  out of tolerance: check or calibrate found a point's error beyond --tolerance
     (or a trim beyond the offset's range)
  9  did not settle: a point's reading did not settle within --settle-timeout
 10  apply --line-change-at-server: the module restarted at a new line; set the
     device server or gateway to the line printed
130  Ctrl-C (or SIGTERM, SIGHUP): stopped after the exchange in progress, with what
     was done said (and recorded); a second one ends at once
When several things fail, the first failure gives the status.)";

// Help text only, and nothing reads its numbers: a changed default for --timeout or --gap must be
// changed here and in those options' own descriptions by hand.
const char* const kTiming = R"(
Timing: a reply ends with its last byte, by the length its request implies; noise
before or after it (a stray 00 from a floating bus) is dropped, and no value is
taken from a frame whose CRC fails. A reply of another length ends at the first gap
or at 256 bytes. The response timeout (--timeout, 300 ms) counts from the moment the
request has left the line: a module's turnaround plus a USB adapter's delivery, with
room. Behind a serial device server or a Modbus TCP gateway, whose own settings give
the bus its rate, it counts from the moment the request is sent. A frame that starts before the request
has left met it on the line, and the attempt is made again; on a pseudo-terminal
(a virtual pair, which carries bytes at once) or with --line-timing off, no answer
is too early. The gap timeout (--gap, 50 ms) bounds the pause between two bytes of
one reply: USB-RS485 adapters hand bytes over in bursts up to about 16 ms apart, so
Modbus's 1.5 character times would cut replies in pieces. Before every request the
line is quiet for 3.5 character times (1.75 ms above 19200 baud); a gateway pairs
replies with requests itself, so there is no quiet time before one.)";

// Help text for --rs485; the mode chosen reaches the link through linkOptions.direction in main.
const char* const kRs485 = R"(
RS-485: with --rs485 auto the adapter switches its transmitter itself, and DTR and
RTS stay raised. A converter switched by RTS needs --rs485 rts: RTS is dropped while
listening, raised for each request and dropped once its last bit has left the line,
after [Line] RtsDelayBeforeUs and RtsDelayAfterUs in the settings. --rs485 kernel
hands that to Linux's RS-485 mode, where the port's driver has one.)";

// Builds a subcommand footer: a heading, then each example on its own line indented by two spaces,
// so Examples({"a", "b"}) gives "\nExamples:\n  a\n  b". The leading line break keeps it apart
// from the help above it, and several callers append further paragraphs after it.
std::string Examples(std::initializer_list<const char*> lines)
{
    std::string text = "\nExamples:";
    for (const char* line : lines)
        text += std::string("\n  ") + line;
    return text;
}

// report paints its pages with Qt's painter, which needs a GUI application: on the
// offscreen platform, since a PDF needs no display. The rest needs only the core.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv, bool painting)
{
    // argc goes on by reference because Qt keeps referring to it for the application's whole life;
    // main's own argc outlives the application.
    if (!painting)
        return std::make_unique<QCoreApplication>(argc, argv);
    // Set before the QGuiApplication is constructed, since Qt picks its platform plugin while
    // constructing it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

// Declares the whole command line with CLI11, parses the UTF-8 arguments, then builds the Qt
// application, the link opener (settings first, command-line overrides over them) and the output,
// checks usage, runs one subcommand and returns its status. A parse failure does not return at
// once: it is carried through to Output, so that --json still yields a document and the status is
// the usage one.
int main(int argc, char** argv)
{
    // Filled by the common options during parsing and handed to each subcommand that talks to a
    // module, and to the usage check.
    CommonOptions options;
    CLI::App app{"Commission VELT4410 modules over Modbus RTU: read and set parameters by name, apply\n"
                 "profiles with verified writes, find modules, watch values.",
                 "velt4410-cli"};
    app.set_version_flag("--version", std::string("velt4410-cli ") + kProjectVersion);
    app.fallthrough(); // the common options work before and after the subcommand
    // Exactly one subcommand: a call with none, or with two, is a parse error, and this is what
    // lets main take get_subcommands().front() later without checking.
    app.require_subcommand(1, 1);
    // Each of the three texts starts with a line break of its own, so with the "\n" between them a
    // blank line separates the sections.
    app.footer(std::string(kTiming) + "\n" + kRs485 + "\n" + kExitCodes);

    app.add_option("-p,--port", options.ports,
                   "COM number as the window names it (COM5, through the same [Ports] map), a device path, "
                   "tcp://HOST:PORT (a serial device server) or modbus-tcp://HOST[:PORT] (a Modbus TCP gateway, "
                   "port 502 by default); default COM1; read, scan, watch and detect take several, each once")
        ->type_name("PORT");
    // Kept as a pointer so main can ask later whether --address was given at all (count() > 0),
    // which the default value alone cannot tell. Its range starts at the broadcast station, unlike
    // scan's --from and --to.
    auto* addressOption = app.add_option("-a,--address", options.address, "station address of the module (default 1)")
        ->check(CLI::Range(kBroadcastStation, kHighestStationAddress));
    app.add_option("-b,--baud", options.baud, "the line's rate (default 9600)")
        ->check(CLI::IsMember(PcBaudRates()));
    // A transform rather than a check: CLI11 stores the matched member's own spelling, so "ODD"
    // arrives as "odd". The same holds for --stop-bits below.
    app.add_option("--parity", options.parity, "none, odd or even (default none); detect also takes all")
        ->transform(CLI::IsMember({"none", "odd", "even", "all"}, CLI::ignore_case));
    app.add_option("--stop-bits", options.stopBits, "1 or 2 (default 1); detect also takes all")
        ->transform(CLI::IsMember({"1", "2", "all"}, CLI::ignore_case));
    app.add_option("--timeout", options.timeoutMs, "response timeout in ms, for the first byte (default 300)")
        ->check(CLI::Range(1, 60000));
    app.add_option("--gap", options.gapMs, "gap timeout in ms, between the bytes of a reply (default 50)")
        ->check(CLI::Range(1, 10000));
    app.add_option("--retries", options.retries, "further attempts after no reply or a bad reply (default 1)")
        ->check(CLI::Range(0, 20));
    // Optional so that, when --connect-timeout is absent, the opener keeps the timeout it takes
    // from the settings; only a given value reaches setConnectTimeout.
    std::optional<int> connectTimeoutMs;
    app.add_option("--connect-timeout", connectTimeoutMs,
                   "how long a tcp:// or modbus-tcp:// port may take to connect, in ms (default: the settings' [Network] "
                   "ConnectTimeoutMs, else 3000)")
        ->check(CLI::Range(1, 60000));
    std::optional<std::string> direction;
    // A plain check without ignore_case, so the mode must be written in lower case; the same holds
    // for --line-timing.
    app.add_option("--rs485", direction,
                   "who switches an RS-485 transmitter: auto (the adapter itself), rts (RTS raised for each request, "
                   "dropped once it has left) or kernel (Linux's RS-485 mode); default: the settings' [Line] "
                   "Direction, else auto")
        ->check(CLI::IsMember({"auto", "rts", "kernel"}));
    // A plain string, holding text only when --echo is given; main applies a mode only when
    // EchoModeFrom converts the text.
    std::string echo;
    app.add_option("--echo", echo,
                   "auto, on or off: whether the adapter hands back what it sends, and its echo is removed; "
                   "auto decides once per port, by a read before the first write (default: the settings' "
                   "[Line] Echo, else auto)")
        ->type_name("MODE")
        ->transform(CLI::IsMember({"auto", "on", "off"}, CLI::ignore_case));
    std::optional<std::string> lineTiming;
    app.add_option("--line-timing", lineTiming,
                   "on or off: whether bytes take their time on this link, so that a frame that comes before the "
                   "request has left is one that met it (default: the settings' [Line] LineTiming, else off on a "
                   "pseudo-terminal and on elsewhere)")
        ->check(CLI::IsMember({"on", "off"}));
    // main also looks for --json among the raw arguments after parsing, so the flag takes effect
    // even when parsing fails before reaching it.
    app.add_flag("--json", options.json, "one JSON document on standard output");
    app.add_flag("-v,--verbose", options.verbose, "every frame as hex on standard error, with the time");
    app.add_flag("--all-stations", options.allStations,
                 "let set, apply, calibrate and raw write to station 0, which every module on the bus takes");

    auto* list = app.add_subcommand("list", "the parameters, with the window's captions, registers and values");
    list->footer(Examples({"velt4410-cli list", "velt4410-cli list --json"}));

    std::vector<std::string> readNames;
    // Bound to both read's and watch's --ad16 flags; only one subcommand runs, so the one variable
    // cannot be set by both.
    bool ad16 = false;
    auto* read = app.add_subcommand("read", "read parameters and show them as the window does");
    read->add_option("names", readNames, "parameter names, or all")->required();
    read->add_flag("--ad16", ad16, "ad-ch1 from the 16-bit register, as with \"32位\" unticked");
    read->footer(Examples({"velt4410-cli read temperature --port COM5",
                           "velt4410-cli read all --port /dev/ttyUSB0 --address 3 --json",
                           "velt4410-cli --port COM5 --baud 19200 read ad-ch1 sensor"}));

    std::vector<std::string> assignments;
    auto* set = app.add_subcommand("set", "write values, check each echo, read each back and compare");
    set->add_option("assignments", assignments, "NAME=VALUE ..., or restart, reset-comm")->required();
    set->footer(Examples({"velt4410-cli set upper=100.0 lower=0 --port COM5",
                          "velt4410-cli set sensor=4~20mA offset=-1.5 --port COM5 --address 3",
                          "velt4410-cli set baud=19200 parity=odd --port COM5 && velt4410-cli set restart --port COM5"}) +
                "\n\nrestart is sent only to a module that answers, and is verified only by the module answering\n"
                "again, with its hardware ID, after its restart time (1 s), at the address and line it holds:\n"
                "its echo proves nothing. At --address 0, which every module takes, set writes only with\n"
                "--all-stations.");

    // Handed to the usage check through CommandLine as well as to RunApply.
    ApplyOptions applyOptions;
    auto* apply = app.add_subcommand("apply", "apply a profile (or a fleet file): write what differs, verify");
    apply->add_option("profile", applyOptions.profilePath, "INI file of parameter = value lines");
    apply->add_option("--fleet", applyOptions.fleetPath, "INI file with a section per module (port, address, "
                                                         "baud, parity, stop-bits, profile, new-address)");
    apply->add_flag("--dry-run", applyOptions.dryRun, "read the module and show the plan; write nothing");
    apply->add_flag("--line-change-at-server", applyOptions.lineChangeAtServer,
                    "behind a device server or gateway (tcp://, modbus-tcp://): write a new baud rate, parity or "
                    "stop bits, restart the module and stop, printing the line to set on the server (exit 10)");
    apply->add_option("--record", applyOptions.recordPath, "append two JSON lines per module to this file: the intent, "
                                                           "before the first write, and the result");
    apply->footer(Examples({"velt4410-cli apply transmitter.ini --port COM5 --record commissioning.jsonl",
                            "velt4410-cli apply transmitter.ini --port COM5 --dry-run",
                            "velt4410-cli apply --fleet cabinet-3.ini --record cabinet-3.jsonl",
                            "velt4410-cli apply fast-line.ini --port modbus-tcp://gw-7.plant.example "
                            "--line-change-at-server"}));

    auto* detect = app.add_subcommand("detect", "find the port and line settings of a module on a single-device link");
    detect->footer(Examples({"velt4410-cli detect", "velt4410-cli detect --port COM3 --port COM4",
                             "velt4410-cli detect --parity all --stop-bits all --json"}) +
                   "\n\nProbes COM1 to COM16 (or --port) in parallel with a read of the hardware ID at station 0,\n"
                   "at every rate a PC can set, likeliest first; only a complete, checked reply counts.\n"
                   "Behind a serial device server (tcp://) or a Modbus TCP gateway (modbus-tcp://) one probe\n"
                   "tells, and the line reported is the one the module says it runs at, which the server must\n"
                   "be set to.");

    ScanOptions scanOptions;
    auto* scan = app.add_subcommand("scan", "list the station addresses that answer, with their hardware IDs");
    // Built from kLowestStationAddress rather than kBroadcastStation, so --from and --to may
    // differ in range from --address.
    const auto stationAddresses = CLI::Range(kLowestStationAddress, kHighestStationAddress);
    // The help reads the defaults from ScanOptions itself, so the text follows whatever the struct
    // starts with.
    scan->add_option("--from", scanOptions.from, "first address (default " + std::to_string(scanOptions.from) + ")")
        ->check(stationAddresses);
    scan->add_option("--to", scanOptions.to, "last address (default " + std::to_string(scanOptions.to) + ")")
        ->check(stationAddresses);
    scan->footer(Examples({"velt4410-cli scan --port COM5", "velt4410-cli scan --port COM5 --baud 19200 --from 1 --to 32 "
                                                            "--timeout 100"}) +
                 "\n\nCtrl-C ends it after the station being asked, with the stations found so far (status 130).");

    WatchOptions watchOptions;
    auto* watch = app.add_subcommand("watch", "read values in rounds, one CSV line a round; Ctrl-C ends it");
    watch->add_option("names", watchOptions.names, "parameter names")->required();
    watch->add_option("--interval", watchOptions.intervalSeconds, "seconds from one round to the next; 0: as fast "
                                                                  "as the line allows (default 1)")
        ->check(CLI::Range(0.0, 86400.0));
    // PositiveNumber refuses 0 and negative counts; without --count the rounds go on until Ctrl-C.
    watch->add_option("--count", watchOptions.count, "stop after this many rounds")->check(CLI::PositiveNumber);
    watch->add_flag("--ad16", ad16, "ad-ch1 from the 16-bit register");
    watch->footer(Examples({"velt4410-cli watch temperature ad-ch1 --port COM5 > soak.csv",
                            "velt4410-cli watch temperature --interval 0 --count 1000 --port COM5"}));

    std::vector<std::string> hexWords;
    auto* raw = app.add_subcommand("raw", "send bytes (the CRC is added) and show the reply as hex");
    raw->add_option("hex", hexWords, "the request as hex bytes, without its CRC")->required();
    raw->footer(Examples({"velt4410-cli raw 01 03 00 28 00 01 --port COM5", "velt4410-cli raw 000300210001 -v"}) +
                "\n\nAt station 0 any function but the reads 01 to 04 reaches every module on the bus: it is sent\n"
                "only with --all-stations.");

    ReportOptions reportOptions;
    auto* report = app.add_subcommand("report", "a PDF of a record file: a calibration certificate or a commissioning "
                                                "record for each record; and the calibration points as CSV");
    report->add_option("records", reportOptions.recordsPath, "the records (JSON lines), as --record writes them")
        ->required()
        ->type_name("FILE");
    report->add_option("--pdf", reportOptions.pdfPath, "the PDF to write")->type_name("FILE");
    report->add_option("--csv", reportOptions.csvPath,
                       "the points of the calibration records as CSV, a row per point and stage")
        ->type_name("FILE");
    report->add_option("--id", reportOptions.hardwareId, "only the module with this hardware ID (24296 or 0x5EE8)")
        ->type_name("HARDWARE_ID");
    report->add_option("--since", reportOptions.since, "only records from this day on (UTC)")->type_name("DATE");
    report->footer(Examples({"velt4410-cli report calibration.jsonl --pdf certificates.pdf",
                             "velt4410-cli report cabinet-3.jsonl --pdf module-24296.pdf --id 24296 --since "
                             "2026-01-01",
                             "velt4410-cli report calibration.jsonl --csv points.csv --since 2026-01-01"}) +
                   "\n\nA certificate is dated as issued today (UTC) and takes as many pages as it needs. The CSV\n"
                   "has a row per point and stage (as found, as left); a hysteresis stands on the falling row\n"
                   "of its reference.\n"
                   "Exit status: 0 written; 1 no record matches (nothing is written), no calibration record\n"
                   "matches for --csv, or a file cannot be written (the file that was there is left as it\n"
                   "was); 2 usage: neither --pdf nor --csv, a records file that cannot be read, a bad --id or\n"
                   "--since, a --pdf or --csv that is the records file.\n"
                   "A line that is not a record gets no page and is named on standard error.");

    CorrectOptions correctOptions;
    auto* correct = app.add_subcommand("correct", "append a correction of a record's typed fields (tag, reference, "
                                                  "technician...); the record itself is never changed");
    correct->add_option("records", correctOptions.recordsPath, "the records (JSON lines), as --record writes them")
        ->required()
        ->type_name("FILE");
    correct->add_option("fields", correctOptions.assignments,
                        "FIELD=VALUE ...: " + CorrectableFieldsText() + "; an empty VALUE takes the field's text away")
        ->required();
    correct->add_option("--run", correctOptions.run, "the run of the record to correct, as the record and "
                                                     "`report --json` give it")
        ->required()
        ->type_name("RUN");
    correct->add_option("--reason", correctOptions.reason, "why the record is corrected; kept with the correction")
        ->required()
        ->type_name("REASON");
    correct->add_option("--by", correctOptions.by, "who corrects it")->type_name("NAME");
    correct->footer(Examples({"velt4410-cli correct cal.jsonl --run 2026-03-04T09:15:27.412Z-COM5-1-9f3a01c2 "
                              "--reason \"tag misread from the plate\" --by \"J. Smith\" tag=TT-102"}) +
                    "\n\nThe correction is a line of its own after the record, with its time, who and why; the\n"
                    "report shows it beside what the record says. What the run measured or decided (points,\n"
                    "results) and the checksums cannot be corrected: check or calibrate again.\n"
                    "Exit status: 0 appended; 1 it could not be appended; 2 usage: a field that cannot be\n"
                    "corrected, a run that is not in the file, a records file that cannot be read.");

    std::string completionShell;
    bool completionPorts = false;
    auto* completion = app.add_subcommand("completion", "print a shell completion script (bash; zsh through "
                                                        "bashcompinit)");
    // The shell stays empty when only --ports is given; whether exactly one of the two was given
    // is checked after parsing.
    completion->add_option("shell", completionShell, "bash")->check(CLI::IsMember({"bash"}));
    // The empty group hides --ports from the help while it still parses.
    completion->add_flag("--ports", completionPorts, "the COM numbers to complete, one a line")->group("");
    completion->footer(Examples({"source <(velt4410-cli completion bash)",
                                 "autoload -U +X bashcompinit && bashcompinit && source <(velt4410-cli completion "
                                 "bash)   # zsh"}));

    // check and calibrate each get their own CalibrationOptions, so each subcommand's --point and
    // other options land in separate variables; only the last argument of AddCalibrationOptions
    // differs between them.
    CalibrationOptions checkOptions;
    auto* check = app.add_subcommand("check", "compare the reading with a reference at each --point, once settled");
    AddCalibrationOptions(*check, checkOptions, false);
    check->footer(Examples({"velt4410-cli check --point 0 --point 100 --tolerance 0.5 --port COM5",
                            "velt4410-cli check --point 12 --tolerance 0.25% --no-prompt --record cal.jsonl"}) +
                  "\n\nThe reading is temperature-fine (0.01 °C) for resistance and thermocouple types, and\n"
                  "ad-ch1's signal for the mV, V and mA types.");

    CalibrationOptions calibrateOptions;
    auto* calibrate = app.add_subcommand(
        "calibrate", "as found, trim the offset at the first --point, as left; the offset is written verified");
    AddCalibrationOptions(*calibrate, calibrateOptions, true);
    // The footer dereferences FindParameter("offset") while the command line is being built, so
    // the parameter table must hold a parameter of that name whatever subcommand is run.
    calibrate->footer(Examples({"velt4410-cli calibrate --point 25.0 --tolerance 0.2 --port COM5 --record cal.jsonl "
                                "--reference \"TC calibrator SN 1234\" --reference-due 2027-03-01 --by \"J. Smith\""}) +
                      "\n\nThe new offset is the offset now minus the error, in tenths; outside " +
                      AcceptedValues(*FindParameter("offset")) + "\n"
                      "nothing is written. A point within the tolerance as found is left as it is.");

    // A command line CLI11 cannot read is still answered with a document under --json,
    // wherever the --json stands.
    std::optional<std::string> parseProblem;
    // File names and texts are UTF-8 in the tool, whatever the system's code page.
    std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    // CLI11 takes the first entry as the program name, so a name is supplied when there is none
    // and no real argument is taken for one.
    if (arguments.empty()) // started with no name at all: CLI11 takes one
        arguments.emplace_back("velt4410-cli");
    // Pointers into the strings of arguments, which must not change while they are in use; both
    // vectors live until main returns.
    std::vector<const char*> argumentTexts;
    for (const std::string& argument : arguments)
        argumentTexts.push_back(argument.c_str());
    try {
        app.parse(static_cast<int>(argumentTexts.size()), argumentTexts.data());
    } catch (const CLI::CallForHelp& e) {
        // Help and version are printed by app.exit, which also gives the status; main returns at
        // once, before any Qt object or output exists.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // app.exit prints CLI11's message, but its status is dropped: the failure goes on so that
        // it is reported through Output and ends with the usage status, like a command line the
        // usage check refuses.
        app.exit(e);
        parseProblem = e.what();
    }
    // Counts the raw words, since a failed parse may never have set options.json; only the exact
    // word "--json" counts.
    const bool json = options.json || std::count(arguments.begin(), arguments.end(), "--json") > 0;

    // Created after parsing because the kind of application depends on the subcommand chosen, and
    // before the settings store and the link opener, which are Qt objects.
    const auto application = MakeApplication(argc, argv, report->parsed());

    QtSettingsStore settings;
    QtLinkOpener links(settings);
    if (connectTimeoutMs)
        links.setConnectTimeout(*connectTimeoutMs);
    {
        // A copy of the opener's options as the settings give them; each command-line value
        // replaces its field only when it was given and converts, otherwise the settings' value
        // stays.
        LinkOptions linkOptions = links.options();
        if (direction)
            linkOptions.direction = DirectionControlFrom(*direction).value_or(linkOptions.direction);
        if (const auto mode = EchoModeFrom(ToLower(echo)))
            linkOptions.echo = *mode;
        if (lineTiming)
            linkOptions.lineTiming = LineTimingFrom(*lineTiming).value_or(linkOptions.lineTiming);
        // Needed because linkOptions is a copy: changing it alone would leave the opener as it
        // was.
        links.setOptions(linkOptions);
    }
    SystemClock clock;
    QtConsole console;
    // Built before the usage check, since a refused command line is reported through the same
    // output, in JSON or as text.
    Output output(std::cout, std::cerr, json, console.progressStyle());
    // A local that lives until main returns, so its effect covers every subcommand.
    const FineTimerResolution timerResolution; // the serial link's sub-millisecond waits
    // Holds the opener, clock, console and output for the Run functions; all four are locals of
    // main, so they outlive each call.
    CliEnv env{links, clock, console, output};

    std::optional<std::string> usageProblem;
    // Only after a successful parse is exactly one subcommand guaranteed, so front() is reached
    // only here.
    if (!parseProblem) {
        CommandLine line{app.get_subcommands().front()->get_name(), options, addressOption->count() > 0,
                         applyOptions, scanOptions};
        usageProblem = UsageProblem(line, links);
        // Either the script of a shell or the port list, not both, not neither.
        if (!usageProblem && completion->parsed() && completionShell.empty() == !completionPorts)
            usageProblem = "completion takes a shell: bash";
    }
    if (parseProblem || usageProblem) {
        // A parse problem was already printed by CLI11, so it is only recorded as a failure; a
        // usage problem is still unsaid and is printed as an error.
        if (parseProblem)
            output.failed(*parseProblem); // CLI11 has said it
        else
            output.error(*usageProblem);
        // finish is called before returning so that the output, a JSON document included, is
        // completed with the usage status.
        output.finish(static_cast<int>(ExitCode::Usage));
        return static_cast<int>(ExitCode::Usage);
    }

    // Stays Ok for the two completion branches, which print directly and set no code.
    ExitCode code = ExitCode::Ok;
    // One branch runs, in this order. Completion with --ports comes before plain completion, which
    // would otherwise catch it and print the script instead of the port list.
    if (list->parsed()) {
        code = RunList(env);
    } else if (read->parsed()) {
        // The read takes the wide register unless --ad16 was given, hence the negation; watch gets
        // the same through wideAd.
        code = RunRead(env, options, readNames, !ad16);
    } else if (set->parsed()) {
        code = RunSet(env, options, assignments);
    } else if (apply->parsed()) {
        code = RunApply(env, options, applyOptions);
    } else if (detect->parsed()) {
        code = RunDetect(env, options);
    } else if (scan->parsed()) {
        code = RunScan(env, options, scanOptions);
    } else if (watch->parsed()) {
        watchOptions.wideAd = !ad16;
        code = RunWatch(env, options, watchOptions);
    } else if (check->parsed()) {
        code = RunCheck(env, options, checkOptions);
    } else if (calibrate->parsed()) {
        code = RunCalibrate(env, options, calibrateOptions);
    } else if (raw->parsed()) {
        // The words are joined into one text, each followed by a blank, so {"01", "03"} becomes
        // "01 03 ".
        std::string hex;
        for (const auto& word : hexWords)
            hex += word + " ";
        code = RunRaw(env, options, hex);
    } else if (report->parsed()) {
        // The writer is built only for report, from the tool's name and version; the wall-clock
        // time passed along gives the report its date.
        PdfReportWriter writer(std::string("velt4410-cli ") + kProjectVersion);
        code = RunReport(output, reportOptions, writer, clock.wallNow());
    } else if (correct->parsed()) {
        // report and correct work on record files alone, so they get the output and clock but no
        // link.
        code = RunCorrect(output, clock, correctOptions);
    } else if (completion->parsed() && completionPorts) {
        // Built from the same settings store, so the COM numbers listed follow the same [Ports]
        // map that --port uses.
        ComPortMap ports(settings);
        for (const std::int32_t number : ports.numbers())
            std::cout << "COM" << number << '\n';
    } else if (completion->parsed()) {
        std::cout << BashCompletion(app);
    }
    // Ctrl-C: each job stopped after its exchange and the subcommand said what was done.
    if (console.interrupted()) {
        output.error("interrupted (Ctrl-C): stopped after the exchange in progress");
        // Replaces whatever status the subcommand returned, a failure status included.
        code = ExitCode::Interrupted;
    }
    // Both paths end the same way: the output is finished with the status it returns.
    output.finish(static_cast<int>(code));
    return static_cast<int>(code);
}

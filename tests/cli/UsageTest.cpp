// The command line's own rules: what a subcommand takes, ports given twice, options
// that do not go together, and set's NAME=VALUE words. Each is refused before any port
// is opened.

#include "records/Files.h"
#include "cli/Usage.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

namespace {

// Port names as text: lower case is the same port, and "bad:" names none. The real
// opener's reading of names is tested with it (TcpPortsTest).
class TextualPorts : public LinkOpener {
public:
    // Returns an empty opening, since these cases only exercise how names are read and compared
    // and never need a link back.
    LinkOpening open(const std::string&, const LinkLine&) override { return {}; }
    // The first member is the name as UsageProblem will compare it, and the second is the problem
    // text it reports, left empty when the name is good.
    PortName readName(const std::string& port) const override
    {
        // rfind from position 0 only tests the prefix, so "bad:x" matches but "xbad:" does not.
        if (port.rfind("bad:", 0) == 0)
            return {port, port + " names no port"};
        // Folding case makes COM5 and com5 one port, which the "given twice in other cases" row
        // relies on.
        return {ToLower(port), {}};
    }
};

// Only the subcommand and the port list are set; every other field keeps CommandLine's defaults,
// so each case changes just the field it is about.
CommandLine Line(const std::string& subcommand, std::vector<std::string> ports)
{
    CommandLine line;
    line.subcommand = subcommand;
    line.options.ports = std::move(ports);
    return line;
}

TEST(Usage, PortsEachSubcommandTakes)
{
    struct Case {
        const char* label;
        CommandLine line;
        std::string problem; // empty: the command line runs
    };
    // The three fleet lines differ only in a port list or the address flag, so each refusal can be
    // traced to that one field.
    CommandLine fleetWithPort = Line("apply", {"COM5"});
    fleetWithPort.apply.fleetPath = "cabinet.ini";
    CommandLine fleetWithAddress = Line("apply", {});
    fleetWithAddress.apply.fleetPath = "cabinet.ini";
    fleetWithAddress.addressGiven = true;
    // Copied from fleetWithAddress and then cleared, so fleet is the same line with no address,
    // and it must pass.
    CommandLine fleet = fleetWithAddress;
    fleet.addressGiven = false;
    CommandLine profileOnTwoPorts = Line("apply", {"COM5", "COM6"});
    profileOnTwoPorts.apply.profilePath = "tx.ini";
    CommandLine profileAndFleet = Line("apply", {});
    profileAndFleet.apply.profilePath = "tx.ini";
    profileAndFleet.apply.fleetPath = "cabinet.ini";
    CommandLine scanBackwards = Line("scan", {});
    // Going by the expected refusal, the first value is read as --from and the second as --to, so
    // 20 over 10 runs backwards.
    scanBackwards.scan = {20, 10};
    CommandLine readAllParities = Line("read", {});
    readAllParities.options.parity = "all";
    // detect is given two ports as well, to show that --parity all and several ports go together
    // there.
    CommandLine detectAllParities = Line("detect", {"COM5", "COM6"});
    detectAllParities.options.parity = "all";

    // Where a port repeats, the refusal names the later spelling and, when the spellings differ,
    // the earlier one in parentheses, as in "com5 ... (as COM5)".
    const std::vector<Case> cases = {
        {"read on several ports", Line("read", {"COM5", "COM6"}), ""},
        {"scan on several ports", Line("scan", {"COM5", "COM6", "COM7"}), ""},
        {"watch on several ports", Line("watch", {"COM5", "COM6"}), ""},
        {"detect, each port once", detectAllParities, ""},
        {"set on one port", Line("set", {"COM5"}), ""},
        {"set on the default port", Line("set", {}), ""},
        {"set on two", Line("set", {"COM5", "COM6"}),
         "set reaches one module: give one --port (read, scan, watch and detect take several)"},
        {"raw on two", Line("raw", {"COM5", "COM6"}),
         "raw reaches one module: give one --port (read, scan, watch and detect take several)"},
        {"a profile on two", profileOnTwoPorts,
         "apply reaches one module: give one --port (read, scan, watch and detect take several)"},
        {"a port twice", Line("read", {"COM5", "COM5"}), "the port COM5 is given twice"},
        {"a port twice in other cases", Line("scan", {"COM5", "com5"}), "the port com5 is given twice (as COM5)"},
        {"a name that names no port", Line("read", {"bad:x"}), "bad:x names no port"},
        {"a fleet", fleet, ""},
        {"a fleet with a port", fleetWithPort,
         "--fleet names each module's port and address in its sections: no --port or --address with it"},
        {"a fleet with an address", fleetWithAddress,
         "--fleet names each module's port and address in its sections: no --port or --address with it"},
        {"a profile and a fleet", profileAndFleet, "apply takes either a profile or --fleet FILE"},
        {"scan from above to", scanBackwards, "scan: --from must not be above --to"},
        {"all parities outside detect", readAllParities, "--parity all and --stop-bits all are for detect only"},
    };
    TextualPorts ports;
    // value_or("") turns "no problem" into the empty text that the passing rows hold, so passing
    // and refused rows are compared the same way.
    for (const auto& c : cases)
        EXPECT_EQ(UsageProblem(c.line, ports).value_or(""), c.problem) << c.label;
}

// One adapter by two names (its COM number and its device) is one bus: two jobs on it
// would find it busy.
TEST(Usage, OneDeviceByTwoNamesIsGivenTwice)
{
    // Adds a device lookup: COM5 in any case maps to /dev/ttyusb0, and every other name falls
    // through to the base class's deviceOf.
    class MappedPorts : public TextualPorts {
    public:
        std::string deviceOf(const std::string& port) override
        {
            // The device path is given in lower case, the same text readName makes of
            // /dev/ttyUSB0.
            return ToLower(port) == "com5" ? "/dev/ttyusb0" : TextualPorts::deviceOf(port);
        }
    } ports;
    // Both names reach one device, so the second is refused with the first in parentheses, while
    // /dev/ttyUSB1 reaches another device and passes.
    EXPECT_EQ(UsageProblem(Line("read", {"COM5", "/dev/ttyUSB0"}), ports).value_or(""),
              "the port /dev/ttyUSB0 is given twice (as COM5)");
    EXPECT_EQ(UsageProblem(Line("scan", {"COM5", "/dev/ttyUSB1"}), ports).value_or(""), "");
}

// Station 0 reaches every module on the bus: the subcommands that write refuse it
// unless --all-stations says so; those that only read take it.
TEST(Usage, WritesToStationZeroOnlyWithAllStations)
{
    struct Case {
        const char* subcommand;
        bool allStations;
        bool refused;
    };
    // set, apply and calibrate are refused at station 0 unless allStations is set; read, check and
    // watch pass without it.
    const Case cases[] = {
        {"set", false, true},   {"set", true, false},        {"apply", false, true}, {"apply", true, false},
        {"calibrate", false, true}, {"calibrate", true, false}, {"read", false, false}, {"check", false, false},
        {"watch", false, false},
    };
    TextualPorts ports;
    for (const Case& c : cases) {
        // Each line is checked twice, first at station 0 and then at station 1, where no
        // subcommand is refused whatever the flag.
        CommandLine line = Line(c.subcommand, {"COM5"});
        line.options.address = 0;
        line.addressGiven = true;
        line.options.allStations = c.allStations;
        // apply needs a profile or a fleet, and a fleet refuses --address, so the profile keeps
        // apply on the station rule instead of another refusal.
        if (line.subcommand == "apply")
            line.apply.profilePath = "tx.ini";
        // The refusal is compared against StationZeroRefusal itself, so only the choice to refuse
        // is checked here; the wording is checked once, below.
        EXPECT_EQ(UsageProblem(line, ports).value_or(""), c.refused ? StationZeroRefusal(c.subcommand) : "")
            << c.subcommand << (c.allStations ? " --all-stations" : "");
        line.options.address = 1;
        EXPECT_EQ(UsageProblem(line, ports).value_or(""), "") << c.subcommand << " at station 1";
    }
    EXPECT_NE(StationZeroRefusal("set").find("nothing was sent"), std::string::npos);
}

TEST(Usage, ARawRequestToStationZeroWritesUnlessItIsARead)
{
    struct Case {
        // The request has no CRC; AppendCRC closes it, so WritesEveryStation is always given a
        // whole frame.
        ByteArray request;
        bool writesEveryStation;
    };
    const Case cases[] = {
        {{0x00, 0x06, 0x00, 0x3C, 0x00, 0x7B}, true},  // write one register
        {{0x00, 0x10, 0x00, 0x3C, 0x00, 0x01}, true},  // write several
        {{0x00, 0x05, 0x00, 0x01, 0xFF, 0x00}, true},  // write a coil
        {{0x00, 0x08, 0x00, 0x01}, true},              // diagnostics: restarts communication
        {{0x00, 0x00}, true},                          // no such function: not known to be harmless
        {{0x00, 0x03, 0x00, 0x21, 0x00, 0x01}, false}, // the read the window makes at station 0
        {{0x00, 0x04, 0x00, 0x00, 0x00, 0x01}, false},
        {{0x00, 0x01, 0x00, 0x00, 0x00, 0x01}, false},
        {{0x01, 0x06, 0x00, 0x3C, 0x00, 0x7B}, false}, // one module's address
    };
    // The last case writes but is sent to station 1, which shows that only frames sent to station
    // 0 count.
    for (const Case& c : cases)
        EXPECT_EQ(WritesEveryStation(AppendCRC(c.request)), c.writesEveryStation) << BytesToHex(c.request);
}

TEST(Usage, SetWordsAreReadAsNameEqualsValue)
{
    struct Case {
        const char* label;
        std::vector<std::string> words;
        // An action with no value, such as restart, shows as "restart=" with nothing after it.
        std::vector<std::string> planned; // "name=value as planned"; empty with a refusal
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"names in any case", {"UPPER=50", "Lower=-5", "RESTART"}, {"upper=50", "lower=-5", "restart="}, ""},
        {"blanks around the name and the value", {"upper =50", " lower = -5 "}, {"upper=50", "lower=-5"}, ""},
        {"no name", {"=5"}, {}, "\"=5\": a parameter name is missing; set takes NAME=VALUE"},
        {"blanks for a name", {"  = 5"}, {}, "\"  = 5\": a parameter name is missing; set takes NAME=VALUE"},
        {"a parameter twice", {"upper=50", "UPPER=60"}, {}, "upper is given twice; set each parameter once"},
        {"an action twice", {"restart", "restart"}, {}, "restart is given twice; set each parameter once"},
        {"an unknown name", {"uper=5"}, {}, "unknown parameter uper; `velt4410-cli list` shows them all"},
        {"no value", {"upper"}, {}, "upper needs a value: upper=VALUE, where VALUE is -3276.8 to 3276.7"},
        {"a value that is no number", {"upper=abc"}, {},
         "upper: \"abc\" is not accepted; it takes -3276.8 to 3276.7"},
    };
    for (const auto& c : cases) {
        // PlanSets gives either the list of planned writes or a single Refusal; every case passes
        // 1 as its second argument.
        const auto planned = PlanSets(c.words, 1);
        if (c.refusal.empty()) {
            // When a refusal comes back where none was expected, its message is printed to show
            // why.
            ASSERT_TRUE(std::holds_alternative<std::vector<PlannedWrite>>(planned))
                << c.label << ": " << std::get<Refusal>(planned).message;
            std::vector<std::string> got;
            for (const PlannedWrite& write : std::get<std::vector<PlannedWrite>>(planned))
                got.push_back(std::string(write.parameter->name) + "=" + write.valueText);
            EXPECT_EQ(got, c.planned) << c.label;
        } else {
            ASSERT_TRUE(std::holds_alternative<Refusal>(planned)) << c.label;
            EXPECT_EQ(std::get<Refusal>(planned).message, c.refusal) << c.label;
        }
    }
}

// Profiles and fleet files are read with a bound, and say why they could not be.
TEST(TextFiles, WhatCannotBeAProfileIsRefusedAtOnce)
{
    // Each path is a real file in a temporary folder, which QTemporaryDir removes when dir goes
    // out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    const std::string justLarge = folder + "/just-large.ini";
    const std::string tooLarge = folder + "/too-large.ini";
    // Each ofstream is a temporary that closes at the end of its statement, so both files are
    // complete before they are read; one file holds exactly the bound and the other one byte more.
    std::ofstream(justLarge) << std::string(kLargestTextFile, ';');
    std::ofstream(tooLarge) << std::string(kLargestTextFile + 1, ';');

    struct Case {
        std::string path;
        std::string problem; // empty: read
    };
    // /dev/zero never ends, so its refusal as too large shows the bound also stops a read that
    // would otherwise go on forever.
    const std::vector<Case> cases = {
        {justLarge, ""},
        {tooLarge, "is larger than 1 MiB, more than a profile or fleet file holds"},
        {"/dev/zero", "is larger than 1 MiB, more than a profile or fleet file holds"},
        {folder, "is a directory"},
        {folder + "/missing.ini", "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string problem;
        // On failure ReadTextFile returns no text and fills problem; on success problem stays
        // empty, and both are checked for every path.
        const auto text = ReadTextFile(c.path, problem);
        EXPECT_EQ(problem, c.problem) << c.path;
        EXPECT_EQ(text.has_value(), c.problem.empty()) << c.path;
    }
}

} // namespace

// velt4410-cli as a technician runs it, against the simulated module on a
// pseudo-terminal: the window's texts, verified sets, profiles, exit codes from
// faults, detection, and an independent master reading what the tool wrote.

#include "CliRun.h"
#include "SimProcess.h"
#include "module/Parameters.h"
#include "console/rules/CommandTable.h"
#include "console/rules/WindowReplies.h"
#include "module/ValueLists.h"
#include "RecordLines.h"

#include <nlohmann/json.hpp>

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace {

using Json = nlohmann::json;
using cli_run::Cli;
using cli_run::Explain;
using cli_run::Lines;
using cli_run::RunCliJson;

std::string WriteFile(const QTemporaryDir& dir, const std::string& name, const std::string& text)
{
    // The path inside the temporary folder is returned whether or not the write succeeded.
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    // The stream is a temporary destroyed at the end of this statement, so the file is flushed and
    // closed before the path is returned.
    std::ofstream(path) << text;
    return path;
}

// The window's decoder, asked directly: what a reply to a parameter's read shows in
// the parameter's control.
std::optional<std::string> WindowDecoderText(const Parameter& p, const ByteArray& reply, int sensorPosition)
{
    // The window's button for the same read, found by the module's operation.
    const CommandRow* row = FindCommandFor(*p.read);
    // A parameter with no matching window command has nothing to compare with: nullopt, which the
    // test shows as "?".
    if (!row)
        return std::nullopt;
    // The control in which the window shows this command's reply; only updates for that control
    // count below.
    const std::string shownIn = ReplyControl(row->code);
    WorkingValues working;
    // A fresh WorkingValues per call, so one parameter's decoding cannot carry into another's.
    const ReplyUpdates updates = DecodeReplyFrame(reply, row->code, working, WindowState{sensorPosition, true});
    // A text for the control is taken first, before a selection or the lamp.
    for (const auto& [control, text] : updates.texts) {
        if (control == shownIn)
            return text;
    }
    const ValueList list = ListOf(p);
    for (const auto& [name, position] : updates.selections) {
        // A selection is a position in the parameter's value list; for the baud list it first
        // passes through GuardedBaudPosition, then indexes the list's texts.
        if (name == shownIn)
            return ValueListTexts(list)[static_cast<std::size_t>(
                list == value_lists::kModuleBaud ? value_lists::GuardedBaudPosition(position) : position)];
    }
    // The lamp is taken whatever control the command names, as "on" or "off".
    if (updates.lampColour)
        return *updates.lampColour ? "on" : "off";
    return std::nullopt;
}

TEST(CliReads, EveryParameterShowsTheWindowsText)
{
    // Seed 7 fixes the simulated module's varying values, so every run reads the same replies.
    SimProcess sim({"--sensor", "4~20mA", "--input", "12mA", "--seed", "7"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    // One read of everything; each entry carries its reply bytes as hex text, which the loop hands
    // to the window's decoder.
    const Cli read = RunCliJson({"read", "all", "--port", sim.DevicePath(), "--json"});
    ASSERT_EQ(read.code(), 0) << Explain(read);
    const Json values = read.json();
    ASSERT_TRUE(values.is_object()) << Explain(read);

    // For every readable parameter the tool's text must equal the window's text for the same reply
    // bytes, so the two decoders cannot drift apart.
    for (const Parameter* p : ReadableParameters()) {
        const std::string name(p->name);
        ASSERT_TRUE(values.contains(name)) << name;
        const Json& entry = values[name];
        // The reply's hex is split on spaces; one that does not parse fails the ASSERT for that
        // name.
        const auto reply = HexToBytes(entry["reply"].get<std::string>(), " ");
        ASSERT_TRUE(reply) << name;
        // The window needs the sensor's list position to decode; per the comment, 29 is the 4~20mA
        // type the simulator runs.
        const int sensorPosition = 29; // 4~20mA
        EXPECT_EQ(entry["text"].get<std::string>(), WindowDecoderText(*p, *reply, sensorPosition).value_or("?"))
            << name;
    }
    // A few values the simulated module is known to hold.
    EXPECT_EQ(values["sensor"]["text"], "4~20mA");
    // 12 mA gives an AD count of 100000, shown converted as 12.000mA on both channels read.
    EXPECT_EQ(values["ad-ch1"]["text"], "100000");
    EXPECT_EQ(values["ad-ch1"]["converted"], "12.000mA");
    EXPECT_EQ(values["ad-p1"]["converted"], "12.000mA");
    EXPECT_EQ(values["baud"]["text"], "9600");
    // upper's register holds 1000 for the text "100": the value in tenths.
    EXPECT_EQ(values["upper"]["raw"], Json::array({1000}));
}

TEST(CliReads, CommonOptionsGoBeforeOrAfterTheSubcommand)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    // Common options before the subcommand and after it must give the same requests and the same
    // texts.
    const Cli before = RunCliJson({"--port", sim.DevicePath(), "--json", "--address", "1", "read", "id", "baud"});
    const Cli after = RunCliJson({"read", "id", "baud", "--port", sim.DevicePath(), "--json", "--address", "1"});
    ASSERT_EQ(before.code(), 0) << Explain(before);
    ASSERT_EQ(after.code(), 0) << Explain(after);
    for (const char* name : {"id", "baud"}) {
        EXPECT_EQ(before.json()[name]["text"], after.json()[name]["text"]) << name;
        EXPECT_EQ(before.json()[name]["request"], after.json()[name]["request"]) << name;
    }
    // ODD in capitals must still be taken as odd parity; the module listens without parity, so it
    // stays silent. Timeout 100 and no retries keep the wait short.
    const Cli odd = RunCliJson({"read", "id", "--port", sim.DevicePath(), "--parity", "ODD", "--timeout", "100",
                            "--retries", "0"});
    // Status 4: no reply.
    EXPECT_EQ(odd.code(), 4) << "ODD is taken as odd, at which the module does not answer\n" << Explain(odd);
}

TEST(CliReads, ABlockTheModuleRefusesIsReadOneByOne)
{
    // Registers 0x001E to 0x0023 are read as one block, which the module refuses here
    // for the sake of 0x0020; the others come one at a time.
    SimProcess sim({"--exception-register", "0x20"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const Cli read = RunCliJson({"read", "all", "--port", sim.DevicePath(), "--json"});
    // Status 6: one exception fails the run, though the registers read one by one still give their
    // values below.
    EXPECT_EQ(read.code(), 6) << Explain(read);
    const Json values = read.json();
    EXPECT_EQ(values["address"]["text"], "1");
    EXPECT_EQ(values["baud"]["text"], "9600");
    EXPECT_TRUE(values["id"]["text"].is_string());
    EXPECT_EQ(values["parity"]["text"], "NONE");
    // The refused register carries an error with the exception's code instead of a text.
    EXPECT_NE(values["module-temperature"]["error"].get<std::string>().find("exception 04"), std::string::npos);
}

TEST(CliSets, EverySettableParameterReadsBackWhatWasSet)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    struct Case {
        const char* name;
        const char* value;
        const char* readsBack;
    };
    // The third column is the module's own spelling: "odd" reads back as "ODD", 2 stop bits as
    // "2.0", "300hz" as "300HZ".
    const Case cases[] = {
        {"address", "17", "17"},
        {"baud", "19200", "19200"},
        {"parity", "odd", "ODD"},
        {"stop-bits", "2", "2.0"},
        {"sensor", "pt1000", "PT1000"},
        {"sampling-rate", "300hz", "300HZ"},
        {"offset", "-1.5", "-1.5"},
        {"upper", "120.5", "120.5"},
        {"lower", "-20", "-20"},
        {"auto-send-interval", "50", "50"},
        {"auto-send-protocol", "协议2", "协议2"},
        {"auto-send", "off", "off"},
    };
    // All cases go in one set and one read: the set gets name=value words, the read the names
    // alone.
    std::vector<std::string> arguments{"set", "--port", sim.DevicePath(), "--json"};
    std::vector<std::string> names{"read", "--port", sim.DevicePath(), "--json"};
    for (const auto& c : cases) {
        arguments.push_back(std::string(c.name) + "=" + c.value);
        names.emplace_back(c.name);
    }
    const Cli set = RunCliJson(arguments);
    ASSERT_EQ(set.code(), 0) << Explain(set);
    // Each value was read back after its write and matched.
    for (const auto& c : cases)
        EXPECT_EQ(set.json()[c.name]["verified"], true) << c.name;
    // Some of these are communication settings, and the set warns on standard error that they wait
    // for a restart.
    EXPECT_NE(set.result.errors.find("take effect after a restart"), std::string::npos) << set.result.errors;

    const Cli read = RunCliJson(names);
    ASSERT_EQ(read.code(), 0) << Explain(read);
    for (const auto& c : cases)
        EXPECT_EQ(read.json()[c.name]["text"], c.readsBack) << c.name;
}

TEST(CliFailures, EachKindOfFailureHasItsExitCode)
{
    struct Case {
        const char* label;
        std::vector<std::string> simOptions;
        std::vector<std::string> arguments; // the port is added
        int code;
    };
    // The statuses: 2 a usage error, 4 no reply, 5 a bad CRC, 6 an exception, 0 success. A reply
    // split by 20 ms is joined as one frame; one split by 150 ms with a 50 ms gap allowance is
    // not, and ends with the bad-CRC status.
    const std::vector<Case> cases = {
        {"a refused value", {}, {"set", "baud=43000", "-v"}, 2},
        {"an unknown parameter", {}, {"read", "temprature"}, 2},
        {"no reply", {"--drop", "100%"}, {"read", "temperature"}, 4},
        {"a bad CRC", {"--bad-crc", "100%"}, {"read", "temperature"}, 5},
        {"an exception", {"--exception-register", "0x28"}, {"read", "temperature"}, 6},
        {"a reply split within the gap allowance", {"--split-ms", "20"}, {"read", "temperature"}, 0},
        {"a reply split beyond it", {"--split-ms", "150"}, {"read", "temperature", "--gap", "50"}, 5},
    };
    for (const auto& c : cases) {
        // Each case gets its own simulator, so a dropping or faulty one cannot affect the next.
        SimProcess sim(c.simOptions);
        ASSERT_TRUE(sim.Ready()) << sim.Error();
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--port", sim.DevicePath()});
        const Cli cli = RunCliJson(arguments);
        EXPECT_EQ(cli.code(), c.code) << c.label << "\n" << Explain(cli);
        // A usage error is caught before the port is opened, so "sent" never appears on standard
        // error.
        if (c.code == 2) {
            EXPECT_EQ(cli.result.errors.find("sent"), std::string::npos) << c.label << ": nothing is sent";
        }
    }
    // A device path that does not exist: status 3.
    const Cli missing = RunCliJson({"read", "temperature", "--port", "/dev/velt4410-no-such-port"});
    EXPECT_EQ(missing.code(), 3) << Explain(missing);
}

TEST(CliApply, ChangesCommunicationAndVerifiesAtTheNewSettings)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    QTemporaryDir dir;
    // The profile changes address, baud, parity and stop bits as well as upper and sensor, so the
    // module has to be found again at a new line and address.
    const std::string profile = WriteFile(dir, "tx.ini",
                                          "address = 7\nbaud = 19200\nparity = odd\nstop-bits = 2\n"
                                          "upper = 150\nsensor = 4~20mA\n");
    const std::string record = dir.filePath("records.jsonl").toStdString();
    const Cli apply = RunCliJson({"apply", profile, "--port", sim.DevicePath(), "--record", record});
    ASSERT_EQ(apply.code(), 0) << Explain(apply);

    // Two lines paired by their run: what was about to be written, then how it ended.
    const std::vector<Json> lines = RecordLines(record);
    ASSERT_EQ(lines.size(), 2u);
    const Json& intent = lines[0];
    const Json& entry = lines[1];
    EXPECT_EQ(intent["kind"], "commissioning");
    EXPECT_EQ(intent["entry"], "intent");
    EXPECT_EQ(entry["kind"], "commissioning");
    EXPECT_EQ(entry["entry"], "result");
    EXPECT_EQ(intent["run"], entry["run"]);
    // The run value contains the port and "-1-", the address the module had when the run began.
    EXPECT_NE(intent["run"].get<std::string>().find("-" + sim.DevicePath() + "-1-"), std::string::npos)
        << intent["run"];
    EXPECT_EQ(intent["before"]["baud"], "9600");
    // 19200 goes to the module as raw 6, and upper 150 as 1500, in tenths.
    EXPECT_EQ(intent["plan"]["baud"], Json({{"value", "19200"}, {"written-as", "19200"}, {"raw", 6}}));
    EXPECT_EQ(intent["plan"]["upper"]["raw"], 1500);
    EXPECT_EQ(entry["result"], "verified");
    EXPECT_EQ(entry["port"], sim.DevicePath());
    // The address the run started at, 1, though the module now answers at 7.
    EXPECT_EQ(entry["address"], 1);
    EXPECT_TRUE(entry["id"].is_number());
    EXPECT_EQ(entry["before"]["baud"], "9600");
    EXPECT_EQ(entry["after"]["baud"], "19200");
    EXPECT_EQ(entry["after"]["address"], "7");
    EXPECT_EQ(entry["after"]["parity"], "ODD");
    EXPECT_EQ(entry["after"]["stop-bits"], "2.0");
    EXPECT_EQ(entry["after"]["upper"], "150");
    EXPECT_FALSE(entry["time"].get<std::string>().empty());

    // The module answers at its new settings only.
    const Cli there = RunCliJson({"read", "upper", "--port", sim.DevicePath(), "--address", "7", "--baud", "19200",
                              "--parity", "odd", "--stop-bits", "2", "--json"});
    ASSERT_EQ(there.code(), 0) << Explain(there);
    EXPECT_EQ(there.json()["upper"]["text"], "150");
    // At the default line and address nothing answers any more: status 4.
    const Cli old = RunCliJson({"read", "upper", "--port", sim.DevicePath(), "--timeout", "100", "--retries", "0"});
    EXPECT_EQ(old.code(), 4) << Explain(old);
}

TEST(CliApply, AModuleNotFoundAtItsNewSettingsIsSaidPlainly)
{
    // The module refuses to restart, so it stays at 9600 with its new settings stored.
    SimProcess sim({"--exception-register", "0x25"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    QTemporaryDir dir;
    const std::string profile = WriteFile(dir, "fast.ini", "baud = 19200\n");
    const std::string record = dir.filePath("records.jsonl").toStdString();
    const Cli apply = RunCliJson({"apply", profile, "--port", sim.DevicePath(), "--record", record, "--timeout", "100"});
    // Status 7: written but not found at the new settings. The message gives both the line looked
    // at and the one where the module last answered, with the restart's exception.
    EXPECT_EQ(apply.code(), 7) << Explain(apply);
    EXPECT_NE(apply.result.errors.find("the module did not answer at its new settings, " + sim.DevicePath() +
                                       " at 19200 8N1, address 1; it last answered at " + sim.DevicePath() +
                                       " at 9600 8N1, address 1 (the restart: exception 04 (server device failure))"),
              std::string::npos)
        << apply.result.errors;
    EXPECT_NE(apply.result.errors.find("they take effect at its next power-up"), std::string::npos)
        << apply.result.errors;
    const std::vector<Json> lines = RecordLines(record);
    ASSERT_EQ(lines.size(), 2u);
    const Json& entry = lines[1];
    EXPECT_EQ(entry["result"], "failed");
    // Both the setting and the restart request went out, and the note says when the settings will
    // apply.
    EXPECT_EQ(entry["written"], Json::array({"baud", "restart"}));
    EXPECT_EQ(entry["note"], "the communication settings were written but the module did not restart: they take "
                             "effect at its next power-up");
}

TEST(CliApply, ADeviceGoneAfterAnAcknowledgedRestartSaysWhereTheModuleIsNow)
{
    // Eight answers: the ID and the two settings read, each written and read back,
    // the restart. The device goes with the first request at the new settings.
    SimProcess sim({"--vanish-after", "8"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    QTemporaryDir dir;
    const std::string profile = WriteFile(dir, "fast.ini", "baud = 19200\naddress = 9\n");
    const std::string record = dir.filePath("records.jsonl").toStdString();
    const Cli apply = RunCliJson({"apply", profile, "--port", sim.DevicePath(), "--record", record, "--timeout", "100"});
    // Status 3: the device went away, but the restart was acknowledged, so the message says where
    // the module should now answer and mentions no power-up.
    EXPECT_EQ(apply.code(), 3) << Explain(apply);
    EXPECT_NE(apply.result.errors.find("the module should now answer at " + sim.DevicePath() +
                                       " at 19200 8N1, address 9"),
              std::string::npos)
        << apply.result.errors;
    EXPECT_EQ(apply.result.errors.find("power-up"), std::string::npos) << "it restarted: " << apply.result.errors;
    const std::vector<Json> lines = RecordLines(record);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["exit-code"], 3);
    // now-at carries the new address and line in the record as well.
    EXPECT_EQ(lines[1]["now-at"], Json({{"address", 9}, {"line", "19200 8N1"}}));
}

TEST(CliApply, AProfileWithOneBadLineWritesNothing)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    QTemporaryDir dir;
    // One bad line in the middle; upper before it and lower after it must not be written either.
    const std::string profile = WriteFile(dir, "bad.ini", "upper = 150\nbaud = 43000\nlower = -10\n");
    const Cli apply = RunCliJson({"apply", profile, "--port", sim.DevicePath(), "-v"});
    EXPECT_EQ(apply.code(), 2) << Explain(apply);
    EXPECT_NE(apply.result.errors.find("43000"), std::string::npos) << apply.result.errors;
    // No "sent": the whole profile is checked before the port is opened.
    EXPECT_EQ(apply.result.errors.find("sent"), std::string::npos) << "the port is not even opened";

    const Cli read = RunCliJson({"read", "upper", "lower", "--port", sim.DevicePath(), "--json"});
    ASSERT_EQ(read.code(), 0) << Explain(read);
    // The defaults, 100 and 0.
    EXPECT_EQ(read.json()["upper"]["text"], "100");
    EXPECT_EQ(read.json()["lower"]["text"], "0");
}

TEST(CliApply, ADryRunShowsThePlanAndWritesNothing)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    QTemporaryDir dir;
    // upper 100 is already the module's value, so the plan marks it unchanged; lower -10 is
    // planned but not written.
    const std::string profile = WriteFile(dir, "tx.ini", "upper = 100\nlower = -10\n");
    const Cli dry = RunCliJson({"apply", profile, "--port", sim.DevicePath(), "--dry-run"});
    ASSERT_EQ(dry.code(), 0) << Explain(dry);
    EXPECT_NE(dry.result.output.find("(unchanged)"), std::string::npos) << dry.result.output;
    const Cli read = RunCliJson({"read", "lower", "--port", sim.DevicePath(), "--json"});
    // lower still reads "0": the dry run wrote nothing.
    EXPECT_EQ(read.json()["lower"]["text"], "0");
}

TEST(CliApply, ADryRunThatCannotReadTheModuleFailsWithTheReason)
{
    SimProcess sim({"--drop", "100%"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    QTemporaryDir dir;
    const std::string profile = WriteFile(dir, "tx.ini", "upper = 150\n");
    // The module never answers, so the dry run cannot read the values to compare and must fail
    // with that reason rather than show a plan.
    const Cli dry = RunCliJson({"apply", profile, "--port", sim.DevicePath(), "--dry-run", "--timeout", "100"});
    EXPECT_EQ(dry.code(), 4) << Explain(dry);
    // No plan table was printed.
    EXPECT_EQ(dry.result.output.find("(unchanged)"), std::string::npos) << dry.result.output;
    EXPECT_NE(dry.result.errors.find("no module found at " + sim.DevicePath()), std::string::npos)
        << dry.result.errors;
}

// A value the module holds otherwise than it was given is said, and shown as written.
TEST(CliSets, ANumberWrittenOtherwiseThanGivenIsSaidWherever)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    // Each value held otherwise than given is said on standard error, and its written form appears
    // in the JSON.
    const Cli set = RunCliJson({"set", "offset=12.74", "auto-send-interval=1.5", "--port", sim.DevicePath(), "--json"});
    ASSERT_EQ(set.code(), 0) << Explain(set);
    EXPECT_NE(set.result.errors.find("offset: 12.74 is written as 12.7"), std::string::npos) << set.result.errors;
    EXPECT_NE(set.result.errors.find("auto-send-interval: 1.5 is written as 2"), std::string::npos)
        << set.result.errors;
    EXPECT_EQ(set.json()["offset"]["written-as"], "12.7");
    // offset is held in tenths: 12.7 as raw 127.
    EXPECT_EQ(set.json()["offset"]["raw"], 127);
    EXPECT_EQ(set.json()["auto-send-interval"]["written-as"], "2");
    const Cli table = RunCliJson({"set", "offset=-1.25", "--port", sim.DevicePath()});
    ASSERT_EQ(table.code(), 0) << Explain(table);
    // The plain table shows the written -1.2, not the -1.25 given.
    EXPECT_NE(table.result.output.find("offset     -1.2"), std::string::npos) << table.result.output;

    QTemporaryDir dir;
    // The same notices come from a dry run and from apply, and the intent's plan records value,
    // written-as and raw.
    const std::string profile = WriteFile(dir, "tx.ini", "lower = 10.5\nupper = 150.04\n");
    const Cli dry = RunCliJson({"apply", profile, "--port", sim.DevicePath(), "--dry-run"});
    ASSERT_EQ(dry.code(), 0) << Explain(dry);
    EXPECT_NE(dry.result.errors.find("lower: 10.5 is written as 10"), std::string::npos) << dry.result.errors;
    EXPECT_NE(dry.result.errors.find("upper: 150.04 is written as 150"), std::string::npos) << dry.result.errors;
    const std::string record = dir.filePath("records.jsonl").toStdString();
    const Cli apply = RunCliJson({"apply", profile, "--port", sim.DevicePath(), "--record", record});
    ASSERT_EQ(apply.code(), 0) << Explain(apply);
    EXPECT_NE(apply.result.errors.find("lower: 10.5 is written as 10"), std::string::npos) << apply.result.errors;
    const std::vector<Json> lines = RecordLines(record);
    ASSERT_EQ(lines.size(), 2u);
    // raw 100 is lower's written 10, in tenths.
    EXPECT_EQ(lines[0]["plan"]["lower"], Json({{"value", "10.5"}, {"written-as", "10"}, {"raw", 100}}));
    // The result line records the value as the module holds it.
    EXPECT_EQ(lines[1]["after"]["lower"], "10");
}

// ---- records ----

// A record that cannot be kept stops the run before the module is written: a file
// that cannot be opened before anything is sent, a line that cannot be written
// before the first write.
TEST(CliRecords, ARecordThatCannotBeKeptWritesNothingToTheModule)
{
    struct Case {
        const char* path;
        int code;
        const char* says;
        bool sends; // the module is read before the first line is due
    };
    // /dev/full opens but the first line fails (status 1), after the module has been read for that
    // line; a missing folder fails at open (status 2), before anything is sent.
    const Case cases[] = {
        {"/dev/full", 1, "cannot write the record to /dev/full", true},
        {"/nonexistent/x.jsonl", 2, "cannot open the record file /nonexistent/x.jsonl", false},
    };
    for (const Case& c : cases) {
        SimProcess sim({});
        ASSERT_TRUE(sim.Ready()) << sim.Error();
        QTemporaryDir dir;
        const std::string profile = WriteFile(dir, "tx.ini", "upper = 150\nbaud = 19200\n");
        // -v has the requests shown on standard error, which is where the "sent" checks below
        // look.
        const Cli apply = RunCliJson({"apply", profile, "--port", sim.DevicePath(), "--record", c.path, "-v"});
        EXPECT_EQ(apply.code(), c.code) << c.path << "\n" << Explain(apply);
        EXPECT_NE(apply.result.errors.find(c.says), std::string::npos) << c.path << "\n" << apply.result.errors;
        // No write (function 06) went out; only reads, if anything.
        EXPECT_EQ(apply.result.errors.find("sent     01 06"), std::string::npos) << c.path << "\n"
                                                                                << apply.result.errors;
        // Reads appear only in the /dev/full case, as its sends field says.
        EXPECT_EQ(apply.result.errors.find("sent") != std::string::npos, c.sends) << c.path;
        const Cli read = RunCliJson({"read", "upper", "baud", "--port", sim.DevicePath(), "--json"});
        ASSERT_EQ(read.code(), 0) << c.path << "\n" << Explain(read);
        // Neither setting changed in either case.
        EXPECT_EQ(read.json()["upper"]["text"], "100") << c.path;
        EXPECT_EQ(read.json()["baud"]["text"], "9600") << c.path;
    }
}

// ---- detect ----

// A free COM number for the simulator: the tests' settings store is a folder of
// this run, so only this machine's own devices take numbers.
int FreeComNumber()
{
    // The simulator itself reports a free COM number; if that run fails, 16 is used.
    const ProgramResult free = RunProgram({VELT_SIM_PATH, "--print-free-com"});
    // stoi throws on output that is no number, which fails the test.
    return free.exitCode == 0 ? std::stoi(free.output) : 16;
}

TEST(CliDetect, FindsTheModuleWhereverItListens)
{
    struct Case {
        const char* label;
        std::vector<std::string> simOptions;
        std::vector<std::string> detectOptions;
        int baud;
        const char* parity;
        int stopBits;
    };
    const std::vector<Case> cases = {
        {"at 1200", {"--baud", "1200"}, {}, 1200, "none", 1},
        {"at 115200", {"--baud", "115200"}, {}, 115200, "none", 1},
        {"at odd parity with two stop bits", {"--parity", "odd", "--stop", "2"}, {"--parity", "all", "--stop-bits",
         "all"}, 9600, "odd", 2},
    };
    for (const auto& c : cases) {
        // A fresh number per case, since each simulator takes one.
        const int com = FreeComNumber();
        std::vector<std::string> simOptions = c.simOptions;
        simOptions.insert(simOptions.end(), {"--com", std::to_string(com)});
        SimProcess sim(simOptions);
        ASSERT_TRUE(sim.Ready()) << sim.Error();
        // No --port: detect searches the COM ports, among them the simulator's.
        std::vector<std::string> arguments{"detect", "--json"};
        arguments.insert(arguments.end(), c.detectOptions.begin(), c.detectOptions.end());
        const Cli detect = RunCliJson(arguments);
        ASSERT_EQ(detect.code(), 0) << c.label << "\n" << Explain(detect);
        const Json found = detect.json();
        // The port found is the number this case's simulator took, and the line is the one it
        // listens at.
        EXPECT_EQ(found["port"], "COM" + std::to_string(com)) << c.label;
        EXPECT_EQ(found["baud"], c.baud) << c.label;
        EXPECT_EQ(found["parity"], c.parity) << c.label;
        EXPECT_EQ(found["stop-bits"], c.stopBits) << c.label;
        EXPECT_TRUE(found["id"].is_number()) << c.label;
    }
}

TEST(CliDetect, ALineThatOnlySendsGarbageHoldsNoModule)
{
    // The test plays the device: whatever it hears, it answers with noise.
    auto device = DeviceMaster::OnNewPseudoTerminal({});
    // The test holds the pty's device side and plays the device itself.
    ASSERT_TRUE(device && device->IsOpen());
    std::atomic<bool> stop{false};
    std::thread noise([&] {
        // A fixed seed gives the same noise in every run.
        std::mt19937 rng(4410);
        while (!stop) {
            // Nothing heard within the wait: loop again, which rechecks stop.
            if (device->Collect(std::chrono::milliseconds(20), std::chrono::milliseconds(2)).empty())
                continue;
            // Between 7 and 15 random bytes per request heard: 7 + rng() % 9.
            ByteArray garbage(7 + rng() % 9);
            for (auto& b : garbage)
                b = static_cast<std::uint8_t>(rng());
            device->Write(garbage);
        }
    });
    const Cli detect = RunCliJson({"detect", "--port", device->DevicePath(), "--timeout", "100"});
    // stop is atomic because the noise thread reads it while this one sets it; the join keeps
    // device alive until the thread is done.
    stop = true;
    noise.join();
    // Status 4: garbage is never taken for a module's reply.
    EXPECT_EQ(detect.code(), 4) << Explain(detect);
}

// ---- an independent master ----

TEST(CliAndMbpoll, ReadWhatTheOtherWrote)
{
    // MBPOLL_PATH is empty when the build found no mbpoll; the test then fails with that reason.
    ASSERT_FALSE(std::string(MBPOLL_PATH).empty()) << "mbpoll is not installed (scripts/setup.sh installs it)";
    SimProcess sim({});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    // mbpoll in RTU mode at 9600 with no parity, slave 1, one poll only (-1), with references
    // counted from 0 (-0), so its register numbers match the module's.
    const std::vector<std::string> mbpoll{MBPOLL_PATH, "-m", "rtu", "-b", "9600", "-P", "none", "-a", "1", "-1", "-0"};

    const Cli set = RunCliJson({"set", "upper=123.4", "--port", sim.DevicePath()});
    ASSERT_EQ(set.code(), 0) << Explain(set);
    std::vector<std::string> read = mbpoll;
    // -t 4 reads holding registers; upper 123.4 is expected as 1234 at register 60.
    read.insert(read.end(), {"-t", "4", "-r", "60", sim.DevicePath()});
    const ProgramResult polled = RunProgram(read);
    EXPECT_NE(polled.output.find("[60]: \t1234\n"), std::string::npos) << polled.output << polled.errors;

    std::vector<std::string> write = mbpoll;
    // Another master writes 57 to register 80; the tool must then read lower as 5.7.
    write.insert(write.end(), {"-t", "4", "-r", "80", sim.DevicePath(), "57"});
    const ProgramResult written = RunProgram(write);
    ASSERT_EQ(written.exitCode, 0) << written.output << written.errors;
    const Cli get = RunCliJson({"read", "lower", "--port", sim.DevicePath(), "--json"});
    ASSERT_EQ(get.code(), 0) << Explain(get);
    EXPECT_EQ(get.json()["lower"]["text"], "5.7");
}

} // namespace

namespace {

// ---- watch ----

TEST(CliWatch, OneCsvLineARoundAndItsSummaryOnCtrlC)
{
    SimProcess sim({"--sensor", "4~20mA", "--input", "12mA"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    // --interval 0 runs the rounds back to back; --count 5 stops after five.
    const Cli counted =
        RunCliJson({"watch", "temperature", "ad-ch1", "--interval", "0", "--count", "5", "--port", sim.DevicePath()});
    ASSERT_EQ(counted.code(), 0) << Explain(counted);
    const std::vector<std::string> lines = Lines(counted.result.output);
    // The heading plus five rounds.
    ASSERT_EQ(lines.size(), 6u) << counted.result.output;
    EXPECT_EQ(lines[0], "time,temperature,ad-ch1,ad-ch1 signal");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // 2026-12-13T15:57:29.123Z,50,100000,12.000mA
        EXPECT_EQ(lines[i].size(), 24u + std::string(",50,100000,12.000mA").size()) << lines[i];
        // Character 10 is the T between date and time, 19 the point before the milliseconds, 23
        // the Z.
        EXPECT_EQ(lines[i].substr(10, 1), "T") << lines[i];
        EXPECT_EQ(lines[i].substr(19, 1), ".") << lines[i];
        EXPECT_EQ(lines[i].substr(23), "Z,50,100000,12.000mA") << lines[i];
    }
    // Five rounds of two names each make ten reads.
    EXPECT_NE(counted.result.errors.find("5 rounds, 10 reads, 0 failed"), std::string::npos) << counted.result.errors;

    // Ctrl-C (SIGINT) ends a watch with its rounds and its summary, and the status a
    // shell gives an interrupted program.
    const ProgramResult interrupted = RunProgram({"/usr/bin/timeout", "--preserve-status", "-s", "INT", "1.5",
                                                  VELT_CLI_PATH, "watch", "temperature", "--interval", "0.2",
                                                  "--port", sim.DevicePath()});
    // timeout sends SIGINT after 1.5 s and, with --preserve-status, exits with the watched
    // program's own status; 130 is 128 plus SIGINT's number, 2.
    EXPECT_EQ(interrupted.exitCode, 130) << interrupted.output << interrupted.errors;
    // The heading and the rounds before it (how many depends on the machine's load).
    EXPECT_GE(Lines(interrupted.output).size(), 2u) << interrupted.output;
    // The summary with its latency figures is printed even on an interrupt.
    EXPECT_NE(interrupted.errors.find("latency p50"), std::string::npos) << interrupted.errors;
}

} // namespace

namespace {

// ---- a bus of several modules ----

TEST(CliScan, FindsExactlyTheServedAddresses)
{
    SimProcess sim({"--address", "3,17,20"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    // 24 addresses with a 60 ms timeout and no retries, so the 21 silent ones cost little.
    const Cli scan = RunCliJson({"scan", "--port", sim.DevicePath(), "--from", "1", "--to", "24", "--timeout", "60",
                             "--retries", "0", "--json"});
    ASSERT_EQ(scan.code(), 0) << Explain(scan);
    const Json stations = scan.json()["stations"];
    ASSERT_EQ(stations.size(), 3u) << Explain(scan);
    std::set<int> ids;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        // Stations come in address order: 3, 17, 20.
        EXPECT_EQ(stations[i]["address"], std::vector<int>({3, 17, 20})[i]);
        ids.insert(stations[i]["id"].get<int>());
    }
    // Three distinct IDs: the simulator gives each address a module of its own.
    EXPECT_EQ(ids.size(), 3u) << "each module has its own hardware ID";

    // Each module by its address: its own ID, its own settings.
    const Cli set = RunCliJson({"set", "upper=77", "--port", sim.DevicePath(), "--address", "17"});
    ASSERT_EQ(set.code(), 0) << Explain(set);
    const Cli three = RunCliJson({"read", "upper", "--port", sim.DevicePath(), "--address", "3", "--json"});
    const Cli seventeen = RunCliJson({"read", "upper", "--port", sim.DevicePath(), "--address", "17", "--json"});
    // Only 17 took the set; 3 keeps the default 100.
    EXPECT_EQ(three.json()["upper"]["text"], "100");
    EXPECT_EQ(seventeen.json()["upper"]["text"], "77");
}

TEST(CliAutoSend, StrayFramesNeverPassForAReply)
{
    // Auto-send every 0.1 s, protocol 1: frames shaped exactly like the reply to a
    // one-register read, which the reads here are. Only its timing tells such a frame
    // apart. The simulator paces its pseudo-terminal as a real half-duplex line, so the
    // tool is told that bytes take their time on it.
    SimProcess sim({});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    // Per the comment above, interval 1 is a frame every 0.1 s; --line-timing on tells the tool
    // that bytes take their time on this line.
    const Cli on = RunCliJson({"set", "auto-send-interval=1", "auto-send-protocol=协议1", "auto-send=on", "--port",
                           sim.DevicePath(), "--retries", "3", "--line-timing", "on"});
    ASSERT_EQ(on.code(), 0) << Explain(on);

    // Three full reads while the module streams; every value must be the module's own, never a
    // stray frame's.
    for (int round = 0; round < 3; ++round) {
        const Cli read = RunCliJson(
            {"read", "all", "--port", sim.DevicePath(), "--retries", "3", "--json", "-v", "--line-timing", "on"});
        ASSERT_EQ(read.code(), 0) << Explain(read);
        const Json values = read.json();
        EXPECT_EQ(values["address"]["text"], "1");
        EXPECT_EQ(values["baud"]["text"], "9600");
        EXPECT_EQ(values["upper"]["text"], "100");
        EXPECT_EQ(values["lower"]["text"], "0");
        EXPECT_EQ(values["sensor"]["text"], "PT100");
        EXPECT_EQ(values["auto-send"]["text"], "on");
        EXPECT_EQ(values["auto-send-interval"]["text"], "1");
        // "dropped" on standard error shows that stray frames arrived and were discarded.
        EXPECT_NE(read.result.errors.find("dropped"), std::string::npos) << "the module was streaming";
    }
    const Cli set = RunCliJson(
        {"set", "upper=123.4", "lower=-5", "--port", sim.DevicePath(), "--retries", "3", "--line-timing", "on"});
    // Writes must also succeed while the stream runs.
    EXPECT_EQ(set.code(), 0) << Explain(set);
}

// ---- a device that goes away ----

// A port held by one velt4410-cli (through the device's own path) is busy for a
// second, whichever link or spelling names it: as root, only the lock on the real
// path keeps two programs from corrupting each other's exchanges.
TEST(CliPortLock, APortHeldIsBusyThroughALinkOrDots)
{
    QTemporaryDir dir;
    // A path in the temporary folder that the simulator makes a link to its device.
    const std::string link = dir.filePath("velt-port").toStdString();
    SimProcess sim({"--link", link});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const std::string device = sim.DevicePath();
    // The device's own path lies under /dev/, which the spellings below depend on.
    ASSERT_EQ(device.rfind("/dev/", 0), 0u) << device;

    QProcess holder;
    // The holder opens the device by its real path and keeps it for the whole watch.
    holder.start(VELT_CLI_PATH, {"watch", "temperature", "--interval", "0.2", "--port", QString::fromStdString(device)});
    // Held once its first reading is out: the header, then one line.
    QByteArray seen;
    // Waits up to 10 s at a time until two lines, the heading and a first reading, are out; only
    // then is the port surely held.
    while (seen.count('\n') < 2 && holder.waitForReadyRead(10000))
        seen += holder.readAllStandardOutput();
    ASSERT_GE(seen.count('\n'), 2) << seen.toStdString() << holder.readAllStandardError().toStdString();

    // Three other names for the device: the link, "/dev/.." before the full path, and "/dev/./"
    // before the path without its leading "/dev/" (substr(5) drops those five characters).
    for (const std::string& spelling : {link, "/dev/.." + device, "/dev/./" + device.substr(5)}) {
        const Cli second = RunCliJson({"read", "temperature", "--port", spelling});
        EXPECT_EQ(second.code(), 3) << spelling << "\n" << Explain(second);
        // Status 3 and "in use": the lock is found whatever name reaches the device.
        EXPECT_NE(second.result.errors.find("in use"), std::string::npos) << spelling << "\n" << second.result.errors;
    }
    // terminate sends SIGTERM; the wait lets the holder end before the test leaves.
    holder.terminate();
    EXPECT_TRUE(holder.waitForFinished(10000));
}

TEST(CliDeviceGone, AWatchEndsWithThePortsExitCode)
{
    // The device goes after five answers.
    SimProcess sim({"--vanish-after", "5"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const Cli watch = RunCliJson({"watch", "temperature", "--interval", "0.05", "--count", "50", "--port",
                              sim.DevicePath()});
    EXPECT_EQ(watch.code(), 3) << Explain(watch);
    // The heading, five values, and the round in which the device went: seven lines.
    EXPECT_EQ(Lines(watch.result.output).size(), 7u) << "the header, five answers, and the round the device went in";
    const std::vector<std::string> said = Lines(watch.result.errors);
    ASSERT_FALSE(said.empty());
    // The last line of standard error names the port, the parameter and the cause.
    EXPECT_EQ(said.back(), "watch ended: " + sim.DevicePath() + ": temperature: the device is gone") << watch.result.errors;
}

// ---- a serial device server ----

TEST(CliOverTcp, ReadSetAndApplyThroughADeviceServer)
{
    // --tcp 0 has the simulator serve as a device server on loopback; DevicePath gives its URL.
    SimProcess sim({"--tcp", "0", "--sensor", "4~20mA", "--input", "12mA"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const std::string url = sim.DevicePath();
    ASSERT_EQ(url.rfind("tcp://127.0.0.1:", 0), 0u) << url;

    const Cli read = RunCliJson({"read", "all", "--port", url, "--json"});
    ASSERT_EQ(read.code(), 0) << Explain(read);
    EXPECT_EQ(read.json()["ad-ch1"]["converted"], "12.000mA");

    const Cli set = RunCliJson({"set", "upper=250.5", "--port", url});
    ASSERT_EQ(set.code(), 0) << Explain(set);

    QTemporaryDir dir;
    const std::string profile = WriteFile(dir, "tx.ini", "lower = -20\noffset = 0.3\n");
    // apply works through the server too, reporting the after values in its JSON.
    const Cli apply = RunCliJson({"apply", profile, "--port", url, "--json"});
    ASSERT_EQ(apply.code(), 0) << Explain(apply);
    EXPECT_EQ(apply.json()["after"]["lower"], "-20");
    EXPECT_EQ(apply.json()["after"]["offset"], "0.3");

    // One client at a time: while a watch holds the server, another run cannot open it.
    const ProgramResult busy = [&] {
        // A watch of 20 rounds 0.1 s apart holds the one connection for about two seconds.
        auto holder = std::thread([&] { RunCliJson({"watch", "temperature", "--count", "20", "--interval", "0.1",
                                                "--port", url}); });
        // 700 ms gives the watch time to connect first.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        // --connect-timeout 300 makes the second run give up quickly.
        const Cli other = RunCliJson({"read", "temperature", "--port", url, "--connect-timeout", "300"});
        holder.join();
        return other.result;
    }();
    // Status 3 with "refused": the server takes one client at a time.
    EXPECT_EQ(busy.exitCode, 3) << busy.output << busy.errors;
    EXPECT_NE(busy.errors.find("refused"), std::string::npos) << busy.errors;
}

// The server's own settings give its bus the line; the tool's 9600, none, 1 only count
// as applied. detect reports the line the module says it runs at.
TEST(CliOverTcp, ADeviceServerAtAnotherLineThanTheTools)
{
    // The server's bus runs at 115200, odd parity, 2 stop bits, which the tool is not told.
    SimProcess sim({"--tcp", "0", "--baud", "115200", "--parity", "odd", "--stop", "2"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const Cli read = RunCliJson({"read", "temperature", "baud", "--port", sim.DevicePath(), "--json"});
    ASSERT_EQ(read.code(), 0) << Explain(read);
    // The module's own baud register reports 115200.
    EXPECT_EQ(read.json()["baud"]["text"], "115200");

    const Cli detect = RunCliJson({"detect", "--port", sim.DevicePath(), "--json"});
    ASSERT_EQ(detect.code(), 0) << Explain(detect);
    // detect reports the line the module says it runs at.
    EXPECT_EQ(detect.json()["baud"], 115200);
    EXPECT_EQ(detect.json()["parity"], "odd");
    EXPECT_EQ(detect.json()["stop-bits"], 2);
}

TEST(CliOverTcp, ALostConnectionIsTheDeviceGone)
{
    // The connection drops after three answers: status 3, as for a device that goes away.
    SimProcess sim({"--tcp", "0", "--vanish-after", "3"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const Cli watch = RunCliJson({"watch", "temperature", "--interval", "0.05", "--count", "20", "--port",
                              sim.DevicePath()});
    EXPECT_EQ(watch.code(), 3) << Explain(watch);
}

} // namespace

namespace {

// ---- a fleet ----

TEST(CliFleet, ModulesOnPseudoTerminalsAndDeviceServersOneFailing)
{
    // Two modules on one pty, one alone on another, and two device servers, one at address 5.
    SimProcess busA({"--address", "1,2"});
    SimProcess busB({});
    SimProcess serverC({"--tcp", "0", "--address", "5"});
    SimProcess serverD({"--tcp", "0"});
    for (const SimProcess* sim : {&busA, &busB, &serverC, &serverD})
        ASSERT_TRUE(sim->Ready()) << sim->Error();

    QTemporaryDir dir;
    WriteFile(dir, "tx.ini", "sensor = 4~20mA\nupper = 150\nlower = -10\n");
    // A module behind a device server that runs at 9600 could not be reached at 19200:
    // its profile is refused before anything is written to it.
    WriteFile(dir, "fast.ini", "upper = 150\nbaud = 19200\n");
    // One section per module; A/1 and A/2 share a port and differ by address, while B and D give
    // no address.
    const std::string fleet = WriteFile(dir, "cabinet.ini",
                                        "[A/1]\nport = " + busA.DevicePath() + "\naddress = 1\nprofile = tx.ini\n"
                                        "[A/2]\nport = " + busA.DevicePath() + "\naddress = 2\nprofile = tx.ini\n"
                                        "[B]\nport = " + busB.DevicePath() + "\nprofile = tx.ini\n"
                                        "[C]\nport = " + serverC.DevicePath() + "\naddress = 5\nprofile = tx.ini\n"
                                        "[D]\nport = " + serverD.DevicePath() + "\nprofile = fast.ini\n");
    const std::string record = dir.filePath("cabinet.jsonl").toStdString();
    const Cli apply = RunCliJson({"apply", "--fleet", fleet, "--record", record, "--json"});
    // Status 2 for the whole fleet, from D's refusal, though four modules were verified.
    EXPECT_EQ(apply.code(), 2) << Explain(apply);

    const Json document = apply.json();
    EXPECT_EQ(document["verified"], 4);
    EXPECT_EQ(document["failed"], 1);
    std::map<std::string, Json> records;
    std::map<std::string, std::string> intentRuns;
    // Intents and results are collected by module name; a second line of the same kind for one
    // module would overwrite the first.
    for (const Json& entry : RecordLines(record)) {
        const std::string module = entry["module"].get<std::string>();
        if (entry["entry"] == "intent")
            intentRuns[module] = entry["run"];
        else
            records[module] = entry;
    }
    // D has no lines at all, since nothing was about to be written to it.
    ASSERT_EQ(records.size(), 4u) << "D, written nothing, has no intent and no result";
    for (const auto& [module, entry] : records)
        EXPECT_EQ(entry["run"], intentRuns[module]) << module << ": each result has its intent";
    for (const char* module : {"A/1", "A/2", "B", "C"}) {
        EXPECT_EQ(records[module]["result"], "verified") << module;
        EXPECT_EQ(records[module]["after"]["upper"], "150") << module;
        EXPECT_EQ(records[module]["after"]["sensor"], "4~20mA") << module;
    }
    EXPECT_EQ(records["C"]["port"], serverC.DevicePath());
    EXPECT_EQ(records["A/2"]["address"], 2);
    // A/1 and A/2 share a port but are different modules with their own IDs.
    EXPECT_NE(records["A/1"]["id"], records["A/2"]["id"]);
    // D is refused with the reason and the way out, and nothing was written to it.
    Json d;
    // D's entry in the JSON document, found by its section name.
    for (const Json& module : document["modules"]) {
        if (module["module"] == "D")
            d = module;
    }
    EXPECT_EQ(d["result"], "failed") << d;
    EXPECT_EQ(d["written"], Json::array()) << d;
    EXPECT_EQ(d["exit-code"], 2) << d;
    // The error names the option that would change the line at the server instead.
    EXPECT_NE(d["error"].get<std::string>().find("--line-change-at-server"), std::string::npos) << d["error"];
    // D keeps its defaults.
    const Cli untouched = RunCliJson({"read", "upper", "baud", "--port", serverD.DevicePath(), "--json"});
    EXPECT_EQ(untouched.json()["upper"]["text"], "100") << Explain(untouched);
    EXPECT_EQ(untouched.json()["baud"]["text"], "9600") << Explain(untouched);
}

TEST(CliFleet, ABadFleetFileWritesNothing)
{
    SimProcess bus({"--address", "1,2"});
    ASSERT_TRUE(bus.Ready()) << bus.Error();
    QTemporaryDir dir;
    WriteFile(dir, "tx.ini", "upper = 150\n");
    WriteFile(dir, "bad.ini", "upper = 150\nbaud = 43000\n");
    WriteFile(dir, "seven.ini", "upper = 150\naddress = 7\n");
    struct Case {
        const char* label;
        std::string fleet;
        std::string says;
    };
    const std::string port = "port = " + bus.DevicePath() + "\n";
    // First case: one good and one bad profile, so the good one is not applied either. Second:
    // both modules would end at address 7 on one port, found before anything is written.
    const Case cases[] = {
        {"a bad profile", "[good]\n" + port + "profile = tx.ini\n[bad]\n" + port + "address = 2\nprofile = bad.ini\n",
         "[bad] bad.ini: baud"},
        {"two modules that would end at one address",
         "[one]\n" + port + "profile = seven.ini\n[two]\n" + port + "address = 2\nprofile = seven.ini\n",
         "[two] would end at address 7 on " + bus.DevicePath() + ", as [one] does"},
    };
    for (const Case& c : cases) {
        // cabinet.ini is rewritten for each case.
        const Cli apply = RunCliJson({"apply", "--fleet", WriteFile(dir, "cabinet.ini", c.fleet)});
        EXPECT_EQ(apply.code(), 2) << c.label << "\n" << Explain(apply);
        EXPECT_NE(apply.result.errors.find(c.says), std::string::npos) << c.label << "\n" << apply.result.errors;
        // Neither module, at 1 or 2, changed.
        for (const char* address : {"1", "2"}) {
            const Cli read = RunCliJson({"read", "upper", "--port", bus.DevicePath(), "--address", address, "--json"});
            EXPECT_EQ(read.json()["upper"]["text"], "100") << c.label << ", address " << address;
        }
    }
}

TEST(CliFleet, ARecordThatCannotBeWrittenStartsNoModule)
{
    SimProcess busA({"--address", "1,2"});
    SimProcess busB({});
    for (const SimProcess* sim : {&busA, &busB})
        ASSERT_TRUE(sim->Ready()) << sim->Error();
    QTemporaryDir dir;
    WriteFile(dir, "tx.ini", "upper = 150\n");
    const std::string fleet = WriteFile(dir, "cabinet.ini",
                                        "[A/1]\nport = " + busA.DevicePath() + "\nprofile = tx.ini\n"
                                        "[A/2]\nport = " + busA.DevicePath() + "\naddress = 2\nprofile = tx.ini\n"
                                        "[B]\nport = " + busB.DevicePath() + "\nprofile = tx.ini\n");
    // /dev/full takes the record: status 1, and no module was verified.
    const Cli apply = RunCliJson({"apply", "--fleet", fleet, "--record", "/dev/full", "--json"});
    EXPECT_EQ(apply.code(), 1) << Explain(apply);
    EXPECT_EQ(apply.json()["verified"], 0) << Explain(apply);
    EXPECT_NE(apply.result.errors.find("cannot write the record to /dev/full"), std::string::npos)
        << apply.result.errors;
    // Each pair deduces to SimProcess* and const char*; all three modules keep upper at 100.
    for (const auto& [bus, address] : {std::pair{&busA, "1"}, {&busA, "2"}, {&busB, "1"}}) {
        const Cli read = RunCliJson({"read", "upper", "--port", bus->DevicePath(), "--address", address, "--json"});
        EXPECT_EQ(read.json()["upper"]["text"], "100") << bus->DevicePath() << " " << address;
    }
}

TEST(CliFleet, ADryRunShowsEachModulesPlan)
{
    SimProcess bus({"--address", "1,2"});
    ASSERT_TRUE(bus.Ready()) << bus.Error();
    QTemporaryDir dir;
    WriteFile(dir, "tx.ini", "upper = 150.04\n");
    WriteFile(dir, "seven.ini", "upper = 100\naddress = 7\n");
    const std::string fleet = WriteFile(dir, "cabinet.ini",
                                        "[left]\nport = " + bus.DevicePath() + "\nprofile = tx.ini\n"
                                        "[right]\nport = " + bus.DevicePath() + "\naddress = 2\n"
                                        "profile = seven.ini\nnew-address = 8\n");
    const Cli dry = RunCliJson({"apply", "--fleet", fleet, "--dry-run"});
    ASSERT_EQ(dry.code(), 0) << Explain(dry);
    const std::vector<std::string> lines = Lines(dry.result.output);
    // A line shows the cells when its whitespace-separated words equal them exactly, so column
    // spacing does not matter.
    const auto shows = [&](const std::vector<std::string>& cells) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            std::istringstream words(line);
            return std::vector<std::string>(std::istream_iterator<std::string>(words), {}) == cells;
        });
    };
    // left: section, port, address 1, upper from 100 to 150.
    EXPECT_TRUE(shows({"left", bus.DevicePath(), "1", "upper", "100", "150"})) << dry.result.output;
    // right: the planned address is new-address's 8, though seven.ini says 7.
    EXPECT_TRUE(shows({"right", bus.DevicePath(), "2", "address", "2", "8"})) << dry.result.output;
    // The rounding notice carries the section's name.
    EXPECT_NE(dry.result.errors.find("[left] upper: 150.04 is written as 150"), std::string::npos)
        << dry.result.errors;
    const Cli read = RunCliJson({"read", "upper", "--port", bus.DevicePath(), "--json"});
    // The dry run wrote nothing.
    EXPECT_EQ(read.json()["upper"]["text"], "100");
}

// Two modules at 11 and 12: moving 11 onto 12 would make both answer at 12, their
// replies collide, and neither be found. Every way of changing an address asks the
// new one first and refuses before anything is written; a dry run says so too.
TEST(CliAddresses, AnAddressInUseIsRefusedBeforeAnythingIsWritten)
{
    // Two modules at 11 and 12 on one port.
    SimProcess bus({"--address", "11,12"});
    ASSERT_TRUE(bus.Ready()) << bus.Error();
    const std::string port = bus.DevicePath();
    QTemporaryDir dir;
    const std::string profile = WriteFile(dir, "twelve.ini", "upper = 150\naddress = 12\n");
    WriteFile(dir, "tx.ini", "upper = 150\n");
    // The fleet moves left from 11 to 12 through new-address.
    const std::string fleet =
        WriteFile(dir, "cabinet.ini",
                  "[left]\nport = " + port + "\naddress = 11\nprofile = tx.ini\nnew-address = 12\n");
    const std::string record = dir.filePath("records.jsonl").toStdString();

    const struct {
        const char* label;
        std::vector<std::string> arguments;
    } cases[] = {
        {"set", {"set", "upper=150", "address=12", "--port", port, "--address", "11"}},
        {"apply", {"apply", profile, "--port", port, "--address", "11", "--record", record}},
        {"apply, dry run", {"apply", profile, "--port", port, "--address", "11", "--dry-run"}},
        {"fleet", {"apply", "--fleet", fleet, "--record", record}},
        {"fleet, dry run", {"apply", "--fleet", fleet, "--dry-run"}},
    };
    for (const auto& c : cases) {
        const Cli run = RunCliJson(c.arguments);
        // Status 2 for each of the five ways.
        EXPECT_EQ(run.code(), 2) << c.label << "\n" << Explain(run);
        // Said on standard error, or in a fleet's table.
        EXPECT_NE((run.result.errors + run.result.output).find("address 12 is in use on " + port), std::string::npos)
            << c.label << "\n" << Explain(run);
    }
    // apply and fleet were given --record, so lines may exist, but only results, each with nothing
    // written.
    for (const Json& line : RecordLines(record)) {
        EXPECT_EQ(line["entry"], "result") << "an intent: a write was about to be made\n" << line;
        EXPECT_TRUE(line["written"].empty()) << line;
    }
    // Both modules keep upper 100 and their own addresses.
    for (const char* address : {"11", "12"}) {
        const Cli read = RunCliJson({"read", "upper", "address", "--port", port, "--address", address, "--json"});
        ASSERT_EQ(read.code(), 0) << address << "\n" << Explain(read);
        EXPECT_EQ(read.json()["upper"]["text"], "100") << address;
        EXPECT_EQ(read.json()["address"]["text"], address);
    }

    // A free address is no refusal.
    const std::string thirteen = WriteFile(dir, "thirteen.ini", "address = 13\n");
    // 13 is free, so the move goes through.
    const Cli moved = RunCliJson({"apply", thirteen, "--port", port, "--address", "11"});
    ASSERT_EQ(moved.code(), 0) << Explain(moved);
    const Cli scan = RunCliJson({"scan", "--from", "11", "--to", "13", "--port", port, "--timeout", "100", "--json"});
    ASSERT_EQ(scan.code(), 0) << Explain(scan);
    std::vector<int> found;
    const Json stations = scan.json()["stations"];
    for (const Json& station : stations)
        found.push_back(station["address"].get<int>());
    // A scan from 11 to 13 now finds 12 and 13; 11 is empty.
    EXPECT_EQ(found, (std::vector<int>{12, 13})) << scan.result.output;
}

} // namespace

namespace {

// ---- usage, and one JSON document whatever happens ----

TEST(CliUsage, OneModuleSubcommandsOnSeveralPortsWriteNothing)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    QTemporaryDir dir;
    const std::string profile = WriteFile(dir, "tx.ini", "upper = 7\n");
    // A port that does not exist; it is never opened, since the refusal comes first.
    const std::string other = "/dev/velt4410-no-such-port";
    const std::vector<std::vector<std::string>> commands = {
        {"set", "upper=7"},
        {"apply", profile},
        {"raw", "01 06 00 3C 00 46"},
    };
    for (const auto& command : commands) {
        std::vector<std::string> arguments = command;
        // Two --port options for subcommands that reach a single module.
        arguments.insert(arguments.end(), {"--port", sim.DevicePath(), "--port", other, "-v"});
        const Cli cli = RunCliJson(arguments);
        EXPECT_EQ(cli.code(), 2) << command.front() << "\n" << Explain(cli);
        EXPECT_NE(cli.result.errors.find(command.front() + " reaches one module: give one --port"), std::string::npos)
            << cli.result.errors;
        EXPECT_EQ(cli.result.errors.find("sent"), std::string::npos) << command.front() << ": nothing is sent";
    }
    const Cli read = RunCliJson({"read", "upper", "--port", sim.DevicePath(), "--json"});
    // upper is still 100.
    EXPECT_EQ(read.json()["upper"]["text"], "100");
}

// More ports than the system lets the tool hold connections for: the run is refused
// whole, before any port is opened, with what it would take. A few ports under the
// same limit still run.
TEST(CliUsage, MorePortsThanTheDescriptorLimitAllowsAreRefusedAtOnce)
{
    QTemporaryDir dir;
    WriteFile(dir, "tx.ini", "upper = 7\n");
    std::string fleet;
    std::vector<std::string> ports;
    // Forty device-server URLs on loopback ports 1 to 40.
    for (int n = 1; n <= 40; ++n) {
        // Nothing listens on the loopback's ports 1 to 40: a run that got as far would
        // be refused there.
        const std::string port = "tcp://127.0.0.1:" + std::to_string(n);
        // ports alternates "--port" and a URL, so it can be appended to a command as it stands.
        ports.insert(ports.end(), {"--port", port});
        fleet += "[m" + std::to_string(n) + "]\nport = " + port + "\nprofile = tx.ini\n";
    }
    const std::string fleetFile = WriteFile(dir, "plant.ini", fleet);
    // A shell with a hard limit of 100 descriptors runs the tool.
    const auto underLimit = [](std::vector<std::string> arguments) {
        // sh runs with the CLI as $0 and the arguments as $@; after lowering the descriptor limit
        // to 100 it execs the CLI, which keeps that limit.
        std::vector<std::string> argv{"/bin/sh", "-c", "ulimit -n 100 && exec \"$0\" \"$@\"", VELT_CLI_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunProgram(argv, std::chrono::seconds(60));
    };
    const std::vector<std::vector<std::string>> commands = {
        {"scan", "--to", "2"}, {"read", "upper"}, {"watch", "temperature", "--count", "1"}, {"detect"},
        {"apply", "--fleet", fleetFile}};
    for (std::vector<std::string> command : commands) {
        // apply reaches the same 40 ports through the fleet file; the others get them as options.
        if (command.front() != "apply")
            command.insert(command.end(), ports.begin(), ports.end());
        const ProgramResult run = underLimit(command);
        EXPECT_EQ(run.exitCode, 2) << command.front() << "\n" << Explain(run);
        EXPECT_NE(run.errors.find("40 ports at once take about 224 descriptors, and this system lets the tool have 100"),
                  std::string::npos)
            << command.front() << "\n" << run.errors;
        // No "refused": no connection was tried.
        EXPECT_EQ(run.errors.find("refused"), std::string::npos) << command.front() << ": no port was opened";
    }
    // ports[1] and ports[3] are the URLs for loopback ports 1 and 2; two ports fit the limit, so
    // the run goes on and fails there with status 3.
    const ProgramResult few = underLimit({"scan", "--to", "2", "--port", ports[1], "--port", ports[3]});
    EXPECT_EQ(few.exitCode, 3) << "a port that refuses is the port's failure\n" << Explain(few);
}

TEST(CliJson, EveryFailureIsOneDocumentWithItsErrorAndExitCode)
{
    SimProcess sim({});
    // A module that never answers.
    SimProcess silent({"--drop", "100%"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    ASSERT_TRUE(silent.Ready()) << silent.Error();
    QTemporaryDir dir;
    const std::string profile = WriteFile(dir, "tx.ini", "upper = 150\n");
    const std::string sectioned = WriteFile(dir, "sectioned.ini", "[left]\nupper = 150\n");
    const std::string fleet = WriteFile(dir, "cabinet.ini", "[a]\nport = " + sim.DevicePath() + "\nprofile = tx.ini\n");
    const std::string folderFleet =
        WriteFile(dir, "folder.ini", "[a]\nport = " + sim.DevicePath() + "\nprofile = " + dir.path().toStdString() + "\n");
    const std::string missing = "/dev/velt4410-no-such-port";
    const std::string port = sim.DevicePath();
    // Modules that go away after a few requests, once each.
    SimProcess vanishingForCheck({"--vanish-after", "6"});
    // Each vanishing module serves one case only, since it is gone afterwards.
    SimProcess vanishingForWatch({"--vanish-after", "2"});
    ASSERT_TRUE(vanishingForCheck.Ready()) << vanishingForCheck.Error();
    ASSERT_TRUE(vanishingForWatch.Ready()) << vanishingForWatch.Error();
    // A records file of one calibration line, for the report cases.
    const std::string records =
        WriteFile(dir, "records.jsonl",
                  R"({"kind":"calibration","command":"check","time":"2026-03-04T09:15:27.412Z","id":24296,"points":[]})"
                  "\n");
    const std::string pdf = dir.filePath("report.pdf").toStdString();
    // Short settling with a wide band, so the check cases end quickly.
    const std::vector<std::string> quickCheck{"--settle", "1", "--band", "1", "--no-prompt"};
    // check puts the subcommand first and the quick options last.
    const auto check = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "check");
        arguments.insert(arguments.end(), quickCheck.begin(), quickCheck.end());
        return arguments;
    };

    struct Case {
        const char* label;
        std::vector<std::string> arguments; // --json is added
        int code; // 0: any failure, its status decided and tested elsewhere
        std::string error; // a part of the document's "error"
    };
    // Groups: the parser's errors, the tool's usage errors, ports that do not open, silent
    // modules, calibration runs, report. COM5 and com5 count as one port; /dev/zero is a profile
    // with no end; id 1 matches no record.
    const std::vector<Case> cases = {
        // CLI11's own parse errors
        {"no subcommand", {}, 2, "subcommand"},
        {"an unknown subcommand", {"frobnicate"}, 2, "subcommand"},
        {"a required name left out", {"read", "--port", port}, 2, "names"},
        {"a rate no port runs at", {"read", "id", "--baud", "1234", "--port", port}, 2, "1234"},
        {"an address out of range", {"read", "id", "--address", "300", "--port", port}, 2, "300"},
        // the tool's own usage errors
        {"a value that is no number", {"set", "upper=abc", "--port", port}, 2, "\"abc\" is not accepted"},
        {"a name missing", {"set", "=5", "--port", port}, 2, "a parameter name is missing"},
        {"a parameter twice", {"set", "upper=5", "Upper=6", "--port", port}, 2, "upper is given twice"},
        {"an unknown name", {"read", "temprature", "--port", port}, 2, "unknown parameter temprature"},
        {"watch an action", {"watch", "restart", "--port", port}, 2, "cannot watch restart"},
        {"raw without a function", {"raw", "01", "--port", port}, 2, "raw takes at least"},
        {"scan backwards", {"scan", "--from", "20", "--to", "10", "--port", port}, 2, "--from"},
        {"all parities outside detect", {"read", "id", "--parity", "all", "--port", port}, 2, "detect only"},
        {"a profile and a fleet", {"apply", profile, "--fleet", fleet}, 2, "either a profile or --fleet"},
        {"a fleet and a port", {"apply", "--fleet", fleet, "--port", port}, 2, "no --port or --address"},
        {"a fleet and an address", {"apply", "--fleet", fleet, "--address", "1"}, 2, "no --port or --address"},
        {"one port twice", {"read", "id", "--port", "COM5", "--port", "com5"}, 2, "is given twice"},
        {"a device server without its port", {"read", "id", "--port", "tcp://127.0.0.1"}, 2,
         "is not tcp://HOST:PORT"},
        {"a profile that is a directory", {"apply", dir.path().toStdString(), "--port", port}, 2, "is a directory"},
        {"a fleet's profile that is a directory", {"apply", "--fleet", folderFleet}, 2, "is a directory"},
        {"a profile without end", {"apply", "/dev/zero", "--port", port}, 2, "larger than 1 MiB"},
        {"a profile with a section", {"apply", sectioned, "--port", port}, 2, "has no [sections]"},
        // ports that do not open
        {"read", {"read", "id", "--port", missing}, 3, missing},
        {"set", {"set", "upper=5", "--port", missing}, 3, missing},
        {"apply", {"apply", profile, "--port", missing}, 3, missing},
        {"raw", {"raw", "01 03 00 28 00 01", "--port", missing}, 3, missing},
        {"scan", {"scan", "--to", "2", "--port", missing}, 3, missing},
        {"watch", {"watch", "temperature", "--count", "1", "--port", missing}, 3, missing},
        {"detect", {"detect", "--port", missing}, 3, missing},
        // a module that does not answer
        {"read, no reply", {"read", "id", "--port", silent.DevicePath(), "--timeout", "50", "--retries", "0"}, 4,
         "no reply"},
        {"raw, no reply",
         {"raw", "01 03 00 28 00 01", "--port", silent.DevicePath(), "--timeout", "50", "--retries", "0"}, 4,
         "no reply"},
        {"scan, no reply",
         {"scan", "--to", "2", "--port", silent.DevicePath(), "--timeout", "50", "--retries", "0"}, 4,
         "no station answered"},
        // calibration runs
        {"check, a bad tolerance", check({"--point", "25", "--tolerance", "0.2x", "--port", port}), 2,
         "--tolerance takes a number"},
        {"check, no point", check({"--tolerance", "0.2", "--port", port}), 2, "--point"},
        {"check, a record that cannot be opened",
         check({"--point", "25", "--tolerance", "0.2", "--record", "/nonexistent/x.jsonl", "--port", port}), 0,
         "cannot open the record file /nonexistent/x.jsonl"},
        {"check, no module",
         check({"--point", "25", "--tolerance", "0.2", "--port", silent.DevicePath(), "--timeout", "50",
                "--retries", "0"}),
         4, "no module to measure"},
        {"check, out of tolerance", check({"--point", "1000", "--tolerance", "0.5", "--port", port}), 8,
         "out of tolerance at 1000"},
        {"check, the device gone",
         check({"--point", "25", "--tolerance", "0.2", "--port", vanishingForCheck.DevicePath()}), 3, "gone"},
        {"watch, the device gone",
         {"watch", "temperature", "--count", "5", "--interval", "0", "--port", vanishingForWatch.DevicePath()}, 3,
         "gone"},
        // report
        {"report, a bad date", {"report", records, "--pdf", pdf, "--since", "yesterday"}, 2, "--since takes a date"},
        {"report, a bad id", {"report", records, "--pdf", pdf, "--id", "COM5"}, 2, "--id takes a hardware ID"},
        {"report, records not there", {"report", records + ".gone", "--pdf", pdf}, 2, "cannot read " + records},
        {"report, no record matches", {"report", records, "--pdf", pdf, "--id", "1"}, 1, "no record in"},
        {"report, a PDF that cannot be written", {"report", records, "--pdf", missing + "/x.pdf"}, 1,
         "cannot be written"},
        {"report, the PDF is the records", {"report", records, "--pdf", records}, 2, "is the records file"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // Every case runs with --json, so the document is required even on failure.
        arguments.emplace_back("--json");
        const Cli cli = RunCliJson(arguments);
        if (c.code == 0)
            EXPECT_NE(cli.code(), 0) << c.label << "\n" << Explain(cli);
        else
            EXPECT_EQ(cli.code(), c.code) << c.label << "\n" << Explain(cli);
        // Json::parse takes one document and nothing after it.
        const Json document = cli.json();
        // One object with a string "error".
        ASSERT_TRUE(document.is_object()) << c.label << "\n" << Explain(cli);
        ASSERT_TRUE(document.contains("error") && document["error"].is_string()) << c.label << "\n" << Explain(cli);
        EXPECT_NE(document["error"].get<std::string>().find(c.error), std::string::npos)
            << c.label << ": " << document["error"];
        // The document's exit-code matches the process status.
        EXPECT_EQ(document["exit-code"], cli.code()) << c.label;
        // The error is the tool's own message, not a generic one about an exit status.
        EXPECT_EQ(document["error"].get<std::string>().find("failed with exit status"), std::string::npos)
            << c.label << ": " << document["error"];
    }

    // Nothing was written by any of them.
    const Cli read = RunCliJson({"read", "upper", "--port", port, "--json"});
    // None of the cases changed upper.
    EXPECT_EQ(read.json()["upper"]["text"], "100");
}

TEST(CliJson, ABusyPortIsOneDocumentToo)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    // The watch holds the pty for about two seconds; the read comes 700 ms in.
    std::thread holder([&] {
        RunCliJson({"watch", "temperature", "--count", "20", "--interval", "0.1", "--port", sim.DevicePath()});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const Cli busy = RunCliJson({"read", "temperature", "--port", sim.DevicePath(), "--json"});
    holder.join();
    EXPECT_EQ(busy.code(), 3) << Explain(busy);
    // value("error", "") gives an empty string when the document lacks an error, so the check
    // fails instead of throwing.
    EXPECT_NE(busy.json().value("error", "").find("in use"), std::string::npos) << Explain(busy);
    EXPECT_EQ(busy.json()["exit-code"], 3);
}

TEST(CliUsage, NamesInAnyCaseAndDeviceServersInAnyCase)
{
    SimProcess sim({"--tcp", "0"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    std::string url = sim.DevicePath();
    url.replace(0, 3, "TCP");
    // A name in capitals with a space before "=" still names upper.
    const Cli set = RunCliJson({"set", "UPPER =50", "--port", url, "--json"});
    ASSERT_EQ(set.code(), 0) << Explain(set);
    EXPECT_EQ(set.json()["upper"]["verified"], true);
    const Cli read = RunCliJson({"read", "upper", "--port", url, "--json"});
    EXPECT_EQ(read.json()["upper"]["text"], "50") << Explain(read);
}

// ---- a bus of several modules, and the module's own answers ----

TEST(CliBus, ReadAllReachesOneModuleOfSeveral)
{
    SimProcess sim({"--address", "3,17"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    // Both modules share one port and are read whole by address.
    const Cli seventeen = RunCliJson({"read", "all", "--address", "17", "--port", sim.DevicePath(), "--json"});
    ASSERT_EQ(seventeen.code(), 0) << Explain(seventeen);
    const Cli three = RunCliJson({"read", "all", "--address", "3", "--port", sim.DevicePath(), "--json"});
    ASSERT_EQ(three.code(), 0) << Explain(three);
    // Each at its own address: no request went to station 0, where both would answer.
    const Json at17 = seventeen.json();
    const Json at3 = three.json();
    for (const Json& values : {at17, at3}) {
        // No request begins with address 00, at which every module would answer.
        for (const auto& entry : values.items())
            EXPECT_NE(entry.value()["request"].get<std::string>().rfind("00 ", 0), 0u) << entry.key();
    }
    EXPECT_EQ(at17["address"]["text"], "17");
    EXPECT_EQ(at3["address"]["text"], "3");
    // Different hardware IDs: each read reached its own module.
    EXPECT_NE(at17["id"]["text"], at3["id"]["text"]);
    EXPECT_TRUE(at17["module-temperature"]["text"].is_string()) << Explain(seventeen);
}

TEST(CliSets, AResetAfterThePowerUpWindowSaysWhy)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    // The module takes the reset only within 2 s of its start.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    // 2.2 s after the start, 0.2 s past the window.
    const Cli reset = RunCliJson({"set", "reset-comm", "--port", sim.DevicePath()});
    // Status 6: the module answers with an exception, and the tool explains it on standard output.
    EXPECT_EQ(reset.code(), 6) << Explain(reset);
    EXPECT_NE(reset.result.output.find("the reset is accepted only within 2 s of power-up"), std::string::npos)
        << Explain(reset);
}

TEST(CliRaw, TheExchangeWithoutABlankLine)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const Cli raw = RunCliJson({"raw", "01 03 00 28 00 01", "--port", sim.DevicePath()});
    ASSERT_EQ(raw.code(), 0) << Explain(raw);
    const std::vector<std::string> lines = Lines(raw.result.output);
    // Three lines, with no blank line after.
    ASSERT_EQ(lines.size(), 3u) << raw.result.output;
    // The sent line shows the six given bytes followed by the two CRC bytes the tool appended.
    EXPECT_EQ(lines[0], "sent      01 03 00 28 00 01 04 02");
    // The reply's value can vary, so only its start is compared.
    EXPECT_EQ(lines[1].rfind("received  01 03 02 ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "result    answer");
}

// ---- watch: its reasons, and the AD signal in JSON ----

TEST(CliWatch, SaysWhyReadsFailedAndCarriesTheSignalInJson)
{
    SimProcess sim({"--sensor", "4~20mA", "--input", "12mA"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const Cli json = RunCliJson({"watch", "ad-ch1", "--interval", "0", "--count", "2", "--port", sim.DevicePath(),
                             "--json"});
    ASSERT_EQ(json.code(), 0) << Explain(json);
    const Json rounds = json.json()["rounds"];
    ASSERT_EQ(rounds.size(), 2u) << Explain(json);
    for (const Json& round : rounds) {
        // Each round carries the AD count and its converted signal.
        EXPECT_EQ(round["values"]["ad-ch1"]["text"], "100000");
        EXPECT_EQ(round["values"]["ad-ch1"]["converted"], "12.000mA");
    }

    SimProcess silent({"--drop", "100%"});
    ASSERT_TRUE(silent.Ready()) << silent.Error();
    // A 50 ms timeout and no retries: each of the three reads fails quickly.
    const Cli quiet = RunCliJson({"watch", "temperature", "--interval", "0", "--count", "3", "--timeout", "50",
                              "--retries", "0", "--port", silent.DevicePath()});
    EXPECT_EQ(quiet.code(), 4) << Explain(quiet);
    const std::vector<std::string> said = Lines(quiet.result.errors);
    ASSERT_FALSE(said.empty());
    // The failure is said once, when it starts, not in every round.
    EXPECT_EQ(std::count(said.begin(), said.end(), silent.DevicePath() + ": temperature: no reply"), 1)
        << "said once, when it began\n" << quiet.result.errors;
    // The last line sums up the three failures with the last cause.
    EXPECT_EQ(said.back(), silent.DevicePath() + ": 3 of 3 reads failed, the last: temperature: no reply");
}

// ---- RS-485 direction control ----

// A pseudo-terminal has no RTS line and no RS-485 mode. Asked for either, the tool
// names the device and what was asked, says what to use instead, and sends nothing,
// rather than open a port whose transmitter nothing switches. detect says so too,
// rather than pass over every rate as one the port refused and find nothing.
TEST(CliRs485, ADeviceThatCannotSwitchATransmitterSaysSoAndSendsNothing)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    struct Case {
        std::vector<std::string> arguments; // the port is added
        int code;
        std::vector<std::string> saying;
    };
    // kernel mode and rts fail with status 3 and name the device and the alternatives; detect
    // fails the same way; auto works on a pty; an unknown mode is a usage error.
    const std::vector<Case> cases = {
        {{"read", "temperature", "--rs485", "kernel"},
         3,
         {"cannot do RS-485 mode", "--rs485 kernel", "--rs485 rts", "--rs485 auto"}},
        {{"read", "temperature", "--rs485", "rts"}, 3, {"has no RTS line", "--rs485 rts", "--rs485 auto"}},
        {{"detect", "--rs485", "kernel"}, 3, {"cannot do RS-485 mode"}},
        {{"read", "temperature", "--rs485", "auto"}, 0, {}},
        {{"read", "temperature", "--rs485", "half-duplex"}, 2, {"--rs485"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--port", sim.DevicePath(), "-v"});
        const Cli cli = RunCliJson(arguments);
        // The label is the subcommand and the last argument, the mode asked for.
        const std::string label = c.arguments.front() + " --rs485 " + c.arguments.back();
        EXPECT_EQ(cli.code(), c.code) << label << "\n" << Explain(cli);
        for (const std::string& words : c.saying)
            EXPECT_NE(cli.result.errors.find(words), std::string::npos) << label << ": " << words << "\n"
                                                                        << cli.result.errors;
        if (c.code == 3) {
            EXPECT_NE(cli.result.errors.find(sim.DevicePath()), std::string::npos) << cli.result.errors;
        }
        if (c.code != 0) {
            // No failing case sent anything.
            EXPECT_EQ(cli.result.errors.find("sent"), std::string::npos) << label << ": nothing is sent";
        }
    }
}

// [Line] Direction is the window's and the tool's default; --rs485 overrides it for
// one run.
TEST(CliRs485, TheOptionOverridesTheSetting)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    // The settings of this run's own folder (see ToolTestMain); taken away again
    // whatever happens, since every later test shares them.
    struct LineSetting {
        // The same store the CLI reads, kept in this run's settings folder.
        QSettings settings{QSettings::IniFormat, QSettings::UserScope, "velt4410", "velt4410"};
        LineSetting()
        {
            settings.setValue("Line/Direction", "kernel");
            // sync writes the value out before the child process starts and reads it.
            settings.sync();
        }
        // The destructor removes the setting even when an ASSERT ends the test early, so later
        // tests do not inherit it.
        ~LineSetting()
        {
            settings.remove("Line/Direction");
            settings.sync();
        }
    } kernel;

    const Cli bySetting = RunCliJson({"read", "temperature", "--port", sim.DevicePath()});
    // With no option, the setting's kernel mode applies and fails as it does on any pty.
    EXPECT_EQ(bySetting.code(), 3) << Explain(bySetting);
    EXPECT_NE(bySetting.result.errors.find("cannot do RS-485 mode"), std::string::npos) << bySetting.result.errors;

    const Cli byOption = RunCliJson({"read", "temperature", "--port", sim.DevicePath(), "--rs485", "auto"});
    // --rs485 auto overrides the stored setting for this run only.
    EXPECT_EQ(byOption.code(), 0) << Explain(byOption);
}

} // namespace

namespace {

// RTU has no transaction number: a reply that comes after its request timed out has
// the shape of the next request's reply. It must never be taken for it.
// The simulated module holds upper = 100 and lower = 0.
TEST(CliLateReplies, AModuleLaterThanTheTimeoutGivesNoReplyNeverAShiftedValue)
{
    // A 330 ms turnaround against the 300 ms timeout: the replies arrive after their requests have
    // timed out.
    SimProcess sim({"--turnaround-ms", "330"}); // the timeout is 300 ms
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const Cli read = RunCliJson({"read", "upper", "lower", "--port", sim.DevicePath(), "--json", "-v"});
    const Json values = read.json();
    ASSERT_TRUE(values.is_object()) << Explain(read);
    const std::pair<const char*, const char*> expected[] = {{"upper", "100"}, {"lower", "0"}};
    for (const auto& [name, text] : expected) {
        ASSERT_TRUE(values.contains(name)) << Explain(read);
        // A text read must be the right one; a missing text is allowed only if the run failed.
        if (values[name].contains("text"))
            EXPECT_EQ(values[name]["text"], text) << name << "\n" << Explain(read);
        else
            EXPECT_NE(read.code(), 0) << Explain(read);
    }
    // Each late reply is shown as such.
    EXPECT_NE(read.result.errors.find(" late "), std::string::npos) << Explain(read);
}

// A watch over a module slower than the timeout: no round shows another read's value,
// and the summary counts the replies that came late.
TEST(CliLateReplies, AWatchCountsTheRepliesThatCameLate)
{
    SimProcess sim({"--turnaround-ms", "330"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    // Two rounds with no retries.
    const Cli watch = RunCliJson({"watch", "upper", "lower", "--interval", "0", "--count", "2", "--retries", "0",
                                  "--port", sim.DevicePath(), "--json"});
    EXPECT_NE(watch.code(), 0) << Explain(watch);
    const Json document = watch.json();
    ASSERT_TRUE(document.is_object()) << Explain(watch);
    // Values present must be their own; absent ones are allowed.
    for (const Json& round : document["rounds"]) {
        for (const auto& [name, text] : {std::pair{"upper", "100"}, std::pair{"lower", "0"}}) {
            if (round["values"].contains(name) && round["values"][name]["text"].is_string())
                EXPECT_EQ(round["values"][name]["text"], text) << name << "\n" << Explain(watch);
        }
    }
    // At least one late reply was counted.
    EXPECT_GE(document["summary"]["late-replies"].get<int>(), 1) << Explain(watch);
    EXPECT_NE(watch.result.errors.find(" late replies dropped (raise --timeout)"), std::string::npos)
        << Explain(watch);
}

// Another run's request timed out and that run ended; its reply comes while the next
// run starts. The next run waits for a quiet line and drops it.
TEST(CliLateReplies, AReplyToAnEarlierRunIsNotTakenByTheNext)
{
    SimProcess sim({"--turnaround-ms", "200"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    for (int run = 0; run < 3; ++run) {
        // A 20 ms timeout against a 200 ms turnaround, so this run ends before its reply arrives.
        const Cli raw =
            RunCliJson({"raw", "01", "03", "00", "50", "00", "01", "--timeout", "20", "--retries", "0", "--port",
                        sim.DevicePath()});
        EXPECT_NE(raw.code(), 0) << Explain(raw);
        // The next run must let the late reply pass and not take it for the reply to its own first
        // read.
        const Cli read =
            RunCliJson({"read", "sensor", "upper", "lower", "offset", "--port", sim.DevicePath(), "--json"});
        ASSERT_EQ(read.code(), 0) << Explain(read);
        const Json values = read.json();
        EXPECT_EQ(values["sensor"]["text"], "PT100") << Explain(read);
        EXPECT_EQ(values["upper"]["text"], "100") << Explain(read);
        EXPECT_EQ(values["lower"]["text"], "0") << Explain(read);
        EXPECT_EQ(values["offset"]["text"], "0") << Explain(read);
    }
}

} // namespace

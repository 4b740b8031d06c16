// velt4410-cli through a Modbus TCP gateway (the simulator's --modbus-tcp), beside the
// same modules on a pseudo-terminal, and mbpoll as an independent Modbus TCP master
// on the same gateway.

#include "CliRun.h"
#include "SimProcess.h"

#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;
using cli_run::Cli;
using cli_run::Explain;
using cli_run::RunCliJson;

// A gateway of the simulator: READY modbus-tcp://127.0.0.1:PORT.
SimProcess Gateway(std::vector<std::string> options)
{
    options.insert(options.begin(), {"--modbus-tcp", "0"});
    return SimProcess(options);
}

std::string PortOf(const std::string& url) { return url.substr(url.rfind(':') + 1); }

// A commissioning record's second line, its result, after its intent.
Json ResultLine(const std::string& recordPath)
{
    std::ifstream lines(recordPath);
    std::string intent;
    std::string result;
    std::getline(lines, intent);
    std::getline(lines, result);
    return Json::parse(result, nullptr, false);
}

TEST(CliThroughAGateway, ReadsGiveTheSameTextAsOverASerialLine)
{
    const std::vector<std::string> module{"--sensor", "4~20mA", "--input", "12mA", "--seed", "7"};
    SimProcess serial(module);
    SimProcess gateway = Gateway(module);
    ASSERT_TRUE(serial.Ready()) << serial.Error();
    ASSERT_TRUE(gateway.Ready()) << gateway.Error();
    ASSERT_EQ(gateway.DevicePath().rfind("modbus-tcp://127.0.0.1:", 0), 0u) << gateway.DevicePath();

    for (const std::vector<std::string>& read : {std::vector<std::string>{"read", "temperature"},
                                                 std::vector<std::string>{"read", "all"}}) {
        std::vector<std::string> overSerial = read;
        overSerial.insert(overSerial.end(), {"--port", serial.DevicePath()});
        std::vector<std::string> overGateway = read;
        overGateway.insert(overGateway.end(), {"--port", gateway.DevicePath()});
        const Cli fromSerial = RunCliJson(overSerial);
        const Cli fromGateway = RunCliJson(overGateway);
        ASSERT_EQ(fromSerial.code(), 0) << Explain(fromSerial);
        ASSERT_EQ(fromGateway.code(), 0) << Explain(fromGateway);
        EXPECT_EQ(fromGateway.result.output, fromSerial.result.output);
    }
}

TEST(CliThroughAGateway, ReadsTheTemperature)
{
    SimProcess gateway = Gateway({});
    ASSERT_TRUE(gateway.Ready()) << gateway.Error();
    const Cli temperature = RunCliJson({"read", "temperature", "--port", gateway.DevicePath()});
    ASSERT_EQ(temperature.code(), 0) << Explain(temperature);
    EXPECT_EQ(temperature.result.output, "parameter    value  raw\ntemperature  24.7   00F7\n");
}

TEST(CliThroughAGateway, SetAndAnAddressChangeWorkAsOnASerialLine)
{
    SimProcess gateway = Gateway({});
    ASSERT_TRUE(gateway.Ready()) << gateway.Error();
    const std::string url = gateway.DevicePath();
    const Cli set = RunCliJson({"set", "upper=250.5", "--port", url});
    ASSERT_EQ(set.code(), 0) << Explain(set);
    const Cli read = RunCliJson({"read", "upper", "--port", url, "--json"});
    EXPECT_EQ(read.json()["upper"]["text"], "250.5") << Explain(read);

    // An address change alone: the gateway reaches the module at its new unit.
    QTemporaryDir dir;
    const std::string profile = dir.filePath("address.ini").toStdString();
    std::ofstream(profile) << "address = 9\nlower = -20\n";
    const Cli apply = RunCliJson({"apply", profile, "--port", url, "--json"});
    ASSERT_EQ(apply.code(), 0) << Explain(apply);
    EXPECT_EQ(apply.json()["result"], "verified") << Explain(apply);
    const Cli there = RunCliJson({"read", "lower", "--port", url, "--address", "9", "--json"});
    EXPECT_EQ(there.json()["lower"]["text"], "-20") << Explain(there);
}

// A gateway answers 0B for every unit that has no module: those are no stations.
TEST(CliThroughAGateway, ScanFindsExactlyTheModules)
{
    SimProcess gateway = Gateway({"--address", "3,17,20"});
    ASSERT_TRUE(gateway.Ready()) << gateway.Error();
    const Cli scan = RunCliJson({"scan", "--port", gateway.DevicePath(), "--from", "1", "--to", "24", "--retries", "0",
                             "--json"});
    ASSERT_EQ(scan.code(), 0) << Explain(scan);
    const Json stations = scan.json()["stations"];
    ASSERT_EQ(stations.size(), 3u) << Explain(scan);
    for (std::size_t i = 0; i < stations.size(); ++i) {
        EXPECT_EQ(stations[i]["address"], std::vector<int>({3, 17, 20})[i]);
        EXPECT_TRUE(stations[i]["id"].is_number()) << Explain(scan);
    }

    // A unit with no module is refused by the gateway, and named.
    const Cli empty = RunCliJson({"read", "temperature", "--port", gateway.DevicePath(), "--address", "5"});
    EXPECT_EQ(empty.code(), 6) << Explain(empty);
    EXPECT_NE((empty.result.output + empty.result.errors).find("exception 0B (gateway target device failed to respond)"),
              std::string::npos)
        << Explain(empty);
}

// The gateway's own settings give its bus the line; detect reports the line the module
// says it runs at.
TEST(CliThroughAGateway, DetectReportsTheLineTheModuleRunsAt)
{
    SimProcess gateway = Gateway({"--baud", "115200", "--parity", "odd", "--stop", "2"});
    ASSERT_TRUE(gateway.Ready()) << gateway.Error();
    const Cli detect = RunCliJson({"detect", "--port", gateway.DevicePath(), "--json"});
    ASSERT_EQ(detect.code(), 0) << Explain(detect);
    EXPECT_EQ(detect.json()["port"], gateway.DevicePath());
    EXPECT_EQ(detect.json()["baud"], 115200);
    EXPECT_EQ(detect.json()["parity"], "odd");
    EXPECT_EQ(detect.json()["stop-bits"], 2);
    EXPECT_TRUE(detect.json()["id"].is_number()) << Explain(detect);
}

TEST(CliThroughAGateway, ARefusedOrLostConnectionIsSaidAsForADeviceServer)
{
    // Refused: a port that nothing listens on any more, named both ways.
    std::string closedPort;
    {
        SimProcess gone = Gateway({});
        ASSERT_TRUE(gone.Ready()) << gone.Error();
        closedPort = PortOf(gone.DevicePath());
        gone.Stop();
    }
    const Cli viaGateway = RunCliJson({"read", "temperature", "--port", "modbus-tcp://127.0.0.1:" + closedPort,
                                   "--connect-timeout", "300"});
    const Cli viaServer =
        RunCliJson({"read", "temperature", "--port", "tcp://127.0.0.1:" + closedPort, "--connect-timeout", "300"});
    EXPECT_EQ(viaGateway.code(), 3) << Explain(viaGateway);
    EXPECT_EQ(viaServer.code(), 3) << Explain(viaServer);
    const auto afterUrl = [&](const std::string& errors) {
        const std::size_t at = errors.find(closedPort);
        return at == std::string::npos ? errors : errors.substr(at + closedPort.size());
    };
    EXPECT_EQ(afterUrl(viaGateway.result.errors), afterUrl(viaServer.result.errors));

    // Lost: the gateway goes away during a watch.
    SimProcess vanishing = Gateway({"--vanish-after", "3"});
    ASSERT_TRUE(vanishing.Ready()) << vanishing.Error();
    const Cli watch = RunCliJson({"watch", "temperature", "--interval", "0.05", "--count", "20", "--port",
                              vanishing.DevicePath()});
    EXPECT_EQ(watch.code(), 3) << Explain(watch);
}

// mbpoll's Modbus TCP master on the gateway: the values the tool wrote, and the
// gateway's exception for a unit with no module.
TEST(MbpollThroughAGateway, ReadsWhatTheToolWroteAndGetsTheGatewaysException)
{
    ASSERT_FALSE(std::string(MBPOLL_PATH).empty()) << "mbpoll is not installed (scripts/setup.sh installs it)";
    SimProcess gateway = Gateway({"--address", "1,5"});
    ASSERT_TRUE(gateway.Ready()) << gateway.Error();
    const std::string port = PortOf(gateway.DevicePath());
    // -0: register numbers as on the wire; the host, then any values to write.
    const auto mbpoll = [&](const std::string& unit, const std::vector<std::string>& options,
                            const std::vector<std::string>& values = {}) {
        std::vector<std::string> argv{MBPOLL_PATH, "-m", "tcp", "-p", port, "-a", unit, "-1", "-0", "-o", "1"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("127.0.0.1");
        argv.insert(argv.end(), values.begin(), values.end());
        return RunProgram(argv);
    };

    const Cli set = RunCliJson({"set", "upper=123.4", "--port", gateway.DevicePath(), "--address", "5"});
    ASSERT_EQ(set.code(), 0) << Explain(set);
    const ProgramResult upper = mbpoll("5", {"-t", "4", "-r", "60"});
    EXPECT_EQ(upper.exitCode, 0) << upper.output << upper.errors;
    EXPECT_NE(upper.output.find("[60]: \t1234\n"), std::string::npos) << upper.output << upper.errors;
    const ProgramResult temperature = mbpoll("1", {"-t", "4", "-r", "40"});
    EXPECT_NE(temperature.output.find("[40]: \t247\n"), std::string::npos) << temperature.output << temperature.errors;

    // mbpoll writes, the tool reads it back through the same gateway.
    const ProgramResult written = mbpoll("1", {"-t", "4", "-r", "80"}, {"57"});
    ASSERT_EQ(written.exitCode, 0) << written.output << written.errors;
    const Cli lower = RunCliJson({"read", "lower", "--port", gateway.DevicePath(), "--json"});
    EXPECT_EQ(lower.json()["lower"]["text"], "5.7") << Explain(lower);

    // A unit with no module: the gateway's exception, not a timeout. (mbpoll's wording
    // is its own; its exit status says it failed, and it took no 1 s timeout to say it.)
    const auto start = std::chrono::steady_clock::now();
    const ProgramResult empty = mbpoll("9", {"-t", "4", "-r", "40"});
    EXPECT_NE(empty.exitCode, 0) << empty.output << empty.errors;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900)) << empty.output << empty.errors;
}

// The server or gateway stays at its own line: a new baud rate is refused before
// anything is written, and with --line-change-at-server written, with the module's
// restart, and the line to set printed.
TEST(CliApplyBehindAServer, ANewLineIsRefusedOrStopsForTheServer)
{
    for (const char* kind : {"--tcp", "--modbus-tcp"}) {
        SCOPED_TRACE(kind);
        SimProcess server({kind, "0"});
        ASSERT_TRUE(server.Ready()) << server.Error();
        const std::string url = server.DevicePath();
        QTemporaryDir dir;
        const std::string profile = dir.filePath("fast.ini").toStdString();
        std::ofstream(profile) << "upper = 120\nbaud = 19200\nparity = odd\n";
        const std::string record = dir.filePath("records.jsonl").toStdString();

        const Cli refused = RunCliJson({"apply", profile, "--port", url, "-v"});
        EXPECT_EQ(refused.code(), 2) << Explain(refused);
        EXPECT_NE(refused.result.errors.find("--line-change-at-server"), std::string::npos) << Explain(refused);
        EXPECT_EQ(refused.result.errors.find("sent     01 06"), std::string::npos) << "a write was sent\n" << Explain(refused);
        const Cli untouched = RunCliJson({"read", "upper", "baud", "--port", url, "--json"});
        EXPECT_EQ(untouched.json()["upper"]["text"], "100") << Explain(untouched);
        EXPECT_EQ(untouched.json()["baud"]["text"], "9600") << Explain(untouched);

        const Cli changed = RunCliJson({"apply", profile, "--port", url, "--line-change-at-server", "--record", record});
        EXPECT_EQ(changed.code(), 10) << Explain(changed);
        EXPECT_NE(changed.result.errors.find("set the device server or gateway at " + url + " to 19200 8O1"),
                  std::string::npos)
            << Explain(changed);
        const Json entry = ResultLine(record);
        EXPECT_EQ(entry["result"], "restarted, set the server to 19200 8O1") << entry;
        EXPECT_EQ(entry["written"], Json::array({"upper", "baud", "parity", "restart"})) << entry;
        // The module now runs at 19200 8O1, where the server does not: it is out of reach.
        const Cli gone = RunCliJson({"read", "upper", "--port", url, "--retries", "0", "--timeout", "200"});
        EXPECT_NE(gone.code(), 0) << Explain(gone);
    }
}

// The restart went through, but its answer was lost on the way back: the module may
// be at its new line, out of reach through the server. The run says so, where to look
// and how to tell, and records it; it does not claim that the module did not restart.
TEST(CliApplyBehindAServer, ARestartWhoseAnswerIsLostSaysWhereTheModuleMayBe)
{
    for (const char* kind : {"--tcp", "--modbus-tcp"}) {
        SCOPED_TRACE(kind);
        SimProcess server({kind, "0", "--drop-register", "0x25"});
        ASSERT_TRUE(server.Ready()) << server.Error();
        const std::string url = server.DevicePath();
        QTemporaryDir dir;
        const std::string profile = dir.filePath("fast.ini").toStdString();
        std::ofstream(profile) << "baud = 19200\nparity = odd\naddress = 7\n";
        const std::string record = dir.filePath("records.jsonl").toStdString();

        const Cli changed = RunCliJson({"apply", profile, "--port", url, "--line-change-at-server", "--record", record,
                                        "--timeout", "300", "--retries", "0"});
        EXPECT_NE(changed.code(), 0) << Explain(changed);
        EXPECT_NE(changed.code(), 10) << "no answer proved the restart\n" << Explain(changed);
        for (const std::string& said : {std::string("may have restarted"), std::string("19200 8O1, address 7"),
                                        "read id --port " + url + " --address 7", std::string("9600 8N1")})
            EXPECT_NE(changed.result.errors.find(said), std::string::npos) << said << "\n" << Explain(changed);
        EXPECT_EQ(changed.result.errors.find("did not restart:"), std::string::npos) << Explain(changed);

        const Json entry = ResultLine(record);
        EXPECT_EQ(entry["result"], "failed") << entry;
        EXPECT_EQ(entry["may-be-at"], Json({{"address", 7}, {"line", "19200 8O1"}})) << entry;
        EXPECT_NE(entry["note"].get<std::string>().find("may have restarted"), std::string::npos) << entry;
        EXPECT_EQ(entry["written"], Json::array({"baud", "parity", "address", "restart"})) << entry;
        // It did restart: it no longer answers at the server's line.
        const Cli gone = RunCliJson({"read", "id", "--port", url, "--retries", "0", "--timeout", "200"});
        EXPECT_NE(gone.code(), 0) << Explain(gone);
    }
}

} // namespace

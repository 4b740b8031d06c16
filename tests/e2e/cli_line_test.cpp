// velt4410-cli on the lines technicians have: a stray byte before every reply, bit
// errors both ways, and a software slave on a virtual pair (Debian's pymodbus on a
// socat pseudo-terminal pair), which answers sooner than a real line could carry the
// request; and the same pymodbus slave as a Modbus TCP server.

#include "CliRun.h"
#include "PymodbusPeer.h"
#include "SimProcess.h"

#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

using cli_run::Explain;
using cli_run::Lines;
using cli_run::RunCli;

std::vector<std::string> Fields(const std::string& csvLine)
{
    std::vector<std::string> fields;
    std::istringstream in(csvLine);
    for (std::string field; std::getline(in, field, ',');)
        fields.push_back(field);
    if (!csvLine.empty() && csvLine.back() == ',')
        fields.emplace_back();
    return fields;
}

// ---- a stray 00 before every reply ----

// A floating idle bus gives a 00 as the module's driver switches on. Every read still
// gives the right value at once (no retries), and a set is verified: on the
// simulator's pseudo-terminal as the tool takes it (no line time), with the line's
// timing kept (as on a real serial port, where the 00 comes after the request has
// left), and through a device server.
TEST(CliOnANoisyLine, AStrayZeroBeforeEveryReplyChangesNoValue)
{
    SimProcess clean({"--input", "24.7C"});
    ASSERT_TRUE(clean.Ready()) << clean.Error();
    const ProgramResult expected = RunCli({"read", "all", "--port", clean.DevicePath()});
    ASSERT_EQ(expected.exitCode, 0) << Explain(expected);

    struct Case {
        const char* label;
        std::vector<std::string> simOptions;
        std::vector<std::string> cliOptions;
    };
    const Case cases[] = {
        {"pseudo-terminal", {}, {}},
        {"pseudo-terminal with line timing", {}, {"--line-timing", "on"}},
        {"device server", {"--tcp", "0"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> simOptions{"--input", "24.7C", "--noise-byte", "1"};
        simOptions.insert(simOptions.end(), c.simOptions.begin(), c.simOptions.end());
        SimProcess sim(simOptions);
        ASSERT_TRUE(sim.Ready()) << c.label << ": " << sim.Error();
        std::vector<std::string> common{"--port", sim.DevicePath(), "--retries", "0"};
        common.insert(common.end(), c.cliOptions.begin(), c.cliOptions.end());

        std::vector<std::string> read{"read", "all", "-v"};
        read.insert(read.end(), common.begin(), common.end());
        const ProgramResult got = RunCli(read);
        ASSERT_EQ(got.exitCode, 0) << c.label << "\n" << Explain(got);
        EXPECT_EQ(got.output, expected.output) << c.label;
        EXPECT_NE(got.errors.find("dropped  00"), std::string::npos) << c.label << ": the 00 is logged as dropped\n"
                                                                     << got.errors;

        std::vector<std::string> set{"set", "upper=123.4", "offset=-1.5"};
        set.insert(set.end(), common.begin(), common.end());
        const ProgramResult written = RunCli(set);
        EXPECT_EQ(written.exitCode, 0) << c.label << "\n" << Explain(written);
        const std::vector<std::string> rows = Lines(written.output);
        ASSERT_EQ(rows.size(), 3u) << c.label << "\n" << written.output; // a heading, then a row each
        for (std::size_t i = 1; i < rows.size(); ++i)
            EXPECT_NE(rows[i].find("verified"), std::string::npos) << c.label << ": " << rows[i];
    }
}

// ---- bit errors both ways ----

// At a bit error rate of 0.5 % about half the exchanges lose the request or the reply.
// Every value the tool gives is the module's: a reply hit by an error is never taken.
TEST(CliWithBitErrors, NoWrongValueIsEverAccepted)
{
    SimProcess sim({"--input", "24.7C", "--bit-errors", "0.005", "--seed", "20"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const ProgramResult watch =
        RunCli({"watch", "temperature", "temperature-fine", "upper", "sensor", "--interval", "0", "--count", "40",
                "--retries", "2", "--timeout", "100", "--port", sim.DevicePath()});
    const std::vector<std::string> lines = Lines(watch.output);
    ASSERT_EQ(lines.size(), 41u) << Explain(watch);
    ASSERT_EQ(lines[0], "time,temperature,temperature-fine,upper,sensor");
    const std::vector<std::string> right{"24.7", "24.7", "100", "PT100"};
    int values = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = Fields(lines[i]);
        ASSERT_EQ(fields.size(), 1 + right.size()) << lines[i];
        for (std::size_t f = 0; f < right.size(); ++f) {
            if (fields[f + 1].empty())
                continue; // a read that failed, said on standard error
            EXPECT_EQ(fields[f + 1], right[f]) << lines[i];
            ++values;
        }
    }
    EXPECT_GT(values, 80) << "most reads succeed within the retries\n" << watch.errors;
}

// ---- pymodbus as the module, on a socat pair ----

using pymodbus_peer::SocatPair;
using pymodbus_peer::StartPymodbus;

class CliAndPymodbus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pair_.ok()) << "socat (scripts/setup.sh installs it): " << pair_.socat.Error()
                                << pair_.socat.Printed();
        module_ = StartPymodbus({"--rtu", pair_.moduleEnd()});
        ASSERT_TRUE(module_->Ready()) << "pymodbus (python3-pymodbus): " << module_->Error();
    }

    const std::string& toolEnd() const { return pair_.toolEnd(); }

    SocatPair pair_;
    std::unique_ptr<SimProcess> module_;
};

// The software slave answers within a millisecond or so, before 8 bytes could have left
// a line at 9600: with its default options the tool takes the pair for what it is.
TEST_F(CliAndPymodbus, ReadsTheTemperatureWithDefaultOptions)
{
    const ProgramResult read = RunCli({"read", "temperature", "--port", toolEnd(), "--json"});
    ASSERT_EQ(read.exitCode, 0) << Explain(read);
    EXPECT_EQ(Json::parse(read.output)["temperature"]["text"], "24.7");

    const ProgramResult stationZero = RunCli({"read", "module-temperature", "--port", toolEnd(), "--json"});
    ASSERT_EQ(stationZero.exitCode, 0) << Explain(stationZero);
    EXPECT_EQ(Json::parse(stationZero.output)["module-temperature"]["text"], "31.2");
}

// The frames a run logged with -v, in order, without their times and port:
// "sent 01 03 00 28 00 01 04 02".
std::vector<std::string> FramesLogged(const std::string& errors)
{
    std::vector<std::string> frames;
    for (const std::string& line : Lines(errors)) {
        std::istringstream fields(line);
        std::string time, port, direction, bytes;
        fields >> time >> port >> direction;
        if (direction != "sent" && direction != "received")
            continue;
        std::getline(fields >> std::ws, bytes);
        frames.push_back(direction + " " + bytes);
    }
    return frames;
}

// Runs each command with -v against the simulator's port and then against
// pymodbus's, in turn, and expects the same exit code, the same standard output and
// the same frames both ways: two independent modules in the same state give the same
// texts, and after the same writes they still do.
void ExpectTheSameTexts(const std::vector<std::vector<std::string>>& commands, const std::string& simPort,
                        const std::string& pymodbusPort)
{
    for (const std::vector<std::string>& command : commands) {
        std::vector<std::string> onSim = command;
        onSim.insert(onSim.end(), {"-v", "--port", simPort});
        std::vector<std::string> onPymodbus = command;
        onPymodbus.insert(onPymodbus.end(), {"-v", "--port", pymodbusPort});
        const ProgramResult expected = RunCli(onSim);
        const ProgramResult got = RunCli(onPymodbus);
        ASSERT_EQ(expected.exitCode, 0) << Explain(expected);
        EXPECT_EQ(got.exitCode, 0) << Explain(got);
        EXPECT_EQ(got.output, expected.output) << command[0] << " " << command[1];
        const std::vector<std::string> frames = FramesLogged(expected.errors);
        EXPECT_FALSE(frames.empty()) << Explain(expected);
        EXPECT_EQ(FramesLogged(got.errors), frames) << command[0] << " " << command[1];
    }
}

// A profile that changes the range, the offset and the sensor, and no communication
// setting: pymodbus's datastore keeps what is written but cannot move to a new
// address or line as a module does after its restart.
class ProfileFile {
public:
    ProfileFile()
    {
        std::ofstream(path()) << "sensor = K\nupper = 150.5\nlower = -20\noffset = 0.8\n";
    }
    std::string path() const { return dir_.filePath(QStringLiteral("cabinet.ini")).toStdString(); }

private:
    QTemporaryDir dir_;
};

// What the profile wrote, read back.
const std::vector<std::string> kReadTheProfilesValues{"read", "sensor", "upper", "lower", "offset"};

TEST_F(CliAndPymodbus, ReadAllAndSetShowTheSameTextsAsAgainstTheSimulator)
{
    SimProcess sim({"--input", "24.7C"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    ExpectTheSameTexts({{"read", "all"}, {"set", "upper=123.4", "lower=-5", "sensor=K"}, {"read", "upper", "lower", "sensor"}},
                       sim.DevicePath(), toolEnd());
}

TEST_F(CliAndPymodbus, ApplyShowsTheSameTextsAsAgainstTheSimulator)
{
    SimProcess sim({"--input", "24.7C"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const ProfileFile profile;
    ExpectTheSameTexts({{"apply", profile.path()}, kReadTheProfilesValues}, sim.DevicePath(), toolEnd());

    const ProgramResult read = RunCli({"read", "sensor", "upper", "lower", "offset", "--port", toolEnd(), "--json"});
    ASSERT_EQ(read.exitCode, 0) << Explain(read);
    const Json values = Json::parse(read.output);
    EXPECT_EQ(values["sensor"]["text"], "K");
    EXPECT_EQ(values["upper"]["text"], "150.5");
    EXPECT_EQ(values["lower"]["text"], "-20");
    EXPECT_EQ(values["offset"]["text"], "0.8");
}

// pymodbus as a Modbus TCP server, beside the simulator's own gateway: the tool
// through modbus-tcp:// gives the same texts for reads, writes and a profile.
TEST(CliAndPymodbusOverModbusTcp, ReadAllSetAndApplyShowTheSameTextsAsAgainstTheSimulatorsGateway)
{
    SimProcess gateway({"--modbus-tcp", "0", "--input", "24.7C"});
    ASSERT_TRUE(gateway.Ready()) << gateway.Error();
    const auto module = StartPymodbus({"--tcp", "0"});
    ASSERT_TRUE(module->Ready()) << "pymodbus (python3-pymodbus): " << module->Error();
    const int port = pymodbus_peer::TcpPortOf(*module);
    ASSERT_NE(port, 0) << module->Printed();
    const std::string url = "modbus-tcp://127.0.0.1:" + std::to_string(port);

    const ProfileFile profile;
    ExpectTheSameTexts({{"read", "all"},
                        {"read", "temperature", "upper", "--address", "0"}, // station 0
                        {"set", "upper=123.4", "lower=-5", "sensor=K"},
                        {"read", "upper", "lower", "sensor"},
                        {"set", "upper=111", "--address", "0", "--all-stations"}, // a write at station 0
                        {"read", "upper"},
                        {"apply", profile.path()},
                        kReadTheProfilesValues},
                       gateway.DevicePath(), url);
}

// The same module over Modbus TCP on 127.0.0.1, for a gateway's backend: an MBAP
// header instead of the CRC.
TEST(PymodbusModule, AnswersOverModbusTcp)
{
    const auto module = StartPymodbus({"--tcp", "0"});
    ASSERT_TRUE(module->Ready()) << module->Error();
    const int port = pymodbus_peer::TcpPortOf(*module);
    ASSERT_NE(port, 0) << module->Printed();
    TcpMaster master(static_cast<std::uint16_t>(port));
    ASSERT_TRUE(master.IsOpen()) << master.ConnectError();
    struct Case {
        const char* label;
        ByteArray request;
        ByteArray reply;
    };
    const Case cases[] = {
        // Transaction 1, protocol 0, 6 bytes follow: station 1, read 0x0028, one register.
        {"the temperature", {0, 1, 0, 0, 0, 6, 0x01, 0x03, 0x00, 0x28, 0x00, 0x01},
         {0, 1, 0, 0, 0, 5, 0x01, 0x03, 0x02, 0x00, 0xF7}},
        {"the hardware ID at station 0", {0, 2, 0, 0, 0, 6, 0x00, 0x03, 0x00, 0x21, 0x00, 0x01},
         {0, 2, 0, 0, 0, 5, 0x00, 0x03, 0x02, 0x5E, 0xE8}},
        {"the protocol-2 count by 04", {0, 3, 0, 0, 0, 6, 0x01, 0x04, 0x00, 0x00, 0x00, 0x01},
         {0, 3, 0, 0, 0, 5, 0x01, 0x04, 0x02, 0x09, 0xA6}},
    };
    for (const Case& c : cases) {
        const auto reply = master.ExchangeRaw(c.request, std::chrono::seconds(2), std::chrono::milliseconds(100));
        EXPECT_EQ(BytesOf(reply), c.reply) << c.label;
    }
}

} // namespace

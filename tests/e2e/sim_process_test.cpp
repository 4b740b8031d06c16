// The simulator as a process, reached like real modules over its pseudo-terminal or
// its device server's TCP port: the READY line, the line settings it answers on,
// paced replies, restart on the wire, faults, several modules on one line, auto-send
// on a half-duplex line, the link and the settings-store entry, one TCP client at a
// time, vanishing, many buses from one process, and a clean stop.

#include "SimProcess.h"
#include "SimTestFrames.h"
#include "module/ReplyFraming.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono;
using namespace simtest;
using Line = DeviceMaster::Line;
using Parity = DeviceMaster::Parity;

namespace {

const ByteArray kReadAddress = {0x01, module::kReadHolding, 0x00, 0x1E, 0x00, 0x01};

// The options that serve the modules on a pseudo-terminal (none), or behind a device
// server on a free TCP port.
const std::vector<std::string> kOnPty;
const std::vector<std::string> kOnTcp = {"--tcp", "0"};

std::string LineName(const ::testing::TestParamInfo<std::vector<std::string>>& info)
{
    return info.param.empty() ? "Pty" : "Tcp";
}

std::string Label(const std::string& text)
{
    std::string label;
    for (const char c : text)
        label += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return label;
}

// ---- Start and stop ----

TEST(SimProcess, PrintsReadyWithADeviceAndStopsCleanlyOnEitherSignal)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SimProcess sim({});
        ASSERT_TRUE(sim.Ready()) << sim.Error();
        EXPECT_EQ(sim.DevicePath().rfind("/dev/", 0), 0u) << sim.DevicePath();
        EXPECT_EQ(access(sim.DevicePath().c_str(), R_OK | W_OK), 0);
        EXPECT_EQ(sim.Stop(signal), 0) << "signal " << signal;
    }
}

TEST(SimProcess, RefusesABadCommandLine)
{
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--baud", "43000"},
                                                    std::vector<std::string>{"--com", "101"},
                                                    std::vector<std::string>{"--tcp", "0", "--link", "/tmp/velt"}}) {
        SimProcess sim(options);
        EXPECT_FALSE(sim.Ready()) << options[0];
        EXPECT_EQ(sim.Stop(), 2) << options[0];
    }
}

TEST(SimProcess, HelpMentionsThePtyLimit)
{
    const ProgramResult help = RunProgram({VELT_SIM_PATH, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("even"), std::string::npos);
}

// ---- The line settings it answers on ----

struct LineCase {
    std::vector<std::string> options;
    Line master;
    bool answers;
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    for (const std::string& option : c.options)
        *out << option << ' ';
    *out << "master " << c.master.baud;
}

class LineSettingsOnThePty : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineSettingsOnThePty, AnswerOnlyAMatchingMaster)
{
    SimProcess sim(GetParam().options);
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    DeviceMaster master(sim.DevicePath(), GetParam().master);
    ASSERT_TRUE(master.IsOpen());
    const ByteArray reply = master.Exchange(kReadAddress, milliseconds(400));
    if (GetParam().answers)
        EXPECT_EQ(reply, ReadReply(1, module::kReadHolding, {1}));
    else
        EXPECT_TRUE(reply.empty()) << BytesToHex(reply);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineSettingsOnThePty,
    ::testing::Values(LineCase{{}, Line{9600, Parity::None, false}, true},
                      LineCase{{}, Line{19200, Parity::None, false}, false},
                      LineCase{{}, Line{9600, Parity::Odd, false}, false},
                      LineCase{{}, Line{9600, Parity::None, true}, false},
                      // The pty's limit: even cannot be told from none.
                      LineCase{{}, Line{9600, Parity::Even, false}, true},
                      LineCase{{"--parity", "even"}, Line{9600, Parity::None, false}, true},
                      LineCase{{"--baud", "19200", "--parity", "odd", "--stop", "2"}, Line{19200, Parity::Odd, true},
                               true},
                      LineCase{{"--baud", "19200", "--parity", "odd", "--stop", "2"}, Line{19200, Parity::Odd, false},
                               false},
                      LineCase{{"--baud", "115200"}, Line{115200, Parity::None, false}, true}),
    [](const auto& info) {
        std::string options;
        for (const std::string& option : info.param.options)
            options += option;
        return Label("Sim" + options + "_Master" + std::to_string(info.param.master.baud) +
                     (info.param.master.parity == Parity::Odd    ? "odd"
                      : info.param.master.parity == Parity::Even ? "even"
                                                                  : "none") +
                     (info.param.master.twoStopBits ? "2" : "1"));
    });

// ---- Timing on the wire (lower bounds only: a slow machine can only add) ----

// The same on the pseudo-terminal and through the device server.
class PacedReplies : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(PacedReplies, LeaveAtTheLineRate)
{
    std::vector<std::string> options{"--baud", "1200"};
    options.insert(options.end(), GetParam().begin(), GetParam().end());
    SimProcess sim(options);
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const std::unique_ptr<FrameMaster> master = MasterFor(sim, Line{1200});
    ASSERT_TRUE(master->IsOpen());
    const auto received = master->ExchangeRaw(AppendCRC(kReadAddress), seconds(2), milliseconds(200));
    ASSERT_EQ(BytesOf(received), ReadReply(1, module::kReadHolding, {1}));
    // At 1200 baud a character takes 8.33 ms: the request's 8 on the line, 3.5 of
    // silence, then reply byte i after i + 1 more. A byte is never read before it
    // is sent, so these bounds hold on any machine.
    const double character = 10.0 / 1200 * 1000;
    for (std::size_t i = 0; i < received.size(); ++i) {
        const auto sinceWrite = duration<double, std::milli>(received[i].at - master->LastWriteAt()).count();
        EXPECT_GE(sinceWrite, (8 + 3.5 + static_cast<double>(i) + 1) * character - 1) << "byte " << i;
    }
    // The last 6 bytes follow the first by 50 ms; a reader late for the first byte
    // sees less, so only half of it is asked for. A burst would show none.
    const auto spread = duration<double, std::milli>(received.back().at - received.front().at).count();
    EXPECT_GE(spread, 3 * character);
}

INSTANTIATE_TEST_SUITE_P(Lines, PacedReplies, ::testing::Values(kOnPty, kOnTcp), LineName);

TEST(SimProcessTiming, TurnaroundAndSplitDelayTheReply)
{
    SimProcess sim({"--turnaround-ms", "150", "--split-ms", "200"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    DeviceMaster master(sim.DevicePath(), Line{});
    const auto received = master.ExchangeRaw(AppendCRC(kReadAddress), seconds(2), milliseconds(400));
    ASSERT_EQ(BytesOf(received), ReadReply(1, module::kReadHolding, {1}));
    EXPECT_GE(received.front().at - master.LastWriteAt(), milliseconds(150));
    EXPECT_GE(received[3].at - master.LastWriteAt(), milliseconds(350));
    // Three bytes, then a gap of 200 ms (of which a reader late for the third byte
    // sees less), then the other four.
    EXPECT_GE(received[3].at - received[2].at, milliseconds(100));
}

// ---- Settings that change the line, on the wire ----

TEST(SimProcessRestart, NewRateActsAfterTheRestartEcho)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    DeviceMaster master(sim.DevicePath(), Line{9600});
    const ByteArray setBaud = {0x01, module::kWriteSingle, 0x00, 0x1F, 0x00, 0x06}; // 19200
    const ByteArray restart = {0x01, module::kWriteSingle, 0x00, 0x25, module::kRestartGuard >> 8,
                               module::kRestartGuard & 0xFF};
    EXPECT_EQ(master.Exchange(setBaud), AppendCRC(setBaud));
    EXPECT_EQ(master.Exchange(kReadAddress), ReadReply(1, module::kReadHolding, {1})) << "still at 9600";
    EXPECT_EQ(master.Exchange(restart), AppendCRC(restart)) << "the echo comes at the old rate";
    EXPECT_TRUE(master.Exchange(kReadAddress, milliseconds(300)).empty()) << "9600 is no longer understood";
    master.SetLine(Line{19200});
    EXPECT_EQ(master.Exchange(kReadAddress), ReadReply(1, module::kReadHolding, {1}));
}

TEST(SimProcessRestart, ResetWithinTwoSecondsRestoresTheDefaults)
{
    SimProcess sim({"--address", "9", "--baud", "38400", "--parity", "odd"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    DeviceMaster master(sim.DevicePath(), Line{38400, Parity::Odd});
    const ByteArray reset = {0x09, module::kWriteSingle, 0x01, 0x09, module::kResetGuard >> 8,
                             module::kResetGuard & 0xFF};
    EXPECT_EQ(master.Exchange(reset), AppendCRC(reset));
    master.SetLine(Line{9600});
    EXPECT_EQ(master.Exchange(kReadAddress), ReadReply(1, module::kReadHolding, {1}));
}

// ---- Faults ----

// What a master whose adapter echoes reads: its own request, then `after`.
ByteArray EchoThen(const ByteArray& after)
{
    ByteArray bytes = AppendCRC(kReadAddress);
    bytes.insert(bytes.end(), after.begin(), after.end());
    return bytes;
}

struct FaultCase {
    const char* label;
    std::vector<std::string> options;
    std::function<bool(const ByteArray&)> check;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.label; }

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, ShowOnTheWire)
{
    SimProcess sim(GetParam().options);
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    DeviceMaster master(sim.DevicePath(), Line{});
    const ByteArray reply = master.Exchange(kReadAddress, milliseconds(400));
    EXPECT_TRUE(GetParam().check(reply)) << BytesToHex(reply);
}

INSTANTIATE_TEST_SUITE_P(
    Options, Faults,
    ::testing::Values(
        FaultCase{"Drop", {"--drop", "1"}, [](const ByteArray& r) { return r.empty(); }},
        FaultCase{"BadCrc", {"--bad-crc", "100%"},
                  [](const ByteArray& r) {
                      return r.size() == 7 && !CheckFrameCRC(r, 7) && r[4] == 0x01;
                  }},
        FaultCase{"ExceptionRegister", {"--exception-register", "0x1E"},
                  [](const ByteArray& r) { return r == ExceptionReply(1, 0x03, module::kServerDeviceFailure); }},
        FaultCase{"Garbage", {"--garbage", "1"},
                  [](const ByteArray& r) { return !r.empty() && r != ReadReply(1, module::kReadHolding, {1}); }},
        FaultCase{"Echo", {"--echo"},
                  [](const ByteArray& r) { return r == EchoThen(ReadReply(1, module::kReadHolding, {1})); }},
        FaultCase{"EchoLate", {"--echo-late", "30"},
                  [](const ByteArray& r) { return r == EchoThen(ReadReply(1, module::kReadHolding, {1})); }},
        // An echoing adapter and no module on the line: the echo alone.
        FaultCase{"EchoAndNoModuleAtTheStation", {"--echo", "--address", "2"},
                  [](const ByteArray& r) { return r == EchoThen({}); }},
        FaultCase{"EchoLateAndNoReply", {"--echo-late", "30", "--drop", "1"},
                  [](const ByteArray& r) { return r == EchoThen({}); }},
        FaultCase{"NoiseByte", {"--noise-byte", "1"},
                  [](const ByteArray& r) {
                      ByteArray expected{0x00};
                      const ByteArray reply = ReadReply(1, module::kReadHolding, {1});
                      expected.insert(expected.end(), reply.begin(), reply.end());
                      return r == expected;
                  }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SimProcessFaults, LateEchoWaitsForItsDelayAndTheReplyFollowsIt)
{
    SimProcess sim({"--echo-late", "40"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    DeviceMaster master(sim.DevicePath(), Line{});
    const std::vector<FrameMaster::TimedByte> received =
        master.ExchangeRaw(AppendCRC(kReadAddress), milliseconds(500), milliseconds(100));
    ASSERT_EQ(BytesOf(received), EchoThen(ReadReply(1, module::kReadHolding, {1})));
    EXPECT_GE(received.front().at - master.LastWriteAt(), milliseconds(39)) << "not before the latency timer";
}

TEST(SimProcessFaults, BitErrorsHitRequestsAndRepliesAndRepeatWithTheSeed)
{
    const ByteArray intact = ReadReply(1, module::kReadHolding, {1});
    const auto run = [&intact] {
        SimProcess sim({"--bit-errors", "0.01", "--seed", "5"});
        EXPECT_TRUE(sim.Ready()) << sim.Error();
        DeviceMaster master(sim.DevicePath(), Line{});
        // A: the reply intact; -: a request the module did not take; x: a reply hit.
        std::string outcomes;
        for (int i = 0; i < 16; ++i) {
            const ByteArray reply = master.Exchange(kReadAddress, milliseconds(150), milliseconds(50));
            outcomes += reply.empty() ? '-' : reply == intact ? 'A' : 'x';
            if (outcomes.back() == 'x') {
                EXPECT_EQ(reply.size(), intact.size()) << "a flipped bit keeps the length";
            }
        }
        return outcomes;
    };
    const std::string first = run();
    EXPECT_EQ(run(), first);
    for (const char outcome : {'A', '-', 'x'})
        EXPECT_NE(first.find(outcome), std::string::npos) << outcome << " in " << first;
}

TEST(SimProcessFaults, SeedRepeatsWhichRequestsAreDropped)
{
    const auto run = [] {
        SimProcess sim({"--drop", "0.5", "--seed", "12"});
        EXPECT_TRUE(sim.Ready()) << sim.Error();
        DeviceMaster master(sim.DevicePath(), Line{});
        std::string answered;
        for (int i = 0; i < 8; ++i)
            answered += master.Exchange(kReadAddress, milliseconds(200)).empty() ? '-' : 'A';
        return answered;
    };
    const std::string first = run();
    EXPECT_EQ(run(), first);
    EXPECT_NE(first.find('-'), std::string::npos);
    EXPECT_NE(first.find('A'), std::string::npos);
}

// ---- Auto-send ----

TEST(SimProcessAutoSend, SendsUnaskedOnceSwitchedOn)
{
    SimProcess sim({"--sensor", "4~20mA", "--input", "12mA"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    DeviceMaster master(sim.DevicePath(), Line{});
    const ByteArray interval = {0x01, module::kWriteSingle, 0x00, 0x06, 0x00, 0x02}; // 0.2 s
    const ByteArray on = {0x01, module::kWriteSingle, 0x00, 0x05, 0x00, 0x01};
    ASSERT_EQ(master.Exchange(interval), AppendCRC(interval));
    ASSERT_EQ(master.Exchange(on), AppendCRC(on));
    const ByteArray frame = BytesOf(master.Collect(seconds(1), milliseconds(50)));
    EXPECT_EQ(frame, ReadReply(1, module::kReadHolding, {32768}));
}

// ---- The link and the settings-store entry ----

TEST(SimProcessPort, LinkLivesAsLongAsTheSimulator)
{
    const std::string link = testing::TempDir() + "velt4410-sim-link-" + std::to_string(getpid());
    SimProcess sim({"--link", link});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), sim.DevicePath());
    DeviceMaster master(link, Line{});
    EXPECT_EQ(master.Exchange(kReadAddress), ReadReply(1, module::kReadHolding, {1}));
    EXPECT_EQ(sim.Stop(), 0);
    struct stat gone {};
    EXPECT_NE(lstat(link.c_str(), &gone), 0);
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A settings store of the test's own: QSettings keeps user INI files under
// XDG_CONFIG_HOME, which the simulator is started with.
struct ConfigHome {
    ConfigHome()
    {
        char pattern[] = "/tmp/velt4410-sim-config-XXXXXX";
        if (mkdtemp(pattern))
            path = pattern;
    }
    ~ConfigHome()
    {
        std::remove(Ini().c_str());
        rmdir((path + "/velt4410").c_str());
        rmdir(path.c_str());
    }
    std::string Ini() const { return path + "/velt4410/velt4410.ini"; }
    SimProcess::Environment Environment() const { return {{"XDG_CONFIG_HOME", path}}; }

    std::string path;
};

// A device path, or the device server's URL.
class ComEntry : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ComEntry, LivesAsLongAsTheSimulator)
{
    const ConfigHome home;
    ASSERT_FALSE(home.path.empty());
    std::vector<std::string> options{"--com", "7"};
    options.insert(options.end(), GetParam().begin(), GetParam().end());
    SimProcess sim(options, home.Environment());
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const std::string text = FileText(home.Ini());
    EXPECT_NE(text.find("[Ports]"), std::string::npos) << text;
    EXPECT_NE(text.find("COM7=" + sim.DevicePath()), std::string::npos) << text;
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_EQ(FileText(home.Ini()).find("COM7"), std::string::npos) << FileText(home.Ini());
}

INSTANTIATE_TEST_SUITE_P(Lines, ComEntry, ::testing::Values(kOnPty, kOnTcp), LineName);

// ---- Vanishing, as a pulled adapter ----

// SIGUSR1: the device hangs up at once, its link and settings entry go, and the
// simulator ends by itself.
TEST(SimProcessVanish, OnSigusr1TheDeviceHangsUpAndItsNamesGo)
{
    const ConfigHome home;
    ASSERT_FALSE(home.path.empty());
    const std::string link = home.path + "/velt-link";
    SimProcess sim({"--link", link, "--com", "7"}, home.Environment());
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    DeviceMaster master(link, Line{});
    ASSERT_EQ(master.Exchange(kReadAddress), ReadReply(1, module::kReadHolding, {1}));

    ASSERT_EQ(kill(sim.Pid(), SIGUSR1), 0);
    EXPECT_EQ(sim.WaitForExit(seconds(10)), 0);
    EXPECT_TRUE(master.HungUp());
    EXPECT_TRUE(master.Exchange(kReadAddress, milliseconds(100)).empty());
    struct stat gone {};
    EXPECT_NE(lstat(link.c_str(), &gone), 0) << "the link";
    EXPECT_NE(stat(sim.DevicePath().c_str(), &gone), 0) << "the device";
    EXPECT_EQ(FileText(home.Ini()).find("COM7"), std::string::npos) << FileText(home.Ini());
}

// --vanish-after 2: two requests are answered, the third finds the device gone.
TEST(SimProcessVanish, AfterNAnswersTheNextRequestFindsItGone)
{
    SimProcess sim({"--vanish-after", "2"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    DeviceMaster master(sim.DevicePath(), Line{});
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(master.Exchange(kReadAddress), ReadReply(1, module::kReadHolding, {1})) << "request " << i;
    EXPECT_FALSE(master.HungUp());

    EXPECT_TRUE(master.Exchange(kReadAddress, milliseconds(500)).empty());
    EXPECT_EQ(sim.WaitForExit(seconds(10)), 0);
    EXPECT_TRUE(master.HungUp());
}

// Over TCP the device server goes away: the client's connection is reset, nothing
// listens any more, the COM entry goes and the simulator ends by itself. On SIGUSR1,
// or at the request after --vanish-after's answers.
class VanishOverTcp : public ::testing::TestWithParam<bool> {};

TEST_P(VanishOverTcp, ResetsTheClientAndStopsListening)
{
    const bool bySignal = GetParam();
    const ConfigHome home;
    ASSERT_FALSE(home.path.empty());
    std::vector<std::string> options{"--tcp", "0", "--com", "7"};
    if (!bySignal)
        options.insert(options.end(), {"--vanish-after", "1"});
    SimProcess sim(options, home.Environment());
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    TcpMaster master(*sim.TcpPort());
    ASSERT_TRUE(master.IsOpen()) << master.ConnectError();
    ASSERT_EQ(master.Exchange(kReadAddress), ReadReply(1, module::kReadHolding, {1}));

    if (bySignal)
        ASSERT_EQ(kill(sim.Pid(), SIGUSR1), 0);
    else
        EXPECT_TRUE(master.Exchange(kReadAddress, milliseconds(500)).empty());
    EXPECT_EQ(sim.WaitForExit(seconds(10)), 0);
    EXPECT_TRUE(master.HungUp());
    EXPECT_EQ(TcpMaster(*sim.TcpPort()).ConnectError(), ECONNREFUSED);
    EXPECT_EQ(FileText(home.Ini()).find("COM7"), std::string::npos) << FileText(home.Ini());
}

INSTANTIATE_TEST_SUITE_P(Triggers, VanishOverTcp, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Sigusr1" : "VanishAfter"); });

// ---- A master that changes its line during a reply ----

// At 300 baud a reply byte leaves every 33 ms. Once the first has come, the master
// moves to 2400: the bytes still to leave arrive as a UART at 2400 reads them.
TEST(SimProcessLine, BytesLeavingAfterTheMasterChangedItsLineArriveGarbled)
{
    SimProcess sim({"--baud", "300"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    DeviceMaster master(sim.DevicePath(), Line{300});
    const ByteArray reply = ReadReply(1, module::kReadHolding, {1});
    const ByteArray first = BytesOf(master.ExchangeRaw(AppendCRC(kReadAddress), seconds(3), milliseconds(0)));
    ASSERT_FALSE(first.empty()) << "no answer at 300";
    master.SetLine(Line{2400});
    ByteArray all = first;
    const ByteArray rest = BytesOf(master.Collect(seconds(1), milliseconds(300)));
    all.insert(all.end(), rest.begin(), rest.end());

    EXPECT_NE(all, reply) << BytesToHex(all);
    EXPECT_FALSE(CheckReply(AppendCRC(kReadAddress), all).answers()) << BytesToHex(all);
}

// ---- Several modules on one line ----

const std::vector<std::uint8_t> kStations = {3, 17, 200};

ByteArray Ask(FrameMaster& master, std::uint8_t station, std::uint8_t function, std::uint16_t reg, std::uint16_t word)
{
    return BytesOf(master.ExchangeRaw(Request(station, function, reg, word), milliseconds(500), milliseconds(100)));
}

TEST(SimProcessBus, EachStationAnswersWithItsOwnIdAndSettings)
{
    SimProcess sim({"--address", "3,17,200"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    DeviceMaster master(sim.DevicePath(), Line{});
    ASSERT_EQ(Ask(master, 17, module::kWriteSingle, module::kUpperLimit, 555),
              Request(17, module::kWriteSingle, module::kUpperLimit, 555));
    std::set<std::uint32_t> ids;
    for (const std::uint8_t station : kStations) {
        EXPECT_EQ(Registers(Ask(master, station, module::kReadHolding, module::kStationAddress, 1)), station);
        EXPECT_EQ(Registers(Ask(master, station, module::kReadHolding, module::kUpperLimit, 1)),
                  station == 17 ? 555u : 1000u)
            << "station " << int{station};
        const std::optional<std::uint32_t> id = Registers(Ask(master, station, module::kReadHolding,
                                                              module::kHardwareId, 1));
        ASSERT_TRUE(id) << "station " << int{station};
        ids.insert(*id);
    }
    EXPECT_EQ(ids.size(), kStations.size()) << "a hardware ID of its own each";
    EXPECT_TRUE(Ask(master, 4, module::kReadHolding, module::kHardwareId, 1).empty()) << "nobody at station 4";
}

// Station 0 is answered by all three at once: the master reads one frame whose CRC
// does not hold.
TEST(SimProcessBus, StationZeroGetsCollidingRepliesWithABadCrc)
{
    SimProcess sim({"--address", "3,17,200"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    DeviceMaster master(sim.DevicePath(), Line{});
    const ByteArray read = Ask(master, 0, module::kReadHolding, module::kStationAddress, 1);
    ASSERT_EQ(read.size(), 7u) << BytesToHex(read);
    EXPECT_EQ(ByteArray(read.begin(), read.begin() + 3), (ByteArray{0x00, module::kReadHolding, 0x02}));
    EXPECT_FALSE(CheckFrameCRC(read, 7)) << BytesToHex(read);
}

// ---- Auto-send on a half-duplex line ----

// At 300 baud a character takes 33 ms: an auto-send frame (7 bytes) 233 ms, a read
// request 267 ms, the silence after it 117 ms. The 4~20mA count 32768 in the
// auto-send frame tells it apart from the reply to a read of the address (1).
class AutoSendAt300 : public ::testing::Test {
protected:
    // Every `tenths` x 0.1 s.
    void SwitchOn(std::uint16_t tenths)
    {
        ASSERT_TRUE(sim.Ready()) << sim.Error();
        for (const ByteArray& write : {Request(1, module::kWriteSingle, module::kAutoSendInterval, tenths),
                                       Request(1, module::kWriteSingle, module::kAutoSendOn, 1)})
            ASSERT_EQ(BytesOf(master.ExchangeRaw(write, seconds(2), milliseconds(80))), write);
    }

    SimProcess sim{{"--baud", "300", "--sensor", "4~20mA", "--input", "12mA"}};
    DeviceMaster master{sim.DevicePath(), Line{300}};
    const ByteArray autoSend = ReadReply(1, module::kReadHolding, {32768});
    const ByteArray readReply = ReadReply(1, module::kReadHolding, {1});
};

// Auto-send every 0.5 s, a read written right after a frame: the next frame falls due
// 267 ms after that one, while the request is still arriving. It waits until the
// reply has gone out.
TEST_F(AutoSendAt300, NeverComesBetweenARequestAndItsReply)
{
    ASSERT_NO_FATAL_FAILURE(SwitchOn(5));
    ASSERT_EQ(BytesOf(master.Collect(seconds(2), milliseconds(100))), autoSend);
    EXPECT_EQ(BytesOf(master.ExchangeRaw(AppendCRC(kReadAddress), seconds(2), milliseconds(80))), readReply);
    EXPECT_EQ(BytesOf(master.Collect(seconds(1), milliseconds(80))), autoSend) << "after the reply";
}

// Auto-send every second, a read written once the first byte of a frame has come: it
// is lost, as the module does not listen while it drives the line. Had it been
// heard, its reply would come 384 ms after the frame, before the next one at 767 ms.
TEST_F(AutoSendAt300, ARequestWrittenDuringItsFrameIsLost)
{
    ASSERT_NO_FATAL_FAILURE(SwitchOn(10));
    ASSERT_EQ(BytesOf(master.Collect(seconds(2), milliseconds(0))), ByteArray{autoSend.front()});
    ASSERT_TRUE(master.Write(AppendCRC(kReadAddress)));
    EXPECT_EQ(BytesOf(master.Collect(seconds(1), milliseconds(150))), ByteArray(autoSend.begin() + 1, autoSend.end()));
    EXPECT_EQ(BytesOf(master.Collect(seconds(2), milliseconds(150))), autoSend) << "no reply before it";

    // On a quiet line the same request is answered.
    EXPECT_EQ(BytesOf(master.ExchangeRaw(AppendCRC(kReadAddress), seconds(2), milliseconds(80))), readReply);
}

// ---- The device server on TCP ----

TEST(SimProcessTcp, ReadyNamesTheUrlOfAFreePort)
{
    SimProcess sim(kOnTcp);
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    EXPECT_EQ(sim.DevicePath().rfind("tcp://127.0.0.1:", 0), 0u) << sim.DevicePath();
    ASSERT_TRUE(sim.TcpPort());
    EXPECT_NE(*sim.TcpPort(), 0);
}

// A request split over two TCP segments is one frame while the pause between them is
// shorter than 3.5 characters (29 ms at 1200 baud), two broken ones when it is longer.
TEST(SimProcessTcp, AFrameEndsBySilenceWhateverTheSegments)
{
    SimProcess sim({"--tcp", "0", "--baud", "1200"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    TcpMaster master(*sim.TcpPort());
    ASSERT_TRUE(master.IsOpen()) << master.ConnectError();
    const ByteArray request = AppendCRC(kReadAddress);
    for (const auto& [pause, answered] : {std::pair{milliseconds(5), true}, std::pair{milliseconds(150), false}}) {
        ASSERT_TRUE(master.Write(ByteArray(request.begin(), request.begin() + 3)));
        std::this_thread::sleep_for(pause);
        const ByteArray reply = BytesOf(
            master.ExchangeRaw(ByteArray(request.begin() + 3, request.end()), milliseconds(400), milliseconds(100)));
        EXPECT_EQ(reply == ReadReply(1, module::kReadHolding, {1}), answered)
            << pause.count() << " ms: " << BytesToHex(reply);
    }
}

// One client at a time: a second is refused while the first is connected, and taken
// once the first has gone.
TEST(SimProcessTcp, TakesOneClientAtATime)
{
    SimProcess sim(kOnTcp);
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    auto first = std::make_unique<TcpMaster>(*sim.TcpPort());
    ASSERT_TRUE(first->IsOpen()) << first->ConnectError();
    ASSERT_EQ(first->Exchange(kReadAddress), ReadReply(1, module::kReadHolding, {1})) << "the first is taken";

    const TcpMaster refused(*sim.TcpPort());
    EXPECT_FALSE(refused.IsOpen());
    EXPECT_EQ(refused.ConnectError(), ECONNREFUSED);
    EXPECT_EQ(first->Exchange(kReadAddress), ReadReply(1, module::kReadHolding, {1})) << "the first stays";

    first.reset();
    // The server listens again as soon as it has seen the first client go.
    auto second = std::make_unique<TcpMaster>(*sim.TcpPort());
    for (const auto deadline = steady_clock::now() + seconds(5); !second->IsOpen() && steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(milliseconds(10));
        second = std::make_unique<TcpMaster>(*sim.TcpPort());
    }
    ASSERT_TRUE(second->IsOpen()) << second->ConnectError();
    EXPECT_EQ(second->Exchange(kReadAddress), ReadReply(1, module::kReadHolding, {1}));
}

// The device server's serial side keeps its starting rate: a module restarted at
// another rate no longer understands what comes through it.
TEST(SimProcessTcp, TheServersSerialSideSetsTheLine)
{
    SimProcess sim(kOnTcp);
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    TcpMaster master(*sim.TcpPort());
    ASSERT_TRUE(master.IsOpen()) << master.ConnectError();
    const ByteArray setBaud = {0x01, module::kWriteSingle, 0x00, 0x1F, 0x00, 0x06}; // 19200
    const ByteArray restart = {0x01, module::kWriteSingle, 0x00, 0x25, module::kRestartGuard >> 8,
                               module::kRestartGuard & 0xFF};
    EXPECT_EQ(master.Exchange(setBaud), AppendCRC(setBaud));
    EXPECT_EQ(master.Exchange(restart), AppendCRC(restart));
    EXPECT_TRUE(master.Exchange(kReadAddress, milliseconds(300)).empty());
}

// ---- Many buses from one process ----

// A request over a bus of either kind: an RTU frame as it is, or in an MBAP frame.
ByteArray OnBus(bool gateway, const ByteArray& rtu)
{
    if (!gateway)
        return rtu;
    ByteArray frame{0x00, 0x01, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(rtu.size() - 2)};
    frame.insert(frame.end(), rtu.begin(), rtu.end() - 2);
    return frame;
}

// The register of a one-register read's reply, either kind.
std::optional<std::uint32_t> WordOf(bool gateway, const ByteArray& reply)
{
    if (!gateway)
        return Registers(reply);
    if (reply.size() < 7)
        return std::nullopt;
    return Registers(AppendCRC(ByteArray(reply.begin() + 6, reply.end())));
}

std::optional<std::uint32_t> ReadOnBus(bool gateway, FrameMaster& master, std::uint8_t station, std::uint16_t reg)
{
    const ByteArray sent = OnBus(gateway, Request(station, module::kReadHolding, reg, 1));
    if (!master.Write(sent))
        return std::nullopt;
    return WordOf(gateway, BytesOf(master.Collect(milliseconds(1000), milliseconds(100))));
}

class ManyBuses : public ::testing::TestWithParam<const char*> {};

// Three buses of two modules each: one READY line a bus, each with a port of its own;
// every bus answers its own modules at once with the others (a connection to each),
// each module with an ID of its own; a write on one bus leaves the others alone; and
// SIGUSR1 makes every bus vanish.
TEST_P(ManyBuses, EachBusServesItsOwnModules)
{
    const bool gateway = std::string(GetParam()) == "--modbus-tcp-count";
    SimProcess sim({GetParam(), "3", "--address", "1,2"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const std::string scheme = gateway ? "modbus-tcp://127.0.0.1:" : "tcp://127.0.0.1:";
    std::vector<std::string> urls{sim.DevicePath()};
    for (int bus = 1; bus < 3; ++bus) {
        const std::optional<std::string> line = sim.NextLine();
        ASSERT_TRUE(line && line->rfind("READY ", 0) == 0) << line.value_or("no line");
        urls.push_back(line->substr(6));
    }
    std::vector<std::unique_ptr<TcpMaster>> masters;
    for (const std::string& url : urls) {
        ASSERT_EQ(url.rfind(scheme, 0), 0u) << url;
        masters.push_back(std::make_unique<TcpMaster>(static_cast<std::uint16_t>(std::stoi(url.substr(scheme.size())))));
        ASSERT_TRUE(masters.back()->IsOpen()) << url << ": " << masters.back()->ConnectError();
    }
    EXPECT_EQ(std::set<std::string>(urls.begin(), urls.end()).size(), 3u) << "a port for each bus";

    std::set<std::uint32_t> ids;
    for (const auto& master : masters) {
        for (const std::uint8_t station : {1, 2}) {
            const auto id = ReadOnBus(gateway, *master, station, module::kHardwareId);
            ASSERT_TRUE(id) << "station " << int(station);
            ids.insert(*id);
        }
    }
    EXPECT_EQ(ids.size(), 6u) << "every module of every bus has its own hardware ID";

    const auto upperBefore = ReadOnBus(gateway, *masters[1], 1, module::kUpperLimit);
    ASSERT_TRUE(upperBefore);
    const ByteArray write = Request(1, module::kWriteSingle, module::kUpperLimit, 1234);
    ASSERT_TRUE(masters[0]->Write(OnBus(gateway, write)));
    const ByteArray echo = gateway ? ByteArray{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x00, 0x3C, 0x04, 0xD2}
                                   : write;
    EXPECT_EQ(BytesOf(masters[0]->Collect(milliseconds(1000), milliseconds(100))), echo);
    EXPECT_EQ(ReadOnBus(gateway, *masters[0], 1, module::kUpperLimit), 1234u);
    EXPECT_EQ(ReadOnBus(gateway, *masters[1], 1, module::kUpperLimit), upperBefore) << "the other bus is untouched";
    EXPECT_EQ(ReadOnBus(gateway, *masters[0], 2, module::kUpperLimit), upperBefore) << "and the other module";

    ASSERT_EQ(kill(sim.Pid(), SIGUSR1), 0);
    EXPECT_EQ(sim.WaitForExit(seconds(10)), 0);
    for (const auto& master : masters)
        EXPECT_TRUE(master->HungUp());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ManyBuses, ::testing::Values("--tcp-count", "--modbus-tcp-count"),
                         [](const auto& info) { return Label(info.param); });

// A range with a port another server holds is refused, and nothing is served; so is a
// range that is not one.
TEST(ManyBusesRange, ATakenPortOrABadRangeIsRefused)
{
    SimProcess holder(kOnTcp);
    ASSERT_TRUE(holder.Ready()) << holder.Error();
    const int taken = *holder.TcpPort();
    const std::string range = std::to_string(taken) + "-" + std::to_string(taken + 1);
    const ProgramResult refused = RunProgram({VELT_SIM_PATH, "--tcp-range", range});
    EXPECT_EQ(refused.exitCode, 1) << refused.errors;
    EXPECT_NE(refused.errors.find("cannot listen on 127.0.0.1:" + std::to_string(taken)), std::string::npos)
        << refused.errors;
    EXPECT_EQ(refused.output.find("READY"), std::string::npos) << refused.output;

    for (const char* bad : {"5030-5020", "0-5", "5020", "5020-70000"}) {
        const ProgramResult run = RunProgram({VELT_SIM_PATH, "--modbus-tcp-range", bad});
        EXPECT_EQ(run.exitCode, 2) << bad;
        EXPECT_NE(run.errors.find("invalid value for --modbus-tcp-range: " + std::string(bad)), std::string::npos)
            << run.errors;
    }
}

} // namespace

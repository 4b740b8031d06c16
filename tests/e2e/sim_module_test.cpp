// The simulated module's rules: register map, replies, settings, restart and reset,
// live values. No terminal: time is an argument.

#include "SimTestFrames.h"
#include "SimulatedModule.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <string>

using namespace sim;
using namespace simtest;

namespace {

// Drives a SimulatedModule only through request frames built by the shared test helpers, and
// passes the clock as an argument so that time-dependent rules are checked at exact milliseconds.
// The helpers below send one request and decode the reply. Parameterized suites list starting
// register values, reply layouts and write limits, and plain tests cover restart and reset timing,
// live measured values, fault injection and auto-send. Written communication settings take effect
// only when ReplySent is called after the restart or reset echo, so tests that check ActiveComm
// call it explicitly.
constexpr std::uint8_t kOwn = 1;

// A default-constructed config; the StartingValues table shows what it yields: address 1, baud
// position 5 (9600), no parity, one stop bit, sensor code 0, and limits 0 and 1000.
ModuleConfig DefaultConfig()
{
    return ModuleConfig{};
}

// Sends one read to station kOwn and decodes the reply into a single number; with count 2 the two
// registers come back as one 32-bit value. The CommandLineSettings test relies on a silent reply
// decoding as nullopt.
std::optional<std::uint32_t> Read(SimulatedModule& module, std::uint16_t reg, std::uint16_t count = 1,
                                  std::uint8_t function = module::kReadHolding, Milliseconds now = 0)
{
    return Registers(module.HandleRequest(Request(kOwn, function, reg, count), now));
}

// Returns the raw reply frame, or nullopt when the module stays silent, so callers can compare it
// with an echo or with an exception frame.
std::optional<ByteArray> Write(SimulatedModule& module, std::uint16_t reg, std::uint16_t value, Milliseconds now = 0)
{
    return module.HandleRequest(Request(kOwn, module::kWriteSingle, reg, value), now);
}

// True only when the reply is the byte-for-byte echo of the request, which is how the module
// confirms a single-register write; an exception reply or silence gives false.
bool Accepted(SimulatedModule& module, std::uint16_t reg, std::uint16_t value, Milliseconds now = 0)
{
    return Write(module, reg, value, now) == Request(kOwn, module::kWriteSingle, reg, value);
}

// ---- Settings registers read their starting values ----

struct StartingValue {
    // Used both as the printed parameter and as the generated test name, so gtest needs it to be
    // unique and made only of letters, digits and underscores.
    const char* label;
    std::uint16_t reg;
    std::uint16_t expected;
};

// Makes gtest print the case as its label, not as a raw struct dump, when an assertion fails.
void PrintTo(const StartingValue& c, std::ostream* out) { *out << c.label; }

class StartingValues : public ::testing::TestWithParam<StartingValue> {};

TEST_P(StartingValues, ReadsAsConfigured)
{
    // Each case builds a fresh module at time 0, so no earlier write can leak into the starting
    // value.
    SimulatedModule module(DefaultConfig(), 0);
    // Compares an optional with a plain number, so an empty result also fails the check.
    EXPECT_EQ(Read(module, GetParam().reg), GetParam().expected);
}

// Limits are in tenths of a degree (1000 is labelled Upper100), and baud, stop bits, parity and
// sampling are list positions rather than raw values; the two command registers read 0 when idle.
INSTANTIATE_TEST_SUITE_P(
    Registers, StartingValues,
    ::testing::Values(StartingValue{"AutoSendOff", module::kAutoSendOn, 0},
                      StartingValue{"AutoSendEverySecond", module::kAutoSendInterval, 10},
                      StartingValue{"AutoSendProtocol1", module::kAutoSendProtocol, 0},
                      StartingValue{"StationAddress1", module::kStationAddress, 1},
                      StartingValue{"Baud9600IsPosition5", module::kBaudRate, 5},
                      StartingValue{"OneStopBit", module::kStopBits, 0},
                      StartingValue{"NoParity", module::kParity, 0},
                      StartingValue{"Upper100", module::kUpperLimit, 1000},
                      StartingValue{"Lower0", module::kLowerLimit, 0},
                      StartingValue{"SensorPT100", module::kSensorType, 0},
                      StartingValue{"Sampling20Hz", module::kSamplingRate, 0},
                      StartingValue{"NoOffset", module::kOffset, 0},
                      StartingValue{"RestartReadsZero", module::kRestart, 0},
                      StartingValue{"ResetReadsZero", module::kResetComm, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SimulatedModuleStart, CommandLineSettingsShowInTheirRegisters)
{
    ModuleConfig config;
    // The module answers only at address 7 here, and each line setting maps to its register
    // position: 115200 to 11, Even to 2, two stop bits to 2.
    config.comm = CommSettings{7, LineConfig{115200, Parity::Even, StopBits::Two}};
    config.sensorType = 66;
    SimulatedModule module(config, 0);
    // Read always addresses kOwn (1), so with address 7 the request is ignored and decodes as
    // nullopt.
    EXPECT_EQ(Read(module, module::kStationAddress, 1, module::kReadHolding), std::nullopt) << "address 1 is not its own";
    // Same read as the Read helper, but addressed to the configured station 7.
    const auto ask = [&](std::uint16_t reg) {
        return Registers(module.HandleRequest(Request(7, module::kReadHolding, reg, 1), 0));
    };
    EXPECT_EQ(ask(module::kStationAddress), 7u);
    EXPECT_EQ(ask(module::kBaudRate), 11u);
    EXPECT_EQ(ask(module::kParity), 2u);
    EXPECT_EQ(ask(module::kStopBits), 2u);
    EXPECT_EQ(ask(module::kSensorType), 66u);
}

TEST(SimulatedModuleStart, RatesOutsideTheListReportPositionsZeroAndOne)
{
    // Rates outside the writable list still get a position: 300 and 600 land on 0 and 1, positions
    // the Writes table refuses, and 57600 lands on 10.
    for (const auto& [baud, position] : {std::pair{300, 0u}, std::pair{600, 1u}, std::pair{57600, 10u}}) {
        ModuleConfig config;
        config.comm.line.baud = baud;
        // A fresh module for each rate, since the rate is fixed at construction.
        SimulatedModule module(config, 0);
        EXPECT_EQ(Read(module, module::kBaudRate), position) << baud;
    }
}

// ---- Replies: layout, exceptions and silence ----

struct RequestCase {
    const char* label;
    // A complete frame including its CRC, built by the shared helpers, or by AppendCRC for
    // deliberately malformed lengths.
    ByteArray request;
    std::optional<ByteArray> reply; // nothing: silence
};

void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.label; }

class Requests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(Requests, GetTheirReply)
{
    ModuleConfig config;
    // Address 5 lets the cases show the module's own address, address 0 and a foreign address side
    // by side.
    config.comm.address = 5;
    SimulatedModule module(config, 0);
    // Compares whole frames, so the address byte, function code, byte count and CRC of each reply
    // are all checked.
    EXPECT_EQ(module.HandleRequest(GetParam().request, 0), GetParam().reply);
}

ByteArray WithBadCrc(ByteArray frame)
{
    // Flips the lowest bit of the last byte and leaves address, function and length intact, so
    // only the checksum check can reject the frame.
    frame.back() ^= 0x01;
    return frame;
}

// Address-0 requests are answered, with 0 in the reply. Functions 0x03 and 0x04 read the same
// settings. From register 0, 5 registers give kIllegalAddress but 126 give kIllegalValue, so the
// count limit is tested before the address range. A wrong-length frame with a valid address and
// CRC gets kIllegalValue instead of silence. A foreign address stays silent even with an unknown
// function, so address filtering comes before the function check.
INSTANTIATE_TEST_SUITE_P(
    Frames, Requests,
    ::testing::Values(
        RequestCase{"ReadOfOneRegister", Request(5, 0x03, module::kStationAddress, 1), ReadReply(5, 0x03, {5})},
        RequestCase{"ReadOfTwoRegistersInARow", Request(5, 0x03, module::kStationAddress, 2),
                    ReadReply(5, 0x03, {5, 5})},
        RequestCase{"Function04ReadsTheSameSettings", Request(5, 0x04, module::kStationAddress, 1),
                    ReadReply(5, 0x04, {5})},
        RequestCase{"AddressZeroIsAnsweredAsZero", Request(0, 0x03, module::kStationAddress, 1),
                    ReadReply(0, 0x03, {5})},
        RequestCase{"WriteIsEchoed", Request(5, 0x06, module::kUpperLimit, 0x007B),
                    Request(5, 0x06, module::kUpperLimit, 0x007B)},
        RequestCase{"WriteToAddressZeroIsEchoed", Request(0, 0x06, module::kLowerLimit, 0xFFF1),
                    Request(0, 0x06, module::kLowerLimit, 0xFFF1)},
        RequestCase{"UnknownRegister", Request(5, 0x03, 0x0024, 1), ExceptionReply(5, 0x03, module::kIllegalAddress)},
        RequestCase{"UnknownInputRegister", Request(5, 0x04, 0x0001, 1),
                    ExceptionReply(5, 0x04, module::kIllegalAddress)},
        RequestCase{"ReadSpanningAGap", Request(5, 0x03, module::kStationAddress, 7),
                    ExceptionReply(5, 0x03, module::kIllegalAddress)},
        RequestCase{"ProbeOfFiveRegistersFromZero", Request(0, 0x03, 0x0000, 5),
                    ExceptionReply(0, 0x03, module::kIllegalAddress)},
        RequestCase{"ReadPastTheLastRegister", Request(5, 0x03, 0xFFFF, 2),
                    ExceptionReply(5, 0x03, module::kIllegalAddress)},
        RequestCase{"ReadOfNoRegister", Request(5, 0x03, module::kStationAddress, 0),
                    ExceptionReply(5, 0x03, module::kIllegalValue)},
        RequestCase{"ReadOf126Registers", Request(5, 0x03, 0x0000, 126),
                    ExceptionReply(5, 0x03, module::kIllegalValue)},
        RequestCase{"WriteToAReadOnlyRegister", Request(5, 0x06, module::kTemperature01, 1),
                    ExceptionReply(5, 0x06, module::kIllegalAddress)},
        RequestCase{"WriteToAnUnknownRegister", Request(5, 0x06, 0x0024, 1),
                    ExceptionReply(5, 0x06, module::kIllegalAddress)},
        RequestCase{"FunctionReadCoils", Request(5, 0x01, 0x0000, 1),
                    ExceptionReply(5, 0x01, module::kIllegalFunction)},
        RequestCase{"FunctionWriteMultiple", Request(5, 0x10, module::kUpperLimit, 1),
                    ExceptionReply(5, 0x10, module::kIllegalFunction)},
        RequestCase{"RequestOfWrongLength", AppendCRC({5, 0x03, 0x00, 0x1E, 0x00}),
                    ExceptionReply(5, 0x03, module::kIllegalValue)},
        RequestCase{"BadCrcIsSilent", WithBadCrc(Request(5, 0x03, module::kStationAddress, 1)), std::nullopt},
        RequestCase{"OtherAddressIsSilent", Request(6, 0x03, module::kStationAddress, 1), std::nullopt},
        RequestCase{"OtherAddressUnknownFunctionIsSilent", Request(1, 0x2B, 0, 0), std::nullopt},
        RequestCase{"TooShortIsSilent", AppendCRC({5}), std::nullopt},
        RequestCase{"NothingIsSilent", ByteArray{}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Writes: accepted values, refused values, read-back ----

struct WriteCase {
    const char* label;
    std::uint16_t reg;
    // Raw 16-bit register value; negative settings are written as two's complement, e.g. 0xFFFB
    // for -5.
    std::uint16_t value;
    std::optional<std::uint8_t> exception; // nothing: accepted and read back
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.label; }

class Writes : public ::testing::TestWithParam<WriteCase> {};

TEST_P(Writes, AreAcceptedOrRefused)
{
    SimulatedModule module(DefaultConfig(), 0);
    const WriteCase& c = GetParam();
    // Read before writing, so a refused write can be shown to leave the stored value as it was.
    const std::optional<std::uint32_t> before = Read(module, c.reg);
    const std::optional<ByteArray> reply = Write(module, c.reg, c.value);
    if (c.exception) {
        // A refused write gets an exception frame that carries the case's code in place of the
        // echo.
        EXPECT_EQ(reply, ExceptionReply(kOwn, module::kWriteSingle, *c.exception));
        EXPECT_EQ(Read(module, c.reg), before) << "a refused value changes nothing";
    } else {
        EXPECT_EQ(reply, Request(kOwn, module::kWriteSingle, c.reg, c.value));
        // An accepted value reads back exactly as written, including values such as 0xFFFB that
        // stand for negative numbers.
        EXPECT_EQ(Read(module, c.reg), c.value);
    }
}

// kOk (nullopt) expects the echo and a matching read-back; kBadValue expects an exception with
// kIllegalValue.
constexpr std::optional<std::uint8_t> kOk = std::nullopt;
constexpr std::optional<std::uint8_t> kBadValue = module::kIllegalValue;

// Accepted ranges from the table: auto-send on is 0 or 1; station address is 1 to 247; baud
// positions 2 to 7, 10 and 11 are accepted while 0, 1, 8, 9 and 12 are refused; stop-bit and
// parity positions go up to 2; sensor codes have gaps, stop at 66 and must keep the high byte 0;
// sampling goes up to 6; the offset stays within -128 to 127 in two's complement (0xFF80 to
// 0x007F); limits accept negative values.
INSTANTIATE_TEST_SUITE_P(
    Settings, Writes,
    ::testing::Values(WriteCase{"AutoSendOn", module::kAutoSendOn, 1, kOk},
                      WriteCase{"AutoSendTwo", module::kAutoSendOn, 2, kBadValue},
                      WriteCase{"AutoSendInterval300", module::kAutoSendInterval, 300, kOk},
                      WriteCase{"AutoSendProtocol2", module::kAutoSendProtocol, 1, kOk},
                      WriteCase{"AutoSendProtocolUnselected", module::kAutoSendProtocol, 0x00FF, kBadValue},
                      WriteCase{"StationAddress7", module::kStationAddress, 7, kOk},
                      WriteCase{"StationAddress247", module::kStationAddress, 247, kOk},
                      WriteCase{"StationAddress0", module::kStationAddress, 0, kBadValue},
                      WriteCase{"StationAddress248", module::kStationAddress, 248, kBadValue},
                      WriteCase{"StationAddress300", module::kStationAddress, 300, kBadValue},
                      WriteCase{"Baud1200", module::kBaudRate, 2, kOk},
                      WriteCase{"Baud38400", module::kBaudRate, 7, kOk},
                      WriteCase{"Baud57600", module::kBaudRate, 10, kOk},
                      WriteCase{"Baud115200", module::kBaudRate, 11, kOk},
                      WriteCase{"BaudPosition0", module::kBaudRate, 0, kBadValue},
                      WriteCase{"BaudPosition1", module::kBaudRate, 1, kBadValue},
                      WriteCase{"Baud43000", module::kBaudRate, 8, kBadValue},
                      WriteCase{"Baud56000", module::kBaudRate, 9, kBadValue},
                      WriteCase{"BaudPosition12", module::kBaudRate, 12, kBadValue},
                      WriteCase{"StopBits2", module::kStopBits, 2, kOk},
                      WriteCase{"StopBits1And5", module::kStopBits, 1, kOk},
                      WriteCase{"StopBitsPosition3", module::kStopBits, 3, kBadValue},
                      WriteCase{"ParityEven", module::kParity, 2, kOk},
                      WriteCase{"ParityPosition3", module::kParity, 3, kBadValue},
                      WriteCase{"Upper12And3", module::kUpperLimit, 123, kOk},
                      WriteCase{"UpperNegative", module::kUpperLimit, 0xFFFB, kOk},
                      WriteCase{"Lower12", module::kLowerLimit, 120, kOk},
                      WriteCase{"SensorK", module::kSensorType, 16, kOk},
                      WriteCase{"Sensor4To20mA", module::kSensorType, 66, kOk},
                      WriteCase{"SensorCodeInAGap", module::kSensorType, 11, kBadValue},
                      WriteCase{"SensorCode67", module::kSensorType, 67, kBadValue},
                      WriteCase{"SensorHighByteSet", module::kSensorType, 0x0100, kBadValue},
                      WriteCase{"Sampling1000Hz", module::kSamplingRate, 6, kOk},
                      WriteCase{"SamplingPosition7", module::kSamplingRate, 7, kBadValue},
                      WriteCase{"Offset12And7", module::kOffset, 127, kOk},
                      WriteCase{"OffsetMinus12And8", module::kOffset, 0xFF80, kOk},
                      WriteCase{"Offset12And8", module::kOffset, 128, kBadValue},
                      WriteCase{"OffsetMinus12And9", module::kOffset, 0xFF7F, kBadValue}),
    [](const auto& info) { return std::string(info.param.label); });

// The restart and reset registers each accept only their own guard value, so writing the other
// command's guard is refused with kIllegalValue and triggers neither action.
TEST(SimulatedModuleWrites, GuardRegistersRefuseOtherValues)
{
    SimulatedModule module(DefaultConfig(), 0);
    EXPECT_EQ(Write(module, module::kRestart, module::kResetGuard),
              ExceptionReply(kOwn, module::kWriteSingle, module::kIllegalValue));
    EXPECT_EQ(Write(module, module::kResetComm, module::kRestartGuard),
              ExceptionReply(kOwn, module::kWriteSingle, module::kIllegalValue));
}

// ---- Restart and reset of the communication parameters ----

TEST(SimulatedModuleRestart, CommunicationSettingsActAfterTheRestartEcho)
{
    SimulatedModule module(DefaultConfig(), 0);
    ASSERT_TRUE(Accepted(module, module::kStationAddress, 7));
    // Baud position 6 and parity 1 appear below as 19200 and Odd in the stored settings.
    ASSERT_TRUE(Accepted(module, module::kBaudRate, 6));
    ASSERT_TRUE(Accepted(module, module::kStopBits, 2));
    ASSERT_TRUE(Accepted(module, module::kParity, 1));
    // Sending an ordinary reply does not apply written communication settings; only the ReplySent
    // that follows the restart echo does.
    module.ReplySent(10);
    const CommSettings before{1, LineConfig{9600, Parity::None, StopBits::One}};
    const CommSettings after{7, LineConfig{19200, Parity::Odd, StopBits::Two}};
    EXPECT_EQ(module.ActiveComm(), before) << "written, not yet in force";
    // StoredComm already holds the written values, while ActiveComm keeps the ones the line is
    // still using.
    EXPECT_EQ(module.StoredComm(), after);

    EXPECT_TRUE(Accepted(module, module::kRestart, module::kRestartGuard, 20)) << "echoed at the old address";
    EXPECT_EQ(module.ActiveComm(), before) << "the echo still goes out at the old settings";
    // The ReplySent after the restart echo switches the line over; from here a request to the old
    // address 1 is ignored and address 7 answers.
    module.ReplySent(30);
    EXPECT_EQ(module.ActiveComm(), after);
    EXPECT_EQ(module.HandleRequest(Request(1, module::kReadHolding, module::kStationAddress, 1), 40), std::nullopt);
    EXPECT_EQ(module.HandleRequest(Request(7, module::kReadHolding, module::kStationAddress, 1), 40),
              ReadReply(7, module::kReadHolding, {7}));
}

TEST(SimulatedModuleRestart, OtherSettingsActAtOnce)
{
    SimulatedModule module(DefaultConfig(), 0);
    // The sensor type applies on the very next read without a restart.
    ASSERT_TRUE(Accepted(module, module::kSensorType, 66));
    EXPECT_EQ(Read(module, module::kChannel1Ad16), 10000u) << "12 mA, the middle of 4~20mA, at once";
    // Turning auto-send on yields a period at once: 1000 ms from the default interval of 10, i.e.
    // 100 ms per unit (an interval of 5 gives 500 in the auto-send test).
    ASSERT_TRUE(Accepted(module, module::kAutoSendOn, 1));
    EXPECT_EQ(module.AutoSendPeriod(), 1000);
}

struct ResetCase {
    const char* label;
    Milliseconds restartAt; // < 0: no restart
    // Time of the reset request, on the same clock as power-up at 0.
    Milliseconds resetAt;
    // Whether the reset is expected to be echoed; otherwise it must be refused with
    // kServerDeviceFailure.
    bool accepted;
};

void PrintTo(const ResetCase& c, std::ostream* out) { *out << c.label; }

class ResetWindow : public ::testing::TestWithParam<ResetCase> {};

TEST_P(ResetWindow, OpensAtPowerUpAndAtEachRestart)
{
    ModuleConfig config;
    // Non-default settings, so a reset to CommSettings{} shows up as a change.
    config.comm = CommSettings{9, LineConfig{115200, Parity::Even, StopBits::Two}};
    SimulatedModule module(config, 0);
    const ResetCase& c = GetParam();
    // Restarts through the guard value and calls ReplySent at the same moment, which reopens the
    // reset window for the restart cases.
    if (c.restartAt >= 0) {
        ASSERT_EQ(module.HandleRequest(Request(9, module::kWriteSingle, module::kRestart, module::kRestartGuard),
                                       c.restartAt),
                  Request(9, module::kWriteSingle, module::kRestart, module::kRestartGuard));
        module.ReplySent(c.restartAt);
    }
    const ByteArray reset = Request(9, module::kWriteSingle, module::kResetComm, module::kResetGuard);
    const std::optional<ByteArray> reply = module.HandleRequest(reset, c.resetAt);
    if (c.accepted) {
        EXPECT_EQ(reply, reset) << "echoed at the old address";
        EXPECT_EQ(module.ActiveComm(), config.comm) << "the echo goes out at the old settings";
        // Only the ReplySent after the reset echo replaces the active and stored settings with the
        // defaults.
        module.ReplySent(c.resetAt + 10);
        EXPECT_EQ(module.ActiveComm(), CommSettings{}) << "9600, no parity, one stop bit, address 1";
        EXPECT_EQ(module.StoredComm(), CommSettings{});
    } else {
        // Outside the window the module answers kServerDeviceFailure and keeps its settings, even
        // after a reply is sent.
        EXPECT_EQ(reply, ExceptionReply(9, module::kWriteSingle, module::kServerDeviceFailure));
        module.ReplySent(c.resetAt + 10);
        EXPECT_EQ(module.ActiveComm(), config.comm);
    }
}

// The window is 2000 ms long and half-open: 1999 ms after power-up or after a restart is inside,
// 2000 is not. At 60000 with no restart, the power-up window is long closed.
INSTANTIATE_TEST_SUITE_P(Times, ResetWindow,
                         ::testing::Values(ResetCase{"AtPowerUp", -1, 0, true},
                                           ResetCase{"JustInside", -1, 1999, true},
                                           ResetCase{"AtTwoSeconds", -1, 2000, false},
                                           ResetCase{"Later", -1, 60000, false},
                                           ResetCase{"SoonAfterARestart", 60000, 61999, true},
                                           ResetCase{"TwoSecondsAfterARestart", 60000, 62000, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- Live values ----

std::int16_t Tenths(SimulatedModule& module, Milliseconds now)
{
    // Reads one register and reinterprets it as signed, so below-zero tenths such as -2048 come
    // out negative.
    return static_cast<std::int16_t>(*Read(module, module::kTemperature01, 1, module::kReadHolding, now));
}

std::int32_t Hundredths(SimulatedModule& module, Milliseconds now)
{
    // Reads two registers as one 32-bit value and reinterprets it as signed hundredths.
    return static_cast<std::int32_t>(*Read(module, module::kTemperature001, 2, module::kReadHolding, now));
}

TEST(SimulatedModuleLive, TemperaturesAgreeAndMoveSlowly)
{
    SimulatedModule module(DefaultConfig(), 0);
    std::int32_t previous = Hundredths(module, 0);
    // Twenty minutes sampled once a second, so the step check below limits the drift to one
    // hundredth per second.
    for (Milliseconds now = 0; now <= 1'200'000; now += 1000) {
        const std::int32_t hundredths = Hundredths(module, now);
        // Tenths must equal hundredths rounded to the nearest tenth; std::lround rounds halves
        // away from zero, e.g. 2345 hundredths is 234.5, which gives 235.
        EXPECT_EQ(Tenths(module, now), static_cast<std::int16_t>(std::lround(hundredths / 10.0))) << now;
        EXPECT_LE(std::abs(hundredths - previous), 1) << "at most 0.01 degrees a second, at " << now;
        // The ambient swing stays strictly between 20.00 and 30.00 degrees.
        EXPECT_GT(hundredths, 2000);
        EXPECT_LT(hundredths, 3000);
        previous = hundredths;
    }
}

TEST(SimulatedModuleLive, TemperaturesChangeOverMinutes)
{
    SimulatedModule module(DefaultConfig(), 0);
    // Two samples 150 s apart must differ, so the surroundings are not constant.
    EXPECT_NE(Hundredths(module, 0), Hundredths(module, 150'000));
}

TEST(SimulatedModuleLive, OffsetShiftsBothTemperatures)
{
    SimulatedModule module(DefaultConfig(), 0);
    // Taken at a fixed time, so the only change between the two readings is the offset.
    const std::int32_t before = Hundredths(module, 5000);
    ASSERT_TRUE(Accepted(module, module::kOffset, 0xFFF1)); // -1.5
    // 0xFFF1 is -15 in two's complement; the offset is in tenths, so it takes 150 off the
    // hundredths.
    EXPECT_EQ(Hundredths(module, 5000), before - 150);
    EXPECT_EQ(Tenths(module, 5000), static_cast<std::int16_t>(std::lround((before - 150) / 10.0)));
}

TEST(SimulatedModuleLive, TemperatureInputSetsTheMeasuredTemperature)
{
    ModuleConfig config;
    config.sensorType = 16; // K
    // A temperature input replaces the simulated surroundings as the measured value.
    config.input = InputSignal{Quantity::Temperature, 850.5};
    SimulatedModule module(config, 0);
    // 850.5 degrees is 85050 hundredths, with no offset applied.
    EXPECT_EQ(Hundredths(module, 0), 85050);
    EXPECT_EQ(Hundredths(module, 150'000), 85050) << "held as a calibrator holds it, without the surroundings' swing";
    EXPECT_EQ(Read(module, module::kChannel1Ad16), 8505u) << "channel 1 in tenths";
    EXPECT_EQ(Read(module, module::kChannel1Ad32, 2), 85050u);
    EXPECT_EQ(Read(module, module::kAdValue16), 65535u) << "32767 + 85050, held at the top";
}

TEST(SimulatedModuleLive, ANewInputIsFollowedWithTheLagAndOffset)
{
    ModuleConfig config;
    config.sensorType = 16; // K
    config.input = InputSignal{Quantity::Temperature, 20};
    config.lagSeconds = 1;
    // A one-second lag, the time constant of the exponential approach traced below.
    SimulatedModule module(config, 0);
    ASSERT_TRUE(Accepted(module, module::kOffset, 0xFFF8)); // -0.8
    // Settled at 20.00 from power-up, minus the 0.80 offset.
    EXPECT_EQ(Hundredths(module, 1000), 2000 - 80);
    // The input steps to 25.8 at 2000 ms, and the approach is timed from there.
    module.SetInput(InputSignal{Quantity::Temperature, 25.8}, 2000);
    EXPECT_EQ(Hundredths(module, 2000), 2000 - 80) << "not at once";
    // 25.8 - 5.8 e^-1 = 23.666
    EXPECT_EQ(Hundredths(module, 3000), 2367 - 80);
    // After ten time constants the remaining gap is 5.8 e^-10, about 0.0003 degrees, which rounds
    // away.
    EXPECT_EQ(Hundredths(module, 12'000), 2580 - 80) << "ten lags on: there";
    // 2500 hundredths after the offset rounds to 250 tenths.
    EXPECT_EQ(Tenths(module, 12'000), 250);
    EXPECT_EQ(Read(module, module::kChannel1Ad32, 2, module::kReadHolding, 12'000), 2580u)
        << "the counts are the measured temperature, before the offset";
}

TEST(SimulatedModuleLive, NoiseSitsOnTheInput)
{
    ModuleConfig config;
    config.sensorType = 16;
    config.input = InputSignal{Quantity::Temperature, 25.8};
    config.inputNoise = 0.2;
    SimulatedModule module(config, 0);
    std::int32_t lowest = Hundredths(module, 0);
    std::int32_t highest = lowest;
    // Forty reads 50 ms apart; each Hundredths call is its own request, so the min and max updates
    // may see different samples.
    for (Milliseconds now = 0; now < 2000; now += 50) {
        lowest = std::min(lowest, Hundredths(module, now));
        highest = std::max(highest, Hundredths(module, now));
    }
    EXPECT_GT(highest - lowest, 20) << "far wider than a band of 0.05";
    // The spread must stay under 200 hundredths, ten times the configured 0.2 degrees.
    EXPECT_LT(highest - lowest, 200);
}

TEST(SimulatedModuleLive, ModuleTemperatureIsWarmerThanTheSurroundings)
{
    SimulatedModule module(DefaultConfig(), 0);
    // Read as signed tenths, like Tenths, then required to sit above the surroundings by less than
    // 10.0 degrees.
    const auto moduleTenths = static_cast<std::int16_t>(*Read(module, module::kModuleTemperature));
    EXPECT_GT(moduleTenths, Tenths(module, 0));
    EXPECT_LT(moduleTenths, Tenths(module, 0) + 100);
}

TEST(SimulatedModuleLive, HardwareIdIsFixedBySeed)
{
    ModuleConfig first;
    first.seed = 42;
    // The copies share seed 42; only other changes it, to 43.
    ModuleConfig second = first;
    ModuleConfig other = first;
    other.seed = 43;
    SimulatedModule a(first, 0);
    SimulatedModule b(second, 0);
    SimulatedModule c(other, 0);
    EXPECT_EQ(Read(a, module::kHardwareId), Read(b, module::kHardwareId));
    EXPECT_NE(Read(a, module::kHardwareId), Read(c, module::kHardwareId));
    // The register shows the same value the HardwareId() accessor reports.
    EXPECT_EQ(Read(a, module::kHardwareId), a.HardwareId());
}

TEST(SimulatedModuleLive, FourTo20mAReadingsFollowTheInput)
{
    ModuleConfig config;
    config.sensorType = 66;
    config.input = InputSignal{Quantity::Current, 12};
    SimulatedModule module(config, 0);
    EXPECT_EQ(Read(module, module::kChannel1Ad16), 10000u) << "(12 - 4) x 20000 / 16";
    EXPECT_EQ(Read(module, module::kChannel1Ad32, 2), 100000u);
    EXPECT_EQ(Read(module, module::kAdValue16, 1, module::kReadHolding), 32768u) << "8 x 65535 / 16 = 32767.5";
    EXPECT_EQ(Read(module, module::kAdValue16, 1, module::kReadInput), 32768u);
    EXPECT_EQ(Tenths(module, 0), 500) << "half way between the limits 0 and 100.0";
    EXPECT_EQ(Hundredths(module, 0), 5000);

    // Limits are in tenths: 2000 is 200.0 and 0xFF9C is -100 tenths, i.e. -10.0.
    ASSERT_TRUE(Accepted(module, module::kUpperLimit, 2000));
    ASSERT_TRUE(Accepted(module, module::kLowerLimit, 0xFF9C)); // -10.0
    EXPECT_EQ(Tenths(module, 0), 950) << "-10 + 0.5 x 210";
}

TEST(SimulatedModuleLive, BrokenLoopReportsFailureCodes)
{
    // Below the 4 to 20 mA range (2 mA) the channel reports the open-circuit code, and above it
    // (23 mA) the short-circuit code; the 32-bit channel carries the same code times ten, and both
    // temperatures drop to -204.8 degrees.
    for (const auto& [current, channelCode] :
         {std::pair{2.0, module::kOpenCircuitCode}, std::pair{23.0, module::kShortCircuitCode}}) {
        ModuleConfig config;
        config.sensorType = 66;
        config.input = InputSignal{Quantity::Current, current};
        SimulatedModule module(config, 0);
        EXPECT_EQ(Read(module, module::kChannel1Ad16), static_cast<std::uint32_t>(channelCode)) << current;
        EXPECT_EQ(Read(module, module::kChannel1Ad32, 2), static_cast<std::uint32_t>(channelCode * 10)) << current;
        EXPECT_EQ(Tenths(module, 0), -2048) << current;
        EXPECT_EQ(Hundredths(module, 0), -20480) << current;
    }
}

TEST(SimulatedModuleLive, SignedCountsAreTwosComplement)
{
    ModuleConfig config;
    config.sensorType = 33; // ±15mV
    config.input = InputSignal{Quantity::Voltage, -7.5};
    SimulatedModule module(config, 0);
    EXPECT_EQ(Read(module, module::kAdValue16, 1, module::kReadInput), 0x10000u - 16384u) << "-7.5 x 32767 / 15";
    // Negative channel counts are stored as 16-bit two's complement: -7500 reads as 58036.
    EXPECT_EQ(Read(module, module::kChannel1Ad16), 0x10000u - 7500u);
    // The 32-bit channel does the same across two registers: -75000 reads as 4294892296.
    EXPECT_EQ(Read(module, module::kChannel1Ad32, 2), 0x100000000u - 75000u);
}

// ---- Faults ----

TEST(SimulatedModuleFaults, ExceptionRegisterFailsEveryRequestTouchingIt)
{
    ModuleConfig config;
    // Any request whose register range includes kStopBits is expected to fail, whether it names
    // the register or only spans it.
    config.exceptionRegister = module::kStopBits;
    SimulatedModule module(config, 0);
    const ByteArray readFailure = ExceptionReply(kOwn, module::kReadHolding, module::kServerDeviceFailure);
    EXPECT_EQ(module.HandleRequest(Request(kOwn, 0x03, module::kStopBits, 1), 0), readFailure);
    // Six registers from kStationAddress reach kStopBits, so the whole read fails instead of
    // returning the other registers.
    EXPECT_EQ(module.HandleRequest(Request(kOwn, 0x03, module::kStationAddress, 6), 0), readFailure);
    EXPECT_EQ(Write(module, module::kStopBits, 2),
              ExceptionReply(kOwn, module::kWriteSingle, module::kServerDeviceFailure));
    EXPECT_EQ(Read(module, module::kHardwareId), module.HardwareId()) << "its neighbours answer";
    EXPECT_EQ(Read(module, module::kParity), 0u);
}

// ---- Auto-send ----

TEST(SimulatedModuleAutoSend, SendsTheAdValueInTheChosenProtocol)
{
    ModuleConfig config;
    config.sensorType = 33; // ±15mV, middle of the positive range: 7.5 mV
    SimulatedModule module(config, 0);
    // Auto-send is off by default, so there is no period.
    EXPECT_EQ(module.AutoSendPeriod(), std::nullopt);
    // An interval of 5 gives the 500 ms period checked below.
    ASSERT_TRUE(Accepted(module, module::kAutoSendInterval, 5));
    ASSERT_TRUE(Accepted(module, module::kAutoSendOn, 1));
    EXPECT_EQ(module.AutoSendPeriod(), 500);
    EXPECT_EQ(module.AutoSendFrame(0), ReadReply(kOwn, module::kReadHolding, {49151})) << "32767 + 7.5 x 32767 / 15 = 49150.5";
    // Protocol 1 switches the frame to the kReadInput function and sends the signed count instead
    // of the count offset by 32767.
    ASSERT_TRUE(Accepted(module, module::kAutoSendProtocol, 1));
    EXPECT_EQ(module.AutoSendFrame(0), ReadReply(kOwn, module::kReadInput, {16384})) << "7.5 x 32767 / 15 = 16383.5";
    ASSERT_TRUE(Accepted(module, module::kAutoSendInterval, 0));
    EXPECT_EQ(module.AutoSendPeriod(), std::nullopt) << "an interval of 0 sends nothing";
}

} // namespace

// The simulator's command line.

#include "SimOptions.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <string>

using namespace sim;

namespace {

// Checks ParseOptions against tables of argument lists: each valid list must yield options that a
// per-case predicate accepts, and each invalid list must yield no options and a non-empty error. A
// value can follow its option as the next word or after '=', and the tables expect conflicting
// transports to be rejected: a device server together with a gateway, ranges or counts together
// with single ports, and TCP together with a link or COM port. A last test searches HelpText for
// each option name and a set of phrases the help must contain.
struct ValidCase {
    const char* label;
    std::vector<std::string> args;
    // Predicate over the parsed options; all of a case's expectations sit in one boolean
    // expression.
    std::function<bool(const SimOptions&)> check;
};

// Makes gtest print the case as its label when a check fails.
void PrintTo(const ValidCase& c, std::ostream* out) { *out << c.label; }

class ValidOptions : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidOptions, Parse)
{
    // The argument lists hold only the options, with no program name in front.
    const ParsedOptions parsed = ParseOptions(GetParam().args);
    // ASSERT stops the case before the empty options are dereferenced, and streams the parser's
    // reason into the failure message.
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_TRUE(GetParam().check(*parsed.options));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ValidOptions,
    ::testing::Values(
        ValidCase{"Defaults", {},
                  [](const SimOptions& o) {
                      // Defaults are one station at address 1, seed 1, no transport, no faults and
                      // no input. splitMs starts below zero, a value the parser refuses from the
                      // command line (NegativeSplit).
                      return o.module.comm == CommSettings{} && o.addresses == std::vector<std::uint8_t>{1} &&
                             o.module.sensorType == 0 && !o.module.input && o.module.seed == 1 && !o.tcpPort && !o.modbusTcpPort &&
                             !o.linkPath && !o.comNumber && !o.vanishAfter && !o.verbose &&
                             !o.help && !o.version &&
                             o.faults.dropShare == 0 && o.faults.splitMs < 0 && o.faults.turnaroundMs == 0;
                  }},
        ValidCase{"Line",
                  {"--address", "7", "--baud", "115200", "--parity", "odd", "--stop", "2"},
                  [](const SimOptions& o) {
                      // --address fills the address list, and the line options fill
                      // module.comm.line.
                      return o.addresses == std::vector<std::uint8_t>{7} &&
                             o.module.comm.line == LineConfig{115200, Parity::Odd, StopBits::Two};
                  }},
        ValidCase{"AddressList", {"--address", "3,17,200"},
                  [](const SimOptions& o) { return o.addresses == std::vector<std::uint8_t>{3, 17, 200}; }},
        ValidCase{"AddressListKeepsItsOrder", {"--address=247,1"},
                  [](const SimOptions& o) { return o.addresses == std::vector<std::uint8_t>{247, 1}; }},
        ValidCase{"TcpAnyFreePort", {"--tcp", "0"}, [](const SimOptions& o) { return o.tcpPort == 0; }},
        ValidCase{"TcpWithCom", {"--tcp=5020", "--com", "9"},
                  [](const SimOptions& o) { return o.tcpPort == 5020 && o.comNumber == 9; }},
        ValidCase{"GatewayAnyFreePort", {"--modbus-tcp", "0"},
                  [](const SimOptions& o) { return o.modbusTcpPort == 0 && !o.tcpPort; }},
        ValidCase{"TcpRange", {"--tcp-range", "5020-5027", "--address", "1,2"},
                  [](const SimOptions& o) {
                      // A range includes both ends, so 5020-5027 is 8 ports; choosing it leaves
                      // tcpPort and the gateway buses unset, and the two addresses are kept
                      // alongside it.
                      return o.tcpBuses && o.tcpBuses->first == 5020 && o.tcpBuses->count == 8 && !o.tcpPort &&
                             !o.modbusTcpBuses && o.addresses.size() == 2;
                  }},
        ValidCase{"TcpRangeOfOnePort", {"--tcp-range=65535-65535"},
                  [](const SimOptions& o) { return o.tcpBuses && o.tcpBuses->first == 65535 && o.tcpBuses->count == 1; }},
        ValidCase{"TcpCountOnFreePorts", {"--tcp-count", "1024"},
                  [](const SimOptions& o) { return o.tcpBuses && o.tcpBuses->first == 0 && o.tcpBuses->count == 1024; }},
        ValidCase{"GatewayRange", {"--modbus-tcp-range", "502-503"},
                  [](const SimOptions& o) {
                      // The gateway range fills modbusTcpBuses in the same way and leaves the
                      // device-server buses unset.
                      return o.modbusTcpBuses && o.modbusTcpBuses->first == 502 && o.modbusTcpBuses->count == 2 &&
                             !o.tcpBuses;
                  }},
        ValidCase{"GatewayCountWithVanishAfter", {"--modbus-tcp-count", "3", "--vanish-after", "2"},
                  [](const SimOptions& o) { return o.modbusTcpBuses && o.modbusTcpBuses->count == 3 && o.vanishAfter == 2; }},
        ValidCase{"EqualsForm", {"--baud=300", "--parity=even", "--stop=1.5"},
                  [](const SimOptions& o) {
                      // --stop=1.5 maps to StopBits::OneAndHalf; each option also accepts the '='
                      // form.
                      return o.module.comm.line == LineConfig{300, Parity::Even, StopBits::OneAndHalf};
                  }},
        ValidCase{"SensorText", {"--sensor", "4~20mA", "--input", "12mA"},
                  [](const SimOptions& o) {
                      // A sensor name maps to its code (4~20mA is 66), and the unit on an input
                      // picks its quantity: 12mA is a current of 12.
                      return o.module.sensorType == 66 && o.module.input &&
                             o.module.input->quantity == Quantity::Current && o.module.input->value == 12;
                  }},
        ValidCase{"LagAndNoise", {"--lag", "0.5", "--input-noise=0.02"},
                  [](const SimOptions& o) { return o.module.lagSeconds == 0.5 && o.module.inputNoise == 0.02; }},
        ValidCase{"NoLag", {"--lag", "0"}, [](const SimOptions& o) { return o.module.lagSeconds == 0; }},
        ValidCase{"LagTwoSecondsByDefault", {},
                  [](const SimOptions& o) { return o.module.lagSeconds == 2 && o.module.inputNoise == 0; }},
        ValidCase{"SensorCode", {"--sensor", "33"}, [](const SimOptions& o) { return o.module.sensorType == 33; }},
        ValidCase{"Faults",
                  {"--drop", "0.25", "--bad-crc", "10%", "--garbage", "1", "--split-ms", "150", "--turnaround-ms",
                   "0", "--seed", "4000000000"},
                  [](const SimOptions& o) {
                      // Shares accept a fraction or a percentage (10% becomes 0.1); the seed
                      // accepts 4000000000, which is beyond the signed 32-bit range.
                      return o.faults.dropShare == 0.25 && o.faults.badCrcShare == 0.1 &&
                             o.faults.garbageShare == 1 && o.faults.splitMs == 150 && o.faults.turnaroundMs == 0 &&
                             o.module.seed == 4000000000u;
                  }},
        ValidCase{"NoLineFaultsByDefault", {},
                  [](const SimOptions& o) {
                      // Line faults are off unless requested: no echo delay at all, zero noise
                      // bytes and zero bit errors.
                      return !o.faults.echoMs && o.faults.noiseByteShare == 0 && o.faults.bitErrorRate == 0;
                  }},
        ValidCase{"EchoAtOnce", {"--echo"}, [](const SimOptions& o) { return o.faults.echoMs == 0; }},
        ValidCase{"EchoLate", {"--echo-late", "16"}, [](const SimOptions& o) { return o.faults.echoMs == 16; }},
        ValidCase{"NoiseByteAndBitErrors", {"--noise-byte", "50%", "--bit-errors=1e-4"},
                  [](const SimOptions& o) {
                      // Percent form again (50% becomes 0.5), and scientific notation for the bit
                      // error rate.
                      return o.faults.noiseByteShare == 0.5 && o.faults.bitErrorRate == 1e-4;
                  }},
        ValidCase{"DropRegister", {"--drop-register", "0x25"},
                  [](const SimOptions& o) { return o.faults.dropRegister == 0x25; }},
        ValidCase{"ExceptionRegisterHex", {"--exception-register", "0x0190"},
                  [](const SimOptions& o) { return o.module.exceptionRegister == 0x0190; }},
        ValidCase{"ExceptionRegisterDecimalWithLeadingZero", {"--exception-register", "040"},
                  [](const SimOptions& o) { return o.module.exceptionRegister == 40; }},
        ValidCase{"Port", {"--link", "/tmp/velt", "--com", "7", "--verbose"},
                  [](const SimOptions& o) {
                      // --link takes a path, --com takes a number and --verbose is a bare flag.
                      return o.linkPath == std::string("/tmp/velt") && o.comNumber == 7 && o.verbose;
                  }},
        ValidCase{"VanishAfter", {"--vanish-after", "3"}, [](const SimOptions& o) { return o.vanishAfter == 3; }},
        ValidCase{"Help", {"--help"}, [](const SimOptions& o) { return o.help; }},
        ValidCase{"Version", {"--version"}, [](const SimOptions& o) { return o.version && !o.help; }}),
    [](const auto& info) { return std::string(info.param.label); });

// Arguments that must be refused; only the refusal and a non-empty reason are checked, not the
// wording.
struct InvalidCase {
    const char* label;
    std::vector<std::string> args;
};

void PrintTo(const InvalidCase& c, std::ostream* out) { *out << c.label; }

class InvalidOptions : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidOptions, AreRefusedWithAReason)
{
    const ParsedOptions parsed = ParseOptions(GetParam().args);
    // No options may come back alongside an error, so callers can branch on options alone.
    EXPECT_FALSE(parsed.options);
    EXPECT_FALSE(parsed.error.empty());
}

// Refused inputs include addresses 0 and 248 and address lists with repeats, zeros or empty
// entries; ports above 65535; ranges that run backwards, start at 0, lack a second number or
// contain spaces; a count of 0; any two transports at once; baud rates outside the list; shares
// outside 0 to 1; negative times, seeds, counts and noise; NaN; and numbers with units such as
// 16ms or 2s.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, InvalidOptions,
    ::testing::Values(InvalidCase{"UnknownOption", {"--fast"}}, InvalidCase{"MissingValue", {"--baud"}},
                      InvalidCase{"Address0", {"--address", "0"}}, InvalidCase{"Address248", {"--address", "248"}},
                      InvalidCase{"AddressNotANumber", {"--address", "one"}},
                      InvalidCase{"AddressTwice", {"--address", "3,17,3"}},
                      InvalidCase{"AddressListWithA0", {"--address", "3,0"}},
                      InvalidCase{"AddressListWithAGap", {"--address", "3,,17"}},
                      InvalidCase{"AddressListEndingInAComma", {"--address", "3,"}},
                      InvalidCase{"TcpPortTooLarge", {"--tcp", "65536"}},
                      InvalidCase{"TcpPortNotANumber", {"--tcp", "localhost:502"}},
                      InvalidCase{"TcpWithALink", {"--tcp", "0", "--link", "/tmp/velt"}},
                      InvalidCase{"GatewayWithALink", {"--modbus-tcp", "0", "--link", "/tmp/velt"}},
                      InvalidCase{"GatewayAndDeviceServer", {"--modbus-tcp", "0", "--tcp", "0"}},
                      InvalidCase{"GatewayPortTooLarge", {"--modbus-tcp", "65536"}},
                      InvalidCase{"RangeBackwards", {"--tcp-range", "5030-5020"}},
                      InvalidCase{"RangeFromPort0", {"--tcp-range", "0-7"}},
                      InvalidCase{"RangeOfOneNumber", {"--tcp-range", "5020"}},
                      InvalidCase{"RangePastTheLastPort", {"--modbus-tcp-range", "65530-65536"}},
                      InvalidCase{"RangeWithSpaces", {"--tcp-range", "5020 - 5027"}},
                      InvalidCase{"CountOf0", {"--tcp-count", "0"}},
                      InvalidCase{"CountNotANumber", {"--modbus-tcp-count", "many"}},
                      InvalidCase{"RangeAndPort", {"--tcp-range", "5020-5021", "--tcp", "0"}},
                      InvalidCase{"RangeAndGatewayCount", {"--tcp-range", "5020-5021", "--modbus-tcp-count", "2"}},
                      InvalidCase{"CountAndGatewayPort", {"--tcp-count", "2", "--modbus-tcp", "0"}},
                      InvalidCase{"RangeWithALink", {"--tcp-count", "2", "--link", "/tmp/velt"}},
                      InvalidCase{"RangeWithACom", {"--modbus-tcp-count", "2", "--com", "5"}},
                      InvalidCase{"Baud43000", {"--baud", "43000"}}, InvalidCase{"Baud56000", {"--baud", "56000"}},
                      InvalidCase{"Baud14400", {"--baud", "14400"}}, InvalidCase{"ParityMark", {"--parity", "mark"}},
                      InvalidCase{"Stop3", {"--stop", "3"}}, InvalidCase{"UnknownSensor", {"--sensor", "PT200"}},
                      InvalidCase{"SensorCodeInAGap", {"--sensor", "11"}},
                      InvalidCase{"InputWithoutUnit", {"--input", "12"}},
                      InvalidCase{"ShareAboveOne", {"--drop", "1.5"}},
                      InvalidCase{"NegativeShare", {"--bad-crc", "-0.1"}},
                      InvalidCase{"ShareText", {"--garbage", "some"}},
                      InvalidCase{"RegisterTooLarge", {"--exception-register", "65536"}},
                      InvalidCase{"NegativeSplit", {"--split-ms", "-1"}},
                      InvalidCase{"EchoLateWithoutADelay", {"--echo-late"}},
                      InvalidCase{"EchoLateNegative", {"--echo-late", "-5"}},
                      InvalidCase{"EchoLateWithUnit", {"--echo-late", "16ms"}},
                      InvalidCase{"NoiseByteAboveOne", {"--noise-byte", "2"}},
                      InvalidCase{"BitErrorRateAboveOne", {"--bit-errors", "1.5"}},
                      InvalidCase{"BitErrorRateText", {"--bit-errors", "low"}},
                      InvalidCase{"Com0", {"--com", "0"}}, InvalidCase{"EmptyLink", {"--link="}},
                      InvalidCase{"NegativeSeed", {"--seed", "-1"}},
                      InvalidCase{"NegativeVanishAfter", {"--vanish-after", "-1"}},
                      InvalidCase{"NegativeLag", {"--lag", "-1"}}, InvalidCase{"LagWithUnit", {"--lag", "2s"}},
                      InvalidCase{"NegativeNoise", {"--input-noise", "-0.1"}},
                      InvalidCase{"NoiseNotANumber", {"--input-noise", "nan"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(HelpText, DescribesEveryOptionThePtyLimitAndTheDeviceServer)
{
    const std::string help = HelpText();
    for (const char* option : {"--address", "--baud", "--parity", "--stop", "--sensor", "--input", "--drop",
                               "--bad-crc", "--garbage", "--exception-register", "--drop-register", "--split-ms",
                               "--turnaround-ms",
                               "--seed", "--link", "--com", "--echo", "--echo-late", "--noise-byte", "--bit-errors", "--vanish-after", "--lag", "--input-noise", "input 100C",
                               "INPUT 100C", "0x02F8", "SIGUSR1", "--verbose", "--version",
                               "--help", "READY", "even", "--tcp", "tcp://127.0.0.1:", "refused", "CRC", "--modbus-tcp",
                               "modbus-tcp://127.0.0.1:", "exception 0B", "--tcp-range", "--tcp-count",
                               "--modbus-tcp-range", "--modbus-tcp-count"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

} // namespace

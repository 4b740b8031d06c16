// Conformance against an independent Modbus master: pymodbus (tests/peers/
// pymodbus_master.py, Debian's python3-pymodbus) reads and writes the simulator with
// its RTU framer on the pseudo-terminal, with its RTU framer over the device server's
// TCP connection (--tcp), and as a Modbus TCP client through the gateway
// (--modbus-tcp). Values are checked, not pymodbus's texts.

#include "SimProcess.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

struct Peer {
    const char* label;
    const char* simOption; // nothing: the pseudo-terminal
    const char* mode;      // the script's
};

void PrintTo(const Peer& peer, std::ostream* out) { *out << peer.label; }

class PymodbusMaster : public ::testing::TestWithParam<Peer> {};

TEST_P(PymodbusMaster, ReadsAndWritesTheModule)
{
    const Peer& peer = GetParam();
    std::vector<std::string> options;
    if (peer.simOption)
        options = {peer.simOption, "0"};
    SimProcess sim(options);
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const std::string& where = sim.DevicePath();
    const std::string target = peer.simOption ? where.substr(where.rfind(':') + 1) : where;

    const ProgramResult run = RunProgram({"/usr/bin/python3", PYMODBUS_MASTER, peer.mode, target});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    const Json got = Json::parse(run.output, nullptr, false);
    ASSERT_TRUE(got.is_object()) << run.output << run.errors;
    EXPECT_EQ(got["line"], Json::array({1, 5})) << "address 1, baud-rate position 5 (9600)";
    EXPECT_EQ(got["temperature"], Json::array({247})) << "24.7 in tenths";
    ASSERT_TRUE(got["input"].is_array() && got["input"].size() == 1) << got;
    EXPECT_GT(got["input"][0].get<int>(), 0) << got;
    EXPECT_EQ(got["written"], Json::array({0x50, 57})) << "the write's echo";
    EXPECT_EQ(got["lower"], Json::array({57})) << "read back";
    EXPECT_EQ(got["refused"], 2) << "illegal data address";
    if (std::string(peer.mode) == "tcp") {
        EXPECT_EQ(got["empty-unit"], 0x0B) << "the gateway's own exception for a unit with no module";
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, PymodbusMaster,
                         ::testing::Values(Peer{"RtuOnThePseudoTerminal", nullptr, "rtu"},
                                           Peer{"RtuOverTcp", "--tcp", "rtu-over-tcp"},
                                           Peer{"ModbusTcpThroughTheGateway", "--modbus-tcp", "tcp"}),
                         [](const ::testing::TestParamInfo<Peer>& info) { return std::string(info.param.label); });

} // namespace

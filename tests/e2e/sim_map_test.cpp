// The simulator's own register map, input types and CRC, checked from outside: against
// the published CRC check value, against request frames as the module's documentation
// writes them, and against the tool's tables. The simulator shares none of them with
// the tool, so a disagreement here is a wrong register or code on one of the two sides.

#include "RegisterMap.h"
#include "RtuFrame.h"
#include "SensorInput.h"
#include "SimulatedModule.h"
#include "codec/FrameCodec.h"
#include "module/InputTypes.h"
#include "module/ModuleRegisters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

TEST(SimCrc, GivesThePublishedCheckValueAndAgreesWithTheTool)
{
    const char* check = "123456789";
    EXPECT_EQ(sim::Crc16(reinterpret_cast<const std::uint8_t*>(check), std::strlen(check)), 0x4B37);
    // The temperature read of the module's documentation, whose CRC is 84 02.
    EXPECT_EQ(sim::WithCrc({0x01, 0x03, 0x00, 0x28, 0x00, 0x01}),
              (sim::ByteArray{0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02}));

    std::mt19937 rng(7);
    for (int i = 0; i < 500; ++i) {
        sim::ByteArray message(1 + rng() % 40);
        for (std::uint8_t& byte : message)
            byte = static_cast<std::uint8_t>(rng());
        const sim::ByteArray framed = sim::WithCrc(message);
        ASSERT_EQ(framed, AppendCRC(message)) << BytesToHex(message);
        ASSERT_TRUE(sim::CrcIsValid(framed));
        sim::ByteArray broken = framed;
        broken[rng() % broken.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        ASSERT_FALSE(sim::CrcIsValid(broken)) << "one flipped bit is always caught";
    }
    EXPECT_FALSE(sim::CrcIsValid({0xFF, 0xFF})) << "too short to hold a CRC after a byte";
}

// Requests as the module's documentation writes them, and the register each must
// reach in the simulator: a read answered with data (not exception 02) proves the
// simulator serves the documented address.
struct DocumentedRequest {
    const char* name;
    sim::ByteArray request; // without the CRC
    std::uint16_t reg;
};

void PrintTo(const DocumentedRequest& r, std::ostream* out) { *out << r.name; }

class DocumentedRequests : public ::testing::TestWithParam<DocumentedRequest> {};

TEST_P(DocumentedRequests, ReachTheRegisterOfTheSimulatorsMap)
{
    const DocumentedRequest& c = GetParam();
    EXPECT_EQ(static_cast<std::uint16_t>(c.request[2] << 8 | c.request[3]), c.reg);
    sim::SimulatedModule module(sim::ModuleConfig{}, 0);
    const std::optional<sim::ByteArray> reply = module.HandleRequest(sim::WithCrc(c.request), 100);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[1], c.request[1]) << "answered with an exception: " << sim::HexText(*reply);
}

INSTANTIATE_TEST_SUITE_P(
    FromTheModulesDocumentation, DocumentedRequests,
    ::testing::Values(
        DocumentedRequest{"TemperatureTenths", {0x01, 0x03, 0x00, 0x28, 0x00, 0x01}, sim::registers::kTemperatureTenths},
        DocumentedRequest{"UpperLimit123", {0x01, 0x06, 0x00, 0x3C, 0x00, 0x7B}, sim::registers::kUpperLimit},
        DocumentedRequest{"LowerLimit120", {0x01, 0x06, 0x00, 0x50, 0x00, 0x78}, sim::registers::kLowerLimit},
        DocumentedRequest{"SensorTypeK", {0x01, 0x06, 0x00, 0xDC, 0x00, 0x10}, sim::registers::kSensorType},
        DocumentedRequest{"Channel1Of32Bits", {0x01, 0x03, 0x03, 0x34, 0x00, 0x02}, sim::registers::kChannel1Ad32},
        DocumentedRequest{"Channel1Of16Bits", {0x01, 0x03, 0x01, 0x90, 0x00, 0x01}, sim::registers::kChannel1Ad16},
        DocumentedRequest{"ModuleTemperatureAtStation0", {0x00, 0x03, 0x00, 0x20, 0x00, 0x01},
                          sim::registers::kModuleTemperature},
        DocumentedRequest{"BaudRate", {0x01, 0x03, 0x00, 0x1F, 0x00, 0x01}, sim::registers::kBaudRate},
        DocumentedRequest{"TemperatureHundredths", {0x01, 0x03, 0x02, 0xA8, 0x00, 0x02},
                          sim::registers::kTemperatureHundredths},
        DocumentedRequest{"OffsetMinus12_8", {0x01, 0x06, 0x02, 0xF8, 0xFF, 0x80}, sim::registers::kOffset},
        DocumentedRequest{"SamplingRate", {0x01, 0x03, 0x02, 0x58, 0x00, 0x01}, sim::registers::kSamplingRate},
        DocumentedRequest{"ProtocolTwoCount", {0x01, 0x04, 0x00, 0x00, 0x00, 0x01}, sim::registers::kAdValue}),
    [](const auto& info) { return std::string(info.param.name); });

// The tool and the simulator each wrote the map down from the documentation; they
// must agree entry by entry.
TEST(SimMap, AgreesWithTheToolsRegisterMap)
{
    const std::pair<std::uint16_t, std::uint16_t> pairs[] = {
        {sim::registers::kAdValue, module::kAdValue16},
        {sim::registers::kAutoSendOn, module::kAutoSendOn},
        {sim::registers::kAutoSendInterval, module::kAutoSendInterval},
        {sim::registers::kAutoSendProtocol, module::kAutoSendProtocol},
        {sim::registers::kStationAddress, module::kStationAddress},
        {sim::registers::kBaudRate, module::kBaudRate},
        {sim::registers::kModuleTemperature, module::kModuleTemperature},
        {sim::registers::kHardwareId, module::kHardwareId},
        {sim::registers::kStopBits, module::kStopBits},
        {sim::registers::kParity, module::kParity},
        {sim::registers::kRestart, module::kRestart},
        {sim::registers::kTemperatureTenths, module::kTemperature01},
        {sim::registers::kUpperLimit, module::kUpperLimit},
        {sim::registers::kLowerLimit, module::kLowerLimit},
        {sim::registers::kSensorType, module::kSensorType},
        {sim::registers::kResetComm, module::kResetComm},
        {sim::registers::kChannel1Ad16, module::kChannel1Ad16},
        {sim::registers::kSamplingRate, module::kSamplingRate},
        {sim::registers::kTemperatureHundredths, module::kTemperature001},
        {sim::registers::kOffset, module::kOffset},
        {sim::registers::kChannel1Ad32, module::kChannel1Ad32},
        {sim::kRestartGuard, module::kRestartGuard},
        {sim::kResetGuard, module::kResetGuard},
    };
    for (const auto& [simulator, tool] : pairs)
        EXPECT_EQ(simulator, tool) << std::hex << "simulator 0x" << simulator << ", tool 0x" << tool;
    EXPECT_EQ(sim::kOpenLoopCode, module::kOpenCircuitCode);
    EXPECT_EQ(sim::kShortedLoopCode, module::kShortCircuitCode);
    EXPECT_EQ(sim::exception::kDeviceFailure, module::kServerDeviceFailure);
}

TEST(SimMap, InputTypesAgreeWithTheToolsCatalogue)
{
    const std::vector<sim::SensorType>& simulator = sim::SensorCatalogue();
    ASSERT_EQ(simulator.size(), kInputTypes.size());
    for (std::size_t i = 0; i < simulator.size(); ++i) {
        EXPECT_EQ(simulator[i].code, kInputTypes[i].typeCode) << "position " << i;
        EXPECT_STREQ(simulator[i].text, kInputTypes[i].listText) << "position " << i;
    }
}

} // namespace

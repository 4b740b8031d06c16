// The simulator's Modbus TCP gateway on a virtual time line: requests out of MBAP
// frames onto the bus one at a time, replies back under their transaction id, and
// exception 0B for a request no module answers in time.

#include "GatewayBridge.h"

#include <gtest/gtest.h>

#include <optional>

using namespace sim;
using namespace std::chrono_literals;

namespace {

using Clock = GatewayBridge::Clock;

const Clock::time_point kStart{1h};
// 9600 8N1: 8 bytes on the bus take 8.33 ms, and 3.65 ms of silence end them.
const LineConfig kBus{9600, Parity::None, StopBits::One};

// Transaction 0x1234, unit 5: read holding register 0x0028.
const ByteArray kReadOf5{0x12, 0x34, 0x00, 0x00, 0x00, 0x06, 0x05, 0x03, 0x00, 0x28, 0x00, 0x01};

TEST(GatewayBridge, ARequestGoesOnTheBusAsItsRtuFrameAndItsReplyComesBackUnderItsTransaction)
{
    GatewayBridge gateway(kBus);
    gateway.FromClient(kReadOf5);
    const auto onBus = gateway.NextRequest(kStart);
    ASSERT_TRUE(onBus.has_value());
    EXPECT_EQ(*onBus, WithCrc({0x05, 0x03, 0x00, 0x28, 0x00, 0x01}));

    const ByteArray reply = WithCrc({0x05, 0x03, 0x02, 0x00, 0xF7});
    std::optional<ByteArray> toClient;
    Clock::time_point at = kStart + 15ms;
    for (const std::uint8_t byte : reply) {
        ASSERT_FALSE(toClient.has_value()) << "sent before the reply was whole";
        toClient = gateway.FromBus({byte}, at);
        at += 1ms;
    }
    EXPECT_EQ(toClient, (ByteArray{0x12, 0x34, 0x00, 0x00, 0x00, 0x05, 0x05, 0x03, 0x02, 0x00, 0xF7}));
    EXPECT_FALSE(gateway.NextDue().has_value());
}

TEST(GatewayBridge, NoReplyWithinTheResponseTimeGetsException0B)
{
    GatewayBridge gateway(kBus);
    gateway.FromClient(kReadOf5);
    ASSERT_TRUE(gateway.NextRequest(kStart).has_value());
    // 8.33 ms on the bus, 3.65 ms of silence, then the response time.
    const Clock::time_point due = kStart + 8333us + 3645us + GatewayBridge::kResponseTime;
    ASSERT_TRUE(gateway.NextDue().has_value());
    EXPECT_NEAR(static_cast<double>((*gateway.NextDue() - due).count()), 0.0, 2000.0); // within 2 us
    EXPECT_FALSE(gateway.Expire(due - 10us).has_value());
    EXPECT_EQ(gateway.Expire(due + 10us), (ByteArray{0x12, 0x34, 0x00, 0x00, 0x00, 0x03, 0x05, 0x83, 0x0B}));
    // Answered once: nothing more falls due.
    EXPECT_FALSE(gateway.Expire(due + 1s).has_value());
    EXPECT_FALSE(gateway.NextDue().has_value());
}

TEST(GatewayBridge, RepliesThatAreNotTheAnswerAreNotPassedOn)
{
    struct Case {
        const char* label;
        ByteArray fromBus;
    };
    const Case cases[] = {
        {"a bad CRC (replies that collided)", {0x05, 0x03, 0x02, 0x00, 0xF7, 0x00, 0x00}},
        {"another station's reply", WithCrc({0x06, 0x03, 0x02, 0x00, 0xF7})},
        {"another function's reply", WithCrc({0x05, 0x04, 0x02, 0x00, 0xF7})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GatewayBridge gateway(kBus);
        gateway.FromClient(kReadOf5);
        ASSERT_TRUE(gateway.NextRequest(kStart).has_value());
        EXPECT_FALSE(gateway.FromBus(c.fromBus, kStart + 20ms).has_value());
        // The gateway waits on, then says the module failed to respond.
        const auto refusal = gateway.Expire(kStart + 1s);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->back(), 0x0B);
    }
}

TEST(GatewayBridge, RequestsTakeTheBusInTurn)
{
    GatewayBridge gateway(kBus);
    ByteArray two = kReadOf5;
    two.insert(two.end(), {0x12, 0x35, 0x00, 0x00, 0x00, 0x06, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01});
    // In two pieces that do not fall on the frames' ends.
    gateway.FromClient(ByteArray(two.begin(), two.begin() + 15));
    gateway.FromClient(ByteArray(two.begin() + 15, two.end()));
    ASSERT_TRUE(gateway.NextRequest(kStart).has_value());
    EXPECT_FALSE(gateway.NextRequest(kStart + 1ms).has_value()) << "the first is still on the bus";
    ASSERT_TRUE(gateway.FromBus(WithCrc({0x05, 0x83, 0x02}), kStart + 20ms).has_value());
    EXPECT_EQ(gateway.NextRequest(kStart + 21ms), WithCrc({0x00, 0x04, 0x00, 0x00, 0x00, 0x01}));
    // Station 0 stays unit 0, and its transaction is its own.
    const auto refusal = gateway.Expire(kStart + 1s);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ((*refusal)[1], 0x35);
    EXPECT_EQ((*refusal)[6], 0x00);
}

TEST(GatewayBridge, AHeaderNoModbusClientSendsLosesTheStream)
{
    const ByteArray headers[] = {
        {0x00, 0x01, 0x00, 0x01, 0x00, 0x06, 0x05, 0x03, 0x00, 0x28, 0x00, 0x01}, // protocol 1
        {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x05},                               // no function
        {0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x05},                               // 256 bytes
    };
    for (const ByteArray& header : headers) {
        GatewayBridge gateway(kBus);
        ByteArray stream = header;
        stream.insert(stream.end(), kReadOf5.begin(), kReadOf5.end());
        gateway.FromClient(stream);
        EXPECT_FALSE(gateway.NextRequest(kStart).has_value());
    }
}

} // namespace

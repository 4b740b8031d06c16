// CalcCRC against a table-driven CRC-16/MODBUS written apart from it, on random
// messages. The reference builds its table from the unreflected polynomial 0x8005
// and reflects bits by hand, so it shares no step with the codec's right-shifting
// loop over 0xA001.

#include "RandomMessages.h"
#include "codec/FrameCodec.h"
#include "console/rules/LegacyCodec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

namespace {

std::uint16_t reflect(std::uint16_t value, int bits)
{
    std::uint16_t out = 0;
    for (int i = 0; i < bits; ++i)
        if (value & (1u << i))
            out = static_cast<std::uint16_t>(out | (1u << (bits - 1 - i)));
    return out;
}

class ReferenceCrc {
public:
    ReferenceCrc()
    {
        // Entry for input byte b: the MSB-first CRC of reflect(b), reflected back.
        for (int b = 0; b < 256; ++b) {
            auto crc = static_cast<std::uint16_t>(reflect(static_cast<std::uint16_t>(b), 8) << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = static_cast<std::uint16_t>((crc & 0x8000u) ? (crc << 1) ^ 0x8005u : (crc << 1));
            table_[static_cast<std::size_t>(b)] = reflect(crc, 16);
        }
    }

    std::uint16_t operator()(const ByteArray& data) const
    {
        std::uint16_t crc = 0xFFFF;
        for (const auto byte : data)
            crc = static_cast<std::uint16_t>((crc >> 8) ^ table_[(crc ^ byte) & 0xFFu]);
        return crc;
    }

private:
    std::array<std::uint16_t, 256> table_{};
};

std::uint16_t calcCrcWord(const ByteArray& data, std::int16_t count)
{
    std::uint8_t crcL = 0;
    std::uint8_t crcH = 0;
    CalcCRC(data, count, crcL, crcH);
    return static_cast<std::uint16_t>(crcH << 8 | crcL);
}

std::string label(std::size_t index, const ByteArray& message)
{
    return "message " + std::to_string(index) + ": " + BytesToHex(message);
}

TEST(CrcCrossCheck, ReferenceGivesThePublishedValues)
{
    const ReferenceCrc reference;
    EXPECT_EQ(reference(ByteArray{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0x4B37);
    EXPECT_EQ(reference(ByteArray{0x01, 0x03, 0x00, 0x1F, 0x00, 0x01}), 0xCCB5);
    EXPECT_EQ(reference(ByteArray{}), 0xFFFF);
}

TEST(CrcCrossCheck, CalcCRCAgreesWithTheTableOnRandomMessages)
{
    const ReferenceCrc reference;
    const auto messages = randomMessages(400, 0, 64);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const auto& message = messages[i];
        SCOPED_TRACE(label(i, message));
        EXPECT_EQ(calcCrcWord(message, static_cast<std::int16_t>(message.size())), reference(message));
    }
}

// The shared codec's plain CRC, which both programs close their frames with.
TEST(CrcCrossCheck, PlainCrcAgreesWithTheTable)
{
    const ReferenceCrc reference;
    EXPECT_EQ(Crc16Modbus(ByteArray{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0x4B37);
    EXPECT_EQ(Crc16Modbus(ByteArray{}), 0xFFFF);
    const auto messages = randomMessages(400, 0, 64, 3);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const auto& message = messages[i];
        SCOPED_TRACE(label(i, message));
        EXPECT_EQ(Crc16Modbus(message), reference(message));
        // A count covers the leading bytes, and never more than there are.
        const std::size_t half = message.size() / 2;
        EXPECT_EQ(Crc16Modbus(message, half), reference(ByteArray(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(half))));
        EXPECT_EQ(Crc16Modbus(message, message.size() + 5), reference(message));
    }
}

TEST(CrcCrossCheck, AppendedCrcChecksAndAnySingleBitErrorIsCaught)
{
    const ReferenceCrc reference;
    const auto messages = randomMessages(300, 1, 40, 7);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const auto& message = messages[i];
        SCOPED_TRACE(label(i, message));
        const ByteArray frame = AppendCRC(message);
        ASSERT_EQ(frame.size(), message.size() + 2);
        EXPECT_EQ(ByteArray(frame.begin(), frame.end() - 2), message);
        const std::uint16_t crc = reference(message);
        EXPECT_EQ(frame[message.size()], crc & 0xFF);
        EXPECT_EQ(frame[message.size() + 1], crc >> 8);

        const auto count = static_cast<std::int16_t>(frame.size());
        EXPECT_TRUE(CheckFrameCRC(frame, count));
        // A CRC-16 catches every error burst of 16 bits or fewer, so one flipped
        // bit anywhere in the frame must fail the check.
        for (std::size_t byte = 0; byte < frame.size(); ++byte) {
            for (int bit = 0; bit < 8; ++bit) {
                ByteArray damaged = frame;
                damaged[byte] = static_cast<std::uint8_t>(damaged[byte] ^ (1u << bit));
                EXPECT_FALSE(CheckFrameCRC(damaged, count)) << "byte " << byte << " bit " << bit;
            }
        }
    }
}

// The longest count CalcCRC can be given, and messages longer than any count:
// AppendCRC must cover them whole rather than wrap a 16-bit count.
TEST(CrcCrossCheck, LongMessagesAreCoveredWhole)
{
    const ReferenceCrc reference;
    const std::size_t longest = std::numeric_limits<std::int16_t>::max();
    const auto messages = randomMessages(1, longest, longest, 11);
    EXPECT_EQ(calcCrcWord(messages[0], static_cast<std::int16_t>(longest)), reference(messages[0]));

    struct Case {
        const char* label;
        std::size_t length;
    };
    const Case cases[] = {
        {"32768 bytes: count would wrap to -32768", 32768},
        {"65539 bytes: count would wrap to 3", 65539},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ByteArray message = randomMessages(1, c.length, c.length, 13)[0];
        const ByteArray frame = AppendCRC(message);
        ASSERT_EQ(frame.size(), c.length + 2);
        const std::uint16_t crc = reference(message);
        EXPECT_EQ(frame[c.length], crc & 0xFF);
        EXPECT_EQ(frame[c.length + 1], crc >> 8);
    }
}

} // namespace

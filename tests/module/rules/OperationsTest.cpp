// The module's operations in its own terms: the bytes of each request, the value
// bytes of each encoding, and what a reply means to the operation that asked.

#include "module/Operations.h"
#include "module/ReplyDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace module::op;
using module::Operation;
using module::WriteValue;

// Each request is the station, the function, a two-byte register address and a two-byte count or
// value, high byte first.
TEST(Operations, RequestBytesAtStationOne)
{
    struct Case {
        const char* label;
        Operation operation;
        std::uint16_t countOrValue;
        ByteArray message;
    };
    const std::vector<Case> cases{
        {"temperature, one holding register", kReadTemperature01, 1, {0x01, 0x03, 0x00, 0x28, 0x00, 0x01}},
        {"hundredths, two registers", kReadTemperature001, 2, {0x01, 0x03, 0x02, 0xA8, 0x00, 0x02}},
        {"channel 1, 32 bits", kReadChannel1Wide, 2, {0x01, 0x03, 0x03, 0x34, 0x00, 0x02}},
        {"protocol 2 reads an input register", kReadAdProtocol2, 1, {0x01, 0x04, 0x00, 0x00, 0x00, 0x01}},
        {"reset guard, high byte first", kResetCommunication, kResetCommunication.countOrValue,
         {0x01, 0x06, 0x01, 0x09, 0xA5, 0x5A}},
        {"a written value", kSetUpperLimit, 0x007B, {0x01, 0x06, 0x00, 0x3C, 0x00, 0x7B}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(module::RequestMessage(0x01, c.operation, c.countOrValue), c.message);
        // The expected frame is the expected message with AppendCRC applied. RequestFrame must
        // therefore equal RequestMessage followed by its CRC.
        ByteArray frame = c.message;
        frame = AppendCRC(frame);
        EXPECT_EQ(module::RequestFrame(0x01, c.operation, c.countOrValue), frame);
    }
    // The window's worked example: 01 03 00 1F 00 01 is closed by B5 CC.
    EXPECT_EQ(module::RequestFrame(0x01, kReadBaudRate, 1), (ByteArray{0x01, 0x03, 0x00, 0x1F, 0x00, 0x01, 0xB5, 0xCC}));
}

// A read sends its count and a fixed write its own value. Other writes turn the typed text or the
// chosen list position into a word by the encoding lettered in each label. Text that does not
// parse gives nullopt. Worked example: 12.3 under C is multiplied to 123, which is 0x007B. Under D
// it is rounded to 12 and then scaled to 120, which is 0x0078.
TEST(Operations, ValueBytesByEncoding)
{
    struct Case {
        const char* label;
        Operation operation;
        WriteValue value;
        std::optional<std::uint16_t> expected;
    };
    const std::vector<Case> cases{
        {"a read carries its count", kReadTemperature001, {}, 2},
        {"a fixed write carries its value", kSwitchAutoSendOn, {}, 1},
        {"B: 300", kSetStationAddress, {"300", -1}, 0x012C},
        {"B: -1", kSetStationAddress, {"-1", -1}, 0x00FF},
        {"B: not a number", kSetStationAddress, {"abc", -1}, std::nullopt},
        {"C: 12.3", kSetUpperLimit, {"12.3", -1}, 0x007B},
        {"C: -12.8", kSetOffset, {"-12.8", -1}, 0xFF80},
        {"C: out of range", kSetOffset, {"3276.8", -1}, std::nullopt},
        {"D: 12.3 keeps no tenths", kSetLowerLimit, {"12.3", -1}, 0x0078},
        {"D: 2.5 rounds to the even 2", kSetLowerLimit, {"2.5", -1}, 0x0014},
        {"A: bt position 11", kSetBaudRate, {"", 11}, 0x000B},
        {"type code of K (position 11)", kSetSensorType, {"", 11}, 0x0010},
        {"type code of 0~15mV (position 19)", kSetSensorType, {"", 19}, 0x0020},
        {"B of no selection", kSetAutoSendProtocol, {"", -1}, 0x00FF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(module::OperationValue(c.operation, c.value), c.expected) << c.label;
}

namespace {

// Wraps data bytes as a read reply from station 1 with function 03: address, function, byte count,
// the data, then the CRC. For {0x00, 0xFD} this gives 01 03 02 00 FD and two CRC bytes.
ByteArray ReadReply(const ByteArray& data)
{
    ByteArray message{0x01, 0x03, static_cast<std::uint8_t>(data.size())};
    message.insert(message.end(), data.begin(), data.end());
    return AppendCRC(message);
}

// An expected result carrying only a text; every other field keeps its default.
DecodedValue Text(const char* text)
{
    DecodedValue value;
    value.text = text;
    return value;
}

DecodedValue Position(int position)
{
    DecodedValue value;
    value.listPosition = position;
    return value;
}

} // namespace

TEST(Operations, ReplyMeaningByOperation)
{
    DecodedValue resetDone;
    resetDone.resetConfirmed = true;
    DecodedValue switchedOn;
    switchedOn.switchState = 1;
    // The window selects position 0, as it always has; the code is kept for the CLI,
    // which says it is unknown.
    DecodedValue unknownType = Position(0);
    unknownType.unknownTypeCode = 0x0B;

    struct Case {
        const char* label;
        Operation operation;
        ByteArray reply;
        DecodedValue expected;
    };
    // 0x00FD is 253, shown as 25.3, and 0x000009E5 is 2533, shown as 25.33. 0xF800 read as signed
    // is -2048. The temperature reads turn it into the failure text, while a limit shows it as
    // -204.8. A list position or type code without an entry leaves the value at its defaults.
    const std::vector<Case> cases{
        {"tenths", kReadTemperature01, ReadReply({0x00, 0xFD}), Text("25.3")},
        {"failed temperature", kReadTemperature01, ReadReply({0xF8, 0x00}), Text("错误")},
        {"module temperature, failed", kReadModuleTemperature, ReadReply({0xF8, 0x00}), Text("错误")},
        {"a limit shows the marker as a number", kReadUpperLimit, ReadReply({0xF8, 0x00}), Text("-204.8")},
        {"hundredths", kReadTemperature001, ReadReply({0x00, 0x00, 0x09, 0xE5}), Text("25.33")},
        {"unsigned", kReadHardwareId, ReadReply({0xFF, 0xFF}), Text("65535")},
        {"43000 as the module reports it", kReadBaudRate, ReadReply({0x00, 0x08}), Position(8)},
        {"a position the list lacks", kReadBaudRate, ReadReply({0x00, 0x0C}), DecodedValue{}},
        {"stop bits use their own list", kReadStopBits, ReadReply({0x00, 0x03}), DecodedValue{}},
        {"type code 32", kReadSensorType, ReadReply({0x00, 0x20}), Position(19)},
        {"unknown type code", kReadSensorType, ReadReply({0x00, 0x0B}), unknownType},
        {"reset echo with the guard", kResetCommunication, AppendCRC({0x01, 0x06, 0x01, 0x09, 0xA5, 0x5A}), resetDone},
        {"reset echo without it", kResetCommunication, AppendCRC({0x01, 0x06, 0x01, 0x09, 0x00, 0x01}),
         DecodedValue{}},
        {"auto-send on", kReadAutoSend, ReadReply({0x00, 0x01}), switchedOn},
        {"a write's echo means nothing", kSetUpperLimit, AppendCRC({0x01, 0x06, 0x00, 0x3C, 0x00, 0x7B}),
         DecodedValue{}},
        {"three bytes: no position", kReadHardwareId, AppendCRC({0x01}), DecodedValue{}},
    };
    // Each case gets a fresh WorkingValues and a default WindowState, so no decoding sees what an
    // earlier case left behind.
    for (const Case& c : cases) {
        WorkingValues wv;
        EXPECT_EQ(DecodeValue(c.operation, c.reply, wv, WindowState{}), c.expected) << c.label;
    }
}

TEST(Operations, ExceptionReplies)
{
    // An exception reply sets the high bit of the function, so 03 becomes 83, and carries one
    // exception code byte. When that byte is missing, the line shows question marks in its place.
    EXPECT_TRUE(IsExceptionReply(AppendCRC({0x01, 0x83, 0x02})));
    EXPECT_EQ(ExceptionLine(AppendCRC({0x01, 0x83, 0x02})), "异常应答: 功能码 83, 异常码 02");
    EXPECT_EQ(ExceptionLine(AppendCRC({0x01, 0x83})), "异常应答: 功能码 83, 异常码 ??");
    // Three bytes: position 1 is the CRC, not a function.
    EXPECT_FALSE(IsExceptionReply(AppendCRC({0x01})));
    EXPECT_FALSE(IsExceptionReply(ReadReply({0x00, 0xFD})));
}

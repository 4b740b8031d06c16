// Reply bytes against the updates the window applies, one table per family of
// request codes. Every reply is a full frame with its CRC.

#include "DecoderTestSupport.h"

#include "module/ModuleRegisters.h"

#include <gtest/gtest.h>

namespace {

// Builds the three working values that a decoder reads and writes. WorkInt defaults to 0, so a
// table gives it only when a case checks that it survives, as with the 7 in the held values below.
WorkingValues Values(float nums, std::int32_t workLong, std::int16_t workInt = 0)
{
    WorkingValues wv;
    wv.Nums = nums;
    wv.WorkLong = workLong;
    wv.WorkInt = workInt;
    return wv;
}

// AcceptReply must take a frame only when the whole buffer ends in its matching CRC and holds at
// least three bytes. The three-byte frame of address plus CRC passes, while any two-byte input
// fails, even FF FF.
TEST(ReplyAcceptance, OnlyWholeFramesWithTheirCrc)
{
    const ByteArray good = ReadReply({0x00, 0xFD});
    ByteArray lowAltered = good;
    // The CRC goes low byte first, so the second-to-last byte is its low half, and flipping one
    // bit there must fail the check.
    lowAltered[lowAltered.size() - 2] ^= 0x01;
    ByteArray highAltered = good;
    // The last byte is the CRC's high half, and flipping its top bit tests the other end of the
    // checksum.
    highAltered.back() ^= 0x80;
    ByteArray swapped = good;
    // Swapping the two CRC bytes keeps both values but breaks their order, which the check must
    // notice.
    std::swap(swapped[swapped.size() - 2], swapped.back());
    ByteArray twoReplies = good;
    // Two good frames back to back: the trailing CRC covers only the second frame, so checking the
    // whole buffer rejects it.
    twoReplies.insert(twoReplies.end(), good.begin(), good.end());

    const struct {
        const char* label;
        ByteArray reply;
        bool accepted;
    } cases[] = {
        {"a read reply", good, true},
        {"three bytes: the address and its CRC", ThreeByteReply(), true},
        {"low CRC byte altered", lowAltered, false},
        {"high CRC byte altered", highAltered, false},
        {"CRC bytes swapped", swapped, false},
        {"two replies collected together", twoReplies, false},
        {"two bytes, though FF FF is the CRC of nothing", {0xFF, 0xFF}, false},
        {"one byte", {0x01}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AcceptReply(c.reply), c.accepted);
    }
}

TEST(ReplyDecoder, SignedTemperaturesAndLimits)
{
    // Codes 2, 11, 14, 15 and 31 read bytes 3 and 4 as a signed 16-bit value in tenths. 00 FD is
    // 253, shown as 25.3, and 00 FA is 250, shown as 25 with no trailing zero. Only codes 2 and 11
    // show 错误 for -2048 (F8 00), while codes 14, 15 and 31 show it as -204.8. Cases with
    // after-values confirm that the raw value lands in both Nums and WorkLong while WorkInt keeps
    // its 7.
    ExpectDecodes({
        {"code 2: 00 FD is 25.3, and byte_to_Integer leaves the value in WorkLong", 2, ReadReply({0x00, 0xFD}),
         Text("TC", "25.3"), Values(0, 0, 7), Values(253, 253, 7)},
        {"code 2: F8 00 marks a failed measurement", 2, ReadReply({0xF8, 0x00}), Text("TC", "错误"), {},
         Values(-2048, -2048)},
        {"code 2: F8 01 is a value", 2, ReadReply({0xF8, 0x01}), Text("TC", "-204.7")},
        {"code 2: FF FB is negative", 2, ReadReply({0xFF, 0xFB}), Text("TC", "-0.5")},
        {"code 2: 00 FA shows no decimal", 2, ReadReply({0x00, 0xFA}), Text("TC", "25")},
        {"code 2: bytes after the register are ignored", 2, ReadReply({0x00, 0xFD, 0x12, 0x34}), Text("TC", "25.3")},
        {"code 11 into NtcTemp", 11, ReadReply({0x01, 0x2C}), Text("NtcTemp", "30")},
        {"code 11: F8 00 marks a failed measurement", 11, ReadReply({0xF8, 0x00}), Text("NtcTemp", "错误")},
        {"code 14: F8 00 is a limit like any other", 14, ReadReply({0xF8, 0x00}), Text("Conversion_H", "-204.8"),
         {}, Values(-2048, -2048)},
        {"code 14: 80 00 is the lowest", 14, ReadReply({0x80, 0x00}), Text("Conversion_H", "-3276.8")},
        {"code 14: 7F FF is the highest", 14, ReadReply({0x7F, 0xFF}), Text("Conversion_H", "3276.7")},
        {"code 15 into Conversion_L", 15, ReadReply({0x00, 0xFA}), Text("Conversion_L", "25")},
        {"code 15: F8 00", 15, ReadReply({0xF8, 0x00}), Text("Conversion_L", "-204.8")},
        {"code 31 into tadjust", 31, ReadReply({0xFF, 0xF1}), Text("tadjust", "-1.5")},
        {"code 31: F8 00", 31, ReadReply({0xF8, 0x00}), Text("tadjust", "-204.8")},
    });
}

// Code 12 reads bytes 3 to 6 as a big-endian signed 32-bit value in hundredths, into WorkLong
// only. 00 00 09 E5 is 2533, shown as 25.33, and 09 C4 is 2500, shown as 25. Here the failure
// marker is -20480 (FF FF B0 00), and -2048 is an ordinary -20.48.
TEST(ReplyDecoder, HundredthsTemperature)
{
    ExpectDecodes({
        {"00 00 09 E5 is 25.33; Nums and WorkInt keep theirs", 12, ReadReply({0x00, 0x00, 0x09, 0xE5}),
         Text("tempdata", "25.33"), Values(1.5f, 0, 9), Values(1.5f, 2533, 9)},
        {"FF FF B0 00 marks a failed measurement", 12, ReadReply({0xFF, 0xFF, 0xB0, 0x00}), Text("tempdata", "错误"), {},
         Values(0, -20480)},
        {"7F FF FF FF is the highest", 12, ReadReply({0x7F, 0xFF, 0xFF, 0xFF}), Text("tempdata", "21474836.47")},
        {"80 00 00 00 is the lowest", 12, ReadReply({0x80, 0x00, 0x00, 0x00}), Text("tempdata", "-21474836.48")},
        {"FF FF FF FF", 12, ReadReply({0xFF, 0xFF, 0xFF, 0xFF}), Text("tempdata", "-0.01")},
        {"00 00 09 C4 shows no decimals", 12, ReadReply({0x00, 0x00, 0x09, 0xC4}), Text("tempdata", "25")},
        {"FF FF F8 00 (-2048) is a value here", 12, ReadReply({0xFF, 0xFF, 0xF8, 0x00}), Text("tempdata", "-20.48")},
    });
}

// Codes 8, 9 and 26 read bytes 3 and 4 as unsigned, so FF FF shows 65535 rather than the -1 the
// signed codes would give.
TEST(ReplyDecoder, UnsignedWords)
{
    ExpectDecodes({
        {"code 8: 01 2C", 8, ReadReply({0x01, 0x2C}), Text("random_ID", "300")},
        {"code 8: FF FF is 65535, not -1", 8, ReadReply({0xFF, 0xFF}), Text("random_ID", "65535")},
        {"code 9 into fhGPRSaddr", 9, ReadReply({0x00, 0x01}), Text("fhGPRSaddr", "1")},
        {"code 9: 80 00", 9, ReadReply({0x80, 0x00}), Text("fhGPRSaddr", "32768")},
        {"code 26: the auto-send interval", 26, ReadReply({0x00, 0x64}), Text("SNEDTIME", "100")},
        {"code 26: FF FF", 26, ReadReply({0xFF, 0xFF}), Text("SNEDTIME", "65535")},
    });
}

// Codes 6, 10, 36, 50 and 51 use byte 4 alone as a list position, ignore byte 3, and select
// nothing when the position is past the list's last entry. Code 7 instead maps a sensor type
// number to a position, for example 32 to 19 and 16 to 11. It falls back to position 0 for numbers
// it does not map.
TEST(ReplyDecoder, ListPositions)
{
    ExpectDecodes({
        {"code 6: protocol 2", 6, ReadReply({0x00, 0x01}), Select("protocol", 1)},
        {"code 6: byte 3 is ignored", 6, ReadReply({0x01, 0x00}), Select("protocol", 0)},
        {"code 6: a position protocol does not have", 6, ReadReply({0x00, 0x02}), Nothing()},
        {"code 10: 43000 as reported (the window's guard shows 9600)", 10, ReadReply({0x00, 0x08}), Select("bt", 8)},
        {"code 10: 115200, the last", 10, ReadReply({0x00, 0x0B}), Select("bt", 11)},
        {"code 10: 12 is past the end", 10, ReadReply({0x00, 0x0C}), Nothing()},
        {"code 10: byte 3 is ignored", 10, ReadReply({0x01, 0x05}), Select("bt", 5)},
        {"code 36: 1000HZ, the last", 36, ReadReply({0x00, 0x06}), Select("UP_speed1", 6)},
        {"code 36: 7 is past the end", 36, ReadReply({0x00, 0x07}), Nothing()},
        {"code 50: 2.0", 50, ReadReply({0x00, 0x02}), Select("usart_stop", 2)},
        {"code 50: 3 is past the end", 50, ReadReply({0x00, 0x03}), Nothing()},
        {"code 51: EVEN", 51, ReadReply({0x00, 0x02}), Select("usart_PS", 2)},
        {"code 51: 3 is past the end", 51, ReadReply({0x00, 0x03}), Nothing()},
        {"code 7: 32 is 0~15mV", 7, ReadReply({0x00, 0x20}), Select("IN_Type", 19)},
        {"code 7: 23 is N", 7, ReadReply({0x00, 0x17}), Select("IN_Type", 18)},
        {"code 7: 66 is 4~20mA", 7, ReadReply({0x00, 0x42}), Select("IN_Type", 29)},
        {"code 7: 16 is K, byte 3 is ignored", 7, ReadReply({0x01, 0x10}), Select("IN_Type", 11)},
        {"code 7: 11 is unknown and selects PT100", 7, ReadReply({0x00, 0x0B}), Select("IN_Type", 0)},
        {"code 7: 255 is unknown and selects PT100", 7, ReadReply({0x00, 0xFF}), Select("IN_Type", 0)},
    });
}

TEST(ReplyDecoder, ResetEchoAndLamp)
{
    // Code 4 confirms a reset only when the write echo carries kResetGuard in the register's
    // high-then-low byte order.
    const std::uint16_t guard = module::kResetGuard;
    // Exchanges the guard's two bytes, so this echo matches only if both bytes are compared in
    // their proper order.
    const std::uint16_t guardSwapped = static_cast<std::uint16_t>((guard << 8) | (guard >> 8));
    // Code 5 multiplies byte 4 by 255 to get the lamp colour, so 01 gives 0x0000FF (pure red) and
    // FF gives 65025. Byte 3 plays no part.
    ExpectDecodes({
        {"code 4: the echo carries the reset guard", 4, WriteEcho(module::kResetComm, guard), ResetConfirmed()},
        {"code 4: guard bytes swapped", 4, WriteEcho(module::kResetComm, guardSwapped), Nothing()},
        {"code 4: the restart guard", 4, WriteEcho(module::kResetComm, module::kRestartGuard), Nothing()},
        {"code 4: zero", 4, WriteEcho(module::kResetComm, 0), Nothing()},
        {"code 5: on is pure red", 5, ReadReply({0x00, 0x01}), Lamp(0x0000FF)},
        {"code 5: off is black", 5, ReadReply({0x00, 0x00}), Lamp(0x000000)},
        {"code 5: byte 3 is ignored", 5, ReadReply({0x01, 0x01}), Lamp(0x0000FF)},
        {"code 5: byte 4 times 255", 5, ReadReply({0x00, 0x02}), Lamp(510)},
        {"code 5: FF", 5, ReadReply({0x00, 0xFF}), Lamp(65025)},
    });
}

TEST(ReplyDecoder, CodesWithoutDecodingOnlyLog)
{
    // Every field is non-zero, so a code that decodes nothing must return no updates and leave all
    // three values as they were, whatever the frame holds. Code 13 sits between handled codes, so
    // the decoder cannot be treating the codes as a range.
    const WorkingValues held = Values(253, 2533, 7);
    ExpectDecodes({
        {"code 0: a write echo", 0, WriteEcho(module::kStationAddress, 5), Nothing(), held, held},
        {"code 0: a read reply", 0, ReadReply({0x00, 0xFD}), Nothing(), held, held},
        {"code 99", 99, ReadReply({0x00, 0xFD}), Nothing(), held, held},
        {"code 13, between known codes", 13, ReadReply({0x00, 0xFD}), Nothing(), held, held},
    });
}

// A reply without the positions a step needs: the step does nothing and its target
// keeps its value, while the steps that need no byte still run.
TEST(ReplyDecoder, StepRuleOnShortReplies)
{
    // Address plus CRC only: every data position from 3 on is missing. The read steps therefore
    // keep their targets, and the display steps show what the working values already held.
    const ByteArray three = ThreeByteReply();
    const WorkingValues held = Values(253, 2533, 7);
    // Holds -2048 in both Nums and WorkLong, as byte_to_Integer leaves them after an F8 00 reply,
    // so the short-frame cases can show how each code treats that marker.
    const WorkingValues failed = Values(-2048, -2048, 7);
    // 00 BF 40: position 1 is the CRC's low byte, with its high bit set; a three-byte
    // frame has no function byte, so this is not an exception reply.
    const ByteArray threeHighBit = {0x00, 0xBF, 0x40};
    // 01 03 04 00 F3 18: positions 3 to 5 are 00, then the CRC F3 18; position 6 is missing.
    const ByteArray sixBytes = AppendCRC({0x01, 0x03, 0x04, 0x00});
    // The six-byte case starts from WorkLong 0x000009E5. Bytes 3 to 5 (00 F3 18) replace its upper
    // three bytes, and the missing byte 6 leaves E5, giving 0x00F318E5 = 15931621, shown as
    // 159316.21. Code 7 selects position 0, as it does for an unmapped type number.
    ExpectDecodes({
        {"code 14 shows the tenths text of the previous Nums", 14, three, Text("Conversion_H", "25.3"), held, held},
        {"code 15 likewise", 15, three, Text("Conversion_L", "25.3"), held, held},
        {"code 31 likewise", 31, three, Text("tadjust", "25.3"), held, held},
        {"code 2 shows the previous Nums", 2, three, Text("TC", "25.3"), held, held},
        {"code 2 with a previous -2048 shows 错误", 2, three, Text("TC", "错误"), failed, failed},
        {"code 11 with a previous -2048 shows 错误", 11, three, Text("NtcTemp", "错误"), failed, failed},
        {"code 14 with a previous -2048 shows the value", 14, three, Text("Conversion_H", "-204.8"), failed, failed},
        {"code 14 on a three-byte frame with a high bit at position 1", 14, threeHighBit,
         Text("Conversion_H", "25.3"), held, held},
        {"code 12 shows the previous WorkLong", 12, three, Text("tempdata", "25.33"), held, held},
        {"code 12 after byte_to_Integer left -2048 in WorkLong", 12, three, Text("tempdata", "-20.48"), failed,
         failed},
        {"code 12 without byte 6 keeps the least significant byte", 12, sixBytes, Text("tempdata", "159316.21"),
         Values(0, 0x000009E5), Values(0, 0x00F318E5)},
        {"code 8 keeps its box", 8, three, Nothing(), held, held},
        {"code 9 keeps its box", 9, three, Nothing(), held, held},
        {"code 26 keeps its box", 26, three, Nothing(), held, held},
        {"code 6 keeps its list", 6, three, Nothing()},
        {"code 10 keeps its list", 10, three, Nothing()},
        {"code 36 keeps its list", 36, three, Nothing()},
        {"code 50 keeps its list", 50, three, Nothing()},
        {"code 51 keeps its list", 51, three, Nothing()},
        {"code 7 selects PT100", 7, three, Select("IN_Type", 0)},
        {"code 5 leaves the lamp", 5, three, Nothing()},
        {"code 4 shows no message", 4, three, Nothing()},
    });
}

// Modbus exception replies: nothing is decoded and no working value changes.
TEST(ReplyDecoder, ExceptionRepliesAreReportedNotDecoded)
{
    const WorkingValues held = Values(253, 2533, 7);
    // Position 19 is the 0~15mV entry that code 7 selects. The AD read cases run with it to show
    // that an exception reply is reported the same way whatever the window has selected.
    WindowState millivolts;
    millivolts.inTypePosition = 19;
    WindowState channel1High = millivolts;
    // adHigh adds a second window setting for the 32-bit channel read, which still yields only the
    // exception line.
    channel1High.adHigh = true;
    const ByteArray readException = AppendCRC({0x01, 0x83, 0x02});
    ExpectDecodes({
        {"a read (code 2)", 2, readException, ExceptionOnly("异常应答: 功能码 83, 异常码 02"), held, held},
        {"a set (code 0)", 0, AppendCRC({0x01, 0x86, 0x03}), ExceptionOnly("异常应答: 功能码 86, 异常码 03"), held,
         held},
        {"an AD read (code 60)", 60, readException, ExceptionOnly("异常应答: 功能码 83, 异常码 02"), held, held,
         millivolts},
        {"an AD read (code 61)", 61, AppendCRC({0x01, 0x84, 0x01}), ExceptionOnly("异常应答: 功能码 84, 异常码 01"),
         held, held, millivolts},
        {"channel 1, 32-bit (code 37)", 37, readException, ExceptionOnly("异常应答: 功能码 83, 异常码 02"), held, held,
         channel1High},
        {"the sensor type (code 7) selects nothing", 7, readException,
         ExceptionOnly("异常应答: 功能码 83, 异常码 02")},
        {"the lamp (code 5) stays", 5, readException, ExceptionOnly("异常应答: 功能码 83, 异常码 02")},
        {"the reset (code 4) is not confirmed", 4, AppendCRC({0x01, 0x86, 0x04}),
         ExceptionOnly("异常应答: 功能码 86, 异常码 04")},
        {"code 12, which would build WorkLong", 12, readException, ExceptionOnly("异常应答: 功能码 83, 异常码 02"),
         held, held},
        {"upper-case hex digits", 2, AppendCRC({0x01, 0xAB, 0x0C}), ExceptionOnly("异常应答: 功能码 AB, 异常码 0C")},
        {"a longer frame with the flag", 2, AppendCRC({0x01, 0x83, 0x02, 0x00, 0xFD}),
         ExceptionOnly("异常应答: 功能码 83, 异常码 02"), held, held},
        {"four bytes carry no exception code", 2, AppendCRC({0x01, 0x83}),
         ExceptionOnly("异常应答: 功能码 83, 异常码 ??"), held, held},
    });
}

// The working values live in the window and carry from one reply to the next.
TEST(ReplyDecoder, WorkingValuesCarryBetweenReplies)
{
    // One WorkingValues object goes to every call, as the window keeps it, so each three-byte
    // reply shows whatever the earlier replies left behind.
    WorkingValues wv;
    const WindowState ws;
    const ByteArray three = ThreeByteReply();

    // Code 2 sets Nums and WorkLong to 253, which the following code 14 and code 12 calls show as
    // 25.3 and 2.53.
    EXPECT_EQ(DecodeReplyFrame(ReadReply({0x00, 0xFD}), 2, wv, ws), Text("TC", "25.3"));
    EXPECT_EQ(DecodeReplyFrame(three, 14, wv, ws), Text("Conversion_H", "25.3"));
    // byte_to_Integer left 253 in WorkLong as well.
    EXPECT_EQ(DecodeReplyFrame(three, 12, wv, ws), Text("tempdata", "2.53"));

    // Replaces WorkLong with 2533, which the later three-byte code 12 reply shows as 25.33.
    EXPECT_EQ(DecodeReplyFrame(ReadReply({0x00, 0x00, 0x09, 0xE5}), 12, wv, ws), Text("tempdata", "25.33"));
    // Code 12 built WorkLong only: Nums still holds the temperature of code 2.
    EXPECT_EQ(DecodeReplyFrame(three, 15, wv, ws), Text("Conversion_L", "25.3"));
    EXPECT_EQ(DecodeReplyFrame(three, 12, wv, ws), Text("tempdata", "25.33"));

    // An exception reply in between changes nothing.
    EXPECT_EQ(DecodeReplyFrame(AppendCRC({0x01, 0x83, 0x02}), 2, wv, ws),
              ExceptionOnly("异常应答: 功能码 83, 异常码 02"));
    // After the exception reply Nums is still 253, so the short code 11 reply shows 25.3.
    EXPECT_EQ(DecodeReplyFrame(three, 11, wv, ws), Text("NtcTemp", "25.3"));
}

TEST(ReplyDecoder, ByteToIntegerReadsTwosComplement)
{
    // Each case gives the high byte a, the low byte B and the signed 16-bit value they form. 80 00
    // and 7F FF are the two ends of the range.
    const struct {
        std::uint8_t a;
        std::uint8_t B;
        std::int32_t value;
    } cases[] = {
        {0xF8, 0x00, -2048}, {0xFF, 0xFF, -1}, {0x80, 0x00, -32768}, {0x7F, 0xFF, 32767}, {0x01, 0x2C, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // WorkInt starts at 5, so the check shows byte_to_Integer writes only Nums and WorkLong,
        // with Nums as a float of the same value.
        WorkingValues wv = Values(0, 0, 5);
        byte_to_Integer(wv, c.a, c.B);
        EXPECT_EQ(wv, Values(static_cast<float>(c.value), c.value, 5));
    }
}

} // namespace

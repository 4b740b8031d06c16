/*
 * Tests how a reply is matched to the request that caused it. This covers the length expected from
 * the request's function and count, and the switch to the short exception length once the function
 * byte shows the exception flag. It also covers the checks that classify a received frame, and the
 * search for the reply inside a buffer that holds noise as well. Frames are built from hex text
 * with their CRC appended, and the helpers cut, join and damage frames to make the received
 * buffers.
 */
#include "module/ReplyFraming.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

ByteArray Frame(const std::string& hex)
{
    // The hex is split on spaces and closed with its CRC. Every text given here is well-formed
    // hex, so the result is dereferenced directly.
    return AppendCRC(*HexToBytes(hex, " "));
}

// The same frame with its last CRC byte altered.
ByteArray Corrupted(ByteArray frame)
{
    // Flipping the lowest bit changes the last CRC byte, so it no longer matches the bytes before
    // it.
    frame.back() ^= 0x01;
    return frame;
}

// A read reply is the address, function and byte count, plus 2 bytes per register and 2 CRC bytes.
// One register gives 3 + 2 + 2 = 7, two give 9, and 125 give 3 + 250 + 2 = 255. A write's reply is
// the 8-byte echo of the request. A count of 0 or over 125, another function, or a request without
// its CRC gives nullopt.
TEST(ReplyFraming, ExpectedLengthByFunctionAndCount)
{
    struct Case {
        const char* label;
        ByteArray request;
        std::optional<std::size_t> length;
    };
    const Case cases[] = {
        {"read of one register", Frame("01 03 00 28 00 01"), 7},
        {"read of two registers", Frame("01 03 02 A8 00 02"), 9},
        {"input read", Frame("01 04 00 00 00 01"), 7},
        {"write echo", Frame("01 06 00 1E 00 05"), 8},
        {"station 0 waits like any other", Frame("00 03 00 21 00 01"), 7},
        {"125 registers, the Modbus limit", Frame("01 03 00 00 00 7D"), 255},
        {"126 registers", Frame("01 03 00 00 00 7E"), std::nullopt},
        {"zero registers", Frame("01 03 00 00 00 00"), std::nullopt},
        {"another function", Frame("01 10 00 00 00 01"), std::nullopt},
        {"a request without its CRC", *HexToBytes("01 03 00 28 00 01", " "), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpectedReplyLength(c.request), c.length) << c.label;
}

TEST(ReplyFraming, LengthFollowsTheExceptionFlagOnceTheFunctionByteIsThere)
{
    // Before the function byte arrives, the normal length is assumed. The exception length applies
    // only when the received function is the request's own function with its high bit set.
    const ByteArray read = Frame("01 03 00 28 00 01");
    EXPECT_EQ(ReplyLengthFrom(read, {}), 7u);
    EXPECT_EQ(ReplyLengthFrom(read, {0x01}), 7u);
    EXPECT_EQ(ReplyLengthFrom(read, {0x01, 0x83}), kExceptionReplyLength);
    EXPECT_EQ(ReplyLengthFrom(read, {0x01, 0x84}), 7u) << "the flag on another function is no exception";
    EXPECT_EQ(ReplyLengthFrom(read, {0x01, 0x03}), 7u);
}

TEST(ReplyFraming, ChecksInOrder)
{
    const ByteArray read = Frame("01 03 00 28 00 01");
    const ByteArray write = Frame("01 06 00 1E 00 05");
    const ByteArray probe = Frame("00 03 00 00 00 05");
    struct Case {
        const char* label;
        const ByteArray& request;
        ByteArray reply;
        ReplyFault fault;
        std::optional<std::uint8_t> exceptionCode;
    };
    // A reply shorter than expected is Incomplete, and a longer one is WrongLength. An exception
    // reply passes with its code. Station 0 is matched like any other address: the probe's reply
    // from 00 is accepted, and the same bytes from 01 are WrongAddress.
    const Case cases[] = {
        {"the answer", read, Frame("01 03 02 00 FD"), ReplyFault::None, std::nullopt},
        {"an exception answers too", read, Frame("01 83 02"), ReplyFault::None, 0x02},
        {"the write's echo", write, Frame("01 06 00 1E 00 05"), ReplyFault::None, std::nullopt},
        {"the probe's answer from address 0", probe, Frame("00 03 0A 00 01 00 02 00 03 00 04 00 05"),
         ReplyFault::None, std::nullopt},
        {"the probe refused by address 0", probe, Frame("00 83 02"), ReplyFault::None, 0x02},
        {"nothing", read, {}, ReplyFault::Incomplete, std::nullopt},
        {"one byte short", read, ByteArray{0x01, 0x03, 0x02, 0x00, 0xFD, 0x00}, ReplyFault::Incomplete, std::nullopt},
        {"a byte too many", read, [] { auto f = Frame("01 03 02 00 FD"); f.push_back(0); return f; }(),
         ReplyFault::WrongLength, std::nullopt},
        {"bad CRC", read, Corrupted(Frame("01 03 02 00 FD")), ReplyFault::BadCrc, std::nullopt},
        {"bad CRC on an exception", read, Corrupted(Frame("01 83 02")), ReplyFault::BadCrc, std::nullopt},
        {"from another station", read, Frame("02 03 02 00 FD"), ReplyFault::WrongAddress, std::nullopt},
        {"another station's refusal", read, Frame("02 83 02"), ReplyFault::WrongAddress, std::nullopt},
        {"another function", read, Frame("01 04 02 00 FD"), ReplyFault::WrongFunction, std::nullopt},
        {"the flag on another function", read, Frame("01 84 02 00 FD"), ReplyFault::WrongFunction, std::nullopt},
        {"a byte count that is not 2n", read, Frame("01 03 03 00 FD"), ReplyFault::BadByteCount, std::nullopt},
        {"an echo of another register", write, Frame("01 06 00 1F 00 05"), ReplyFault::BadEcho, std::nullopt},
        {"an echo of another value", write, Frame("01 06 00 1E 00 06"), ReplyFault::BadEcho, std::nullopt},
        {"a read answer of the probe's length from another station", probe,
         Frame("01 03 0A 00 01 00 02 00 03 00 04 00 05"), ReplyFault::WrongAddress, std::nullopt},
    };
    for (const auto& c : cases) {
        const ReplyCheck check = CheckReply(c.request, c.reply);
        // The fault's text is printed as well, to name the fault actually found when it differs.
        EXPECT_EQ(check.fault, c.fault) << c.label << ": " << ReplyFaultText(check.fault);
        EXPECT_EQ(check.exceptionCode, c.exceptionCode) << c.label;
        EXPECT_EQ(check.isException(), c.exceptionCode.has_value()) << c.label;
    }
}

// Bytes from index from up to, but not including, index to. The range must lie within the frame.
ByteArray Part(const ByteArray& frame, std::size_t from, std::size_t to)
{
    return ByteArray(frame.begin() + static_cast<std::ptrdiff_t>(from), frame.begin() + static_cast<std::ptrdiff_t>(to));
}

// Concatenates the parts in order, to place noise before or after a frame.
ByteArray Joined(std::initializer_list<ByteArray> parts)
{
    ByteArray joined;
    for (const ByteArray& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

TEST(ReplyFraming, TheReplyIsFoundAmongNoise)
{
    using State = ReplyPlace::State;
    const ByteArray read = Frame("01 03 00 28 00 01");
    const ByteArray reply = Frame("01 03 02 00 F7");
    const ByteArray refusal = Frame("01 83 02");
    const ByteArray raw = Frame("01 11");
    const ByteArray rawReply = Frame("01 11 03 0A 0B 0C");
    struct Case {
        const char* label;
        const ByteArray& request;
        ByteArray received;
        bool ended;
        State state;
        std::size_t offset;
        std::size_t length;
    };
    // Offset and length locate the reply inside the received bytes. After one 00, the 7-byte reply
    // sits at offset 1; after the 8-byte late echo of the request, at offset 8. Awaiting asks for
    // more bytes. Missing comes only once reception has ended, and then points at the bytes to
    // blame, or at nothing when nothing arrived. With function 11, the reply is taken only after
    // reception ends and runs to the end of the bytes: 8 bytes from offset 1. Its refusal is still
    // found with the 5-byte exception length.
    const Case cases[] = {
        {"the reply alone", read, reply, false, State::Found, 0, 7},
        {"a 00 before it", read, Joined({{0x00}, reply}), false, State::Found, 1, 7},
        {"noise after it", read, Joined({reply, {0x00, 0x01}}), false, State::Found, 0, 7},
        {"noise that starts like it", read, Joined({{0x01, 0x03, 0x02}, reply}), false, State::Found, 3, 7},
        {"an exception after a 00", read, Joined({{0x00}, refusal}), false, State::Found, 1, 5},
        {"a late echo, then the reply", read, Joined({read, reply}), false, State::Found, 8, 7},
        {"part of it: more may come", read, Joined({{0x00}, Part(reply, 0, 5)}), false, State::Awaiting, 0, 0},
        {"part of it, ended: the part is to blame", read, Joined({{0x00}, Part(reply, 0, 5)}), true, State::Missing,
         1, 5},
        {"a bad CRC: another frame may still follow", read, Corrupted(reply), false, State::Awaiting, 0, 0},
        {"a bad CRC, ended: it is to blame", read, Joined({{0x00}, Corrupted(reply)}), true, State::Missing, 1, 7},
        {"nothing that starts like it, ended: the bytes as long as the reply", read, Joined({Frame("02 03 02 00 F7"), {0x00}}),
         true, State::Missing, 0, 7},
        {"nothing at all, ended", read, {}, true, State::Missing, 0, 0},
        {"another function's reply runs to the end, once it has ended", raw, Joined({{0x00}, rawReply}), true,
         State::Found, 1, 8},
        {"another function's reply is not looked for before", raw, Joined({{0x00}, rawReply}), false,
         State::Awaiting, 0, 0},
        {"another function refused after a 00", raw, Joined({{0x00}, Frame("01 91 01")}), true, State::Found, 1, 5},
    };
    for (const auto& c : cases) {
        const ReplyPlace place = LocateReply(c.request, c.received, c.ended);
        EXPECT_EQ(place.state, c.state) << c.label;
        EXPECT_EQ(place.offset, c.offset) << c.label;
        EXPECT_EQ(place.length, c.length) << c.label;
    }
}

} // namespace

// Modbus TCP framing: requests turned into MBAP frames, replies framed by their length
// and matched to their request, and the RTU frame a reply stands for. CRCs from
// pymodbus's computeCRC.

#include "codec/Mbap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

struct ToMbapCase {
    const char* label;
    ByteArray rtu;
    std::uint16_t transaction;
    std::optional<ByteArray> mbap;
};

// MbapFromRtu drops the last two bytes without checking them, which is why AA BB can stand in a
// CRC's place. It puts the transaction first, high byte first, then protocol 0 and a length
// counting unit and PDU. The station becomes the unit. Worked: the 8-byte read request of station
// 1 loses its CRC, and the 6 bytes left give length 00 06 and a 12-byte frame. A request needs
// station, function and CRC, so 4 bytes is the shortest that converts and 3 bytes are refused.
TEST(Mbap, RequestsLoseTheirCrcAndCarryTheStationAsUnit)
{
    const ToMbapCase cases[] = {
        {"read baud rate, station 1", {0x01, 0x03, 0x00, 0x1F, 0x00, 0x01, 0xB5, 0xCC}, 0x0001,
         ByteArray{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x1F, 0x00, 0x01}},
        {"station 0 stays unit 0, transaction high byte first", {0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18},
         0xA1B2, ByteArray{0xA1, 0xB2, 0x00, 0x00, 0x00, 0x06, 0x00, 0x03, 0x00, 0x00, 0x00, 0x05}},
        {"the last transaction before the wrap", {0x11, 0x06, 0x00, 0x25, 0x00, 0x00, 0x00, 0x00}, 0xFFFF,
         ByteArray{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x06, 0x11, 0x06, 0x00, 0x25, 0x00, 0x00}},
        {"address and function only", {0x05, 0x11, 0xAA, 0xBB}, 7, ByteArray{0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x05, 0x11}},
        {"no function", {0x05, 0xAA, 0xBB}, 7, std::nullopt},
        {"nothing", {}, 7, std::nullopt},
    };
    // An expected nullopt means the conversion has to be refused, not framed empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // optional compares by value, so a frame where a refusal is expected, or the reverse,
        // fails here.
        EXPECT_EQ(MbapFromRtu(c.rtu, c.transaction), c.mbap);
    }
}

// The longest PDU allowed is 253 bytes, so the length field tops out at 254 (unit plus PDU).
TEST(Mbap, ARequestAboveTheLongestPduIsRefused)
{
    ByteArray longest(2 + 254, 0x00); // unit, 253 PDU bytes, CRC
    // Puts a function code after the unit; the remaining bytes stay zero.
    longest[1] = 0x10;
    const auto framed = MbapFromRtu(longest, 1);
    ASSERT_TRUE(framed.has_value());
    // The frame's first 6 bytes come before the unit, and kMbapHeaderSize counts the unit too,
    // hence the minus one. 254 bytes of unit and PDU follow.
    EXPECT_EQ(framed->size(), kMbapHeaderSize - 1 + 254);
    // Bytes 4 and 5 are the length field, high byte first: 00 FE.
    EXPECT_EQ((*framed)[4], 0x00);
    EXPECT_EQ((*framed)[5], 254);
    // One more byte makes a 254-byte PDU, so the length would be 255 and the request is refused.
    longest.push_back(0x00);
    EXPECT_FALSE(MbapFromRtu(longest, 1).has_value());
}

// One row of the framing table: a byte stream as it has arrived, the state read at its start, and
// the frame size, which stays 0 unless the frame is Whole.
struct FramingCase {
    const char* label;
    ByteArray stream;
    MbapFrameState state;
    std::size_t size;
};

// The frame is Partial until the 6 bytes before the unit and then length-many bytes are in. A
// Whole frame is 6 + length bytes long. Any bytes behind it are left for the next call, so length
// 3 gives 9 even with a tenth byte present. NotModbus comes from the header alone: a nonzero
// protocol, a length under 2 (unit and function), or a length over 254 is refused. That is why 7
// bytes with length 255 are refused at once rather than waited on.
TEST(Mbap, AReplyIsFramedByItsLengthField)
{
    const FramingCase cases[] = {
        {"nothing yet", {}, MbapFrameState::Partial, 0},
        {"half a header", {0x00, 0x01, 0x00}, MbapFrameState::Partial, 0},
        {"a header without its PDU", {0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01}, MbapFrameState::Partial, 0},
        {"one byte short", {0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00}, MbapFrameState::Partial, 0},
        {"a whole read reply", {0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0x05},
         MbapFrameState::Whole, 11},
        {"a whole reply, the next one's start behind it",
         {0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x02, 0x00, 0x02, 0x00}, MbapFrameState::Whole, 9},
        {"an exception", {0x00, 0x09, 0x00, 0x00, 0x00, 0x03, 0x00, 0x83, 0x0B}, MbapFrameState::Whole, 9},
        {"another protocol", {0x00, 0x01, 0x00, 0x01, 0x00, 0x03, 0x01, 0x83, 0x02}, MbapFrameState::NotModbus, 0},
        {"a length without a function", {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01}, MbapFrameState::NotModbus, 0},
        {"a length beyond the longest PDU", {0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x01}, MbapFrameState::NotModbus, 0},
        {"a length in the high byte", {0x00, 0x01, 0x00, 0x00, 0x01, 0x05, 0x01}, MbapFrameState::NotModbus, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Only the start of the stream is read; the test never asks for a second frame.
        const MbapFrameAt at = MbapFrameAtStart(c.stream);
        EXPECT_EQ(at.state, c.state);
        // The size is checked for every state, so Partial and NotModbus must report 0.
        EXPECT_EQ(at.size, c.size);
    }
}

// One row of the matching table: a reply and whether it answers the request with transaction
// 0x0102 and unit 0x11.
struct MatchCase {
    const char* label;
    ByteArray reply;
    bool answers;
};

// A reply answers only when the transaction bytes match in order, both protocol bytes are zero and
// the unit byte equals the request's. The function is not compared, so an exception reply (83)
// still answers. Unit 0 is no wildcard. Six bytes stop before the unit and never answer.
TEST(Mbap, OnlyTheReplyOfTheSameTransactionProtocolAndUnitAnswers)
{
    // The request: transaction 0x0102, unit 0x11.
    const MatchCase cases[] = {
        {"the reply", {0x01, 0x02, 0x00, 0x00, 0x00, 0x05, 0x11, 0x03, 0x02, 0x00, 0x05}, true},
        {"an exception to it", {0x01, 0x02, 0x00, 0x00, 0x00, 0x03, 0x11, 0x83, 0x0B}, true},
        {"the transaction before", {0x01, 0x01, 0x00, 0x00, 0x00, 0x05, 0x11, 0x03, 0x02, 0x00, 0x05}, false},
        {"the transaction's bytes swapped", {0x02, 0x01, 0x00, 0x00, 0x00, 0x05, 0x11, 0x03, 0x02, 0x00, 0x05}, false},
        {"another protocol", {0x01, 0x02, 0x00, 0x01, 0x00, 0x05, 0x11, 0x03, 0x02, 0x00, 0x05}, false},
        {"another protocol, high byte", {0x01, 0x02, 0x01, 0x00, 0x00, 0x05, 0x11, 0x03, 0x02, 0x00, 0x05}, false},
        {"another unit", {0x01, 0x02, 0x00, 0x00, 0x00, 0x05, 0x12, 0x03, 0x02, 0x00, 0x05}, false},
        {"unit 0 for station 17", {0x01, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x03, 0x02, 0x00, 0x05}, false},
        {"a header cut short", {0x01, 0x02, 0x00, 0x00, 0x00, 0x05}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Transaction and unit are passed separately, so a swapped byte order has to fail.
        EXPECT_EQ(MbapAnswers(c.reply, 0x0102, 0x11), c.answers);
    }
}

// One row of the conversion back: an MBAP reply and the RTU frame, with CRC, it should become.
struct ToRtuCase {
    const char* label;
    ByteArray mbap;
    ByteArray rtu;
};

// RtuFromMbap keeps unit and PDU and drops transaction, protocol and length. It then appends the
// CRC, low byte first. Worked: the read reply of unit 1 becomes 01 03 02 00 05 followed by 78 47.
TEST(Mbap, AReplyComesBackAsTheRtuFrameItStandsFor)
{
    const ToRtuCase cases[] = {
        {"read reply", {0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0x05},
         {0x01, 0x03, 0x02, 0x00, 0x05, 0x78, 0x47}},
        {"gateway's exception 0B, station 0", {0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x83, 0x0B},
         {0x00, 0x83, 0x0B, 0x51, 0x37}},
        {"write echo", {0x00, 0x03, 0x00, 0x00, 0x00, 0x06, 0x11, 0x04, 0x00, 0xF7, 0x00, 0x01},
         {0x11, 0x04, 0x00, 0xF7, 0x00, 0x01, 0x82, 0xA8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The whole frame is compared, so a CRC in the wrong byte order fails.
        EXPECT_EQ(RtuFromMbap(c.mbap), c.rtu);
    }
}

} // namespace

namespace {

// The connection's side: requests numbered in turn, and only the outstanding
// request's reply taken, whatever arrives before or around it.
struct ClientCase {
    const char* label;
    std::vector<ByteArray> pieces; // as they arrive, after the request
    // Stays nullopt when no piece completed a reply that answers the request.
    std::optional<ByteArray> taken;
    std::vector<ByteArray> dropped; // whole, as they came, for the frame log
};

// Station 0x11's read of register 0x001F with its CRC. MbapClient frames it as unit 0x11, and the
// replies below are written against that.
const ByteArray kReadOfStation17{0x11, 0x03, 0x00, 0x1F, 0x00, 0x01, 0xB7, 0x5C};

// Pieces build up inside the client from one take call to the next. A reply is taken only once its
// frame is whole, as the byte-at-a-time and half-reply cases show. A frame for another transaction
// or unit is dropped whole and the stream goes on behind it. A frame of another protocol cannot be
// measured, so the whole buffer, including the real reply behind it, is dropped as one block.
TEST(MbapClient, TakesOnlyTheReplyToTheOutstandingRequest)
{
    // The request is transaction 1, unit 0x11.
    const ByteArray reply{0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x11, 0x03, 0x02, 0x00, 0x05};
    // The reply's unit and PDU, then its CRC, low byte first.
    const ByteArray rtu{0x11, 0x03, 0x02, 0x00, 0x05, 0xB9, 0x84};
    // Transaction 0, which this client has not used yet, since the first request is transaction 1.
    const ByteArray lateReply{0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x11, 0x03, 0x02, 0x00, 0x07};
    const ByteArray otherUnit{0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x12, 0x03, 0x02, 0x00, 0x05};
    const ByteArray otherProtocol{0x00, 0x01, 0x00, 0x07, 0x00, 0x05, 0x11, 0x03, 0x02, 0x00, 0x05};
    // Joins two frames as one TCP segment would carry them.
    const auto joined = [](ByteArray a, const ByteArray& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const ClientCase cases[] = {
        {"the reply at once", {reply}, rtu, {}},
        {"the reply a byte at a time", {{0x00}, {0x01, 0x00}, {0x00, 0x00, 0x05, 0x11}, {0x03, 0x02, 0x00}, {0x05}}, rtu, {}},
        {"a late reply to another transaction first", {lateReply, reply}, rtu, {lateReply}},
        {"a late reply and the reply in one segment", {joined(lateReply, reply)}, rtu, {lateReply}},
        {"only a reply to another transaction", {lateReply}, std::nullopt, {lateReply}},
        {"only a reply from another unit", {otherUnit}, std::nullopt, {otherUnit}},
        {"a frame of another protocol, and no length to go by", {joined(otherProtocol, reply)}, std::nullopt,
         {joined(otherProtocol, reply)}},
        {"half the reply", {ByteArray(reply.begin(), reply.begin() + 8)}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh client for each case, so its first request is transaction 1.
        MbapClient client;
        ASSERT_TRUE(client.request(kReadOfStation17).has_value());
        std::optional<ByteArray> taken;
        for (const ByteArray& piece : c.pieces) {
            // take returns nothing until a matching reply is whole, so only a result that has
            // arrived is kept.
            if (auto got = client.take(piece))
                taken = got;
        }
        EXPECT_EQ(taken, c.taken);
        // takeDropped hands over what has been dropped and empties the list, which the next line
        // checks.
        EXPECT_EQ(client.takeDropped(), c.dropped);
        EXPECT_TRUE(client.takeDropped().empty()) << "each dropped frame is told once";
    }
}

// Transaction ids start at 1 and rise by one for each request that gets framed. Only the latest
// request, 3, is awaited; requests 1 and 2 are not.
TEST(MbapClient, TransactionsIncreaseAndAnAnsweredRequestIsNotAnsweredTwice)
{
    MbapClient client;
    for (std::uint16_t expected = 1; expected <= 3; ++expected) {
        const auto framed = client.request(kReadOfStation17);
        ASSERT_TRUE(framed.has_value());
        // The transaction is the frame's first two bytes, high byte first.
        EXPECT_EQ((*framed)[0] << 8 | (*framed)[1], expected);
    }
    const ByteArray replyTo3{0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x11, 0x83, 0x0B};
    EXPECT_TRUE(client.take(replyTo3).has_value());
    // The same frame again (a gateway that repeats itself) answers nothing.
    EXPECT_FALSE(client.take(replyTo3).has_value());
    // The repeated frame is reported once among the dropped frames; the answered one is not.
    EXPECT_EQ(client.takeDropped(), std::vector<ByteArray>{replyTo3});
    // A request too short to frame takes no transaction id.
    EXPECT_FALSE(client.request({0x11, 0x03}).has_value());
    // The id goes from 3 to 4, so the refused request took none. Only the low byte is checked.
    EXPECT_EQ((*client.request(kReadOfStation17))[1], 4);
}

// Requests take ids 1 to 0xFFFF in turn; the next one wraps to 0.
TEST(MbapClient, TheTransactionIdWrapsAfter65535)
{
    MbapClient client;
    // Every request is the same valid frame, so each one takes an id and the results can go
    // unchecked.
    for (int i = 0; i < 0xFFFF; ++i)
        client.request(kReadOfStation17);
    const auto wrapped = client.request(kReadOfStation17);
    ASSERT_TRUE(wrapped.has_value());
    // After the wrap the id is 0, and a reply with transaction 0 is still taken, as the next line
    // shows.
    EXPECT_EQ((*wrapped)[0], 0x00);
    EXPECT_EQ((*wrapped)[1], 0x00);
    EXPECT_TRUE(client.take({0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x11, 0x83, 0x0B}).has_value());
}

} // namespace

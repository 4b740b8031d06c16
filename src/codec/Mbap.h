#pragma once
// Modbus TCP's framing: an MBAP header (transaction id, protocol id 0, the length of
// what follows, the unit id) before the PDU, and no CRC. A Modbus TCP gateway takes a
// request framed so and puts it on its RTU bus as the frame it stands for; the unit id
// is the station address. Plain C++.

#include "codec/FrameCodec.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Transaction (2), protocol (2), length (2), unit (1).
constexpr std::size_t kMbapHeaderSize = 7;
// The longest PDU Modbus allows (253) with the unit before it.
constexpr std::uint16_t kMbapMostLength = 254;

// An RTU frame (address, PDU, CRC) as the MBAP frame of that transaction: the CRC is
// left out, the address becomes the unit id. Nothing for a frame too short to hold an
// address, a function and a CRC.
std::optional<ByteArray> MbapFromRtu(const ByteArray& rtu, std::uint16_t transaction);

// The RTU frame an MBAP frame stands for: unit id, PDU, and the CRC computed over them.
ByteArray RtuFromMbap(const ByteArray& mbap);

// What the start of a stream of bytes holds.
enum class MbapFrameState {
    Partial,   // not yet a whole frame: wait for more
    Whole,     // a whole frame of `size` bytes
    NotModbus, // a header no Modbus TCP peer sends: the stream cannot be followed
};

struct MbapFrameAt {
    MbapFrameState state = MbapFrameState::Partial;
    std::size_t size = 0; // Whole: header and PDU
};

// Frames the stream by the header's length field.
MbapFrameAt MbapFrameAtStart(const ByteArray& stream);

// Whether a whole MBAP frame is the reply to the request of that transaction and unit:
// another transaction id, a protocol id other than 0, or another unit is a stray frame.
bool MbapAnswers(const ByteArray& reply, std::uint16_t transaction, std::uint8_t unit);

// The client's side of a connection to a gateway, one request outstanding at a time:
// each request gets the next transaction id, and of the frames that come back only the
// reply to the outstanding request is taken, as the RTU frame it stands for. Any other
// frame (a late reply to an earlier request, another protocol, another unit) is
// dropped, as a stray frame is on a serial line.
class MbapClient {
public:
    // The MBAP frame of an RTU request, under the next transaction id, which becomes
    // the outstanding one. Nothing (and no transaction used) for a frame too short.
    std::optional<ByteArray> request(const ByteArray& rtu);

    // Bytes from the connection, in any pieces. The outstanding request's reply once it
    // is whole (the request is then answered); nothing before that.
    std::optional<ByteArray> take(const ByteArray& bytes);

    // The frames dropped since the last call, as they came: strays, and the rest of a
    // stream that could not be followed.
    std::vector<ByteArray> takeDropped();
    // Whether a request waits for its reply.
    bool awaiting() const { return outstandingUnit_.has_value(); }

private:
    std::uint16_t lastTransaction_ = 0;
    std::optional<std::uint8_t> outstandingUnit_; // nothing once answered
    ByteArray stream_;
    std::vector<ByteArray> dropped_;
};

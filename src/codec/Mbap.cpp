/*
 * Converts between Modbus RTU frames and MBAP-framed Modbus TCP frames, and follows the byte
 * stream coming back from a gateway. MbapClient::request frames an RTU request under the next
 * transaction id and records its unit. MbapClient::take cuts whole frames off the front of the
 * stream by their header length, and returns as RTU, with a new CRC, the one frame that
 * MbapAnswers matches to that transaction and unit. Any other frame is held for takeDropped.
 */
#include "Mbap.h"

namespace {

std::uint16_t WordAt(const ByteArray& bytes, std::size_t at)
{
    // Big-endian word: bytes 0x12, 0x34 give 0x1234.
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

} // namespace

std::optional<ByteArray> MbapFromRtu(const ByteArray& rtu, std::uint16_t transaction)
{
    constexpr std::size_t kCrcSize = 2;
    // Address and function at least; the longest PDU, and no more.
    if (rtu.size() < 2 + kCrcSize || rtu.size() - kCrcSize > kMbapMostLength)
        return std::nullopt;
    // Address plus PDU, which is what the MBAP length counts: an 8-byte RTU read request gives 6,
    // and so a 12-byte MBAP frame.
    const auto length = static_cast<std::uint16_t>(rtu.size() - kCrcSize);
    ByteArray mbap{static_cast<std::uint8_t>(transaction >> 8), static_cast<std::uint8_t>(transaction & 0xFF), 0, 0,
                   static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
    mbap.insert(mbap.end(), rtu.begin(), rtu.end() - kCrcSize);
    return mbap;
}

// The frame must hold at least kMbapHeaderSize bytes; take only passes frames MbapFrameAtStart
// found whole, which are at least 8 bytes.
ByteArray RtuFromMbap(const ByteArray& mbap)
{
    // The unit id (the 7th header byte) is the RTU frame's address.
    return AppendCRC(ByteArray(mbap.begin() + kMbapHeaderSize - 1, mbap.end()));
}

MbapFrameAt MbapFrameAtStart(const ByteArray& stream)
{
    if (stream.size() < kMbapHeaderSize)
        return {};
    const std::uint16_t protocol = WordAt(stream, 2);
    const std::uint16_t length = WordAt(stream, 4);
    // The length counts the unit and the PDU: a function code at least.
    if (protocol != 0 || length < 2 || length > kMbapMostLength)
        return {MbapFrameState::NotModbus, 0};
    // Six header bytes before the unit, then length bytes: a length of 6 gives 12.
    const std::size_t size = kMbapHeaderSize - 1 + length;
    if (stream.size() < size)
        return {};
    return {MbapFrameState::Whole, size};
}

bool MbapAnswers(const ByteArray& reply, std::uint16_t transaction, std::uint8_t unit)
{
    return reply.size() >= kMbapHeaderSize && WordAt(reply, 0) == transaction && WordAt(reply, 2) == 0 &&
           reply[6] == unit;
}

std::optional<ByteArray> MbapClient::request(const ByteArray& rtu)
{
    // Wraps from 0xFFFF to 0, as every Modbus TCP client does.
    const auto transaction = static_cast<std::uint16_t>(lastTransaction_ + 1);
    std::optional<ByteArray> framed = MbapFromRtu(rtu, transaction);
    if (!framed)
        return std::nullopt;
    // A new request made while one still waits replaces it, so the older reply then arrives as a
    // stray.
    lastTransaction_ = transaction;
    outstandingUnit_ = rtu[0];
    return framed;
}

std::optional<ByteArray> MbapClient::take(const ByteArray& bytes)
{
    stream_.insert(stream_.end(), bytes.begin(), bytes.end());
    for (;;) {
        const MbapFrameAt at = MbapFrameAtStart(stream_);
        if (at.state == MbapFrameState::Partial)
            return std::nullopt;
        if (at.state == MbapFrameState::NotModbus) {
            // No length to go by: nothing after it can be framed either.
            dropped_.push_back(std::move(stream_));
            // Puts the moved-from vector into a known empty state.
            stream_.clear();
            return std::nullopt;
        }
        const ByteArray frame(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(at.size));
        stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(at.size));
        // A stray is dropped and the loop goes on, so a reply behind it in the same chunk is still
        // found. Bytes after the reply stay in stream_ for the next call.
        if (outstandingUnit_ && MbapAnswers(frame, lastTransaction_, *outstandingUnit_)) {
            outstandingUnit_.reset();
            return RtuFromMbap(frame);
        }
        dropped_.push_back(frame);
    }
}

std::vector<ByteArray> MbapClient::takeDropped()
{
    std::vector<ByteArray> dropped;
    // Leaves dropped_ empty, so each frame is handed out only once.
    dropped.swap(dropped_);
    return dropped;
}

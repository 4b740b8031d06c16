#include "ReplyFraming.h"

#include "ModuleRegisters.h"

#include <algorithm>

namespace {

// Address, function, two words and the two CRC bytes.
constexpr std::size_t kRequestLength = 8;    // with its CRC
constexpr std::uint16_t kMostRegisters = 125; // Modbus limit of one read

// Big-endian; the caller keeps position + 1 inside the frame.
std::uint16_t WordAt(const ByteArray& frame, std::size_t position)
{
    return static_cast<std::uint16_t>(frame[position] << 8 | frame[position + 1]);
}

} // namespace

// Example: a read of 10 registers expects 5 + 20 = 25 bytes. A write expects its own 8 bytes back.
// A count of 0 or above 125, a frame not exactly 8 bytes long, or another function gives nothing.
std::optional<std::size_t> ExpectedReplyLength(const ByteArray& request)
{
    if (request.size() != kRequestLength)
        return std::nullopt;
    switch (request[1]) {
    case module::kReadHolding:
    case module::kReadInput: {
        const std::uint16_t count = WordAt(request, 4);
        if (count == 0 || count > kMostRegisters)
            return std::nullopt;
        return 5 + 2 * std::size_t{count};
    }
    case module::kWriteSingle:
        return kRequestLength;
    default:
        return std::nullopt;
    }
}

std::optional<std::size_t> ReplyLengthFrom(const ByteArray& request, const ByteArray& firstBytes)
{
    const auto normal = ExpectedReplyLength(request);
    if (!normal)
        return std::nullopt;
    // Two bytes are enough to tell a refusal, so a caller can stop at 5 bytes even while the
    // normal answer would be longer.
    if (firstBytes.size() >= 2 && firstBytes[1] == (request[1] | module::kExceptionFlag))
        return kExceptionReplyLength;
    return normal;
}

ReplyCheck CheckReply(const ByteArray& request, const ByteArray& reply)
{
    // A request with no expected length also reports Incomplete, since the length is checked
    // first.
    const auto expected = ReplyLengthFrom(request, reply);
    if (!expected || reply.size() < *expected)
        return {ReplyFault::Incomplete, std::nullopt};
    if (reply.size() > *expected)
        return {ReplyFault::WrongLength, std::nullopt};
    // The length here equals the expected one, at most 5 + 250 bytes, so the cast to int16 keeps
    // it.
    if (!CheckFrameCRC(reply, static_cast<std::int16_t>(reply.size())))
        return {ReplyFault::BadCrc, std::nullopt};
    if (reply[0] != request[0])
        return {ReplyFault::WrongAddress, std::nullopt};

    const std::uint8_t function = request[1];
    // A refusal answers the request: no fault, with the exception code from byte 2, once its
    // length and CRC have passed.
    if (reply[1] == (function | module::kExceptionFlag))
        return {ReplyFault::None, reply[2]};
    if (reply[1] != function)
        return {ReplyFault::WrongFunction, std::nullopt};

    if (function == module::kWriteSingle) {
        // Register and value, bytes 2 to 5, must match the request; the CRC has already been
        // checked.
        const bool echoed = std::equal(request.begin() + 2, request.begin() + 6, reply.begin() + 2);
        return {echoed ? ReplyFault::None : ReplyFault::BadEcho, std::nullopt};
    }
    // Example: a read of 10 registers needs byte count 20 at position 2.
    const std::size_t byteCount = 2 * std::size_t{WordAt(request, 4)};
    return {reply[2] == byteCount ? ReplyFault::None : ReplyFault::BadByteCount, std::nullopt};
}

ReplyPlace LocateReply(const ByteArray& request, const ByteArray& received, bool ended)
{
    using State = ReplyPlace::State;
    const auto normal = ExpectedReplyLength(request);
    // A request of unknown length is searched only once the reply has ended. Until then the result
    // is Awaiting, the ReplyPlace default.
    if (!normal && !ended)
        return {};
    if (request.size() < 2) // no address and function to look for
        return {State::Missing, 0, received.size()};
    constexpr std::size_t kShortestFrame = 4; // address, function, CRC
    const std::uint8_t address = request[0];
    const std::uint8_t function = request[1];
    const std::uint8_t refusal = function | module::kExceptionFlag;
    const std::size_t size = received.size();

    std::optional<ReplyPlace> blamed; // the first start with its function byte
    // Each offset is tried as a frame start, so leading noise is skipped; the first start that
    // checks wins.
    for (std::size_t at = 0; at + 1 < size; ++at) {
        const std::uint8_t second = received[at + 1];
        if (received[at] != address || (second != function && second != refusal))
            continue;
        // A refusal is 5 bytes. An answer of unknown length runs to the end of what arrived.
        const std::size_t length = second == refusal ? kExceptionReplyLength : normal.value_or(size - at);
        if (size - at < length) {
            // A frame still arriving: one found inside or after it may be a piece of
            // its data that happens to check (an exception frame among registers).
            if (!ended)
                return {};
            if (!blamed)
                blamed = ReplyPlace{State::Missing, at, size - at};
            continue;
        }
        // A candidate shorter than address, function and CRC is never accepted, even if the length
        // fell out of the received size.
        if (length >= kShortestFrame &&
            CheckFrameCRC(ByteArray(received.begin() + static_cast<std::ptrdiff_t>(at),
                                    received.begin() + static_cast<std::ptrdiff_t>(at + length)),
                          static_cast<std::int16_t>(length)))
            return {State::Found, at, length};
        // Only the first failed start is kept, so the blame points at the earliest frame-like
        // bytes.
        if (!blamed)
            blamed = ReplyPlace{State::Missing, at, length};
    }
    // A frame nobody asked for (a late echo, another station's) may come before the
    // answer: until the reply ends, the answer may still follow.
    if (!ended)
        return {};
    if (blamed)
        return *blamed;
    // With no start at all, the blame covers the bytes from 0, capped at the normal length.
    // Example: 3 bytes heard for an 8-byte answer gives Missing at 0 with length 3.
    return {State::Missing, 0, normal ? std::min(size, *normal) : size};
}

const char* ReplyFaultText(ReplyFault fault)
{
    switch (fault) {
    case ReplyFault::None:
        return "answer";
    case ReplyFault::Incomplete:
        return "incomplete reply";
    case ReplyFault::WrongLength:
        return "reply of the wrong length";
    case ReplyFault::BadCrc:
        return "bad CRC";
    case ReplyFault::WrongAddress:
        return "reply from the wrong address";
    case ReplyFault::WrongFunction:
        return "reply with the wrong function";
    case ReplyFault::BadByteCount:
        return "reply with the wrong byte count";
    case ReplyFault::BadEcho:
        return "write echo that does not match";
    }
    // Reached only for a value outside the listed faults.
    return "bad reply";
}

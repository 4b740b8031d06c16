/*
 * Builds the working values from reply bytes one position at a time. Every step reads through
 * ReplyByte, so a position past the end of the reply leaves its part of the target as it was.
 * WithByte and PutByte replace a single byte of an integer, which lets the signed 16-bit and
 * 32-bit steps build their values byte by byte. byte_to_Integer is the one step that writes Nums
 * and WorkLong together.
 */
#include "ReplyValues.h"

#include <type_traits>

namespace {

// Replaces byte index (0 = least significant) of a working value.
template <typename Int>
Int WithByte(Int value, int index, std::uint8_t b)
{
    using Unsigned = std::make_unsigned_t<Int>;
    // Example: index 1 gives shift 8 and mask 0xFF00, so 0x1234 with byte 0xAB becomes 0xAB34.
    const int shift = 8 * index;
    const Unsigned mask = static_cast<Unsigned>(Unsigned{0xFF} << shift);
    const Unsigned bits = static_cast<Unsigned>((static_cast<Unsigned>(value) & ~mask) | (Unsigned{b} << shift));
    return static_cast<Int>(bits);
}

template <typename Int>
void PutByte(const ByteArray& reply, std::size_t position, Int& target, int index)
{
    if (const auto b = ReplyByte(reply, position))
        target = WithByte(target, index, *b);
}

} // namespace

bool operator==(const DecodedValue& a, const DecodedValue& b)
{
    // Every one of the six fields must match for two values to be equal.
    return a.text == b.text && a.signal == b.signal && a.listPosition == b.listPosition &&
           a.unknownTypeCode == b.unknownTypeCode &&
           a.switchState == b.switchState && a.resetConfirmed == b.resetConfirmed;
}

std::optional<std::uint8_t> ReplyByte(const ByteArray& reply, std::size_t position)
{
    if (position >= reply.size())
        return std::nullopt;
    return reply[position];
}

void byte_to_Integer(WorkingValues& wv, std::uint8_t a, std::uint8_t B)
{
    // Example: a = 0xFF, B = 0x38 gives 65336, then 65336 - 65536 = -200, and Nums becomes -200.
    wv.WorkLong = a;
    wv.WorkLong = a * 256 + B;
    if (a >= 128)
        wv.WorkLong -= 65536;
    wv.Nums = static_cast<float>(wv.WorkLong);
}

void NumsFromReply(const ByteArray& reply, WorkingValues& wv)
{
    const auto high = ReplyByte(reply, 3);
    const auto low = ReplyByte(reply, 4);
    // Both bytes are required; with either missing, Nums and WorkLong keep their earlier values.
    if (high && low)
        byte_to_Integer(wv, *high, *low);
}

void UnsignedWordFromReply(const ByteArray& reply, WorkingValues& wv)
{
    if (const auto high = ReplyByte(reply, 3))
        wv.WorkLong = *high;
    // A reply with byte 4 has byte 3, so WorkLong holds a byte here and cannot overflow.
    if (const auto low = ReplyByte(reply, 4))
        wv.WorkLong = wv.WorkLong * 256 + *low;
}

void SignedWordFromReply(const ByteArray& reply, WorkingValues& wv)
{
    // A reply ending at position 3 sets only the high byte, leaving the low byte from the previous
    // reply.
    PutByte(reply, 4, wv.WorkInt, 0);
    PutByte(reply, 3, wv.WorkInt, 1);
}

void SignedLongFromReply(const ByteArray& reply, WorkingValues& wv)
{
    // Example: bytes FF FF B0 00 at positions 3 to 6 give -20480. A reply ending at position 4
    // replaces only the top two bytes.
    PutByte(reply, 6, wv.WorkLong, 0);
    PutByte(reply, 5, wv.WorkLong, 1);
    PutByte(reply, 4, wv.WorkLong, 2);
    PutByte(reply, 3, wv.WorkLong, 3);
}

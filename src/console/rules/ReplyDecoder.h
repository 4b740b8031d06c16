#pragma once
// What a module reply means for the window. Plain C++: the window takes the bytes,
// asks AcceptReply, calls DecodeReplyFrame with the pending request code, applies the
// returned updates to its controls by name, and then logs the receive line (and the
// exception line, if any).
//
// Reply positions count from 0 over the whole reply, CRC included: a read reply holds
// its first register in positions 3 (high) and 4 (low), a write echo its value in 4
// and 5. Each decoding step stands alone: a step that needs a position the reply does
// not have does nothing, and what it would have set keeps its value.

#include "codec/FrameCodec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The window's working values. They keep their contents from one reply to the next,
// so a short reply builds on what the previous one left.
struct WorkingValues {
    float Nums = 0;
    std::int32_t WorkLong = 0;
    std::int16_t WorkInt = 0;
};

// The window state the decoding depends on, read at decoding time.
struct WindowState {
    int inTypePosition = -1; // IN_Type's selected position, -1 for none
    bool adHigh = false;     // AD_High ("32位") ticked
};

// What the window applies, in this order: texts, selections, lamp, the reset message
// (before the receive line), then the receive line and exceptionLine.
struct ReplyUpdates {
    std::vector<std::pair<std::string, std::string>> texts; // control name -> new text, in order
    std::vector<std::pair<std::string, int>> selections;    // list name -> position, only positions the list has
    std::optional<std::uint32_t> lampColour;                 // autosenden fill, 0x00BBGGRR
    bool resetConfirmed = false;                             // show "复位成功" before the monitor line
    std::optional<std::string> exceptionLine;                // logged after the receive line
};

// At least two bytes, and the last two are the CRC of the others. Anything else is
// dropped without a trace. A block longer than a 16-bit count is never a reply.
bool AcceptReply(const ByteArray& reply);

// Decodes an accepted reply by the pending request code. Codes without a decoding
// (0, writes and actions; any unknown code) give no updates.
//
// A reply whose function byte (position 1, in a frame of at least four bytes) has
// its high bit set is a Modbus exception: nothing is decoded and no working value
// changes; exceptionLine says "异常应答: 功能码 83, 异常码 02". A four-byte frame
// carries no exception code and shows "??" in its place. A three-byte frame has no
// function byte (position 1 is its CRC) and is decoded like any other short reply.
//
// The bt list gets position 8 ("43000") as the module reports it; the window's own
// guard on bt turns it into 5 ("9600").
ReplyUpdates DecodeReplyFrame(const ByteArray& reply, std::int32_t code, WorkingValues& wv, const WindowState& ws);

// ---- Steps that build the working values, shared with the analog readings. ----
// Each does nothing for a position the reply does not have.

// The byte at a reply position, or nothing when the reply is shorter.
std::optional<std::uint8_t> ReplyByte(const ByteArray& reply, std::size_t position);

// The signed value of a (high) and B (low) in Nums, and left in WorkLong as well.
void byte_to_Integer(WorkingValues& wv, std::uint8_t a, std::uint8_t B);

// Positions 3 (high) and 4 (low) into Nums and WorkLong through byte_to_Integer;
// nothing unless both exist.
void NumsFromReply(const ByteArray& reply, WorkingValues& wv);

// Unsigned 16-bit: WorkLong <- byte 3, then WorkLong <- WorkLong * 256 + byte 4.
void UnsignedWordFromReply(const ByteArray& reply, WorkingValues& wv);

// Signed 16-bit in WorkInt: byte 4 into its low byte, then byte 3 into its high byte.
void SignedWordFromReply(const ByteArray& reply, WorkingValues& wv);

// Signed 32-bit in WorkLong, one byte at a time: byte 6 least significant, then 5, 4,
// and byte 3 most significant.
void SignedLongFromReply(const ByteArray& reply, WorkingValues& wv);

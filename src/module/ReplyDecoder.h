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

#include "ReplyValues.h"
#include "codec/FrameCodec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// At least three bytes (one byte of message and its CRC), and the last two are the
// CRC of the others. Anything else is dropped without a trace. A block longer than a
// 16-bit count is never a reply.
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

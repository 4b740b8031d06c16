#pragma once
// What a module reply means, by the operation that asked for it. Plain C++. The
// window's reply table (src/console/rules/WindowReplies.h) picks the operation by its
// request code and shows the value in its controls; the command-line tool decodes the
// reply to the operation it sent.
//
// Reply positions count from 0 over the whole reply, CRC included: a read reply holds
// its first register in positions 3 (high) and 4 (low), a write echo its value in 4
// and 5. Each decoding step stands alone: a step that needs a position the reply does
// not have does nothing, and what it would have set stays empty or keeps its value.

#include "Operations.h"
#include "ReplyValues.h"
#include "codec/FrameCodec.h"

#include <string>

// A frame whose function byte (position 1, in a frame of at least four bytes) has its
// high bit set: a Modbus exception. A three-byte frame has no function byte (position
// 1 is its CRC).
bool IsExceptionReply(const ByteArray& reply);

// "异常应答: 功能码 83, 异常码 02" for an exception reply. A four-byte frame carries no
// exception code and shows "??" in its place.
std::string ExceptionLine(const ByteArray& reply);

// Decodes a reply whose CRC is good as the answer to `operation`. An exception reply
// is not decoded here (see IsExceptionReply). The baud-rate list's position 8
// ("43000") comes as the module reports it; whoever shows it applies
// value_lists::GuardedBaudPosition.
DecodedValue DecodeValue(const module::Operation& operation, const ByteArray& reply, WorkingValues& wv,
                         const WindowState& ws);

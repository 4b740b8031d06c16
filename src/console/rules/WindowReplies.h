#pragma once
// The window's reply table: which control shows what the reply awaited by the pending
// request code PendingCmd means. The reply is to the operation of the button that set
// the code (CommandTable.h). Plain C++: the window takes the bytes, asks AcceptReply,
// calls DecodeReplyFrame with PendingCmd, applies the returned updates to its controls
// by name, and then logs the receive line (and the exception line, if any). The
// meaning of the bytes is the module's (module/ReplyDecoder.h).

#include "codec/FrameCodec.h"
#include "module/ReplyValues.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the window applies, in this order: texts, selections, lamp, the reset message
// (before the receive line), then the receive line and exceptionLine.
struct ReplyUpdates {
    std::vector<std::pair<std::string, std::string>> texts; // control name -> new text, in order
    std::vector<std::pair<std::string, int>> selections;    // list name -> position, only positions the list has
    std::optional<std::uint32_t> lampColour;                 // autosenden fill, 0x00BBGGRR
    bool resetConfirmed = false;                             // show "复位成功" before the monitor line
    std::optional<std::string> exceptionLine;                // logged after the receive line
};

// At least three bytes (one byte of message and its CRC), and the last two are the
// CRC of the others (CheckFrameCRC with the reply's 16-bit count). Anything else is
// dropped without a trace. A block longer than a 16-bit count is never a reply.
bool AcceptReply(const ByteArray& reply);

// The control or list that shows the reply awaited by a request code ("TC" for 2);
// empty for a code whose reply shows nothing there.
std::string ReplyControl(std::int32_t code);

// Decodes an accepted reply by the pending request code. Codes without a decoding
// (0, writes and actions; any unknown code) give no updates.
//
// An exception reply (module/ReplyDecoder.h) decodes nothing and changes no working
// value; exceptionLine says "异常应答: 功能码 83, 异常码 02".
//
// The bt list gets position 8 ("43000") as the module reports it; the window's own
// guard on bt turns it into 5 ("9600").
ReplyUpdates DecodeReplyFrame(const ByteArray& reply, std::int32_t code, WorkingValues& wv, const WindowState& ws);

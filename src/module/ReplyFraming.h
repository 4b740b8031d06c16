#pragma once
// What a request expects back, and whether a frame is that answer. Plain C++.
//
// A request is an RTU frame with its CRC: station address, function, register (high,
// low), count or value (high, low), CRC (low, high). Its answer is, by function:
//   03, 04, a read of n registers:  address, function, 2n, the registers, CRC: 5 + 2n bytes
//   06, a write:                    the request echoed:                        8 bytes
//   any, refused:                   address, function + 0x80, exception code, CRC: 5 bytes
// This module answers station 0 from address 0 like any other station, so address 0
// is checked like any other.

#include "codec/FrameCodec.h"

#include <cstddef>
#include <cstdint>
#include <optional>

constexpr std::size_t kExceptionReplyLength = 5;

// The length of the normal answer to a request; nothing for a request that is not a
// well-formed 03, 04 (1 to 125 registers) or 06 frame.
std::optional<std::size_t> ExpectedReplyLength(const ByteArray& request);

// The length the answer has, judged from its first bytes: the exception length once
// byte 1 is the request's function with bit 7 set, else the normal length. Nothing
// when the request has no answer (see ExpectedReplyLength).
std::optional<std::size_t> ReplyLengthFrom(const ByteArray& request, const ByteArray& firstBytes);

enum class ReplyFault {
    None,          // the answer, or an exception frame answering it
    Incomplete,    // fewer bytes than the answer has
    WrongLength,   // more bytes than the answer has
    BadCrc,
    WrongAddress,  // not from the station asked
    WrongFunction, // neither the function asked nor it with bit 7 set
    BadByteCount,  // a read answer whose byte count is not 2n
    BadEcho,       // a write answer that does not echo the register and value
};

struct ReplyCheck {
    ReplyFault fault = ReplyFault::None;
    std::optional<std::uint8_t> exceptionCode; // set for an exception frame

    // The frame answers the request: the data, or a refusal.
    bool answers() const { return fault == ReplyFault::None; }
    bool isException() const { return answers() && exceptionCode.has_value(); }
};

// Checks a received frame, all of it, against the request it should answer. The
// checks run in this order and the first that fails is the fault: length, CRC,
// address, function, then the byte count or the echo.
ReplyCheck CheckReply(const ByteArray& request, const ByteArray& reply);

// A short English name of a fault, for messages: "bad CRC", "wrong address", ...
const char* ReplyFaultText(ReplyFault fault);

// The longest RTU frame: a reply of unknown length ends here at the latest.
constexpr std::size_t kLongestFrame = 256;

// Where the answer to a request lies among the bytes that arrived after it. Noise may
// come before it (a 00 from a floating bus as the module's driver switches on, a late
// echo) or after it. The answer is the first frame that starts with the request's
// address and function (or the function with bit 7 set), has the answer's length and
// a good CRC; to a request of another function, the frame runs to the end of what
// arrived (an exception frame: 5 bytes), and is looked for only once the reply has
// ended. Until the reply has ended, no frame is found after a start that is still
// arriving (whose length runs past the bytes heard): its data may hold bytes that
// happen to make a frame with a good CRC. Whether the frame's content answers (byte
// count, echo) is CheckReply's.
struct ReplyPlace {
    enum class State {
        Found,    // offset, length: the frame
        Awaiting, // none yet: the bytes still to come may bring it
        Missing,  // none, and the reply has ended: offset, length: the frame to blame,
                  // for the fault it has (the first start, else the bytes from the first)
    };
    State state = State::Awaiting;
    std::size_t offset = 0;
    std::size_t length = 0;
};
// ended: no more bytes will come (a gap, the deadline, the limit); until then a
// reply without its answer in it is Awaiting.
ReplyPlace LocateReply(const ByteArray& request, const ByteArray& received, bool ended);

#pragma once
// A Modbus TCP gateway's logic: requests in MBAP frames from its client, put one at a
// time on its RTU bus as the frames they stand for (the unit id as the station
// address, a CRC added), and each RTU reply handed back in an MBAP frame under its
// request's transaction id. A request no module answers in time (no reply begun
// within the response time, or a reply that stops short or fails its CRC) gets
// exception 0B, "gateway target device failed to respond", as real gateways give.
// The simulator's own MBAP code. Plain C++: time comes in as an argument.

#include "LineSettings.h"
#include "RtuFrame.h"

#include <chrono>
#include <deque>
#include <optional>

namespace sim {

class GatewayBridge {
public:
    using Clock = std::chrono::steady_clock;

    // How long the gateway waits for the first byte of a reply, from the end of the
    // request on its bus.
    static constexpr std::chrono::milliseconds kResponseTime{200};
    // Added to the longest pause within a reply (see FromBus).
    static constexpr std::chrono::milliseconds kSchedulingSlack{100};

    // serialSide: the bus's line, for the time a request takes on it.
    explicit GatewayBridge(const LineConfig& serialSide) : serialSide_(serialSide) {}

    // Bytes from the client, in any pieces. A header no Modbus TCP client sends (another
    // protocol, a length out of range) loses the stream: it cannot be framed further.
    void FromClient(const ByteArray& bytes);

    // The next request for the bus, once the one before it is done: its RTU frame.
    std::optional<ByteArray> NextRequest(Clock::time_point now);
    // A byte or more of the bus's reply. The reply's MBAP frame, to send to the client,
    // once the reply to the request on the bus is whole.
    std::optional<ByteArray> FromBus(const ByteArray& bytes, Clock::time_point now);
    // Exception 0B's MBAP frame once the wait for the reply has run out.
    std::optional<ByteArray> Expire(Clock::time_point now);

    // When to call NextRequest or Expire next: nothing while there is nothing to do.
    std::optional<Clock::time_point> NextDue() const;

private:
    struct Request {
        std::uint16_t transaction = 0;
        ByteArray rtu; // unit, PDU, CRC
    };

    LineConfig serialSide_;
    ByteArray stream_;
    std::deque<Request> queued_;
    std::optional<Request> onBus_;
    Clock::time_point giveUpAt_;
    ByteArray reply_;
};

// An MBAP frame: transaction, protocol 0, length, then unit and PDU.
ByteArray MbapFrame(std::uint16_t transaction, const ByteArray& unitAndPdu);

} // namespace sim

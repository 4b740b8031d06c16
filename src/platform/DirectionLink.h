#pragma once
// RS-485 direction control by RTS, over any link: for converters whose transmitter
// follows RTS. Each request raises RTS, waits the delay before, sends, waits until
// the request's last bit has left the line (drain), waits the delay after, and drops
// RTS, so that the transmitter is off while the reply comes. RTS is this piece's
// alone: a user's setting of it counts as applied and changes nothing.
//
// It sits directly on the backend, below any other decorator: it switches the
// transmitter around the bytes that really go out.

#include "platform/Clock.h"
#include "platform/Link.h"

#include <chrono>
#include <memory>

class DirectionLink : public Link {
public:
    // Drops RTS: the transmitter is off until the first request.
    DirectionLink(std::unique_ptr<Link> inner, Clock& clock, std::chrono::microseconds delayBefore,
                  std::chrono::microseconds delayAfter);

    LinkWrite send(const std::uint8_t* data, std::size_t count, std::chrono::milliseconds limit) override;
    LinkRead read(ByteArray& into, std::chrono::microseconds wait) override { return inner_->read(into, wait); }
    void flush() override { inner_->flush(); }
    bool drain() override { return inner_->drain(); }
    bool gone() const override { return inner_->gone(); }
    void close() override { inner_->close(); }
    bool applyLine(const LineSettings& line) override { return inner_->applyLine(line); }
    // Hardware flow control would hand RTS to the driver: refused.
    bool setFlow(FlowControl flow) override;
    bool setModemLine(ModemLine line, bool raised) override;
    std::int32_t baudRate() const override { return inner_->baudRate(); }
    std::string where() const override { return inner_->where(); }
    LinkTraits traits() const override { return inner_->traits(); }
    std::vector<ByteArray> takeDropped() override { return inner_->takeDropped(); }

private:
    std::unique_ptr<Link> inner_;
    Clock& clock_;
    std::chrono::microseconds delayBefore_;
    std::chrono::microseconds delayAfter_;
};

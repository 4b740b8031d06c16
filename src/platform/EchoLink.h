#pragma once
// An adapter's local echo, removed: many RS-485 adapters hand back every byte they
// send, so that after a request its own bytes arrive before the module's reply. This
// decorator wraps any link and takes the echo out of what it reads, so that both
// programs see only what the bus answered.
//
// - On: after each send, the bytes read back are compared with those sent. Equal,
//   they are dropped; different, another station was talking (EchoFinding::Differed,
//   and the bytes are passed on); nothing at all stays EchoFinding::Due.
// - Off: nothing is looked at.
// - Auto: decided once, from an exchange whose reply can never equal its request (a
//   read of registers). A write while undecided: two copies of the request in a row
//   mean an echo and its answer; one copy alone is passed on as it came, marked
//   EchoFinding::SoleCopy, so that no user takes it for a write's confirmation
//   unknowingly.
//
// Bytes that may still turn out to be the echo are held back, and passed on once
// they cannot (a byte that differs) or once the line has been quiet for `quiet`.
// While judging, a stray byte before the first byte of the request is passed on
// without deciding.

#include "platform/Clock.h"
#include "platform/Link.h"
#include "platform/LinkOptions.h"

#include <chrono>
#include <memory>
#include <optional>

class EchoLink : public Link {
public:
    // The window ends a reply after 100 ms of silence; bytes held as a possible echo
    // are released before then.
    static constexpr std::chrono::milliseconds kDefaultQuiet{100};

    EchoLink(std::unique_ptr<Link> link, EchoMode mode, Clock& clock,
             std::chrono::microseconds quiet = kDefaultQuiet);

    LinkWrite send(const std::uint8_t* data, std::size_t count, std::chrono::milliseconds limit) override;
    LinkRead read(ByteArray& into, std::chrono::microseconds wait) override;
    void flush() override;
    bool gone() const override { return link_->gone(); }
    void close() override { link_->close(); }
    bool applyLine(const LineSettings& line) override { return link_->applyLine(line); }
    bool setFlow(FlowControl flow) override { return link_->setFlow(flow); }
    bool setModemLine(ModemLine line, bool raised) override { return link_->setModemLine(line, raised); }
    std::int32_t baudRate() const override { return link_->baudRate(); }
    std::string where() const override { return link_->where(); }
    LinkTraits traits() const override { return link_->traits(); }
    std::vector<ByteArray> takeDropped() override { return link_->takeDropped(); }

    std::optional<bool> echoes() const override { return echoes_; }
    EchoFinding echoFinding() const override { return finding_; }

private:
    // What the bytes after the last send are being compared with.
    enum class Looking {
        Nothing, // passed on as they come
        Echo,    // one copy of the request: the echo (On), or the judgement (Auto, a read)
        Copies,  // two copies in a row: an echo and a write's answer (Auto, a write)
    };

    // Takes the bytes that arrived, appending to `into` what is no echo.
    void take(const ByteArray& arrived, ByteArray& into);
    // The line has been quiet with bytes held: they are all that came.
    void settleHeld(ByteArray& into);
    void stopLooking(ByteArray& into);

    std::unique_ptr<Link> link_;
    Clock& clock_;
    std::chrono::microseconds quiet_;
    std::optional<bool> echoes_; // nothing while Auto has not decided
    Looking looking_ = Looking::Nothing;
    EchoFinding finding_ = EchoFinding::None;
    ByteArray sent_; // the last request sent
    ByteArray held_; // bytes equal to the request so far, not yet passed on
    std::chrono::steady_clock::time_point lastByteAt_{};
};

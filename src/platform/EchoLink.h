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
//   read of registers): a copy of the request means an echo; "no echo" is decided
//   only from the module's answer, checked (length, CRC, station, function, byte
//   count), with no copy before it. Anything else decides nothing. A write while
//   undecided: a copy of the request followed by a checked answer (a second copy, an
//   exception) means an echo and its answer; one copy alone is passed on as it came,
//   marked EchoFinding::SoleCopy, so that no user takes it for a write's confirmation
//   unknowingly, and an answer that still follows it tells that the adapter echoes.
// A copy may come after a few stray bytes (a floating bus's 00 as a driver switches
// on): before an echo they are dropped with it (see takeDropped), before a lone copy
// passed on.
//
// Bytes that may still turn out to be the echo are held back, and passed on once
// they cannot, or once the line has been quiet: counted from the arrival of the last
// byte on the clock given, for 4 character times at the line's rate after a write's
// whole copy, else across a USB adapter's pauses within a frame.

#include "platform/Clock.h"
#include "platform/Link.h"
#include "platform/LinkOptions.h"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class EchoLink : public Link {
public:
    EchoLink(std::unique_ptr<Link> link, EchoMode mode, Clock& clock);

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
    // The link's own, and the stray bytes that came before an echo.
    std::vector<ByteArray> takeDropped() override;

    std::optional<bool> echoes() const override { return echoes_; }
    EchoFinding echoFinding() const override { return finding_; }

private:
    // What the bytes after the last send are being compared with.
    enum class Looking {
        Nothing,       // passed on as they come
        Echo,          // one copy of the request: the echo (On), or the judgement (Auto, a read)
        Copies,        // a copy and an answer after it: an echo and a write's answer (Auto, a write)
        AfterSoleCopy, // a write's copy was passed on alone: an answer after it shows the echo
    };

    bool judging() const { return looking_ != Looking::Nothing; }
    // How long held bytes wait for the line's next byte.
    std::chrono::microseconds hold() const;
    // Takes the bytes that arrived, appending to `into` what is no echo.
    void take(const ByteArray& arrived, ByteArray& into);
    // Decides what the bytes held so far are, where they tell.
    void judge(ByteArray& into);
    // The line has been quiet with bytes held: they are all that came.
    void settleHeld(ByteArray& into);
    // Drops the copy of the request at `at` from the bytes held, and passes on the rest.
    void dropCopyAt(std::size_t at, ByteArray& into);
    void stopLooking(ByteArray& into);

    std::unique_ptr<Link> link_;
    Clock& clock_;
    std::optional<bool> echoes_; // nothing while Auto has not decided
    Looking looking_ = Looking::Nothing;
    EchoFinding finding_ = EchoFinding::None;
    ByteArray sent_; // the last request sent
    ByteArray held_;      // bytes that may still be the echo, not yet passed on
    ByteArray afterCopy_; // passed on after a write's sole copy, looked through for its answer
    std::vector<ByteArray> dropped_; // stray bytes before an echo, not yet taken
    std::chrono::steady_clock::time_point lastByteAt_{};
};

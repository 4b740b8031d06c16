#pragma once
// The command-line tool's Modbus RTU master: one request, then one checked reply.
//
// A reply ends when its last byte arrives, by the length the request implies (5 + 2n
// for a read of n registers, 8 for a write echo, 5 for an exception), not by waiting
// for silence. Noise before or after it (a stray 00 from a floating bus, say) is
// dropped: the reply is the frame among the bytes heard that starts with the station
// asked and the function (or the function with bit 7 set) and has the reply's length
// and a good CRC (LocateReply). Until that frame is there, the reply ends at the first
// gap (a frame nobody asked for, such as a late echo, may come before the answer), as
// does a reply of another length.
// Whatever the line does, the wait ends after the longest frame (256 bytes) plus a
// frame's worth of noise, or when that many bytes could have come a gap apart after
// the response time.
// Every reply is checked: CRC, the station asked, the function (or the function with
// bit 7 set and an exception code), the byte count or the write's echo; no value is
// ever taken from a frame whose CRC fails. Station 0 is waited on like any other:
// this module answers it from address 0.
//
// Before every request the line must have been quiet for 3.5 character times (1.75 ms
// above 19200 baud) since the last traffic; bytes that arrive meanwhile are stray and
// dropped. Bytes that arrive before the request can have left the line cannot be its
// answer: a frame that starts that early (an auto-send frame, say) met the request on
// the line, so it is dropped whole and the attempt ends as a collision (and is made
// again, as after no reply). On a link without line time (a pseudo-terminal, see
// LinkTraits) the request has left once written, so no answer is too early.
//
// RTU has no transaction number: a reply that comes after its request timed out has
// the shape of the next request's reply. So, on every link but a gateway's (which
// pairs replies by transaction id):
// - before the first request after opening, what is waiting is dropped and the line
//   must have been quiet for a whole response time (at most 1 s): a reply to another
//   program's request (one that timed out and ended) comes within that time, if at all;
// - after a request got no reply, its reply is awaited as late for one more response
//   time before anything more goes to that station (the retry too); what comes then
//   is dropped, shown as late in the frame log and counted (lateReplies). So a module
//   that answers within twice the response time never has its reply taken for
//   another request's; one later than that is beyond what any timeout can tell;
// - after a timeout, a bad frame or a retry, the next request waits until the line
//   has been quiet for the longest reply the last request could bring plus 3.5
//   characters (at the line's rate, or behind a device server at the slowest rate a
//   module runs at), dropping all that arrives; a reply that begins then is never
//   taken for any request. An exchange that ended cleanly adds no wait.
//
// An adapter's local echo is removed by the link (platform/EchoLink.h); the master
// reads what the link found of it. A different echo is a collision; no echo at all
// where one is due is said so. While it is not known whether the adapter echoes, the
// master first sends a harmless read of the hardware ID before a write, since a
// reply to a read can never equal its request and so tells the echo apart; while it is
// still not known, a write whose answer is a copy of itself is never taken as confirmed.
//
// Plain C++ over a platform Link (any backend: a serial port, a device server) and Clock.

#include "codec/FrameCodec.h"
#include "module/ReplyFraming.h"
#include "platform/Clock.h"
#include "platform/Link.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct MasterTiming {
    // How long the first byte of a reply may take, counted from the moment the
    // request has left the line.
    std::chrono::milliseconds response{300};
    // The longest pause between two bytes of one reply. USB-RS485 adapters hand bytes
    // over in bursts up to about 16 ms apart, so this is well above that.
    std::chrono::milliseconds gap{50};
    // Further attempts after no reply or a bad reply (never after an exception reply
    // or a device that is gone).
    int retries = 1;
};

enum class ExchangeOutcome {
    Answer,     // the data, or the write's echo
    Exception,  // the module refused: exceptionCode says why
    NoReply,
    BadReply,   // fault says how: incomplete, bad CRC, wrong address or function, ...
    DeviceGone,
};

struct Exchange {
    ExchangeOutcome outcome = ExchangeOutcome::NoReply;
    ReplyFault fault = ReplyFault::None;       // BadReply
    std::optional<std::uint8_t> exceptionCode; // Exception
    ByteArray reply;                           // the frame taken as the reply (also a bad one)
    bool collided = false; // NoReply: the request met another frame on the line
    bool echoMissing = false; // NoReply: the adapter echoes, but nothing came back
    // NoReply: while the adapter's echo was not known, one copy of the write came back
    // alone; it may have been the echo, so it does not confirm the write.
    bool onlyEchoLike = false;
    int attempts = 0;
    // From the start of the last attempt's write to the last byte of its reply.
    std::chrono::microseconds elapsed{0};

    bool ok() const { return outcome == ExchangeOutcome::Answer; }
    // Whether a module answered, if only to refuse. A gateway's own exceptions, 0A and
    // 0B, say that none did: many gateways answer for every unit so.
    bool moduleAnswered() const;
    // "no reply", "bad CRC", "exception 02 (illegal data address)", ...
    std::string describe() const;
};

// What the master saw, for a frame log: every frame sent, every reply, and the
// stray bytes it dropped.
struct FrameEvent {
    // Late: a reply (or what came) after its request timed out, dropped.
    enum class Kind { Sent, Received, Dropped, Late };
    Kind kind = Kind::Sent;
    ByteArray bytes;
    std::chrono::steady_clock::time_point at;
};
using FrameObserver = std::function<void(const FrameEvent&)>;

class ModbusMaster {
public:
    ModbusMaster(Link& link, Clock& clock, const LinkLine& line, const MasterTiming& timing,
                 FrameObserver observer = {});

    // request: a whole frame, CRC included, at least address and function. The reply
    // to 03, 04 and 06 ends by its length; to any other function, at the first gap or
    // at 256 bytes.
    Exchange transact(const ByteArray& request);

    const LinkLine& line() const { return line_; }
    const MasterTiming& timing() const { return timing_; }

    // The link was opened, and its line settled, before this master (another rate tried
    // on the same link): the first request waits only as any other does.
    void continueOnSettledLine() { opened_ = true; }

    // Called once, when the link has decided whether its adapter echoes.
    void onEchoDecided(std::function<void(bool echoes)> observer) { echoObserver_ = std::move(observer); }

    // The quiet time before a request: 3.5 characters, but 1.75 ms above 19200 baud.
    static std::chrono::microseconds InterFrameSilence(const LinkLine& line);

    // The frames that came after their request had timed out, and were dropped.
    int lateReplies() const { return lateReplies_; }

private:
    // A request on the line: when its write began, and when its last bit has left.
    struct Sending {
        std::chrono::steady_clock::time_point start;
        std::chrono::steady_clock::time_point left;
    };
    // How the wait for a reply ended, and the frame taken as the reply.
    struct Reception {
        enum class End { Frame, NoReply, Collision, NoEcho, Gone };
        End end = End::NoReply;
        ByteArray frame;
        std::chrono::steady_clock::time_point lastByteAt;
    };

    // Before the first write while the adapter's echo is not known: a read of the
    // hardware ID at the write's station, whose reply can never equal its request.
    void judgeEchoBefore(const ByteArray& request);
    Exchange transactOnce(const ByteArray& request);
    void noteEchoDecision();
    // One try: a quiet line, the request sent, one frame received, and checked; then
    // what it leaves the next request to wait for.
    Exchange attempt(const ByteArray& request);
    Exchange exchangeOnce(const ByteArray& request);
    // The line quiet before the request (see the top); false when the device went away
    // while waiting.
    bool awaitQuietLine(const ByteArray& request);
    // What an attempt leaves the next request to wait for.
    void settleAfter(const ByteArray& request, const Exchange& result);
    // The longest reply to the request on the line, and 3.5 characters after it.
    std::chrono::microseconds settleTime(const ByteArray& request) const;
    // Nothing when the device is gone.
    std::optional<Sending> send(const ByteArray& request);
    // Finds the reply among the bytes heard, by the length the request implies (else
    // by the first gap), and
    // ends early on a frame that met the request on the line.
    Reception receiveFrame(const ByteArray& request, const Sending& sent);
    // Whether the frame may be the adapter's echo of the request: while it is not known
    // whether the adapter echoes, a copy of the request that the link found alone, or
    // any frame equal to the request.
    bool echoLike(const ByteArray& request, const ByteArray& frame) const;
    static void checkReply(const ByteArray& request, const ByteArray& reply, Exchange& result);
    void note(FrameEvent::Kind kind, const ByteArray& bytes);
    // A read from the link; the frames the link dropped on its own meanwhile are noted.
    LinkRead readLink(ByteArray& into, std::chrono::microseconds wait);

    // When the last request had left the line.
    std::chrono::steady_clock::time_point lastLeft_{};

    Link& link_;
    Clock& clock_;
    LinkLine line_;
    MasterTiming timing_;
    FrameObserver observer_;
    std::function<void(bool echoes)> echoObserver_;
    bool echoJudged_ = false;  // the read before a write was sent
    bool echoReported_ = false;
    std::chrono::steady_clock::time_point lastTraffic_{};
    bool opened_ = false; // the first request has been sent
    // How long the line must have been quiet before the next request, beyond the
    // 3.5 characters: after a timeout, a bad frame or a retry.
    std::chrono::microseconds settle_{0};
    // A request that got no reply: its station, and until when its reply is awaited
    // as late before anything more goes there.
    std::optional<std::uint8_t> lateStation_;
    std::chrono::steady_clock::time_point lateUntil_{};
    bool timedOut_ = false; // nothing has been sent since a request timed out
    int lateReplies_ = 0;
};

// The text of a Modbus exception code: 02 -> "illegal data address".
const char* ExceptionCodeText(std::uint8_t code);

// 0A (gateway path unavailable) and 0B (gateway target device failed to respond): a
// gateway answers so for a module that did not.
constexpr std::uint8_t kGatewayPathUnavailable = 0x0A;
constexpr std::uint8_t kGatewayTargetFailedToRespond = 0x0B;

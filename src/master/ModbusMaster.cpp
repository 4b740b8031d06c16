#include "ModbusMaster.h"

#include "module/ModuleRegisters.h"

#include <algorithm>

namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using Clock_ = std::chrono::steady_clock;

// Modbus fixes the silence at 1750 us above 19200 baud, where 3.5 characters would be
// shorter than a PC can time reliably.
constexpr std::int32_t kFixedSilenceAboveBaud = 19200;
constexpr microseconds kFixedSilence{1750};

// A line that never falls quiet (noise, a module streaming) is given up on after this
// many silences, or the response time, whichever is longer; the request then goes out
// anyway and its reply tells the rest.
constexpr int kMostSilencesToWait = 20;

// The quiet at a link's opening is a response time, but no more than this: a long
// timeout given for a slow path must not hold every run at its start.
constexpr std::chrono::milliseconds kLongestQuietAtOpening{1000};

// The length of a frame nobody asked for, from its first bytes, so that it can be
// dropped whole: 0 while its header is still incomplete. Bytes that are no frame of
// this module's count as complete as they stand.
std::size_t StrayFrameLength(const ByteArray& bytes)
{
    if (bytes.size() < 2)
        return 0;
    const std::uint8_t function = bytes[1];
    if (function & module::kExceptionFlag)
        return kExceptionReplyLength;
    if (function == module::kWriteSingle)
        return 8;
    if (function == module::kReadHolding || function == module::kReadInput)
        return bytes.size() < 3 ? 0 : 5 + std::size_t{bytes[2]};
    return bytes.size();
}

// A reply to a request of another function: the CRC, the station and the exception
// flag are all that can be checked.
ReplyCheck CheckUnknownReply(const ByteArray& request, const ByteArray& reply)
{
    if (reply.size() < 4)
        return {ReplyFault::Incomplete, std::nullopt};
    if (reply.size() > kLongestFrame)
        return {ReplyFault::WrongLength, std::nullopt};
    if (!CheckFrameCRC(reply, static_cast<std::int16_t>(reply.size())))
        return {ReplyFault::BadCrc, std::nullopt};
    if (reply[0] != request[0])
        return {ReplyFault::WrongAddress, std::nullopt};
    if (reply[1] == (request[1] | module::kExceptionFlag))
        return {ReplyFault::None, reply[2]};
    if (reply[1] != request[1])
        return {ReplyFault::WrongFunction, std::nullopt};
    return {};
}

// Behind a serial device server the bus runs at the server's own settings, not at the
// ones given; no module runs faster than this, which bounds how soon a request has left
// the bus there.
constexpr LinkLine kFastestModuleLine{115200, LineParity::None, 1};
// And no module runs slower than this: 1200 baud with a parity bit and two stop bits,
// 12 bits a character. Behind a device server it bounds how long a reply can take.
constexpr LinkLine kSlowestModuleLine{1200, LineParity::Even, 2};

} // namespace

std::string Exchange::describe() const
{
    switch (outcome) {
    case ExchangeOutcome::Answer:
        return "answer";
    case ExchangeOutcome::Exception: {
        const std::uint8_t code = exceptionCode.value_or(0);
        return "exception " + BytesToHex({code}) + " (" + ExceptionCodeText(code) + ")";
    }
    case ExchangeOutcome::NoReply:
        if (echoMissing)
            return "the adapter did not echo; try --echo off";
        if (onlyEchoLike)
            return "no reply (only a copy of the request came back, which may be the adapter's echo; "
                   "try --echo on or --echo off)";
        return collided ? "no reply (the request met another frame on the line)" : "no reply";
    case ExchangeOutcome::BadReply:
        return ReplyFaultText(fault);
    case ExchangeOutcome::DeviceGone:
        return "the device is gone";
    }
    return "no reply";
}

bool Exchange::moduleAnswered() const
{
    if (outcome == ExchangeOutcome::Exception)
        return exceptionCode != kGatewayPathUnavailable && exceptionCode != kGatewayTargetFailedToRespond;
    return outcome == ExchangeOutcome::Answer;
}

const char* ExceptionCodeText(std::uint8_t code)
{
    switch (code) {
    case 0x01:
        return "illegal function";
    case 0x02:
        return "illegal data address";
    case 0x03:
        return "illegal data value";
    case 0x04:
        return "server device failure";
    case 0x05:
        return "acknowledge";
    case 0x06:
        return "server device busy";
    case 0x07:
        return "negative acknowledge";
    case 0x08:
        return "memory parity error";
    case kGatewayPathUnavailable:
        return "gateway path unavailable";
    case kGatewayTargetFailedToRespond:
        return "gateway target device failed to respond";
    default: // 09 too: Modbus assigns it nothing
        return "unknown exception";
    }
}

ModbusMaster::ModbusMaster(Link& link, Clock& clock, const LinkLine& line, const MasterTiming& timing,
                           FrameObserver observer)
    : link_(link), clock_(clock), line_(line), timing_(timing), observer_(std::move(observer))
{
}

microseconds ModbusMaster::InterFrameSilence(const LinkLine& line)
{
    if (line.baud > kFixedSilenceAboveBaud)
        return kFixedSilence;
    // 3.5 x 10 bits / 9600 baud = 3646 us.
    return duration_cast<microseconds>(line.characterTime() * 7 / 2);
}

Exchange ModbusMaster::transact(const ByteArray& request)
{
    judgeEchoBefore(request);
    Exchange result = transactOnce(request);
    noteEchoDecision();
    return result;
}

void ModbusMaster::judgeEchoBefore(const ByteArray& request)
{
    const bool aRead = request.size() > 1 && (request[1] == module::kReadHolding || request[1] == module::kReadInput);
    if (echoJudged_ || aRead || link_.echoes().has_value() || request.empty())
        return;
    echoJudged_ = true;
    transactOnce(AppendCRC({request[0], module::kReadHolding, static_cast<std::uint8_t>(module::kHardwareId >> 8),
                            static_cast<std::uint8_t>(module::kHardwareId & 0xFF), 0x00, 0x01}));
    noteEchoDecision();
}

void ModbusMaster::noteEchoDecision()
{
    const std::optional<bool> echoes = link_.echoes();
    if (echoReported_ || !echoes)
        return;
    echoReported_ = true;
    if (echoObserver_)
        echoObserver_(*echoes);
}

Exchange ModbusMaster::transactOnce(const ByteArray& request)
{
    Exchange result;
    const int attempts = 1 + std::max(timing_.retries, 0);
    for (int i = 0; i < attempts; ++i) {
        result = attempt(request);
        result.attempts = i + 1;
        const bool final = result.outcome == ExchangeOutcome::Answer ||
                           result.outcome == ExchangeOutcome::Exception ||
                           result.outcome == ExchangeOutcome::DeviceGone;
        if (final)
            break;
    }
    // After a retry the frame taken may have answered the earlier copy: the later one's
    // may still be on its way.
    if (result.attempts > 1 && !link_.pairsReplies())
        settle_ = std::max(settle_, settleTime(request));
    return result;
}

microseconds ModbusMaster::settleTime(const ByteArray& request) const
{
    const LinkLine& bus = link_.traits().busRunsAtGivenLine ? line_ : kSlowestModuleLine;
    const std::size_t longest = std::max(ExpectedReplyLength(request).value_or(kLongestFrame), kExceptionReplyLength);
    return duration_cast<microseconds>(bus.characterTime() * static_cast<std::int64_t>(longest)) +
           InterFrameSilence(bus);
}

void ModbusMaster::settleAfter(const ByteArray& request, const Exchange& result)
{
    if (link_.pairsReplies())
        return;
    switch (result.outcome) {
    case ExchangeOutcome::Answer:
    case ExchangeOutcome::Exception:
    case ExchangeOutcome::DeviceGone:
        return;
    case ExchangeOutcome::NoReply:
        if (!result.collided && !request.empty()) {
            // Its reply may still come, late: it is awaited one more response time.
            lateStation_ = request[0];
            lateUntil_ = lastLeft_ + 2 * timing_.response;
            timedOut_ = true;
        }
        break;
    case ExchangeOutcome::BadReply:
        break;
    }
    settle_ = std::max(settle_, settleTime(request));
}

void ModbusMaster::note(FrameEvent::Kind kind, const ByteArray& bytes)
{
    if (observer_ && !bytes.empty())
        observer_(FrameEvent{kind, bytes, clock_.steadyNow()});
}

LinkRead ModbusMaster::readLink(ByteArray& into, microseconds wait)
{
    const LinkRead got = link_.read(into, wait);
    for (const ByteArray& frame : link_.takeDropped())
        note(FrameEvent::Kind::Dropped, frame);
    return got;
}

bool ModbusMaster::awaitQuietLine(const ByteArray& request)
{
    const bool paired = link_.pairsReplies();
    const microseconds silence = paired ? microseconds{0} : InterFrameSilence(line_);
    const Clock_::time_point start = clock_.steadyNow();
    microseconds quiet = std::max(silence, settle_);
    Clock_::time_point notBefore = start;
    if (!paired && !opened_) {
        // Another program's request may have timed out just before this one opened the
        // link: its reply comes within a response time, if it comes at all.
        notBefore = start + std::min<microseconds>(timing_.response, kLongestQuietAtOpening);
        quiet = std::max(quiet, settleTime(request));
    }
    if (!paired && lateStation_ && !request.empty() && *lateStation_ == request[0])
        notBefore = std::max(notBefore, lateUntil_);
    const Clock_::time_point giveUp =
        notBefore + std::max<microseconds>(timing_.response, quiet * kMostSilencesToWait);

    ByteArray stray;
    ByteArray late; // a frame that came after its request timed out
    const auto noteLate = [&] {
        if (late.empty())
            return;
        note(FrameEvent::Kind::Late, late);
        ++lateReplies_;
        late.clear();
    };
    bool drained = false; // whatever was already waiting has been looked at
    for (;;) {
        const Clock_::time_point now = clock_.steadyNow();
        const auto wait =
            std::max(duration_cast<microseconds>(std::max(lastTraffic_ + quiet, notBefore) - now), microseconds{0});
        if (wait.count() == 0 && drained)
            break;
        const LinkRead got = readLink(stray, wait);
        drained = true;
        if (got == LinkRead::Gone || got == LinkRead::Failed) {
            noteLate();
            return false;
        }
        if (got == LinkRead::Bytes) {
            const Clock_::time_point arrived = clock_.steadyNow();
            if (timedOut_) {
                if (arrived - lastTraffic_ > timing_.gap) // a frame of its own, as a reply ends
                    noteLate();
                late.insert(late.end(), stray.begin(), stray.end());
            } else {
                note(FrameEvent::Kind::Dropped, stray);
            }
            stray.clear();
            lastTraffic_ = arrived;
            if (lastTraffic_ >= giveUp)
                break;
        }
    }
    noteLate();
    settle_ = microseconds{0};
    if (lateStation_ && clock_.steadyNow() >= lateUntil_)
        lateStation_.reset();
    return true;
}

Exchange ModbusMaster::attempt(const ByteArray& request)
{
    Exchange result = exchangeOnce(request);
    settleAfter(request, result);
    return result;
}

Exchange ModbusMaster::exchangeOnce(const ByteArray& request)
{
    Exchange result;
    if (!awaitQuietLine(request)) {
        result.outcome = ExchangeOutcome::DeviceGone;
        return result;
    }
    const std::optional<Sending> sent = send(request);
    if (!sent) {
        result.outcome = ExchangeOutcome::DeviceGone;
        return result;
    }
    const Reception received = receiveFrame(request, *sent);
    switch (received.end) {
    case Reception::End::Frame:
        break;
    case Reception::End::NoReply:
        result.outcome = ExchangeOutcome::NoReply;
        return result;
    case Reception::End::Collision:
        result.outcome = ExchangeOutcome::NoReply;
        result.collided = true;
        return result;
    case Reception::End::NoEcho:
        result.outcome = ExchangeOutcome::NoReply;
        result.echoMissing = true;
        return result;
    case Reception::End::Gone:
        result.outcome = ExchangeOutcome::DeviceGone;
        return result;
    }
    if (echoLike(request, received.frame)) {
        // A copy of the request came back before it is known whether the adapter
        // echoes: its echo, or the answer. Neither passes for the answer.
        result.outcome = ExchangeOutcome::NoReply;
        result.onlyEchoLike = true;
        return result;
    }
    result.elapsed = duration_cast<microseconds>(received.lastByteAt - sent->start);
    checkReply(request, received.frame, result);
    return result;
}

std::optional<ModbusMaster::Sending> ModbusMaster::send(const ByteArray& request)
{
    const Clock_::time_point start = clock_.steadyNow();
    if (!link_.write(request))
        return std::nullopt;
    note(FrameEvent::Kind::Sent, request);
    // No answer can start before the request has left the line. A link that returns
    // only once it has (RTS direction control, after its delays) has it leave then. On
    // a link without line time (a pseudo-terminal) it has left once written, and a link
    // that pairs replies itself has no line on this side: no answer is too early there.
    const LinkTraits traits = link_.traits();
    const LinkLine& requestLine = traits.busRunsAtGivenLine ? line_ : kFastestModuleLine;
    const Clock_::time_point left =
        traits.pairsReplies || !traits.bytesTakeLineTime
            ? start
            : std::max(clock_.steadyNow(),
                       start + duration_cast<Clock_::duration>(requestLine.characterTime() *
                                                               static_cast<std::int64_t>(request.size())));
    lastTraffic_ = std::max(clock_.steadyNow(), left);
    lastLeft_ = left;
    opened_ = true;
    timedOut_ = false;
    return Sending{start, left};
}

ModbusMaster::Reception ModbusMaster::receiveFrame(const ByteArray& request, const Sending& sent)
{
    Reception received;
    received.lastByteAt = sent.start;
    const Clock_::time_point firstByteDue = sent.left + timing_.response;
    // What is heard after the request: the answer, maybe with noise around it. A reply
    // of unknown length ends at the longest frame; one of a known length leaves room
    // for a frame's worth of noise before it. The wait ends by then at the latest even
    // if each of those bytes came a gap after the last (an adapter may hand over every
    // byte on its own): a line that never falls quiet cannot hold it.
    const std::optional<std::size_t> normal = ExpectedReplyLength(request);
    const std::size_t mostHeard = normal.value_or(0) + kLongestFrame;
    const Clock_::time_point deadline = firstByteDue + timing_.gap * static_cast<std::int64_t>(mostHeard);
    ByteArray heard;
    // A frame that began before the request had left the line: on a half-duplex bus the
    // two met, the request was lost, and anything that comes later (the next auto-send
    // frame, say) could pass for its answer. The attempt ends with that frame.
    ByteArray stray;
    ByteArray chunk;
    const auto ending = [&](Reception::End end) {
        received.end = end;
        return received;
    };
    // Where the adapter echoes, not even the request came back.
    const auto nothingCame = [&] {
        return ending(link_.echoFinding() == EchoFinding::Due ? Reception::End::NoEcho : Reception::End::NoReply);
    };

    for (;;) {
        const Clock_::time_point now = clock_.steadyNow();
        microseconds wait = heard.empty() ? duration_cast<microseconds>(firstByteDue - now)
                                          : std::min<microseconds>(timing_.gap, duration_cast<microseconds>(deadline - now));
        if (!stray.empty())
            wait = std::min<microseconds>(wait, timing_.gap);
        if (wait.count() <= 0 && stray.empty())
            break;
        chunk.clear();
        const LinkRead got = readLink(chunk, std::max(wait, microseconds{0}));
        if (got == LinkRead::Gone || got == LinkRead::Failed)
            return ending(Reception::End::Gone);
        if (got == LinkRead::Timeout) {
            if (!stray.empty()) {
                // The stray frame stopped short; it is dropped as it stands.
                note(FrameEvent::Kind::Dropped, stray);
                return ending(Reception::End::Collision);
            }
            break; // no reply, or a gap: the end of what was heard
        }

        const Clock_::time_point arrived = clock_.steadyNow();
        lastTraffic_ = arrived;
        if (link_.echoFinding() == EchoFinding::Differed) {
            // What came back was not the request: another station was talking.
            stray.insert(stray.end(), heard.begin(), heard.end());
            stray.insert(stray.end(), chunk.begin(), chunk.end());
            note(FrameEvent::Kind::Dropped, stray);
            return ending(Reception::End::Collision);
        }
        std::size_t used = 0;
        for (; used < chunk.size() && heard.size() < mostHeard; ++used) {
            const std::uint8_t byte = chunk[used];
            if (!stray.empty() || (heard.empty() && arrived < sent.left)) {
                stray.push_back(byte);
                const std::size_t length = StrayFrameLength(stray);
                if (length != 0 && stray.size() >= length) {
                    note(FrameEvent::Kind::Dropped, stray);
                    return ending(Reception::End::Collision);
                }
                continue;
            }
            heard.push_back(byte);
            received.lastByteAt = arrived;
        }
        // Bytes beyond the most heard belong to nobody.
        note(FrameEvent::Kind::Dropped, ByteArray(chunk.begin() + static_cast<std::ptrdiff_t>(used), chunk.end()));
        if (heard.size() >= mostHeard || LocateReply(request, heard, false).state == ReplyPlace::State::Found)
            break;
    }
    if (heard.empty())
        return nothingCame();

    // Noise around the frame is dropped; the frame is the reply, a bad one included.
    const ReplyPlace place = LocateReply(request, heard, true);
    const auto from = heard.begin() + static_cast<std::ptrdiff_t>(place.offset);
    const auto to = from + static_cast<std::ptrdiff_t>(place.length);
    note(FrameEvent::Kind::Dropped, ByteArray(heard.begin(), from));
    received.frame.assign(from, to);
    // A copy of a write, before the echo is known, is no answer (attempt).
    note(echoLike(request, received.frame) ? FrameEvent::Kind::Dropped : FrameEvent::Kind::Received, received.frame);
    note(FrameEvent::Kind::Dropped, ByteArray(to, heard.end()));
    return ending(Reception::End::Frame);
}

bool ModbusMaster::echoLike(const ByteArray& request, const ByteArray& frame) const
{
    return link_.echoFinding() == EchoFinding::SoleCopy || (!link_.echoes() && frame == request);
}

void ModbusMaster::checkReply(const ByteArray& request, const ByteArray& reply, Exchange& result)
{
    result.reply = reply;
    const ReplyCheck check =
        ExpectedReplyLength(request) ? CheckReply(request, reply) : CheckUnknownReply(request, reply);
    if (check.isException()) {
        result.outcome = ExchangeOutcome::Exception;
        result.exceptionCode = check.exceptionCode;
    } else if (check.answers()) {
        result.outcome = ExchangeOutcome::Answer;
    } else {
        result.outcome = ExchangeOutcome::BadReply;
        result.fault = check.fault;
    }
}

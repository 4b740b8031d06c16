#include "EchoLink.h"

#include "module/ReplyFraming.h"

#include <algorithm>

namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;

// A read of registers (03, 04) is 8 bytes; its reply is 5 + 2n bytes, odd, so it can
// never equal the request: whatever equals it is the adapter's echo.
bool ReplyCanNeverEqual(const ByteArray& request)
{
    constexpr std::uint8_t kReadHolding = 0x03;
    constexpr std::uint8_t kReadInput = 0x04;
    return request.size() == 8 && (request[1] == kReadHolding || request[1] == kReadInput);
}

// Fewer bytes than the shortest frame (address, function, CRC) are noise, such as a
// floating bus's 00 as a driver switches on, not another station's frame.
constexpr std::size_t kMostStrayBytes = 3;

// Beyond this, what is held cannot be an echo with an answer and noise around it.
constexpr std::size_t kMostHeld = 2 * kLongestFrame;

// A USB adapter hands a frame over in bursts up to about 16 ms apart.
constexpr microseconds kLongestPieceGap{20'000};

// How long a request's whole copy is held to see whether a second one follows it.
constexpr std::int64_t kCopyHoldCharacters = 4;

// A character's time at the link's rate, not knowing its parity and stop bits: 11 bits,
// a start bit, 8 data bits, parity or a second stop bit, a stop bit.
microseconds HeldCharacterTime(std::int32_t baud)
{
    constexpr std::int32_t kBitsPerCharacter = 11;
    return duration_cast<microseconds>(LineTime(1, kBitsPerCharacter, baud));
}

// Where a copy of the request begins in `bytes`, after a few stray bytes at most:
// nothing when there is no whole copy there.
std::optional<std::size_t> CopyAt(const ByteArray& bytes, const ByteArray& request)
{
    for (std::size_t at = 0; at <= kMostStrayBytes && at + request.size() <= bytes.size(); ++at) {
        if (std::equal(request.begin(), request.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at)))
            return at;
    }
    return std::nullopt;
}

// Whether the bytes still to come may complete a copy of the request that begins
// after a few stray bytes at most.
bool CopyMayFollow(const ByteArray& bytes, const ByteArray& request)
{
    for (std::size_t at = 0; at <= kMostStrayBytes; ++at) {
        if (at >= bytes.size())
            return true;
        const std::size_t n = std::min(bytes.size() - at, request.size());
        if (std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + n), request.begin()))
            return true;
    }
    return false;
}

// Whether an answer to the request that checks (its length, CRC, station, function,
// byte count or echo) is among the bytes from `from` on.
bool CheckedAnswerIn(const ByteArray& bytes, std::size_t from, const ByteArray& request)
{
    const ByteArray tail(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())), bytes.end());
    const ReplyPlace place = LocateReply(request, tail, false);
    if (place.state != ReplyPlace::State::Found)
        return false;
    const auto begin = tail.begin() + static_cast<std::ptrdiff_t>(place.offset);
    return CheckReply(request, ByteArray(begin, begin + static_cast<std::ptrdiff_t>(place.length))).answers();
}

} // namespace

EchoLink::EchoLink(std::unique_ptr<Link> link, EchoMode mode, Clock& clock) : link_(std::move(link)), clock_(clock)
{
    if (mode == EchoMode::On)
        echoes_ = true;
    else if (mode == EchoMode::Off)
        echoes_ = false;
}

LinkWrite EchoLink::send(const std::uint8_t* data, std::size_t count, std::chrono::milliseconds limit)
{
    const LinkWrite written = link_->send(data, count, limit);
    // Bytes still held from before belong to nobody now.
    held_.clear();
    afterCopy_.clear();
    sent_.assign(data, data + written.written);
    finding_ = EchoFinding::None;
    looking_ = Looking::Nothing;
    if (written.status != LinkStatus::Ok || sent_.empty() || echoes_ == false)
        return written;
    if (echoes_ == true) {
        looking_ = Looking::Echo;
        finding_ = EchoFinding::Due;
    } else {
        looking_ = ReplyCanNeverEqual(sent_) ? Looking::Echo : Looking::Copies;
    }
    return written;
}

void EchoLink::flush()
{
    link_->flush();
    held_.clear();
    afterCopy_.clear();
    looking_ = Looking::Nothing;
}

microseconds EchoLink::hold() const
{
    const microseconds copyHold = HeldCharacterTime(link_->baudRate()) * kCopyHoldCharacters;
    if (looking_ == Looking::Copies && CopyAt(held_, sent_))
        return copyHold;
    return std::max(copyHold, kLongestPieceGap);
}

LinkRead EchoLink::read(ByteArray& into, microseconds wait)
{
    if (!judging() && held_.empty())
        return link_->read(into, wait);

    const std::size_t had = into.size();
    const auto deadline = clock_.steadyNow() + wait;
    for (;;) {
        // What has arrived is taken in first: held bytes are settled only once the
        // line has been quiet for their hold since the last byte came.
        auto until = deadline;
        if (!held_.empty())
            until = std::min(until, lastByteAt_ + hold());
        ByteArray arrived;
        const LinkRead got = link_->read(
            arrived, std::max(duration_cast<microseconds>(until - clock_.steadyNow()), microseconds{0}));
        if (got == LinkRead::Gone || got == LinkRead::Failed)
            return got;
        if (got == LinkRead::Bytes) {
            lastByteAt_ = clock_.steadyNow();
            take(arrived, into);
        } else if (!held_.empty() && clock_.steadyNow() >= lastByteAt_ + hold()) {
            settleHeld(into);
        }
        if (into.size() > had)
            return LinkRead::Bytes;
        const auto now = clock_.steadyNow();
        if (now >= deadline)
            return LinkRead::Timeout;
        if (!judging() && held_.empty())
            return link_->read(into, duration_cast<microseconds>(deadline - now));
    }
}

void EchoLink::take(const ByteArray& arrived, ByteArray& into)
{
    switch (looking_) {
    case Looking::Nothing:
        into.insert(into.end(), arrived.begin(), arrived.end());
        return;
    case Looking::AfterSoleCopy:
        // Passed on as they come; an answer to the write after its copy shows that
        // the copy was the echo.
        into.insert(into.end(), arrived.begin(), arrived.end());
        afterCopy_.insert(afterCopy_.end(), arrived.begin(), arrived.end());
        if (CheckedAnswerIn(afterCopy_, 0, sent_))
            echoes_ = true;
        if (echoes_ == true || afterCopy_.size() >= kMostHeld) {
            afterCopy_.clear();
            looking_ = Looking::Nothing;
        }
        return;
    case Looking::Echo:
    case Looking::Copies:
        held_.insert(held_.end(), arrived.begin(), arrived.end());
        judge(into);
        return;
    }
}

void EchoLink::judge(ByteArray& into)
{
    const std::optional<std::size_t> copy = CopyAt(held_, sent_);
    if (looking_ == Looking::Echo) {
        if (copy) {
            echoes_ = true;
            finding_ = EchoFinding::Removed;
            dropCopyAt(*copy, into);
        } else if (!echoes_ && CheckedAnswerIn(held_, 0, sent_)) {
            // The module's answer, and no copy of the read before it.
            echoes_ = false;
            stopLooking(into);
        } else if (echoes_ == true && !CopyMayFollow(held_, sent_)) {
            // Not the echo: another station's frame, or no echo at all.
            finding_ = EchoFinding::Differed;
            stopLooking(into);
        } else if (held_.size() >= kMostHeld) {
            stopLooking(into);
        }
        return;
    }
    if (!copy) {
        if (!CopyMayFollow(held_, sent_))
            stopLooking(into); // no copy of the write: its answer is for the user to judge
        return;
    }
    if (CheckedAnswerIn(held_, *copy + sent_.size(), sent_)) {
        // The echo, then the write's answer.
        echoes_ = true;
        finding_ = EchoFinding::Removed;
        dropCopyAt(*copy, into);
    } else if (held_.size() >= kMostHeld) {
        stopLooking(into);
    }
}

void EchoLink::settleHeld(ByteArray& into)
{
    if (looking_ == Looking::Copies) {
        if (const std::optional<std::size_t> copy = CopyAt(held_, sent_)) {
            // One copy alone: the echo, or the answer, as it would be without this
            // layer. An answer may still follow it.
            finding_ = EchoFinding::SoleCopy;
            afterCopy_.assign(held_.begin() + static_cast<std::ptrdiff_t>(*copy + sent_.size()), held_.end());
            stopLooking(into);
            looking_ = Looking::AfterSoleCopy;
            return;
        }
    } else if (looking_ == Looking::Echo && echoes_ == true) {
        finding_ = EchoFinding::Differed; // part of the echo: the request met something on the line
    }
    stopLooking(into);
}

void EchoLink::dropCopyAt(std::size_t at, ByteArray& into)
{
    // Stray bytes before the echo came with it, before the request could be answered.
    if (at > 0)
        dropped_.emplace_back(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(at));
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(at + sent_.size()));
    stopLooking(into);
}

std::vector<ByteArray> EchoLink::takeDropped()
{
    std::vector<ByteArray> dropped = link_->takeDropped();
    dropped.insert(dropped.end(), dropped_.begin(), dropped_.end());
    dropped_.clear();
    return dropped;
}

void EchoLink::stopLooking(ByteArray& into)
{
    into.insert(into.end(), held_.begin(), held_.end());
    held_.clear();
    looking_ = Looking::Nothing;
}

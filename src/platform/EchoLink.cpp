#include "EchoLink.h"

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

} // namespace

EchoLink::EchoLink(std::unique_ptr<Link> link, EchoMode mode, Clock& clock, microseconds quiet)
    : link_(std::move(link)), clock_(clock), quiet_(quiet)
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
    looking_ = Looking::Nothing;
}

LinkRead EchoLink::read(ByteArray& into, microseconds wait)
{
    if (looking_ == Looking::Nothing && held_.empty())
        return link_->read(into, wait);

    const std::size_t had = into.size();
    const auto deadline = clock_.steadyNow() + wait;
    for (bool first = true;; first = false) {
        const auto now = clock_.steadyNow();
        if (!held_.empty() && now >= lastByteAt_ + quiet_)
            settleHeld(into);
        if (into.size() > had)
            return LinkRead::Bytes;
        if (!first && now >= deadline)
            return LinkRead::Timeout;
        if (looking_ == Looking::Nothing && held_.empty())
            return link_->read(into, std::max(duration_cast<microseconds>(deadline - now), microseconds{0}));

        auto until = deadline;
        if (!held_.empty())
            until = std::min(until, lastByteAt_ + quiet_);
        ByteArray arrived;
        const LinkRead got = link_->read(arrived, std::max(duration_cast<microseconds>(until - now), microseconds{0}));
        if (got == LinkRead::Gone || got == LinkRead::Failed)
            return got;
        if (got == LinkRead::Bytes) {
            lastByteAt_ = clock_.steadyNow();
            take(arrived, into);
        }
    }
}

void EchoLink::take(const ByteArray& arrived, ByteArray& into)
{
    for (const std::uint8_t byte : arrived) {
        if (looking_ == Looking::Nothing) {
            into.push_back(byte);
            continue;
        }
        if (held_.empty() && byte != sent_[0] && echoes_ != true) {
            // While judging, a stray byte (a floating bus's 0x00) that cannot start the
            // request's copy is passed on without deciding anything: the copy, or the
            // reply, may still follow it.
            into.push_back(byte);
            continue;
        }
        if (byte != sent_[held_.size() % sent_.size()]) {
            // Not the echo: another station's frame (On), the reply itself (a judging
            // read), or no second copy (a write).
            if (looking_ == Looking::Echo && echoes_ == true)
                finding_ = EchoFinding::Differed;
            else if (looking_ == Looking::Echo)
                echoes_ = false;
            held_.push_back(byte);
            stopLooking(into);
            continue;
        }
        held_.push_back(byte);
        if (looking_ == Looking::Echo && held_.size() == sent_.size()) {
            echoes_ = true;
            finding_ = EchoFinding::Removed;
            held_.clear();
            looking_ = Looking::Nothing;
        } else if (looking_ == Looking::Copies && held_.size() == 2 * sent_.size()) {
            // The echo, then the write's answer.
            echoes_ = true;
            finding_ = EchoFinding::Removed;
            held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(sent_.size()));
            stopLooking(into);
        }
    }
}

void EchoLink::settleHeld(ByteArray& into)
{
    if (looking_ == Looking::Copies && held_.size() == sent_.size())
        finding_ = EchoFinding::SoleCopy; // taken as the reply, as it would be without this layer
    else if (looking_ == Looking::Echo && echoes_ == true)
        finding_ = EchoFinding::Differed; // part of the echo: the request met something on the line
    stopLooking(into);
}

void EchoLink::stopLooking(ByteArray& into)
{
    into.insert(into.end(), held_.begin(), held_.end());
    held_.clear();
    looking_ = Looking::Nothing;
}

/*
 * Implements the fake link's timing on the shared FakeClock. arriveIn and goneIn schedule,
 * relative to the clock's now, bytes that will arrive and the moment the device goes. send records
 * each write with its elapsed time and passes it to onWrite, so a test can answer it at once. read
 * is the only call that moves the clock forward: to the first due arrival, to the gone time, or to
 * the end of its wait.
 */
#include "FakeLink.h"

#include <algorithm>

void FakeLink::arriveIn(std::chrono::microseconds after, const ByteArray& bytes)
{
    const Arrival arrival{clock_.steadyNow() + after, bytes};
    // upper_bound puts the new arrival after any already due at the same instant, so two
    // arriveIn(0) calls come out in the order they were made.
    const auto later = std::upper_bound(arrivals_.begin(), arrivals_.end(), arrival.at,
                                        [](auto at, const Arrival& a) { return at < a.at; });
    arrivals_.insert(later, arrival);
}

void FakeLink::goneIn(std::chrono::microseconds after)
{
    // A later call replaces the earlier time; there is no way to undo it.
    gone_ = clock_.steadyNow() + after;
}

LinkWrite FakeLink::send(const std::uint8_t* data, std::size_t count, std::chrono::milliseconds)
{
    // Once gone, send records nothing, does not call onWrite and ignores the limit.
    if (goneBy(clock_.steadyNow()))
        return {LinkStatus::Gone, 0};
    const ByteArray bytes(data, data + count);
    writes_.push_back({bytes, clock_.elapsed()});
    if (onWrite)
        onWrite(bytes);
    return {LinkStatus::Ok, count};
}

void FakeLink::flush()
{
    const auto now = clock_.steadyNow();
    // Only arrivals due by now are dropped; bytes scheduled for later still arrive.
    arrivals_.erase(std::remove_if(arrivals_.begin(), arrivals_.end(), [now](const Arrival& a) { return a.at <= now; }),
                    arrivals_.end());
}

LinkRead FakeLink::read(ByteArray& into, std::chrono::microseconds wait)
{
    const auto deadline = clock_.steadyNow() + wait;
    const bool anyInTime = !arrivals_.empty() && arrivals_.front().at <= deadline;
    // Gone wins if it falls within the wait and no arrival comes before it; on a tie it wins too.
    // With an arrival and gone both at +5 ms, the read returns Gone at +5 ms and the bytes stay
    // queued.
    if (gone_ && *gone_ <= deadline && (!anyInTime || *gone_ <= arrivals_.front().at)) {
        clock_.advanceTo(*gone_);
        return LinkRead::Gone;
    }
    if (!anyInTime) {
        // A timeout uses up the whole wait on the clock.
        clock_.advanceTo(deadline);
        return LinkRead::Timeout;
    }
    clock_.advanceTo(arrivals_.front().at);
    std::size_t taken = 0;
    // The clock now stands at the first arrival, so this takes every arrival due at that same
    // instant and appends it to what into already holds.
    for (; taken < arrivals_.size() && arrivals_[taken].at <= clock_.steadyNow(); ++taken)
        into.insert(into.end(), arrivals_[taken].bytes.begin(), arrivals_[taken].bytes.end());
    arrivals_.erase(arrivals_.begin(), arrivals_.begin() + static_cast<std::ptrdiff_t>(taken));
    return LinkRead::Bytes;
}

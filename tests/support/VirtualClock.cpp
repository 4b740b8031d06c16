/*
 * Fake timers add themselves to the clock's list when made and take themselves out when destroyed,
 * so the clock only walks live timers. Arming puts a timer's next tick one interval after the
 * current virtual time and stamps it from a counter shared by all timers. That stamp breaks ties
 * between timers due at the same moment. advance steps time to each due tick in turn, re-arms that
 * timer before raising its Tick, and drains the posted calls after every tick and again at the
 * target. GetTickCount adds elapsed time to the start tick in 32 bits, so it wraps past its
 * maximum.
 */
#include "VirtualClock.h"

#include <algorithm>

FakeTimer::FakeTimer(VirtualClock& clock) : clock_(clock)
{
    clock_.timers_.push_back(this);
}

FakeTimer::~FakeTimer()
{
    auto& timers = clock_.timers_;
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void FakeTimer::arm()
{
    due_ = clock_.now_ + static_cast<std::uint64_t>(interval_);
    armOrder_ = ++clock_.armCounter_;
}

void FakeTimer::setEnabled(bool on)
{
    // Enabling a timer that is already running leaves its due time alone, so repeated calls do not
    // push its tick back.
    if (on && !enabled_)
        arm();
    enabled_ = on;
}

void FakeTimer::setInterval(std::int32_t milliseconds)
{
    interval_ = milliseconds;
    // A new interval on a running timer counts from now, not from the last tick.
    if (enabled_)
        arm();
}

VirtualClock::VirtualClock(std::uint32_t startTick) : startTick_(startTick) {}

std::unique_ptr<WindowTimer> VirtualClock::createTimer()
{
    return std::make_unique<FakeTimer>(*this);
}

std::uint32_t VirtualClock::GetTickCount()
{
    return startTick_ + static_cast<std::uint32_t>(now_);
}

void VirtualClock::DoEvents()
{
    runPosted();
    // A copy: the hook may replace itself.
    if (const auto hook = onDoEvents)
        hook();
}

void VirtualClock::post(std::function<void()> call)
{
    posted_.push_back(std::move(call));
}

void VirtualClock::runPosted()
{
    while (!posted_.empty()) {
        auto call = std::move(posted_.front());
        posted_.pop_front();
        call();
    }
}

FakeTimer* VirtualClock::nextDue(std::uint64_t limit)
{
    FakeTimer* best = nullptr;
    for (FakeTimer* t : timers_) {
        // A timer with a zero or negative interval never fires, so advance cannot loop on it at
        // one instant.
        if (!t->enabled_ || t->interval_ <= 0 || t->due_ > limit)
            continue;
        if (!best || t->due_ < best->due_ || (t->due_ == best->due_ && t->armOrder_ < best->armOrder_))
            best = t;
    }
    return best;
}

void VirtualClock::advance(std::int64_t milliseconds)
{
    // A negative step counts as zero: time stays put, but posted calls still run.
    const std::uint64_t target = now_ + static_cast<std::uint64_t>(std::max<std::int64_t>(0, milliseconds));
    runPosted();
    while (FakeTimer* t = nextDue(target)) {
        now_ = t->due_;
        if (onTimeMoved)
            onTimeMoved();
        // The next tick is one interval after this one, unless a handler re-arms it.
        t->arm();
        t->Tick.raise();
        runPosted();
    }
    now_ = target;
    if (onTimeMoved)
        onTimeMoved();
    runPosted();
}

#pragma once
// Virtual time for tests: fake window timers, the tick counter and posted calls all
// run on this clock, which moves only when a test advances it.

#include "platform/EventPump.h"
#include "platform/TickCounter.h"
#include "platform/WindowTimer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class VirtualClock;

class FakeTimer : public WindowTimer {
public:
    explicit FakeTimer(VirtualClock& clock);
    ~FakeTimer() override;

    void setEnabled(bool on) override;
    bool enabled() const override { return enabled_; }
    void setInterval(std::int32_t milliseconds) override;
    std::int32_t interval() const override { return interval_; }

    // Virtual time of the next tick (meaningful while enabled).
    std::uint64_t nextTickAt() const { return due_; }

private:
    friend class VirtualClock;
    void arm();

    VirtualClock& clock_;
    bool enabled_ = false;
    std::int32_t interval_ = 0;
    std::uint64_t due_ = 0;
    std::uint64_t armOrder_ = 0;
};

class VirtualClock : public TimerFactory, public TickCounter, public EventPump {
public:
    // startTick lets a test put the 32-bit tick counter just before its wrap.
    explicit VirtualClock(std::uint32_t startTick = 1000);

    // Milliseconds since the clock was made.
    std::uint64_t elapsed() const { return now_; }

    // Moves time forward, firing every timer tick and posted call that falls due, in
    // time order (ties: in the order the timers were armed).
    void advance(std::int64_t milliseconds);
    // Runs posted calls without moving time.
    void runPosted();

    std::unique_ptr<WindowTimer> createTimer() override;
    std::uint32_t GetTickCount() override;
    void DoEvents() override;
    void post(std::function<void()> call) override;

    // Called by the time-driven fakes (serial library) whenever time moves.
    std::function<void()> onTimeMoved;
    // Called at every DoEvents once the posted calls have run: what the operator does
    // while a handler lets window events run (a click, closing the window).
    std::function<void()> onDoEvents;

private:
    friend class FakeTimer;
    FakeTimer* nextDue(std::uint64_t limit);

    std::uint32_t startTick_;
    std::uint64_t now_ = 0;
    std::uint64_t armCounter_ = 0;
    std::vector<FakeTimer*> timers_;
    std::deque<std::function<void()>> posted_;
};

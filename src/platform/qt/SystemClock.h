#pragma once
#include "platform/Clock.h"

#include <thread>

// The machine's clocks.
class SystemClock : public Clock {
public:
    std::chrono::steady_clock::time_point steadyNow() override { return std::chrono::steady_clock::now(); }
    std::chrono::system_clock::time_point wallNow() override { return std::chrono::system_clock::now(); }
    void sleepFor(std::chrono::microseconds duration) override { std::this_thread::sleep_for(duration); }
};

// The machine's clock, for the links' own delays (direction control, the echo's hold);
// one for all, since it has no state.
inline Clock& MachineClock()
{
    static SystemClock clock;
    return clock;
}

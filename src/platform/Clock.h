#pragma once
// Time for the command-line tool: a steady clock for timeouts and exchange times,
// the wall clock for timestamps in records and logs, and a pause.

#include <chrono>

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::steady_clock::time_point steadyNow() = 0;
    virtual std::chrono::system_clock::time_point wallNow() = 0;
    virtual void sleepFor(std::chrono::microseconds duration) = 0;
};

#pragma once
// A window timer: an enabled flag, an interval and a tick on the window's thread.
// While enabled it ticks every interval. Switching it on when it is off starts a
// fresh interval; switching it on when it is already on changes nothing; changing
// the interval of a running timer starts a fresh interval. An interval of 0 never
// ticks. Several objects may hold one timer: every handler of Tick runs, in the
// order the handlers subscribed.

#include "Event.h"

#include <cstdint>
#include <memory>

class WindowTimer {
public:
    virtual ~WindowTimer() = default;

    virtual void setEnabled(bool on) = 0;
    virtual bool enabled() const = 0;
    virtual void setInterval(std::int32_t milliseconds) = 0;
    virtual std::int32_t interval() const = 0;

    Event<> Tick;
};

class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<WindowTimer> createTimer() = 0;
};

#pragma once
#include <functional>

// Access to the window thread's event loop.
class EventPump {
public:
    virtual ~EventPump() = default;
    // Let pending window events run (timer ticks, input), then return.
    virtual void DoEvents() = 0;
    // Run a call later on the window thread, once the current handler has returned.
    virtual void post(std::function<void()> call) = 0;
};

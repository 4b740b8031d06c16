#pragma once
// Stopping work in progress: the one question every workflow asks before each
// exchange and before each write. A terminal's Ctrl-C and a window's Cancel button
// are two sources of it. Once asked for, it stays asked for. Plain C++.

#include <atomic>

class Cancellation {
public:
    virtual ~Cancellation() = default;
    virtual bool requested() const = 0;
};

// Cancelled by a call, from any thread (a window's Cancel button, a test).
class CancelFlag : public Cancellation {
public:
    void cancel() { cancelled_ = true; }
    bool requested() const override { return cancelled_; }

private:
    std::atomic<bool> cancelled_{false};
};

// Never cancelled.
class NoCancellation : public Cancellation {
public:
    bool requested() const override { return false; }
};

#pragma once
// "Set the reference to X, then Next": the run waits on the worker's thread for the
// operator's answer from the window's. Cancel ends the wait too, and every wait after
// it, so that a run never hangs at a prompt nobody will answer. Plain C++.

#include <condition_variable>
#include <mutex>
#include <optional>

class ReferencePrompt {
public:
    // On the worker's thread: true once Next is pressed, false on Cancel.
    bool wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        woken_.wait(lock, [this] { return stopped_ || answer_.has_value(); });
        const bool next = !stopped_ && *answer_;
        answer_.reset();
        return next;
    }
    // The operator's Next (true) for the wait in progress or the next one.
    void answer(bool next)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            answer_ = next;
        }
        woken_.notify_all();
    }
    // Cancel: this wait and every later one return false, until reset().
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        woken_.notify_all();
    }
    // A new run: no answer given, not stopped.
    void reset()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_.reset();
        stopped_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    std::optional<bool> answer_;
    bool stopped_ = false;
};

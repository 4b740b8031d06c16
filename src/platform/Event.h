#pragma once
// A small multicast event. Every subscriber hears each raise, in the order it
// subscribed. A Subscription ends when it is destroyed, so an object that handles
// another object's events stops hearing them when it ends.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<bool> alive) : alive_(std::move(alive)) {}
    Subscription(Subscription&& other) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            reset();
            alive_ = std::move(other.alive_);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset()
    {
        if (alive_) {
            *alive_ = false;
            alive_.reset();
        }
    }

private:
    std::shared_ptr<bool> alive_;
};

template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    [[nodiscard]] Subscription subscribe(Handler handler)
    {
        prune();
        auto alive = std::make_shared<bool>(true);
        slots_.push_back({alive, std::move(handler)});
        return Subscription(alive);
    }

    // Handlers may subscribe, unsubscribe, or even end the object that owns this
    // event while it is being raised: the loop runs on a copy and touches no member
    // after it starts.
    void raise(Args... args)
    {
        const auto snapshot = slots_;  // not "slots": a Qt keyword macro
        for (const auto& slot : snapshot) {
            if (*slot.alive)
                slot.handler(args...);
        }
    }

    std::size_t handlerCount() const
    {
        std::size_t n = 0;
        for (const auto& slot : slots_)
            n += *slot.alive ? 1 : 0;
        return n;
    }

private:
    struct Slot {
        std::shared_ptr<bool> alive;
        Handler handler;
    };

    void prune()
    {
        std::vector<Slot> live;
        for (auto& slot : slots_) {
            if (*slot.alive)
                live.push_back(std::move(slot));
        }
        slots_ = std::move(live);
    }

    std::vector<Slot> slots_;
};

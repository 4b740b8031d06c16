#pragma once
// Faults of the line: how a reply is mangled before it goes on the line, bits flipped
// on the way in and out, and the echo of an adapter that hears its own transmitter.
// Decided by seeded generators so that a run can be repeated; time comes in as an
// argument. Plain C++.

#include "MovingInput.h"
#include "RtuFrame.h"

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace sim {

struct FaultOptions {
    double dropShare = 0;     // no reply at all
    double badCrcShare = 0;   // the CRC's last byte altered
    double garbageShare = 0;  // random bytes instead of the reply, or around it
    std::int32_t splitMs = -1;     // >= 0: the reply in two bursts this far apart
    std::int32_t turnaroundMs = 0; // extra delay before the reply
    // A stray 00 just before the reply, as a floating idle bus gives; with an echoing
    // adapter, also just before the echo of a request.
    double noiseByteShare = 0;
    double bitErrorRate = 0;   // each data bit flipped with this probability, either way
    // The master's adapter echoes what the master sends, this long after it arrived
    // (0: at once); nothing for an adapter that does not.
    std::optional<std::int32_t> echoMs;
    // No reply to a request touching this register, though the modules act on it: a
    // reply lost on its way (a restart that went through, its answer gone).
    std::optional<std::uint16_t> dropRegister;
};

// One piece of a reply on the line, sent after a pause.
struct Burst {
    std::int32_t pauseBeforeMs = 0;
    ByteArray bytes;
};

class FaultInjector {
public:
    FaultInjector(const FaultOptions& options, std::uint32_t seed);

    const FaultOptions& Options() const { return options_; }

    // The bursts that carry a reply onto the line; none when it is dropped.
    std::vector<Burst> Shape(const ByteArray& reply);
    // Whether the reply to `request` (a read or a single write) is lost whatever the
    // shares say: it touches the drop register.
    bool Silences(const ByteArray& request) const;

    // The bytes as they arrive across the line: each data bit flipped at the bit
    // error rate. For the master's bytes on their way to the modules; Shape applies
    // it to replies.
    ByteArray FlipBits(ByteArray bytes);

    // The adapter's echo of the first bytes of a request: an adapter that hears the
    // line hears a floating bus's 00 as its own driver switches on, ahead of the echo.
    ByteArray EchoOfRequestStart(const ByteArray& bytes);

private:
    bool Happens(double share);
    ByteArray Garbage();

    FaultOptions options_;
    std::mt19937 rng_;
    // Streams of their own, so that enabling these faults does not move the choices
    // of the others for the same seed.
    std::mt19937 noiseRng_;
    std::mt19937 bitRng_;
};

// The echo of an adapter that hears its own transmitter: what the master sends comes
// back to it, at once or behind a latency timer, and always ahead of what the line
// carries after it, since the adapter's receive buffer keeps the order.
class AdapterEcho {
public:
    // Nothing: an adapter that does not echo. Else the delay after arrival, in ms.
    explicit AdapterEcho(std::optional<std::int32_t> delayMs) : delayMs_(delayMs) {}

    // The master's bytes, arrived at `now`.
    void Heard(const ByteArray& bytes, Milliseconds now);
    // When the first echo still waiting is due; nothing when none is waiting.
    std::optional<Milliseconds> NextDue() const;
    // When the last echo still waiting is due: a reply goes out no earlier.
    std::optional<Milliseconds> LastDue() const;
    // The echo that is due by `now`, in the order the master sent it; taken out.
    ByteArray TakeDue(Milliseconds now);

private:
    struct Pending {
        Milliseconds due = 0;
        ByteArray bytes;
    };
    std::optional<std::int32_t> delayMs_;
    std::vector<Pending> pending_;
};

} // namespace sim

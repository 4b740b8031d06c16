#pragma once
// Faults on the way out: how a reply is mangled before it goes on the line, decided
// by a seeded generator so that a run can be repeated. Plain C++.

#include "codec/FrameCodec.h"

#include <cstdint>
#include <random>
#include <vector>

namespace sim {

struct FaultOptions {
    double dropShare = 0;     // no reply at all
    double badCrcShare = 0;   // the CRC's last byte altered
    double garbageShare = 0;  // random bytes instead of the reply, or around it
    std::int32_t splitMs = -1;     // >= 0: the reply in two bursts this far apart
    std::int32_t turnaroundMs = 0; // extra delay before the reply
};

// One piece of a reply on the line, sent after a pause.
struct Burst {
    std::int32_t pauseBeforeMs = 0;
    ByteArray bytes;
};

class FaultInjector {
public:
    FaultInjector(const FaultOptions& options, std::uint32_t seed);

    // The bursts that carry a reply onto the line; none when it is dropped.
    std::vector<Burst> Shape(const ByteArray& reply);

private:
    bool Happens(double share);
    ByteArray Garbage();

    FaultOptions options_;
    std::mt19937 rng_;
};

} // namespace sim

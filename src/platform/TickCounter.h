#pragma once
#include <cstdint>

// Milliseconds since the system started, as a 32-bit count that wraps after about
// 49.7 days. Compare two counts by their unsigned difference.
class TickCounter {
public:
    virtual ~TickCounter() = default;
    virtual std::uint32_t GetTickCount() = 0;
};

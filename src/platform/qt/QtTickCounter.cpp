#include "QtTickCounter.h"

#include <chrono>

std::uint32_t QtTickCounter::GetTickCount()
{
    // steady_clock counts from the system's start on the platforms we build for
    // (CLOCK_MONOTONIC, QueryPerformanceCounter); the cut keeps the low 32 bits, so
    // the count wraps every 2^32 ms (about 49.7 days) as GetTickCount does.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

#pragma once
#include "platform/TickCounter.h"

// The system's monotonic clock in milliseconds, cut to 32 bits.
class QtTickCounter : public TickCounter {
public:
    std::uint32_t GetTickCount() override;
};

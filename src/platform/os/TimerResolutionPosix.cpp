// POSIX sleeps are as fine as the kernel's high-resolution timers: nothing to ask.

#include "platform/os/TimerResolution.h"

FineTimerResolution::FineTimerResolution() = default;
FineTimerResolution::~FineTimerResolution() = default;

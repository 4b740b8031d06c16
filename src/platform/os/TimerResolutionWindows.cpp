// timeBeginPeriod(1) for the run, timeEndPeriod(1) at its end: the system timer ticks
// every millisecond while the tool runs, so that a sleep of a fraction of a
// millisecond lasts about one, not 15.6.

#include "platform/os/TimerResolution.h"

#include <windows.h>
#include <timeapi.h>

FineTimerResolution::FineTimerResolution() : granted_(::timeBeginPeriod(1) == TIMERR_NOERROR) {}

FineTimerResolution::~FineTimerResolution()
{
    if (granted_)
        ::timeEndPeriod(1);
}

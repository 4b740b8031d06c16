#pragma once
// How the links treat the line, as the settings' [Line] section has it: Echo,
// Direction, RtsDelayBeforeUs, RtsDelayAfterUs, LineTiming.

#include "platform/LinkOptions.h"
#include "platform/SettingsStore.h"

// The [Line] settings; a value that is not understood keeps its default. A delay is
// a whole number of microseconds, up to a second.
LinkOptions LinkOptionsSetting(SettingsStore& settings);

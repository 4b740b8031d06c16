#pragma once
// The services of the machine that the tool uses, handed to the windows and objects
// that need them. The tool runs on the Qt implementations (qt/); tests run on fakes
// driven by a virtual clock.

#include "EventPump.h"
#include "MessageBoxes.h"
#include "SerialLibrary.h"
#include "SettingsStore.h"
#include "Shell.h"
#include "TickCounter.h"
#include "WindowTimer.h"

struct Platform {
    SerialLibrary& serial;
    TimerFactory& timers;
    TickCounter& ticks;
    SettingsStore& settings;
    MessageBoxes& messages;
    Shell& shell;
    EventPump& events;
};

#pragma once
// The machine's services on Qt, one of each, for the tool and for tests that run it
// end to end. Needs the application object; the settings store is shared with the
// serial library, which reads the port map from it.

#include "QtEventPump.h"
#include "QtMessageBoxes.h"
#include "QtSerialLibrary.h"
#include "QtSettingsStore.h"
#include "QtShell.h"
#include "QtTickCounter.h"
#include "QtWindowTimer.h"
#include "platform/Platform.h"

class QtPlatform {
public:
    QtPlatform() = default;
    QtPlatform(const QtPlatform&) = delete;
    QtPlatform& operator=(const QtPlatform&) = delete;

    Platform platform() { return Platform{serial_, timers_, ticks_, settings_, messages_, shell_, events_}; }

private:
    QtSettingsStore settings_;
    QtSerialLibrary serial_{settings_};
    QtTimerFactory timers_;
    QtTickCounter ticks_;
    QtMessageBoxes messages_;
    QtShell shell_;
    QtEventPump events_;
};

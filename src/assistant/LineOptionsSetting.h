#pragma once
// The echo and RS-485 direction control kept in the window's settings ([Line] Echo
// and Direction), so that the window and the command-line tool open links the same
// way. platform/qt/LinkOptionsSetting.h reads them.

#include "platform/LinkOptions.h"
#include "platform/SettingsStore.h"

void SaveLineOptions(SettingsStore& settings, const LinkOptions& options);

// The settings' texts: "auto", "on", "off"; "auto", "rts", "kernel".
const char* EchoModeText(EchoMode mode);
const char* DirectionControlText(DirectionControl direction);

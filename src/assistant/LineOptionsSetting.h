#pragma once
// The echo and RS-485 direction control kept in the window's settings ([Line] Echo
// and Direction), so that the window and the command-line tool open links the same
// way. platform/qt/LinkOptionsSetting.h reads them.

#include "platform/LinkOptions.h"
#include "platform/SettingsStore.h"

#include <cstdint>
#include <string>
#include <vector>

void SaveLineOptions(SettingsStore& settings, const LinkOptions& options);

// The settings' texts: "auto", "on", "off"; "auto", "rts", "kernel".
const char* EchoModeText(EchoMode mode);
const char* DirectionControlText(DirectionControl direction);

// The port and line chosen in the assistant, kept where the window keeps its own
// ([Config] ComPort and Baudrate: positions in its port list and its rate list), so
// that each window offers the other's choice; parity, stop bits and an address typed
// in are the assistant's own ([Line] Parity, StopBits, TypedPort). A stored value
// that is missing, no position, or out of range leaves the choice at its default.
struct RememberedLine {
    std::string port; // empty: none remembered
    std::int32_t baud = 9600;
    std::string parity = "none";
    std::string stopBits = "1";
};
// ports: the ports the window lists, in its order.
RememberedLine LoadLine(SettingsStore& settings, const std::vector<std::string>& ports);
void SaveLine(SettingsStore& settings, const std::vector<std::string>& ports, const RememberedLine& line);

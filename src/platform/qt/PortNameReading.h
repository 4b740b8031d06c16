#pragma once
// How the opener reads a port's name before anything is opened: one text for every
// spelling of one name ("com5" is "COM5", a URL's host has no case), or why the name
// cannot name a port.

#include "platform/Link.h"

#include <string>

// "com5" -> "COM5"; "TCP://DevServer:4001" -> "tcp://devserver:4001";
// "modbus-tcp://gw" -> "modbus-tcp://gw:502"; a device name as DevicePathOf gives it.
// A tcp:// or modbus-tcp:// name that is not well-formed is a problem.
PortName ReadPortName(const std::string& port);

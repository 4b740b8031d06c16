#pragma once
// How the name of a port given to the tool becomes the device it opens. The rule is
// the system's; both rules are plain functions, so that both are tested on any
// system, and the build gives each system its own (HostPortNaming*.cpp).

#include <string>

enum class PortNaming {
    Posix,   // devices live under /dev
    Windows, // devices are named, not pathed: COM1, COM101, \\.\COM101
};

// The rule of the system this program was built for.
PortNaming HostPortNaming();

// Posix: "ttyUSB0" -> "/dev/ttyUSB0"; a path (any name with a slash) stays as it is.
// Windows: every name stays as it is. Port n is "COMn" whatever n is: QSerialPort
// opens "COM10" and above as "\\.\COM10", the form CreateFile needs past COM9, and
// takes a name already in that form unchanged.
std::string DevicePathOf(const std::string& nameOrPath, PortNaming naming);

// By the host's rule.
std::string DevicePathOf(const std::string& nameOrPath);

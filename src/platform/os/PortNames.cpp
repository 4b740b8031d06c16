/*
 * Maps a port name to the device path to open, by a given rule or the host's.
 */
#include "platform/os/PortNames.h"

std::string DevicePathOf(const std::string& nameOrPath, PortNaming naming)
{
    switch (naming) {
    case PortNaming::Posix:
        // Any slash marks a path, so "serial/ttyS1" stays as it is, with no /dev/ prefix.
        return nameOrPath.find('/') == std::string::npos ? "/dev/" + nameOrPath : nameOrPath;
    case PortNaming::Windows:
        break;
    }
    return nameOrPath;
}

std::string DevicePathOf(const std::string& nameOrPath)
{
    return DevicePathOf(nameOrPath, HostPortNaming());
}

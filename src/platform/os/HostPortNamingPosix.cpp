/*
 * Tells a POSIX build to name ports by the Posix rule, under /dev.
 */
#include "platform/os/PortNames.h"

PortNaming HostPortNaming()
{
    return PortNaming::Posix;
}

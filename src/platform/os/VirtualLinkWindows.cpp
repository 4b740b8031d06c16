/*
 * On Windows, no device is ever reported as a pseudo-terminal.
 */
#include "platform/os/VirtualLink.h"

bool IsPseudoTerminal(const std::string&)
{
    return false;
}

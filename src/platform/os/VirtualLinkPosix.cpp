#include "platform/os/VirtualLink.h"

#include <sys/stat.h>

bool IsPseudoTerminal(const std::string& realPath)
{
    // Unix 98 pseudo-terminals (Linux, the BSDs) have their device ends in /dev/pts.
    constexpr const char* kPseudoTerminals = "/dev/pts/";
    struct stat device {};
    return realPath.rfind(kPseudoTerminals, 0) == 0 && stat(realPath.c_str(), &device) == 0 &&
           S_ISCHR(device.st_mode);
}

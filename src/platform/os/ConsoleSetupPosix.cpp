// A POSIX terminal takes UTF-8 and cursor movements as they are.

#include "platform/os/ConsoleSetup.h"

#include <unistd.h>

ProgressStyle SetUpConsole()
{
    return ::isatty(STDERR_FILENO) != 0 ? ProgressStyle::Redrawn : ProgressStyle::None;
}

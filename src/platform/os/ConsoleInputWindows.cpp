// A line at standard input on Windows. The console delivers a line once Enter is
// pressed; Ctrl-C ends the read with a failure, after which the flag is set.

#include "platform/os/ConsoleInput.h"

#include <io.h>
#include <iostream>
#include <string>

bool InputIsTerminal()
{
    return ::_isatty(::_fileno(stdin)) != 0;
}

bool WaitForInputLine(const std::function<bool()>& stop)
{
    if (stop())
        return false;
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    return read && !stop();
}

// A line at standard input on a POSIX system: poll in tenths of a second, so that a
// Ctrl-C between two polls is seen.

#include "platform/os/ConsoleInput.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

bool InputIsTerminal()
{
    return ::isatty(STDIN_FILENO) != 0;
}

bool WaitForInputLine(const std::function<bool()>& stop)
{
    constexpr int kPollMs = 100;
    for (;;) {
        if (stop())
            return false;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, kPollMs);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
    }
}

// A Windows console shows text in its output code page (often 437 or 936), not UTF-8,
// and takes cursor movements only once asked to (Windows 10 and later). Redirected
// output is bytes as written: the code page does not touch it, and no byte order mark
// is ever written.

#include "platform/os/ConsoleSetup.h"

#include <windows.h>

namespace {

// Virtual-terminal sequences on a console handle; false where the console cannot.
bool EnableCursorMovements(HANDLE console)
{
    DWORD mode = 0;
    if (!::GetConsoleMode(console, &mode))
        return false;
    return ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

} // namespace

ProgressStyle SetUpConsole()
{
    ::SetConsoleOutputCP(CP_UTF8);
    EnableCursorMovements(::GetStdHandle(STD_OUTPUT_HANDLE));

    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (error == INVALID_HANDLE_VALUE || error == nullptr || !::GetConsoleMode(error, &mode))
        return ProgressStyle::None; // a file or a pipe
    return EnableCursorMovements(error) ? ProgressStyle::Redrawn : ProgressStyle::Lines;
}

/*
 * Runs a window's parallel port jobs on QThreads.
 */
#include "WindowConsole.h"

#include "platform/qt/QtConsole.h"

void WindowConsole::runInParallel(const std::vector<std::function<void()>>& jobs)
{
    RunOnQThreads(jobs);
}

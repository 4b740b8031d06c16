#include "QtConsole.h"

#include "platform/os/ConsoleInput.h"

#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>

#ifdef Q_OS_WIN
#include <io.h>
#define VELT_ISATTY _isatty
#define VELT_FILENO _fileno
#else
#include <unistd.h>
#define VELT_ISATTY isatty
#define VELT_FILENO fileno
#endif

namespace {

std::atomic<bool> interruptedFlag{false};

extern "C" void OnInterrupt(int)
{
    interruptedFlag = true;
}

} // namespace

QtConsole::QtConsole()
{
    std::signal(SIGINT, OnInterrupt);
}

bool QtConsole::errorIsTerminal()
{
    return VELT_ISATTY(VELT_FILENO(stderr)) != 0;
}

bool QtConsole::inputIsTerminal()
{
    return VELT_ISATTY(VELT_FILENO(stdin)) != 0;
}

bool QtConsole::waitForEnter()
{
    return WaitForInputLine([] { return interruptedFlag.load(); });
}

bool QtConsole::interrupted()
{
    return interruptedFlag;
}

void QtConsole::runInParallel(const std::vector<std::function<void()>>& jobs)
{
    std::vector<std::unique_ptr<QThread>> threads;
    for (const auto& job : jobs) {
        threads.emplace_back(QThread::create(job));
        threads.back()->start();
    }
    for (auto& thread : threads)
        thread->wait();
}

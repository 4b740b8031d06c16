#include "QtConsole.h"

#include "platform/os/ConsoleInput.h"
#include "platform/os/ConsoleSetup.h"

#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>

namespace {

std::atomic<bool> interruptedFlag{false};

// The first Ctrl-C asks the tool to stop after the exchange in progress; a second one
// ends it at once, with the status a shell gives an interrupted program (128 + 2).
// Records are written whole, line by line, so ending here leaves none half written.
// A SIGTERM (a service manager, `kill`) or a SIGHUP (the terminal closed) is taken
// as Ctrl-C, so that what was written is still recorded.
extern "C" void OnInterrupt(int signal)
{
    if (interruptedFlag.exchange(true))
        std::_Exit(130);
    // Windows puts the default handler back before calling this one.
    std::signal(signal, OnInterrupt);
}

} // namespace

QtConsole::QtConsole() : progressStyle_(SetUpConsole())
{
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
#ifdef SIGHUP // POSIX; Windows has none
    std::signal(SIGHUP, OnInterrupt);
#endif
}

bool QtConsole::errorIsTerminal()
{
    return progressStyle_ != ProgressStyle::None;
}

ProgressStyle QtConsole::progressStyle()
{
    return progressStyle_;
}

bool QtConsole::inputIsTerminal()
{
    return InputIsTerminal();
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
    RunOnQThreads(jobs);
}

void RunOnQThreads(const std::vector<std::function<void()>>& jobs)
{
    std::vector<std::unique_ptr<QThread>> threads;
    for (const auto& job : jobs) {
        threads.emplace_back(QThread::create(job));
        threads.back()->start();
    }
    for (auto& thread : threads)
        thread->wait();
}

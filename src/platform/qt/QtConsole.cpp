#include "QtConsole.h"

#include "platform/os/ConsoleInput.h"
#include "platform/os/ConsoleSetup.h"

#include <QThread>

#include <atomic>
#include <csignal>
#include <memory>

namespace {

std::atomic<bool> interruptedFlag{false};

extern "C" void OnInterrupt(int)
{
    interruptedFlag = true;
}

} // namespace

QtConsole::QtConsole() : progressStyle_(SetUpConsole())
{
    std::signal(SIGINT, OnInterrupt);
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
    std::vector<std::unique_ptr<QThread>> threads;
    for (const auto& job : jobs) {
        threads.emplace_back(QThread::create(job));
        threads.back()->start();
    }
    for (auto& thread : threads)
        thread->wait();
}

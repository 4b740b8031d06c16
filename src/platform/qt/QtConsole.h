#pragma once
// The console and threads on Qt: Ctrl-C caught from the moment this is made, jobs on
// QThreads (whose event dispatchers Qt's serial ports and sockets expect). Making it
// sets the console up for UTF-8 and progress (platform/os/ConsoleSetup.h).

#include "platform/Console.h"

// Each job on a QThread of its own, waiting for all: what a console's runInParallel
// does on Qt, for a terminal's console and a window's alike.
void RunOnQThreads(const std::vector<std::function<void()>>& jobs);

class QtConsole : public Console {
public:
    QtConsole();

    bool errorIsTerminal() override;
    bool inputIsTerminal() override;
    bool waitForEnter() override;
    ProgressStyle progressStyle() override;
    bool interrupted() override;
    void runInParallel(const std::vector<std::function<void()>>& jobs) override;

private:
    ProgressStyle progressStyle_ = ProgressStyle::None;
};

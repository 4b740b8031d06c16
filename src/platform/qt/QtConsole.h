#pragma once
// The console and threads on Qt: Ctrl-C caught from the moment this is made, jobs on
// QThreads (whose event dispatchers Qt's serial ports and sockets expect).

#include "platform/Console.h"

class QtConsole : public Console {
public:
    QtConsole();

    bool errorIsTerminal() override;
    bool inputIsTerminal() override;
    bool waitForEnter() override;
    bool interrupted() override;
    void runInParallel(const std::vector<std::function<void()>>& jobs) override;
};

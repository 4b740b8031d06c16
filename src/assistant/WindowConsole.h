#pragma once
// The threads a window's work runs its port jobs on. A window has no terminal: no
// progress on standard error, no Enter prompt, no Ctrl-C (its Cancel button is the
// workflows' cancellation).

#include "platform/Console.h"

class WindowConsole : public Console {
public:
    bool errorIsTerminal() override { return false; }
    bool inputIsTerminal() override { return false; }
    bool waitForEnter() override { return false; }
    bool interrupted() override { return false; }
    // Each job on a QThread of its own, whose event dispatcher Qt's ports and sockets
    // expect.
    void runInParallel(const std::vector<std::function<void()>>& jobs) override;
};

#pragma once
// What the command-line tool needs of its console and of threads: whether a person
// watches standard error or answers at standard input, the Enter key, whether Ctrl-C
// was pressed, and jobs run side by side.

#include <functional>
#include <vector>

// How progress is shown on standard error.
enum class ProgressStyle {
    None,    // no person watches: standard error is a file or a pipe
    Redrawn, // a terminal that takes cursor movements: redrawn in place
    Lines,   // a console that does not (older Windows): one plain line per step
};

class Console {
public:
    virtual ~Console() = default;

    // Progress is shown only where a person watches it.
    virtual bool errorIsTerminal() = 0;
    // A person can answer at standard input: it is a terminal.
    virtual bool inputIsTerminal() = 0;
    // Waits for a line at standard input (the Enter key); false when the input ends or
    // Ctrl-C is pressed first.
    virtual bool waitForEnter() = 0;
    virtual ProgressStyle progressStyle() { return errorIsTerminal() ? ProgressStyle::Redrawn : ProgressStyle::None; }
    // Ctrl-C has been pressed since the tool started.
    virtual bool interrupted() = 0;
    // Runs every job at once, each on a thread of its own, and returns when all have
    // ended. Jobs share nothing but what they lock.
    virtual void runInParallel(const std::vector<std::function<void()>>& jobs) = 0;
};

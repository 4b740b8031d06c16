#pragma once
// A line typed at standard input, waited for in a way that Ctrl-C can cut short: the
// handler of Ctrl-C only sets a flag, and a blocking read would not look at it.

#include <functional>

// A person can answer at standard input: it is a terminal (a console on Windows).
bool InputIsTerminal();
// Reads standard input up to the end of a line; false when the input ends, fails, or
// stop() turns true first (it is asked about ten times a second).
bool WaitForInputLine(const std::function<bool()>& stop);

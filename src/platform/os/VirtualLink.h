#pragma once
// Whether a device is one end of a virtual pair, which carries bytes at once, with no
// line time: a pseudo-terminal (a socat pair on Linux). Windows has no device of this
// kind that the system can tell apart (a virtual null-modem looks like any COM
// port); the [Line] LineTiming setting and --line-timing cover such pairs.

#include <string>

// realPath: the device's path with links resolved ("/dev/pts/3").
bool IsPseudoTerminal(const std::string& realPath);

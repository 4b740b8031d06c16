#pragma once
// The shell call: hands a web address to whatever the platform opens addresses with.

#include "platform/Shell.h"

#include <QString>
#include <cstdint>

// Show state for the shell: show what opens the file without taking the focus.
inline constexpr std::int32_t SW_SHOWNOACTIVATE = 4;

// Hands file to the platform shell when it is a web address (http or https with a
// host); anything else is dropped, because the shell would open or run it. The
// shell's result is not looked at. The platform shell already opens addresses
// without taking the focus where it can, which is the only show state the tool
// uses, so showState has nothing further to select; a web address has no
// working directory.
void OpenWithShell(Shell& shell, const QString& file, std::int32_t showState);

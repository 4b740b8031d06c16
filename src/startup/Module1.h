#pragma once
// Program start: the start-up flag and the routine that shows the splash.

#include "platform/Platform.h"

#include <functional>

class frmSplash;

namespace Module1 {

// True from Main until the splash has shown the main window; it goes false once.
extern bool StartupPending;

// Raises StartupPending and shows the splash, which brings up the main window
// through showMainWindow. The splash deletes itself when it closes.
frmSplash* Main(Platform& platform, std::function<void()> showMainWindow);

} // namespace Module1

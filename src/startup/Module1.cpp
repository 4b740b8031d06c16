#include "Module1.h"

#include "frmSplash.h"

namespace Module1 {

bool StartupPending = false;

frmSplash* Main(Platform& platform, std::function<void()> showMainWindow)
{
    StartupPending = true;
    auto* splash = new frmSplash(platform, std::move(showMainWindow));
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    // A shown window is made active, as the desktop does for a starting program;
    // without a window manager nothing else would, and only activation starts the
    // splash's count.
    splash->activateWindow();
    return splash;
}

} // namespace Module1

// The program: the splash first, then the main window, which the program lives as
// long as.

#include "Module1.h"
#include "frmSplash.h"
#include "platform/SettingsStore.h"
#include "console/frmMain.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/QtPlatform.h"

#include <QApplication>
#include <QPointer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(settings_keys::kAppName));
    InstallFontSubstitutions();

    QtPlatform qtPlatform;
    Platform platform = qtPlatform.platform();

    // Closing the main window ends the program, even while a splash that stopped
    // counting is still open.
    QPointer<frmMain> mainWindow;
    auto showMainWindow = [&] {
        if (!mainWindow) {
            mainWindow = new frmMain(platform, nullptr);
            mainWindow->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(mainWindow, &QObject::destroyed, &app, &QCoreApplication::quit);
        }
        mainWindow->show();
    };

    QPointer<frmSplash> splash = Module1::Main(platform, showMainWindow);
    const int result = QApplication::exec();

    // Both go before the platform whose timers and ports they hold.
    delete splash;
    delete mainWindow;
    return result;
}

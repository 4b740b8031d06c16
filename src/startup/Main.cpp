// The program: the splash first, then the main window, which the program lives as
// long as.

#include "Module1.h"
#include "frmSplash.h"
#include "platform/SettingsStore.h"
#include "console/frmMain.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/QtPlatform.h"
#include "Version.h"

#include <QApplication>
#include <QPointer>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage = R"(Usage: velt4410 [--version] [--help] [Qt options]

Commissioning tool for the VELT4410 temperature and analog transmitter module:
opens its window. Qt's own options apply, for example -platform offscreen.

  --version   print the version and exit
  --help      print this text and exit

See velt4410(1).
)";

// --version and --help are answered before the application is made, so that
// neither needs a display.
bool AnswerWithoutWindow(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("velt4410 %s\n", kProjectVersion);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (AnswerWithoutWindow(argc, argv))
        return 0;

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

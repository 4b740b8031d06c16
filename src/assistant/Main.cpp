// velt4410-assistant: the technician's work over the workflows, in a window.

#include "AssistantWindow.h"
#include "Translation.h"
#include "Version.h"
#include "WindowConsole.h"
#include "LineOptionsSetting.h"
#include "platform/SettingsStore.h"
#include "platform/qt/ComPortMap.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/QtLink.h"
#include "platform/qt/QtSettingsStore.h"
#include "platform/qt/SystemClock.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage = R"(Usage: velt4410-assistant [--version] [--help] [Qt options]

The VELT4410 commissioning assistant: scans a bus for modules and shows them,
in a window. Qt's own options apply, for example -platform offscreen.

  --version   print the version and exit
  --help      print this text and exit

See velt4410-assistant(1).
)";

// Answered before the application is made, so that neither needs a display.
bool AnswerWithoutWindow(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("velt4410-assistant %s\n", kProjectVersion);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return true;
        }
    }
    return false;
}

// The COM numbers the window offers, through the same [Ports] map.
std::vector<std::string> WindowPorts(SettingsStore& settings)
{
    ComPortMap map(settings);
    std::vector<std::string> ports;
    for (const std::int32_t number : map.numbers())
        ports.push_back("COM" + std::to_string(number));
    return ports;
}

} // namespace

int main(int argc, char** argv)
{
    if (AnswerWithoutWindow(argc, argv))
        return 0;

    QApplication app(argc, argv);
    // The window's settings: the same ports and line options.
    QApplication::setApplicationName(QString::fromUtf8(settings_keys::kAppName));
    InstallFontSubstitutions();
    const std::unique_ptr<QTranslator> translation = TranslationFor(QLocale());
    if (translation)
        QCoreApplication::installTranslator(translation.get());

    QtSettingsStore settings;
    QtLinkOpener links(settings);
    SystemClock clock;
    WindowConsole console;

    AssistantWindow window(WorkEnv{links, clock, console}, WindowPorts(settings), links.options());
    QObject::connect(&window, &AssistantWindow::lineOptionsChanged, &window, [&](const LinkOptions& options) {
        links.setOptions(options);
        SaveLineOptions(settings, options);
    });
    window.rememberLineIn(settings);
    window.show();
    return QApplication::exec();
}

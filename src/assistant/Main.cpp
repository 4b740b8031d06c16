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
#include <QCommandLineParser>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Printed to stdout for --help, and to stderr after any command line that is refused.
constexpr const char* kUsage = R"(Usage: velt4410-assistant [--port PORT [--trend ADDRESS]] [--version] [--help] [Qt options]

The VELT4410 commissioning assistant: scans a bus for modules and shows them,
in a window. Qt's own options apply, for example -platform offscreen.

  --port PORT       open with this port chosen: a COM number of the window's
                    list, tcp://HOST:PORT or modbus-tcp://HOST[:PORT]
  --trend ADDRESS   open on the trend of the module at ADDRESS on that port,
                    watching it (a shortcut on a control room's desktop)
  --version         print the version and exit
  --help            print this text and exit

See velt4410-assistant(1).
)";

// Answered before the application is made, so that neither needs a display.
bool AnswerWithoutWindow(int argc, char** argv)
{
    // Raw argv is scanned before QApplication exists; whichever of --version or --help comes first
    // is answered, and main then exits with status 0.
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
    // Each number in the map becomes "COM" followed by its decimal digits, for example 3 gives
    // "COM3", in the order the map gives them.
    ComPortMap map(settings);
    std::vector<std::string> ports;
    for (const std::int32_t number : map.numbers())
        ports.push_back("COM" + std::to_string(number));
    return ports;
}

struct StartOptions {
    QString port;
    int trendAddress = 0; // 0: no trend at start
};

// --port and --trend, after Qt has taken its own options; nullopt after saying what
// is wrong.
std::optional<StartOptions> ParseStartOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Both options are declared with a value name, so each must be followed by a value.
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("PORT"));
    const QCommandLineOption trend(QStringLiteral("trend"), QString(), QStringLiteral("ADDRESS"));
    parser.addOptions({port, trend});
    // Prints the reason and the usage to stderr and returns nullopt, so each refusal can be
    // returned as it stands.
    const auto refuse = [](const QString& why) {
        std::fprintf(stderr, "velt4410-assistant: %s\n%s", qUtf8Printable(why), kUsage);
        return std::nullopt;
    };
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    // Any argument that belongs to no option is refused, naming the first one.
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("unexpected argument: ") + parser.positionalArguments().front());
    StartOptions options;
    options.port = parser.value(port).trimmed();
    if (parser.isSet(trend)) {
        bool number = false;
        options.trendAddress = parser.value(trend).toInt(&number);
        // Anything that is not a number, or lies outside 1 to 247, is refused: "abc", "0" and
        // "248" all fail here.
        if (!number || options.trendAddress < 1 || options.trendAddress > 247)
            return refuse(QStringLiteral("--trend takes a station address 1-247, not ") + parser.value(trend));
        // --trend without --port is refused, while --port alone is accepted.
        if (options.port.isEmpty())
            return refuse(QStringLiteral("--trend needs --port: the module's port"));
    }
    return options;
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
    // The unique_ptr keeps the translator alive until main returns; nothing is installed when no
    // translation exists for the locale.
    const std::unique_ptr<QTranslator> translation = TranslationFor(QLocale());
    if (translation)
        QCoreApplication::installTranslator(translation.get());

    const std::optional<StartOptions> start = ParseStartOptions(QApplication::arguments());
    // A refused command line exits with status 2, after its message has been printed.
    if (!start)
        return 2;

    QtSettingsStore settings;
    QtLinkOpener links(settings);
    SystemClock clock;
    WindowConsole console;

    // The window starts from the link opener's current options and the COM ports the [Ports] map
    // lists.
    AssistantWindow window(WorkEnv{links, clock, console}, WindowPorts(settings), links.options());
    // A change of line options makes the opener use them for later links and saves them to the
    // settings, where the command-line tool reads them.
    QObject::connect(&window, &AssistantWindow::lineOptionsChanged, &window, [&](const LinkOptions& options) {
        links.setOptions(options);
        SaveLineOptions(settings, options);
    });
    // choosePort is called after this, so a --port choice is applied once the remembered line has
    // been set.
    window.rememberLineIn(settings);
    if (!start->port.isEmpty())
        window.choosePort(start->port);
    window.show();
    // Runs after show, and only for --trend, which ParseStartOptions accepts only together with a
    // port.
    if (start->trendAddress != 0)
        window.watchModule(start->port.toStdString(), start->trendAddress);
    return QApplication::exec();
}

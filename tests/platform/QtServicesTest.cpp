// The Qt services the tool runs on: window timers, the event pump, the settings
// store, the shell, message boxes and the font mapping. Real event loop, short runs.
#include "console/UiTexts.h"
#include "platform/SettingsStore.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/QtEventPump.h"
#include "platform/qt/QtMessageBoxes.h"
#include "platform/qt/QtSettingsStore.h"
#include "platform/qt/QtShell.h"
#include "platform/qt/QtWindowTimer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Runs the event loop until done() holds or the time is up.
bool runUntil(const std::function<bool()>& done, int limitMs = 2000)
{
    // The loop ends in one of two ways. A 1 ms check timer can find done() true, or the
    // single-shot limit can fire first. Both timers live on the stack, so they stop when runUntil
    // returns.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    limit.start(limitMs);
    check.start(1);
    // A condition that already holds returns at once, without entering the loop.
    if (!done())
        loop.exec();
    // Evaluated again, so the result reports the condition and not which timer ended the loop: a
    // timeout with done() still false returns false.
    return done();
}

// Runs the event loop for a while, whatever happens.
void runFor(int ms)
{
    // A condition that never holds makes runUntil wait out its whole limit. So ms is how long the
    // loop runs, and the false result is discarded.
    runUntil([] { return false; }, ms);
}

TEST(QtWindowTimer, TicksWhileEnabledAndEveryHolderHearsItInOrder)
{
    QtTimerFactory factory;
    auto timer = factory.createTimer();
    std::vector<std::string> heard;
    const auto window = timer->Tick.subscribe([&] { heard.push_back("window"); });
    const auto lent = timer->Tick.subscribe([&] { heard.push_back("object"); });

    // An interval alone must not start the timer: at 10 ms, 40 ms of running would give about four
    // ticks.
    timer->setInterval(10);
    runFor(40);
    EXPECT_TRUE(heard.empty()) << "a timer that was never enabled ticked";

    timer->setEnabled(true);
    // Four entries mean at least two ticks, each reaching both subscribers. The first two entries
    // show that the earlier subscription hears a tick first.
    ASSERT_TRUE(runUntil([&] { return heard.size() >= 4; }));
    EXPECT_EQ(heard[0], "window");
    EXPECT_EQ(heard[1], "object");

    timer->setEnabled(false);
    heard.clear();
    runFor(40);
    EXPECT_TRUE(heard.empty()) << "a disabled timer ticked";
}

TEST(QtWindowTimer, AnIntervalOfZeroNeverTicks)
{
    QtWindowTimer timer;
    int ticks = 0;
    const auto sub = timer.Tick.subscribe([&] { ++ticks; });
    timer.setEnabled(true);
    runFor(40);
    EXPECT_EQ(ticks, 0);
    // Enabled stays as asked while interval 0 keeps the timer silent. The later setInterval(5)
    // therefore starts it with no further setEnabled.
    EXPECT_TRUE(timer.enabled());

    // Giving it an interval starts it; taking it away again stops it.
    timer.setInterval(5);
    ASSERT_TRUE(runUntil([&] { return ticks > 0; }));
    // Setting the interval back to 0 while enabled must stop the ticks. ticks is reset after this
    // call, so a tick already in flight is not counted.
    timer.setInterval(0);
    ticks = 0;
    runFor(40);
    EXPECT_EQ(ticks, 0);
}

// Switching on a running timer must not start a fresh interval: re-enabled every
// 5 ms, a 30 ms timer that restarted would never tick.
TEST(QtWindowTimer, EnablingARunningTimerDoesNotRestartIt)
{
    QtWindowTimer timer;
    int ticks = 0;
    const auto sub = timer.Tick.subscribe([&] { ++ticks; });
    timer.setInterval(30);
    timer.setEnabled(true);

    QTimer nag;
    // The connection has no context object, so this re-enable runs on every nag timeout while nag
    // lives. That is six times per 30 ms interval.
    QObject::connect(&nag, &QTimer::timeout, [&] { timer.setEnabled(true); });
    nag.start(5);
    EXPECT_TRUE(runUntil([&] { return ticks > 0; }, 1000));
}

TEST(QtWindowTimer, ChangingTheIntervalOfARunningTimerTakesEffect)
{
    QtWindowTimer timer;
    int ticks = 0;
    const auto sub = timer.Tick.subscribe([&] { ++ticks; });
    // If the running timer kept its 60 s interval, two ticks within the 1000 ms limit could not
    // happen.
    timer.setInterval(60000);
    timer.setEnabled(true);
    timer.setInterval(5);
    EXPECT_TRUE(runUntil([&] { return ticks >= 2; }, 1000));
    EXPECT_EQ(timer.interval(), 5);
}

TEST(QtWindowTimer, AHandlerMayEndItsTimer)
{
    auto timer = std::make_unique<QtWindowTimer>();
    int ticks = 0;
    auto sub = timer->Tick.subscribe([&] {
        ++ticks;
        // The handler destroys its own timer from inside the tick. Resetting the unique_ptr leaves
        // timer null, and that null pointer is what the wait below watches for.
        timer.reset();
    });
    timer->setInterval(5);
    timer->setEnabled(true);
    EXPECT_TRUE(runUntil([&] { return !timer; }));
    // Another 20 ms at a 5 ms interval would give more ticks if the destroyed timer's tick still
    // reached the handler; ticks must stay at 1.
    runFor(20);
    EXPECT_EQ(ticks, 1);
}

TEST(QtEventPump, PostedCallsRunLaterInOrder)
{
    QtEventPump pump;
    std::vector<int> ran;
    pump.post([&] { ran.push_back(1); });
    pump.post([&] { ran.push_back(2); });
    // post only queues the call. It runs when DoEvents pumps the queue, in the order the calls
    // were posted.
    EXPECT_TRUE(ran.empty()) << "a posted call ran at once";
    pump.DoEvents();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(QtEventPump, CallsPostedByAPumpThatEndedAreDropped)
{
    bool ran = false;
    {
        QtEventPump pump;
        pump.post([&] { ran = true; });
    }
    // The pump is destroyed before anything is processed. processEvents then runs whatever is
    // pending, and the call from the destroyed pump must not be among it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

class QtSettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // SetUp runs before each test body. It points user-scope INI files at the temporary
        // folder, so no test reads or writes the real settings.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    }

    QTemporaryDir dir;
    QtSettingsStore store;
    const QString app = QString::fromUtf8(settings_keys::kAppName);
};

TEST_F(QtSettingsStoreTest, ValuesLiveUnderApplicationSectionAndKey)
{
    // A key never saved returns the caller's default.
    EXPECT_EQ(store.GetSetting(app, "Config", "ComPort", "none"), "none");

    store.SaveSetting(app, "Config", "ComPort", "3");
    store.SaveSetting(app, "Ports", "COM9", "/dev/pts/4");
    EXPECT_EQ(store.GetSetting(app, "Config", "ComPort", "none"), "3");
    EXPECT_EQ(store.GetSetting(app, "Ports", "ComPort", "none"), "none") << "sections share keys";
    EXPECT_EQ(store.GetSetting("otherapp", "Config", "ComPort", "none"), "none") << "applications share keys";

    // Deleting removes only the one key: the same application's Ports entry survives below.
    store.DeleteSetting(app, "Config", "ComPort");
    EXPECT_EQ(store.GetSetting(app, "Config", "ComPort", "none"), "none");
    EXPECT_EQ(store.GetSetting(app, "Ports", "COM9", ""), "/dev/pts/4");
}

// What an operator writes into the file by hand is what the tool reads.
TEST_F(QtSettingsStoreTest, TheFileIsOneIniPerApplication)
{
    store.SaveSetting(app, "Config", "Baudrate", "12");
    // The expected location is a folder under the temporary path, named after the application,
    // holding <application>.ini.
    const QString file = dir.filePath(app + "/" + app + ".ini");
    const QSettings ini(file, QSettings::IniFormat);
    EXPECT_EQ(ini.value("Config/Baudrate").toString(), "12");

    {
        // Scoped so that this QSettings is destroyed, writing its change, before the store reads a
        // key it never wrote itself.
        QSettings edit(file, QSettings::IniFormat);
        edit.setValue("Ports/COM12", "/dev/ttyUSB3");
    }
    EXPECT_EQ(store.GetSetting(app, "Ports", "COM12", ""), "/dev/ttyUSB3");
}

// Stands in for the desktop's URL handling: QDesktopServices hands each URL of a registered scheme
// to open, which records it in order.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

TEST(QtShell, OpensOnlyWebAddresses)
{
    UrlCatcher catcher;
    // Refused schemes get the handler too, so a refused URL that got through would be counted
    // rather than launched.
    for (const char* scheme : {"http", "https", "file", "mailto", "ftp", "javascript"})
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");

    QtShell shell;
    shell.openUrl(QString::fromUtf8(ui_text::kMakerUrl));
    shell.openUrl("http://example.com/a?b=c");
    shell.openUrl("HTTPS://EXAMPLE.COM");
    for (const char* refused : {"file:///etc/passwd", "mailto:someone@example.com", "ftp://example.com",
                                "javascript:alert(1)", "/usr/bin/xterm", "", "http://", "not a url"})
        shell.openUrl(refused);

    // Unregistered before the ASSERT below, so that a failing assertion does not leave handlers
    // pointing at a destroyed catcher.
    for (const char* scheme : {"http", "https", "file", "mailto", "ftp", "javascript"})
        QDesktopServices::unsetUrlHandler(scheme);

    // Exactly three must arrive: the maker URL, the http address with a query, and the uppercase
    // HTTPS one. The uppercase one shows the scheme is matched in any case.
    ASSERT_EQ(catcher.opened.size(), 3) << catcher.opened.join(" | ").toStdString();
    EXPECT_EQ(catcher.opened[0], QString::fromUtf8(ui_text::kMakerUrl));
}

TEST(QtMessageBoxes, ModalWithIconOkAndTheApplicationTitleWhenNoneIsGiven)
{
    struct Case {
        const char* label;
        MessageIcon icon;
        QString title;
        QMessageBox::Icon expectedIcon;
        QString expectedTitle;
    };
    const Case cases[] = {
        {"no title: the application's", MessageIcon::Information, QString(), QMessageBox::Information,
         QCoreApplication::applicationName()},
        {"own title", MessageIcon::Warning, QString::fromUtf8(ui_text::kWarningTitle), QMessageBox::Warning,
         QString::fromUtf8(ui_text::kWarningTitle)},
    };
    QtMessageBoxes boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool modal = false;
        int buttons = 0;
        // show blocks until the box closes. This zero-delay timer fires inside the box's own modal
        // loop, reads the box, and clicks OK so that show can return.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            modal = box->isModal();
            // A count of 1 means OK is the only button.
            buttons = static_cast<int>(box->buttons().size());
            box->button(QMessageBox::Ok)->click();
        });
        boxes.show(QString::fromUtf8(ui_text::kPortNotOpen), c.icon, c.title);
        EXPECT_EQ(text, QString::fromUtf8(ui_text::kPortNotOpen));
        EXPECT_EQ(title, c.expectedTitle);
        EXPECT_EQ(icon, c.expectedIcon);
        EXPECT_TRUE(modal);
        EXPECT_EQ(buttons, 1);
    }
}

TEST(Fonts, SongTiRendersChineseWhereItIsMissing)
{
    const QString songTi = QString::fromUtf8(kSongTiFamily);
    if (QFontDatabase::families().contains(songTi))
        GTEST_SKIP() << "宋体 itself is installed";
    if (!QFontDatabase::families().contains("WenQuanYi Zen Hei") && !QFontDatabase::families().contains("Noto Sans CJK SC"))
        GTEST_SKIP() << "no CJK font installed (scripts/setup.sh installs one)";

    // After the substitutions, asking for the SongTi family must resolve to one of the installed
    // CJK families checked above.
    InstallFontSubstitutions();
    const QFont font(songTi, 9);
    const QString family = QFontInfo(font).family();
    EXPECT_TRUE(family == "WenQuanYi Zen Hei" || family == "Noto Sans CJK SC") << family.toStdString();
    // The glyphs of a text in the window: 读取 (read), 设置 (set).
    const QFontMetrics metrics(font);
    // inFontUcs4 asks whether the resolved font holds a glyph for each character.
    for (const char32_t ch : {U'读', U'取', U'设', U'置'})
        EXPECT_TRUE(metrics.inFontUcs4(ch)) << static_cast<unsigned>(ch);
}

} // namespace

#include "QtServicesTest.moc"

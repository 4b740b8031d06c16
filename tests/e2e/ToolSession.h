#pragma once
// The real tool window on the machine's own services (Qt timers and event loop, the
// Qt serial layer, the settings store), driven the way an operator drives it: texts,
// selections and clicks. Only the message boxes are a recording stand-in, since the
// real ones are modal and would wait for a click that never comes.
//
// The port map of the serial layer is read once, when the window lists its ports, so
// a session is made after the simulator has registered its COM number.

#include "FakePlatform.h"
#include "WindowProbe.h"
#include "console/UiTexts.h"
#include "console/frmMain.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtSettingsStore.h"

#include <QString>
#include <QTest>

#include <chrono>

namespace e2e {

// A request and its reply take well under a second at 9600 baud (line time, the
// 100-150 ms silence, the 300 ms reply delay); the deadline leaves room for a busy
// machine and only matters when something is wrong.
constexpr std::chrono::milliseconds kReplyDeadline{5000};

// Whether the adapter echoes, as the settings say ([Line] Echo), while it lives; made
// before the session, whose opener reads it once.
struct EchoSetting {
    explicit EchoSetting(const char* mode) { store.SaveSetting(kApp, kSection, kKey, QString::fromUtf8(mode)); }
    ~EchoSetting() { store.DeleteSetting(kApp, kSection, kKey); }
    EchoSetting(const EchoSetting&) = delete;
    EchoSetting& operator=(const EchoSetting&) = delete;

    QtSettingsStore store;
    const QString kApp = QString::fromUtf8(settings_keys::kAppName);
    const QString kSection = QString::fromUtf8(settings_keys::kSectionLine);
    const QString kKey = QString::fromUtf8(settings_keys::kKeyEcho);
};

struct ToolSession : window_probe::WindowProbe<ToolSession> {
    QtPlatform machine;
    Platform real = machine.platform();
    FakeMessageBoxes messages;
    Platform platform{real.serial, real.timers, real.ticks, real.settings, messages, real.shell, real.events};
    frmMain window{platform};

    ToolSession() { window.show(); } // the first showing loads the window

    void type(const QString& name, const QString& text) { box(name)->setText(text); }

    // Lets the window run (timers, serial polling) until the condition holds or the
    // deadline passes; true when it holds.
    template <typename Condition>
    bool waitUntil(Condition condition, std::chrono::milliseconds deadline = kReplyDeadline)
    {
        return QTest::qWaitFor(condition, static_cast<int>(deadline.count()));
    }

    // Selects "COM<n>" in the port list; false when the list does not offer it.
    bool selectPort(int comNumber)
    {
        const int at = list("ComboPort")->findText(QStringLiteral("COM%1").arg(comNumber));
        list("ComboPort")->setCurrentIndex(at);
        return at >= 0;
    }

    // The port group as the operator sets it, then the open button.
    void openPort(int comNumber, const QString& rate = QStringLiteral("9600"), const QString& stopBits = "1",
                  const QString& parity = "None")
    {
        selectPort(comNumber);
        list("Combt")->setCurrentText(rate);
        list("StopBit")->setCurrentText(stopBits);
        list("Parity")->setCurrentText(parity);
        click("cmdOpenPort");
    }

    int monitorCount(const char* heading) const { return monitor().count(QString::fromUtf8(heading)); }
    int receivedCount() const { return monitorCount(ui_text::kReceivedHeading); }
    int sentCount() const { return monitorCount(ui_text::kSentHeading); }

    // Clicks a button and waits for the reply to it to be logged.
    bool clickAndAwaitReply(const QString& name)
    {
        const int before = receivedCount();
        click(name);
        return waitUntil([&] { return receivedCount() > before; });
    }
};

} // namespace e2e

// The echo and RS-485 direction control chosen in the assistant: told to the program
// for the links it opens, kept in the window's settings as the window reads them, and
// not changeable while a job runs.

#include "FakeConsole.h"
#include "FakePlatform.h"
#include "GatedBus.h"
#include "assistant/AssistantWindow.h"
#include "assistant/ConnectionPanel.h"
#include "assistant/DetectControl.h"
#include "assistant/LineOptionsSetting.h"
#include "assistant/ScanPanel.h"
#include "platform/qt/LinkOptionsSetting.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QSignalSpy>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// Each of the nine echo and direction pairs is saved with SaveLineOptions and read back with
// LinkOptionsSetting. If one side writes a value the other cannot read, the test fails and names
// the pair.
TEST(AssistantLineOptions, WhatIsSavedIsWhatTheWindowReads)
{
    for (const EchoMode echo : {EchoMode::Auto, EchoMode::On, EchoMode::Off}) {
        for (const DirectionControl direction : {DirectionControl::Auto, DirectionControl::Rts, DirectionControl::Kernel}) {
            // A fresh store for each pair, so a value left over from the previous pair cannot make
            // a read look right.
            FakeSettingsStore settings;
            LinkOptions options;
            options.echo = echo;
            options.direction = direction;
            SaveLineOptions(settings, options);
            const LinkOptions read = LinkOptionsSetting(settings);
            EXPECT_EQ(read.echo, echo) << EchoModeText(echo);
            EXPECT_EQ(read.direction, direction) << DirectionControlText(direction);
        }
    }
}

// Only direction and the RTS delay differ from the defaults here. A change to echo alone must
// report the whole set, with those two kept, and a running scan must lock the line controls until
// it finishes.
TEST(AssistantLineOptions, AChoiceIsToldAndTheLineIsFixedWhileAJobRuns)
{
    FakeClock clock;
    std::vector<fake_bus::FakeModule> modules;
    fake_bus::FakeBus bus(clock, modules);
    // The gated bus holds the worker's first request, so the scan is certainly still running when
    // the controls are checked below.
    GatedBus gated(bus);
    FakeConsole console;
    LinkOptions given;
    given.direction = DirectionControl::Rts;
    given.rtsDelayAfter = std::chrono::microseconds(300);
    AssistantWindow window(WorkEnv{gated, clock, console}, {}, given);
    window.show();
    ConnectionPanel& connection = *window.connection();
    EXPECT_EQ(connection.directionBox()->currentData().toInt(), static_cast<int>(DirectionControl::Rts));

    QSignalSpy told(&window, &AssistantWindow::lineOptionsChanged);
    // setCurrentIndex does not emit activated, which Qt sends only when a user picks an item, so
    // the test emits it itself; the window is expected to report the new options once in reply.
    connection.echoBox()->setCurrentIndex(connection.echoBox()->findData(static_cast<int>(EchoMode::On)));
    emit connection.echoBox()->activated(connection.echoBox()->currentIndex());
    ASSERT_EQ(told.size(), 1);
    // The first emission's first argument, a QVariant holding the LinkOptions that were reported.
    const auto options = told.front().front().value<LinkOptions>();
    EXPECT_EQ(options.echo, EchoMode::On);
    EXPECT_EQ(options.direction, DirectionControl::Rts);
    EXPECT_EQ(options.rtsDelayAfter, std::chrono::microseconds(300)); // the rest as the settings have it

    // A scan of the single address 1 on a port with no modules: one request, enough to start a
    // job.
    connection.portBox()->setEditText(QStringLiteral("/dev/fake0"));
    window.scan()->fromBox()->setValue(1);
    window.scan()->toBox()->setValue(1);
    // The spy is made before the start, so a quick finish cannot be missed.
    QSignalSpy finished(window.scan(), &ScanPanel::scanFinished);
    ASSERT_TRUE(window.scan()->startScan());
    // The first request is still held at the gate, so these checks see the window in the middle of
    // the job.
    EXPECT_FALSE(connection.echoBox()->isEnabled());
    EXPECT_FALSE(connection.portBox()->isEnabled());
    // The gate is released before the wait; otherwise the request stays blocked in acquire and the
    // wait runs out.
    gated.openUp();
    ASSERT_TRUE(finished.wait(10000));
    // Once the scan has ended, echo can be chosen again.
    EXPECT_TRUE(connection.echoBox()->isEnabled());
}

} // namespace

namespace {

// Detect: the one module on the port found at its rate, and the connection set to it.
TEST(AssistantDetect, FindsTheModulesLineAndSetsTheConnectionToIt)
{
    // One module at 19200 whose id register holds 4242, so the status can be checked for the
    // identity that detect read.
    FakeClock clock;
    std::vector<fake_bus::FakeModule> modules(1);
    modules[0].baud = 19200;
    modules[0].address = 0; // detect asks station 0, which every module answers; the fake answers its own only
    modules[0].registers[ReadRegister("id")] = 4242;
    fake_bus::FakeBus bus(clock, modules);
    FakeConsole console;
    AssistantWindow window(WorkEnv{bus, clock, console}, {"/dev/fake0"});
    window.show();
    ConnectionPanel& connection = *window.connection();
    connection.portBox()->setEditText(QStringLiteral("/dev/fake0"));
    // The rate before detecting is the 9600 default, so the 19200 below can only have come from
    // detect.
    EXPECT_EQ(connection.busOptions().baud, 9600);

    QSignalSpy detected(window.detect(), &DetectControl::detected);
    // A real click, so the button's wiring is tested along with the detect job.
    QTest::mouseClick(window.detect()->detectButton(), Qt::LeftButton);
    ASSERT_TRUE(detected.wait(10000));
    EXPECT_EQ(connection.busOptions().baud, 19200);
    // The connection is set to the one port that detect searched, and to no other.
    EXPECT_EQ(connection.busOptions().ports, std::vector<std::string>{"/dev/fake0"});
    EXPECT_TRUE(window.detect()->statusLabel()->text().contains(QStringLiteral("4242")))
        << window.detect()->statusLabel()->text().toStdString();
}

// With no modules, nothing answers at any rate. Detect must still emit detected, put text in its
// status, and leave the rate at its default.
TEST(AssistantDetect, NothingFoundIsSaid)
{
    FakeClock clock;
    std::vector<fake_bus::FakeModule> modules;
    fake_bus::FakeBus bus(clock, modules);
    FakeConsole console;
    AssistantWindow window(WorkEnv{bus, clock, console}, {"/dev/fake0"});
    window.connection()->portBox()->setEditText(QStringLiteral("/dev/fake0"));
    QSignalSpy detected(window.detect(), &DetectControl::detected);
    // start() returns true because the job was accepted, not because a module was found.
    ASSERT_TRUE(window.detect()->start());
    ASSERT_TRUE(detected.wait(10000));
    EXPECT_FALSE(window.detect()->statusLabel()->text().isEmpty());
    EXPECT_EQ(window.connection()->busOptions().baud, 9600);
}

} // namespace

namespace {

// The port and line chosen are remembered in the window's own store, where the window
// keeps its port and rate, and offered again by the next window.
class AssistantRememberedLine : public testing::Test {
protected:
    // Reads the store's raw text under the group, section and key joined by slashes, so the checks
    // see exactly what was written rather than a parsed value.
    QString stored(const char* section, const char* key) const
    {
        return settings.values.value(QStringLiteral("velt4410/%1/%2").arg(QString::fromUtf8(section), QString::fromUtf8(key)));
    }
    void store(const char* section, const char* key, const QString& value)
    {
        // Writes through the store's SaveSetting under the same group that stored reads, so a case
        // can plant a value where the window will find it.
        settings.SaveSetting(QStringLiteral("velt4410"), QString::fromUtf8(section), QString::fromUtf8(key), value);
    }

    FakeClock clock;
    std::vector<fake_bus::FakeModule> modules;
    fake_bus::FakeBus bus{clock, modules};
    FakeConsole console;
    FakeSettingsStore settings;
    // Index 2 of this list is COM4, which the stored "2" below names.
    const std::vector<std::string> ports{"COM1", "COM3", "COM4"};
};

TEST_F(AssistantRememberedLine, TheNextWindowOffersTheLineChosenInTheLast)
{
    {
        // The first window lives only inside this block, so the checks after it see what the store
        // still holds once the window is gone.
        AssistantWindow first(WorkEnv{bus, clock, console}, ports);
        // Attached before any choice is made, so each change below is written to the store.
        first.rememberLineIn(settings);
        ConnectionPanel& connection = *first.connection();
        EXPECT_EQ(connection.busOptions().baud, 9600); // nothing remembered yet
        // Position 2 of the port list, COM4.
        connection.portBox()->setCurrentIndex(2);
        connection.baudBox()->setCurrentIndex(connection.baudBox()->findData(19200));
        connection.parityBox()->setCurrentIndex(connection.parityBox()->findData(QStringLiteral("even")));
        connection.stopBitsBox()->setCurrentIndex(connection.stopBitsBox()->findData(QStringLiteral("2")));
    }
    // Where the window reads its own: positions in its lists (its rates include 43000).
    EXPECT_EQ(stored("Config", "ComPort"), QStringLiteral("2"));
    // The rate is stored as its position in the window's list, not as 19200.
    EXPECT_EQ(stored("Config", "Baudrate"), QStringLiteral("6"));

    AssistantWindow second(WorkEnv{bus, clock, console}, ports);
    // Attached to the same store, the second window reads it and shows the first window's choices.
    second.rememberLineIn(settings);
    const BusOptions options = second.connection()->busOptions();
    EXPECT_EQ(options.ports, std::vector<std::string>{"COM4"});
    EXPECT_EQ(options.baud, 19200);
    EXPECT_EQ(options.parity, "even");
    EXPECT_EQ(options.stopBits, "2");

    // A typed address is the assistant's own; the window's port stays as it was.
    second.connection()->portBox()->setEditText(QStringLiteral("tcp://10.0.0.7:4001"));
    // Typing an address that is not in the port list leaves the stored port position as it was.
    // The third window still offers the typed address, so the assistant must keep it apart from
    // that position.
    EXPECT_EQ(stored("Config", "ComPort"), QStringLiteral("2"));
    AssistantWindow third(WorkEnv{bus, clock, console}, ports);
    third.rememberLineIn(settings);
    EXPECT_EQ(third.connection()->busOptions().ports, std::vector<std::string>{"tcp://10.0.0.7:4001"});
}

// Each stored value is judged on its own: a bad one falls back to its own default (COM1, 9600,
// none or 1) while the others are still read. Blanks are trimmed and case is ignored, so " EVEN "
// gives "even", and "+1" is refused even though it reads as a number.
TEST_F(AssistantRememberedLine, ADamagedOrForeignValueLeavesTheDefault)
{
    const struct {
        const char* label;
        QString comPort, baudrate, parity, stopBits;
        const char* port;
        int baud;
        const char* parityShown;
        const char* stopBitsShown;
    } cases[] = {
        {"as stored", "1", "7", "odd", "2", "COM3", 38400, "odd", "2"},
        {"blanks around the digits", " 0 ", " 11 ", " EVEN ", "1", "COM1", 115200, "even", "1"},
        {"a port beyond the list (an adapter unplugged)", "3", "5", "none", "1", "COM1", 9600, "none", "1"},
        {"a rate a PC cannot set (43000)", "0", "8", "none", "1", "COM1", 9600, "none", "1"},
        {"a rate beyond the list", "0", "12", "none", "1", "COM1", 9600, "none", "1"},
        {"signs, fractions and words", "+1", "-1", "mark", "1.5", "COM1", 9600, "none", "1"},
        {"nothing stored", "", "", "", "", "COM1", 9600, "none", "1"},
    };
    // All cases share one store, and each case writes all four keys, so nothing from the previous
    // case is left behind to be read.
    for (const auto& c : cases) {
        store("Config", "ComPort", c.comPort);
        store("Config", "Baudrate", c.baudrate);
        store("Line", "Parity", c.parity);
        store("Line", "StopBits", c.stopBits);
        // A new window for each case, which reads the store when rememberLineIn attaches it.
        AssistantWindow window(WorkEnv{bus, clock, console}, ports);
        window.rememberLineIn(settings);
        const BusOptions options = window.connection()->busOptions();
        EXPECT_EQ(options.ports, std::vector<std::string>{c.port}) << c.label;
        EXPECT_EQ(options.baud, c.baud) << c.label;
        EXPECT_EQ(options.parity, c.parityShown) << c.label;
        EXPECT_EQ(options.stopBits, c.stopBitsShown) << c.label;
    }
}

} // namespace

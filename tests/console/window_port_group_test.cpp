// The port group of the main window: loading, the remembered selections, opening
// and closing the port, and the module baud-rate guard, on the fake platform.

#include "FakePlatform.h"
#include "WindowProbe.h"
#include "console/PortGroupSettings.h"
#include "console/UiTexts.h"
#include "platform/SettingsStore.h"
#include "console/frmMain.h"
#include "serial/cComm.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <optional>

namespace {

using window_probe::entries;

// Positions in the PC baud-rate list Combt.
constexpr int kRate300 = 0;
// These positions follow the twelve-entry Combt list: 300 at 0, 9600 at 5, 38400 at 7, 43000 at 8,
// 56000 at 9 and 115200 at 11.
constexpr int kRate9600 = 5;
constexpr int kRate38400 = 7;
constexpr int kRate43000 = 8;
constexpr int kRate56000 = 9;
constexpr int kRate115200 = 11;

// Builds the settings key from the application name, the configuration section and the key, joined
// by slashes. The window stores and reads its positions under keys of this form, as the save and
// restore tests show.
QString configKey(const char* key)
{
    return QStringLiteral("%1/%2/%3").arg(settings_keys::kAppName, ui_text::kSectionConfig, key);
}

// The window on a fake machine whose ports and stored settings a test sets up
// before loading it.
struct Bench {
    // Members are built in declaration order, so the platform comes from an already built fake.
    // The window pointer stays empty until create() or load() is called.
    FakePlatform fake;
    Platform platform = fake.platform();
    std::unique_ptr<frmMain> window;

    void addPorts(std::initializer_list<std::int32_t> ports)
    {
        for (const auto port : ports)
            fake.serial.addPort(port);
    }
    // Writes straight into the fake's settings map, so the next load finds the value as if an
    // earlier run had stored it.
    void store(const char* key, const QString& value) { fake.settings.values[configKey(key)] = value; }
    // Returns nullopt when the key was never written, so a test can tell an unsaved position from
    // one saved as empty text.
    std::optional<QString> stored(const char* key) const
    {
        const auto it = fake.settings.values.find(configKey(key));
        return it == fake.settings.values.end() ? std::nullopt : std::optional<QString>(*it);
    }

    // Builds a new window without loading it. Assigning to the pointer replaces any previous
    // window, so tests combine reset() with load() to model a restart.
    frmMain& create()
    {
        window = std::make_unique<frmMain>(platform);
        return *window;
    }
    frmMain& load()
    {
        // Form_Load is called directly instead of waiting for the first show, which would
        // otherwise trigger it.
        create().Form_Load();
        return *window;
    }

    template <typename T>
    T* control(const char* name) const
    {
        return window_probe::findControl<T>(*window, QString::fromLatin1(name));
    }
    QComboBox* list(const char* name) const { return control<QComboBox>(name); }
    QPushButton* button(const char* name) const { return control<QPushButton>(name); }

    // Selects the port and the rate by list position, then clicks open. The stop-bit and parity
    // lists keep whatever was selected before.
    void open(int portPosition, int ratePosition)
    {
        list("ComboPort")->setCurrentIndex(portPosition);
        list("Combt")->setCurrentIndex(ratePosition);
        button("cmdOpenPort")->click();
    }
};

// The enabled flags of the port group, split into the three sets of controls that change together.
struct PortGroupState {
    bool portListAndOpen = false; // ComboPort, cmdOpenPort
    bool close = false;           // cmdClosePort
    bool lineSettings = false;    // Combt, StopBit, Parity, Command1
};
// Closed means the port list and the open button are usable, close is disabled and the line
// settings are free. Open is the exact inverse.
constexpr PortGroupState kClosedState{true, false, true};
constexpr PortGroupState kOpenState{false, true, false};

void expectState(const Bench& bench, const PortGroupState& expected)
{
    EXPECT_EQ(bench.list("ComboPort")->isEnabled(), expected.portListAndOpen);
    EXPECT_EQ(bench.button("cmdOpenPort")->isEnabled(), expected.portListAndOpen);
    EXPECT_EQ(bench.button("cmdClosePort")->isEnabled(), expected.close);
    for (const char* name : {"Combt", "StopBit", "Parity"})
        EXPECT_EQ(bench.list(name)->isEnabled(), expected.lineSettings) << name;
    EXPECT_EQ(bench.button("Command1")->isEnabled(), expected.lineSettings) << "Command1";
}

} // namespace

// parseStoredPosition accepts plain decimal digits, optionally surrounded by blanks, that fit in
// an int, and nothing else. It does not check any list length, so 99 passes and the range check is
// left to the caller.
TEST(PortGroupStoredPosition, OnlyPlainWholeNumbersArePositions)
{
    const struct {
        const char* label;
        const char* text;
        std::optional<int> position;
    } cases[] = {
        {"zero", "0", 0},
        {"a position", "7", 7},
        {"blanks around", " 3 ", 3},
        {"leading zeros", "007", 7},
        {"beyond any list is still a number", "99", 99},
        {"empty", "", std::nullopt},
        {"letters", "abc", std::nullopt},
        {"negative", "-1", std::nullopt},
        {"plus sign", "+1", std::nullopt},
        {"fraction", "1.5", std::nullopt},
        {"exponent", "1e2", std::nullopt},
        {"digits then letters", "2x", std::nullopt},
        {"beyond an int", "99999999999", std::nullopt},
        {"full-width digit", "\xEF\xBC\x91", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseStoredPosition(QString::fromUtf8(c.text)), c.position) << c.label;
}

TEST(WindowPortGroup, WithNoPortTheLoadWarnsOnceAndStillRestoresTheRate)
{
    Bench bench;
    // Position 5 in Combt is 9600, so the rate is restored even though the port list is empty.
    bench.store(ui_text::kKeyBaudrate, "5");
    bench.load();

    ASSERT_EQ(bench.fake.messages.shown.size(), 1u);
    const auto& box = bench.fake.messages.shown.front();
    EXPECT_EQ(box.text, QString::fromUtf8(ui_text::kNoPortFound));
    EXPECT_EQ(box.title, QString::fromUtf8(ui_text::kWarningTitle));
    EXPECT_EQ(box.icon, MessageIcon::Information);

    EXPECT_EQ(bench.list("ComboPort")->count(), 0);
    EXPECT_EQ(bench.list("Combt")->currentText(), "9600");
    expectState(bench, kClosedState);

    // With an empty port list, a click on open neither opens a port, nor shows a second warning,
    // nor saves a port position.
    const auto opensBefore = bench.fake.serial.openCalls();
    bench.button("cmdOpenPort")->click();
    EXPECT_EQ(bench.fake.serial.openCalls(), opensBefore);
    EXPECT_EQ(bench.fake.messages.shown.size(), 1u);
    EXPECT_FALSE(bench.stored(ui_text::kKeyComPort));
    expectState(bench, kClosedState);
}

TEST(WindowPortGroup, TheFirstShowingLoadsTheWindowOnce)
{
    Bench bench;
    frmMain& window = bench.create();
    EXPECT_FALSE(window.loaded());

    // Only the first show loads the window. The show after hide adds no second load, so exactly
    // one missing-port warning appears.
    window.show();
    window.hide();
    window.show();

    EXPECT_TRUE(window.loaded());
    EXPECT_EQ(bench.fake.messages.shown.size(), 1u) << "one load, one warning about the missing ports";
}

TEST(WindowPortGroup, FirstStartSelectsTheFirstPortAnd300)
{
    Bench bench;
    // The ports are added out of order. The list shows them sorted by number, with COM12 after
    // COM3, which a sort by text would not give.
    bench.addPorts({3, 1, 12});
    bench.load();

    EXPECT_TRUE(bench.fake.messages.shown.empty());
    EXPECT_EQ(entries(bench.list("ComboPort")), QStringList({"COM1", "COM3", "COM12"}));
    EXPECT_EQ(bench.list("ComboPort")->currentIndex(), 0);
    EXPECT_EQ(bench.list("Combt")->currentText(), "300");
    EXPECT_EQ(bench.list("StopBit")->currentText(), "1");
    EXPECT_EQ(bench.list("Parity")->currentText(), "None");
    // Nothing has been sent yet, so no request code is pending and the 300 ms reply timer is idle.
    EXPECT_EQ(bench.window->pendingCmd(), 0);
    EXPECT_FALSE(bench.window->replyTimer().enabled());
    EXPECT_EQ(bench.window->replyTimer().interval(), 300);
    expectState(bench, kClosedState);
}

TEST(WindowPortGroup, StoredSelectionsAreRestoredOrFallBack)
{
    // Three ports are found; the rate list has 12 entries.
    const struct {
        const char* label;
        const char* comPort;  // nullptr: not stored
        const char* baudrate; // nullptr: not stored
        int portPosition;     // -1: no port selected
        int ratePosition;
    } cases[] = {
        {"nothing stored", nullptr, nullptr, 0, kRate300},
        {"valid positions", "2", "11", 2, kRate115200},
        {"port position just past the list", "3", "7", -1, kRate38400},
        {"far out of both lists", "99", "99", -1, kRate300},
        {"rate position just past the list", "1", "12", 1, kRate300},
        {"not numbers", "abc", "abc", 0, kRate300},
        {"negative", "-1", "-1", 0, kRate300},
        {"fractions", "1.5", "2.5", 0, kRate300},
        {"empty texts", "", "", 0, kRate300},
    };
    // A stored port position past the end of the list leaves no port selected, while text that is
    // not a position falls back to the first port. A rate position out of range or unreadable
    // falls back to position 0, which is 300.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Bench bench;
        bench.addPorts({1, 2, 5});
        if (c.comPort)
            bench.store(ui_text::kKeyComPort, QString::fromUtf8(c.comPort));
        if (c.baudrate)
            bench.store(ui_text::kKeyBaudrate, QString::fromUtf8(c.baudrate));
        bench.load();

        EXPECT_EQ(bench.list("ComboPort")->currentIndex(), c.portPosition);
        EXPECT_EQ(bench.list("Combt")->currentIndex(), c.ratePosition);
        EXPECT_TRUE(bench.fake.messages.shown.empty());
    }
}

TEST(WindowPortGroup, AStoredPortBeyondTheListWaitsForTheOperatorsChoice)
{
    Bench bench;
    bench.addPorts({4, 7});
    // With ports 4 and 7 listed, stored position 5 lies beyond the list, so nothing is selected.
    bench.store(ui_text::kKeyComPort, "5");
    bench.load();
    ASSERT_EQ(bench.list("ComboPort")->currentIndex(), -1);

    const auto opensBefore = bench.fake.serial.openCalls();
    bench.button("cmdOpenPort")->click();
    EXPECT_EQ(bench.fake.serial.openCalls(), opensBefore);
    EXPECT_EQ(bench.stored(ui_text::kKeyComPort), QString("5")) << "nothing is saved by a click that does nothing";
    expectState(bench, kClosedState);

    // Position 1 is COM7, so once it is picked, the next click opens port 7.
    bench.list("ComboPort")->setCurrentIndex(1);
    bench.button("cmdOpenPort")->click();
    EXPECT_TRUE(bench.fake.serial.state(7).open);
    expectState(bench, kOpenState);
}

TEST(WindowPortGroup, OpensThePortRateStopBitsAndParityChosen)
{
    // Positions index the StopBit list (1, 2) and the Parity list (None, Odd, Even). The port,
    // rate and lineMode are what the fake serial library must have received.
    const struct {
        const char* label;
        int portPosition;
        int ratePosition;
        int stopBitPosition;
        int parityPosition;
        std::int32_t port;
        std::int32_t rate;
        std::int32_t lineMode;
    } cases[] = {
        {"COM1 at 300, 1 stop bit, no parity", 0, kRate300, 0, 0, 1, 300,
         sio::kDataBits8 | sio::kStopBits1 | sio::kParityNone},
        {"COM12 reads as port 12", 1, kRate9600, 1, 1, 12, 9600, sio::kDataBits8 | sio::kStopBits2 | sio::kParityOdd},
        {"COM100 reads as port 100", 2, kRate115200, 0, 2, 100, 115200,
         sio::kDataBits8 | sio::kStopBits1 | sio::kParityEven},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Bench bench;
        bench.addPorts({1, 12, 100});
        bench.load();
        bench.list("StopBit")->setCurrentIndex(c.stopBitPosition);
        bench.list("Parity")->setCurrentIndex(c.parityPosition);
        bench.open(c.portPosition, c.ratePosition);

        // The window's comm object and the fake library must agree that the port is open.
        EXPECT_TRUE(bench.window->comm().PortOpen());
        const auto& line = bench.fake.serial.state(c.port);
        EXPECT_TRUE(line.open);
        EXPECT_EQ(bench.fake.serial.rateOf(c.port), c.rate);
        EXPECT_EQ(line.lineMode, c.lineMode);
        EXPECT_TRUE(bench.fake.messages.shown.empty());
        expectState(bench, kOpenState);
    }
}

TEST(WindowPortGroup, OpenSavesBothPositionsAndTheNextStartRestoresThem)
{
    Bench bench;
    bench.addPorts({1, 3, 12});
    bench.load();
    // Position 2 is COM12 and position 7 is 38400. Opening saves both as their positions in text
    // form.
    bench.open(2, kRate38400);
    ASSERT_TRUE(bench.fake.serial.state(12).open);
    EXPECT_EQ(bench.stored(ui_text::kKeyComPort), QString("2"));
    EXPECT_EQ(bench.stored(ui_text::kKeyBaudrate), QString("7"));

    // Destroying the window and loading a new one against the same fake settings models a restart.
    bench.window.reset();
    bench.load();
    EXPECT_EQ(bench.list("ComboPort")->currentText(), "COM12");
    EXPECT_EQ(bench.list("Combt")->currentText(), "38400");
}

TEST(WindowPortGroup, ButtonStatesFollowThePort)
{
    Bench bench;
    bench.addPorts({2});
    bench.load();
    expectState(bench, kClosedState);

    bench.open(0, kRate9600);
    ASSERT_TRUE(bench.fake.serial.state(2).open);
    expectState(bench, kOpenState);

    bench.button("cmdClosePort")->click();
    EXPECT_FALSE(bench.fake.serial.state(2).open);
    EXPECT_FALSE(bench.window->comm().PortOpen());
    expectState(bench, kClosedState);
    EXPECT_TRUE(bench.fake.messages.shown.empty());
}

TEST(WindowPortGroup, AFailedOpenTellsTheOperatorAndLeavesTheLineSettingsFree)
{
    const struct {
        const char* label;
        // The failure is set up after the load, so the port is already in the list when opening it
        // fails.
        std::function<void(FakeSerialLibrary&)> breakPort; // after the load has listed the port
        int ratePosition;
        const char* message;
    } cases[] = {
        {"the port refuses its settings", [](FakeSerialLibrary& s) { s.refuseSettings(3); }, kRate9600,
         ui_text::kOpenFailed},
        {"another program holds the port", [](FakeSerialLibrary& s) { s.setBusy(3, true); }, kRate9600,
         ui_text::kOpenFailed},
        {"43000 has no rate code", [](FakeSerialLibrary&) {}, kRate43000, ui_text::kBaudNotSupported},
        {"56000 has no rate code", [](FakeSerialLibrary&) {}, kRate56000, ui_text::kBaudNotSupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Bench bench;
        bench.addPorts({1, 3});
        bench.load();
        c.breakPort(bench.fake.serial);
        bench.list("StopBit")->setCurrentIndex(1);
        bench.open(1, c.ratePosition);

        EXPECT_FALSE(bench.fake.serial.state(3).open);
        EXPECT_FALSE(bench.window->comm().PortOpen());
        ASSERT_EQ(bench.fake.messages.shown.size(), 1u);
        const auto& box = bench.fake.messages.shown.front();
        EXPECT_EQ(box.text, QString::fromUtf8(c.message));
        EXPECT_EQ(box.icon, MessageIcon::Information);
        EXPECT_TRUE(box.title.isEmpty()) << "the application's title";
        // Both positions are saved even though opening failed.
        EXPECT_EQ(bench.stored(ui_text::kKeyComPort), QString("1"));
        EXPECT_EQ(bench.stored(ui_text::kKeyBaudrate), QString::number(c.ratePosition));
        // After a failure the group returns to the closed state, so the operator can change the
        // rate and try again.
        expectState(bench, kClosedState);
        EXPECT_EQ(bench.list("StopBit")->currentIndex(), 1) << "the operator's choices stay";
    }
}

TEST(WindowPortGroup, AfterAnUnsupportedRateAnotherRateOpensWithoutARestart)
{
    Bench bench;
    bench.addPorts({1});
    bench.load();
    bench.open(0, kRate43000);
    ASSERT_FALSE(bench.fake.serial.state(1).open);

    // The second attempt uses the same window. The only message shown is the earlier one about the
    // unsupported rate.
    bench.open(0, kRate9600);
    EXPECT_TRUE(bench.fake.serial.state(1).open);
    EXPECT_EQ(bench.fake.serial.rateOf(1), 9600);
    EXPECT_EQ(bench.fake.messages.shown.size(), 1u);
    expectState(bench, kOpenState);
}

TEST(WindowPortGroup, ModuleRateListNeverStaysAt43000)
{
    Bench bench;
    bench.load();
    QComboBox* bt = bench.list("bt");
    // bt holds twelve entries, with 43000 at position 8; the window never leaves that position
    // selected.
    ASSERT_EQ(bt->count(), 12);
    ASSERT_EQ(bt->itemText(8), "43000");

    // The operator steps down from "38400" with the keyboard.
    bt->setCurrentIndex(7);
    // Stepping down from 38400 would land on 43000 at position 8; the window moves the selection
    // to 9600 instead.
    QTest::keyClick(bt, Qt::Key_Down);
    EXPECT_EQ(bt->currentText(), "9600") << "operator";

    // The program selects it, as the reply decoder does for a module's report.
    bt->setCurrentIndex(8);
    EXPECT_EQ(bt->currentText(), "9600") << "program";

    // Selected without notice (signals blocked), it is caught when bt loses the focus.
    {
        // While the blocker lives, no signal reports the change, so only the focus-out handling
        // can catch position 8.
        const QSignalBlocker quiet(bt);
        bt->setCurrentIndex(8);
    }
    // The same focus-out event object is sent again in the loop below.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(bt, &focusOut);
    EXPECT_EQ(bt->currentText(), "9600") << "focus loss";

    // Every position other than 8 must survive a focus loss unchanged.
    for (int position = 0; position < bt->count(); ++position) {
        if (position == 8)
            continue;
        bt->setCurrentIndex(position);
        QApplication::sendEvent(bt, &focusOut);
        EXPECT_EQ(bt->currentIndex(), position) << "position " << position << " is left alone";
    }
}

TEST(WindowPortGroup, ClosingTheWindowWhileOpenClosesThePort)
{
    {
        SCOPED_TRACE("closed by the operator");
        Bench bench;
        bench.addPorts({5});
        bench.load();
        bench.open(0, kRate9600);
        ASSERT_TRUE(bench.fake.serial.state(5).open);
        // Closing the window must release the open port.
        bench.window->close();
        EXPECT_FALSE(bench.fake.serial.state(5).open);
        bench.window.reset(); // a second unload must not touch the released objects
    }
    {
        SCOPED_TRACE("ended without a close event");
        Bench bench;
        bench.addPorts({5});
        bench.load();
        bench.open(0, kRate9600);
        ASSERT_TRUE(bench.fake.serial.state(5).open);
        // Destroying the window without a close event must still close the port.
        bench.window.reset();
        EXPECT_FALSE(bench.fake.serial.state(5).open);
    }
}

TEST(WindowPortGroup, EveryPortEntryShowsItsDevicePath)
{
    Bench bench;
    bench.addPorts({1, 9, 16});
    bench.load();
    QComboBox* ports = bench.list("ComboPort");
    ASSERT_EQ(ports->count(), 3);
    const std::int32_t numbers[] = {1, 9, 16};
    // Each entry's tooltip role holds the device path of its port, in the order the ports were
    // listed.
    for (int i = 0; i < ports->count(); ++i) {
        EXPECT_EQ(ports->itemData(i, Qt::ToolTipRole).toString(),
                  QString::fromStdString(bench.fake.serial.devicePath(numbers[i])))
            << ports->itemText(i).toStdString();
    }
    // The list's own tooltip follows the selected entry: the first port after loading, then the
    // third once it is selected.
    EXPECT_EQ(ports->toolTip(), "/dev/fake1");
    ports->setCurrentIndex(2);
    EXPECT_EQ(ports->toolTip(), "/dev/fake16");
}

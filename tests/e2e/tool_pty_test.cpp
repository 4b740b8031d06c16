// The real window (Qt's serial layer, timers and event loop) on a pseudo-terminal
// mapped as COM9 in the settings store, with the test playing the module on the
// master end: what each visible button puts on the wire, what each read shows once
// its reply is written back, and how long after its last byte a reply is logged.
// Every wait is for a condition with a deadline.

#include "ExpectedCommandFrames.h"
#include "console/rules/CommandTable.h"
#include "module/ModuleRegisters.h"
#include "module/ModuleTexts.h"
#include "platform/qt/QtSettingsStore.h"
#include "serial/cComm.h"
#include "SimProcess.h"
#include "ToolSession.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kPtyCom = 9;
const QString kPtyEntry = QStringLiteral("COM9");

QString hex(const ByteArray& bytes)
{
    return QString::fromStdString(BytesToHex(bytes));
}

using window_probe::differences;
using window_probe::DisplayState;

// How many of this process's descriptors are open on the device (Linux /proc).
int DescriptorsOpenOn(const std::string& devicePath)
{
    int count = 0;
    const QString device = QString::fromStdString(devicePath);
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        if (fd.symLinkTarget() == device)
            ++count;
    }
    return count;
}

class ToolOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The device end starts at a line the tool has to change: 19200, two stop bits.
        master_ = DeviceMaster::OnNewPseudoTerminal({19200, DeviceMaster::Parity::None, true});
        ASSERT_TRUE(master_->IsOpen()) << "no pseudo-terminal";
        store_.SaveSetting(settings_keys::kAppName, settings_keys::kSectionPorts, kPtyEntry,
                           QString::fromStdString(master_->DevicePath()));
    }

    void TearDown() override
    {
        tool_.reset(); // closes its port first
        store_.DeleteSetting(settings_keys::kAppName, settings_keys::kSectionPorts, kPtyEntry);
        store_.DeleteSetting(settings_keys::kAppName, settings_keys::kSectionLine, settings_keys::kKeyDirection);
    }

    // [Line] Direction for the windows made from now on.
    void SetDirection(const char* direction)
    {
        store_.SaveSetting(settings_keys::kAppName, settings_keys::kSectionLine, settings_keys::kKeyDirection,
                           QString::fromUtf8(direction));
    }

    // A fresh window; its port list reads the map now, COM9 included.
    void NewTool()
    {
        tool_.reset();
        tool_ = std::make_unique<e2e::ToolSession>();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool_->window));
    }

    // A fresh window with COM9 open at 9600 None 1 and station address 1.
    void NewToolOnCom9()
    {
        ASSERT_NO_FATAL_FAILURE(NewTool());
        tool().openPort(kPtyCom);
        ASSERT_TRUE(tool().window.comm().PortOpen()) << "COM9 did not open";
        tool().type("Slaveaddr", "1");
    }

    // An operator's click on a button the window shows.
    void Press(const QString& name)
    {
        QPushButton* button = tool().button(name);
        ASSERT_TRUE(button->isVisible()) << name.toStdString() << " is hidden";
        ASSERT_TRUE(button->isEnabled()) << name.toStdString() << " is disabled";
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // What the tool has put on the wire: at least `count` bytes unless the deadline
    // passes first, and whatever else had come by then.
    ByteArray AwaitWire(std::size_t count)
    {
        ByteArray bytes;
        const auto take = [&] {
            for (const auto& timed : master_->Collect(0ms, 0ms))
                bytes.push_back(timed.byte);
        };
        tool().waitUntil([&] { take(); return bytes.size() >= count; }, 2s);
        take();
        return bytes;
    }

    // Writes a reply as the module would, all bytes in one go.
    void WriteReply(const ByteArray& reply) { master_->ExchangeRaw(reply, 0ms, 0ms); }

    e2e::ToolSession& tool() { return *tool_; }
    DeviceMaster& master() { return *master_; }

private:
    QtSettingsStore store_;
    std::unique_ptr<DeviceMaster> master_;
    std::unique_ptr<e2e::ToolSession> tool_;
};

// --- The port ---

TEST_F(ToolOnPty, Com9IsListedOpensAt9600None1AndCloses)
{
    ASSERT_NO_FATAL_FAILURE(NewTool());
    QComboBox* ports = tool().list("ComboPort");
    const int at = ports->findText(kPtyEntry);
    ASSERT_GE(at, 0) << "the port list does not offer COM9";
    EXPECT_EQ(ports->itemData(at, Qt::ToolTipRole).toString(), QString::fromStdString(master().DevicePath()));

    tool().openPort(kPtyCom, "9600", "1", "None");
    ASSERT_TRUE(tool().window.comm().PortOpen());
    EXPECT_TRUE(tool().messages.shown.empty());
    EXPECT_EQ(tool().window.comm().PortSettings().Port, kPtyCom);
    EXPECT_EQ(DescriptorsOpenOn(master().DevicePath()), 2) << "the tool's and the one this test holds";
    // What reached the device. A pseudo-terminal never keeps parity on, so "None"
    // shows only as its absence; the rate and the stop bits were changed by the tool.
    const DeviceMaster::Line line = master().CurrentLine();
    EXPECT_EQ(line.baud, 9600);
    EXPECT_EQ(line.parity, DeviceMaster::Parity::None);
    EXPECT_FALSE(line.twoStopBits);

    Press("cmdClosePort");
    EXPECT_FALSE(tool().window.comm().PortOpen());
    EXPECT_EQ(DescriptorsOpenOn(master().DevicePath()), 1) << "the tool still holds the device";
    EXPECT_TRUE(tool().button("cmdOpenPort")->isEnabled());

    // Closed means closed: a read is refused and nothing goes out. A write is done
    // when the click returns, so there is nothing to wait for.
    Press("Command8");
    ASSERT_EQ(tool().messages.shown.size(), 1u);
    EXPECT_EQ(tool().messages.shown[0].text, QString::fromUtf8(ui_text::kPortNotOpen));
    EXPECT_TRUE(master().Collect(0ms, 0ms).empty());
    EXPECT_EQ(tool().sentCount(), 0);
}

// RS-485 direction control that the device cannot do (a pseudo-terminal has no RTS
// line and no RS-485 mode) leaves the port out of the list, as a port that does not
// open; the window's own RTS setting cannot stand in for it.
TEST_F(ToolOnPty, APortThatCannotDoTheDirectionControlIsNotListed)
{
    for (const char* direction : {"rts", "kernel"}) {
        SetDirection(direction);
        ASSERT_NO_FATAL_FAILURE(NewTool());
        EXPECT_LT(tool().list("ComboPort")->findText(kPtyEntry), 0) << direction;
    }
    SetDirection("auto");
    ASSERT_NO_FATAL_FAILURE(NewTool());
    tool().openPort(kPtyCom);
    EXPECT_TRUE(tool().window.comm().PortOpen());
}

// --- Requests ---

using expected_frames::CommandFrame;

// The same frames as the window tests on the fake serial library expect.
TEST_F(ToolOnPty, EveryVisibleButtonPutsItsRequestOnTheWire)
{
    ASSERT_NO_FATAL_FAILURE(NewToolOnCom9());

    // The table holds exactly the command buttons the window shows.
    for (const CommandRow& row : CommandTable()) {
        const QString name = QString::fromUtf8(row.button.data(), static_cast<int>(row.button.size()));
        bool listed = false;
        for (const CommandFrame& c : expected_frames::ShownButtonFrames())
            listed = listed || name == c.button;
        EXPECT_EQ(tool().button(name)->isVisible(), listed) << name.toStdString();
    }

    for (const CommandFrame& c : expected_frames::ShownButtonFrames()) {
        SCOPED_TRACE(std::string(c.button) + (c.adHigh ? " with AD_High" : ""));
        for (const auto& input : c.texts)
            tool().type(input.box, QString::fromUtf8(input.text));
        for (const auto& pick : c.picks)
            tool().list(pick.list)->setCurrentIndex(pick.position);
        tool().control<QCheckBox>("AD_High")->setChecked(c.adHigh);

        Press(c.button);

        EXPECT_EQ(hex(AwaitWire(8)), c.wire);
        EXPECT_EQ(tool().lastMonitorLines(2), QStringList({QString::fromUtf8(ui_text::kSentHeading), c.wire}));
    }
    EXPECT_TRUE(tool().messages.shown.empty());
}

// --- Replies ---

struct Shown {
    const char* control;
    const char* text; // as the window snapshot writes it
};

struct ReplyCase {
    const char* label;
    const char* button;
    bool hidden = false;  // clicked from code: the window does not show it
    int inType = -1;      // IN_Type position before the click; -1 leaves it unselected
    bool adHigh = false;
    ByteArray reply;      // without its CRC
    std::vector<Shown> changes;
    const char* message = nullptr; // the one message box the reply brings up
};

TEST_F(ToolOnPty, RepliesToEachReadShowAsTheyShould)
{
    // Each case opens the port afresh: with Echo=auto the reset's copy, its first
    // exchange, could be an adapter's echo and would confirm nothing.
    const e2e::EchoSetting plainLine("off");
    const std::uint8_t guardHigh = module::kResetGuard >> 8;
    const std::uint8_t guardLow = module::kResetGuard & 0xFF;
    const ReplyCase cases[] = {
        {"temperature 0.1", "Command8", false, -1, false, {0x01, 0x03, 0x02, 0x00, 0xFD}, {{"TC", "25.3"}}},
        {"temperature 0.01", "Command11", false, -1, false, {0x01, 0x03, 0x04, 0x00, 0x00, 0x09, 0xE5},
         {{"tempdata", "25.33"}}},
        {"module temperature from station 00", "Command25", false, -1, false, {0x00, 0x03, 0x02, 0xFF, 0xFB},
         {{"NtcTemp", "-0.5"}}},
        {"upper limit", "Command14", false, -1, false, {0x01, 0x03, 0x02, 0x04, 0xD2}, {{"Conversion_H", "123.4"}}},
        {"lower limit", "Command16", false, -1, false, {0x01, 0x03, 0x02, 0x00, 0x7B}, {{"Conversion_L", "12.3"}}},
        {"offset", "Command10", false, -1, false, {0x01, 0x03, 0x02, 0xFF, 0x80}, {{"tadjust", "-12.8"}}},
        {"ID FF FF is 65535", "Command36", false, -1, false, {0x01, 0x03, 0x02, 0xFF, 0xFF}, {{"random_ID", "65535"}}},
        {"station address", "Command20", false, -1, false, {0x01, 0x03, 0x02, 0x00, 0x07}, {{"fhGPRSaddr", "7"}}},
        {"module rate 8 shows 9600 by the guard", "Command7", false, -1, false, {0x01, 0x03, 0x02, 0x00, 0x08},
         {{"bt", "5:9600"}}},
        {"sensor type code 32", "Command12", false, -1, false, {0x01, 0x03, 0x02, 0x00, 0x20},
         {{"IN_Type", "19:0~15mV"}}},
        {"sampling rate", "Command35", false, -1, false, {0x01, 0x03, 0x02, 0x00, 0x06}, {{"UP_speed1", "6:1000HZ"}}},
        {"stop bits", "Command65", false, -1, false, {0x01, 0x03, 0x02, 0x00, 0x02}, {{"usart_stop", "2:2.0"}}},
        {"parity", "Command55", false, -1, false, {0x01, 0x03, 0x02, 0x00, 0x01}, {{"usart_PS", "1:ODD"}}},
        // At "4~20mA": protocol 1, 16 x 32768 / 65535 + 4; protocol 2, 16 x 65535 / 65535 + 4.
        {"AD protocol 1 at 4~20mA", "Command47", false, 29, false, {0x01, 0x03, 0x02, 0x80, 0x00},
         {{"CH_data16Bit", "32768"}, {"MAV", "12.000mA"}}},
        {"AD protocol 2 at 4~20mA", "Command46", false, 29, false, {0x01, 0x04, 0x02, 0xFF, 0xFF},
         {{"CH_data16BitX2", "65535"}, {"MAV", "20.000mA"}}},
        // Channel 1: 16 x 10000 / 20000 + 4; 32 bits, 150005 -> 15000 / 1000.
        {"channel 1, 16 bits at 4~20mA", "Command18", false, 29, false, {0x01, 0x03, 0x02, 0x27, 0x10},
         {{"ADCH1", "10000"}, {"MAV", "12.000mA"}}},
        {"channel 1, 32 bits at 0~15mV", "Command18", false, 19, true, {0x01, 0x03, 0x04, 0x00, 0x02, 0x49, 0xF5},
         {{"ADCH1", "150005"}, {"MAV", "15.0000mV"}}},
        {"reset echo with the guard", "Command28", false, -1, false, {0x01, 0x06, 0x01, 0x09, guardHigh, guardLow},
         {}, module_text::kResetDone},
        {"hidden auto-send lamp on: red", "Command2", true, -1, false, {0x01, 0x03, 0x02, 0x00, 0x01},
         {{"autosenden", "#ff0000"}}},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_NO_FATAL_FAILURE(NewToolOnCom9());
        tool().list("IN_Type")->setCurrentIndex(c.inType);
        tool().control<QCheckBox>("AD_High")->setChecked(c.adHigh);
        if (c.hidden)
            tool().click(c.button);
        else
            ASSERT_NO_FATAL_FAILURE(Press(c.button));
        ASSERT_EQ(AwaitWire(8).size(), 8u) << "no request went out";
        DisplayState expected = tool().display();
        for (const Shown& change : c.changes)
            expected[change.control] = QString::fromUtf8(change.text);

        const ByteArray reply = AppendCRC(c.reply);
        WriteReply(reply);
        ASSERT_TRUE(tool().waitUntil(
            [&] { return tool().receivedCount() > 0 && !tool().window.replyTimer().enabled(); }))
            << tool().window.monitorText().toStdString();

        EXPECT_EQ(differences(expected, tool().display()), QStringList());
        EXPECT_EQ(tool().lastMonitorLines(2), QStringList({QString::fromUtf8(ui_text::kReceivedHeading), hex(reply)}));
        std::vector<QString> messages;
        for (const auto& shown : tool().messages.shown)
            messages.push_back(shown.text);
        EXPECT_EQ(messages, c.message ? std::vector<QString>{QString::fromUtf8(c.message)} : std::vector<QString>{});
    }
}

// --- Timing ---

// A reply is taken once the line has been silent for more than 100 ms (checked every
// 50 ms), and decoded 300 ms later: its monitor line comes 400 to about 460 ms after
// its last byte. The upper bound only leaves room for a busy machine.
TEST_F(ToolOnPty, AReplyIsLoggedAfterTheSilenceAndTheReplyDelay)
{
    ASSERT_NO_FATAL_FAILURE(NewToolOnCom9());
    Press("Command8");
    ASSERT_EQ(AwaitWire(8).size(), 8u);

    std::optional<Clock::time_point> loggedAt;
    auto* monitor = tool().control<QPlainTextEdit>("txtMonitor");
    QObject::connect(monitor, &QPlainTextEdit::textChanged, monitor, [&] {
        if (!loggedAt && tool().receivedCount() > 0)
            loggedAt = Clock::now();
    });
    WriteReply(AppendCRC({0x01, 0x03, 0x02, 0x00, 0xFD}));
    const Clock::time_point lastByteAt = master().LastWriteAt();
    ASSERT_TRUE(tool().waitUntil([&] { return loggedAt.has_value(); })) << tool().window.monitorText().toStdString();

    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*loggedAt - lastByteAt).count();
    RecordProperty("last_byte_to_log_ms", static_cast<int>(ms));
    std::printf("[ measured ] last byte to \"接收: \" line: %lld ms\n", static_cast<long long>(ms));
    EXPECT_GE(ms, 400);
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(tool().box("TC")->text(), "25.3");
}

} // namespace

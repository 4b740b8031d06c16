// The request channel of the main window: SendCommand and its port-closed message,
// the monitor log and CLR, and the reply delay of Timer1 after OnComm, on the
// virtual clock with bytes driven through the fake serial library.

#include "WindowBench.h"
#include "console/UiTexts.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace window_bench;

namespace {

// The temperature read (Command8) for station address 1, and a reply to it.
const char* const kTemperatureRead = "01 03 00 28 00 01 04 02";
const ByteArray kTemperatureReply = withCRC({0x01, 0x03, 0x02, 0x00, 0xFD}); // 25.3

const QString kIntro1 = QString::fromUtf8(ui_text::kMonitorIntro1);
const QString kIntro2 = QString::fromUtf8(ui_text::kMonitorIntro2);
const QString kSent = QString::fromUtf8(ui_text::kSentHeading);
const QString kReceived = QString::fromUtf8(ui_text::kReceivedHeading);

// Station address 1 (the window starts with 0), and COM1 open at 9600 through the
// open button at virtual time 0, so the 50 ms polls of the port object fall on 50,
// 100, 150, ...
class WindowChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.setText("Slaveaddr", "1");
        bench.openPort();
        ASSERT_EQ(bench.now(), 0u);
    }

    WindowBench bench;
};

// Steps the clock one millisecond at a time until the receive line shows up, and
// says when that was; nothing until the limit gives nullopt.
std::optional<std::uint64_t> receiveLineAppearsAt(WindowBench& bench, std::uint64_t limit)
{
    while (bench.now() < limit) {
        bench.advance(1);
        if (bench.monitor().contains(kReceived))
            return bench.now();
    }
    return std::nullopt;
}

} // namespace

TEST(WindowChannelClosed, ACommandWithThePortClosedOnlyShowsTheMessage)
{
    WindowBench bench;
    const QString monitorBefore = bench.monitor();
    bench.click("Command8");

    ASSERT_EQ(bench.fake.messages.shown.size(), 1u);
    const auto& box = bench.fake.messages.shown.front();
    EXPECT_EQ(box.text, QString::fromUtf8(ui_text::kPortNotOpen));
    EXPECT_EQ(box.icon, MessageIcon::Information);
    EXPECT_TRUE(box.title.isEmpty()) << "the application's title";
    EXPECT_TRUE(bench.fake.serial.writes().empty());
    EXPECT_EQ(bench.monitor(), monitorBefore);
    // The click's own steps stand: the code is set and the answer box cleared.
    EXPECT_EQ(bench.window.pendingCmd(), 2);
    EXPECT_EQ(bench.box("TC")->text(), "");
}

TEST_F(WindowChannel, TheTemperatureReadGoesOnTheWireAndIsLoggedBelowTheIntroduction)
{
    std::vector<bool> loggedBeforeTheWrite;
    bench.fake.serial.onWrite = [&](std::int32_t, const ByteArray&) {
        loggedBeforeTheWrite.push_back(bench.monitor().contains(kSent));
    };
    bench.click("Command8");

    EXPECT_EQ(loggedBeforeTheWrite, std::vector<bool>{false}) << "the entry is logged after the write";
    EXPECT_EQ(bench.written(), QStringList{kTemperatureRead});
    EXPECT_EQ(bench.fake.serial.writes().front().port, 1);
    EXPECT_EQ(bench.monitorLines(), QStringList({kIntro1, kIntro2, kSent, kTemperatureRead}));
    const auto* monitor = bench.control<QPlainTextEdit>("txtMonitor");
    EXPECT_EQ(monitor->textCursor().position(), monitor->toPlainText().size()) << "the caret is at the end";
    EXPECT_TRUE(bench.fake.messages.shown.empty());
}

// The monitor is not read-only: wherever the operator left the caret, entries go to
// the end and the caret follows them.
TEST_F(WindowChannel, EntriesGoToTheEndWhereverTheOperatorLeftTheCaret)
{
    auto* monitor = bench.control<QPlainTextEdit>("txtMonitor");
    QTextCursor caret = monitor->textCursor();
    caret.setPosition(2);
    caret.setPosition(5, QTextCursor::KeepAnchor);
    monitor->setTextCursor(caret);

    bench.click("Command8");

    EXPECT_EQ(bench.monitorLines(), QStringList({kIntro1, kIntro2, kSent, kTemperatureRead}));
    EXPECT_EQ(monitor->textCursor().position(), monitor->toPlainText().size());
    EXPECT_FALSE(monitor->textCursor().hasSelection());
}

TEST_F(WindowChannel, ClearLeavesOneBlankThatTheNextEntryStartsWith)
{
    bench.click("Command8");
    bench.click("Command23");
    EXPECT_EQ(bench.monitor(), " ");

    bench.click("Command8");
    EXPECT_EQ(bench.monitor(), " " + kSent + "\n" + kTemperatureRead + "\n");
}

// A reply is decoded 300 ms after the OnComm that follows the poll that read its
// last byte by more than 100 ms, i.e. on the third poll after it (150 ms). The poll
// reading it comes 0 to 49 ms after the byte: the receive line shows 450 to 499 ms
// after the last byte.
TEST(WindowChannelTiming, AReplyIsLoggedAfterTheSilenceAndTheReplyDelay)
{
    const struct {
        const char* label;
        std::uint64_t arrival;   // virtual time of the last byte
        std::uint64_t expected;  // virtual time of the receive line
    } cases[] = {
        {"arriving on a poll: read at once, OnComm at +150", 200, 200 + 150 + 300},
        {"arriving just after a poll: read 49 ms later", 201, 250 + 150 + 300},
        {"arriving just before a poll", 249, 250 + 150 + 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WindowBench bench;
        bench.openPort();
        bench.click("Command8");
        bench.fake.serial.arriveAt(1, c.arrival, kTemperatureReply);

        const auto shownAt = receiveLineAppearsAt(bench, c.arrival + 1000);
        ASSERT_TRUE(shownAt);
        EXPECT_EQ(*shownAt, c.expected);
        EXPECT_GE(*shownAt, c.arrival + 450);
        EXPECT_LT(*shownAt, c.arrival + 500);
        EXPECT_EQ(bench.monitorLines().mid(4), QStringList({kReceived, hex(kTemperatureReply)}));
        EXPECT_EQ(bench.box("TC")->text(), "25.3");
    }
}

// The reply comes in two bursts 200 ms apart; each is followed by its own OnComm.
// Timer1 restarts at the second, so the decoder runs once, on the whole reply.
TEST_F(WindowChannel, TwoOnCommsWithin300msLeadToOneDecodingAfterTheSecond)
{
    std::vector<std::uint64_t> onComms;
    const Subscription watch = bench.window.comm().OnComm.subscribe([&] { onComms.push_back(bench.now()); });
    bench.click("Command8");
    const ByteArray firstBurst(kTemperatureReply.begin(), kTemperatureReply.begin() + 4);
    const ByteArray secondBurst(kTemperatureReply.begin() + 4, kTemperatureReply.end());
    bench.fake.serial.arriveAt(1, 200, firstBurst);
    bench.fake.serial.arriveAt(1, 400, secondBurst);

    const auto shownAt = receiveLineAppearsAt(bench, 2000);
    ASSERT_EQ(onComms, (std::vector<std::uint64_t>{350, 550}));
    ASSERT_TRUE(shownAt);
    EXPECT_EQ(*shownAt, 550u + 300u);
    bench.advance(2000);
    EXPECT_EQ(bench.monitorLines().count(kReceived), 1);
    EXPECT_EQ(bench.monitorLines().mid(4), QStringList({kReceived, hex(kTemperatureReply)}));
    EXPECT_EQ(bench.box("TC")->text(), "25.3");
    EXPECT_EQ(bench.window.comm().DataLen(), 0);
}

// PendingCmd stands at -1 after an auto-detect scan until the next command. COM20
// lies outside the scan, so the scan finds nothing and the port is free afterwards.
TEST(WindowChannelDuringDetection, PendingMinusOneBlocksTheRestartAndTheDecoding)
{
    WindowBench bench({20});
    bench.click("Command1");
    for (int step = 0; step < 100 && !bench.button("Command1")->isEnabled(); ++step)
        bench.advance(100);
    ASSERT_TRUE(bench.button("Command1")->isEnabled()) << "the scan ended";
    ASSERT_EQ(bench.window.pendingCmd(), -1);
    bench.openPort("COM20");
    ASSERT_FALSE(bench.window.replyTimer().enabled());

    std::vector<bool> timerOnAfterOnComm;
    const Subscription watch = bench.window.comm().OnComm.subscribe(
        [&] { timerOnAfterOnComm.push_back(bench.window.replyTimer().enabled()); });
    const ByteArray reply = withCRC({0x01, 0x03, 0x02, 0x00, 0xFD});
    bench.fake.serial.arriveIn(20, 10, reply);
    bench.advance(1000);

    ASSERT_EQ(timerOnAfterOnComm, std::vector<bool>{false}) << "OnComm left Timer1 alone";
    EXPECT_EQ(bench.window.comm().DataLen(), static_cast<std::int32_t>(reply.size())) << "the bytes stay collected";

    // A tick that reaches the window all the same switches the timer off and decodes nothing.
    bench.window.replyTimer().setEnabled(true);
    bench.advance(bench.window.replyTimer().interval());
    EXPECT_FALSE(bench.window.replyTimer().enabled());
    EXPECT_EQ(bench.window.comm().DataLen(), static_cast<std::int32_t>(reply.size()));
    EXPECT_FALSE(bench.monitor().contains(kReceived));
    EXPECT_EQ(bench.box("TC")->text(), "1");
}

// Closing the window releases the port object; a reply delay that was already
// running must not reach it afterwards.
TEST_F(WindowChannel, AReplyDelayRunningWhenTheWindowClosesDecodesNothing)
{
    bench.click("Command8");
    bench.fake.serial.arriveIn(1, 10, kTemperatureReply);
    bench.advance(200); // OnComm has started Timer1
    ASSERT_TRUE(bench.window.replyTimer().enabled());

    bench.window.close();
    bench.advance(1000);

    EXPECT_FALSE(bench.window.replyTimer().enabled());
    EXPECT_FALSE(bench.monitor().contains(kReceived));
}

// ---- The device behind the open port goes away (an adapter pulled out) ----

namespace {

// What the window shows once it has found the device gone: the one message, with the
// information icon and the application's title, the port closed and the port group
// as after the close button, the operator's selections kept.
void expectPortLost(WindowBench& bench)
{
    ASSERT_EQ(bench.fake.messages.shown.size(), 1u);
    const auto& box = bench.fake.messages.shown.front();
    EXPECT_EQ(box.text, QString::fromUtf8(ui_text::kPortGone));
    EXPECT_EQ(box.icon, MessageIcon::Information);
    EXPECT_TRUE(box.title.isEmpty()) << "the application's title";
    EXPECT_FALSE(bench.window.comm().PortOpen());
    EXPECT_FALSE(bench.fake.serial.state(1).open) << "the number is let go";
    EXPECT_TRUE(bench.list("ComboPort")->isEnabled());
    EXPECT_TRUE(bench.button("cmdOpenPort")->isEnabled());
    EXPECT_FALSE(bench.button("cmdClosePort")->isEnabled());
    for (const char* name : {"Combt", "StopBit", "Parity"})
        EXPECT_TRUE(bench.list(name)->isEnabled()) << name;
    EXPECT_TRUE(bench.button("Command1")->isEnabled());
    EXPECT_EQ(bench.shown("ComboPort"), "0:COM1");
    EXPECT_EQ(bench.shown("Combt"), "5:9600");
    EXPECT_EQ(bench.shown("StopBit"), "1:2");
    EXPECT_EQ(bench.shown("Parity"), "2:Even");
}

// COM1 opened at 9600, two stop bits, even parity; station address 1.
class WindowDeviceGone : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.setText("Slaveaddr", "1");
        bench.select("StopBit", 1);
        bench.select("Parity", 2);
        bench.openPort();
    }

    WindowBench bench;
};

} // namespace

// A read whose write finds the device gone: nothing is logged as sent.
TEST_F(WindowDeviceGone, AReadWhoseWriteFindsItGoneIsNotLoggedAsSent)
{
    const QString monitorBefore = bench.monitor();
    bench.fake.serial.pull(1);
    bench.click("Command8");

    EXPECT_TRUE(bench.fake.serial.writes().empty());
    EXPECT_EQ(bench.monitor(), monitorBefore);
    expectPortLost(bench);
    bench.advance(2000);
    EXPECT_EQ(bench.fake.messages.shown.size(), 1u) << "the polls add nothing";
}

// An idle open port: the next poll (at 50 ms) finds the device gone.
TEST_F(WindowDeviceGone, AnIdlePortIsFoundGoneByItsNextPoll)
{
    bench.fake.serial.pull(1);
    bench.advance(49);
    EXPECT_TRUE(bench.fake.messages.shown.empty());
    bench.advance(1);
    expectPortLost(bench);

    // Closed means closed: a read is refused as on any closed port.
    bench.click("Command8");
    ASSERT_EQ(bench.fake.messages.shown.size(), 2u);
    EXPECT_EQ(bench.fake.messages.shown.back().text, QString::fromUtf8(ui_text::kPortNotOpen));
}

// The reply was read before the device went: the port closes, and the reply delay
// that was running still shows the reply.
TEST_F(WindowDeviceGone, DuringAReplyDelayTheReplyAlreadyReadIsShown)
{
    bench.click("Command8");
    bench.fake.serial.arriveIn(1, 10, kTemperatureReply);
    bench.advance(200); // read at 50, OnComm at 200 started Timer1
    ASSERT_TRUE(bench.window.replyTimer().enabled());
    bench.fake.serial.pull(1);
    bench.advance(100);
    expectPortLost(bench);

    bench.advance(1000);
    EXPECT_EQ(bench.box("TC")->text(), "25.3");
    EXPECT_EQ(bench.monitorLines().mid(4), QStringList({kReceived, hex(kTemperatureReply)}));
}

// Once the device is back, the open button opens the same port again.
TEST_F(WindowDeviceGone, TheOpenButtonOpensItAgainOnceItIsBack)
{
    bench.fake.serial.pull(1);
    bench.advance(100);
    ASSERT_FALSE(bench.window.comm().PortOpen());

    bench.click("cmdOpenPort");
    EXPECT_FALSE(bench.window.comm().PortOpen()) << "not back yet";
    EXPECT_EQ(bench.fake.messages.shown.back().text, QString::fromUtf8(ui_text::kOpenFailed));

    bench.fake.serial.addPort(1);
    bench.click("cmdOpenPort");
    ASSERT_TRUE(bench.window.comm().PortOpen());
    EXPECT_EQ(bench.fake.serial.state(1).lineMode, sio::kParityEven | sio::kDataBits8 | sio::kStopBits2);
    bench.click("Command8");
    bench.fake.serial.arriveIn(1, 10, kTemperatureReply);
    bench.advance(1000);
    EXPECT_EQ(bench.written(), QStringList{kTemperatureRead});
    EXPECT_EQ(bench.box("TC")->text(), "25.3");

    // Gone a second time: told a second time.
    bench.fake.serial.pull(1);
    bench.advance(100);
    EXPECT_EQ(bench.fake.messages.shown.back().text, QString::fromUtf8(ui_text::kPortGone));
    EXPECT_FALSE(bench.window.comm().PortOpen());
}

// The main window's side of the auto-detector: the hidden Command1, the monitor lines
// of a whole scan, the port and rate it selects, the release of the detector, and
// the window working as usual afterwards. A test module on the fake serial library
// answers the probe on one port at one rate.

#include "WindowBench.h"
#include "autodetect/cAutoComm.h"
#include "console/UiTexts.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace window_bench;

namespace {

const ByteArray kProbe = {0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};
// The module's answer to the probe: five registers from address 0, 15 bytes.
const ByteArray kModuleReply =
    withCRC({0x00, 0x03, 0x0A, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05});

const std::vector<std::int32_t> kScanRates = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};

// A module on one port at one rate: it answers the probe 20 ms after it, and
// nothing else.
void plugModule(WindowBench& bench, std::int32_t port, std::int32_t rate)
{
    FakeSerialLibrary& serial = bench.fake.serial;
    serial.onWrite = [&serial, port, rate](std::int32_t writtenTo, const ByteArray& bytes) {
        if (writtenTo == port && serial.rateOf(writtenTo) == rate && bytes == kProbe)
            serial.arriveIn(writtenTo, 20, kModuleReply);
    };
}

// Runs the clock until the scan has ended (Command1 enabled again) and the window's
// posted calls have run. The slowest scan, every rate on several ports, takes
// well under a minute.
void runScan(WindowBench& bench)
{
    for (int step = 0; step < 600 && !bench.button("Command1")->isEnabled(); ++step)
        bench.advance(100);
    bench.advance(0);
}

QString startLine(std::int32_t port, std::int32_t rate)
{
    return QStringLiteral("开始检测: COM-%1, 波特率 = %2").arg(port).arg(rate);
}
QString endLine(std::int32_t port, std::int32_t rate, bool ok)
{
    return QStringLiteral("完成检测: COM-%1, 波特率 = %2, %3").arg(port).arg(rate).arg(ok ? "通讯正常" : "通讯超时");
}

// The monitor lines of a whole scan: ports 1 to 16, every rate on a port that opens
// (a rate without a line-setting code is passed over alone), one step on a port that
// does not, until the module answers.
QStringList expectedScan(const std::set<std::int32_t>& openable, std::int32_t modulePort, std::int32_t moduleRate)
{
    QStringList lines;
    for (std::int32_t port = 1; port <= 16; ++port) {
        for (const std::int32_t rate : kScanRates) {
            lines << startLine(port, rate);
            if (!openable.count(port)) {
                lines << endLine(port, rate, false);
                break;
            }
            if (port == modulePort && rate == moduleRate) {
                lines << "收到: " << "    " + hex(kModuleReply) << endLine(port, rate, true) << "检测完成!";
                return lines;
            }
            lines << endLine(port, rate, false);
        }
    }
    lines << "检测完成!";
    return lines;
}

// What the scan logged, after the two lines of the monitor's introduction.
QStringList scanLines(const WindowBench& bench)
{
    return bench.monitorLines().mid(2);
}

} // namespace

TEST(WindowAutoDetect, TheHiddenButtonPreparesTheWindowAndLocksItself)
{
    WindowBench bench({20});
    QPushButton* command1 = bench.button("Command1");
    EXPECT_FALSE(command1->isVisibleTo(&bench.window));
    bench.select("bt", 11);

    command1->click();

    EXPECT_FALSE(command1->isEnabled());
    EXPECT_EQ(bench.window.pendingCmd(), -1);
    EXPECT_EQ(bench.list("bt")->currentIndex(), 0);
    EXPECT_EQ(bench.box("fhGPRSaddr")->text(), " ");
    ASSERT_NE(bench.window.detector(), nullptr);
}

// COM20 is outside the scan: no port from 1 to 16 opens.
TEST(WindowAutoDetect, WithNoPortThatOpensEveryPortCostsOneStepAt300)
{
    WindowBench bench({20});
    bench.click("Command1");
    runScan(bench);

    QStringList expected;
    for (std::int32_t port = 1; port <= 16; ++port)
        expected << startLine(port, 300) << endLine(port, 300, false);
    expected << "检测完成!";
    EXPECT_EQ(scanLines(bench), expected);
    EXPECT_EQ(expectedScan({}, 0, 0), expected) << "the expectation the other tests build";
    EXPECT_TRUE(bench.button("Command1")->isEnabled());
    EXPECT_EQ(bench.list("ComboPort")->currentText(), "COM20") << "no answer selects nothing";
    EXPECT_EQ(bench.window.pendingCmd(), -1);
    EXPECT_TRUE(bench.fake.messages.shown.empty());
}

TEST(WindowAutoDetect, AModuleIsFoundAtItsPortAndRate)
{
    for (const std::int32_t rate : {9600, 57600, 115200}) {
        SCOPED_TRACE(rate);
        WindowBench bench({1, 3});
        plugModule(bench, 3, rate);
        bench.click("Command1");
        runScan(bench);

        EXPECT_EQ(scanLines(bench), expectedScan({1, 3}, 3, rate));
        EXPECT_EQ(bench.list("ComboPort")->currentText(), "COM3");
        EXPECT_EQ(bench.list("Combt")->currentText(), QString::number(rate));
        EXPECT_TRUE(bench.button("Command1")->isEnabled());
        EXPECT_FALSE(bench.window.comm().PortOpen()) << "the scan leaves the port closed";
    }
}

// The window lets go of the detector from its AllOK handler, but only once the
// detector's own handler has returned.
TEST(WindowAutoDetect, TheDetectorIsReleasedAfterItsAllOKHasReturned)
{
    WindowBench bench({3});
    plugModule(bench, 3, 9600);
    bench.click("Command1");
    cAutoComm* scanning = bench.window.detector();
    ASSERT_NE(scanning, nullptr);
    std::vector<bool> heldDuringAllOK;
    // Subscribed after the window's handler, so it runs once that handler is done.
    const Subscription watch =
        scanning->AllOK.subscribe([&] { heldDuringAllOK.push_back(bench.window.detector() == scanning); });

    runScan(bench);

    EXPECT_EQ(heldDuringAllOK, std::vector<bool>{true});
    EXPECT_EQ(bench.window.detector(), nullptr);
}

// The second scan runs on a new detector alone: the first one no longer hears the
// timer or the port, so every line comes once.
TEST(WindowAutoDetect, AScanCanBeRepeated)
{
    WindowBench bench({3});
    plugModule(bench, 3, 9600);
    bench.click("Command1");
    runScan(bench);
    const auto firstScanEnd = bench.monitorLines().size();

    bench.click("Command1");
    EXPECT_FALSE(bench.button("Command1")->isEnabled());
    runScan(bench);

    EXPECT_EQ(bench.monitorLines().mid(firstScanEnd), expectedScan({3}, 3, 9600));
    EXPECT_EQ(bench.window.detector(), nullptr);
}

TEST(WindowAutoDetect, AfterAScanTheOpenedPortWorksAndRepliesAreDecodedAgain)
{
    WindowBench bench({1, 3});
    plugModule(bench, 3, 9600);
    bench.click("Command1");
    runScan(bench);
    ASSERT_EQ(bench.list("ComboPort")->currentText(), "COM3");
    bench.fake.serial.onWrite = nullptr;

    bench.click("cmdOpenPort");
    ASSERT_TRUE(bench.fake.serial.state(3).open);
    EXPECT_EQ(bench.fake.serial.rateOf(3), 9600);
    bench.fake.serial.clearWrites();
    bench.setText("Slaveaddr", "1");
    bench.click("Command8");
    EXPECT_EQ(bench.window.pendingCmd(), 2);
    EXPECT_EQ(bench.written(), QStringList{"01 03 00 28 00 01 04 02"});
    const ByteArray reply = withCRC({0x01, 0x03, 0x02, 0x00, 0xFD});
    bench.fake.serial.arriveIn(3, 20, reply);
    bench.advance(1000);

    EXPECT_EQ(bench.box("TC")->text(), "25.3");
    const QStringList lines = bench.monitorLines();
    EXPECT_EQ(lines.mid(lines.size() - 2), QStringList({QString::fromUtf8(ui_text::kReceivedHeading), hex(reply)}));
}

// A port plugged in after the window loaded is not in the port list; when the module
// answers there, the port gets its entry, in order, and the open button can use it.
TEST(WindowAutoDetect, AnAnsweringPortMissingFromTheListIsAddedInOrder)
{
    WindowBench bench({1, 5});
    bench.fake.serial.addPort(3);
    plugModule(bench, 3, 19200);
    bench.click("Command1");
    runScan(bench);

    QComboBox* ports = bench.list("ComboPort");
    QStringList entries;
    for (int i = 0; i < ports->count(); ++i)
        entries << ports->itemText(i);
    EXPECT_EQ(entries, QStringList({"COM1", "COM3", "COM5"}));
    EXPECT_EQ(ports->currentText(), "COM3");
    EXPECT_EQ(ports->itemData(1, Qt::ToolTipRole).toString(), "/dev/fake3");
    EXPECT_EQ(bench.list("Combt")->currentText(), "19200");

    bench.click("cmdOpenPort");
    EXPECT_TRUE(bench.fake.serial.state(3).open);
    EXPECT_EQ(bench.fake.serial.rateOf(3), 19200);
}

// The device on COM1 goes away at the probe at 600: while that probe waits for its
// answer, or as it is written. The scan closes the port without a word, ends the step
// as a timeout, passes over COM1's other rates and finds the module on COM3.
TEST(WindowAutoDetect, APortWhoseDeviceGoesDuringTheScanIsPassedOverQuietly)
{
    for (const bool asWritten : {false, true}) {
        SCOPED_TRACE(asWritten ? "as the probe is written" : "while the probe waits");
        WindowBench bench({1, 3});
        plugModule(bench, 3, 9600);
        FakeSerialLibrary& serial = bench.fake.serial;
        serial.onWrite = [&serial, module = serial.onWrite, asWritten](std::int32_t port, const ByteArray& bytes) {
            if (port == 1 && serial.rateOf(1) == 300 && asWritten)
                serial.pullAtNextWrite(1);
            if (port == 1 && serial.rateOf(1) == 600 && !asWritten)
                serial.pull(1);
            module(port, bytes);
        };
        bench.click("Command1");
        runScan(bench);

        const QStringList expected = QStringList{startLine(1, 300), endLine(1, 300, false), startLine(1, 600),
                                                 endLine(1, 600, false)} +
                                     expectedScan({3}, 3, 9600).mid(2);
        EXPECT_EQ(scanLines(bench), expected);
        EXPECT_TRUE(bench.fake.messages.shown.empty());
        EXPECT_EQ(bench.list("ComboPort")->currentText(), "COM3");
        EXPECT_FALSE(bench.window.comm().PortOpen());
        EXPECT_FALSE(serial.state(1).open);
    }
}

// A detector step lets window events run twice: after closing the port and after
// writing the probe. The window closing there releases the detector and the port
// object; the step must end without touching either.
TEST(WindowAutoDetect, ClosingTheWindowInsideADetectorStep)
{
    for (const int atYield : {1, 2}) {
        SCOPED_TRACE(atYield == 1 ? "after closing the port" : "after writing the probe");
        WindowBench bench({1});
        int yields = 0;
        bench.fake.clock.onDoEvents = [&] {
            if (++yields == atYield)
                bench.window.close();
        };
        bench.click("Command1");
        bench.advance(5000);

        EXPECT_EQ(yields, atYield) << "no step after the window closed";
        EXPECT_EQ(scanLines(bench), QStringList{startLine(1, 300)});
        EXPECT_EQ(bench.window.detector(), nullptr);
        EXPECT_FALSE(bench.fake.serial.state(1).open);
        EXPECT_EQ(bench.fake.serial.writes().size(), atYield == 1 ? 0u : 1u);
    }
}

// Inside a step the operator opens the port, closes it (which enables Command1
// again) and starts a second scan. The first detector is released mid-step; the
// second scan runs alone and to its end.
TEST(WindowAutoDetect, ASecondScanStartedInsideADetectorStep)
{
    WindowBench bench({1, 3});
    plugModule(bench, 3, 9600);
    int yields = 0;
    qsizetype secondScanFrom = 0;
    bench.fake.clock.onDoEvents = [&] {
        if (++yields != 2)
            return;
        bench.click("cmdOpenPort");
        bench.click("cmdClosePort");
        secondScanFrom = bench.monitorLines().size();
        bench.click("Command1");
    };
    bench.click("Command1");
    runScan(bench);

    EXPECT_EQ(bench.monitorLines().mid(secondScanFrom), expectedScan({1, 3}, 3, 9600));
    EXPECT_EQ(bench.monitorLines().count(QStringLiteral("检测完成!")), 1);
    EXPECT_EQ(bench.list("ComboPort")->currentText(), "COM3");
    EXPECT_EQ(bench.window.detector(), nullptr);
}

// However a scan ends, the reply delay is 300 ms again afterwards, so a reply in two
// bursts 200 ms apart is decoded once, whole: after a scan that found nothing (which
// left the detector's 10 ms behind) and after one that found the module.
TEST(WindowAutoDetect, AfterAScanTheReplyDelayIs300msAgain)
{
    const ByteArray reply = withCRC({0x01, 0x03, 0x02, 0x00, 0xFD});
    for (const bool found : {false, true}) {
        SCOPED_TRACE(found ? "the module was found" : "nothing was found");
        WindowBench bench({3, 20});
        if (found)
            plugModule(bench, 3, 9600);
        bench.click("Command1");
        runScan(bench);
        EXPECT_EQ(bench.window.replyTimer().interval(), 300);

        bench.fake.serial.onWrite = nullptr;
        bench.openPort(found ? "COM3" : "COM20");
        bench.setText("Slaveaddr", "1");
        bench.click("Command8");
        const std::int32_t port = found ? 3 : 20;
        bench.fake.serial.arriveIn(port, 20, ByteArray(reply.begin(), reply.begin() + 4));
        bench.fake.serial.arriveIn(port, 220, ByteArray(reply.begin() + 4, reply.end()));
        bench.advance(2000);

        EXPECT_EQ(bench.box("TC")->text(), "25.3");
        EXPECT_EQ(bench.lastMonitorLines(2), QStringList({"接收: ", hex(reply)}));
        EXPECT_EQ(bench.monitorLines().count("接收: "), 1);
    }
}

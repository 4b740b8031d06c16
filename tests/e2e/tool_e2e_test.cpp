// The tool end to end: the real window on Qt's timers and serial layer, talking to a
// simulated module that each test starts (and stops by its process id). The window
// is driven like an operator drives it, and every wait is for a condition with a
// deadline.

#include "module/ModuleTexts.h"
#include "platform/qt/QtSettingsStore.h"
#include "serial/cComm.h"
#include "SimProcess.h"
#include "ToolSession.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The number the simulator registers for the tests that open it directly: a stored
// entry takes its number whatever device the machine would put there.
constexpr int kSimCom = 5;

QString comEntry(int number)
{
    return QStringLiteral("COM%1").arg(number);
}

class ToolAgainstSim : public ::testing::Test {
protected:
    // A fresh simulator, registered as COM<com>, then a fresh window that lists it.
    void Start(std::vector<std::string> options, int com = kSimCom)
    {
        tool_.reset(); // the window first: it closes its port
        sim_.reset();
        options.insert(options.end(), {"--com", std::to_string(com)});
        sim_ = std::make_unique<SimProcess>(options);
        ASSERT_TRUE(sim_->Ready()) << sim_->Error();
        simReadyAt_ = Clock::now();
        tool_ = std::make_unique<e2e::ToolSession>();
    }

    // Started, opened at the module's default line 9600 8N1, station address 1.
    void StartOpen(const std::vector<std::string>& options = {})
    {
        ASSERT_NO_FATAL_FAILURE(Start(options));
        tool().openPort(kSimCom);
        ASSERT_TRUE(tool().window.comm().PortOpen());
        tool().type("Slaveaddr", "1");
    }

    void TearDown() override
    {
        tool_.reset();
        sim_.reset();
    }

    e2e::ToolSession& tool() { return *tool_; }
    SimProcess& sim() { return *sim_; }
    Clock::time_point simReadyAt() const { return simReadyAt_; }

private:
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<e2e::ToolSession> tool_;
    Clock::time_point simReadyAt_;
};

// --- The port group ---

using ToolPort = ToolAgainstSim;

TEST_F(ToolPort, ListsTheSimulatorWithItsDeviceOpensAtItsLineAndCloses)
{
    ASSERT_NO_FATAL_FAILURE(Start({}));
    QComboBox* ports = tool().list("ComboPort");
    const int at = ports->findText(comEntry(kSimCom));
    ASSERT_GE(at, 0) << "the port list does not offer " << comEntry(kSimCom).toStdString();
    EXPECT_EQ(ports->itemData(at, Qt::ToolTipRole).toString(), QString::fromStdString(sim().DevicePath()));

    tool().openPort(kSimCom, "9600", "1", "None");
    ASSERT_TRUE(tool().window.comm().PortOpen());
    EXPECT_TRUE(tool().messages.shown.empty());
    EXPECT_EQ(tool().window.comm().PortSettings().Port, kSimCom);
    EXPECT_FALSE(tool().button("cmdOpenPort")->isEnabled());
    EXPECT_TRUE(tool().button("cmdClosePort")->isEnabled());
    EXPECT_EQ(ports->toolTip(), QString::fromStdString(sim().DevicePath()));

    tool().click("cmdClosePort");
    EXPECT_FALSE(tool().window.comm().PortOpen());
    EXPECT_TRUE(tool().button("cmdOpenPort")->isEnabled());
    EXPECT_FALSE(tool().button("cmdClosePort")->isEnabled());

    // Closed means closed: a read is refused and nothing goes out.
    tool().click("Command8");
    ASSERT_EQ(tool().messages.shown.size(), 1u);
    EXPECT_EQ(tool().messages.shown[0].text, QString::fromUtf8(ui_text::kPortNotOpen));
    EXPECT_EQ(tool().sentCount(), 0);
}

// --- Reads and settings ---

using ToolModule = ToolAgainstSim;

TEST_F(ToolModule, TemperatureInTenthsAndHundredthsIsPlausibleAndAgrees)
{
    ASSERT_NO_FATAL_FAILURE(StartOpen());
    QLineEdit* tenths = tool().box("TC");
    QLineEdit* hundredths = tool().box("tempdata");

    tool().click("Command8");
    ASSERT_TRUE(tool().waitUntil([&] { return !tenths->text().isEmpty(); })) << tool().window.monitorText().toStdString();
    tool().click("Command11");
    ASSERT_TRUE(tool().waitUntil([&] { return !hundredths->text().isEmpty(); }))
        << tool().window.monitorText().toStdString();

    bool tenthsOk = false;
    bool hundredthsOk = false;
    const double t01 = tenths->text().toDouble(&tenthsOk);
    const double t001 = hundredths->text().toDouble(&hundredthsOk);
    ASSERT_TRUE(tenthsOk) << tenths->text().toStdString();
    ASSERT_TRUE(hundredthsOk) << hundredths->text().toStdString();
    // A PT100 in a room.
    EXPECT_GT(t01, 15.0);
    EXPECT_LT(t01, 40.0);
    // The same temperature at two resolutions: at most one tenth apart.
    EXPECT_LE(std::fabs(t01 - t001), 0.1 + 1e-9) << t01 << " vs " << t001;
    EXPECT_EQ(tool().receivedCount(), 2);
}

TEST_F(ToolModule, StationAddressSevenAnswersAfterRestart)
{
    ASSERT_NO_FATAL_FAILURE(StartOpen());
    tool().type("fhGPRSaddr", "7");
    ASSERT_TRUE(tool().clickAndAwaitReply("Command21")) << "no echo of the address write";
    // The module takes the new address at its restart; the restart's echo still
    // comes from address 1.
    ASSERT_TRUE(tool().clickAndAwaitReply("Command38")) << "no echo of the restart";

    tool().type("Slaveaddr", "7");
    QLineEdit* address = tool().box("fhGPRSaddr");
    tool().click("Command20");
    EXPECT_TRUE(address->text().isEmpty()); // cleared until the reply comes
    ASSERT_TRUE(tool().waitUntil([&] { return !address->text().isEmpty(); }))
        << tool().window.monitorText().toStdString();
    EXPECT_EQ(address->text(), "7");
    EXPECT_TRUE(tool().window.monitorText().contains("07 03 02 00 07"));
}

TEST_F(ToolModule, SensorTypeIsWrittenAndReadBack)
{
    struct SensorCase {
        int position;
        const char* entry;
    };
    const SensorCase cases[] = {{11, "K"}, {29, "4~20mA"}, {0, "PT100"}};

    ASSERT_NO_FATAL_FAILURE(StartOpen());
    QComboBox* types = tool().list("IN_Type");
    for (const SensorCase& sensor : cases) {
        SCOPED_TRACE(sensor.entry);
        ASSERT_EQ(types->itemText(sensor.position), QString::fromUtf8(sensor.entry));
        types->setCurrentIndex(sensor.position);
        ASSERT_TRUE(tool().clickAndAwaitReply("Command13")) << "no echo of the type write";

        tool().click("Command12");
        EXPECT_EQ(types->currentIndex(), -1); // no selection until the reply comes
        ASSERT_TRUE(tool().waitUntil([&] { return types->currentIndex() != -1; }))
            << tool().window.monitorText().toStdString();
        EXPECT_EQ(types->currentIndex(), sensor.position);
    }
    EXPECT_TRUE(tool().messages.shown.empty());
}

// The three AD reads at "4~20mA" with 12 mA on the input: each shows its raw count
// and converts it back to 12 mA. One count is at most 16/20000 mA (channel 1), so the
// label is within 0.001 mA of 12.
TEST_F(ToolModule, AnalogReadsAtFourToTwentyShowTwelveMilliamps)
{
    struct AnalogCase {
        const char* label;
        const char* button;
        const char* rawBox;
        bool adHigh;
        int rawCount;     // (12 - 4) mA over the type's counts
        int rawTolerance; // one count of the value the label is computed from
    };
    const AnalogCase cases[] = {
        {"protocol 1, function 03", "Command47", "CH_data16Bit", false, 32768, 1},
        {"protocol 2, function 04", "Command46", "CH_data16BitX2", false, 32768, 1},
        {"channel 1, 16 bit", "Command18", "ADCH1", false, 10000, 1},
        {"channel 1, 32 bit", "Command18", "ADCH1", true, 100000, 10},
    };
    constexpr int kFourToTwenty = 29;

    ASSERT_NO_FATAL_FAILURE(StartOpen({"--sensor", "4~20mA", "--input", "12mA"}));
    tool().list("IN_Type")->setCurrentIndex(kFourToTwenty);
    QLabel* shown = tool().label("MAV");
    for (const AnalogCase& read : cases) {
        SCOPED_TRACE(read.label);
        tool().control<QCheckBox>("AD_High")->setChecked(read.adHigh);
        shown->setText(QString()); // the channel-1 read leaves the label as it was
        QLineEdit* raw = tool().box(read.rawBox);
        tool().click(read.button);
        ASSERT_TRUE(tool().waitUntil([&] { return !raw->text().isEmpty(); }))
            << tool().window.monitorText().toStdString();

        bool rawOk = false;
        EXPECT_NEAR(raw->text().toInt(&rawOk), read.rawCount, read.rawTolerance) << raw->text().toStdString();
        EXPECT_TRUE(rawOk) << raw->text().toStdString();
        const QString text = shown->text();
        ASSERT_TRUE(QRegularExpression(R"(^\d+\.\d{3}mA$)").match(text).hasMatch()) << text.toStdString();
        EXPECT_NEAR(text.chopped(2).toDouble(), 12.0, 0.001) << text.toStdString();
    }
}

// --- Reset of the communication parameters ---

using ToolReset = ToolAgainstSim;

// The reset is taken only within 2 s of the module's start, so it is the port's first
// exchange. With Echo=auto that lone copy may be the adapter's echo and confirms
// nothing (echo_faults_test.cpp); an adapter known not to echo confirms it.
TEST_F(ToolReset, WithinTwoSecondsOfStartShowsSuccess)
{
    const e2e::EchoSetting plainAdapter("off");
    ASSERT_NO_FATAL_FAILURE(StartOpen());
    // The module started before it said READY, so this bounds its age from below.
    ASSERT_LT(Clock::now() - simReadyAt(), 1500ms) << "the tool took too long to come up for this test";
    tool().click("Command28");
    ASSERT_TRUE(tool().waitUntil([&] { return tool().receivedCount() > 0; }))
        << tool().window.monitorText().toStdString();

    ASSERT_EQ(tool().messages.shown.size(), 1u);
    EXPECT_EQ(tool().messages.shown[0].text, QString::fromUtf8(module_text::kResetDone));
}

TEST_F(ToolReset, AsThePortsFirstExchangeUnderAutoConfirmsNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartOpen());
    ASSERT_LT(Clock::now() - simReadyAt(), 1500ms) << "the tool took too long to come up for this test";
    tool().click("Command28");
    ASSERT_TRUE(tool().waitUntil([&] { return tool().receivedCount() > 0; }))
        << tool().window.monitorText().toStdString();
    EXPECT_TRUE(tool().messages.shown.empty());
}

TEST_F(ToolReset, LaterIsRefusedWithoutSuccess)
{
    ASSERT_NO_FATAL_FAILURE(StartOpen());
    // The module's window for the reset closes 2 s after its start, which came
    // before READY.
    const Clock::time_point windowClosed = simReadyAt() + 2200ms;
    ASSERT_TRUE(tool().waitUntil([&] { return Clock::now() >= windowClosed; }, 5s));
    tool().click("Command28");
    ASSERT_TRUE(tool().waitUntil([&] { return tool().receivedCount() > 0; }))
        << tool().window.monitorText().toStdString();

    EXPECT_TRUE(tool().messages.shown.empty());
    // Station address 1, function 06 with the exception flag, code 04.
    EXPECT_TRUE(tool().window.monitorText().contains("01 86 04")) << tool().window.monitorText().toStdString();
}

// --- A line that misbehaves ---

using ToolLine = ToolAgainstSim;

TEST_F(ToolLine, CorruptedCrcChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartOpen({"--bad-crc", "1"}));
    int announced = 0;
    const Subscription counting = tool().window.comm().OnComm.subscribe([&] { ++announced; });

    tool().click("Command8");
    // The reply came and the reply delay ran out: the decoder has seen it.
    ASSERT_TRUE(tool().waitUntil([&] { return announced > 0 && !tool().window.replyTimer().enabled(); }))
        << "the simulator's reply never came";

    EXPECT_TRUE(tool().box("TC")->text().isEmpty());
    EXPECT_EQ(tool().sentCount(), 1);
    EXPECT_EQ(tool().receivedCount(), 0);
    EXPECT_TRUE(tool().messages.shown.empty());
}

// The window takes a reply as the bytes that arrived, whole: a stray 00 from a
// floating bus before the reply makes the frame's CRC fail, so the read shows nothing
// at all (as a bad CRC does), never a value read from shifted bytes.
TEST_F(ToolLine, AStrayZeroBeforeTheReplyShowsNoValue)
{
    ASSERT_NO_FATAL_FAILURE(StartOpen({"--noise-byte", "1", "--input", "24.7C"}));
    int announced = 0;
    const Subscription counting = tool().window.comm().OnComm.subscribe([&] { ++announced; });

    for (const char* command : {"Command8", "Command11"}) {
        SCOPED_TRACE(command);
        const int before = announced;
        tool().click(command);
        ASSERT_TRUE(tool().waitUntil([&] { return announced > before && !tool().window.replyTimer().enabled(); }))
            << "the simulator's reply never came";
    }
    EXPECT_TRUE(tool().box("TC")->text().isEmpty()) << tool().box("TC")->text().toStdString();
    EXPECT_TRUE(tool().box("tempdata")->text().isEmpty()) << tool().box("tempdata")->text().toStdString();
    EXPECT_EQ(tool().sentCount(), 2);
    EXPECT_EQ(tool().receivedCount(), 0);
    EXPECT_TRUE(tool().messages.shown.empty());
}

// Bit errors both ways at 0.5 %: a request hit goes unanswered, a reply hit fails its
// CRC; whatever the window shows is the module's value.
TEST_F(ToolLine, BitErrorsNeverShowAWrongValue)
{
    ASSERT_NO_FATAL_FAILURE(StartOpen({"--bit-errors", "0.005", "--input", "24.7C", "--seed", "7"}));
    QLineEdit* tenths = tool().box("TC");
    int announced = 0;
    const Subscription counting = tool().window.comm().OnComm.subscribe([&] { ++announced; });

    int shown = 0;
    for (int round = 0; round < 20; ++round) {
        tenths->clear();
        const int before = announced;
        tool().click("Command8");
        // A lost request gets no reply: the next round goes on after a second.
        tool().waitUntil([&] { return announced > before && !tool().window.replyTimer().enabled(); }, 1000ms);
        if (tenths->text().isEmpty())
            continue;
        EXPECT_EQ(tenths->text().toStdString(), "24.7") << "round " << round;
        ++shown;
    }
    EXPECT_GE(shown, 4) << "about half the reads come through\n" << tool().window.monitorText().toStdString();
    EXPECT_TRUE(tool().messages.shown.empty());
}

// A reply in two bursts is taken as one: once the bursts are closer than the
// silence, and once further apart, where each burst is announced but the reply
// delay starts anew and the decoder takes both together.
TEST_F(ToolLine, SplitReplyIsDecodedOnce)
{
    for (const char* splitMs : {"120", "250"}) {
        SCOPED_TRACE(std::string("--split-ms ") + splitMs);
        ASSERT_NO_FATAL_FAILURE(StartOpen({"--split-ms", splitMs}));
        QLineEdit* tenths = tool().box("TC");

        tool().click("Command8");
        ASSERT_TRUE(tool().waitUntil([&] { return !tenths->text().isEmpty(); }))
            << tool().window.monitorText().toStdString();
        ASSERT_TRUE(tool().waitUntil([&] { return !tool().window.replyTimer().enabled(); }));
        EXPECT_EQ(tool().receivedCount(), 1) << tool().window.monitorText().toStdString();
        EXPECT_EQ(tool().window.comm().DataLen(), 0);
    }
}

// --- Auto-detection ---

struct DetectCase {
    const char* label;
    int rate;
    // Registered as COM1, scanned first; otherwise at the first number the machine
    // leaves free, after whatever real ports come before it.
    bool asCom1;
};

void PrintTo(const DetectCase& detect, std::ostream* out)
{
    *out << detect.label;
}

class ToolAutoDetect : public ToolAgainstSim, public ::testing::WithParamInterface<DetectCase> {
};

// Waits for a scan to end ("检测完成!").
bool AwaitScanEnd(e2e::ToolSession& tool)
{
    // 16 ports, 11 rates: a port that opens but is silent costs some 5 s.
    return tool.waitUntil(
        [&] { return tool.window.monitorText().contains(QString::fromUtf8(ui_text::kDetectDone)); }, 60s);
}

int FreeComNumber()
{
    const ProgramResult free = RunProgram({VELT_SIM_PATH, "--print-free-com"});
    return free.exitCode == 0 ? std::stoi(free.output) : -1;
}

TEST_P(ToolAutoDetect, FindsTheSimulatorsPortAndRate)
{
    const DetectCase& detect = GetParam();
    const int com = detect.asCom1 ? 1 : FreeComNumber();
    ASSERT_GE(com, 1);
    ASSERT_LE(com, 16);
    ASSERT_NO_FATAL_FAILURE(Start({"--baud", std::to_string(detect.rate)}, com));
    QComboBox* ports = tool().list("ComboPort");
    QComboBox* rates = tool().list("Combt");
    rates->setCurrentText("9600"); // none of the cases: the detector must move it

    const Clock::time_point started = Clock::now();
    tool().click("Command1"); // hidden, but it takes a click
    ASSERT_TRUE(AwaitScanEnd(tool())) << tool().window.monitorText().toStdString();
    RecordProperty("detect_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()));

    EXPECT_EQ(ports->currentText(), comEntry(com));
    EXPECT_EQ(ports->toolTip(), QString::fromStdString(sim().DevicePath()));
    EXPECT_EQ(rates->currentText(), QString::number(detect.rate));
    EXPECT_FALSE(tool().window.comm().PortOpen()); // the detector leaves it closed

    // What was selected is what answers.
    tool().click("cmdOpenPort");
    ASSERT_TRUE(tool().window.comm().PortOpen());
    tool().type("Slaveaddr", "1");
    QLineEdit* tenths = tool().box("TC");
    tool().click("Command8");
    EXPECT_TRUE(tool().waitUntil([&] { return !tenths->text().isEmpty(); }))
        << tool().window.monitorText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rates, ToolAutoDetect,
                         ::testing::Values(DetectCase{"At19200OnAFreeNumber", 19200, false},
                                           DetectCase{"At1200AsCom1", 1200, true},
                                           DetectCase{"At115200AsCom1", 115200, true}),
                         [](const ::testing::TestParamInfo<DetectCase>& info) { return info.param.label; });

// A module too slow for its rate: at 1200 it turns round in 600 ms, after the
// detector's wait (542 ms) has run out and it has reopened the port at 2400. Its
// reply arrives garbled at 2400 (and would arrive intact on a bare pseudo-terminal),
// is no answer to the probe, and no rate is selected.
using ToolLateReply = ToolAgainstSim;

TEST_F(ToolLateReply, DoesNotSelectTheNextRate)
{
    ASSERT_NO_FATAL_FAILURE(Start({"--baud", "1200", "--turnaround-ms", "600"}, 1));
    tool().list("Combt")->setCurrentText("300");

    tool().click("Command1");
    ASSERT_TRUE(AwaitScanEnd(tool())) << tool().window.monitorText().toStdString();
    const QStringList lines = tool().monitorLines();

    EXPECT_FALSE(lines.contains(QStringLiteral("完成检测: COM-1, 波特率 = 2400, 通讯正常")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("完成检测: COM-1, 波特率 = 2400, 通讯超时")));
    EXPECT_FALSE(lines.contains(QString::fromUtf8(ui_text::kDetectReceived)));
    EXPECT_EQ(tool().list("Combt")->currentText(), "300") << "nothing is selected";
    EXPECT_FALSE(tool().window.comm().PortOpen());
}

// --- The adapter pulled out: the simulator vanishes ---

class ToolPulledAdapter : public ToolAgainstSim {
protected:
    // The simulator goes as a pulled adapter does, and is gone when this returns.
    void PullAdapter()
    {
        ASSERT_EQ(kill(sim().Pid(), SIGUSR1), 0);
        ASSERT_EQ(sim().WaitForExit(10s), 0);
    }

    bool AwaitMessage()
    {
        return tool().waitUntil([&] { return !tool().messages.shown.empty(); });
    }

    // One message, the port closed and the port group as after the close button, the
    // operator's line settings kept.
    void ExpectPortLost(int com, const QString& rate)
    {
        ASSERT_EQ(tool().messages.shown.size(), 1u);
        const auto& box = tool().messages.shown.front();
        EXPECT_EQ(box.text, QString::fromUtf8(ui_text::kPortGone));
        EXPECT_EQ(box.icon, MessageIcon::Information);
        EXPECT_TRUE(box.title.isEmpty()) << "the application's title";
        EXPECT_FALSE(tool().window.comm().PortOpen());
        EXPECT_TRUE(tool().button("cmdOpenPort")->isEnabled());
        EXPECT_FALSE(tool().button("cmdClosePort")->isEnabled());
        for (const char* name : {"ComboPort", "Combt", "StopBit", "Parity"})
            EXPECT_TRUE(tool().list(name)->isEnabled()) << name;
        EXPECT_EQ(tool().list("ComboPort")->currentText(), comEntry(com));
        EXPECT_EQ(tool().list("Combt")->currentText(), rate);
        EXPECT_EQ(tool().list("StopBit")->currentText(), "1");
        EXPECT_EQ(tool().list("Parity")->currentText(), "None");

        // Closed means closed: a read now meets the closed port.
        const int sent = tool().sentCount();
        tool().click("Command8");
        ASSERT_EQ(tool().messages.shown.size(), 2u);
        EXPECT_EQ(tool().messages.shown[1].text, QString::fromUtf8(ui_text::kPortNotOpen));
        EXPECT_EQ(tool().sentCount(), sent);
    }
};

TEST_F(ToolPulledAdapter, OnAnIdleOpenPort)
{
    ASSERT_NO_FATAL_FAILURE(StartOpen());
    ASSERT_TRUE(tool().clickAndAwaitReply("Command8"));
    ASSERT_NO_FATAL_FAILURE(PullAdapter());

    ASSERT_TRUE(AwaitMessage()) << "the tool did not notice";
    ExpectPortLost(kSimCom, "9600");
}

// The reply has come and the reply delay runs when the adapter goes: the reply is
// still shown, and the port is closed with one message.
TEST_F(ToolPulledAdapter, DuringAReplyDelay)
{
    ASSERT_NO_FATAL_FAILURE(StartOpen());
    tool().click("Command8");
    ASSERT_TRUE(tool().waitUntil([&] { return tool().window.replyTimer().enabled(); }));
    ASSERT_NO_FATAL_FAILURE(PullAdapter());

    ASSERT_TRUE(AwaitMessage()) << "the tool did not notice";
    ASSERT_TRUE(tool().waitUntil([&] { return !tool().window.replyTimer().enabled(); }));
    EXPECT_FALSE(tool().box("TC")->text().isEmpty()) << tool().window.monitorText().toStdString();
    ExpectPortLost(kSimCom, "9600");
}

// The adapter goes while the scan probes its port: the scan closes that port without
// a word, goes on past it and ends as usual.
TEST_F(ToolPulledAdapter, InTheMiddleOfAScan)
{
    ASSERT_NO_FATAL_FAILURE(Start({}, 1));
    const QString probingAt600 = QStringLiteral("开始检测: COM-1, 波特率 = 600");
    tool().click("Command1");
    ASSERT_TRUE(tool().waitUntil([&] { return tool().window.monitorText().contains(probingAt600); }, 10s));
    ASSERT_NO_FATAL_FAILURE(PullAdapter());
    ASSERT_TRUE(AwaitScanEnd(tool())) << tool().window.monitorText().toStdString();

    const QStringList lines = tool().monitorLines();
    EXPECT_TRUE(tool().messages.shown.empty());
    EXPECT_FALSE(tool().window.comm().PortOpen());
    EXPECT_TRUE(tool().button("Command1")->isEnabled());
    EXPECT_EQ(lines.back(), QString::fromUtf8(ui_text::kDetectDone));
    EXPECT_FALSE(lines.join('\n').contains(QString::fromUtf8(ui_text::kDetectOk)));
    // COM1's last step ends without an answer, and the next line is COM2's first.
    const int nextPort = static_cast<int>(lines.indexOf(QStringLiteral("开始检测: COM-2, 波特率 = 300")));
    ASSERT_GT(nextPort, 0) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[nextPort - 1].startsWith(QStringLiteral("完成检测: COM-1, ")));
    EXPECT_TRUE(lines[nextPort - 1].endsWith(QString::fromUtf8(ui_text::kDetectTimeout)));
    EXPECT_FALSE(lines.contains(QStringLiteral("开始检测: COM-1, 波特率 = 115200")));
}

// COM6 is stored as a link; the simulator comes back under it, and the open button
// opens it again without a restart.
TEST_F(ToolPulledAdapter, TheOpenButtonOpensItAgainOnceItIsBack)
{
    constexpr int kLinkedCom = 6;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string link = dir.filePath("velt-com").toStdString();
    QtSettingsStore store;
    store.SaveSetting(settings_keys::kAppName, settings_keys::kSectionPorts, comEntry(kLinkedCom),
                      QString::fromStdString(link));
    const auto forget = qScopeGuard(
        [&] { store.DeleteSetting(settings_keys::kAppName, settings_keys::kSectionPorts, comEntry(kLinkedCom)); });

    auto first = std::make_unique<SimProcess>(std::vector<std::string>{"--link", link});
    ASSERT_TRUE(first->Ready()) << first->Error();
    e2e::ToolSession tool;
    tool.openPort(kLinkedCom);
    ASSERT_TRUE(tool.window.comm().PortOpen());
    tool.type("Slaveaddr", "1");
    ASSERT_TRUE(tool.clickAndAwaitReply("Command8"));

    ASSERT_EQ(kill(first->Pid(), SIGUSR1), 0);
    ASSERT_EQ(first->WaitForExit(10s), 0);
    ASSERT_TRUE(tool.waitUntil([&] { return !tool.messages.shown.empty(); }));
    EXPECT_EQ(tool.messages.shown[0].text, QString::fromUtf8(ui_text::kPortGone));
    ASSERT_FALSE(tool.window.comm().PortOpen());

    // The first device's number is free again; holding it makes sure that the second
    // simulator gets another device, reached only through the link.
    const auto heldNumber = DeviceMaster::OnNewPseudoTerminal({});
    const SimProcess second({"--link", link});
    ASSERT_TRUE(second.Ready()) << second.Error();
    ASSERT_NE(second.DevicePath(), first->DevicePath()) << "the same device would prove nothing";
    tool.click("cmdOpenPort");
    ASSERT_TRUE(tool.window.comm().PortOpen()) << tool.messages.shown.back().text.toStdString();
    EXPECT_EQ(tool.messages.shown.size(), 1u);
    tool.box("TC")->clear();
    EXPECT_TRUE(tool.clickAndAwaitReply("Command8"));
    EXPECT_FALSE(tool.box("TC")->text().isEmpty());
}

} // namespace

namespace {

// --- A serial device server: the port is a tcp:// entry of the map ---

using ToolOverTcp = ToolPulledAdapter;

TEST_F(ToolOverTcp, OpensTheEntryAndReadsTheTemperature)
{
    ASSERT_NO_FATAL_FAILURE(Start({"--tcp", "0"}));
    QComboBox* ports = tool().list("ComboPort");
    const int at = ports->findText(comEntry(kSimCom));
    ASSERT_GE(at, 0) << "the port list does not offer " << comEntry(kSimCom).toStdString();
    EXPECT_EQ(ports->itemData(at, Qt::ToolTipRole).toString(), QString::fromStdString(sim().DevicePath()));
    EXPECT_EQ(sim().DevicePath().rfind("tcp://127.0.0.1:", 0), 0u);

    tool().openPort(kSimCom);
    ASSERT_TRUE(tool().window.comm().PortOpen());
    tool().type("Slaveaddr", "1");
    ASSERT_TRUE(tool().clickAndAwaitReply("Command8")) << tool().window.monitorText().toStdString();
    EXPECT_TRUE(tool().messages.shown.empty());
    bool number = false;
    const double celsius = tool().box("TC")->text().toDouble(&number);
    EXPECT_TRUE(number && celsius > 15 && celsius < 35) << tool().box("TC")->text().toStdString();
}

TEST_F(ToolOverTcp, AServerThatIsGoneIsAFailedOpen)
{
    ASSERT_NO_FATAL_FAILURE(Start({"--tcp", "0"}));
    ASSERT_GE(tool().list("ComboPort")->findText(comEntry(kSimCom)), 0);
    ASSERT_EQ(sim().Stop(), 0); // listed when the window loaded, closed since

    tool().openPort(kSimCom);
    EXPECT_FALSE(tool().window.comm().PortOpen());
    ASSERT_EQ(tool().messages.shown.size(), 1u);
    EXPECT_EQ(tool().messages.shown[0].text, QString::fromUtf8(ui_text::kOpenFailed));
}

TEST_F(ToolOverTcp, ALostConnectionIsAPulledAdapter)
{
    ASSERT_NO_FATAL_FAILURE(StartOpen({"--tcp", "0"}));
    ASSERT_TRUE(tool().clickAndAwaitReply("Command8"));
    ASSERT_NO_FATAL_FAILURE(PullAdapter());

    ASSERT_TRUE(AwaitMessage()) << "the tool did not notice";
    ExpectPortLost(kSimCom, "9600");
}

} // namespace

namespace {

// --- A Modbus TCP gateway: the port is a modbus-tcp:// entry of the map ---

using ToolOverGateway = ToolPulledAdapter;

TEST_F(ToolOverGateway, OpensTheEntryAndShowsTheTemperatureAndRtuFrames)
{
    ASSERT_NO_FATAL_FAILURE(Start({"--modbus-tcp", "0"}));
    ASSERT_EQ(sim().DevicePath().rfind("modbus-tcp://127.0.0.1:", 0), 0u) << sim().DevicePath();
    QComboBox* ports = tool().list("ComboPort");
    const int at = ports->findText(comEntry(kSimCom));
    ASSERT_GE(at, 0) << "the port list does not offer " << comEntry(kSimCom).toStdString();

    tool().openPort(kSimCom);
    ASSERT_TRUE(tool().window.comm().PortOpen());
    tool().type("Slaveaddr", "1");
    ASSERT_TRUE(tool().clickAndAwaitReply("Command8")) << tool().window.monitorText().toStdString();
    EXPECT_TRUE(tool().messages.shown.empty());
    EXPECT_EQ(tool().box("TC")->text(), "24.7");
    // The monitor shows the reply as the RTU frame it stands for, its CRC computed.
    EXPECT_TRUE(tool().window.monitorText().contains("01 03 02 00 F7 F9 C2")) << tool().window.monitorText().toStdString();
}

TEST_F(ToolOverGateway, ALostConnectionIsAPulledAdapter)
{
    ASSERT_NO_FATAL_FAILURE(StartOpen({"--modbus-tcp", "0"}));
    ASSERT_TRUE(tool().clickAndAwaitReply("Command8"));
    ASSERT_NO_FATAL_FAILURE(PullAdapter());

    ASSERT_TRUE(AwaitMessage()) << "the tool did not notice";
    ExpectPortLost(kSimCom, "9600");
}

} // namespace

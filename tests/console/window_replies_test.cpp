// Replies shown in the main window, through the whole road: a command button, the
// reply's bytes arriving on the fake COM1, the virtual clock running past the silence
// and the reply delay. Each case says what the reply changes; everything else the
// window shows must stay as the click left it.

#include "console/UiTexts.h"
#include "module/ModuleRegisters.h"
#include "module/ModuleTexts.h"
#include "WindowBench.h"

#include <QCheckBox>
#include <gtest/gtest.h>
#include <vector>

using namespace window_bench;

namespace {

const QString kReceived = QString::fromUtf8(ui_text::kReceivedHeading);

// Long enough for any reply to be read, announced and decoded: 20 + 50 + 150 + 300.
constexpr std::int64_t kReplySettlesMs = 600;

struct Shown {
    const char* control;
    const char* text; // as WindowBench::display() writes it
};

struct ReplyCase {
    const char* label;
    const char* button;
    int inType = -1;      // IN_Type position before the click; -1 leaves it unselected
    bool adHigh = false;
    ByteArray reply;       // with its CRC
    std::vector<Shown> changes;
};

class WindowReplies : public ::testing::Test {
protected:
    void SetUp() override { bench.openPort(); }

    // The module answers 20 ms after the request.
    void answer(const ByteArray& reply)
    {
        bench.fake.serial.arriveIn(1, 20, reply);
        bench.advance(kReplySettlesMs);
    }
    QStringList lastLines(int count) const
    {
        const QStringList lines = bench.monitorLines();
        return lines.mid(lines.size() - count);
    }

    WindowBench bench;
};

} // namespace

TEST(WindowRepliesByFamily, EachReplyChangesOnlyItsControls)
{
    const ReplyCase cases[] = {
        // Signed tenths.
        {"temperature 0.1: 00 FD", "Command8", -1, false, withCRC({0x01, 0x03, 0x02, 0x00, 0xFD}), {{"TC", "25.3"}}},
        {"temperature 0.1: F8 00 is a failed measurement", "Command8", -1, false,
         withCRC({0x01, 0x03, 0x02, 0xF8, 0x00}), {{"TC", "错误"}}},
        {"module temperature from station 00", "Command25", -1, false, withCRC({0x00, 0x03, 0x02, 0xFF, 0xFB}),
         {{"NtcTemp", "-0.5"}}},
        {"upper limit: F8 00 is a number here", "Command14", -1, false, withCRC({0x01, 0x03, 0x02, 0xF8, 0x00}),
         {{"Conversion_H", "-204.8"}}},
        {"lower limit", "Command16", -1, false, withCRC({0x01, 0x03, 0x02, 0x00, 0x7B}), {{"Conversion_L", "12.3"}}},
        {"offset", "Command10", -1, false, withCRC({0x01, 0x03, 0x02, 0xFF, 0x80}), {{"tadjust", "-12.8"}}},
        // Hundredths in two registers.
        {"temperature 0.01: 7F FF FF FF", "Command11", -1, false,
         withCRC({0x01, 0x03, 0x04, 0x7F, 0xFF, 0xFF, 0xFF}), {{"tempdata", "21474836.47"}}},
        {"temperature 0.01: FF FF B0 00 is a failed measurement", "Command11", -1, false,
         withCRC({0x01, 0x03, 0x04, 0xFF, 0xFF, 0xB0, 0x00}), {{"tempdata", "错误"}}},
        // Unsigned words.
        {"ID FF FF is 65535, not -1", "Command36", -1, false, withCRC({0x01, 0x03, 0x02, 0xFF, 0xFF}),
         {{"random_ID", "65535"}}},
        {"station address", "Command20", -1, false, withCRC({0x01, 0x03, 0x02, 0x00, 0x07}), {{"fhGPRSaddr", "7"}}},
        {"auto-send interval into SNEDTIME", "Command26", -1, false, withCRC({0x01, 0x03, 0x02, 0x01, 0x2C}),
         {{"SNEDTIME", "300"}}},
        // List positions.
        {"stop bits", "Command65", -1, false, withCRC({0x01, 0x03, 0x02, 0x00, 0x02}), {{"usart_stop", "2:2.0"}}},
        {"parity", "Command55", -1, false, withCRC({0x01, 0x03, 0x02, 0x00, 0x01}), {{"usart_PS", "1:ODD"}}},
        {"sampling rate", "Command35", -1, false, withCRC({0x01, 0x03, 0x02, 0x00, 0x06}),
         {{"UP_speed1", "6:1000HZ"}}},
        {"sampling rate 7 has no entry: the cleared list stays empty", "Command35", -1, false,
         withCRC({0x01, 0x03, 0x02, 0x00, 0x07}), {}},
        {"module rate 8 (43000) shows 9600 by the guard", "Command7", -1, false,
         withCRC({0x01, 0x03, 0x02, 0x00, 0x08}), {{"bt", "5:9600"}}},
        {"module rate 11", "Command7", -1, false, withCRC({0x01, 0x03, 0x02, 0x00, 0x0B}), {{"bt", "11:115200"}}},
        {"auto-send protocol", "Command24", -1, false, withCRC({0x01, 0x03, 0x02, 0x00, 0x01}),
         {{"protocol", "1:协议2"}}},
        {"sensor type code 32 is position 19", "Command12", -1, false, withCRC({0x01, 0x03, 0x02, 0x00, 0x20}),
         {{"IN_Type", "19:0~15mV"}}},
        {"unknown sensor type code 11 selects PT100", "Command12", -1, false,
         withCRC({0x01, 0x03, 0x02, 0x00, 0x0B}), {{"IN_Type", "0:PT100"}}},
        // The hidden lamp, 0x00BBGGRR = byte 4 x 255.
        {"auto-send on: red", "Command2", -1, false, withCRC({0x01, 0x03, 0x02, 0x00, 0x01}),
         {{"autosenden", "#ff0000"}}},
        {"auto-send off: black", "Command2", -1, false, withCRC({0x01, 0x03, 0x02, 0x00, 0x00}),
         {{"autosenden", "#000000"}}},
        // Analog readings, converted for the selected input type.
        {"AD protocol 1 at 4~20mA: 16 x 32768 / 65535 + 4", "Command47", 29, false,
         withCRC({0x01, 0x03, 0x02, 0x80, 0x00}), {{"CH_data16Bit", "32768"}, {"MAV", "12.000mA"}}},
        {"AD protocol 1 at a sensor type: the label keeps ---", "Command47", 5, false,
         withCRC({0x01, 0x03, 0x02, 0x80, 0x00}), {{"CH_data16Bit", "32768"}}},
        {"AD protocol 2 at ±20mA: -20.001 clamped", "Command46", 28, false, withCRC({0x01, 0x04, 0x02, 0x80, 0x00}),
         {{"CH_data16BitX2", "32768"}, {"MAV", "-20.000mA"}}},
        {"channel 1, 32 bits: R 150005 -> P 15000 at 0~15mV", "Command18", 19, true,
         withCRC({0x01, 0x03, 0x04, 0x00, 0x02, 0x49, 0xF5}), {{"ADCH1", "150005"}, {"MAV", "15.0000mV"}}},
        {"channel 1, 16 bits, open circuit at 4~20mA", "Command18", 29, false,
         withCRC({0x01, 0x03, 0x02, 0x7F, 0xF0}), {{"ADCH1", "错误"}, {"MAV", "开路"}}},
        // Writes and actions only log their echo.
        {"station address set (code 0)", "Command21", -1, false, withCRC({0x01, 0x06, 0x00, 0x1E, 0x00, 0x01}), {}},
        {"reset echo without the guard value", "Command28", -1, false,
         withCRC({0x01, 0x06, 0x01, 0x09, 0x00, 0x00}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WindowBench bench;
        bench.openPort();
        bench.select("IN_Type", c.inType);
        bench.control<QCheckBox>("AD_High")->setChecked(c.adHigh);
        bench.click(c.button);
        DisplayState expected = bench.display();
        for (const auto& change : c.changes)
            expected[change.control] = QString::fromUtf8(change.text);

        bench.fake.serial.arriveIn(1, 20, c.reply);
        bench.advance(kReplySettlesMs);

        EXPECT_EQ(differences(expected, bench.display()), QStringList());
        const QStringList lines = bench.monitorLines();
        EXPECT_EQ(lines.mid(lines.size() - 2), QStringList({kReceived, hex(c.reply)}));
        EXPECT_TRUE(bench.fake.messages.shown.empty());
    }
}

TEST_F(WindowReplies, AReplyWithABadCrcChangesNothingAndIsNotLogged)
{
    for (const std::size_t altered : {std::size_t{4}, std::size_t{5}, std::size_t{6}}) {
        SCOPED_TRACE("byte " + std::to_string(altered) + " altered");
        bench.click("Command8");
        ByteArray reply = withCRC({0x01, 0x03, 0x02, 0x00, 0xFD});
        reply[altered] ^= 0x01;
        const DisplayState before = bench.display();
        const QString monitorBefore = bench.monitor();

        answer(reply);

        EXPECT_EQ(differences(before, bench.display()), QStringList());
        EXPECT_EQ(bench.monitor(), monitorBefore);
        EXPECT_EQ(bench.window.comm().DataLen(), 0) << "the bytes were taken all the same";
    }
}

// The working value Nums outlives a reply: a three-byte reply to the upper-limit read
// has no data bytes, so the box shows the previous conversion, whichever code made it.
TEST_F(WindowReplies, AThreeByteReplyShowsThePreviousConversion)
{
    bench.click("Command8");
    answer(withCRC({0x01, 0x03, 0x02, 0x00, 0xFD}));
    ASSERT_EQ(bench.box("TC")->text(), "25.3");

    bench.click("Command14");
    ASSERT_EQ(bench.box("Conversion_H")->text(), "");
    const ByteArray shortReply = withCRC({0x01});
    answer(shortReply);

    EXPECT_EQ(bench.box("Conversion_H")->text(), "25.3");
    EXPECT_EQ(lastLines(2), QStringList({kReceived, hex(shortReply)}));
}

// The decoder reads the request code when Timer1 fires, not when the request went
// out: a command clicked while a reply is on its way takes that reply.
TEST_F(WindowReplies, TheCodeInForceWhenTheDelayEndsDecidesTheReply)
{
    bench.click("Command8");
    const ByteArray reply = withCRC({0x01, 0x03, 0x02, 0x00, 0xFD});
    bench.fake.serial.arriveIn(1, 20, reply);
    bench.advance(300); // read and announced (OnComm), not yet decoded
    ASSERT_TRUE(bench.window.replyTimer().enabled());
    bench.click("Command14");
    bench.advance(kReplySettlesMs);

    EXPECT_EQ(bench.box("Conversion_H")->text(), "25.3");
    EXPECT_EQ(bench.box("TC")->text(), "") << "cleared by its read, and its reply went elsewhere";
}

// An exception reply passes the CRC check but carries no data: it is logged with the
// line that names it, and nothing on screen changes.
TEST(WindowRepliesException, IsLoggedAndDecodesNothing)
{
    const struct {
        const char* label;
        const char* button;
        int inType;
        ByteArray reply;
        const char* line;
    } cases[] = {
        {"to a read", "Command8", -1, withCRC({0x01, 0x83, 0x02}), "异常应答: 功能码 83, 异常码 02"},
        {"to a set", "Command21", -1, withCRC({0x01, 0x86, 0x02}), "异常应答: 功能码 86, 异常码 02"},
        {"to an AD read at 4~20mA", "Command47", 29, withCRC({0x01, 0x83, 0x02}), "异常应答: 功能码 83, 异常码 02"},
        {"to the channel 1 read", "Command18", 19, withCRC({0x01, 0x83, 0x04}), "异常应答: 功能码 83, 异常码 04"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WindowBench bench;
        bench.openPort();
        bench.select("IN_Type", c.inType);
        bench.click(c.button);
        const DisplayState before = bench.display();

        bench.fake.serial.arriveIn(1, 20, c.reply);
        bench.advance(kReplySettlesMs);

        EXPECT_EQ(differences(before, bench.display()), QStringList());
        const QStringList lines = bench.monitorLines();
        EXPECT_EQ(lines.mid(lines.size() - 3), QStringList({kReceived, hex(c.reply), QString::fromUtf8(c.line)}));
    }
}

// The reset confirmation is modal: the receive line follows once it is closed.
TEST_F(WindowReplies, TheResetConfirmationComesBeforeTheReceiveLine)
{
    const ByteArray echo = withCRC({0x01, 0x06, 0x01, 0x09, module::kResetGuard >> 8, module::kResetGuard & 0xFF});
    std::vector<QString> monitorWhileOpen;
    bench.fake.messages.whileOpen = [&](const FakeMessageBoxes::Shown&) { monitorWhileOpen.push_back(bench.monitor()); };
    bench.click("Command28");
    answer(echo);

    ASSERT_EQ(bench.fake.messages.shown.size(), 1u);
    const auto& box = bench.fake.messages.shown.front();
    EXPECT_EQ(box.text, QString::fromUtf8(module_text::kResetDone));
    EXPECT_EQ(box.icon, MessageIcon::None);
    EXPECT_TRUE(box.title.isEmpty());
    ASSERT_EQ(monitorWhileOpen.size(), 1u);
    EXPECT_FALSE(monitorWhileOpen.front().contains(kReceived));
    EXPECT_EQ(lastLines(2), QStringList({kReceived, hex(echo)}));
}

// With an echoing adapter and no module, a lone copy of the reset comes back. While
// the port does not know whether its adapter echoes, that copy is shown as received
// and confirms nothing; the same copy from a port whose echo is known confirms it.
TEST_F(WindowReplies, ACopyThatMayBeTheEchoConfirmsNoReset)
{
    const ByteArray copy = withCRC({0x01, 0x06, 0x01, 0x09, module::kResetGuard >> 8, module::kResetGuard & 0xFF});
    bench.click("Command28");
    bench.fake.serial.findSoleCopy(1);
    answer(copy);
    EXPECT_TRUE(bench.fake.messages.shown.empty());
    EXPECT_EQ(lastLines(2), QStringList({kReceived, hex(copy)}));

    bench.click("Command28");
    answer(copy);
    ASSERT_EQ(bench.fake.messages.shown.size(), 1u);
    EXPECT_EQ(bench.fake.messages.shown.front().text, QString::fromUtf8(module_text::kResetDone));
}

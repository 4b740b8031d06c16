// The read and set buttons of the main window, clicked as the operator clicks them,
// with COM1 open: the frame on the wire (CRC included, computed independently), the
// request code left in PendingCmd, and exactly what the click cleared. Refused
// clicks (no selection, a number that is not usable) change nothing and send nothing.

#include "WindowBench.h"
#include "console/ModuleRegisters.h"
#include "console/UiTexts.h"

#include <gtest/gtest.h>
#include <vector>

using namespace window_bench;

namespace {

// The guard frames below carry these values.
static_assert(module::kResetGuard == 0xA55A, "Command28's frame below carries the reset guard A5 5A");
static_assert(module::kRestartGuard == 0x5AA5, "Command38's frame below carries the restart guard 5A A5");

struct TextInput {
    const char* box;
    const char* text;
};
struct ListInput {
    const char* list;
    int position;
};

struct CommandCase {
    const char* button;
    std::vector<TextInput> texts;  // typed before the click
    std::vector<ListInput> picks;  // selected before the click
    bool adHigh = false;
    const char* wire = "";          // the whole frame, CRC included
    std::int32_t code = 0;          // PendingCmd afterwards
    std::vector<const char*> cleared; // controls the click empties; everything else stays
};

// Every display control holds something, so that a clearing shows and a wrong
// clearing is caught.
void fillTheWindow(WindowBench& bench)
{
    for (const char* name : {"TC", "fhGPRSaddr", "tadjust", "random_ID", "Conversion_H", "Conversion_L", "ADCH1",
                             "tempdata", "CH_data16Bit", "CH_data16BitX2", "NtcTemp", "SNEDTIME"})
        bench.setText(name, "7");
    bench.setText("Slaveaddr", "1");
    for (const char* name : {"IN_Type", "UP_speed1", "bt", "usart_stop", "usart_PS", "protocol"})
        bench.select(name, 1);
    bench.label("MAV")->setText("12.000mA");
}

// What a cleared control shows.
QString clearedValue(WindowBench& bench, const QString& name)
{
    if (bench.window.findChild<QComboBox*>(name))
        return "-1:";
    if (name == "MAV")
        return QString::fromUtf8(ui_text::kNoReading);
    return "";
}

// A command sent before the one under test, so that its code shows whether the next
// click set PendingCmd or left it alone.
const char* previousCommandFor(std::int32_t code)
{
    return code == 2 ? "Command36" : "Command8";
}

} // namespace

TEST(WindowCommands, EveryButtonSendsItsFrameSetsItsCodeAndClearsItsControls)
{
    const CommandCase cases[] = {
        {"Command8", {}, {}, false, "01 03 00 28 00 01 04 02", 2, {"TC"}},
        {"Command21", {{"fhGPRSaddr", "300"}}, {}, false, "01 06 00 1E 01 2C E9 81", 0, {}},
        {"Command20", {}, {}, false, "01 03 00 1E 00 01 E4 0C", 9, {"fhGPRSaddr"}},
        {"Command13", {}, {{"IN_Type", 11}}, false, "01 06 00 DC 00 10 49 FC", 0, {}}, // "K", code 16
        {"Command12", {}, {}, false, "01 03 00 DC 00 01 45 F0", 7, {"IN_Type"}},
        {"Command34", {}, {{"UP_speed1", 6}}, false, "01 06 02 58 00 06 89 A3", 0, {}},
        {"Command35", {}, {}, false, "01 03 02 58 00 01 04 61", 36, {"UP_speed1"}},
        {"Command25", {}, {}, false, "00 03 00 20 00 01 84 11", 11, {}}, // station 00
        {"Command6", {}, {{"bt", 11}}, false, "01 06 00 1F 00 0B F9 CB", 0, {}},
        {"Command7", {}, {}, false, "01 03 00 1F 00 01 B5 CC", 10, {}}, // bt keeps its selection
        {"Command64", {}, {{"usart_stop", 2}}, false, "01 06 00 22 00 02 A8 01", 0, {}},
        {"Command65", {}, {}, false, "01 03 00 22 00 01 24 00", 50, {"usart_stop"}},
        {"Command60", {}, {{"usart_PS", 1}}, false, "01 06 00 23 00 01 B9 C0", 0, {}},
        {"Command55", {}, {}, false, "01 03 00 23 00 01 75 C0", 51, {"usart_PS"}},
        {"Command9", {{"tadjust", "-12.8"}}, {}, false, "01 06 02 F8 FF 80 49 D3", 0, {}},
        {"Command10", {}, {}, false, "01 03 02 F8 00 01 04 43", 31, {"tadjust"}},
        {"Command36", {}, {}, false, "01 03 00 21 00 01 D4 00", 8, {"random_ID"}},
        {"Command15", {{"Conversion_H", "12.3"}}, {}, false, "01 06 00 3C 00 7B 09 E5", 0, {}},
        {"Command14", {}, {}, false, "01 03 00 3C 00 01 44 06", 14, {"Conversion_H"}},
        {"Command17", {{"Conversion_L", "12.3"}}, {}, false, "01 06 00 50 00 78 89 F9", 0, {}}, // keeps no tenths
        {"Command16", {}, {}, false, "01 03 00 50 00 01 84 1B", 15, {"Conversion_L"}},
        {"Command18", {}, {}, false, "01 03 01 90 00 01 85 DB", 37, {"ADCH1"}}, // MAV stays
        {"Command18", {}, {}, true, "01 03 03 34 00 02 85 81", 37, {"ADCH1"}},
        {"Command11", {}, {}, false, "01 03 02 A8 00 02 44 53", 12, {"tempdata"}},
        {"Command47", {}, {}, false, "01 03 00 00 00 01 84 0A", 60, {"CH_data16Bit", "MAV"}},
        {"Command46", {}, {}, false, "01 04 00 00 00 01 31 CA", 61, {"CH_data16BitX2", "MAV"}},
        {"Command28", {}, {}, false, "01 06 01 09 A5 5A A3 5F", 4, {}},
        {"Command38", {}, {}, false, "01 06 00 25 5A A5 62 DA", 0, {}},
        // The hidden auto-send groups.
        {"Command19", {}, {}, false, "01 06 00 05 00 01 58 0B", 0, {}},
        {"Command22", {}, {}, false, "01 06 00 05 00 00 99 CB", 0, {}},
        {"Command2", {}, {}, false, "01 03 00 05 00 01 94 0B", 5, {}},
        {"Command27", {{"SNEDTIME", "25"}}, {}, false, "01 06 00 06 00 19 A8 01", 0, {}},
        {"Command26", {}, {}, false, "01 03 00 06 00 01 64 0B", 26, {}},
        {"Command3", {}, {{"protocol", 1}}, false, "01 06 00 07 00 01 F9 CB", 0, {}},
        {"Command3", {}, {{"protocol", -1}}, false, "01 06 00 07 00 FF 78 4B", 0, {}}, // no check: -1 -> 00 FF
        {"Command24", {}, {}, false, "01 03 00 07 00 01 35 CB", 6, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.wire);
        WindowBench bench;
        bench.openPort();
        bench.click(previousCommandFor(c.code));
        fillTheWindow(bench);
        for (const auto& input : c.texts)
            bench.setText(input.box, QString::fromUtf8(input.text));
        for (const auto& pick : c.picks)
            bench.select(pick.list, pick.position);
        bench.control<QCheckBox>("AD_High")->setChecked(c.adHigh);
        bench.fake.serial.clearWrites();
        DisplayState expected = bench.display();
        for (const char* name : c.cleared)
            expected[name] = clearedValue(bench, name);

        bench.click(c.button);

        EXPECT_EQ(bench.written(), QStringList{c.wire});
        EXPECT_EQ(bench.monitorLines().mid(bench.monitorLines().size() - 2),
                  QStringList({QString::fromUtf8(ui_text::kSentHeading), c.wire}));
        EXPECT_EQ(bench.window.pendingCmd(), c.code);
        EXPECT_EQ(differences(expected, bench.display()), QStringList());
        EXPECT_TRUE(bench.fake.messages.shown.empty());
    }
}

TEST(WindowCommands, TheStationAddressIsTakenFromSlaveaddrAtEachClick)
{
    WindowBench bench;
    bench.openPort();
    bench.setText("Slaveaddr", "10");
    bench.click("Command8");
    bench.click("Command25"); // always station 00
    bench.setText("Slaveaddr", "1");
    bench.click("Command8");
    EXPECT_EQ(bench.written(),
              QStringList({"0A 03 00 28 00 01 05 79", "00 03 00 20 00 01 84 11", "01 03 00 28 00 01 04 02"}));
}

TEST(WindowCommands, ASetWithoutASelectionAsksForOneAndChangesNothing)
{
    const struct {
        const char* button;
        const char* list;
    } cases[] = {
        {"Command13", "IN_Type"}, {"Command34", "UP_speed1"}, {"Command6", "bt"},
        {"Command64", "usart_stop"}, {"Command60", "usart_PS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        WindowBench bench;
        bench.openPort();
        bench.click("Command8");
        fillTheWindow(bench);
        bench.select(c.list, -1);
        bench.fake.serial.clearWrites();
        const DisplayState before = bench.display();
        const QString monitorBefore = bench.monitor();

        bench.click(c.button);

        ASSERT_EQ(bench.fake.messages.shown.size(), 1u);
        const auto& box = bench.fake.messages.shown.front();
        EXPECT_EQ(box.text, QString::fromUtf8(ui_text::kPleaseSelect) + "\r\n");
        EXPECT_EQ(box.icon, MessageIcon::None);
        EXPECT_TRUE(box.title.isEmpty());
        EXPECT_TRUE(bench.fake.serial.writes().empty());
        EXPECT_EQ(bench.monitor(), monitorBefore);
        EXPECT_EQ(bench.window.pendingCmd(), 2) << "the code of the previous command";
        EXPECT_EQ(differences(before, bench.display()), QStringList());
    }
}

// Text that is not a usable number is refused before anything changes: reads keep
// their answer boxes, and the typed text stays for the operator to mend.
TEST(WindowCommands, AnUnusableNumberIsRefusedBeforeAnythingChanges)
{
    const struct {
        const char* label;
        const char* box;
        const char* text;
        const char* button;
    } cases[] = {
        {"letters as station address, on a read that clears", "Slaveaddr", "abc", "Command14"},
        {"letters as station address, on a set", "Slaveaddr", "abc", "Command15"},
        {"station address beyond 32 bits", "Slaveaddr", "1e40", "Command8"},
        {"upper limit beyond any range", "Conversion_H", "1e40", "Command15"},
        {"upper limit x 10 just above 32767", "Conversion_H", "3276.8", "Command15"},
        {"lower limit rounded x 10 above 32767", "Conversion_L", "3277", "Command17"},
        {"offset x 10 just below -32768", "tadjust", "-3276.9", "Command9"},
        {"letters as new station address", "fhGPRSaddr", "abc", "Command21"},
        {"an empty interval", "SNEDTIME", "", "Command27"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WindowBench bench;
        bench.openPort();
        bench.click("Command8");
        fillTheWindow(bench);
        bench.setText(c.box, QString::fromUtf8(c.text));
        bench.fake.serial.clearWrites();
        const DisplayState before = bench.display();
        const QString monitorBefore = bench.monitor();

        bench.click(c.button);

        ASSERT_EQ(bench.fake.messages.shown.size(), 1u);
        const auto& box = bench.fake.messages.shown.front();
        EXPECT_EQ(box.text, QString::fromUtf8(ui_text::kInvalidNumber));
        EXPECT_EQ(box.icon, MessageIcon::Information);
        EXPECT_TRUE(box.title.isEmpty());
        EXPECT_TRUE(bench.fake.serial.writes().empty());
        EXPECT_EQ(bench.monitor(), monitorBefore);
        EXPECT_EQ(bench.window.pendingCmd(), 2);
        EXPECT_EQ(differences(before, bench.display()), QStringList());
    }
}

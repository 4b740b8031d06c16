// The read and set buttons of the main window, clicked as the operator clicks them,
// with COM1 open: the frame on the wire (CRC included, computed independently), the
// request code left in PendingCmd, and exactly what the click cleared. Refused
// clicks (no selection, a number that is not usable) change nothing and send nothing.

#include "ExpectedCommandFrames.h"
#include "WindowBench.h"
#include "console/UiTexts.h"
#include "module/ModuleTexts.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace window_bench;

namespace {

using expected_frames::CommandFrame;

// What a click does besides its frame: the request code it leaves in PendingCmd and
// the controls it empties; everything else stays. A button's effect is the same
// whatever inputs its frame was built from.
struct ClickEffect {
    std::int32_t code = 0;
    std::vector<const char*> cleared;
};

const std::map<std::string, ClickEffect>& ClickEffects()
{
    static const std::map<std::string, ClickEffect> effects{
        {"Command8", {2, {"TC"}}},
        {"Command21", {0, {}}},
        {"Command20", {9, {"fhGPRSaddr"}}},
        {"Command13", {0, {}}},
        {"Command12", {7, {"IN_Type"}}},
        {"Command34", {0, {}}},
        {"Command35", {36, {"UP_speed1"}}},
        {"Command25", {11, {}}},
        {"Command6", {0, {}}},
        {"Command7", {10, {}}}, // bt keeps its selection
        {"Command64", {0, {}}},
        {"Command65", {50, {"usart_stop"}}},
        {"Command60", {0, {}}},
        {"Command55", {51, {"usart_PS"}}},
        {"Command9", {0, {}}},
        {"Command10", {31, {"tadjust"}}},
        {"Command36", {8, {"random_ID"}}},
        {"Command15", {0, {}}},
        {"Command14", {14, {"Conversion_H"}}},
        {"Command17", {0, {}}},
        {"Command16", {15, {"Conversion_L"}}},
        {"Command18", {37, {"ADCH1"}}}, // MAV stays, 16 or 32 bits
        {"Command11", {12, {"tempdata"}}},
        {"Command47", {60, {"CH_data16Bit", "MAV"}}},
        {"Command46", {61, {"CH_data16BitX2", "MAV"}}},
        {"Command28", {4, {}}},
        {"Command38", {0, {}}},
        // The hidden auto-send groups.
        {"Command19", {0, {}}},
        {"Command22", {0, {}}},
        {"Command2", {5, {}}},
        {"Command27", {0, {}}},
        {"Command26", {26, {}}},
        {"Command3", {0, {}}},
        {"Command24", {6, {}}},
    };
    return effects;
}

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
        return QString::fromUtf8(module_text::kNoReading);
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
    std::vector<CommandFrame> frames = expected_frames::ShownButtonFrames();
    const auto& hidden = expected_frames::HiddenButtonFrames();
    frames.insert(frames.end(), hidden.begin(), hidden.end());
    for (const CommandFrame& c : frames) {
        SCOPED_TRACE(std::string(c.button) + " " + c.wire);
        const auto found = ClickEffects().find(c.button);
        ASSERT_NE(found, ClickEffects().end()) << "no effect listed for " << c.button;
        const ClickEffect& effect = found->second;
        WindowBench bench;
        bench.openPort();
        bench.click(previousCommandFor(effect.code));
        fillTheWindow(bench);
        for (const auto& input : c.texts)
            bench.setText(input.box, QString::fromUtf8(input.text));
        for (const auto& pick : c.picks)
            bench.select(pick.list, pick.position);
        bench.control<QCheckBox>("AD_High")->setChecked(c.adHigh);
        bench.fake.serial.clearWrites();
        DisplayState expected = bench.display();
        for (const char* name : effect.cleared)
            expected[name] = clearedValue(bench, name);

        bench.click(c.button);

        EXPECT_EQ(bench.written(), QStringList{c.wire});
        EXPECT_EQ(bench.lastMonitorLines(2), QStringList({QString::fromUtf8(ui_text::kSentHeading), c.wire}));
        EXPECT_EQ(bench.window.pendingCmd(), effect.code);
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
        EXPECT_EQ(box.text, QString::fromUtf8(module_text::kPleaseSelect) + "\r\n");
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
        EXPECT_EQ(box.text, QString::fromUtf8(module_text::kInvalidNumber));
        EXPECT_EQ(box.icon, MessageIcon::Information);
        EXPECT_TRUE(box.title.isEmpty());
        EXPECT_TRUE(bench.fake.serial.writes().empty());
        EXPECT_EQ(bench.monitor(), monitorBefore);
        EXPECT_EQ(bench.window.pendingCmd(), 2);
        EXPECT_EQ(differences(before, bench.display()), QStringList());
    }
}

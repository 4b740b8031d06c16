/*
 * Checks the table of window buttons: each row names a button, its group frame, its caption and
 * the reply code a click awaits. PlanCommand turns a row and the window's inputs into a six-byte
 * request written as spaced hex, with the controls to clear first, or into a refusal with a
 * message. Every row is planned at station 1, and its request with CRC is compared against known
 * wire bytes. The table must hold exactly the 34 tested buttons, and each nonzero reply code must
 * belong to one row. Separate tables cover how station address and typed values are parsed, and
 * the refusals.
 */
#include "console/rules/CommandTable.h"
#include "console/rules/WindowReplies.h"

#include "codec/FrameCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// The exact message PlanCommand returns with NeedsSelection.
constexpr const char* kSelectionMessage = "请先选择\r\n";
// The exact message PlanCommand returns with InvalidNumber.
constexpr const char* kInvalidNumberMessage = "输入的数值无效!";

// CommandInputs are, in order: the Slaveaddr text, the value text, the selected list position (-1
// for none) and the AD_High flag.
CommandInputs station1() { return CommandInputs{"1", "", -1, false}; }
CommandInputs station1Text(const char* text) { return CommandInputs{"1", text, -1, false}; }
CommandInputs station1Selected(int position) { return CommandInputs{"1", "", position, false}; }

// An unknown button records a failure and yields a default plan, so the calling loop reports the
// rest of its cases too.
CommandPlan plan(const char* button, const CommandInputs& inputs)
{
    const CommandRow* row = FindCommand(button);
    EXPECT_NE(row, nullptr) << button;
    return row ? PlanCommand(*row, inputs) : CommandPlan{};
}

// Parses the spaced hex request, appends its CRC and prints it again. Text that does not parse
// comes out as "not hex" and fails the comparison instead of throwing.
std::string wireText(const std::string& request)
{
    const auto bytes = HexToBytes(request, " ");
    return bytes ? BytesToHex(AppendCRC(*bytes)) : std::string("not hex");
}

// Prints each clear as control/kind-number for failure messages, since ClearAction has no printer
// of its own.
std::string describe(const std::vector<ClearAction>& clears)
{
    std::string text;
    for (const auto& c : clears)
        text += std::string(c.control) + "/" + std::to_string(static_cast<int>(c.kind)) + " ";
    return text;
}

// Every button, station address 1: group, caption, code, request on the wire, and
// what the click clears before sending.
struct ButtonCase {
    const char* button;
    const char* group;
    const char* caption;
    // The text, selection and AD_High the click sees; only a set reads the value fields.
    CommandInputs inputs;
    // The reply code the click sets; 0 for every write, which awaits no decoded reply.
    std::int32_t code;
    const char* wire; // request and CRC, low byte first
    // Controls emptied or deselected before sending, in the order PlanCommand lists them.
    std::vector<ClearAction> clears;
};

// Built once and shared: one test checks every row, another checks that the table and these cases
// name the same buttons.
const std::vector<ButtonCase>& buttonCases()
{
    using K = ClearKind;
    // Command25 always sends to station 00, whatever Slaveaddr holds. Command3's row goes without
    // a clear, as Command7's does.
    static const std::vector<ButtonCase> cases{
        {"Command8", "Frame3", "读取", station1(), 2, "01 03 00 28 00 01 04 02", {{"TC", K::EmptyText}}},
        {"Command21", "Frame5", "设置", station1Text("300"), 0, "01 06 00 1E 01 2C E9 81", {}},
        {"Command20", "Frame5", "读取", station1(), 9, "01 03 00 1E 00 01 E4 0C", {{"fhGPRSaddr", K::EmptyText}}},
        {"Command13", "Frame9", "设置", station1Selected(11), 0, "01 06 00 DC 00 10 49 FC", {}}, // "K", code 16
        {"Command12", "Frame9", "读取", station1(), 7, "01 03 00 DC 00 01 45 F0", {{"IN_Type", K::NoSelection}}},
        {"Command34", "Frame4", "设置", station1Selected(3), 0, "01 06 02 58 00 03 49 A0", {}},
        {"Command35", "Frame4", "读取", station1(), 36, "01 03 02 58 00 01 04 61", {{"UP_speed1", K::NoSelection}}},
        {"Command25", "Frame16", "读取", station1(), 11, "00 03 00 20 00 01 84 11", {}},
        {"Command6", "Frame7", "设置", station1Selected(11), 0, "01 06 00 1F 00 0B F9 CB", {}},
        {"Command7", "Frame7", "读取", station1(), 10, "01 03 00 1F 00 01 B5 CC", {}}, // bt keeps its selection
        {"Command64", "Frame24", "设置", station1Selected(2), 0, "01 06 00 22 00 02 A8 01", {}},
        {"Command65", "Frame24", "读取", station1(), 50, "01 03 00 22 00 01 24 00", {{"usart_stop", K::NoSelection}}},
        {"Command60", "Frame23", "设置", station1Selected(1), 0, "01 06 00 23 00 01 B9 C0", {}},
        {"Command55", "Frame23", "读取", station1(), 51, "01 03 00 23 00 01 75 C0", {{"usart_PS", K::NoSelection}}},
        {"Command9", "Frame6", "设置", station1Text("-12.8"), 0, "01 06 02 F8 FF 80 49 D3", {}},
        {"Command10", "Frame6", "读取", station1(), 31, "01 03 02 F8 00 01 04 43", {{"tadjust", K::EmptyText}}},
        {"Command36", "Frame11", "读取", station1(), 8, "01 03 00 21 00 01 D4 00", {{"random_ID", K::EmptyText}}},
        {"Command15", "Frame10", "上限设置", station1Text("12.3"), 0, "01 06 00 3C 00 7B 09 E5", {}},
        {"Command14", "Frame10", "上限读取", station1(), 14, "01 03 00 3C 00 01 44 06", {{"Conversion_H", K::EmptyText}}},
        {"Command17", "Frame10", "下限设置", station1Text("12.3"), 0, "01 06 00 50 00 78 89 F9", {}},
        {"Command16", "Frame10", "下限读取", station1(), 15, "01 03 00 50 00 01 84 1B", {{"Conversion_L", K::EmptyText}}},
        {"Command18", "Frame14", "CH1读取", station1(), 37, "01 03 01 90 00 01 85 DB", {{"ADCH1", K::EmptyText}}},
        {"Command11", "Frame8", "读取", station1(), 12, "01 03 02 A8 00 02 44 53", {{"tempdata", K::EmptyText}}},
        {"Command47", "Frame17", "读取", station1(), 60, "01 03 00 00 00 01 84 0A",
         {{"CH_data16Bit", K::EmptyText}, {"MAV", K::NoReading}}},
        {"Command46", "Frame18", "读取", station1(), 61, "01 04 00 00 00 01 31 CA",
         {{"CH_data16BitX2", K::EmptyText}, {"MAV", K::NoReading}}},
        {"Command28", "", "复位通信参数", station1(), 4, "01 06 01 09 A5 5A A3 5F", {}}, // reset guard A55A
        {"Command38", "", "重启模块", station1(), 0, "01 06 00 25 5A A5 62 DA", {}},     // restart guard 5AA5
        {"Command19", "Frame2", "打开", station1(), 0, "01 06 00 05 00 01 58 0B", {}},
        {"Command22", "Frame2", "关闭", station1(), 0, "01 06 00 05 00 00 99 CB", {}},
        {"Command2", "Frame2", "读取", station1(), 5, "01 03 00 05 00 01 94 0B", {}},
        {"Command27", "Frame13", "设置", station1Text("10"), 0, "01 06 00 06 00 0A E9 CC", {}},
        {"Command26", "Frame13", "读取", station1(), 26, "01 03 00 06 00 01 64 0B", {}},
        {"Command3", "Frame12", "设置", station1Selected(1), 0, "01 06 00 07 00 01 F9 CB", {}},
        {"Command24", "Frame12", "读取", station1(), 6, "01 03 00 07 00 01 35 CB", {}},
    };
    return cases;
}

TEST(CommandTable, EveryButtonAtStationOne)
{
    for (const auto& c : buttonCases()) {
        SCOPED_TRACE(c.button);
        const CommandRow* row = FindCommand(c.button);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->group, c.group);
        EXPECT_EQ(row->caption, c.caption);

        // Each row here has its inputs filled, so every plan must be Send.
        const CommandPlan result = PlanCommand(*row, c.inputs);
        ASSERT_EQ(result.outcome, PlanOutcome::Send);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(wireText(result.request), c.wire);
        // The request is the first 17 characters of the wire text: six bytes as two digits each,
        // with five spaces between.
        EXPECT_EQ(result.request, std::string(c.wire).substr(0, 17)); // the six message bytes
        EXPECT_EQ(result.clears, c.clears) << describe(result.clears);
    }
}

TEST(CommandTable, ThirtyFourButtonsEachTestedOnce)
{
    // Collected into sets, so a duplicate button name shows up as a size below the row count.
    std::set<std::string> inTable;
    for (const auto& row : CommandTable())
        inTable.emplace(row.button);
    std::set<std::string> tested;
    for (const auto& c : buttonCases())
        tested.emplace(c.button);
    EXPECT_EQ(CommandTable().size(), 34u);
    EXPECT_EQ(inTable.size(), 34u) << "button names are unique";
    EXPECT_EQ(inTable, tested);
    EXPECT_EQ(FindCommand("Command1"), nullptr); // the auto-detect button is not a module command
}

TEST(CommandTable, IntervalReadHasACodeOfItsOwn)
{
    // Counts rows by code, since FindCommandByCode alone would return the first match and hide a
    // second one.
    int rowsWith26 = 0;
    for (const auto& row : CommandTable())
        rowsWith26 += row.code == 26 ? 1 : 0;
    EXPECT_EQ(rowsWith26, 1);
    EXPECT_EQ(FindCommand("Command26")->code, 26);
}

// A reply is decoded by the operation of the button that set its code: every code
// a reply awaits is set by exactly one button.
TEST(CommandTable, EachAwaitedReplyHasTheButtonThatAskedForIt)
{
    // FindCommandByCode returns one row for a code, so getting back this very row means no row
    // before it shares the code.
    for (const auto& row : CommandTable()) {
        if (row.code != 0) {
            EXPECT_EQ(FindCommandByCode(row.code), &row) << row.button << ": its code is set by another button too";
        }
    }
    // Every code from 1 to 127 with a reply control has to lead back to a button, or its reply
    // could not be decoded.
    for (std::int32_t code = 1; code < 128; ++code) {
        if (!ReplyControl(code).empty()) {
            EXPECT_NE(FindCommandByCode(code), nullptr) << code;
        }
    }
    EXPECT_EQ(FindCommandByCode(0), nullptr); // every write sets 0
}

TEST(CommandTable, ValueControlMatchesEncoding)
{
    // A row names a value control exactly when its encoding reads one. A selection check has to
    // name that same control, and that control has to be a list.
    for (const auto& row : CommandTable()) {
        SCOPED_TRACE(std::string(row.button));
        const bool readsControl = ValueControlKindOf(row.operation.encoding) != ValueControlKind::None;
        EXPECT_EQ(!row.valueControl.empty(), readsControl);
        if (!row.selectionCheck.empty()) {
            EXPECT_EQ(row.selectionCheck, row.valueControl);
            EXPECT_EQ(ValueControlKindOf(row.operation.encoding), ValueControlKind::List);
        }
    }
}

// The worked examples, station address 1.
TEST(CommandTable, WorkedExamples)
{
    struct Case {
        const char* label;
        const char* button;
        CommandInputs inputs;
        const char* request;
    };
    // CH1 with AD_High reads two registers from 0x0334 instead of one from 0x0190. The module
    // temperature read goes to station 00 whatever the address.
    const Case cases[] = {
        {"temperature read", "Command8", station1(), "01 03 00 28 00 01"},
        {"upper limit 12.3", "Command15", station1Text("12.3"), "01 06 00 3C 00 7B"},
        {"lower limit 12.3", "Command17", station1Text("12.3"), "01 06 00 50 00 78"},
        {"sensor type K", "Command13", station1Selected(11), "01 06 00 DC 00 10"},
        {"CH1 with AD_High", "Command18", CommandInputs{"1", "", -1, true}, "01 03 03 34 00 02"},
        {"CH1 without AD_High", "Command18", CommandInputs{"1", "", -1, false}, "01 03 01 90 00 01"},
        {"module baud rate read", "Command7", station1(), "01 03 00 1F 00 01"},
        {"module temperature, station 10", "Command25", CommandInputs{"10", "", -1, false}, "00 03 00 20 00 01"},
        {"module temperature, station 255", "Command25", CommandInputs{"255", "", -1, false}, "00 03 00 20 00 01"},
        // It never reads Slaveaddr, so no text there can stop it.
        {"module temperature, Slaveaddr abc", "Command25", CommandInputs{"abc", "", -1, false}, "00 03 00 20 00 01"},
        {"AD_High only matters to CH1", "Command8", CommandInputs{"1", "", -1, true}, "01 03 00 28 00 01"},
    };
    for (const auto& c : cases) {
        const CommandPlan result = plan(c.button, c.inputs);
        ASSERT_EQ(result.outcome, PlanOutcome::Send) << c.label;
        EXPECT_EQ(result.request, c.request) << c.label;
    }
}

TEST(CommandTable, StationAddressText)
{
    struct Case {
        const char* slaveaddr;
        const char* request;
    };
    // The address is rounded half to even and then cut to its low byte, with spaces trimmed.
    // Worked: 1.5 and 2.5 both give 02, 256 gives 00 and -1 gives FF.
    const Case cases[] = {
        {"0", "00 03 00 28 00 01"},   {"1", "01 03 00 28 00 01"},   {"10", "0A 03 00 28 00 01"},
        {"255", "FF 03 00 28 00 01"}, {"256", "00 03 00 28 00 01"}, {"1.5", "02 03 00 28 00 01"},
        {"2.5", "02 03 00 28 00 01"}, {"-1", "FF 03 00 28 00 01"},  {" 3 ", "03 03 00 28 00 01"},
    };
    for (const auto& c : cases) {
        const CommandPlan result = plan("Command8", CommandInputs{c.slaveaddr, "", -1, false});
        ASSERT_EQ(result.outcome, PlanOutcome::Send) << c.slaveaddr;
        EXPECT_EQ(result.request, c.request) << c.slaveaddr;
    }
}

// The value bytes of the sets that take a typed number (encodings B, C and D).
TEST(CommandTable, TypedValues)
{
    struct Case {
        const char* label;
        const char* button;
        const char* text;
        const char* request;
    };
    // Upper limit and offset scale the number by ten: 12.3 gives 123 (00 7B) and -0.5 gives -5 (FF
    // FB). The lower limit rounds to a whole number, half to even, before scaling: 12.3 gives 120,
    // 2.5 gives 20 and 3.5 gives 40. The scaled value must fit a signed 16-bit word, from -3276.8
    // to 3276.7. The station address keeps the low 16 bits, so 70000 gives 11 70. The interval
    // rounds half to even, so 2.5 gives 2.
    const Case cases[] = {
        {"upper limit C", "Command15", "12.3", "01 06 00 3C 00 7B"},
        {"lower limit D", "Command17", "12.3", "01 06 00 50 00 78"},
        {"offset C", "Command9", "12.3", "01 06 02 F8 00 7B"},
        {"upper limit -0.5", "Command15", "-0.5", "01 06 00 3C FF FB"},
        {"upper limit -1.5", "Command15", "-1.5", "01 06 00 3C FF F1"},
        {"offset -12.8", "Command9", "-12.8", "01 06 02 F8 FF 80"},
        {"lower limit 2.5 to even", "Command17", "2.5", "01 06 00 50 00 14"},
        {"lower limit 3.5 to even", "Command17", "3.5", "01 06 00 50 00 28"},
        {"upper limit at the top", "Command15", "3276.7", "01 06 00 3C 7F FF"},
        {"upper limit at the bottom", "Command15", "-3276.8", "01 06 00 3C 80 00"},
        {"station address 300", "Command21", "300", "01 06 00 1E 01 2C"},
        {"station address -1", "Command21", "-1", "01 06 00 1E 00 FF"},
        {"station address 65536", "Command21", "65536", "01 06 00 1E 00 00"},
        {"station address 70000", "Command21", "70000", "01 06 00 1E 11 70"},
        {"interval 2.5", "Command27", "2.5", "01 06 00 06 00 02"},
        {"interval 300", "Command27", "300", "01 06 00 06 01 2C"},
    };
    for (const auto& c : cases) {
        const CommandPlan result = plan(c.button, station1Text(c.text));
        ASSERT_EQ(result.outcome, PlanOutcome::Send) << c.label;
        EXPECT_EQ(result.request, c.request) << c.label;
    }
}

TEST(CommandTable, SetWithoutSelectionSendsNothing)
{
    // The five list sets that check a selection refuse when nothing is selected, and clear
    // nothing.
    for (const char* button : {"Command13", "Command34", "Command6", "Command64", "Command60"}) {
        const CommandPlan result = plan(button, station1Selected(-1));
        EXPECT_EQ(result.outcome, PlanOutcome::NeedsSelection) << button;
        EXPECT_EQ(result.message, kSelectionMessage) << button;
        EXPECT_TRUE(result.request.empty()) << button;
        EXPECT_TRUE(result.clears.empty()) << button;
    }
}

TEST(CommandTable, SelectionCheckComesBeforeTheNumbers)
{
    // Slaveaddr "abc" would also be refused, but the missing selection is reported first.
    const CommandPlan result = plan("Command6", CommandInputs{"abc", "", -1, false});
    EXPECT_EQ(result.outcome, PlanOutcome::NeedsSelection);

    const CommandPlan selected = plan("Command6", CommandInputs{"abc", "", 5, false});
    EXPECT_EQ(selected.outcome, PlanOutcome::InvalidNumber);
}

// Command3 has no selection check, so with nothing selected it still sends, with the value word 00
// FF.
TEST(CommandTable, HiddenProtocolSetWithoutSelectionSends00FF)
{
    const CommandPlan result = plan("Command3", station1Selected(-1));
    ASSERT_EQ(result.outcome, PlanOutcome::Send);
    EXPECT_EQ(result.request, "01 06 00 07 00 FF");
}

TEST(CommandTable, InvalidNumbersSendNothing)
{
    struct Case {
        const char* label;
        const char* button;
        CommandInputs inputs;
    };
    // Slaveaddr must parse for every button that reads it, writes and guard writes included.
    // Command25 is absent because it never reads Slaveaddr. Forms such as "1,5", "1e20" and eleven
    // digits are refused, as are values whose scaled or 32-bit form does not fit.
    const Case cases[] = {
        {"Slaveaddr abc, read", "Command8", CommandInputs{"abc", "", -1, false}},
        {"Slaveaddr empty, read", "Command20", CommandInputs{"", "", -1, false}},
        {"Slaveaddr 1e20", "Command8", CommandInputs{"1e20", "", -1, false}},
        {"Slaveaddr 99999999999", "Command8", CommandInputs{"99999999999", "", -1, false}},
        {"Slaveaddr 1,5", "Command8", CommandInputs{"1,5", "", -1, false}},
        {"Slaveaddr bad, valid value", "Command15", CommandInputs{"abc", "12.3", -1, false}},
        {"Slaveaddr bad, CH1 read", "Command18", CommandInputs{"abc", "", -1, true}},
        {"Slaveaddr bad, list set", "Command13", CommandInputs{"x", "", 11, false}},
        {"Slaveaddr bad, guard write", "Command28", CommandInputs{"", "", -1, false}},
        {"station address abc", "Command21", station1Text("abc")},
        {"station address empty", "Command21", station1Text("")},
        {"station address beyond 32 bits", "Command21", station1Text("2147483648")},
        {"interval abc", "Command27", station1Text("abc")},
        {"offset abc", "Command9", station1Text("abc")},
        {"upper limit abc", "Command15", station1Text("abc")},
        {"lower limit abc", "Command17", station1Text("abc")},
        {"upper limit 3276.8", "Command15", station1Text("3276.8")},
        {"upper limit -3276.9", "Command15", station1Text("-3276.9")},
        {"offset 3276.8", "Command9", station1Text("3276.8")},
        {"lower limit 3277", "Command17", station1Text("3277")},
        {"lower limit -3277", "Command17", station1Text("-3277")},
    };
    // A refusal carries its message and no request, and clears nothing, so the window stays as it
    // was.
    for (const auto& c : cases) {
        const CommandPlan result = plan(c.button, c.inputs);
        EXPECT_EQ(result.outcome, PlanOutcome::InvalidNumber) << c.label;
        EXPECT_EQ(result.message, kInvalidNumberMessage) << c.label;
        EXPECT_TRUE(result.request.empty()) << c.label;
        EXPECT_TRUE(result.clears.empty()) << c.label;
    }
}

} // namespace

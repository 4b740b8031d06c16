/*
 * Builds the window's module commands once and offers lookups over them by button name, by request
 * code and by operation. Each written row is bound to its parameter, which supplies the operation,
 * the station and an optional 32-bit read. PlanCommand turns a row, plus the widget values frmMain
 * read at click time, into one of two results: a refusal with its message, or the request bytes,
 * their hex text, the request code and the clears. Nothing here touches a widget. Every lookup
 * scans the same function-static vector, so the pointers they hand out stay valid for the whole
 * run.
 */
#include "CommandTable.h"

#include "codec/FrameCodec.h"
#include "module/ModuleTexts.h"
#include "module/TypedNumbers.h"

#include <stdexcept>
#include <utility>

// Rows compare their clear lists through this, by control name and kind only.
bool operator==(const ClearAction& a, const ClearAction& b)
{
    return a.control == b.control && a.kind == b.kind;
}

// The kind follows from the encoding alone, so the window knows whether to read a line edit's
// text, a combo box's index, or nothing.
ValueControlKind ValueControlKindOf(ValueEncoding encoding)
{
    switch (encoding) {
    case ValueEncoding::Fixed:
        return ValueControlKind::None;
    case ValueEncoding::WholeNumber:
    case ValueEncoding::TenthsMultipliedFirst:
    case ValueEncoding::TenthsRoundedFirst:
        return ValueControlKind::TextBox;
    case ValueEncoding::ListPosition:
    case ValueEncoding::WholeNumberOfPosition:
    case ValueEncoding::SensorTypeCode:
        return ValueControlKind::List;
    }
    // Reached only for a value outside the listed enumerators, since the switch has no default.
    return ValueControlKind::None;
}

namespace {

// A name the parameter list lacks throws logic_error. Because this runs inside the table's
// initializer, the throw comes out of the first CommandTable call.
const Parameter& Named(std::string_view name)
{
    const Parameter* parameter = FindParameter(name);
    if (!parameter)
        throw std::logic_error("the window's command table names no parameter " + std::string(name));
    return *parameter;
}

// Set and SwitchOff dereference the parameter's set or off without checking, so a row may use them
// only with a parameter that has that operation. Read, and any value outside the enum, fall
// through to the read.
const module::Operation& OperationFor(const Parameter& p, ParameterUse use)
{
    switch (use) {
    case ParameterUse::Read:
        break;
    case ParameterUse::Set:
        return *p.set;
    case ParameterUse::SwitchOff:
        return *p.off;
    }
    return *p.read;
}

// What a row takes from its parameter.
CommandRow Bound(CommandRow row)
{
    // The row arrives by value, so the written list is left as written. A caption is taken from
    // the parameter only when the row's is empty, as for Command28 and Command38.
    const Parameter& p = *row.parameter;
    const bool reads = row.use == ParameterUse::Read;
    if (row.caption.empty())
        row.caption = p.caption;
    row.operation = OperationFor(p, row.use);
    // Only reads can go to station 00. Sets always go to the address typed in Slaveaddr.
    row.station = reads && p.stationZeroWhenRefused ? Station::Zero : Station::Slaveaddr;
    // The wide read is copied only for read rows. A set row on the same parameter never switches
    // on AD_High.
    if (reads && p.wideRead)
        row.whenAdHighChecked = *p.wideRead;
    return row;
}

} // namespace

// The lambda runs once, on the first call, as a function-local static. Every later call returns
// that same vector.
const std::vector<CommandRow>& CommandTable()
{
    using K = ClearKind;
    using U = ParameterUse;

    // Request codes that name no reply to decode: 0 for every write and action.
    // Command26 (hidden interval read) has code 26, used by no other row: its reply
    // shows the interval, in 0.1 s units, in SNEDTIME as decimal text.
    // A free-standing button has no caption of its own: it shows its parameter's.
    static const std::vector<CommandRow> table = [] {
        // The nonzero codes here are all different (Command28's 4 included), so FindCommandByCode
        // finds a single row for each of them.
        const std::vector<CommandRow> written{
            // button     group      caption     code parameter                      use           value control   selection check  before sending
            {"Command8",  "Frame3",  "读取",      2,  &Named("temperature"),         U::Read,      "",             "",              {{"TC", K::EmptyText}}},
            {"Command21", "Frame5",  "设置",      0,  &Named("address"),             U::Set,       "fhGPRSaddr",   "",              {}},
            {"Command20", "Frame5",  "读取",      9,  &Named("address"),             U::Read,      "",             "",              {{"fhGPRSaddr", K::EmptyText}}},
            {"Command13", "Frame9",  "设置",      0,  &Named("sensor"),              U::Set,       "IN_Type",      "IN_Type",       {}},
            {"Command12", "Frame9",  "读取",      7,  &Named("sensor"),              U::Read,      "",             "",              {{"IN_Type", K::NoSelection}}},
            {"Command34", "Frame4",  "设置",      0,  &Named("sampling-rate"),       U::Set,       "UP_speed1",    "UP_speed1",     {}},
            {"Command35", "Frame4",  "读取",      36, &Named("sampling-rate"),       U::Read,      "",             "",              {{"UP_speed1", K::NoSelection}}},
            {"Command25", "Frame16", "读取",      11, &Named("module-temperature"),  U::Read,      "",             "",              {}}, // at station 0
            {"Command6",  "Frame7",  "设置",      0,  &Named("baud"),                U::Set,       "bt",           "bt",            {}},
            {"Command7",  "Frame7",  "读取",      10, &Named("baud"),                U::Read,      "",             "",              {}}, // bt keeps its selection
            {"Command64", "Frame24", "设置",      0,  &Named("stop-bits"),           U::Set,       "usart_stop",   "usart_stop",    {}},
            {"Command65", "Frame24", "读取",      50, &Named("stop-bits"),           U::Read,      "",             "",              {{"usart_stop", K::NoSelection}}},
            {"Command60", "Frame23", "设置",      0,  &Named("parity"),              U::Set,       "usart_PS",     "usart_PS",      {}},
            {"Command55", "Frame23", "读取",      51, &Named("parity"),              U::Read,      "",             "",              {{"usart_PS", K::NoSelection}}},
            {"Command9",  "Frame6",  "设置",      0,  &Named("offset"),              U::Set,       "tadjust",      "",              {}},
            {"Command10", "Frame6",  "读取",      31, &Named("offset"),              U::Read,      "",             "",              {{"tadjust", K::EmptyText}}},
            {"Command36", "Frame11", "读取",      8,  &Named("id"),                  U::Read,      "",             "",              {{"random_ID", K::EmptyText}}},
            {"Command15", "Frame10", "上限设置",  0,  &Named("upper"),               U::Set,       "Conversion_H", "",              {}},
            {"Command14", "Frame10", "上限读取",  14, &Named("upper"),               U::Read,      "",             "",              {{"Conversion_H", K::EmptyText}}},
            {"Command17", "Frame10", "下限设置",  0,  &Named("lower"),               U::Set,       "Conversion_L", "",              {}}, // keeps no tenths
            {"Command16", "Frame10", "下限读取",  15, &Named("lower"),               U::Read,      "",             "",              {{"Conversion_L", K::EmptyText}}},
            {"Command18", "Frame14", "CH1读取",   37, &Named("ad-ch1"),              U::Read,      "",             "",              {{"ADCH1", K::EmptyText}}}, // 32 bits with AD_High
            {"Command11", "Frame8",  "读取",      12, &Named("temperature-fine"),    U::Read,      "",             "",              {{"tempdata", K::EmptyText}}},
            {"Command47", "Frame17", "读取",      60, &Named("ad-p1"),               U::Read,      "",             "",              {{"CH_data16Bit", K::EmptyText}, {"MAV", K::NoReading}}},
            {"Command46", "Frame18", "读取",      61, &Named("ad-p2"),               U::Read,      "",             "",              {{"CH_data16BitX2", K::EmptyText}, {"MAV", K::NoReading}}},
            {"Command28", "",        "",          4,  &Named("reset-comm"),          U::Set,       "",             "",              {}},
            {"Command38", "",        "",          0,  &Named("restart"),             U::Set,       "",             "",              {}},
            // The hidden auto-send groups.
            {"Command19", "Frame2",  "打开",      0,  &Named("auto-send"),           U::Set,       "",             "",              {}},
            {"Command22", "Frame2",  "关闭",      0,  &Named("auto-send"),           U::SwitchOff, "",             "",              {}},
            {"Command2",  "Frame2",  "读取",      5,  &Named("auto-send"),           U::Read,      "",             "",              {}},
            {"Command27", "Frame13", "设置",      0,  &Named("auto-send-interval"),  U::Set,       "SNEDTIME",     "",              {}},
            {"Command26", "Frame13", "读取",      26, &Named("auto-send-interval"),  U::Read,      "",             "",              {}}, // reply: SNEDTIME, decimal
            {"Command3",  "Frame12", "设置",      0,  &Named("auto-send-protocol"),  U::Set,       "protocol",     "",              {}}, // no selection: -1 -> 00 FF
            {"Command24", "Frame12", "读取",      6,  &Named("auto-send-protocol"),  U::Read,      "",             "",              {}},
        };
        // Binding keeps the written order. FindCommandFor's "first match" depends on that order.
        std::vector<CommandRow> bound;
        for (const CommandRow& row : written)
            bound.push_back(Bound(row));
        return bound;
    }();
    return table;
}

// Exact, case-sensitive comparison. Each call scans linearly.
const CommandRow* FindCommand(std::string_view button)
{
    for (const auto& row : CommandTable()) {
        if (row.button == button)
            return &row;
    }
    return nullptr;
}

const CommandRow* FindCommandByCode(std::int32_t code)
{
    // Many rows share code 0, so it names no single row and is refused before the scan.
    if (code == 0)
        return nullptr;
    for (const auto& row : CommandTable()) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

const CommandRow* FindCommandFor(const module::Operation& operation)
{
    for (const auto& row : CommandTable()) {
        // A row matches on its own operation, or on its 32-bit alternative when it has one. That
        // is how both of Command18's reads find the same row.
        if (row.operation == operation || (row.whenAdHighChecked && *row.whenAdHighChecked == operation))
            return &row;
    }
    return nullptr;
}

namespace {

// Only outcome and message are set; code stays 0, and the request and clears stay empty, so a
// caller that ignores the outcome sends nothing.
CommandPlan refusal(PlanOutcome outcome, std::string message)
{
    CommandPlan plan;
    plan.outcome = outcome;
    plan.message = std::move(message);
    return plan;
}

} // namespace

CommandPlan PlanCommand(const CommandRow& row, const CommandInputs& inputs)
{
    // "请先选择", CR LF, and the description of a pending error: there is never one.
    if (!row.selectionCheck.empty() && inputs.selectedPosition < 0)
        return refusal(PlanOutcome::NeedsSelection, std::string(module_text::kPleaseSelect) + "\r\n");

    // Station::Zero rows keep 0x00, and their Slaveaddr text is never parsed, so a bad address
    // does not refuse them.
    std::uint8_t station = 0x00;
    if (row.station == Station::Slaveaddr) {
        const auto address = StationAddressByte(inputs.slaveaddr);
        if (!address)
            return refusal(PlanOutcome::InvalidNumber, module_text::kInvalidNumber);
        station = *address;
    }

    // The value is checked before AD_High is looked at: a bad number refuses either read.
    const std::optional<std::uint16_t> value =
        module::OperationValue(row.operation, module::WriteValue{inputs.valueText, inputs.selectedPosition});
    // The value is computed for reads too, so a read refuses whenever OperationValue yields
    // nothing for it.
    if (!value)
        return refusal(PlanOutcome::InvalidNumber, module_text::kInvalidNumber);
    // AD_High matters only on rows with a wide read. Every other row ignores inputs.adHigh.
    const module::Operation& operation =
        row.whenAdHighChecked && inputs.adHigh ? *row.whenAdHighChecked : row.operation;

    CommandPlan plan;
    plan.outcome = PlanOutcome::Send;
    plan.code = row.code;
    // A write carries the checked value in its value field. A read carries the operation's own
    // countOrValue and discards the computed value.
    plan.requestBytes = module::RequestMessage(station, operation, operation.isWrite() ? *value : operation.countOrValue);
    // The hex text has no CRC. SendCommand parses it back with HexToBytes and appends the CRC
    // itself.
    plan.request = BytesToHex(plan.requestBytes);
    plan.clears = row.clears;
    return plan;
}

/*
 * Holds the module's command rows, keyed by button name, and turns one row plus the window's
 * inputs into a request or a refusal. A caller finds a row with FindCommand and passes it to
 * PlanCommand. PlanCommand checks the selection first, then the station byte, then the request
 * value. The first check that fails returns a refusal with a message. Otherwise the plan carries
 * six request bytes, the row's reply code and the row's clear actions. ValueControlKindOf tells
 * which kind of window control supplies an encoding's value, and requestValue turns that control's
 * content into the two value bytes.
 */
#include "CommandTable.h"

#include "InputTypes.h"
#include "TypedNumbers.h"
#include "codec/FrameCodec.h"
#include "module/ModuleRegisters.h"
#include "module/ModuleTexts.h"

#include <utility>

bool operator==(const ClearAction& a, const ClearAction& b)
{
    return a.control == b.control && a.kind == b.kind;
}

// Fixed rows take their value from the table, so no control is read. Typed encodings read a text
// box. Position-based encodings read the selected list position.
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
    // Reached only for a value outside the listed enumerators, for example one produced by a cast.
    return ValueControlKind::None;
}

// The table is a function-local static, built once on the first call and kept for the rest of the
// program. References to it, and the row pointers FindCommand returns, therefore stay valid.
const std::vector<CommandRow>& CommandTable()
{
    using namespace module;
    using E = ValueEncoding;
    using K = ClearKind;
    using S = Station;
    // Read rows (03 or 04) put a register count in the count/value column. Fixed write rows put
    // the value to write there, for example Command38 writes kRestartGuard 0x5AA5 to kRestart.
    // Non-Fixed write rows leave 0 there, because requestValue takes their value from the inputs
    // instead.
    constexpr std::uint8_t r03 = kReadHolding;
    constexpr std::uint8_t r04 = kReadInput;
    constexpr std::uint8_t w06 = kWriteSingle;

    // Request codes that name no reply to decode: 0 for every write and action.
    // Command26 (hidden interval read) has code 26, used by no other row: its reply
    // shows the interval, in 0.1 s units, in SNEDTIME as decimal text.
    static const std::vector<CommandRow> table{
        // button     group      caption         code fn   register            count/value    encoding                  value control     selection check  station       when AD_High                before sending
        {"Command8",  "Frame3",  "读取",          2,  r03, kTemperature01,      1,             E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {{"TC", K::EmptyText}}},
        {"Command21", "Frame5",  "设置",          0,  w06, kStationAddress,     0,             E::WholeNumber,           "fhGPRSaddr",     "",              S::Slaveaddr, {},                         {}},
        {"Command20", "Frame5",  "读取",          9,  r03, kStationAddress,     1,             E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {{"fhGPRSaddr", K::EmptyText}}},
        {"Command13", "Frame9",  "设置",          0,  w06, kSensorType,         0,             E::SensorTypeCode,        "IN_Type",        "IN_Type",       S::Slaveaddr, {},                         {}},
        {"Command12", "Frame9",  "读取",          7,  r03, kSensorType,         1,             E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {{"IN_Type", K::NoSelection}}},
        {"Command34", "Frame4",  "设置",          0,  w06, kSamplingRate,       0,             E::ListPosition,          "UP_speed1",      "UP_speed1",     S::Slaveaddr, {},                         {}},
        {"Command35", "Frame4",  "读取",          36, r03, kSamplingRate,       1,             E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {{"UP_speed1", K::NoSelection}}},
        {"Command25", "Frame16", "读取",          11, r03, kModuleTemperature,  1,             E::Fixed,                 "",               "",              S::Zero,      {},                         {}},
        {"Command6",  "Frame7",  "设置",          0,  w06, kBaudRate,           0,             E::ListPosition,          "bt",             "bt",            S::Slaveaddr, {},                         {}},
        {"Command7",  "Frame7",  "读取",          10, r03, kBaudRate,           1,             E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {}}, // bt keeps its selection
        {"Command64", "Frame24", "设置",          0,  w06, kStopBits,           0,             E::ListPosition,          "usart_stop",     "usart_stop",    S::Slaveaddr, {},                         {}},
        {"Command65", "Frame24", "读取",          50, r03, kStopBits,           1,             E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {{"usart_stop", K::NoSelection}}},
        {"Command60", "Frame23", "设置",          0,  w06, kParity,             0,             E::ListPosition,          "usart_PS",       "usart_PS",      S::Slaveaddr, {},                         {}},
        {"Command55", "Frame23", "读取",          51, r03, kParity,             1,             E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {{"usart_PS", K::NoSelection}}},
        {"Command9",  "Frame6",  "设置",          0,  w06, kOffset,             0,             E::TenthsMultipliedFirst, "tadjust",        "",              S::Slaveaddr, {},                         {}},
        {"Command10", "Frame6",  "读取",          31, r03, kOffset,             1,             E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {{"tadjust", K::EmptyText}}},
        {"Command36", "Frame11", "读取",          8,  r03, kHardwareId,         1,             E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {{"random_ID", K::EmptyText}}},
        {"Command15", "Frame10", "上限设置",      0,  w06, kUpperLimit,         0,             E::TenthsMultipliedFirst, "Conversion_H",   "",              S::Slaveaddr, {},                         {}},
        {"Command14", "Frame10", "上限读取",      14, r03, kUpperLimit,         1,             E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {{"Conversion_H", K::EmptyText}}},
        {"Command17", "Frame10", "下限设置",      0,  w06, kLowerLimit,         0,             E::TenthsRoundedFirst,    "Conversion_L",   "",              S::Slaveaddr, {},                         {}}, // keeps no tenths
        {"Command16", "Frame10", "下限读取",      15, r03, kLowerLimit,         1,             E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {{"Conversion_L", K::EmptyText}}},
        {"Command18", "Frame14", "CH1读取",       37, r03, kChannel1Ad16,       1,             E::Fixed,                 "",               "",              S::Slaveaddr, WideRead{kChannel1Ad32, 2}, {{"ADCH1", K::EmptyText}}},
        {"Command11", "Frame8",  "读取",          12, r03, kTemperature001,     2,             E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {{"tempdata", K::EmptyText}}},
        {"Command47", "Frame17", "读取",          60, r03, kAdValue16,          1,             E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {{"CH_data16Bit", K::EmptyText}, {"MAV", K::NoReading}}},
        {"Command46", "Frame18", "读取",          61, r04, kAdValue16,          1,             E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {{"CH_data16BitX2", K::EmptyText}, {"MAV", K::NoReading}}},
        {"Command28", "",        "复位通信参数",  4,  w06, kResetComm,          kResetGuard,   E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {}},
        {"Command38", "",        "重启模块",      0,  w06, kRestart,            kRestartGuard, E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {}},
        // The hidden auto-send groups.
        {"Command19", "Frame2",  "打开",          0,  w06, kAutoSendOn,         1,             E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {}},
        {"Command22", "Frame2",  "关闭",          0,  w06, kAutoSendOn,         0,             E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {}},
        {"Command2",  "Frame2",  "读取",          5,  r03, kAutoSendOn,         1,             E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {}},
        {"Command27", "Frame13", "设置",          0,  w06, kAutoSendInterval,   0,             E::WholeNumber,           "SNEDTIME",       "",              S::Slaveaddr, {},                         {}},
        {"Command26", "Frame13", "读取",          26, r03, kAutoSendInterval,   1,             E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {}}, // reply: SNEDTIME, decimal
        {"Command3",  "Frame12", "设置",          0,  w06, kAutoSendProtocol,   0,             E::WholeNumberOfPosition, "protocol",       "",              S::Slaveaddr, {},                         {}}, // no selection: -1 -> 00 FF
        {"Command24", "Frame12", "读取",          6,  r03, kAutoSendProtocol,   1,             E::Fixed,                 "",               "",              S::Slaveaddr, {},                         {}},
    };
    return table;
}

// Linear search on the exact button text. Each button appears once in the table, so the first
// match is the only one. An unknown name gives nullptr, and the caller must check for it before
// calling PlanCommand.
const CommandRow* FindCommand(std::string_view button)
{
    for (const auto& row : CommandTable()) {
        if (row.button == button)
            return &row;
    }
    return nullptr;
}

namespace {

// The two value bytes of the row's request; nothing when a typed number is not
// usable by the row's encoding.
std::optional<std::uint16_t> requestValue(const CommandRow& row, const CommandInputs& inputs)
{
    // Fixed returns the table value unchanged, for example 1 for Command19 and 0 for Command22 on
    // the same register. WholeNumber is the only branch that can fail here on its own: text that
    // TypedWholeNumber cannot read gives nothing, and PlanCommand turns that into InvalidNumber.
    // The two tenths encodings and ListPosition hand the input to their encoders, and what those
    // accept is decided there.
    switch (row.encoding) {
    case ValueEncoding::Fixed:
        return row.countOrValue;
    case ValueEncoding::ListPosition:
        return EncodeListPosition(inputs.selectedPosition);
    case ValueEncoding::WholeNumber: {
        const auto n = TypedWholeNumber(inputs.valueText);
        if (!n)
            return std::nullopt;
        return EncodeWholeNumber(*n);
    }
    case ValueEncoding::WholeNumberOfPosition:
        return EncodeWholeNumber(inputs.selectedPosition);
    case ValueEncoding::TenthsMultipliedFirst:
        return EncodeTenthsMultipliedFirst(inputs.valueText);
    case ValueEncoding::TenthsRoundedFirst:
        return EncodeTenthsRoundedFirst(inputs.valueText);
    case ValueEncoding::SensorTypeCode: {
        std::uint8_t typeCode = 0; // a position without an entry leaves it at 0
        // The range check keeps the narrowing cast from wrapping. Without it, position 275 would
        // become 19 and send 0x20. A negative position never reaches this branch, because
        // Command13 has a selection check and PlanCommand refuses a negative position first.
        // Position 19 gives 0x20, and positions 30 to 255 give 0.
        if (inputs.selectedPosition >= 0 && inputs.selectedPosition <= 0xFF)
            ListIndex_to_type(static_cast<std::uint8_t>(inputs.selectedPosition), typeCode);
        return typeCode;
    }
    }
    // Reached only for an encoding outside the enumerators, and treated like an unusable typed
    // number.
    return std::nullopt;
}

// Only outcome and message are set. Code, request and clears stay as a default-constructed
// CommandPlan leaves them, so a caller should look at outcome before using them.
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

    // Rows whose station is not Slaveaddr, such as Command25 with S::Zero, keep 0x00. They never
    // read the slaveaddr text, so an unusable address does not block them.
    std::uint8_t station = 0x00;
    if (row.station == Station::Slaveaddr) {
        // Nothing from StationAddressByte means the slaveaddr text gave no address byte, and the
        // plan is refused before any value is read.
        const auto address = StationAddressByte(inputs.slaveaddr);
        if (!address)
            return refusal(PlanOutcome::InvalidNumber, module_text::kInvalidNumber);
        station = *address;
    }

    std::uint16_t registerNumber = row.registerNumber;
    // The value is worked out before the AD_High swap. For Command18 this cannot fail, because its
    // encoding is Fixed.
    std::optional<std::uint16_t> value = requestValue(row, inputs);
    if (!value)
        return refusal(PlanOutcome::InvalidNumber, module_text::kInvalidNumber);
    // Only Command18 has a WideRead. With AD_High ticked, its register 0x0190 with count 1 becomes
    // 0x0334 with count 2, while the reply code stays 37. The reply decoder then reads a 32-bit
    // count in place of a 16-bit one.
    if (row.whenAdHighChecked && inputs.adHigh) {
        registerNumber = row.whenAdHighChecked->registerNumber;
        value = row.whenAdHighChecked->count;
    }

    CommandPlan plan;
    plan.outcome = PlanOutcome::Send;
    plan.code = row.code;
    // Six bytes, each 16-bit field high byte first: station, function, register high, register
    // low, value high, value low. For example, Command12 at station 1 gives 01 03 00 DC 00 01.
    // Command38 at station 1 gives 01 06 00 25 5A A5, which is the guard order the module expects.
    plan.request = BytesToHex({station, row.function,
                               static_cast<std::uint8_t>(registerNumber >> 8), static_cast<std::uint8_t>(registerNumber & 0xFF),
                               static_cast<std::uint8_t>(*value >> 8), static_cast<std::uint8_t>(*value & 0xFF)});
    // The row's clear actions travel in the plan. By the table's column they are applied before
    // sending, for example emptying TC for Command8 or clearing the selection in IN_Type for
    // Command12.
    plan.clears = row.clears;
    return plan;
}

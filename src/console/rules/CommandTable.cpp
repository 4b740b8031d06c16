#include "CommandTable.h"

#include "codec/FrameCodec.h"
#include "module/ModuleTexts.h"
#include "module/TypedNumbers.h"

#include <utility>

bool operator==(const ClearAction& a, const ClearAction& b)
{
    return a.control == b.control && a.kind == b.kind;
}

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
    return ValueControlKind::None;
}

const std::vector<CommandRow>& CommandTable()
{
    using namespace module::op;
    using K = ClearKind;
    using S = Station;

    // Request codes that name no reply to decode: 0 for every write and action.
    // Command26 (hidden interval read) has code 26, used by no other row: its reply
    // shows the interval, in 0.1 s units, in SNEDTIME as decimal text.
    static const std::vector<CommandRow> table{
        // button     group      caption         code operation                value control     selection check  station       when AD_High        before sending
        {"Command8",  "Frame3",  "读取",          2,  kReadTemperature01,      "",               "",              S::Slaveaddr, {},                 {{"TC", K::EmptyText}}},
        {"Command21", "Frame5",  "设置",          0,  kSetStationAddress,      "fhGPRSaddr",     "",              S::Slaveaddr, {},                 {}},
        {"Command20", "Frame5",  "读取",          9,  kReadStationAddress,     "",               "",              S::Slaveaddr, {},                 {{"fhGPRSaddr", K::EmptyText}}},
        {"Command13", "Frame9",  "设置",          0,  kSetSensorType,          "IN_Type",        "IN_Type",       S::Slaveaddr, {},                 {}},
        {"Command12", "Frame9",  "读取",          7,  kReadSensorType,         "",               "",              S::Slaveaddr, {},                 {{"IN_Type", K::NoSelection}}},
        {"Command34", "Frame4",  "设置",          0,  kSetSamplingRate,        "UP_speed1",      "UP_speed1",     S::Slaveaddr, {},                 {}},
        {"Command35", "Frame4",  "读取",          36, kReadSamplingRate,       "",               "",              S::Slaveaddr, {},                 {{"UP_speed1", K::NoSelection}}},
        {"Command25", "Frame16", "读取",          11, kReadModuleTemperature,  "",               "",              S::Zero,      {},                 {}},
        {"Command6",  "Frame7",  "设置",          0,  kSetBaudRate,            "bt",             "bt",            S::Slaveaddr, {},                 {}},
        {"Command7",  "Frame7",  "读取",          10, kReadBaudRate,           "",               "",              S::Slaveaddr, {},                 {}}, // bt keeps its selection
        {"Command64", "Frame24", "设置",          0,  kSetStopBits,            "usart_stop",     "usart_stop",    S::Slaveaddr, {},                 {}},
        {"Command65", "Frame24", "读取",          50, kReadStopBits,           "",               "",              S::Slaveaddr, {},                 {{"usart_stop", K::NoSelection}}},
        {"Command60", "Frame23", "设置",          0,  kSetParity,              "usart_PS",       "usart_PS",      S::Slaveaddr, {},                 {}},
        {"Command55", "Frame23", "读取",          51, kReadParity,             "",               "",              S::Slaveaddr, {},                 {{"usart_PS", K::NoSelection}}},
        {"Command9",  "Frame6",  "设置",          0,  kSetOffset,              "tadjust",        "",              S::Slaveaddr, {},                 {}},
        {"Command10", "Frame6",  "读取",          31, kReadOffset,             "",               "",              S::Slaveaddr, {},                 {{"tadjust", K::EmptyText}}},
        {"Command36", "Frame11", "读取",          8,  kReadHardwareId,         "",               "",              S::Slaveaddr, {},                 {{"random_ID", K::EmptyText}}},
        {"Command15", "Frame10", "上限设置",      0,  kSetUpperLimit,          "Conversion_H",   "",              S::Slaveaddr, {},                 {}},
        {"Command14", "Frame10", "上限读取",      14, kReadUpperLimit,         "",               "",              S::Slaveaddr, {},                 {{"Conversion_H", K::EmptyText}}},
        {"Command17", "Frame10", "下限设置",      0,  kSetLowerLimit,          "Conversion_L",   "",              S::Slaveaddr, {},                 {}}, // keeps no tenths
        {"Command16", "Frame10", "下限读取",      15, kReadLowerLimit,         "",               "",              S::Slaveaddr, {},                 {{"Conversion_L", K::EmptyText}}},
        {"Command18", "Frame14", "CH1读取",       37, kReadChannel1,           "",               "",              S::Slaveaddr, kReadChannel1Wide,  {{"ADCH1", K::EmptyText}}},
        {"Command11", "Frame8",  "读取",          12, kReadTemperature001,     "",               "",              S::Slaveaddr, {},                 {{"tempdata", K::EmptyText}}},
        {"Command47", "Frame17", "读取",          60, kReadAdProtocol1,        "",               "",              S::Slaveaddr, {},                 {{"CH_data16Bit", K::EmptyText}, {"MAV", K::NoReading}}},
        {"Command46", "Frame18", "读取",          61, kReadAdProtocol2,        "",               "",              S::Slaveaddr, {},                 {{"CH_data16BitX2", K::EmptyText}, {"MAV", K::NoReading}}},
        {"Command28", "",        "复位通信参数",  4,  kResetCommunication,     "",               "",              S::Slaveaddr, {},                 {}},
        {"Command38", "",        "重启模块",      0,  kRestartModule,          "",               "",              S::Slaveaddr, {},                 {}},
        // The hidden auto-send groups.
        {"Command19", "Frame2",  "打开",          0,  kSwitchAutoSendOn,       "",               "",              S::Slaveaddr, {},                 {}},
        {"Command22", "Frame2",  "关闭",          0,  kSwitchAutoSendOff,      "",               "",              S::Slaveaddr, {},                 {}},
        {"Command2",  "Frame2",  "读取",          5,  kReadAutoSend,           "",               "",              S::Slaveaddr, {},                 {}},
        {"Command27", "Frame13", "设置",          0,  kSetAutoSendInterval,    "SNEDTIME",       "",              S::Slaveaddr, {},                 {}},
        {"Command26", "Frame13", "读取",          26, kReadAutoSendInterval,   "",               "",              S::Slaveaddr, {},                 {}}, // reply: SNEDTIME, decimal
        {"Command3",  "Frame12", "设置",          0,  kSetAutoSendProtocol,    "protocol",       "",              S::Slaveaddr, {},                 {}}, // no selection: -1 -> 00 FF
        {"Command24", "Frame12", "读取",          6,  kReadAutoSendProtocol,   "",               "",              S::Slaveaddr, {},                 {}},
    };
    return table;
}

const CommandRow* FindCommand(std::string_view button)
{
    for (const auto& row : CommandTable()) {
        if (row.button == button)
            return &row;
    }
    return nullptr;
}

const CommandRow* FindCommandFor(const module::Operation& operation)
{
    for (const auto& row : CommandTable()) {
        if (row.operation == operation || (row.whenAdHighChecked && *row.whenAdHighChecked == operation))
            return &row;
    }
    return nullptr;
}

namespace {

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
    if (!value)
        return refusal(PlanOutcome::InvalidNumber, module_text::kInvalidNumber);
    const module::Operation& operation =
        row.whenAdHighChecked && inputs.adHigh ? *row.whenAdHighChecked : row.operation;

    CommandPlan plan;
    plan.outcome = PlanOutcome::Send;
    plan.code = row.code;
    plan.requestBytes = module::RequestMessage(station, operation, operation.isWrite() ? *value : operation.countOrValue);
    plan.request = BytesToHex(plan.requestBytes);
    plan.clears = row.clears;
    return plan;
}

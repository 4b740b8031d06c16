// A click on any row of the command table, with typed texts and selections from
// arbitrary bytes.
//
// Properties:
// - a row that needs a selection and has none is refused with "请先选择" before
//   anything else; a station address that is not a number is refused as an invalid
//   number; a value that is not typed (fixed or from a list) is never refused;
// - a refusal sends nothing and clears nothing;
// - a sent request is hex text of exactly 6 bytes in canonical form; with its CRC it
//   is 8 bytes whose CRC checks, and a well-formed request whose answer has a length;
// - it goes to the typed station (or 0 for the rows that always use 0), with the row's
//   function and register (the 32-bit one when AD_High is ticked on the row that has
//   one), and sets the row's code and clears;
// - its value is the row's fixed value or register count, a list position or type
//   code (high byte 00), or the typed number encoded so that it decodes back.

#include "FuzzCheck.h"
#include "console/rules/CommandTable.h"
#include "module/InputTypes.h"
#include "module/ModuleRegisters.h"
#include "module/ModuleTexts.h"
#include "module/ReplyFraming.h"
#include "module/TypedNumbers.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>

namespace {

void CheckRefusal(const CommandRow& row, const CommandInputs& inputs, const CommandPlan& plan)
{
    FUZZ_CHECK(plan.request.empty() && plan.clears.empty() && plan.code == 0);
    if (plan.outcome == PlanOutcome::NeedsSelection) {
        FUZZ_CHECK(plan.message == std::string(module_text::kPleaseSelect) + "\r\n");
        return;
    }
    FUZZ_CHECK(plan.message == module_text::kInvalidNumber);
    const bool stationRefused = row.station == Station::Slaveaddr && !StationAddressByte(inputs.slaveaddr);
    FUZZ_CHECK(stationRefused || ValueControlKindOf(row.operation.encoding) == ValueControlKind::TextBox);
}

bool IsTypeCode(std::uint16_t value)
{
    return std::any_of(kInputTypes.begin(), kInputTypes.end(),
                       [value](const InputType& type) { return type.typeCode == value; });
}

void CheckValue(const CommandRow& row, const CommandInputs& inputs, std::uint16_t value)
{
    switch (row.operation.encoding) {
    case ValueEncoding::Fixed:
        FUZZ_CHECK(value == row.operation.countOrValue);
        break;
    case ValueEncoding::ListPosition:
        FUZZ_CHECK(value == (inputs.selectedPosition & 0xFF));
        break;
    case ValueEncoding::SensorTypeCode:
        FUZZ_CHECK(IsTypeCode(value));
        break;
    case ValueEncoding::WholeNumberOfPosition:
        if (inputs.selectedPosition >= 0 && inputs.selectedPosition <= 0xFFFF)
            FUZZ_CHECK(value == inputs.selectedPosition);
        break;
    case ValueEncoding::WholeNumber: {
        const auto typed = TypedWholeNumber(inputs.valueText);
        FUZZ_CHECK(typed.has_value());
        if (*typed >= 0 && *typed <= 0xFFFF)
            FUZZ_CHECK(value == *typed);
        break;
    }
    case ValueEncoding::TenthsMultipliedFirst:
        FUZZ_CHECK(RoundTypedNumber(inputs.valueText, 1) == static_cast<std::int16_t>(value));
        break;
    case ValueEncoding::TenthsRoundedFirst: {
        const auto whole = RoundTypedNumber(inputs.valueText);
        FUZZ_CHECK(whole && *whole * 10 == static_cast<std::int16_t>(value));
        break;
    }
    }
}

void CheckSend(const CommandRow& row, const CommandInputs& inputs, const CommandPlan& plan)
{
    FUZZ_CHECK(plan.message.empty());
    FUZZ_CHECK(plan.code == row.code);
    FUZZ_CHECK(plan.clears == row.clears);

    const auto message = HexToBytes(plan.request, " ");
    FUZZ_CHECK(message && message->size() == 6);
    FUZZ_CHECK(BytesToHex(*message) == plan.request);
    FUZZ_CHECK(*message == plan.requestBytes); // the window frames the bytes the module layer built
    const ByteArray frame = AppendCRC(*message);
    FUZZ_CHECK(frame.size() == 8 && CheckFrameCRC(frame, 8));
    FUZZ_CHECK(ExpectedReplyLength(frame).has_value());

    const std::uint8_t station = row.station == Station::Zero ? 0 : *StationAddressByte(inputs.slaveaddr);
    FUZZ_CHECK(frame[0] == station);
    FUZZ_CHECK(frame[1] == row.operation.function);

    const bool wide = row.whenAdHighChecked && inputs.adHigh;
    const std::uint16_t registerNumber = fuzz::WordAt(frame, 2);
    const std::uint16_t value = fuzz::WordAt(frame, 4);
    FUZZ_CHECK(registerNumber == (wide ? row.whenAdHighChecked->registerNumber : row.operation.registerNumber));
    if (wide)
        FUZZ_CHECK(value == row.whenAdHighChecked->countOrValue);
    else
        CheckValue(row, inputs, value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto& table = CommandTable();
    const CommandRow& row = table[input.ConsumeIntegralInRange<std::size_t>(0, table.size() - 1)];
    CommandInputs inputs;
    inputs.adHigh = input.ConsumeBool();
    inputs.selectedPosition = input.ConsumeBool() ? input.ConsumeIntegralInRange(-1, 40) : input.ConsumeIntegral<int>();
    inputs.slaveaddr = input.ConsumeRandomLengthString(40);
    inputs.valueText = input.ConsumeRemainingBytesAsString();

    const CommandPlan plan = PlanCommand(row, inputs);

    const bool needsSelection = !row.selectionCheck.empty() && inputs.selectedPosition < 0;
    FUZZ_CHECK((plan.outcome == PlanOutcome::NeedsSelection) == needsSelection);
    if (!needsSelection && row.station == Station::Slaveaddr && !StationAddressByte(inputs.slaveaddr))
        FUZZ_CHECK(plan.outcome == PlanOutcome::InvalidNumber);
    if (plan.outcome == PlanOutcome::Send)
        CheckSend(row, inputs, plan);
    else
        CheckRefusal(row, inputs, plan);
    return 0;
}

/*
 * Turns a module operation and the value given for it into the request bytes. OperationValue
 * chooses the two value bytes by the operation's encoding, RequestMessage lays out the six request
 * bytes around them, and RequestFrame appends the CRC, so a caller gets the value first and then
 * frames it.
 */
#include "Operations.h"

#include "InputTypes.h"
#include "TypedNumbers.h"

namespace module {

// All six fields count, so two operations that differ only in their list or decoding are not
// equal.
bool operator==(const Operation& a, const Operation& b)
{
    return a.function == b.function && a.registerNumber == b.registerNumber && a.countOrValue == b.countOrValue &&
           a.encoding == b.encoding && a.decoding == b.decoding && a.list == b.list;
}

std::optional<std::uint16_t> OperationValue(const Operation& operation, const WriteValue& value)
{
    switch (operation.encoding) {
    case ValueEncoding::Fixed:
        // Every Read builder sets Fixed, so for a read this returns its register count.
        return operation.countOrValue;
    case ValueEncoding::ListPosition:
        return EncodeListPosition(value.position);
    case ValueEncoding::WholeNumber: {
        const auto n = TypedWholeNumber(value.text);
        // A text that is not a whole number gives nothing, which a caller such as PlanSet turns
        // into a refusal.
        if (!n)
            return std::nullopt;
        return EncodeWholeNumber(*n);
    }
    case ValueEncoding::WholeNumberOfPosition:
        return EncodeWholeNumber(value.position);
    case ValueEncoding::TenthsMultipliedFirst:
        return EncodeTenthsMultipliedFirst(value.text);
    case ValueEncoding::TenthsRoundedFirst:
        return EncodeTenthsRoundedFirst(value.text);
    case ValueEncoding::SensorTypeCode: {
        std::uint8_t typeCode = 0; // a position without an entry leaves it at 0
        // Positions outside 0 to 255, -1 for no selection among them, skip the lookup and write 0.
        if (value.position >= 0 && value.position <= 0xFF)
            ListIndex_to_type(static_cast<std::uint8_t>(value.position), typeCode);
        return typeCode;
    }
    }
    return std::nullopt;
}

ByteArray RequestMessage(std::uint8_t station, const Operation& operation, std::uint16_t countOrValue)
{
    // Station 1 reading register 0x0190 with count 1 gives 01, the function byte, 01 90, 00 01:
    // high bytes before low.
    return {station,
            operation.function,
            static_cast<std::uint8_t>(operation.registerNumber >> 8),
            static_cast<std::uint8_t>(operation.registerNumber & 0xFF),
            static_cast<std::uint8_t>(countOrValue >> 8),
            static_cast<std::uint8_t>(countOrValue & 0xFF)};
}

ByteArray RequestFrame(std::uint8_t station, const Operation& operation, std::uint16_t countOrValue)
{
    return AppendCRC(RequestMessage(station, operation, countOrValue));
}

} // namespace module

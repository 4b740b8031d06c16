/*
 * Turns a reply into a DecodedValue by the operation's Decoding kind, and formats exception
 * replies as a line of text. The working values are updated in place by the steps that fill them.
 * A reply too short for a step leaves whatever an earlier reply put there, and the text cases then
 * show that older value. The AD cases hand the reply, working values and window state to the
 * analog-reading functions. Replaced fills the placeholders of the exception text.
 */
#include "ReplyDecoder.h"

#include "AnalogReadings.h"
#include "InputTypes.h"
#include "NumberText.h"
#include "ValueLists.h"
#include "module/ModuleRegisters.h"
#include "module/ModuleTexts.h"

namespace {

using module::Decoding;

// Markers of a failed measurement.
constexpr float kFailedTenths = -2048.0f;         // F800
constexpr std::int32_t kFailedHundredths = -20480; // FFFFB000

// Only the first occurrence is replaced, and a text without the placeholder comes back unchanged.
std::string Replaced(std::string text, const std::string& placeholder, const std::string& by)
{
    const std::size_t at = text.find(placeholder);
    if (at != std::string::npos)
        text.replace(at, placeholder.size(), by);
    return text;
}

} // namespace

bool IsExceptionReply(const ByteArray& reply)
{
    // Four bytes is the shortest frame with a function byte ahead of its two CRC bytes. The test
    // is only the flag bit, not which function.
    return reply.size() >= 4 && (reply[1] & module::kExceptionFlag) != 0;
}

std::string ExceptionLine(const ByteArray& reply)
{
    if (reply.size() < 2)
        return {};
    const std::string function = BytesToHex({reply[1]});
    // Address, function, exception code, CRC: five bytes; four carry no code.
    const std::string exceptionCode = reply.size() >= 5 ? BytesToHex({reply[2]}) : "??";
    // %1 is filled first, then %2 in the result.
    return Replaced(Replaced(module_text::kExceptionReply, "%1", function), "%2", exceptionCode);
}

DecodedValue DecodeValue(const module::Operation& operation, const ByteArray& reply, WorkingValues& wv,
                         const WindowState& ws)
{
    DecodedValue value;
    switch (operation.decoding) {
    case Decoding::None:
        break;
    case Decoding::Temperature01:
        // byte_to_Integer (3, 4); "错误" at -2048, else the tenths text
        NumsFromReply(reply, wv);
        // A reply without positions 3 and 4 leaves Nums as before, so the comparison and the text
        // use the last value decoded. Example: bytes F8 00 give -2048 and the error text.
        value.text = wv.Nums == kFailedTenths ? module_text::kError : TenthsText(wv.Nums);
        break;
    case Decoding::Tenths:
        NumsFromReply(reply, wv);
        value.text = TenthsText(wv.Nums);
        break;
    case Decoding::Temperature001:
        // bytes 3..6 into WorkLong
        SignedLongFromReply(reply, wv);
        // Four bytes at positions 3 to 6 form the hundredths. Bytes FF FF B0 00 give -20480 and
        // the error text, and any bytes missing keep their earlier value in WorkLong.
        value.text = wv.WorkLong == kFailedHundredths ? module_text::kError : HundredthsText(wv.WorkLong);
        break;
    case Decoding::UnsignedWord: {
        const auto high = ReplyByte(reply, 3);
        const auto low = ReplyByte(reply, 4);
        if (high && low)
            value.text = DecimalText(*high * 256 + *low);
        break;
    }
    case Decoding::ListPosition: {
        // Only the register's low byte; a position the list does not have is no value.
        const auto position = ReplyByte(reply, 4);
        // Example: a list of three texts with byte 4 equal to 3 gives no position at all, not a
        // clamped one.
        if (position && *position < ValueListTexts(operation.list).size())
            value.listPosition = *position;
        break;
    }
    case Decoding::InputType: {
        // A type code the catalogue does not know, or no byte 4, is position 0, "PT100".
        std::uint8_t p = 0;
        // p stays 0 when byte 4 is missing; otherwise type_to_ListIndex sets it from the code. The
        // code is also kept as unknown when the catalogue has no type for it.
        if (const auto typeCode = ReplyByte(reply, 4)) {
            type_to_ListIndex(*typeCode, p);
            if (!InputTypeOfCode(*typeCode))
                value.unknownTypeCode = *typeCode;
        }
        value.listPosition = p;
        break;
    }
    case Decoding::ResetEcho: {
        const auto high = ReplyByte(reply, 4);
        const auto low = ReplyByte(reply, 5);
        // A write echo carries its value in positions 4 and 5, and only the exact guard value
        // confirms. A short echo does not confirm.
        value.resetConfirmed = high && low && (*high * 256 + *low) == module::kResetGuard;
        break;
    }
    case Decoding::OnOff:
        // Empty when the reply has no position 4; otherwise 0 is off.
        value.switchState = ReplyByte(reply, 4);
        break;
    case Decoding::AdProtocol1:
        DecodeAdProtocol1(reply, wv, ws, value);
        break;
    case Decoding::AdProtocol2:
        DecodeAdProtocol2(reply, wv, ws, value);
        break;
    case Decoding::Channel1:
        DecodeChannel1(reply, wv, ws, value);
        break;
    }
    return value;
}

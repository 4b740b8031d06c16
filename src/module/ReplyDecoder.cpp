#include "ReplyDecoder.h"

#include "AnalogReadings.h"
#include "InputTypes.h"
#include "NumberText.h"
#include "ValueLists.h"
#include "module/ModuleRegisters.h"
#include "module/ModuleTexts.h"

#include <limits>

namespace {

enum class Decoding {
    Temperature01,  // byte_to_Integer (3, 4); "错误" at -2048, else the tenths text
    Tenths,         // byte_to_Integer (3, 4); the tenths text, -2048 included
    Temperature001, // bytes 3..6 into WorkLong; "错误" at -20480, else the hundredths text
    UnsignedWord,   // decimal text of byte 3 * 256 + byte 4
    ListPosition,   // the list <- position byte 4, when the list has it
    InputType,      // IN_Type <- the position of type code byte 4, PT100 (0) when unknown
    ResetEcho,      // bytes 4, 5 carry the reset guard: "复位成功"
    LampColour,     // autosenden fill <- byte 4 * 255
    AdProtocol1,    // analog readings
    AdProtocol2,
    Channel1,
};

struct ReplyRow {
    std::int32_t code = 0;
    Decoding decoding = Decoding::Tenths;
    const char* target = ""; // control or list
};

constexpr ReplyRow kReplyRows[] = {
    // code  decoding                   target
    {2, Decoding::Temperature01, "TC"},
    {4, Decoding::ResetEcho, ""},
    {5, Decoding::LampColour, "autosenden"},
    {6, Decoding::ListPosition, "protocol"},
    {7, Decoding::InputType, "IN_Type"},
    {8, Decoding::UnsignedWord, "random_ID"},
    {9, Decoding::UnsignedWord, "fhGPRSaddr"},
    {10, Decoding::ListPosition, "bt"},
    {11, Decoding::Temperature01, "NtcTemp"},
    {12, Decoding::Temperature001, "tempdata"},
    {14, Decoding::Tenths, "Conversion_H"},
    {15, Decoding::Tenths, "Conversion_L"},
    {26, Decoding::UnsignedWord, "SNEDTIME"}, // auto-send interval, 0.1 s units
    {31, Decoding::Tenths, "tadjust"},
    {36, Decoding::ListPosition, "UP_speed1"},
    {37, Decoding::Channel1, "ADCH1"},
    {50, Decoding::ListPosition, "usart_stop"},
    {51, Decoding::ListPosition, "usart_PS"},
    {60, Decoding::AdProtocol1, "CH_data16Bit"},
    {61, Decoding::AdProtocol2, "CH_data16BitX2"},
};

// Markers of a failed measurement.
constexpr float kFailedTenths = -2048.0f;         // F800
constexpr std::int32_t kFailedHundredths = -20480; // FFFFB000

const ReplyRow* RowFor(std::int32_t code)
{
    for (const ReplyRow& row : kReplyRows) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

std::string Replaced(std::string text, const std::string& placeholder, const std::string& by)
{
    const std::size_t at = text.find(placeholder);
    if (at != std::string::npos)
        text.replace(at, placeholder.size(), by);
    return text;
}

// A frame of address, function and CRC at least, with the exception flag on the function.
bool IsExceptionReply(const ByteArray& reply)
{
    return reply.size() >= 4 && (reply[1] & module::kExceptionFlag) != 0;
}

std::string ExceptionLine(const ByteArray& reply)
{
    const std::string function = BytesToHex({reply[1]});
    // Address, function, exception code, CRC: five bytes; four carry no code.
    const std::string exceptionCode = reply.size() >= 5 ? BytesToHex({reply[2]}) : "??";
    return Replaced(Replaced(module_text::kExceptionReply, "%1", function), "%2", exceptionCode);
}

void Decode(const ReplyRow& row, const ByteArray& reply, WorkingValues& wv, const WindowState& ws,
            ReplyUpdates& updates)
{
    switch (row.decoding) {
    case Decoding::Temperature01:
        NumsFromReply(reply, wv);
        updates.texts.emplace_back(row.target, wv.Nums == kFailedTenths ? module_text::kError : TenthsText(wv.Nums));
        break;
    case Decoding::Tenths:
        NumsFromReply(reply, wv);
        updates.texts.emplace_back(row.target, TenthsText(wv.Nums));
        break;
    case Decoding::Temperature001:
        SignedLongFromReply(reply, wv);
        updates.texts.emplace_back(row.target,
                                   wv.WorkLong == kFailedHundredths ? module_text::kError : HundredthsText(wv.WorkLong));
        break;
    case Decoding::UnsignedWord: {
        const auto high = ReplyByte(reply, 3);
        const auto low = ReplyByte(reply, 4);
        if (high && low)
            updates.texts.emplace_back(row.target, DecimalText(*high * 256 + *low));
        break;
    }
    case Decoding::ListPosition: {
        const auto position = ReplyByte(reply, 4);
        if (position && *position < ValueListTexts(row.target).size())
            updates.selections.emplace_back(row.target, *position);
        break;
    }
    case Decoding::InputType: {
        std::uint8_t p = 0;
        if (const auto typeCode = ReplyByte(reply, 4))
            type_to_ListIndex(*typeCode, p);
        updates.selections.emplace_back(row.target, p);
        break;
    }
    case Decoding::ResetEcho: {
        const auto high = ReplyByte(reply, 4);
        const auto low = ReplyByte(reply, 5);
        updates.resetConfirmed = high && low && (*high * 256 + *low) == module::kResetGuard;
        break;
    }
    case Decoding::LampColour:
        // Byte 4 = 0 gives black, 1 gives 255 (pure red in the 0x00BBGGRR colour word).
        if (const auto onOff = ReplyByte(reply, 4))
            updates.lampColour = static_cast<std::uint32_t>(*onOff) * 255u;
        break;
    case Decoding::AdProtocol1:
        DecodeAdProtocol1(reply, wv, ws, updates);
        break;
    case Decoding::AdProtocol2:
        DecodeAdProtocol2(reply, wv, ws, updates);
        break;
    case Decoding::Channel1:
        DecodeChannel1(reply, wv, ws, updates);
        break;
    }
}

} // namespace

bool AcceptReply(const ByteArray& reply)
{
    if (reply.size() < 3 || reply.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()))
        return false;
    return CheckFrameCRC(reply, static_cast<std::int16_t>(reply.size()));
}

ReplyUpdates DecodeReplyFrame(const ByteArray& reply, std::int32_t code, WorkingValues& wv, const WindowState& ws)
{
    ReplyUpdates updates;
    if (IsExceptionReply(reply)) {
        updates.exceptionLine = ExceptionLine(reply);
        return updates;
    }
    if (const ReplyRow* row = RowFor(code))
        Decode(*row, reply, wv, ws, updates);
    return updates;
}

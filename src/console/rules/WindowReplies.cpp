#include "WindowReplies.h"

#include "CommandTable.h"
#include "module/ReplyDecoder.h"

#include <limits>

namespace {

struct ReplyRow {
    std::int32_t code = 0;
    const char* target = ""; // the control or list that shows its value
};

// The analog readings' signal goes to this label.
constexpr const char* kSignalLabel = "MAV";

// The reply a code awaits is the one to the request of the button that set it.
const ReplyRow* RowFor(std::int32_t code)
{
    static const ReplyRow rows[] = {
        // code  target
        {2, "TC"},
        {4, ""},
        {5, "autosenden"},
        {6, "protocol"},
        {7, "IN_Type"},
        {8, "random_ID"},
        {9, "fhGPRSaddr"},
        {10, "bt"},
        {11, "NtcTemp"},
        {12, "tempdata"},
        {14, "Conversion_H"},
        {15, "Conversion_L"},
        {26, "SNEDTIME"}, // auto-send interval, 0.1 s units
        {31, "tadjust"},
        {36, "UP_speed1"},
        {37, "ADCH1"}, // 16 or 32 bits as AD_High says
        {50, "usart_stop"},
        {51, "usart_PS"},
        {60, "CH_data16Bit"},
        {61, "CH_data16BitX2"},
    };
    for (const ReplyRow& row : rows) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

} // namespace

std::string ReplyControl(std::int32_t code)
{
    const ReplyRow* row = RowFor(code);
    return row ? row->target : "";
}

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
    const ReplyRow* row = RowFor(code);
    const CommandRow* button = FindCommandByCode(code);
    if (!row || !button)
        return updates;
    const DecodedValue value = DecodeValue(button->operation, reply, wv, ws);
    if (value.text)
        updates.texts.emplace_back(row->target, *value.text);
    if (value.signal)
        updates.texts.emplace_back(kSignalLabel, *value.signal);
    if (value.listPosition)
        updates.selections.emplace_back(row->target, *value.listPosition);
    // Byte 4 = 0 gives black, 1 gives 255 (pure red in the 0x00BBGGRR colour word).
    if (value.switchState)
        updates.lampColour = static_cast<std::uint32_t>(*value.switchState) * 255u;
    updates.resetConfirmed = value.resetConfirmed;
    return updates;
}

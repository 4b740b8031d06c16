#include "WindowReplies.h"

#include "module/Operations.h"
#include "module/ReplyDecoder.h"

#include <limits>

namespace {

struct ReplyRow {
    std::int32_t code = 0;
    module::Operation operation; // the read (or write) whose reply the code awaits
    const char* target = "";     // the control or list that shows its value
};

// The analog readings' signal goes to this label.
constexpr const char* kSignalLabel = "MAV";

const ReplyRow* RowFor(std::int32_t code)
{
    using namespace module::op;
    static const ReplyRow rows[] = {
        // code  operation                 target
        {2, kReadTemperature01, "TC"},
        {4, kResetCommunication, ""},
        {5, kReadAutoSend, "autosenden"},
        {6, kReadAutoSendProtocol, "protocol"},
        {7, kReadSensorType, "IN_Type"},
        {8, kReadHardwareId, "random_ID"},
        {9, kReadStationAddress, "fhGPRSaddr"},
        {10, kReadBaudRate, "bt"},
        {11, kReadModuleTemperature, "NtcTemp"},
        {12, kReadTemperature001, "tempdata"},
        {14, kReadUpperLimit, "Conversion_H"},
        {15, kReadLowerLimit, "Conversion_L"},
        {26, kReadAutoSendInterval, "SNEDTIME"}, // auto-send interval, 0.1 s units
        {31, kReadOffset, "tadjust"},
        {36, kReadSamplingRate, "UP_speed1"},
        {37, kReadChannel1, "ADCH1"}, // 16 or 32 bits as AD_High says
        {50, kReadStopBits, "usart_stop"},
        {51, kReadParity, "usart_PS"},
        {60, kReadAdProtocol1, "CH_data16Bit"},
        {61, kReadAdProtocol2, "CH_data16BitX2"},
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
    if (!row)
        return updates;
    const DecodedValue value = DecodeValue(row->operation, reply, wv, ws);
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

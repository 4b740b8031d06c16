/*
 * Turns the library's numeric baud code and line-mode bits into line settings, and a flow-mode
 * code into a flow control. Anything out of range gives nullopt, so callers can answer
 * kBadParameter.
 */
#include "SioCodes.h"

#include "platform/SerialLibrary.h"

std::optional<LineSettings> DecodeLineCodes(std::int32_t baudCode, std::int32_t lineMode)
{
    constexpr std::int32_t kKnownBits = sio::kParityMask | sio::kDataBitsMask | sio::kStopBitsMask;
    // Any bit outside the parity, data-bits and stop-bits fields makes the whole mode invalid, as
    // does a baud code outside the table.
    if (baudCode < 0 || baudCode >= sio::kBaudCodeCount || (lineMode & ~kKnownBits) != 0)
        return std::nullopt;

    LineSettings line;
    line.baudRate = sio::kBaudRates[baudCode];
    // The data-bits field adds to 5: a masked value of 3 gives 8 bits.
    line.dataBits = 5 + (lineMode & sio::kDataBitsMask);
    line.stopBits = (lineMode & sio::kStopBitsMask) == sio::kStopBits2 ? 2 : 1;
    switch (lineMode & sio::kParityMask) {
    case sio::kParityNone:
        line.parity = LineParity::None;
        break;
    case sio::kParityOdd:
        line.parity = LineParity::Odd;
        break;
    case sio::kParityEven:
        line.parity = LineParity::Even;
        break;
    case sio::kParityMark:
        line.parity = LineParity::Mark;
        break;
    case sio::kParitySpace:
        line.parity = LineParity::Space;
        break;
    default: // 0x10 and 0x20 name no parity
        return std::nullopt;
    }
    return line;
}

std::optional<FlowControl> DecodeFlowMode(std::int32_t flowMode)
{
    switch (flowMode) {
    case 0:
        return FlowControl::None;
    case sio::kFlowHardware:
        return FlowControl::Hardware;
    case sio::kFlowSoftware:
        return FlowControl::Software;
    default:
        return std::nullopt;
    }
}

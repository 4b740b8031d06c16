#pragma once
// Reply frames and expected updates for the reply decoder tests.

#include "codec/FrameCodec.h"
#include "console/rules/WindowReplies.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// A read reply from station 1: 01 <function> <byte count> <data...> CRC.
inline ByteArray ReadReply(ByteArray data, std::uint8_t function = 0x03)
{
    ByteArray message{0x01, function, static_cast<std::uint8_t>(data.size())};
    message.insert(message.end(), data.begin(), data.end());
    return AppendCRC(message);
}

// A write echo from station 1: 01 06 <register> <value> CRC.
inline ByteArray WriteEcho(std::uint16_t reg, std::uint16_t value)
{
    return AppendCRC({0x01, 0x06, static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg & 0xFF),
                      static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)});
}

// The station address and its CRC (01 7E 80): no data position at all.
inline ByteArray ThreeByteReply()
{
    return AppendCRC({0x01});
}

// ---- Expected updates ----

inline ReplyUpdates Nothing()
{
    return {};
}

inline ReplyUpdates Texts(std::initializer_list<std::pair<std::string, std::string>> texts)
{
    ReplyUpdates updates;
    updates.texts.assign(texts.begin(), texts.end());
    return updates;
}

inline ReplyUpdates Text(const std::string& control, const std::string& text)
{
    return Texts({{control, text}});
}

inline ReplyUpdates Select(const std::string& list, int position)
{
    ReplyUpdates updates;
    updates.selections.emplace_back(list, position);
    return updates;
}

inline ReplyUpdates Lamp(std::uint32_t colour)
{
    ReplyUpdates updates;
    updates.lampColour = colour;
    return updates;
}

inline ReplyUpdates ResetConfirmed()
{
    ReplyUpdates updates;
    updates.resetConfirmed = true;
    return updates;
}

inline ReplyUpdates ExceptionOnly(const std::string& line)
{
    ReplyUpdates updates;
    updates.exceptionLine = line;
    return updates;
}

inline bool operator==(const ReplyUpdates& a, const ReplyUpdates& b)
{
    return a.texts == b.texts && a.selections == b.selections && a.lampColour == b.lampColour &&
           a.resetConfirmed == b.resetConfirmed && a.exceptionLine == b.exceptionLine;
}

inline void PrintTo(const ReplyUpdates& u, std::ostream* os)
{
    *os << "{texts:";
    for (const auto& [control, text] : u.texts)
        *os << " " << control << "=\"" << text << "\"";
    *os << "; selections:";
    for (const auto& [list, position] : u.selections)
        *os << " " << list << "=" << position;
    if (u.lampColour)
        *os << "; lamp: " << *u.lampColour;
    if (u.resetConfirmed)
        *os << "; reset confirmed";
    if (u.exceptionLine)
        *os << "; exception: \"" << *u.exceptionLine << "\"";
    *os << "}";
}

inline bool operator==(const WorkingValues& a, const WorkingValues& b)
{
    return a.Nums == b.Nums && a.WorkLong == b.WorkLong && a.WorkInt == b.WorkInt;
}

inline void PrintTo(const WorkingValues& wv, std::ostream* os)
{
    *os << "{Nums " << wv.Nums << ", WorkLong " << wv.WorkLong << ", WorkInt " << wv.WorkInt << "}";
}

// One reply decoded from given working values and window state.
struct DecodeCase {
    const char* label = "";
    std::int32_t code = 0;
    ByteArray reply;
    ReplyUpdates expected;
    WorkingValues before = {};
    std::optional<WorkingValues> after = std::nullopt; // checked when given
    WindowState window = {};
};

// Decodes every case from its own working values and checks what it returns and,
// where given, what it leaves in the working values.
void ExpectDecodes(const std::vector<DecodeCase>& cases);

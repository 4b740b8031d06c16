/*
 * Computes the CRC-16/MODBUS and converts between bytes and hex text for RTU frames. The counted
 * Crc16Modbus is the one the rest build on: AppendCRC closes a message with it, low byte first,
 * and CheckFrameCRC recomputes it over all but the last two of count bytes and compares.
 * HexToBytes trims blanks, splits on the delimiter and turns each piece into one byte; BytesToHex
 * goes the other way with single blanks. SignedWord reads a register's two bytes as a signed
 * value.
 */
#include "FrameCodec.h"

#include <algorithm>

std::uint16_t Crc16Modbus(const ByteArray& bytes, std::size_t count)
{
    // Bit by bit, reflected polynomial 0xA001, start 0xFFFF, no final XOR.
    const std::size_t covered = std::min(count, bytes.size());
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < covered; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

std::uint16_t Crc16Modbus(const ByteArray& bytes)
{
    return Crc16Modbus(bytes, bytes.size());
}

bool CheckFrameCRC(const ByteArray& frame, std::int16_t count)
{
    // count is a signed 16-bit value, so a negative count fails the first test. With count 8,
    // bytes 0 to 5 are covered and bytes 6 and 7 must hold the CRC.
    if (count < 3 || static_cast<std::size_t>(count) > frame.size())
        return false;
    const std::size_t covered = static_cast<std::size_t>(count) - 2;
    const std::uint16_t crc = Crc16Modbus(frame, covered);
    return (crc & 0xFF) == frame[covered] && (crc >> 8) == frame[covered + 1];
}

ByteArray AppendCRC(ByteArray message)
{
    const std::uint16_t crc = Crc16Modbus(message);
    message.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    message.push_back(static_cast<std::uint8_t>(crc >> 8));
    return message;
}

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Trims only the space character; a tab or line break stays and later fails as a non-hex digit.
std::string trimBlanks(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Keeps empty pieces: "01  02" split on " " gives "01", "", "02", which HexToBytes then refuses.
std::vector<std::string> split(const std::string& text, const std::string& delimiter)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(delimiter, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + delimiter.size();
    }
}

} // namespace

std::optional<ByteArray> HexToBytes(const std::string& inHexString, const std::string& Delimiter)
{
    const std::string text = trimBlanks(inHexString);
    if (text.empty() || Delimiter.empty())
        return std::nullopt;
    ByteArray bytes;
    for (const auto& piece : split(text, Delimiter)) {
        if (piece.empty())
            return std::nullopt;
        unsigned value = 0;
        for (char c : piece) {
            const int digit = hexDigit(c);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
            // Checked after every digit, so a long piece cannot overflow: "0FF" gives 255, while
            // "100" is refused on reaching 256.
            if (value > 0xFF)
                return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

std::string BytesToHex(const ByteArray& bData)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bData.size() * 3);
    for (std::size_t i = 0; i < bData.size(); ++i) {
        if (i > 0)
            text += ' ';
        // High nibble first, so 0x0A gives "0A".
        text += digits[bData[i] >> 4];
        text += digits[bData[i] & 0x0F];
    }
    return text;
}

std::int32_t SignedWord(std::uint8_t a, std::uint8_t B)
{
    std::int32_t value = a * 256 + B;
    // For a = 0xFF and B = 0xFE, 65534 - 65536 gives -2.
    if (a >= 128)
        value -= 65536;
    return value;
}

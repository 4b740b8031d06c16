#include "FrameCodec.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// Bit by bit, reflected polynomial 0xA001, start 0xFFFF, no final XOR.
std::uint16_t crc16Modbus(const ByteArray& data, std::size_t covered)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < covered; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

} // namespace

void CalcCRC(const ByteArray& data, std::int16_t count, std::uint8_t& crcL, std::uint8_t& crcH)
{
    const std::size_t covered = count <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count), data.size());
    const std::uint16_t crc = crc16Modbus(data, covered);
    crcL = static_cast<std::uint8_t>(crc & 0xFF);
    crcH = static_cast<std::uint8_t>(crc >> 8);
}

bool CheckFrameCRC(const ByteArray& frame, std::int16_t count)
{
    if (count < 3 || static_cast<std::size_t>(count) > frame.size())
        return false;
    std::uint8_t crcL = 0;
    std::uint8_t crcH = 0;
    CalcCRC(frame, static_cast<std::int16_t>(count - 2), crcL, crcH);
    return crcL == frame[static_cast<std::size_t>(count - 2)] && crcH == frame[static_cast<std::size_t>(count - 1)];
}

ByteArray AppendCRC(ByteArray message)
{
    // Not through CalcCRC: its 16-bit count would wrap for a message of 32768 bytes or more.
    const std::uint16_t crc = crc16Modbus(message, message.size());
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

std::string trimBlanks(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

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
        text += digits[bData[i] >> 4];
        text += digits[bData[i] & 0x0F];
    }
    return text;
}

std::int32_t SignedWord(std::uint8_t a, std::uint8_t B)
{
    std::int32_t value = a * 256 + B;
    if (a >= 128)
        value -= 65536;
    return value;
}

std::optional<std::vector<std::int32_t>> initArr_Long(const std::string& sArr)
{
    std::vector<std::int32_t> numbers;
    for (const auto& piece : split(sArr, ",")) {
        const std::string digits = trimBlanks(piece);
        if (digits.empty())
            return std::nullopt;
        std::size_t i = (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
        if (i == digits.size())
            return std::nullopt;
        for (std::size_t j = i; j < digits.size(); ++j) {
            if (digits[j] < '0' || digits[j] > '9')
                return std::nullopt;
        }
        errno = 0;
        const long long value = std::strtoll(digits.c_str(), nullptr, 10);
        if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
            return std::nullopt;
        numbers.push_back(static_cast<std::int32_t>(value));
    }
    return numbers;
}

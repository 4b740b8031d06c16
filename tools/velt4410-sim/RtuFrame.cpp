/*
 * Computes the CRC-16 that ends each RTU frame, appends it to outgoing messages, checks it on
 * incoming frames and formats bytes as hex for the log, with WithCrc and CrcIsValid both going
 * through Crc16.
 */
#include "RtuFrame.h"

#include <cstdio>

namespace sim {

std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        // Each bit is shifted out low bit first, and the reflected polynomial is XORed in whenever
        // a 1 falls off. An empty input returns 0xFFFF.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

ByteArray WithCrc(ByteArray message)
{
    const std::uint16_t crc = Crc16(message.data(), message.size());
    // Low byte first, so a CRC of 0x4B37 goes on the wire as 37 4B.
    message.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    message.push_back(static_cast<std::uint8_t>(crc >> 8));
    return message;
}

bool CrcIsValid(const ByteArray& frame)
{
    if (frame.size() < 3)
        return false;
    const std::size_t body = frame.size() - 2;
    const std::uint16_t crc = Crc16(frame.data(), body);
    return frame[body] == (crc & 0xFF) && frame[body + 1] == (crc >> 8);
}

std::string HexText(const ByteArray& bytes)
{
    std::string text;
    for (const std::uint8_t byte : bytes) {
        // Two hex digits plus the terminator fit in four chars.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", byte);
        if (!text.empty())
            text += ' ';
        text += hex;
    }
    return text;
}

} // namespace sim

#pragma once
// Bytes and the CRC-16/MODBUS that closes every RTU frame, and hex text for showing
// them. Plain C++. The window's legacy forms (CalcCRC with its 16-bit count,
// initArr_Long) are the window's own: src/console/rules/LegacyCodec.h.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using ByteArray = std::vector<std::uint8_t>;

// CRC-16/MODBUS over all the bytes: 0xFFFF for none; "123456789" gives 0x4B37.
std::uint16_t Crc16Modbus(const ByteArray& bytes);
// The same over the first `count` bytes (all of them when count is larger).
std::uint16_t Crc16Modbus(const ByteArray& bytes, std::size_t count);

// True when the last two of the first count bytes are the CRC of the bytes before
// them, low byte first. False for a count below 3 (or beyond the array).
bool CheckFrameCRC(const ByteArray& frame, std::int16_t count);

// The message bytes followed by their CRC, low byte first.
ByteArray AppendCRC(ByteArray message);

// "01 03 00 1F" -> {0x01, 0x03, 0x00, 0x1F}. Blanks around the text are ignored.
// Nothing for text it cannot convert: empty or all blanks, an empty piece, a piece
// that is not hexadecimal, or a value above 255.
std::optional<ByteArray> HexToBytes(const std::string& inHexString, const std::string& Delimiter);

// {0x00, 0x0A, 0xFF} -> "00 0A FF"; empty text for no bytes.
std::string BytesToHex(const ByteArray& bData);

// The two bytes, high byte first, read as a two's-complement 16-bit number.
std::int32_t SignedWord(std::uint8_t a, std::uint8_t B);

#pragma once
// RTU frame bytes as the simulated module handles them: the CRC-16/MODBUS that closes
// every frame, and hex text for the log. The simulator's own, so that it shares no
// code with the tool it is a test peer for. Plain C++.

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

using ByteArray = std::vector<std::uint8_t>;

// CRC-16/MODBUS (reflected polynomial 0xA001, initial value 0xFFFF): the published
// check value of the nine bytes "123456789" is 0x4B37.
std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count);

// The message followed by its CRC, low byte first.
ByteArray WithCrc(ByteArray message);

// True when the frame is at least three bytes and ends in the CRC of the bytes before.
bool CrcIsValid(const ByteArray& frame);

// {0x00, 0x0A, 0xFF} -> "00 0A FF".
std::string HexText(const ByteArray& bytes);

} // namespace sim

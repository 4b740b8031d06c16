#pragma once
// The window's legacy codec routines, in the forms its request channel and its
// auto-detector call them: a CRC given a 16-bit count and handing back two bytes, and
// the detector's comma-separated list of rates. Plain C++ over the shared codec
// (codec/FrameCodec.h), which offers the plain CRC over bytes.

#include "codec/FrameCodec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// CRC-16/MODBUS over data[0 .. count-1]; a count of 0 or less covers nothing (FF FF).
// A count beyond the array covers the array only.
void CalcCRC(const ByteArray& data, std::int16_t count, std::uint8_t& crcL, std::uint8_t& crcH);

// "300,600" -> {300, 600}. Nothing when a piece is not a decimal whole number that
// fits in 32 bits.
std::optional<std::vector<std::int32_t>> initArr_Long(const std::string& sArr);

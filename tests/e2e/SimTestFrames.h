#pragma once
// Request and reply frames for the simulated module's tests.

#include "codec/FrameCodec.h"
#include "module/ModuleRegisters.h"

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace simtest {

// address, function, register (high, low), count or value (high, low), CRC.
inline ByteArray Request(std::uint8_t address, std::uint8_t function, std::uint16_t reg, std::uint16_t word)
{
    return AppendCRC({address, function, static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg & 0xFF),
                      static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word & 0xFF)});
}

inline ByteArray ReadReply(std::uint8_t address, std::uint8_t function, std::initializer_list<std::uint16_t> words)
{
    ByteArray reply{address, function, static_cast<std::uint8_t>(words.size() * 2)};
    for (const std::uint16_t word : words) {
        reply.push_back(static_cast<std::uint8_t>(word >> 8));
        reply.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    return AppendCRC(reply);
}

inline ByteArray ExceptionReply(std::uint8_t address, std::uint8_t function, std::uint8_t code)
{
    return AppendCRC({address, static_cast<std::uint8_t>(function | module::kExceptionFlag), code});
}

// The registers of a read reply, high byte first; nothing for any other frame.
inline std::optional<std::uint32_t> Registers(const std::optional<ByteArray>& reply)
{
    if (!reply || reply->size() < 7 || ((*reply)[1] & module::kExceptionFlag) != 0)
        return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 3; i < reply->size() - 2; ++i)
        value = value << 8 | (*reply)[i];
    return value;
}

} // namespace simtest

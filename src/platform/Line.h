#pragma once
// The line a serial port runs at, in plain terms shared by every link and both
// programs: the one list of parities, a port's full settings, the 8-bit line the
// command-line master asks for, and the time characters take on a line.

#include <chrono>
#include <cstdint>

enum class LineParity { None, Odd, Even, Mark, Space };

// The time `characters` characters of `bitsPerCharacter` bits each take on a line at
// `baud` bits per second: 8 characters x 10 bits / 9600 baud = 8333333 ns. The one
// place where a line's time is computed. A rate below 1 (none known yet) counts as 1.
constexpr std::chrono::nanoseconds LineTime(std::int64_t characters, std::int32_t bitsPerCharacter, std::int32_t baud)
{
    const std::int64_t rate = baud < 1 ? 1 : baud;
    return std::chrono::nanoseconds(characters * bitsPerCharacter * std::int64_t{1'000'000'000} / rate);
}

// A port's settings as the window's serial library gives them: any data bits, any
// parity.
struct LineSettings {
    std::int32_t baudRate = 9600;
    std::int32_t dataBits = 8;
    LineParity parity = LineParity::None;
    std::int32_t stopBits = 1; // 1 or 2

    // Start bit, the data bits, the parity bit if any, the stop bits.
    std::int32_t bitsPerCharacter() const
    {
        return 1 + dataBits + (parity == LineParity::None ? 0 : 1) + stopBits;
    }
    // 10 bits / 9600 baud = 1041.7 us.
    std::chrono::nanoseconds characterTime() const { return LineTime(1, bitsPerCharacter(), baudRate); }
};

// The line a Modbus RTU bus runs at: 8 data bits always.
struct LinkLine {
    std::int32_t baud = 9600;
    LineParity parity = LineParity::None;
    std::int32_t stopBits = 1; // 1 or 2

    LineSettings settings() const { return LineSettings{baud, 8, parity, stopBits}; }
    std::int32_t bitsPerCharacter() const { return settings().bitsPerCharacter(); }
    std::chrono::nanoseconds characterTime() const { return settings().characterTime(); }
};

// The longest time the bytes can take on a Modbus line, whatever its parity and stop
// bits: 12 bits a character (start, 8 data bits, parity, two stop bits).
// 8 bytes x 12 bits / 9600 baud = 10 ms.
constexpr std::chrono::nanoseconds LongestLineTime(std::int64_t bytes, std::int32_t baud)
{
    constexpr std::int32_t kMostBitsPerCharacter = 12;
    return LineTime(bytes, kMostBitsPerCharacter, baud);
}

enum class FlowControl { None, Hardware, Software };

// The modem-control lines a program may raise or drop.
enum class ModemLine { Dtr, Rts };
